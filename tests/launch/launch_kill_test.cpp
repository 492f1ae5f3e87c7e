// An update killed with SIGKILL at points of the bundle and the script phase: the next start
// against the same server ends with the new version fully installed.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launch/launch_fixture.h"

// Handed to posix_spawn so that the client inherits this process's environment.
extern char** environ;

namespace launchtest {
namespace {

// Finds the client from the test binary's own place in the build tree: "/b/tests/t" leads to
// "/b/src/app/kelmora". readlink writes no terminator, so the string is built from the length it
// returns.
std::string Kelmora() {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return (fs::path(std::string(self, n > 0 ? size_t(n) : 0)).parent_path().parent_path() / "src/app/kelmora")
      .string();
}

// The client runs as a process of its own here, because SIGKILL would otherwise end the test with
// it. What it did is read from its log file and its data directory.
class LaunchKillTest : public LaunchTest {
 protected:
  // Runs a release start; with a trigger, kills it the moment its log holds that text.
  // True when it ran to the start of the scripts (or was killed as asked).
  // Starts a release start of the package with the fixture's settings, its stdin on a pipe
  // whose write end goes to `input`.
  pid_t Spawn(const std::vector<std::string>& extra, const std::string& log_file, int* input) {
    std::vector<std::string> args = {Kelmora(),
                                     "run",
                                     "--release",
                                     "--package",
                                     work.file("pkg"),
                                     "--settings",
                                     work.file("settings.json"),
                                     "--seconds",
                                     "60",
                                     "--log-file",
                                     log_file};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers lead into the strings of `args`, which must not change from here until the
    // spawn. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    // The child reads its stdin from the pipe and closes its copy of the write end; holding that
    // open itself, it would never see the end of the input. Its stdout is dropped, since the tests
    // read the log file.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The parent keeps only the write end. The caller has to close that and to wait for the
    // process.
    close(in[0]);
    *input = in[1];
    return pid;
  }
  // Waits until the log holds `text` `count` times.
  bool WaitForLog(const std::string& log_file, const std::string& text, size_t count = 1) {
    // 6000 rounds of 5 ms give the text at least 30 seconds to appear. The file is read from the
    // start each time, so the count covers the whole run.
    for (int i = 0; i < 6000; ++i) {
      std::string t = Read(log_file);
      size_t n = 0;
      for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
      if (n >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Needs the port, so Serve has to come first.
  void WriteSettings() {
    std::ofstream(work.file("settings.json"))
        << R"({"update_server_scheme": "http", "update_server_host": "127.0.0.1:)" << server->port()
        << R"("})";
  }

  // A run without a trigger is ended by SIGKILL too, once the scripts have started. `index` names
  // the log file and must be new for each run in a test, so that text of an earlier run cannot
  // match.
  bool RunClientProcess(const std::string& data, const std::string& trigger, int index) {
    const std::string log_file = work.file("run-" + std::to_string(index) + ".log");
    int input = -1;
    pid_t pid = Spawn({"--data", data}, log_file, &input);
    // Nothing will be typed, so the client finds its input at an end.
    close(input);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ok = false;
    while (std::chrono::steady_clock::now() < until) {
      std::string text = Read(log_file);
      if (!trigger.empty() && text.find(trigger) != std::string::npos) {
        kill(pid, SIGKILL);
        ok = true;
        break;
      }
      if (trigger.empty() && text.find("Launch: the scripts of version") != std::string::npos) {
        ok = true;
        break;
      }
      int status = 0;
      // The client ended by itself before the awaited text was seen. waitpid has reaped it, so the
      // pid is dropped and must not be signalled again.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached after a kill, a finished start or the time limit. The process has not been reaped
    // yet, so its pid still belongs to it and a second SIGKILL does no harm.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!ok) ADD_FAILURE() << "run " << index << " (" << trigger << "):\n" << Read(log_file);
    return ok;
  }
};

TEST_F(LaunchKillTest, EveryRelaunchAfterAKillEndsFullyInstalled) {
  // Large enough bundles that the kills land inside transfers.
  std::map<std::string, std::string> texts, texts2;
  for (int i = 0; i < 6; ++i) {
    std::string body;
    // 6000 rounds of 16 digits make 96000 bytes per text. The first number starts at i * 7919,
    // beyond the 6000 values of the text before, so the texts differ throughout.
    for (int j = 0; j < 6000; ++j) body += fmt::format("{:08x}{:08x}", i * 7919 + j, j * 104729 + i);
    texts["b" + std::to_string(i)] = body;
    texts2["b" + std::to_string(i)] = body + " v2";
  }
  // The same in both versions, so the update has no change to fetch for the packaged bundle.
  texts["one"] = texts2["one"] = "packaged";
  Scripts scripts, scripts2;
  for (int i = 0; i < 12; ++i) {
    scripts["s" + std::to_string(i) + ".lua"] = "return " + std::to_string(i);
    // i * 2 + 1 differs from i for each i here, so every one of these scripts changes with the
    // update.
    scripts2["s" + std::to_string(i) + ".lua"] = "return " + std::to_string(i * 2 + 1);
  }
  Pack(Content("1.0.0", scripts, texts), "1.0.0", true);
  Pack(Content("1.0.1", scripts2, texts2), "1.0.1", false);
  testsupport::NginxOptions o;
  o.slow_rate = 400 * 1024;
  Serve(o);
  // Through the slow location, so transfers take long enough to be interrupted.
  std::ofstream(work.file("settings.json"))
      << R"({"update_server_scheme": "http", "update_server_host": "127.0.0.1:)" << server->port()
      << R"(/slow"})";

