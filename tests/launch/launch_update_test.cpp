// Release starts against a real nginx serving trees made by `pack release`.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/assets/bundle_file.h"
#include "files/write_faults.h"
#include "launch/hot_fix_downloader.h"
#include "launch/launch_fixture.h"

namespace launchtest {
namespace {

// Most tests start from the pair made here, 1.0.0 in the package and 1.0.1 in the served tree, and
// then alter the tree, the settings or the disk before StartClient(). Run() drives the launch to
// its end: started, error panel or hard update. Installed files stay between starts of one test,
// so a second StartClient() continues from what the first left behind.
class LaunchUpdateTest : public LaunchTest {
 protected:
  // 1.0.0 in the package; a.lua and two bundles.
  void PackageV100() {
    Pack(Content("1.0.0", {{"a.lua", "return 1"}, {"ui/b.lua", "return 'b'"}}, {{"one", "1"}, {"two", "2"}}),
         "1.0.0", true);
  }
  // 1.0.1: a.lua changed, c.lua new; bundle one changed, three new, two gone.
  void ServeV101() {
    // Script ui/b.lua is the same in both versions, which lets a test check that unchanged files
    // are not fetched.
    Pack(Content("1.0.1", {{"a.lua", "return 2"}, {"ui/b.lua", "return 'b'"}, {"c.lua", "return 3"}},
                 {{"one", "1 changed"}, {"three", "3"}}),
         "1.0.1", false);
  }
};

TEST_F(LaunchUpdateTest, FirstStartWipesRecoversThePackageAndUpdates) {
  PackageV100();
  ServeV101();
  Serve();
  // This bundle file has no recorded version beside it, so the first start has to treat it as a
  // leftover and wipe it.
  host.data.dir().write("AssetBundles/stale", "from an old install");
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_TRUE(log->Contains("删除低版本的文件"));
  EXPECT_TRUE(log->Contains("测试输出 更新 : /lua/a.lua"));
  EXPECT_TRUE(log->Contains("测试输出 新增 : /lua/c.lua"));
  EXPECT_TRUE(log->Contains("GAME STARTED 1.0.1"));
  EXPECT_FALSE(fs::exists(P() + "/AssetBundles/stale"));
  ExpectFullyInstalled("1.0.1");
  // The package's own bundle stays in the package; the changed and the new one were fetched.
  EXPECT_TRUE(fs::exists(P() + "/AssetBundles/text/one"));
  EXPECT_TRUE(fs::exists(P() + "/AssetBundles/text/three"));
  // Bundle two is not in the 1.0.1 release, so there is no reason to ask for it.
  EXPECT_EQ(Requested("/1_0_1/AssetBundles/text/two"), 0u);
  // Scripts are served under `lua64` or `lua`; adding both counts covers whichever one the client
  // uses.
  EXPECT_EQ(Requested("/1_0_1/lua64/lua/ui/b.lua") + Requested("/1_0_1/lua/lua/ui/b.lua"), 0u);
  EXPECT_EQ(launch()->launcher(), nullptr) << "the window goes once the scripts run";
}

// Both an equal and a lower server version must end the update right after the version check. The
// sum of the three manifest counts is zero only if none of them was requested.
TEST_F(LaunchUpdateTest, EqualOrLowerRemoteVersionFetchesNoManifest) {
  PackageV100();
  for (const char* remote : {"1.0.0", "0.9.9"}) {
    Pack(Content(remote, {{"a.lua", "x"}}, {{"one", "1"}}), remote, false);
    Serve();
    StartClient();
    ASSERT_EQ(Run(), End::Started) << remote << " " << PanelText();
    EXPECT_TRUE(log->Contains("当前已经是最高版本!"));
    EXPECT_EQ(Requested("BundleCRC.txt") + Requested("files.txt") + Requested("PathMatcher.txt"), 0u)
        << remote;
    EXPECT_EQ(Installed(), "1.0.0") << "the higher of package and server version";
    EXPECT_TRUE(log->Contains("GAME STARTED 1.0.0"));
  }
}

// The second release keeps the start script text of 1.0.1 on purpose: a script naming 1.0.2 would
// count as changed and be downloaded, and the update would no longer consist of deletions alone.
TEST_F(LaunchUpdateTest, ReplaceAddDeleteThenOnlyDeletions) {
  PackageV100();
  ServeV101();
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << PanelText();
  ExpectFullyInstalled("1.0.1");

  // 1.0.2 drops bundle three and script c.lua, changes nothing else.
  Pack(Content("1.0.2",
               {{"a.lua", "return 2"}, {"ui/b.lua", "return 'b'"}, {"GameStart.lua", StartScript("1.0.1")}},
               {{"one", "1 changed"}}),
       "1.0.2", false);
  // Requests of the first update are skipped by starting the scan at this index.
  const size_t before = server->Requests().size();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << PanelText();
  ExpectFullyInstalled("1.0.2");
  EXPECT_FALSE(fs::exists(P() + "/AssetBundles/text/three"));
  size_t downloads = 0;
  auto requests = server->Requests();
  for (size_t i = before; i < requests.size(); ++i) {
    const std::string path = requests[i].uri.substr(0, requests[i].uri.find('?'));
    // The two index files are expected downloads, since they list the bundles and so change when
    // one is dropped.
    if (path.ends_with("/1_0_2/AssetBundles/AssetBundles") ||
        path.ends_with("/1_0_2/AssetBundles/AssetBundles.manifest"))
      continue;
    // Bundles and scripts, under either script root, count as unwanted downloads. Each one is
    // reported with its URI, so a failure names the file and not just the number.
    if (path.find("/AssetBundles/") != std::string::npos || path.find("/lua/lua/") != std::string::npos ||
        path.find("/lua64/lua/") != std::string::npos)
      ++downloads, ADD_FAILURE() << requests[i].uri;
  }
  EXPECT_EQ(downloads, 0u) << "only deletions: nothing but the index files is downloaded";
  // The index that still listed the deleted bundle is replaced.
  for (const char* index : {"AssetBundles", "AssetBundles.manifest"})
    EXPECT_EQ(Read(P() + "/AssetBundles/" + index), Read(Tree() / "1_0_2/AssetBundles" / index)) << index;
  // A script that left the manifest stays on disk, unlisted.
  EXPECT_TRUE(fs::exists(P() + "/luahost/" + Kelmora::LuaManager::ScriptFolderName() + "/c.lua"));
}

TEST_F(LaunchUpdateTest, MissingManifestIsResentTenTimesThenShownWithNothingChanged) {
  PackageV100();
  ServeV101();
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Started);
  // Taken after a complete update to 1.0.1, this is the state that the failed update must leave
  // untouched.
  auto installed = Snapshot(P());

