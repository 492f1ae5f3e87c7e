/*
 * Keeps typed settings in an SQLite table with a full copy in memory. Opening checks the database
 * and loads every row with a key; a damaged file is renamed and a new one started. Reads are
 * served from the memory copy through a small cache of recent lookups, while writes and deletes
 * reach the database first and memory only after they succeed. The cache points into the memory
 * copy, so it has to be forgotten whenever entries are removed. PlayerPrefs holds one global
 * store, opened on first use.
 */
#include "engine/store/prefs_store.h"

#include <sqlite3.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Finalizes its statement when the scope ends. This matters before sqlite3_close, which refuses to
// close a connection that still has unfinalized statements.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("Failed to prepare settings query: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s); }
};

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before being freed; freeing null does
    // nothing.
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

const char* TypeName(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a float";
    case SQLITE_TEXT:
      return "a text";
    case SQLITE_BLOB:
      return "bytes";
    default:
      return "NULL";
  }
}

// The number comes from the stored row, so values outside 1 to 3 can arrive here.
const char* KindName(int kind) {
  switch (kind) {
    case 1:
      return "integer";
    case 2:
      return "float";
    case 3:
      return "text";
    default:
      return "unknown kind";
  }
}

// "<path>.damaged-20260101-120000", with a counter when that name is taken.
std::string AsideName(const std::string& path) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string name = path + ".damaged-" + stamp;
  std::error_code ec;
  // The stamp has one-second resolution, so a second file in the same second gets \"-2\". If the
  // existence check itself fails, it returns false and the loop ends.
  for (int n = 2; std::filesystem::exists(name, ec); ++n)
    name = path + ".damaged-" + stamp + "-" + std::to_string(n);
  return name;
}

}  // namespace

// Tries to open at most twice: once on the file as found and, if that was damaged and could be
// moved aside, once more on the freed path. A failure of the second attempt goes to the caller.
PrefsStore::PrefsStore(const std::string& path) : path_(path) {
  std::error_code ec;
  auto dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  try {
    Open();
    return;
  } catch (const std::exception& e) {
    // Only a file that is there and damaged goes aside; anything else (an unwritable folder, a
    // store busy in another process) is an error, and the file stays where it is.
    const int primary = open_error_ & 0xFF;
    if (!std::filesystem::is_regular_file(path, ec) ||
        (primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT))
      throw std::runtime_error("Failed to open settings store '" + path + "': " + e.what());
    MoveAside(e.what());
  }
  try {
    Open();
  } catch (const std::exception& e) {
    throw std::runtime_error("Failed to open settings store '" + path + "': " + e.what());
  }
}

// Either leaves db_ open with entries_ loaded, or throws with db_ null and the cause in
// open_error_, which the constructor uses to choose between recovery and failure.
void PrefsStore::Open() {
  open_error_ = 0;
  if (const int rc = sqlite3_open(path_.c_str(), &db_); rc != SQLITE_OK) {
    open_error_ = rc;
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null only when memory ran out.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(msg);
  }
  try {
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    // WAL + NORMAL: a committed set is in the log before the call returns, which is what survives
    // a killed process; only a power cut could lose the newest sets.
    Exec(db_,
         "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
         "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value BLOB);");
    {
      Stmt check(db_, "PRAGMA quick_check");
      if (sqlite3_step(check.s) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
      auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
      if (!first || std::string(first) != "ok") {
        // The check reports damage as an ordinary result row, not as an error code, so the code is
        // set by hand for the constructor to recognise.
        open_error_ = SQLITE_CORRUPT;
        throw std::runtime_error(std::string("quick check: ") + (first ? first : "no answer"));
      }
    }
    Load();
  } catch (...) {
    // Has to be read before the handle is closed; a code already set by the check is kept.
    if (open_error_ == 0) open_error_ = sqlite3_extended_errcode(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    // Drops rows from a load that stopped halfway, so they cannot mix with those of a second
    // attempt.
    entries_.clear();
    throw;
  }
}

void PrefsStore::Load() {
  Stmt st(db_, "SELECT key, kind, value FROM prefs");
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    // SQLite allows NULL in a TEXT primary key, so such a row can exist; it is skipped.
    if (!key) continue;
    Entry e;
    e.kind = sqlite3_column_int(st.s, 1);
    // SQLite types each value by row, so the actual type is kept beside the declared kind and the
    // getters check both.
    e.type = sqlite3_column_type(st.s, 2);
    if (e.type == SQLITE_INTEGER) e.i = sqlite3_column_int64(st.s, 2);
    if (e.type == SQLITE_FLOAT) e.d = sqlite3_column_double(st.s, 2);
    if (e.type == SQLITE_TEXT || e.type == SQLITE_BLOB) {
      auto* text = static_cast<const char*>(sqlite3_column_blob(st.s, 2));
      // Using the byte count keeps embedded zero bytes; a zero-length blob comes back as a null
      // pointer and becomes an empty string.
      e.text.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 2)));
    }
    entries_.insert_or_assign(std::string(key, static_cast<size_t>(sqlite3_column_bytes(st.s, 0))),
                              std::move(e));
  }
  // The loop stops on any result other than a row, so an error must be told apart from the normal
  // end or a partial load would pass as complete.
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}

