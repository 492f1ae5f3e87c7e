// Release starts against update servers whose answers are wrong: empty or foreign manifests,
// version texts of another form, texts without end, a data directory whose path needs encoding
// in a URL, and scripts in nested "lua" folders.
#include <gtest/gtest.h>

#include "engine/store/prefs_store.h"
#include "launch/launch_fixture.h"

namespace launchtest {
namespace {

// Short enough for a version text's cap.
constexpr const char* kShortHtml = "<html>404</html>";
// At 81 bytes this is over the 64 that a version text may have, so it serves as a manifest body.
// The version tests take kShortHtml, which has 16 bytes and gets as far as the check of the form.
constexpr const char* kHtml =
    "<html><head><title>502 Bad Gateway</title></head><body>bad gateway</body></html>\n";

// The tests here pack 1.0.0 as the package and 1.0.1 as an update, then damage the served tree or
// the local data on disk. nginx reads the tree from there, so a change is seen by the next start
// without a new server.
class LaunchAnswersTest : public LaunchTest {
 protected:
  void PackageV100() {
    Pack(Content("1.0.0", {{"a.lua", "return 1"}, {"ui/lua/b.lua", "return 'b'"}},
                 {{"one", "1"}, {"two", "2"}}),
         "1.0.0", true);
  }
  // The version is part of the scripts and of bundle "one", so their MD5s differ from one version
  // to the next. Against 1.0.0 the update changes "one", drops "two" and adds "three". The package
  // stays at 1.0.0.
  void PackV(const std::string& v) {
    Pack(Content(v, {{"a.lua", "return '" + v + "'"}, {"ui/lua/b.lua", "return 'b " + v + "'"}},
                 {{"one", "1 " + v}, {"three", "3"}}),
         v, false);
  }
  // Replaces the text alone and adds no newline; the packed version folders stay as they are.
  void SetServerVersion(const std::string& text) {
    std::ofstream(Tree() / "version.txt", std::ios::trunc) << text;
  }
  // Requests for the server's version file (not the hard version).
  size_t VersionRequests() const { return Requested("/android/version.txt"); }
  std::string ScriptManifest() const { return Kelmora::LuaManager::ScriptFolderName() + "/files.txt"; }
};

TEST_F(LaunchAnswersTest, EmptyOrForeignManifestIsAFailedFetchThatChangesNothing) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  // The state after a good install of 1.0.1, which the rounds below must leave as it is.
  const auto installed = Snapshot(P());

  // PathMatcher.txt has to stay last: its rounds leave bundles and scripts of 1.0.2 behind, and
  // from then on the snapshot would no longer match.
  for (const std::string& file :
       {std::string("BundleCRC.txt"), ScriptManifest(), std::string("PathMatcher.txt")}) {
    for (const char* body : {"", "\n\n", kHtml, "not a manifest\n"}) {
      SCOPED_TRACE(file + " '" + std::string(body) + "'");
      // Packed anew in each round, because the round before overwrote one of the manifests.
      // Otherwise two could be broken at once and the panel might name the wrong one.
      PackV("1.0.2");
      std::ofstream(Tree() / "1_0_2" / file, std::ios::trunc) << body;
      StartClient();
      ASSERT_EQ(Run(), End::Panel) << Why();
      // rfind with position 0 asks whether the text begins with the given one; what follows the
      // file name is left open.
      EXPECT_EQ(
          PanelText().rfind("获取文件" + server->base_url() + "prtwdq/km_hotfix/android/1_0_2/" + file, 0),
          0u)
          << PanelText();
      EXPECT_EQ(Installed(), "1.0.1");
      if (file == "PathMatcher.txt") {
        // The route table comes last: bundles and scripts are in, the old routes and version stay.
        EXPECT_EQ(Read(P() + "/PathMatcher.txt"), Read(Tree() / "1_0_1/PathMatcher.txt"));
      } else {
        EXPECT_EQ(Snapshot(P()), installed) << "nothing is deleted or written";
      }
    }
  }
}

TEST_F(LaunchAnswersTest, VersionTextsAreTrimmedAndOtherFormsAreRefused) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  // The first text installs 1.0.1 and the second meets it already installed, with blanks on both
  // sides of the number.
  for (const char* text : {"1.0.1\n", " 1.0.1\r\n"}) {
    SetServerVersion(text);
    StartClient();
    ASSERT_EQ(Run(), End::Started) << Why();
    ExpectFullyInstalled("1.0.1");
    EXPECT_TRUE(log->Contains("GAME STARTED 1.0.1"));
  }
  // A complete 1.0.2 lies on the server, so a client that read just the start of "1.0.2 beta"
  // would find files to install and fail the checks below.
  PackV("1.0.2");
  for (const char* text : {"1.0.2/../../x", "1.0.2 beta", "1.0.2x", "1..2", "v1.0.2", kShortHtml, ""}) {
    SetServerVersion(text);
    StartClient();
    ASSERT_EQ(Run(), End::Panel) << text << Why();
    EXPECT_EQ(PanelText().rfind("获取版本号错误 not a version: '", 0), 0u) << PanelText();
    EXPECT_EQ(Installed(), "1.0.1") << text;
    // The count runs over the server's whole life. The one request belongs to the first start
    // above, which installed 1.0.1.
    EXPECT_EQ(Requested("BundleCRC.txt"), 1u) << "no manifest of a version that is not one";
  }
}

