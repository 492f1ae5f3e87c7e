// One file's download against nginx: status and MD5 rules, the temporary file, resume.
#include <filesystem>

#include "launch/http_fixture.h"
#include "launch/thread_http.h"
#include "launch/web_req_state.h"

namespace {

using Kelmora::ThreadHTTP;
using State = Kelmora::ThreadHTTP::State;
namespace fs = std::filesystem;

using httptest::Md5;

class DownloadTest : public httptest::HttpTest {
 protected:
  // Runs the task's transfer to its end.
  static State Run(ThreadHTTP& task) {
    task.AsyDownLoad();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (task.GetState() == State::Running && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return task.GetState();
  }
  std::shared_ptr<ThreadHTTP> Task(const std::string& path, const std::string& tag, const std::string& md5) {
    return std::make_shared<ThreadHTTP>(tag, data.str(), Url(path), 1.0f, md5);
  }
  std::string Temp(const std::string& tag) const { return Kelmora::WebReqState::TempPath(data.file(tag)); }
};

// The script folder ends in "/" and a script's key starts with one: the file is joined once.
TEST(DownloadDestinationTest, FolderAndTagAreJoinedByOneSlash) {
  struct Case {
    std::string folder, tag, file;
  } cases[] = {
      {"/d/luahost/", "/lua64/SampleNet.lua", "/d/luahost/lua64/SampleNet.lua"},
      {"/d/luahost", "lua64/SampleNet.lua", "/d/luahost/lua64/SampleNet.lua"},
      {"/d/AssetBundles//", "ui/main.ab", "/d/AssetBundles/ui/main.ab"},
      {"/", "/version.txt", "/version.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThreadHTTP(c.tag, c.folder, "http://127.0.0.1:1/x", 1.0f, "").DestinationFile(), c.file)
        << c.folder << " + " << c.tag;
}

TEST_F(DownloadTest, AFileIsInstalledWhenItsMd5Matches) {
  const std::string body = httptest::Pattern(100000, 3);
  const std::string large = httptest::Pattern(3 * 1024 * 1024 / 2, 8);  // hashed aside
  root.write("AssetBundles/ui/main.ab", body);
  root.write("AssetBundles/large.ab", large);
  root.write("empty.txt", "");
  Serve();
  struct Case {
    std::string path, tag, md5, expected;
  } cases[] = {
      {"AssetBundles/ui/main.ab", "ui/main.ab", Md5(body), body},  // creates the folder
      {"AssetBundles/large.ab", "large.ab", Md5(large), large},
      {"empty.txt", "empty.txt", "", ""},  // no check, empty body
  };
  for (const auto& c : cases) {
    auto task = Task(c.path, c.tag, c.md5);
    EXPECT_EQ(Run(*task), State::Finished) << c.path;
    EXPECT_TRUE(httptest::ReadFile(data.file(c.tag)) == c.expected) << c.path;
    EXPECT_FALSE(fs::exists(Temp(c.tag)));
  }
  EXPECT_NE(server->WaitForRequests(2)[0].uri.find("?t="), std::string::npos);
  EXPECT_TRUE(log->Contains(" ReadDataCallback FINISH 2 "));
  EXPECT_TRUE(log->Contains(" ReadDataCallback FINISH 1 "));
}

TEST_F(DownloadTest, OnlyAWholeAnswerIsAccepted) {
  root.write("x", "x");
  testsupport::NginxOptions o;
  o.extra_locations = R"(location = /partial { return 206 "abc"; } location = /cached { return 304; })";
  Serve(o);
  data.write("installed", "old");
  for (const char* path : {"absent", "partial", "cached"}) {
    auto task = Task(path, "installed", "");
    EXPECT_EQ(Run(*task), State::Error) << path;
    EXPECT_EQ(httptest::ReadFile(data.file("installed")), "old") << path;
  }
  EXPECT_TRUE(log->Contains("HTTP status 404 (NotFound)", engine::LogLevel::Error));
}

TEST_F(DownloadTest, AMismatchingFileIsTriedThreeTimesAndNeverInstalled) {
  root.write("lua/main.lua", "print('new')");
  root.write("big.ab", httptest::Pattern(2 * 1024 * 1024, 9));  // hashed aside
  Serve();
  for (const std::string name : {"lua/main.lua", "big.ab"}) {
    data.write("installed", "old");
    std::vector<State> states;
    auto task = Task(name, "installed", Md5("something else"));
    for (int i = 0; i < 3; ++i) {
      states.push_back(Run(*task));
      task = task->Renewed();
    }
    EXPECT_EQ(states, (std::vector<State>{State::Error, State::Error, State::Failed})) << name;
    EXPECT_EQ(httptest::ReadFile(data.file("installed")), "old") << name;
    EXPECT_FALSE(fs::exists(Temp("installed"))) << name;
  }
  EXPECT_EQ(server->WaitForRequests(6).size(), 6u);
  EXPECT_TRUE(log->Contains(" ReadDataCallback ERROR 4 "));
  EXPECT_TRUE(log->Contains(" ReadDataCallback FINISHED 3 "));
}

TEST_F(DownloadTest, AHeldTemporaryFileIsResumedWithARange) {
  const std::string body = httptest::Pattern(100000, 4);
  root.write("big.ab", body);
  Serve();
  data.write("big.ab.part", body.substr(0, 40000));
  auto task = Task("big.ab", "big.ab", Md5(body));
  EXPECT_EQ(Run(*task), State::Finished);
  EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == body);
  auto requests = server->WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=40000-");
  EXPECT_EQ(requests[0].status, 206);
  EXPECT_EQ(requests[0].bytes_sent, 60000);
}

TEST_F(DownloadTest, AServerThatIgnoresRangesGetsAWholeTransfer) {
  const std::string body = httptest::Pattern(50000, 5);
  root.write("big.ab", body);
  Serve();
  data.write("big.ab.part", body.substr(0, 20000));
  auto task = Task("norange/big.ab", "big.ab", Md5(body));
  EXPECT_EQ(Run(*task), State::Finished);
  EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == body);
  EXPECT_EQ(server->WaitForRequests(1).at(0).status, 200);
}

TEST_F(DownloadTest, AStaleTemporaryFileCostsNoTrial) {
  const std::string body = httptest::Pattern(50000, 6);
  root.write("big.ab", body);
  Serve();
  data.write("big.ab.part", httptest::Pattern(20000, 99));  // from some other file
  auto task = Task("big.ab", "big.ab", Md5(body));
  EXPECT_EQ(Run(*task), State::Error);
  EXPECT_EQ(task->trial_time(), 3);
  EXPECT_FALSE(fs::exists(Temp("big.ab")));
  task = task->Renewed();
  EXPECT_EQ(Run(*task), State::Finished);
  EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == body);
}

TEST_F(DownloadTest, StoppingMidTransferKeepsTheInstalledFile) {
  const std::string body = httptest::Pattern(200000, 7);
  root.write("big.ab", body);
  testsupport::NginxOptions o;
  o.stall_after = 64 * 1024;
  Serve(o);
  data.write("big.ab", "installed");
  auto task = Task("stall/big.ab", "big.ab", Md5(body));
  task->AsyDownLoad();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(fs::exists(Temp("big.ab")) && fs::file_size(Temp("big.ab")) >= 64 * 1024) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  task->Stop();
  EXPECT_EQ(task->GetState(), State::Running);
  EXPECT_EQ(httptest::ReadFile(data.file("big.ab")), "installed");
  EXPECT_GE(fs::file_size(Temp("big.ab")), 64u * 1024);
  EXPECT_TRUE(task->HasResponse());
}

}  // namespace
