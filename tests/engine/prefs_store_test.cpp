/*
 * Exercises the SQLite-backed settings store through real files, with each test working in a
 * temporary folder of its own. Persistence is checked by closing, destroying or killing one store
 * and opening another on the same path. Where a test needs a state the store would not produce
 * itself, it writes raw bytes or opens the file with the sqlite3 API, then looks at what the store
 * returns, throws or logs. Stores and raw connections are confined to scopes or closed explicitly,
 * so that a leftover handle does not affect the next open.
 */
#include "engine/store/prefs_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "support/temp_dir.h"

// A key holds one value of one kind. Asking for another kind gives the caller's default instead of
// a conversion, so the float under "f" reads as -3 through GetInt. A set replaces the old value
// even when its kind differs, as the string "s" shows when it becomes 1.0.
TEST(PrefsStore, KeepsKindsApartAndReadsDefaultsForOtherKinds) {
  testsupport::TempDir dir;
  engine::PrefsStore store(dir.file("prefs.sqlite"));
  store.SetInt("i", 7);
  store.SetFloat("f", 0.25f);
  store.SetString("s", "文字 'quoted'");
  EXPECT_EQ(store.GetInt("i"), 7);
  EXPECT_FLOAT_EQ(store.GetFloat("f"), 0.25f);
  EXPECT_EQ(store.GetString("s"), "文字 'quoted'");
  EXPECT_EQ(store.GetInt("f", -3), -3);
  EXPECT_EQ(store.GetString("i", "none"), "none");
  store.SetInt("i", 8);  // overwrite, also of another kind
  store.SetFloat("s", 1.0f);
  EXPECT_EQ(store.GetInt("i"), 8);
  EXPECT_FLOAT_EQ(store.GetFloat("s"), 1.0f);
  store.DeleteKey("i");
  EXPECT_FALSE(store.HasKey("i"));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A store whose header is valid but whose later pages are garbage.
std::string DamagedPages(const testsupport::TempDir& dir) {
  // Writes about 60,000 bytes of values so that the file reaches well past the 8192 bytes left
  // intact below. The inner scope destroys the store before the file is read back.
  const std::string path = dir.file("made.sqlite");
  {
    engine::PrefsStore store(path);
    for (int i = 0; i < 300; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
  }
  std::string bytes = ReadAll(path);
  // Starts after the first 8192 bytes, which keeps the SQLite header readable, so opening has to
  // look further than the header to notice the damage. The pattern varies from byte to byte: index
  // 8192 gives 0xA5 and 8193 gives 0xA2.
  for (size_t i = 2 * 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
  return bytes;
}

TEST(PrefsStore, ADamagedStoreIsMovedAsideAndAFreshOneStarted) {
  testsupport::TempDir made;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"random bytes", std::string(4096, 'x')}, {"damaged pages", DamagedPages(made)}};
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    engine::ScopedLogCapture log;
    const std::string path = dir.file("prefs.sqlite");
    dir.write("prefs.sqlite", c.bytes);
    engine::PrefsStore store(path);
    // Fatal on purpose: the checks below read the file at this path, which must not be empty.
    ASSERT_FALSE(store.moved_aside().empty()) << c.name;
    EXPECT_EQ(ReadAll(store.moved_aside()), c.bytes) << c.name << ": kept for recovery";
    EXPECT_NE(store.moved_aside().find("prefs.sqlite.damaged-"), std::string::npos) << c.name;
    EXPECT_EQ(log->Count("is damaged"), 1u) << c.name;
    EXPECT_TRUE(log->Contains(path)) << c.name;
    EXPECT_TRUE(log->Contains(store.moved_aside())) << c.name;
    store.SetInt("KEY_SERVERID", 3);  // the fresh store takes writes
    EXPECT_EQ(store.GetInt("KEY_SERVERID"), 3) << c.name;
    // Closes the first store before a second one opens the same path. The second must find a sound
    // file, so nothing is moved aside again and the value written after recovery is still there.
    store.Close();
    engine::PrefsStore again(path);
    EXPECT_TRUE(again.moved_aside().empty()) << c.name;
    EXPECT_EQ(again.GetInt("KEY_SERVERID"), 3) << c.name;
  }
}