  Pack(Content("1.0.2", {{"a.lua", "return 9"}}, {{"one", "9"}}), "1.0.2", false);
  fs::remove(Tree() / "1_0_2/BundleCRC.txt");
  StartClient();
  ASSERT_EQ(Run(), End::Panel);
  // Eleven is the first request plus ten resends.
  EXPECT_EQ(Requested("/1_0_2/BundleCRC.txt"), 11u);
  // `rfind(text, 0) == 0` tests for a prefix; the value after `?t=` is left out of the comparison.
  EXPECT_EQ(PanelText().rfind(
                "获取文件" + server->base_url() + "prtwdq/km_hotfix/android/1_0_2/BundleCRC.txt?t=", 0),
            0u)
      << PanelText();
  EXPECT_EQ(Snapshot(P()), installed);

  // The restart button runs the sequence again in the same window.
  Pack(Content("1.0.2", {{"a.lua", "return 9"}}, {{"one", "9"}}), "1.0.2", false);
  // The window pointer is kept to prove that the restart works in the same window. The pack just
  // before has put the removed manifest back, so this run can succeed.
  auto* w = window();
  ASSERT_TRUE(w->Reboot->Click());
  EXPECT_FALSE(Visible(w->Panel.get()));
  Idle(5);
  EXPECT_EQ(window(), w) << "the restart reuses the window";
  EXPECT_EQ(w->gameObject()->transform()->parent(), host.world->Find("BOTTOM")->transform());
  ASSERT_EQ(Run(), End::Started) << PanelText();
  ExpectFullyInstalled("1.0.2");
}

// This pins the order of the last steps: the bundles and the bundle manifest go in before the
// route table, and the version is recorded after it. A run that stops between them still counts as
// the old version, and the next one finishes the job.
TEST_F(LaunchUpdateTest, RouteTableFailureKeepsTheOldVersionAndTheNextRunCompletes) {
  PackageV100();
  ServeV101();
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();

  Pack(Content("1.0.2", {{"a.lua", "return 7"}}, {{"one", "7"}}), "1.0.2", false);
  // The file is moved aside instead of deleted, so the same bytes can be put back for the second
  // run.
  fs::rename(Tree() / "1_0_2/PathMatcher.txt", work.file("held"));
  StartClient();
  ASSERT_EQ(Run(), End::Panel);
  EXPECT_NE(PanelText().find("1_0_2/PathMatcher.txt"), std::string::npos) << PanelText();
  EXPECT_EQ(Installed(), "1.0.1");
  EXPECT_EQ(Read(P() + "/PathMatcher.txt"), Read(Tree() / "1_0_1/PathMatcher.txt"));
  // The bundle manifest is already the new one although the version is still 1.0.1.
  EXPECT_EQ(Read(P() + "/BundleCRC.txt"), Read(Tree() / "1_0_2/BundleCRC.txt"));

  fs::rename(work.file("held"), Tree() / "1_0_2/PathMatcher.txt");
  const size_t before = server->Requests().size();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  ExpectFullyInstalled("1.0.2");
  auto requests = server->Requests();
  // With the bundles and their manifest already at 1.0.2, the resumed run must not request even
  // the index files.
  for (size_t i = before; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].uri.find("/AssetBundles/"), std::string::npos)
        << "nothing left to download " << requests[i].uri;
}