  // In order: a bundle transfer begins, one has finished, a script is due for update, a script has
  // finished. The texts stop at "b" or "s", so it does not matter which bundle or script comes
  // first.
  const std::string points[] = {
      "ReadDataCallback BEGIN  " + server->base_url() +
          "slow/prtwdq/km_hotfix/android/1_0_1/AssetBundles/text/b",
      "ReadDataCallback FINISH 2 " + server->base_url() +
          "slow/prtwdq/km_hotfix/android/1_0_1/AssetBundles/text/b",
      "测试输出 更新 : /lua/s",
      "ReadDataCallback FINISH 2 " + server->base_url() + "slow/prtwdq/km_hotfix/android/1_0_1/lua64/lua/s",
  };
  int index = 0;
  for (const auto& point : points) {
    // A fresh data directory for each point. The index moves on by two per round, once for the
    // killed run and once for the relaunch.
    const std::string data = work.file("data-" + std::to_string(index));
    ASSERT_TRUE(RunClientProcess(data, point, index++)) << point;
    // The version may be named only when the update is complete. Had it been written earlier, the
    // relaunch would take the half-installed files for finished.
    EXPECT_NE(Read(data + "/version.txt"), "1.0.1") << "killed before it finished: " << point;
    // The same directory again and no trigger: this start has to complete what the kill left
    // behind.
    ASSERT_TRUE(RunClientProcess(data, "", index)) << point;
    ExpectInstalled(data, "1.0.1");
    // Without a terminal the launcher window's lines go to the log.
    const std::string run_log = Read(work.file("run-" + std::to_string(index++) + ".log"));
    EXPECT_NE(run_log.find("launcher: 版本 1.0.1"), std::string::npos);
    EXPECT_NE(run_log.find("100% 下载脚本中 .. "), std::string::npos);
  }
}

TEST_F(LaunchKillTest, ConsoleModeReadsTheVersionFromStdin) {
  Pack(Content("1.0.0", {{"a.lua", "x"}}, {{"one", "1"}}), "1.0.0", true);
  Pack(Content("1.0.2", {{"a.lua", "y"}}, {{"one", "2"}}), "1.0.2", false);
  // Packed last although it is the lower version, so that starting 1.0.2 shows that the typed
  // version counted.
  Pack(Content("1.0.1", {{"a.lua", "z"}}, {{"one", "3"}}), "1.0.1", false);
  Serve();
  WriteSettings();
  const std::string log_file = work.file("console.log");
  int input = -1;
  pid_t pid = Spawn({"--console", "--data", work.file("data")}, log_file, &input);
  ASSERT_EQ(write(input, "1.0.2\n", 6), 6);
  bool started = WaitForLog(log_file, "Launch: the scripts of version 1.0.2");
  // The input stays open until the version has started, so the end of input cannot be what moved
  // the client on.
  close(input);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(started) << Read(log_file);
  ExpectInstalled(work.file("data"), "1.0.2");
}

