// One file's download against nginx: status and MD5 rules, the temporary file, resume.
#include <filesystem>
#include <optional>

#include "launch/http_fixture.h"
#include "launch/thread_http.h"
#include "launch/web_req_state.h"

namespace {

using Kelmora::ThreadHTTP;
using State = Kelmora::ThreadHTTP::State;
namespace fs = std::filesystem;

using httptest::Md5;

// Each test puts files under root, calls Serve and lets a task fetch them into data. Serve must
// come before Url or Task, because both read the address of the running server.
class DownloadTest : public httptest::HttpTest {
 protected:
  // Runs the task's transfer to its end.
  static State Run(ThreadHTTP& task) {
    // The transfer goes on by itself after this call, so the loop only polls the state. If it
    // hangs, the loop gives up after 20 seconds and returns Running, which fails the caller's
    // comparison instead of blocking the test program.
    task.AsyDownLoad();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (task.GetState() == State::Running && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return task.GetState();
  }
  // The path picks what is requested and the tag picks where it lands, so one destination can be
  // fed from several addresses. An empty md5 means that no hash is checked.
  std::shared_ptr<ThreadHTTP> Task(const std::string& path, const std::string& tag, const std::string& md5) {
    return std::make_shared<ThreadHTTP>(tag, data.str(), Url(path), 1.0f, md5);
  }
  // Tests that plant a held part write "big.ab.part" by hand, so they count on TempPath giving
  // that same name.
  std::string Temp(const std::string& tag) const { return Kelmora::WebReqState::TempPath(data.file(tag)); }
};

// The script folder ends in "/" and a script's key starts with one: the file is joined once.
TEST(DownloadDestinationTest, FolderAndTagAreJoinedByOneSlash) {
  // Slashes at the seam collapse to one whether neither side, one side or both bring them. A
  // folder that is only "/" must stay the root: "/" and "/version.txt" give "/version.txt".
  struct Case {
    std::string folder, tag, file;
  } cases[] = {
      {"/d/luahost/", "/lua64/SampleNet.lua", "/d/luahost/lua64/SampleNet.lua"},
      {"/d/luahost", "lua64/SampleNet.lua", "/d/luahost/lua64/SampleNet.lua"},
      {"/d/AssetBundles//", "ui/main.ab", "/d/AssetBundles/ui/main.ab"},
      {"/", "/version.txt", "/version.txt"},
  };
  // No transfer is started, so the address is just a constructor argument and no server is needed.
  for (const auto& c : cases)
    EXPECT_EQ(ThreadHTTP(c.tag, c.folder, "http://127.0.0.1:1/x", 1.0f, "").DestinationFile(), c.file)
        << c.folder << " + " << c.tag;
}

TEST_F(DownloadTest, AFileIsInstalledWhenItsMd5Matches) {
  const std::string body = httptest::Pattern(100000, 3);
  // This is 1572864 bytes, against 100000 for the small body, so both ways of hashing are run by
  // the table below.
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
    // The bodies are compared inside EXPECT_TRUE so that a failure prints the path and not a
    // megabyte of binary data.
    EXPECT_TRUE(httptest::ReadFile(data.file(c.tag)) == c.expected) << c.path;
    EXPECT_FALSE(fs::exists(Temp(c.tag)));
  }
  // The task adds a "?t=" query to the address it was given, so the requested uri is longer than
  // the path in the table.
  EXPECT_NE(server->WaitForRequests(2)[0].uri.find("?t="), std::string::npos);
  EXPECT_TRUE(log->Contains(" ReadDataCallback FINISH 2 "));
  EXPECT_TRUE(log->Contains(" ReadDataCallback FINISH 1 "));
}

// The tasks carry no MD5, so the refusal has to come from the status alone. A 206 counts as an
// error here because no range was asked for: its "abc" could be any piece of a file.
TEST_F(DownloadTest, OnlyAWholeAnswerIsAccepted) {
  root.write("x", "x");
  testsupport::NginxOptions o;
  o.extra_locations = R"(location = /partial { return 206 "abc"; } location = /cached { return 304; })";
  Serve(o);
  data.write("installed", "old");
  for (const char* path : {"absent", "partial", "cached"}) {
    // A new task is built for each path instead of renewing the last one, so every failure is a
    // first trial and ends in Error. A chain of three renewed tasks would end in Failed.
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
    // The expected hash belongs to another text, so no transfer of either file can ever match it.
    auto task = Task(name, "installed", Md5("something else"));
    for (int i = 0; i < 3; ++i) {
      states.push_back(Run(*task));
      // Renewed hands the count of trials on to the next task, which is how the third run knows to
      // end in Failed. The task made after that third run is never started.
      task = task->Renewed();
    }
    EXPECT_EQ(states, (std::vector<State>{State::Error, State::Error, State::Failed})) << name;
    EXPECT_EQ(httptest::ReadFile(data.file("installed")), "old") << name;
    EXPECT_FALSE(fs::exists(Temp("installed"))) << name;
  }
  // Two files with three trials each make six requests, so each trial really asked the server
  // again.
  EXPECT_EQ(server->WaitForRequests(6).size(), 6u);
  EXPECT_TRUE(log->Contains(" ReadDataCallback ERROR 4 "));
  EXPECT_TRUE(log->Contains(" ReadDataCallback FINISHED 3 "));
}

TEST_F(DownloadTest, OnlyAHeldPartOfTheSameFileIsResumed) {
  const std::string body = httptest::Pattern(100000, 4);
  root.write("big.ab", body);
  Serve();
  using Record = Kelmora::WebReqState::Record;
  // With an MD5, the hash alone decides whether the held bytes belong to the wanted file, and the
  // address may differ. Without one, a record needs both the same address and a validator, the
  // third field of Record; each of the last two cases lacks one of them.
  struct Case {
    const char* name;
    std::string task_md5;
    // With nullopt no record is written, so the held part lies there with nothing to say which
    // file it came from.
    std::optional<Record> record;
    bool resumed;
  } cases[] = {
      {"same MD5", Md5(body), Record{Md5(body), Url("big.ab"), ""}, true},
      {"same MD5, another URL", Md5(body), Record{Md5(body), Url("other/big.ab"), ""}, true},
      {"no record", Md5(body), std::nullopt, false},
      {"another MD5", Md5(body), Record{Md5("v1"), Url("big.ab"), ""}, false},
      {"no MD5, no validator", "", Record{"", Url("big.ab"), ""}, false},
      {"no MD5, another URL", "", Record{"", Url("1_0_3/big.ab"), "\"abc\""}, false},
  };
  // One server runs through all cases and its request list keeps growing, so each case expects
  // exactly one more entry than the case before.
  size_t seen = 0;
  for (const auto& c : cases) {
    data.write("big.ab.part", body.substr(0, 40000));
    // A record left by an earlier case would make "no record" untrue. Removing a file that does
    // not exist is no error.
    fs::remove(Kelmora::WebReqState::RecordPath(data.file("big.ab")));
    if (c.record) Kelmora::WebReqState::WriteRecord(data.file("big.ab"), *c.record);
    auto task = Task("big.ab", "big.ab", c.task_md5);
    EXPECT_EQ(Run(*task), State::Finished) << c.name;
    EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == body) << c.name;
    EXPECT_FALSE(fs::exists(Kelmora::WebReqState::RecordPath(data.file("big.ab")))) << c.name;
    auto requests = server->WaitForRequests(++seen);
    ASSERT_EQ(requests.size(), seen);
    // Both ways end with the same file, so only the request shows which was taken. With 40000 of
    // 100000 bytes held, a resume asks for "bytes=40000-" and receives 60000; otherwise no range
    // is sent and all 100000 come.
    EXPECT_EQ(requests.back().range, c.resumed ? "bytes=40000-" : "") << c.name;
    EXPECT_EQ(requests.back().status, c.resumed ? 206 : 200) << c.name;
    EXPECT_EQ(requests.back().bytes_sent, c.resumed ? 60000 : 100000) << c.name;
  }
}

