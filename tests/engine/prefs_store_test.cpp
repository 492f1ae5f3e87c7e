#include "engine/prefs_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/temp_dir.h"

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

TEST(PrefsStore, ABrokenFileIsAClearErrorNamingIt) {
  testsupport::TempDir dir;
  dir.write("prefs.sqlite", std::string(4096, 'x'));
  try {
    engine::PrefsStore store(dir.file("prefs.sqlite"));
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("prefs.sqlite"), std::string::npos);
  }
}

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
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  engine::PrefsStore reopened(path);
  EXPECT_EQ(reopened.GetInt("KEY_SERVERID"), 4242);
  EXPECT_EQ(reopened.GetString("note"), "kept");
  close(ready[0]);
  close(ready[1]);
}