TEST_F(LaunchKillTest, KeysPressTheErrorPanelsButtonsWithoutATerminal) {
  Pack(Content("1.0.0", {{"a.lua", "x"}}, {{"one", "1"}}), "1.0.0", true);
  // The package has been built by now and stays; only the tree that the server would offer is
  // emptied.
  fs::remove_all(work.path() / "upd");
  fs::create_directories(work.path() / "upd");
  Serve();  // no version files: the hard-version fetch fails
  WriteSettings();
  const std::string log_file = work.file("keys.log");
  int input = -1;
  pid_t pid = Spawn({"--data", work.file("data")}, log_file, &input);
  // Both passes write to the same log, so the second one is recognised by a count of 2.
  auto wait_for = [&](const std::string& text, size_t count) { return WaitForLog(log_file, text, count); };
  const std::string panel = "launcher: 错误: 获取最低版本号错误 ";
  ASSERT_TRUE(wait_for(panel, 1)) << Read(log_file);
  ASSERT_EQ(write(input, "r", 1), 1);  // restart: the sequence runs again and fails again
  EXPECT_TRUE(wait_for("INTO CHECK USER BEGINs", 2)) << Read(log_file);
  EXPECT_TRUE(wait_for(panel, 2)) << Read(log_file);
  ASSERT_EQ(write(input, "q", 1), 1);
  close(input);
  int status = 0;
  // Waits without a limit for the client to end by itself: no signal is sent here, so the exit
  // status shows what "q" did.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << "a run that ends on the error panel is a failed start";
}

}  // namespace
}  // namespace launchtest

namespace launchtest {
namespace {

// Two starts of 1.0.1 are killed inside GameStart, the third must go back to the earlier version,
// and the fourth must not take 1.0.1 again although the server still offers it.
TEST_F(LaunchKillTest, AnUpdateKilledInItsFirstTwoStartsIsRolledBack) {
  Pack(Content("1.0.0", {{"a.lua", "return 1"}}, {{"one", "1"}, {"two", "2"}}), "1.0.0", true);
  // A start that hangs in GameStart, where the kill finds it.
  const std::string hang =
      "function GameStart() print('GAME STARTED 1.0.1') local t = os.clock() while os.clock() - t < 20 do "
      "end end\n";
  // "one" stays as packaged while "two" changes, so the update leaves a bundle in the data
  // directory that the rollback has to take away.
  Pack(Content("1.0.1", {{"a.lua", "return 2"}, {"GameStart.lua", hang}}, {{"one", "1"}, {"two", "2 v1"}}),
       "1.0.1", false);
  Serve();
  WriteSettings();
  const std::string data = work.file("data");
  // Killed inside the new version's GameStart, before its healthy point.
  ASSERT_TRUE(RunClientProcess(data, "GAME STARTED 1.0.1", 1));
  // The backup has to outlast the first failed start, because the rollback comes only after the
  // second.
  ASSERT_TRUE(fs::exists(data + "/update_backup/for.txt"));
  ASSERT_TRUE(RunClientProcess(data, "GAME STARTED 1.0.1", 2));
  // Without a trigger the run succeeds as soon as the scripts of some version start; which version
  // that was is checked below.
  ASSERT_TRUE(RunClientProcess(data, "", 3));
  const std::string third = Read(work.file("run-3.log"));
  EXPECT_NE(third.find("Launch: version 1.0.1 failed 2 starts in a row; rolled back to"), std::string::npos)
      << third;
  // Once used, the backup is gone, so a later start cannot roll back to it a second time.
  EXPECT_FALSE(fs::exists(data + "/update_backup"));
  EXPECT_NE(Read(data + "/version.txt"), "1.0.1");
  EXPECT_FALSE(fs::exists(data + "/AssetBundles/text/two")) << "the package's copy serves again";
  ASSERT_TRUE(RunClientProcess(data, "", 4));
  EXPECT_EQ(Read(work.file("run-4.log")).find("GAME STARTED 1.0.1"), std::string::npos)
      << "not installed again";
}

}  // namespace
}  // namespace launchtest