// A store that another process holds locked is not damaged: it is an error, and it stays put.
TEST(PrefsStore, ABusyStoreIsAnErrorAndIsNotMovedAside) {
  testsupport::TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  // The temporary store is gone at the end of this statement, so its own connection cannot stand
  // in the way of the lock taken below.
  engine::PrefsStore(path).SetInt("KEY_SERVERID", 5);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // BEGIN EXCLUSIVE takes the lock at once rather than at the first write. The update to 6 stays
  // uncommitted, so reading 5 at the end also shows that the rollback left the data whole.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = 6;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The braces matter: with parentheses the statement would declare a new variable called path
  // instead of constructing a store from the existing one.
  EXPECT_THROW(engine::PrefsStore{path}, std::runtime_error);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find("damaged"), std::string::npos) << entry.path();
  EXPECT_EQ(engine::PrefsStore(path).GetInt("KEY_SERVERID"), 5);
}

TEST(PrefsStore, AStoreThatCannotBeCreatedIsAClearErrorNamingIt) {
  testsupport::TempDir dir;
  // A regular file sits where the store's parent folder would have to be, so neither that folder
  // nor the database can be created.
  dir.write("blocker", "a file where a folder should be");
  try {
    engine::PrefsStore store(dir.file("blocker/prefs.sqlite"));
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("blocker/prefs.sqlite"), std::string::npos) << e.what();
  }
}

// Values written by hand, as an older version, another tool or a damaged disk may leave them.
TEST(PrefsStore, UnreadableValuesReadAsTheDefaultWithOneWarningNamingTheKey) {
  testsupport::TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  // Opening a store creates the prefs table that the raw INSERT below relies on.
  engine::PrefsStore(path).SetInt("seed", 1);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The second column is the kind: 1 for integers, 2 for floats. 99999999999 does not fit a
    // 32-bit int and 1e300 is beyond the largest float, about 3.4e38, so both count as unreadable
    // although SQLite stores them happily.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO prefs VALUES('int_null', 1, NULL), ('int_text', 1, 'abc'),"
                           "('int_big', 1, 99999999999), ('int_real', 1, 2.5), ('float_null', 2, NULL),"
                           "('float_text', 2, 'x'), ('float_big', 2, 1e300), ('float_int', 2, 3),"
                           "('int_as_float', 2, 0.25)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  engine::ScopedLogCapture log;
  engine::PrefsStore store(path);
  struct Case {
    const char* key;
    bool as_int;
  } bad[] = {{"int_null", true},    {"int_text", true},    {"int_big", true},    {"int_real", true},
             {"float_null", false}, {"float_text", false}, {"float_big", false}, {"int_as_float", true}};
  for (const auto& c : bad) {
    // Reads each key twice: both reads must give the default, but only one warning may appear. A
    // sound float read as an integer, as with int_as_float, is reported in the same way.
    for (int read = 0; read < 2; ++read) {
      if (c.as_int)
        EXPECT_EQ(store.GetInt(c.key, -7), -7) << c.key;
      else
        EXPECT_FLOAT_EQ(store.GetFloat(c.key, 0.5f), 0.5f) << c.key;
    }
    EXPECT_EQ(log->Count(std::string("Setting '") + c.key + "'"), 1u) << c.key;
  }
  EXPECT_FLOAT_EQ(store.GetFloat("float_int", 0), 3.0f);  // an integer is a float exactly
  EXPECT_EQ(store.GetInt("absent", 9), 9);
  EXPECT_FALSE(log->Contains("'absent'"));  // absence is not a fault
}