TEST_F(LaunchUpdateTest, HttpsWithTheTestCaUpdatesAndAnUnknownCaIsRefused) {
  PackageV100();
  ServeV101();
  testsupport::NginxOptions o;
  o.https = true;
  Serve(o);
  // `s` is a local copy, so a change to it takes effect only through SetCurrent().
  Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
  s.update_server_scheme = "https";
  Kelmora::BuildSettings::SetCurrent(s);

  StartClient();
  ASSERT_EQ(Run(), End::Panel) << "the test CA is not one the system trusts";
  // The refusal shows up at the minimum version request, and no version file has been written by
  // then.
  EXPECT_EQ(PanelText().rfind("获取最低版本号错误 ", 0), 0u) << PanelText();
  EXPECT_FALSE(fs::exists(P() + "/version.txt"));

  // The scheme in `s` is still https, so the CA file is the only difference between the two runs.
  s.http_ca_bundle = server->ca().cert;
  Kelmora::BuildSettings::SetCurrent(s);
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  ExpectFullyInstalled("1.0.1");
}

TEST_F(LaunchUpdateTest, HardVersionAboveCurrentBlocksWithTheChannelsButton) {
  PackageV100();
  Pack(Content("1.2.0", {{"a.lua", "x"}}, {{"one", "1"}}), "1.2.0", false);
  // The minimum version is written over the packed tree: 1.1.0 is above the installed 1.0.0, so
  // the launch must stop even though an update to 1.2.0 is on offer.
  std::ofstream(Tree() / "hard_version.txt", std::ios::trunc) << "1.1.0";
  Serve();
  struct Case {
    // `name` is put into the message and `store` says which button shows: GoUpdate if true, JustOK
    // if false. An empty name gives "需要去更新版本才能进入游戏".
    int channel;
    const char* name;
    bool store;
  } cases[] = {
      {994, "TapTap", true}, {995, "AppStore", true}, {15, "小米游戏中心", false}, {1286, "", false}};
  for (const auto& c : cases) {
    // The channel SDK is a shared instance, so the state of the case before is cleared first.
    sdk::ChannelSdk::Instance().Reset();
    sdk::ChannelSdk::Instance().set_channel_type(c.channel);
    StartClient();
    ASSERT_EQ(Run(), End::HardUpdate) << c.channel;
    EXPECT_EQ(window()->UpdateInfo->text, std::string("需要去") + c.name + "更新版本才能进入游戏");
    EXPECT_EQ(Visible(window()->GoUpdate.get()), c.store) << c.channel;
    EXPECT_EQ(Visible(window()->JustOK.get()), !c.store) << c.channel;
    // A request for hard_version.txt also counts as one for version.txt; the subtraction leaves
    // only the plain version file.
    EXPECT_EQ(Requested("version.txt") - Requested("hard_version.txt"), 0u) << "the sequence ends there";
  }
}

