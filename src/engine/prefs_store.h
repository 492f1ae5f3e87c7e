#pragma once
// The persistent key-value settings store (integers, floats, texts), kept in SQLite. Every set is
// its own committed transaction, so a value survives the process being killed right after it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace engine {

class PrefsStore {
 public:
  // Opens (creating) the store file; throws std::runtime_error with the path on failure.
  explicit PrefsStore(const std::string& path);
  ~PrefsStore();

  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  // A key stored as another kind reads as the default.
  int GetInt(const std::string& key, int def = 0) const;
  float GetFloat(const std::string& key, float def = 0) const;
  std::string GetString(const std::string& key, const std::string& def = "") const;
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  void Close();
  const std::string& path() const { return path_; }

 private:
  enum Kind { kInt = 1, kFloat = 2, kString = 3 };
  void Put(const std::string& key, Kind kind, const void* value);
  std::optional<std::string> GetRaw(const std::string& key, Kind kind) const;
  std::string path_;
  sqlite3* db_ = nullptr;
  mutable std::mutex mutex_;
};

// The process's store: in "prefs.sqlite" under the persistent data directory, opened on first use.
class PlayerPrefs {
 public:
  static PrefsStore& Store();
  static void SetInt(const std::string& k, int v) { Store().SetInt(k, v); }
  static int GetInt(const std::string& k, int d = 0) { return Store().GetInt(k, d); }
  static void SetFloat(const std::string& k, float v) { Store().SetFloat(k, v); }
  static float GetFloat(const std::string& k, float d = 0) { return Store().GetFloat(k, d); }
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
