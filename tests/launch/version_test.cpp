/*
 * Exercises version handling from text to disk: comparing and parsing version strings, building
 * local paths and URLs, and fetching, comparing and writing version files. Fetch is a frame task,
 * which Run drives to its end before results are read; the package's version and the installed one
 * then decide Current and whether the install is legacy. The directory tests start a host and
 * check which folders LaunchManager makes, wipes and looks in as paths.wide changes. Platform and
 * data path are set through static calls, so they carry over between tests unless set again.
 */
#include "launch/version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/file_utility.h"
#include "launch/launch_manager.h"
#include "support/host_fixture.h"

namespace {

using engine::Application;
using engine::RuntimePlatform;

TEST(VersionCompare, FieldsCompareAsNumbersOverTheLeftSidesFields) {
  struct Case {
    const char *left, *right;
    bool lower;
  } cases[] = {
      {"1.0.9", "1.0.10", true},   {"1.0.10", "1.0.9", false}, {"1.2", "1.2.0", false},
      {"1.2.3", "1.2.3.9", false}, {"1.2.3", "1.2.4.0", true}, {"1.0.0", "1.0.0", false},
      {"1.x.0", "1.0.1", true},    {"2.0.0", "10.0.0", true},  // an unparsable field counts as 0
      {"1.2.3", "1.2", false},  // a field the right side lacks counts as 0 instead of reading past it
  };
  for (const auto& c : cases)
    EXPECT_EQ(Version::IsLower(c.left, c.right), c.lower) << c.left << " " << c.right;
}

// A refused text gives an empty optional, not an exception. An empty field, as in 1..2 or after a
// trailing dot, is refused as well.
TEST(VersionText, WhiteSpaceAroundIsTrimmedAndOnlyNumbersAndDotsAreAVersion) {
  struct Case {
    const char* text;
    std::optional<std::string> version;
  } cases[] = {
      {"1.0.2", "1.0.2"},
      {"1.0.2\n", "1.0.2"},
      {" \t1.0.2\r\n", "1.0.2"},
      {"7", "7"},
      {"1.0.12.3", "1.0.12.3"},
      {"1.0.1/../../x", {}},
      {"1.0.1 beta", {}},
      {"1.0.1x", {}},
      {"1..2", {}},
      {".1", {}},
      {"1.", {}},
      {"", {}},
      {" \n", {}},
      {"<html>1.0.1</html>", {}},
      {"1,0,1", {}},
      {"-1.0", {}},
      {"1234567890.0", {}},  // a field past what the version code holds
  };
  for (const auto& c : cases) EXPECT_EQ(Version::ParseText(c.text), c.version) << c.text;
}

// With wide set, just the first /lua turns into /lua64; a key such as /lua/lua/lua/c.lua keeps its
// inner folders. Without it the key comes back unchanged.
TEST(ScriptPaths, OnlyTheLeadingLuaFolderIsTheScriptFolder) {
  struct Case {
    bool wide;
    const char *key, *name;
  } cases[] = {
      {true, "/lua/a.lua", "/lua64/a.lua"},
      {true, "/lua/ui/lua/b.lua", "/lua64/ui/lua/b.lua"},
      {true, "/lua/lua/lua/c.lua", "/lua64/lua/lua/c.lua"},
      {false, "/lua/ui/lua/b.lua", "/lua/ui/lua/b.lua"},
  };
  for (const auto& c : cases) {
    Kelmora::LaunchPaths paths;
    paths.wide = c.wide;
    EXPECT_EQ(paths.ScriptFileName(c.key), c.name) << c.key;
  }
}

// Left raw, # would start a fragment and ? a query, cutting the path short; slashes stay as
// separators. A jar URL loses its jar: prefix and the !, so it points into an unpacked directory,
// while an http URL passes through untouched, space included.
TEST(ScriptPaths, LocalPathsAreEncodedInTheirUrls) {
  EXPECT_EQ(Kelmora::FileUrl("/d/a b#1%41?x/v.txt"), "file:///d/a%20b%231%2541%3Fx/v.txt");
  EXPECT_EQ(Kelmora::LocalTransferUrl("jar:file:///d/a b.apk!/assets/v.txt"),
            "file:///d/a%20b.apk/assets/v.txt");
  EXPECT_EQ(Kelmora::LocalTransferUrl("http://h/a b"), "http://h/a b");
}

class VersionTest : public ::testing::Test {
 protected:
  testsupport::ScopedDataDir data;
  testsupport::TempDir package;
  std::string P() const { return data.dir().str(); }
  VersionTest() {
    Application::set_platform(RuntimePlatform::LinuxPlayer);
    Application::set_dataPath(package.str());
  }
  // PackagePathsPerPlatform leaves Android set, so the platform is put back for the tests that
  // follow.
  ~VersionTest() override { Application::set_platform(RuntimePlatform::LinuxPlayer); }