TEST_F(LaunchUpdateTest, ConsoleModeUpdatesToTheTypedVersion) {
  PackageV100();
  ServeV101();
  Pack(Content("1.0.5", {{"a.lua", "return 5"}}, {{"one", "5"}}), "1.0.5", false);
  // The server is made to announce 1.0.1 while 1.0.5 is also in the tree, so ending at 1.0.5 can
  // only come from the typed version.
  std::ofstream(Tree() / "version.txt", std::ios::trunc) << "1.0.1";
  Serve();
  StartClient({{"Console", true}});
  // Time passes before anything is typed, to show that the launch really waits and has not just
  // been slow to send its first request.
  Idle(60);
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(Requested("version.txt"), 0u) << "console mode waits for the typed version";
  ASSERT_TRUE(Visible(window()->Field.get()));
  window()->Field->text = "1.0.5";
  ASSERT_TRUE(window()->OK->Click());
  ASSERT_EQ(Run(), End::Started) << PanelText();
  ExpectFullyInstalled("1.0.5");
  // The server's version is still read after OK, but the typed one decides.
  EXPECT_TRUE(log->Contains("输出 version_text：1.0.1"));
}

TEST_F(LaunchUpdateTest, FileThatKeepsFailingItsMd5IsNotInstalled) {
  PackageV100();
  ServeV101();
  // The server's file differs from what its manifest says.
  std::ofstream(Tree() / "1_0_1/AssetBundles/text/three", std::ios::trunc) << "tampered";
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Panel);
  EXPECT_NE(PanelText().find("文件校验失败: "), std::string::npos) << PanelText();
  EXPECT_NE(PanelText().find("text/three"), std::string::npos) << PanelText();
  // A file with the wrong digest is requested three times in total before the launch gives up.
  EXPECT_EQ(Requested("/1_0_1/AssetBundles/text/three"), 3u);
  EXPECT_FALSE(fs::exists(P() + "/AssetBundles/text/three"));
  EXPECT_FALSE(fs::exists(P() + "/BundleCRC.txt")) << "no manifest is rewritten";
  EXPECT_NE(Installed(), "1.0.1");
}

// Without a signature the index files have no digest: each is opened with our own bundle reader,
// and its dependency names checked like manifest keys, before it is installed.
TEST_F(LaunchUpdateTest, UnsignedIndexFilesAreCheckedBeforeTheyAreInstalled) {
  // Wraps manifest text in a well-formed bundle, so the reader can open it and only the names
  // inside are left to object to.
  auto index_bundle = [](const std::string& manifest) {
    engine::BundleWriter w;
    w.Add("AssetBundleManifest", engine::AssetKind::Manifest,
          std::vector<uint8_t>(manifest.begin(), manifest.end()));
    auto bytes = w.Serialize();
    return std::string(bytes.begin(), bytes.end());
  };
  // The dependency names climb out of the bundle folder with `../`. The bad name is also listed as
  // a bundle of its own, so it is not merely a reference to an unknown entry.
  const std::string climbing =
      R"({"bundles": {"text/one": {"direct": ["../../../../../../../../../../etc/hostname"],)"
      R"( "all": ["../../../../../../../../../../etc/hostname"]},)"
      R"( "../../../../../../../../../../etc/hostname": {"direct": [], "all": []}}})";
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
  } cases[] = {
      {"junk", "AssetBundles", std::string(33, 'j')},
      {"climbing bundle", "AssetBundles", index_bundle(climbing)},
      {"climbing manifest", "AssetBundles.manifest", climbing},
  };
  PackageV100();
  for (const auto& c : cases) {
    // Packing again restores the index file that the previous case overwrote.
    ServeV101();
    std::ofstream(Tree() / "1_0_1/AssetBundles" / c.file, std::ios::trunc) << c.bytes;
    if (!server) Serve();
    const std::string path = std::string("/1_0_1/AssetBundles/") + c.file;
    // One server runs for the whole loop and its log keeps growing, so the three attempts are
    // counted as a difference.
    const size_t before = Requested(path);
    StartClient();
    ASSERT_EQ(Run(), End::Panel) << c.name;
    EXPECT_EQ(PanelText(), "文件校验失败: " + P() + "/AssetBundles/" + c.file) << c.name;
    EXPECT_FALSE(fs::exists(P() + "/AssetBundles/" + c.file)) << c.name;
    EXPECT_EQ(Requested(path) - before, 3u) << c.name;
    EXPECT_NE(Installed(), "1.0.1") << c.name;
  }
  // The parser is also called directly, which shows that it rejects these names itself and does
  // not depend on the launch to do so.
  EXPECT_THROW(
      engine::AssetBundleManifest::Parse(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(climbing.data()), climbing.size()),
          "index"),
      engine::BundleError);
}

