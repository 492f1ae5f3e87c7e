// The batch downloader against nginx: three at a time from the end of the queue, restarts of
// stalled transfers that resume with a range, and the mended MD5 failure.
#include <algorithm>
#include <filesystem>

#include "files/write_faults.h"
#include "launch/hot_fix_downloader.h"
#include "launch/http_fixture.h"

namespace {

using Kelmora::HotFixDownloader;
using Kelmora::ThreadHTTP;

using httptest::Md5;

class DownloaderTest : public httptest::HttpTest {
 protected:
  // Serves files "f<i>" and queues a task for each, in order.
  void Queue(const std::vector<std::string>& names, const std::string& prefix = "", size_t size = 20000) {
    for (size_t i = 0; i < names.size(); ++i) {
      bodies[names[i]] = httptest::Pattern(size, static_cast<unsigned>(i + 10));
      root.write(names[i], bodies[names[i]]);
    }
    if (!server) Serve(options);
    for (const auto& n : names)
      downloader.AddTask(std::make_shared<ThreadHTTP>(n, data.str(), Url(prefix + n), 1.0f, Md5(bodies[n])));
  }
  // One frame, then one supervision round, as the launch runs it.
  bool Frame(int real_ms = 1) {
    world.Step(*clock, 1.0 / 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(real_ms));
    return downloader.Check();
  }
  bool RunBatch(int real_ms = 1) {
    return StepUntil([&] { return downloader.Check(); }, 30, 1.0 / 30, real_ms);
  }

  testsupport::NginxOptions options;
  std::map<std::string, std::string> bodies;
  HotFixDownloader downloader;
};

TEST_F(DownloaderTest, ThreeAtATimeFromTheEndOfTheQueue) {
  Queue({"A", "B", "C", "D", "E"});
  downloader.Execute();
  EXPECT_EQ(downloader.running_count(), 0u);  // Execute starts nothing
  EXPECT_EQ(downloader.Total(), 5.0f);
  std::vector<std::string> started;
  bool done = false;
  for (int frame = 0; frame < 20000 && !done; ++frame) {
    done = Frame();
    for (const auto& t : downloader.running())
      if (std::find(started.begin(), started.end(), t->tag) == started.end()) started.push_back(t->tag);
    // A freed slot is taken at once, and never more than three transfers at a time.
    const int finished = static_cast<int>(downloader.Progress());
    EXPECT_GE(started.size(), static_cast<size_t>(std::min(5, 3 + finished)));
    EXPECT_LE(std::count_if(downloader.running().begin(), downloader.running().end(),
                            [](const auto& t) { return t->GetState() == ThreadHTTP::State::Running; }),
              3);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(started, (std::vector<std::string>{"E", "D", "C", "B", "A"}));
  EXPECT_EQ(downloader.Progress(), downloader.Total());
  EXPECT_FALSE(downloader.Failed());
  for (const auto& [name, body] : bodies) EXPECT_TRUE(httptest::ReadFile(data.file(name)) == body) << name;
  EXPECT_NEAR(downloader.CountProgress(), 5 / 5.01, 1e-6);
}

TEST_F(DownloaderTest, AnEmptyBatchEndsAtOnce) {
  downloader.Execute();
  EXPECT_TRUE(downloader.Check());
  EXPECT_EQ(downloader.CountProgress(), 0.0f);
}

TEST_F(DownloaderTest, AStalledTransferIsRestartedAndResumedWithARange) {
  options.stall_after = 64 * 1024;
  Queue({"big.ab"}, "stall/", 150000);
  downloader.set_stall_timeout(0.5f);
  downloader.Execute();
  ASSERT_TRUE(RunBatch(10));
  EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == bodies["big.ab"]);
  EXPECT_TRUE(log->Contains("============ STOP ============"));
  // The line of the transfer that completed the file comes just after its last byte.
  auto requests = server->WaitForRequests([](const auto& r) { return !r.empty() && r.back().status == 206; });
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front().range, "");
  EXPECT_EQ(requests.back().status, 206);
  EXPECT_TRUE(requests.back().range.starts_with("bytes=")) << requests.back().range;
  EXPECT_NE(requests.back().range, "bytes=0-");
}