// Floats keep their own type: tiny ones round-trip; NaN and infinities are refused, so they can
// never reach the store (SQLite would keep NaN as NULL).
TEST(PrefsStore, FloatsRoundTripAndNonFiniteOnesAreRefused) {
  testsupport::TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  engine::ScopedLogCapture log;
  {
    engine::PrefsStore store(path);
    // 1e-40 lies below the smallest normal float, about 1.18e-38, so it survives only if denormal
    // values are kept.
    EXPECT_TRUE(store.SetFloat("tiny", 1e-40f));
    EXPECT_TRUE(store.SetFloat("v", 0.75f));
    for (float bad :
         {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
      EXPECT_FALSE(store.SetFloat("v", bad));
    // The refused writes must leave the earlier value in place, neither clearing nor replacing it.
    EXPECT_FLOAT_EQ(store.GetFloat("v"), 0.75f);
  }
  EXPECT_EQ(log->Count("Setting 'v' not stored"), 3u);
  engine::PrefsStore reopened(path);
  // Compared exactly, because EXPECT_FLOAT_EQ would accept a neighbouring value a few units away.
  EXPECT_EQ(reopened.GetFloat("tiny"), 1e-40f);
  EXPECT_FLOAT_EQ(reopened.GetFloat("v"), 0.75f);
}

// The child process sets two values and reports through a pipe, then the parent kills it and
// reopens the file. SIGKILL cannot be caught, so no destructor or Close runs in the child, and the
// values must have reached the file by the time each set returned.
TEST(PrefsStore, AValueSurvivesTheProcessBeingKilledRightAfterTheSet) {
  testsupport::TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    engine::PrefsStore store(path);
    store.SetInt("KEY_SERVERID", 4242);
    store.SetString("note", "kept");
    char c = 1;
    (void)!write(ready[1], &c, 1);
    pause();  // killed here, store still open
    _exit(0);
  }
  char c;
  // Blocks until the child's byte arrives, which is sent only after both sets have returned.
  // Killing earlier could interrupt a write.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Confirms that the child died by the signal and did not leave through _exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  engine::PrefsStore reopened(path);
  EXPECT_EQ(reopened.GetInt("KEY_SERVERID"), 4242);
  EXPECT_EQ(reopened.GetString("note"), "kept");
  close(ready[0]);
  close(ready[1]);
}

TEST(PrefsStore, ReadsThroughOneBufferFollowItsTextAndErasedKeys) {
  // Scripts pass the same interned key on every read; the store remembers entries by the key's
  // address, so a buffer that changes its text in place, or a key erased, must not read stale.
  testsupport::TempDir dir;
  engine::PrefsStore store(dir.file("prefs.sqlite"));
  store.SetInt("KEY_A", 1);
  store.SetInt("KEY_B", 2);
  std::string key = "KEY_A";
  EXPECT_EQ(store.GetInt(key, -1), 1);
  // Changes the text without moving the buffer, so the address is the same while the key is now
  // "KEY_B".
  key[4] = 'B';
  EXPECT_EQ(store.GetInt(key, -1), 2);
  // This write passes a different buffer, yet the read through key must see 5, so remembered
  // entries have to follow writes made under the same text.
  store.SetInt("KEY_B", 5);
  EXPECT_EQ(store.GetInt(key, -1), 5);
  store.DeleteKey("KEY_B");
  EXPECT_EQ(store.GetInt(key, -1), -1);
  EXPECT_FALSE(store.HasKey(key));
  store.SetInt("KEY_B", 3);
  EXPECT_EQ(store.GetInt(key, -1), 3);
  store.DeleteAll();
  EXPECT_EQ(store.GetInt(key, -1), -1);
  store.SetFloat("KEY_B", 0.5f);
  EXPECT_FLOAT_EQ(store.GetFloat(key, -1), 0.5f);
  store.Close();
  // After Close a read is still allowed and gives the default.
  EXPECT_FLOAT_EQ(store.GetFloat(key, -1), -1);
}

TEST(PrefsStore, WritesFromAnotherThreadAreRefusedAndChangeNothing) {
  testsupport::TempDir dir;
  engine::PrefsStore store(dir.file("prefs.sqlite"));
  store.SetInt("KEY_SERVERID", 4);
  struct Case {
    const char* name;
    std::function<void()> write;
  } cases[] = {{"set", [&] { store.SetInt("KEY_SERVERID", 9); }},
               {"delete", [&] { store.DeleteKey("KEY_SERVERID"); }},
               {"delete all", [&] { store.DeleteAll(); }},
               {"close", [&] { store.Close(); }}};
  for (const auto& c : cases) {
    std::string error;
    // The exception is caught inside the thread, since one escaping a thread function ends the
    // process. join() finishes before error is read, so the two threads do not race on it.
    std::thread([&] {
      try {
        c.write();
      } catch (const std::logic_error& e) {
        error = e.what();
      }
    }).join();
    EXPECT_NE(error.find("from a thread other than the main thread"), std::string::npos) << c.name;
    // Runs after the refused close as well, so the store must still be open and answering on the
    // main thread.
    EXPECT_EQ(store.GetInt("KEY_SERVERID", -1), 4) << c.name;
  }
}