// The index files start first but go in only once every bundle of the plan is in place.
TEST_F(LaunchUpdateTest, TheIndexGoesInAfterEveryBundle) {
  PackageV100();
  std::string big;
  // Each round adds 16 hex digits, 2,560,000 bytes in all, or roughly 2.4 seconds at the rate set
  // below. The second product passes 32 bits for large `j` and wraps, as unsigned values do, so it
  // still fits eight digits.
  for (unsigned j = 0; j < 160000; ++j) big += fmt::format("{:08x}{:08x}", j * 7919u, j * 104729u);
  Pack(Content("1.0.1", {{"a.lua", "return 2"}}, {{"one", "1"}, {"big", big}}), "1.0.1", false);
  testsupport::NginxOptions o;
  o.slow_rate = 1024 * 1024;  // the big bundle takes a few seconds
  Serve(o);
  Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
  // The extra path segment sends the requests through the server's rate-limited location.
  s.update_server_host += "/slow";
  Kelmora::BuildSettings::SetCurrent(s);
  // The closing '?' keeps this from matching the log line of AssetBundles.manifest.
  const std::string index_done = "ReadDataCallback FINISH 1 " + server->base_url() +
                                 "slow/prtwdq/km_hotfix/android/1_0_1/AssetBundles/AssetBundles?";
  StartClient();
  // Frames are run one at a time so the test can stop soon after the index arrives, with a 30
  // second limit in case it does not.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log->Contains(index_done) && std::chrono::steady_clock::now() < until) {
    host.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(log->Contains(index_done)) << Why();
  // A few more frames give an index installed too early the chance to show.
  Idle(20);
  // This must hold for the next check to mean anything: if the big bundle were already in, a new
  // index would be correct.
  ASSERT_FALSE(fs::exists(P() + "/AssetBundles/text/big"))
      << "the big bundle is still on its way " << fs::file_size(Tree() / "1_0_1/AssetBundles/text/big")
      << Why();
  EXPECT_NE(Read(P() + "/AssetBundles/AssetBundles"), Read(Tree() / "1_0_1/AssetBundles/AssetBundles"));
  ASSERT_EQ(Run(), End::Started) << Why();
  ExpectFullyInstalled("1.0.1");
  for (const char* index : {"AssetBundles", "AssetBundles.manifest"})
    EXPECT_EQ(Read(P() + "/AssetBundles/" + index), Read(Tree() / "1_0_1/AssetBundles" / index)) << index;
}