// Runs after Open has closed its handle. Failing to rename the main file is an error, while
// failures on the side files are ignored.
void PrefsStore::MoveAside(const std::string& why) {
  const std::string aside = AsideName(path_);
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  if (ec)
    throw std::runtime_error("Failed to open settings store '" + path_ + "': " + why +
                             "; it could not be moved aside: " + ec.message());
  // The log and index files belong to the damaged store; they go with it.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (std::filesystem::exists(path_ + suffix, ignored))
      std::filesystem::rename(path_ + suffix, aside + suffix, ignored);
  }
  moved_aside_ = aside;
  Log::WarningF("Settings store '{}' is damaged ({}): moved it aside to '{}' and started a fresh one", path_,
                why, aside);
}

// Skips the thread check that Close makes, because an exception leaving a destructor would end the
// program.
PrefsStore::~PrefsStore() { CloseDb(); }

void PrefsStore::CheckOwner(const char* what) const {
  if (std::this_thread::get_id() != owner_) [[unlikely]]
    throw std::logic_error(std::string("Settings store '") + path_ + "': " + what +
                           " from a thread other than the main thread");
}

void PrefsStore::Close() {
  CheckOwner("closed");
  CloseDb();
}

// Can be called repeatedly. Afterwards getters return their defaults, Put throws, and the delete
// methods do nothing.
void PrefsStore::CloseDb() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  entries_.clear();
  ForgetRecent();
}

