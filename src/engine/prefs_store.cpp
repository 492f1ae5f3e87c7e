/*
 * Keeps typed settings in one SQLite table, a row per key with a kind tag beside the value. The
 * setters funnel into Put and the typed getters into GetRaw, which hands the value back as text
 * for the getter to parse. Reads, writes and deletes hold one mutex and check the connection,
 * which is null once closed. A process-wide store is created on top of this on first use.
 */
#include "engine/prefs_store.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/application.h"

namespace engine {
namespace {
// Owns one prepared statement for a scope. If preparing fails the destructor does not run, but
// SQLite has then left the statement null, so nothing leaks.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("Failed to prepare settings query: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s); }
};
}  // namespace

PrefsStore::PrefsStore(const std::string& path) : path_(path) {
  std::error_code ec;
  auto dir = std::filesystem::path(path).parent_path();
  // A directory that cannot be created raises nothing here; the open below then fails and reports
  // the path.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. The
    // text is copied first because closing frees it.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("Failed to open settings store '" + path + "': " + msg);
  }
  // Set before the statements below so that they too wait up to 2000 ms for another connection's
  // lock.
  sqlite3_busy_timeout(db_, 2000);
  char* err = nullptr;
  // WAL + NORMAL: a committed set is in the log before the call returns, which is what survives
  // a killed process; only a power cut could lose the newest sets.
  const char* init =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value BLOB);";
  if (sqlite3_exec(db_, init, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    // The destructor does not run for a constructor that throws, so the connection is closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("Failed to open settings store '" + path + "': " + msg);
  }
}

PrefsStore::~PrefsStore() { Close(); }

void PrefsStore::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Statements live only inside locked scopes, so none is open here; sqlite3_close would refuse to
  // close with one pending.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// `value` must point to the type that `kind` stands for: int, float or std::string. A closed store
// throws here, while reads give the default and deletes do nothing.
void PrefsStore::Put(const std::string& key, Kind kind, const void* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) throw std::runtime_error("Failed to write setting '" + key + "': the settings store is closed");
  Stmt st(db_,
          "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
  sqlite3_bind_text(st.s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.s, 2, kind);
  switch (kind) {
    case kInt:
      sqlite3_bind_int(st.s, 3, *static_cast<const int*>(value));
      break;
    case kFloat:
      sqlite3_bind_double(st.s, 3, *static_cast<const float*>(value));
      break;
    case kString: {
      auto* s = static_cast<const std::string*>(value);
      sqlite3_bind_text(st.s, 3, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      break;
    }
  }
  if (sqlite3_step(st.s) != SQLITE_DONE)
    throw std::runtime_error("Failed to write setting '" + key + "': " + sqlite3_errmsg(db_));
}

std::optional<std::string> PrefsStore::GetRaw(const std::string& key, Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return std::nullopt;
  Stmt st(db_, "SELECT kind, value FROM prefs WHERE key = ?1");
  sqlite3_bind_text(st.s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.s) != SQLITE_ROW || sqlite3_column_int(st.s, 0) != kind) return std::nullopt;
  // SQLite converts a stored number to text, so 42 comes back as "42" for GetInt to parse. The
  // text is fetched before its byte count, so that the count is that of the converted text.
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 1)));
}

void PrefsStore::SetInt(const std::string& k, int v) { Put(k, kInt, &v); }
void PrefsStore::SetFloat(const std::string& k, float v) { Put(k, kFloat, &v); }
void PrefsStore::SetString(const std::string& k, const std::string& v) { Put(k, kString, &v); }

int PrefsStore::GetInt(const std::string& k, int def) const {
  auto r = GetRaw(k, kInt);
  return r ? std::stoi(*r) : def;
}

float PrefsStore::GetFloat(const std::string& k, float def) const {
  auto r = GetRaw(k, kFloat);
  return r ? std::stof(*r) : def;
}

std::string PrefsStore::GetString(const std::string& k, const std::string& def) const {
  auto r = GetRaw(k, kString);
  return r ? *r : def;
}

bool PrefsStore::HasKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return false;
  Stmt st(db_, "SELECT 1 FROM prefs WHERE key = ?1");
  sqlite3_bind_text(st.s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.s) == SQLITE_ROW;
}

void PrefsStore::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return;
  Stmt st(db_, "DELETE FROM prefs WHERE key = ?1");
  sqlite3_bind_text(st.s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_step(st.s);
}

void PrefsStore::DeleteAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (db_) sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr);
}

namespace {
std::unique_ptr<PrefsStore>& Global() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}
}  // namespace

PrefsStore& PlayerPrefs::Store() {
  auto& g = Global();
  // A constructor that throws leaves the pointer empty, so the next call tries again.
  if (!g) g = std::make_unique<PrefsStore>(Application::persistentDataPath() + "/prefs.sqlite");
  return *g;
}

// Destroys the store, so a reference obtained from Store() must not be used after this call.
void PlayerPrefs::Close() { Global().reset(); }

}  // namespace engine