// A file without an MD5 (an index file) resumes only with If-Range: a server whose file changed
// since the held bytes came answers with the whole new file.
TEST_F(DownloadTest, AHeldPartWithoutMd5ResumesOnlyWhileTheServersFileIsUnchanged) {
  const std::string v1 = httptest::Pattern(200000, 21), v2 = httptest::Pattern(210000, 22);
  testsupport::NginxOptions o;
  o.stall_after = 64 * 1024;
  for (const auto& [next, resumed] : {std::pair{v1, true}, std::pair{v2, false}}) {
    root.write("AssetBundles", v1);
    // A new server in each round starts with an empty request list, so the resuming request is at
    // index 1 both times.
    Serve(o);
    auto task = Task("stall/AssetBundles", "AssetBundles", "");
    task->AsyDownLoad();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The existence test must come first, since file_size throws for a missing file. The loop ends
    // once 65536 bytes are on disk, which gives the next task something to resume.
    while (!(fs::exists(Temp("AssetBundles")) && fs::file_size(Temp("AssetBundles")) >= 64 * 1024) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    task->Stop();
    // A stopped task stays Running: stopping is neither a success nor a failed trial.
    ASSERT_EQ(task->GetState(), State::Running);
    // A new version published meanwhile, or the file left as it was: rewriting the same bytes
    // would give it a new time stamp, and so a new validator, once a second has passed.
    if (next != v1) root.write("AssetBundles", next);
    task = task->Renewed();
    EXPECT_EQ(Run(*task), State::Finished);
    EXPECT_TRUE(httptest::ReadFile(data.file("AssetBundles")) == next) << resumed;
    auto requests = server->WaitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    // Both rounds ask for a range, and the server's answer decides. 206 continues the held bytes,
    // while 200 brings v2 from its first byte and the held bytes must be dropped.
    EXPECT_TRUE(requests[1].range.starts_with("bytes=")) << requests[1].range;
    EXPECT_EQ(requests[1].status, resumed ? 206 : 200);
    // Without this the second round would start with v1 already installed.
    fs::remove(data.file("AssetBundles"));
  }
}

TEST_F(DownloadTest, AServerThatIgnoresRangesGetsAWholeTransfer) {
  const std::string body = httptest::Pattern(50000, 5);
  root.write("big.ab", body);
  Serve();
  data.write("big.ab.part", body.substr(0, 20000));
  // The record matches by MD5, so the task does try to resume and sends a range.
  Kelmora::WebReqState::WriteRecord(data.file("big.ab"), {Md5(body), Url("norange/big.ab"), ""});
  auto task = Task("norange/big.ab", "big.ab", Md5(body));
  EXPECT_EQ(Run(*task), State::Finished);
  EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == body);
  auto request = server->WaitForRequests(1).at(0);
  EXPECT_EQ(request.range, "bytes=20000-");
  // The 200 carries all 50000 bytes, so the 20000 held ones must be discarded. Appending would
  // give 70000 bytes and a wrong MD5.
  EXPECT_EQ(request.status, 200);
}