// Writes one row as its own transaction, inserting or replacing. When it throws, the memory copy
// still holds the previous value.
void PrefsStore::Put(const std::string& key, Entry entry) {
  CheckOwner("written");
  if (!db_) throw std::runtime_error("Failed to write setting '" + key + "': the settings store is closed");
  Stmt st(db_,
          "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
          "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
  sqlite3_bind_text(st.s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.s, 2, entry.kind);
  // At most one of these binds runs, and an unbound parameter would be stored as NULL. The column
  // is declared BLOB, so SQLite keeps the bound type without converting it.
  if (entry.type == SQLITE_INTEGER) sqlite3_bind_int64(st.s, 3, entry.i);
  if (entry.type == SQLITE_FLOAT) sqlite3_bind_double(st.s, 3, entry.d);
  if (entry.type == SQLITE_TEXT)
    sqlite3_bind_text(st.s, 3, entry.text.c_str(), static_cast<int>(entry.text.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.s) != SQLITE_DONE)
    throw std::runtime_error("Failed to write setting '" + key + "': " + sqlite3_errmsg(db_));
  // Only a committed value reaches the memory copy.
  entries_.insert_or_assign(key, std::move(entry));
}

void PrefsStore::SetInt(const std::string& k, int v) {
  Entry e;
  e.kind = kInt;
  e.type = SQLITE_INTEGER;
  e.i = v;
  Put(k, std::move(e));
}

bool PrefsStore::SetFloat(const std::string& k, float v) {
  // SQLite stores NaN as NULL, which could not be read back as a float. Refusing leaves the
  // earlier value in place.
  if (!std::isfinite(v)) {
    Log::WarningF("Setting '{}' not stored: {} is not a finite number", k, v);
    return false;
  }
  Entry e;
  e.kind = kFloat;
  e.type = SQLITE_FLOAT;
  e.d = v;
  Put(k, std::move(e));
  return true;
}

void PrefsStore::SetString(const std::string& k, const std::string& v) {
  Entry e;
  e.kind = kString;
  e.type = SQLITE_TEXT;
  e.text = v;
  Put(k, std::move(e));
}

namespace {
// Keys are short: up to 16 bytes compare as two words, without a call.
bool SameBytes(const char* a, const char* b, size_t n) {
  // From 8 to 16 bytes, the first and last eight cover everything, overlapping when shorter than
  // 16: for n = 10 they are bytes 0-7 and 2-9. Below 8, the second read would start before the
  // buffer.
  if (n < 8 || n > 16) return std::memcmp(a, b, n) == 0;
  uint64_t a0, b0, a1, b1;
  std::memcpy(&a0, a, 8), std::memcpy(&b0, b, 8);
  std::memcpy(&a1, a + n - 8, 8), std::memcpy(&b1, b + n - 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// One of 128 sets: a full mix of the address, since keys made one after another lie a few dozen
// bytes apart.
size_t SetOf(const char* p) {
  // Hashes where the key lies, not its text, so equal text at two addresses may land in different
  // sets. The mask gives 0 to 127.
  uint64_t h = reinterpret_cast<uintptr_t>(p);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return (h ^ (h >> 33)) & 127;
}
}  // namespace

// A matching address is not enough, since a buffer can be reused for another key, so the bytes are
// compared with the stored key too. A null key marks an empty place.
bool PrefsStore::Recent::Holds(std::string_view k) const {
  return key && data == k.data() && key->size() == k.size() && SameBytes(key->data(), k.data(), k.size());
}

const PrefsStore::Entry* PrefsStore::Find(std::string_view key) const {
  // Two ways per set, the one found last first: a few keys that share a set do not evict each
  // other on every read.
  Recent* set = &recent_[SetOf(key.data()) * 2];
  if (set[0].Holds(key)) return set[0].entry;
  if (set[1].Holds(key)) {
    std::swap(set[0], set[1]);
    return set[0].entry;
  }
  auto it = entries_.find(key);
  // Misses are not cached, so a key added later is found without clearing anything here.
  if (it == entries_.end()) return nullptr;
  // The newer place moves down and the older one drops out.
  set[1] = set[0];
  set[0] = {key.data(), &it->first, &it->second};
  return &it->second;
}

void PrefsStore::WarnOnce(const Entry& e, std::string_view key, const char* wanted,
                          const std::string& def) const {
  // The flag lives in the entry, so repeated reads of one bad value log a single warning.
  if (e.warned) return;
  e.warned = true;
  std::string held = TypeName(e.type);
  if (e.type == SQLITE_INTEGER) held += " " + std::to_string(e.i);
  if (e.type == SQLITE_FLOAT) held += fmt::format(" {}", e.d);
  if (e.type == SQLITE_TEXT) held += " '" + e.text.substr(0, 40) + "'";
  Log::WarningF("Setting '{}' in '{}' is not {} (it holds {}, stored as {}): reading the default {}", key,
                path_, wanted, held, KindName(e.kind), def);
}

int PrefsStore::GetInt(std::string_view k, int def) const {
  const Entry* e = Find(k);
  if (!e) return def;
  // Integers are held in 64 bits, so a stored 3000000000 fails the range test and yields the
  // default with a warning. A missing key yields it silently.
  if (e->kind == kInt && e->type == SQLITE_INTEGER && e->i >= std::numeric_limits<int>::min() &&
      e->i <= std::numeric_limits<int>::max())
    return static_cast<int>(e->i);
  WarnOnce(*e, k, "an integer in range", std::to_string(def));
  return def;
}

float PrefsStore::GetFloat(std::string_view k, float def) const {
  const Entry* e = Find(k);
  if (!e) return def;
  if (e->kind == kFloat && (e->type == SQLITE_FLOAT || e->type == SQLITE_INTEGER)) {
    // Whole numbers stored under the float kind are accepted too.
    const double d = e->type == SQLITE_INTEGER ? static_cast<double>(e->i) : e->d;
    // The range test comes before the narrowing cast: 1e39 is a finite double but exceeds FLT_MAX.
    if (std::isfinite(d) && std::fabs(d) <= FLT_MAX) return static_cast<float>(d);
  }
  WarnOnce(*e, k, "a finite float in range", fmt::format("{}", def));
  return def;
}

std::string PrefsStore::GetString(const std::string& k, const std::string& def) const {
  const Entry* e = Find(k);
  if (!e) return def;
  if (e->kind == kString && e->type == SQLITE_TEXT) return e->text;
  WarnOnce(*e, k, "a text", "'" + def + "'");
  return def;
}

// True even for an entry whose stored type no getter accepts.
bool PrefsStore::HasKey(const std::string& key) const { return Find(key) != nullptr; }

void PrefsStore::DeleteKey(const std::string& key) {
  CheckOwner("written");
  if (!db_) return;
  Stmt st(db_, "DELETE FROM prefs WHERE key = ?1");
  sqlite3_bind_text(st.s, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.s) != SQLITE_DONE)
    throw std::runtime_error("Failed to delete setting '" + key + "': " + sqlite3_errmsg(db_));
  // The cache holds pointers into entries_, so it is emptied before the erase would leave them
  // dangling. Deleting an absent key succeeds.
  ForgetRecent();
  entries_.erase(key);
}

void PrefsStore::DeleteAll() {
  CheckOwner("written");
  if (!db_) return;
  Exec(db_, "DELETE FROM prefs");
  ForgetRecent();
  entries_.clear();
}

namespace {
std::unique_ptr<PrefsStore>& Global() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}
}  // namespace

PrefsStore& PlayerPrefs::Store() {
  auto& g = Global();
  // If the constructor throws, the pointer stays null and the next call tries again.
  if (!g) g = std::make_unique<PrefsStore>(Application::persistentDataPath() + "/prefs.sqlite");
  return *g;
}

// Destroying the store closes the database and ends references obtained from Store(); a later
// Store() call opens it afresh.
void PlayerPrefs::Close() { Global().reset(); }

}  // namespace engine