// A write of the launch that fails (a full disk) ends the run on the panel with its text, as a
// failed start, and the version is not recorded.
TEST_F(LaunchUpdateTest, AWriteThatFailsEndsOnThePanel) {
  PackageV100();
  ServeV101();
  Serve();
  for (const char* file : {"/BundleCRC.txt", "/files.txt", "/PathMatcher.txt", "/version.txt"}) {
    // Each round starts as a first start again; only the files whose names begin with prefs.sqlite
    // are kept.
    for (const auto& e : fs::directory_iterator(P()))
      if (!e.path().filename().string().starts_with("prefs.sqlite")) fs::remove_all(e.path());
    // The update's writes, not the first start's recovery of the package's scripts.
    const std::string updated = P() + "/BundleCRC.txt";
    // The recovery of the package writes files of the same names. BundleCRC.txt marks the start of
    // the update's own writes, so the other three names fail only once it exists, while
    // BundleCRC.txt itself fails at its first write.
    Kelmora::WriteFaults::Set([&](std::string_view path) {
      return path.ends_with(file) && (file == std::string("/BundleCRC.txt") || fs::exists(updated)) ? ENOSPC
                                                                                                    : 0;
    });
    StartClient();
    const End end = Run();
    // The hook refers to variables of this loop round and must be removed before they go. It also
    // has to come before the ASSERT, which returns from the test when it fails.
    Kelmora::WriteFaults::Set(nullptr);
    ASSERT_EQ(end, End::Panel) << file;
    EXPECT_EQ(PanelText().rfind("写入文件失败: Failed to write '", 0), 0u) << PanelText();
    EXPECT_NE(PanelText().find(std::string(file) + "': No space left on device"), std::string::npos)
        << PanelText();
    EXPECT_TRUE(launch()->failed()) << file;
    EXPECT_NE(Installed(), "1.0.1") << file;
  }
}

// The free-space check counts the scripts (and index files), not only the bundles.
TEST_F(LaunchUpdateTest, TheFreeSpaceCheckCountsTheScripts) {
  // Both bundles are the same as in the package, so the space needed comes from scripts and index
  // files. A check that counted bundles alone would let this update run with 4096 bytes free.
  PackageV100();
  Pack(Content("1.0.1", {{"a.lua", "return 2"}, {"ui/b.lua", "return 'b'"}}, {{"one", "1"}, {"two", "2"}}),
       "1.0.1", false);
  Serve();
  StartClient();
  // Set between StartClient() and Run(), so the replacement is in place before the launch reaches
  // its space check.
  launch()->free_space = [] { return uint64_t{4096}; };
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_EQ(PanelText().rfind("存储空间不足: 需要 ", 0), 0u) << PanelText();
  EXPECT_EQ(Requested("/1_0_1/lua64/lua/a.lua") + Requested("/1_0_1/lua/lua/a.lua"), 0u);
}

// A listed file that the server does not have ends on the panel naming it, after a few spaced
// requests, instead of being asked for every frame.
TEST_F(LaunchUpdateTest, AListedFileThatIsMissingEndsOnThePanel) {
  PackageV100();
  ServeV101();
  // The script is removed from both roots, so it is missing whichever one the client asks.
  fs::remove(Tree() / "1_0_1/lua64/lua/c.lua");
  fs::remove(Tree() / "1_0_1/lua/lua/c.lua");
  Serve();
  StartClient();
  ASSERT_EQ(Run(60), End::Panel) << Why();
  const std::string file = "/luahost/" + Kelmora::LuaManager::ScriptFolderName() + "/c.lua";
  EXPECT_EQ(PanelText().rfind("下载失败: ", 0), 0u) << PanelText();
  EXPECT_NE(PanelText().find(file), std::string::npos) << PanelText();
  EXPECT_NE(PanelText().find("404"), std::string::npos) << PanelText();
  // The number of requests is tied to the downloader's own limit, so changing that constant does
  // not break the test.
  EXPECT_EQ(Requested("/lua/c.lua"), size_t(Kelmora::HotFixDownloader::kMaxFailures));
  EXPECT_TRUE(launch()->failed());
  EXPECT_NE(Installed(), "1.0.1");
}

TEST_F(LaunchUpdateTest, TooLittleSpaceStopsBeforeTheFirstDownload) {
  PackageV100();
  ServeV101();
  Serve();
  StartClient();
  launch()->free_space = [] { return uint64_t{100}; };
  ASSERT_EQ(Run(), End::Panel);
  EXPECT_EQ(PanelText().rfind("存储空间不足: 需要 ", 0), 0u) << PanelText();
  EXPECT_EQ(Requested("/AssetBundles/text/three"), 0u);
}