  // Runs a frame task to its end on a scratch world.
  void Run(engine::Task task) {
    auto clock = std::make_shared<engine::ManualClock>();
    engine::World world(clock);
    auto* go = world.CreateGameObject("runner");
    auto* c = go->AddComponent<engine::Component>();
    bool done = false;
    // The lambda captures nothing and takes the task and the flag as parameters: those live in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    c->StartCoroutine([](engine::Task t, bool* d) -> engine::Task {
      co_await std::move(t);
      *d = true;
    }(std::move(task), &done));
    // The reads run on the network thread: frames go on until they end.
    for (int i = 0; i < 5000 && !done; ++i) {
      world.Step(*clock, 1.0 / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on after a
    // timeout.
    ASSERT_TRUE(done);
  }
};

TEST_F(VersionTest, FetchReadsBothFilesAndCurrentPrefersTheNewerInstall) {
  package.write("StreamingAssets/version.txt", "1.0.0");
  data.dir().write("version.txt", "1.0.3");
  Version v;
  engine::ScopedLogCapture log;
  Run(v.Fetch());
  EXPECT_EQ(v._streaming_ver, "1.0.0");
  EXPECT_EQ(v._persistent_ver, "1.0.3");
  EXPECT_TRUE(log->Contains("GET VERSION 1.0.0 = 1.0.3"));
  EXPECT_FALSE(v.IsPersistentLegacy());
  EXPECT_EQ(v.Current(), "1.0.3");
  EXPECT_EQ(v.GetVersionCode(), 1000003);

  // A package upgrade that ships newer content than the last download makes the install legacy.
  package.write("StreamingAssets/version.txt", "1.1.0");
  Version upgraded;
  Run(upgraded.Fetch());
  EXPECT_TRUE(upgraded.IsPersistentLegacy());
  EXPECT_EQ(upgraded.Current(), "1.1.0");
}

TEST_F(VersionTest, LocalVersionFilesAreTrimmedAndOtherFormsAreNotRead) {
  struct Case {
    const char *package, *installed;
    std::optional<std::string> streaming, persistent;
  } cases[] = {
      {"1.0.0\n", "1.0.3\r\n", "1.0.0", "1.0.3"},
      {"1.0.0", "1.0.3/../../x", "1.0.0", {}},  // counts as no install: legacy
      {"<html>1.0.0</html>", "1.0.3", {}, "1.0.3"},
  };
  for (const auto& c : cases) {
    package.write("StreamingAssets/version.txt", c.package);
    data.dir().write("version.txt", c.installed);
    Version v;
    Run(v.Fetch());
    EXPECT_EQ(v._streaming_ver, c.streaming) << c.package;
    EXPECT_EQ(v._persistent_ver, c.persistent) << c.installed;
  }
}

TEST_F(VersionTest, WithoutAnInstalledFileOnlyThePackageIsRead) {
  package.write("StreamingAssets/version.txt", "1.0.0");
  Version v;
  Run(v.Fetch());
  EXPECT_FALSE(v._persistent_ver);
  EXPECT_TRUE(v.IsPersistentLegacy());
  EXPECT_EQ(v.Current(), "1.0.0");
}

TEST_F(VersionTest, CompareKeepsTheServersVersionAndUpdateVersionWritesTheHigherOne) {
  struct Case {
    const char *streaming, *compare, *written;
  } cases[] = {{"1.0.0", "1.0.4", "1.0.4"}, {"1.2.0", "1.0.4", "1.2.0"}};
  for (const auto& c : cases) {
    Version v;
    v._streaming_ver = c.streaming;
    engine::ScopedLogCapture log;
    v.Compare(c.compare);
    EXPECT_TRUE(log->Contains(std::string("COMPARE ") + c.streaming + " " + c.compare));
    // The dots sit at positions 1 and 3 because the fields here are single digits: 1.0.4 becomes
    // 1_0_4.
    EXPECT_EQ(v.URLCompare(), std::string(c.compare).replace(1, 1, "_").replace(3, 1, "_"));
    // With package 1.2.0 and server 1.0.4 the package's version is written; writing 1.0.4 would
    // leave an install lower than the package, which counts as legacy.
    v.UpdateVersion();
    EXPECT_EQ(Kelmora::FileUtility::GetFileContent(P() + "/version.txt"), c.written);
    EXPECT_EQ(v.Current(), c.written);
  }
}

TEST_F(VersionTest, HardVersionBlocksOnlyAStrictlyLowerCurrentVersion) {
  struct Case {
    const char* hard;
    bool blocks;
  } cases[] = {{"1.0.0", false}, {"1.0.1", true}, {"0.9.9", false}};
  for (const auto& c : cases) {
    Version v;
    v._streaming_ver = "1.0.0";
    v.SetHardVersion(c.hard);
    EXPECT_EQ(v.NeedHardUpdate(), c.blocks) << c.hard;
    EXPECT_EQ(v.Compare(), c.hard);
  }
}

TEST_F(VersionTest, PackagePathsPerPlatform) {
  struct Case {
    RuntimePlatform platform;
    std::string url, plain;
  } cases[] = {
      {RuntimePlatform::Android, "jar:file://" + package.str() + "!/assets/", package.str() + "!/assets/"},
      {RuntimePlatform::IPhonePlayer, package.str() + "/Raw/", package.str() + "/Raw/"},
      {RuntimePlatform::LinuxPlayer, package.str() + "/StreamingAssets/",
       package.str() + "/StreamingAssets/"},
  };
  for (const auto& c : cases) {
    Application::set_platform(c.platform);
    EXPECT_EQ(Kelmora::LaunchPaths::PackageUrl(), c.url);
    EXPECT_EQ(Kelmora::LaunchPaths::PackagePlain(), c.plain);
    EXPECT_EQ(Kelmora::LaunchPaths::ScriptData(), P() + "/luahost/");
  }
  // A phone's package URL reads from the unpacked package on a desktop.
  Application::set_platform(RuntimePlatform::Android);
  package.write("assets/version.txt", "2.0.0");
  // The URL says !/assets/ while the file lies in assets/, so the fetch has to find it without the
  // !.
  Version v;
  Run(v.Fetch());
  EXPECT_EQ(v._streaming_ver, "2.0.0");
}

class LaunchDirectoriesTest : public ::testing::Test {
 protected:
  testsupport::HostFixture host;
  testsupport::TempDir package;
  Kelmora::LaunchManager* launch = nullptr;
  std::string P() const { return host.data.dir().str(); }
  void SetUp() override {
    Application::set_dataPath(package.str());
    host.Start();
    launch = host.facade()->GetLaunchManager();
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(P() + "/" + rel); }
};

TEST_F(LaunchDirectoriesTest, FoldersAndWipesFollowThePointerWidth) {
  for (bool wide : {false, true}) {
    launch->paths.wide = wide;
    const std::string folder = wide ? "lua64" : "lua";
    launch->PrepareFolders();
    EXPECT_TRUE(Exists("AssetBundles")) << wide;
    EXPECT_TRUE(Exists(folder)) << wide;

    for (const char* f : {"version.txt", "BundleCRC.txt", "PathMatcher.txt", "AssetBundles/a.ab", "keep.txt"})
      host.data.dir().write(f, "x");
    host.data.dir().write("luahost/lua/files.txt", "x");
    host.data.dir().write("luahost/lua64/files.txt", "x");
    launch->DeletePersistentLegacy();
    EXPECT_FALSE(Exists("AssetBundles"));
    EXPECT_FALSE(Exists("version.txt") || Exists("BundleCRC.txt") || Exists("PathMatcher.txt"));
    EXPECT_TRUE(Exists("keep.txt"));
    EXPECT_FALSE(Exists("luahost/lua"));
    // Only a 64-bit process wipes the 64-bit scripts.
    EXPECT_EQ(Exists("luahost/lua64"), !wide);

    // The first wipe took AssetBundles away, so the folders are made again. DeleteLegacyFiles is
    // then checked on the script folder at the data root, not on the one under luahost.
    launch->PrepareFolders();
    host.data.dir().write(folder + "/x", "x");
    host.data.dir().write("BundleCRC.txt", "x");
    launch->DeleteLegacyFiles();
    EXPECT_FALSE(Exists(folder) || Exists("AssetBundles") || Exists("BundleCRC.txt"));
    // The narrow pass leaves luahost/lua64 behind; removing it keeps the wide pass free of
    // leftovers.
    std::filesystem::remove_all(P() + "/luahost");
  }
}

TEST_F(LaunchDirectoriesTest, LookupsPreferThePersistentCopy) {
  for (bool wide : {false, true}) {
    launch->paths.wide = wide;
    const std::string folder = wide ? "lua64" : "lua";
    // In the wide pass the narrow pass's luahost/lua/files.txt is still there, yet the folder for
    // this width counts as empty.
    EXPECT_TRUE(launch->PersistentEmpty());
    EXPECT_EQ(launch->GetLuaPath("files.txt"), package.str() + "/StreamingAssets/" + folder + "/files.txt");
    host.data.dir().write("luahost/" + folder + "/files.txt", "x");
    EXPECT_FALSE(launch->PersistentEmpty());
    EXPECT_EQ(launch->GetLuaPath("files.txt"), "file://" + P() + "/luahost/" + folder + "/files.txt");
  }
  engine::ScopedLogCapture log;
  EXPECT_EQ(launch->GetAlternativePath("BundleCRC.txt"), package.str() + "/StreamingAssets/BundleCRC.txt");
  EXPECT_TRUE(log->Contains("p_path " + P() + "/BundleCRC.txt"));
  host.data.dir().write("BundleCRC.txt", "x");
  EXPECT_EQ(launch->GetAlternativePath("BundleCRC.txt"), "file://" + P() + "/BundleCRC.txt");
}

}  // namespace