TEST_F(LaunchAnswersTest, HardVersionIsTrimmedAndOtherFormsAreRefused) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  // The packaged 1.0.0 is below 1.0.1, so the start must end on the hard-update panel. With the
  // newline left on, the text would be refused instead.
  std::ofstream(Tree() / "hard_version.txt", std::ios::trunc) << "1.0.1\n";
  StartClient();
  ASSERT_EQ(Run(), End::HardUpdate) << Why();

  // "1.0.0-rc" begins with the packaged version; reading only that part would let the start go on
  // to version.txt.
  for (const char* text : {"1.0.0-rc", kShortHtml}) {
    std::ofstream(Tree() / "hard_version.txt", std::ios::trunc) << text;
    StartClient();
    ASSERT_EQ(Run(), End::Panel) << text;
    EXPECT_EQ(PanelText().rfind("获取最低版本号错误 not a version: '", 0), 0u) << PanelText();
    EXPECT_EQ(VersionRequests(), 0u) << "the sequence ends there";
  }
}

TEST_F(LaunchAnswersTest, TextsHaveACapAndAreNotSentAgain) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  // Trimmed, this would be a valid version. Its 102405 bytes are the one thing wrong with it, so
  // the refusal must come from the cap.
  SetServerVersion("1.0.1" + std::string(100 * 1024, ' '));
  StartClient();
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_EQ(PanelText(), "获取版本号错误 The answer is longer than 64 bytes.");
  EXPECT_EQ(VersionRequests(), 1u);

  SetServerVersion("1.0.1");
  // Adds 9437184 newlines to a good manifest, which takes it past the cap of 8388608 bytes while
  // its entries stay valid.
  std::ofstream(Tree() / "1_0_1/BundleCRC.txt", std::ios::app) << std::string(9 << 20, '\n');
  StartClient();
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_NE(PanelText().find("1_0_1/BundleCRC.txt?t="), std::string::npos) << PanelText();
  EXPECT_NE(PanelText().find(":The answer is longer than 8388608 bytes."), std::string::npos) << PanelText();
  EXPECT_EQ(Requested("/1_0_1/BundleCRC.txt"), 1u);
  // No start in this test got through, so no version may have been recorded.
  EXPECT_FALSE(fs::exists(P() + "/version.txt"));
}

TEST_F(LaunchAnswersTest, ALongLocalTextIsLoggedByItsStartOnly) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();

  PackV("1.0.2");
  // The installed manifest becomes one line of 1048589 bytes. The panel and the log may quote its
  // beginning but not carry it whole.
  std::ofstream(P() + "/BundleCRC.txt", std::ios::trunc)
      << "<html>" << std::string(1 << 20, 'x') << "</html>";
  StartClient();
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_EQ(PanelText().rfind("远程文件拉取失败: file://", 0), 0u) << PanelText().substr(0, 200);
  EXPECT_LT(PanelText().size(), 1000u);
  // Shows that the local read was logged at all; without it the loop below could pass on a log
  // that never mentions the file.
  ASSERT_TRUE(log->Contains("Reading file://"));
  for (const auto& e : log->Entries()) EXPECT_LT(e.message.size(), 1000u) << e.message.substr(0, 200);
}

TEST_F(LaunchAnswersTest, DataDirectoryWithCharactersThatURLsEncode) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  // Left unencoded in a URL, "#" would begin a fragment, "?" a query, and "%41" would be decoded
  // to "A", so the client would look for another path.
  const std::string p = (work.path() / "data dir #1 %41 ?x").string();
  fs::create_directories(p);
  // The settings store lies in the persistent directory, so it is closed before that path changes.
  engine::PlayerPrefs::Close();
  engine::Application::set_persistentDataPath(p);

  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  // P() still names the fixture's own directory, so the new path is passed by hand.
  ExpectInstalled(p, "1.0.1");

  // The next start reads what the first installed: nothing is wiped or fetched again.
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  // The first text says that the version is already the highest, the second announces the deletion
  // of an older version's files. StartClient cleared the log, so both checks concern the second
  // start.
  EXPECT_TRUE(log->Contains("当前已经是最高版本!"));
  EXPECT_FALSE(log->Contains("删除低版本的文件"));
  ExpectInstalled(p, "1.0.1");
  EXPECT_TRUE(log->Contains("GAME STARTED 1.0.1")) << Why();
  // Closed while its directory below `work` still exists.
  engine::PlayerPrefs::Close();
}

TEST_F(LaunchAnswersTest, ScriptsInNestedLuaFoldersLandUnderTheirOwnPath) {
  PackageV100();
  PackV("1.0.1");
  Serve();
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  ExpectFullyInstalled("1.0.1");
  const std::string folder = P() + "/luahost/" + Kelmora::LuaManager::ScriptFolderName();
  // Only the leading "lua" of a script's path gives way to the script folder. Replacing every
  // "lua" in it would put this file under "ui/lua64".
  EXPECT_EQ(Read(folder + "/ui/lua/b.lua"), "return 'b 1.0.1'");
  EXPECT_FALSE(fs::exists(folder + "/ui/lua64"));
}

}  // namespace
}  // namespace launchtest