TEST_F(LaunchUpdateTest, SignedUpdatesNeedTheBuildsKey) {
  // `key` belongs to the build and `other` is a valid key that the build does not know; the first
  // tree is signed with `other`.
  const std::string key = work.file("key.pem"), other = work.file("other.pem");
  ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + key + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + other + " 2>/dev/null").c_str()), 0);
  PackageV100();
  auto content = Content("1.0.1", {{"a.lua", "return 2"}}, {{"one", "1 changed"}});
  Pack(content, "1.0.1", false, other);
  Serve();
  Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
  s.update_public_key = Kelmora::UpdateSigner(key).PublicKeyHex();
  Kelmora::BuildSettings::SetCurrent(s);

  StartClient();
  ASSERT_EQ(Run(), End::Panel);
  EXPECT_EQ(PanelText().rfind("更新签名无效: hard_version.txt", 0), 0u) << PanelText();
  // hard_version.txt comes first, so a bad signature there must stop the launch before version.txt
  // is requested.
  EXPECT_EQ(Requested("version.txt") - Requested("hard_version.txt"), 0u);
  EXPECT_NE(Installed(), "1.0.1");

  // A tree signed with the build's key, with one file changed or unsigned: refused before that
  // file is used, nothing of 1.0.1 installed.
  const Kelmora::UpdateSigner wrong(other);
  // `tamper` changes one file of a correctly signed tree, and `panel` is how the error text must
  // begin: a signature error for the signed text files, a digest error for the index files.
  struct Case {
    const char* name;
    std::function<void()> tamper;
    std::string panel;
  } cases[] = {
      {"a forced hard update",
       [&] { std::ofstream(Tree() / "hard_version.txt", std::ios::trunc) << "9.9.9"; },
       "更新签名无效: hard_version.txt"},
      {"an unsigned hard version", [&] { fs::remove(Tree() / "hard_version.txt.sig"); },
       "更新签名无效: hard_version.txt"},
      {"a version signed by another key",
       [&] { std::ofstream(Tree() / "version.txt.sig", std::ios::trunc) << wrong.Sign("1.0.1"); },
       "更新签名无效: version.txt"},
      {"an unsigned bundle manifest", [&] { fs::remove(Tree() / "1_0_1/BundleCRC.txt.sig"); },
       "更新签名无效: BundleCRC.txt"},
      {"unsigned index digests", [&] { fs::remove(Tree() / "1_0_1/BundleIndex.txt.sig"); },
       "更新签名无效: BundleIndex.txt"},
      {"a replaced index bundle",
       [&] {
         std::ofstream(Tree() / "1_0_1/AssetBundles/AssetBundles", std::ios::trunc) << std::string(33, 'j');
       },
       "文件校验失败: " + P() + "/AssetBundles/AssetBundles"},
      {"a replaced index manifest",
       [&] {
         std::ofstream(Tree() / "1_0_1/AssetBundles/AssetBundles.manifest", std::ios::trunc)
             << R"({"bundles": {}})";
       },
       "文件校验失败: " + P() + "/AssetBundles/AssetBundles.manifest"},
  };
  for (const auto& c : cases) {
    std::ofstream(Tree() / "hard_version.txt", std::ios::trunc) << "1.0.0";  // a pack keeps (and signs) it
    Pack(content, "1.0.1", false, key);
    c.tamper();
    // The installed index is read before the start, so the check after it can tell that the
    // refused run did not replace it.
    const auto index = Read(P() + "/AssetBundles/AssetBundles");
    StartClient();
    ASSERT_EQ(Run(), End::Panel) << c.name;
    EXPECT_EQ(PanelText().rfind(c.panel, 0), 0u) << c.name << ": " << PanelText();
    EXPECT_NE(Installed(), "1.0.1") << c.name;
    EXPECT_EQ(Read(P() + "/AssetBundles/AssetBundles"), index) << c.name;
    // Signature errors come before the first bundle download, so bundle one must not be there. In
    // the two index cases it may be, since bundles are fetched in the same pass as the index.
    EXPECT_FALSE(fs::exists(P() + "/AssetBundles/text/one") && c.panel.starts_with("更新签名无效")) << c.name;
  }

  // The same content with nothing altered now installs, so the refusals above were due to the
  // changes and not to the key or the setup.
  Pack(content, "1.0.1", false, key);
  StartClient();
  ASSERT_EQ(Run(), End::Started) << PanelText();
  ExpectFullyInstalled("1.0.1");
}

}  // namespace
}  // namespace launchtest
