#pragma once
// The persistent key-value settings store (integers, floats, texts), kept in SQLite. Every set is
// its own committed transaction, so a value survives the process being killed right after it.
// The store is ours alone: every entry is also kept in memory, so reads never touch SQLite.
//
// A stored value that cannot be read as asked (NULL, another kind, text where a number is kept,
// out of range) reads as the caller's default, with one warning naming the key. A store that
// cannot be opened or fails SQLite's quick check is moved aside (renamed with a time stamp, never
// deleted) and a fresh one is started, with one warning naming both files.
//
// Main thread only, like the scene: scripts, the settings manager and the launch read and write it
// there, and no worker touches it, so reads take no lock. A write or close from another thread is
// refused with std::logic_error.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

struct sqlite3;

namespace engine {

class PrefsStore {
 public:
  // Opens (creating) the store file; throws std::runtime_error with the path when neither the
  // file nor a fresh store in its place can be opened.
  explicit PrefsStore(const std::string& path);
  ~PrefsStore();

  void SetInt(const std::string& key, int value);
  // NaN and infinities are refused (nothing changes, a warning names the key): false then.
  bool SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  // Reads take the key as a view: the hot path from scripts copies nothing.
  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0) const;
  std::string GetString(const std::string& key, const std::string& def = "") const;
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  void Close();
  const std::string& path() const { return path_; }
  // Where a damaged store was moved at open (empty: it was not).
  const std::string& moved_aside() const { return moved_aside_; }

 private:
  enum Kind { kInt = 1, kFloat = 2, kString = 3 };
  // One row as stored: its kind, and its value in the form SQLite keeps it.
  struct Entry {
    int kind = 0;
    int type = 0;  // SQLite's storage class of the value
    int64_t i = 0;
    double d = 0;
    std::string text;
    mutable bool warned = false;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Entries = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;

  void Open();  // throws; leaves db_ closed on failure
  void Load();
  void MoveAside(const std::string& why);
  void Put(const std::string& key, Entry entry);
  const Entry* Find(std::string_view key) const;  // null: absent
  void CheckOwner(const char* what) const;
  void CloseDb();
  void ForgetRecent() const { recent_.fill({}); }
  // A stored value that cannot be read as asked: one warning per key, naming it.
  void WarnOnce(const Entry& e, std::string_view key, const char* wanted, const std::string& def) const;
  std::string path_;
  std::string moved_aside_;
  sqlite3* db_ = nullptr;
  int open_error_ = 0;  // SQLite's code of the last failed Open
  Entries entries_;
  // Entries last found, by the address of the key's characters: a script's key is the same
  // interned string on every call, so a read skips hashing it. A hit still compares the text
  // (the address may have been reused by another key); erasing an entry forgets them all.
  struct Recent {
    const char* data = nullptr;
    const std::string* key = nullptr;
    const Entry* entry = nullptr;
    bool Holds(std::string_view k) const;
  };
  mutable std::array<Recent, 256> recent_{};  // 128 sets of two, by a hash of the address
  std::thread::id owner_ = std::this_thread::get_id();
};

// The process's store: in "prefs.sqlite" under the persistent data directory, opened on first use.
class PlayerPrefs {
 public:
  static PrefsStore& Store();
  static void SetInt(const std::string& k, int v) { Store().SetInt(k, v); }
  static int GetInt(std::string_view k, int d = 0) { return Store().GetInt(k, d); }
  static bool SetFloat(const std::string& k, float v) { return Store().SetFloat(k, v); }
  static float GetFloat(std::string_view k, float d = 0) { return Store().GetFloat(k, d); }
  static void SetString(const std::string& k, const std::string& v) { Store().SetString(k, v); }
  static std::string GetString(const std::string& k, const std::string& d = "") {
    return Store().GetString(k, d);
  }
  static bool HasKey(const std::string& k) { return Store().HasKey(k); }
  static void DeleteKey(const std::string& k) { Store().DeleteKey(k); }
  // Closes the store; the next use opens it again (for the current persistent data directory).
  static void Close();
};

}  // namespace engine