TEST_F(DownloadTest, AStaleTemporaryFileCostsNoTrial) {
  const std::string body = httptest::Pattern(50000, 6);
  root.write("big.ab", body);
  Serve();
  data.write("big.ab.part", httptest::Pattern(20000, 99));  // damaged, though recorded as this file
  Kelmora::WebReqState::WriteRecord(data.file("big.ab"), {Md5(body), Url("big.ab"), ""});
  auto task = Task("big.ab", "big.ab", Md5(body));
  EXPECT_EQ(Run(*task), State::Error);
  // The mismatch came from bytes held before this transfer, so it is not charged: the count still
  // stands at 3. The bad part is deleted, which makes the renewed task fetch the whole file.
  EXPECT_EQ(task->trial_time(), 3);
  EXPECT_FALSE(fs::exists(Temp("big.ab")));
  task = task->Renewed();
  EXPECT_EQ(Run(*task), State::Finished);
  EXPECT_TRUE(httptest::ReadFile(data.file("big.ab")) == body);
}

// A body longer than the size its manifest announces, or one the content check refuses, is
// refused like a mismatching MD5: three whole transfers, then Failed with nothing installed.
TEST_F(DownloadTest, AFileLargerThanAnnouncedOrRefusedByItsCheckIsNeverInstalled) {
  const std::string body = httptest::Pattern(300000, 12);
  root.write("big.ab", body);
  Serve();
  struct Case {
    const char* name;
    // The limit of 299999 is one byte below the 300000 byte body, the closest case that must be
    // refused.
    int64_t max_bytes;
    // The text a check returns is the reason for its refusal, and it reaches the log after "is
    // refused: ".
    ThreadHTTP::Checker check;
    const char* why;
  } cases[] = {
      {"announced", 299999, nullptr, "is larger than the 299999 bytes announced"},
      {"checked", ThreadHTTP::kUnannouncedMaxBytes, [](const std::string&) { return std::string("junk"); },
       "is refused: junk"},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    data.write("big.ab", "installed");
    auto task = Task("big.ab", "big.ab", "");
    // The limit and the check are set on the first task only. Renewed has to carry both over, or
    // the second trial would accept the file.
    task->max_bytes = c.max_bytes;
    task->check = c.check;
    std::vector<State> states;
    for (int i = 0; i < 3; ++i) {
      states.push_back(Run(*task));
      if (i < 2) {
        EXPECT_TRUE(task->content_error()) << c.name;
      }
      task = task->Renewed();
    }
    EXPECT_EQ(states, (std::vector<State>{State::Error, State::Error, State::Failed})) << c.name;
    EXPECT_EQ(httptest::ReadFile(data.file("big.ab")), "installed") << c.name;
    EXPECT_FALSE(fs::exists(Temp("big.ab"))) << c.name;
    EXPECT_TRUE(log->Contains(c.why)) << c.name;
    seen += 3;
    EXPECT_EQ(server->WaitForRequests(seen).size(), seen);
  }
}

TEST_F(DownloadTest, AStagedFileWaitsBesideItsDestination) {
  root.write("AssetBundles", "new index");
  Serve();
  data.write("AssetBundles", "old index");
  auto task = Task("AssetBundles", "AssetBundles", Md5("new index"));
  // A staged download ends in Finished with the old file still in place. InstallStaged is the
  // separate step that swaps the new one in, and it throws when nothing is staged, as the second
  // call shows.
  task->staged = true;
  EXPECT_EQ(Run(*task), State::Finished);
  EXPECT_EQ(httptest::ReadFile(data.file("AssetBundles")), "old index");
  Kelmora::WebReqState::InstallStaged(data.file("AssetBundles"));
  EXPECT_EQ(httptest::ReadFile(data.file("AssetBundles")), "new index");
  EXPECT_FALSE(fs::exists(Kelmora::WebReqState::StagedPath(data.file("AssetBundles"))));
  EXPECT_THROW(Kelmora::WebReqState::InstallStaged(data.file("AssetBundles")), std::runtime_error);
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
  // The part received so far survives the stop, so a later task can resume from it.
  EXPECT_GE(fs::file_size(Temp("big.ab")), 64u * 1024);
  EXPECT_TRUE(task->HasResponse());
}

}  // namespace