TEST_F(DownloaderTest, AFileThatKeepsMismatchingStopsTheBatchAndIsNotInstalled) {
  Queue({"ok1", "ok2"});
  root.write("bad", "served");
  data.write("bad", "installed");
  auto bad = std::make_shared<ThreadHTTP>("bad", data.str(), Url("bad"), 1.0f, Md5("not what is served"));
  downloader.AddTask(bad);  // the last added starts first
  downloader.Execute();
  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(downloader.Failed());
  EXPECT_EQ(downloader.FailedFile(), data.file("bad"));
  EXPECT_NE(downloader.Failure().find(data.file("bad")), std::string::npos) << downloader.Failure();
  EXPECT_EQ(httptest::ReadFile(data.file("bad")), "installed");
  EXPECT_EQ(downloader.running_count(), 0u);
  EXPECT_TRUE(downloader.IsEmpty());
  auto bad_requests = [](const std::vector<testsupport::NginxRequest>& requests) {
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.uri.starts_with("/bad?"); });
  };
  EXPECT_EQ(bad_requests(server->WaitForRequests([&](const auto& r) { return bad_requests(r) >= 3; })), 3);
}

TEST_F(DownloaderTest, ClearStopsTheRunningAndKeepsTheQueueAndTheTraceRunsEveryThirtiethFrame) {
  options.slow_rate = 4096;
  Queue({"A", "B", "C", "D", "E"}, "slow/");
  downloader.Execute();
  while (world.time().frameCount < 90) Frame(0);
  EXPECT_EQ(log->Count("CHECK ====> "), 3u);
  EXPECT_EQ(log->Count("TASK 3 1 "), 9u);
  downloader.Clear();
  EXPECT_EQ(downloader.running_count(), 0u);
  EXPECT_FALSE(downloader.IsEmpty());
  EXPECT_FALSE(downloader.Check());
  EXPECT_EQ(downloader.running_count(), 2u);  // the two still queued
}

}  // namespace

// A listed file that never arrives (404, a full disk, a name the file system refuses) is tried a
// bounded number of times with a growing pause, then ends the batch naming the file and why.
TEST_F(DownloaderTest, AFileThatKeepsFailingEndsTheBatchAfterBackingOff) {
  struct Case {
    const char* name;
    std::string tag, path, why;
    size_t requests;
  } cases[] = {
      {"absent", "absent", "absent", "HTTP status 404", 5},
      {"full disk", "full", "full", "No space left on device", 5},
      {"long name", std::string(300, 'n'), "full", "File name too long", 0},  // fails before a request
  };
  root.write("full", "some bytes");
  Serve(options);
  Kelmora::WriteFaults::Set([&](std::string_view path) { return path.ends_with("/full.part") ? ENOSPC : 0; });
  for (const auto& c : cases) {
    HotFixDownloader d;
    d.AddTask(std::make_shared<ThreadHTTP>(c.tag, data.str(), Url(c.path), 1.0f, ""));
    d.Execute();
    const double start = world.time().time;
    const size_t before = server->Requests().size();
    ASSERT_TRUE(StepUntil([&] { return d.Check(); }, 30)) << c.name;
    EXPECT_TRUE(d.Failed()) << c.name;
    EXPECT_FALSE(d.FailedMismatch()) << c.name;
    EXPECT_EQ(d.FailedFile(), data.file(c.tag)) << c.name;
    EXPECT_NE(d.Failure().find(c.why), std::string::npos) << d.Failure();
    EXPECT_NE(d.Failure().find(data.file(c.tag)), std::string::npos) << d.Failure();
    // Pauses of 1, 2, 4 and 8 seconds between the five transfers.
    EXPECT_GE(world.time().time - start, 15.0) << c.name;
    EXPECT_EQ(server->WaitForRequests(before + c.requests).size() - before, c.requests) << c.name;
  }
  Kelmora::WriteFaults::Set(nullptr);
}
