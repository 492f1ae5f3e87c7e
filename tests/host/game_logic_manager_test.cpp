/*
 * Follows the packaged scripts from the package into the script folder. Package writes a small zip
 * and a files.txt manifest into a temporary directory, a GameLogicManager coroutine restores them,
 * and the tests read the files back. The manifest marks a complete folder: a failed restore leaves
 * none, and the scripts are not started without it. Package paths and platform are set before
 * Start.
 */
#include "host/game_logic_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "host/lua_manager.h"
#include "support/host_fixture.h"
#include "support/zip_writer.h"

using namespace Kelmora;
namespace fs = std::filesystem;

namespace {

struct GameLogicTest : ::testing::Test, testsupport::HostFixture {
  engine::ScopedLogCapture log;
  testsupport::TempDir package;
  // The streaming path and the platform belong to the whole process and would otherwise carry over
  // into the next test.
  ~GameLogicTest() override {
    engine::Application::set_streamingAssetsPath("");
    engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
  }
  GameLogicManager* logic() const { return facade()->GetGameLogicManager(); }
  // The packaged scripts below `root` of the package.
  void Package(bool damaged = false, const std::string& root = "") {
    std::string dir = package.file(root + LuaManager::ScriptFolderName());
    fs::create_directories(dir);
    testsupport::WriteZip(dir + "/lua_pack.zip",
                          {{"GameStart.lua", "print('packaged')"}, {"ui/a.lua", "return 1"}});
    // Only the archive is overwritten. The package still gets its manifest, so a manifest absent
    // from the script folder afterwards is due to the failed restore.
    if (damaged) std::ofstream(dir + "/lua_pack.zip", std::ios::binary | std::ios::trunc) << "PK not really";
    std::ofstream(dir + "/files.txt") << "/lua/GameStart.lua|0123\n";
  }
  // Drives a task for at most 20 frames of 0.05 s, one second of game time. The wrapper takes the
  // task and the flag as parameters, which live in the coroutine's own frame, so nothing depends
  // on a lambda capture across a suspension.
  void RunToEnd(engine::Task t) {
    bool done = false;
    auto wrap = [](engine::Task inner, bool* flag) -> engine::Task {
      co_await std::move(inner);
      *flag = true;
    };
    logic()->StartCoroutine(wrap(std::move(t), &done));
    for (int i = 0; i < 20 && !done; ++i) Frames(1, 0.05);
    ASSERT_TRUE(done);
  }
  std::string Read(const std::string& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

}  // namespace

TEST_F(GameLogicTest, TheFirstRunRestoresThePackagedScriptsAndLaterRunsLeaveThem) {
  Package();
  engine::Application::set_streamingAssetsPath(package.str());
  Start();
  const std::string folder = GameLogicManager::ScriptFolder();
  EXPECT_EQ(folder, data.dir().str() + "/luahost/" + LuaManager::ScriptFolderName() + "/");
  fs::create_directories(folder);
  // A folder that merely exists with an old script in it still counts as a first run, and its old
  // content has to go.
  std::ofstream(folder + "stale.lua") << "old";
  RunToEnd(logic()->OnInitialExtractLuaFile());
  EXPECT_FLOAT_EQ(logic()->InitialExtractProgress(), 1);
  EXPECT_EQ(Read(folder + "GameStart.lua"), "print('packaged')");
  EXPECT_EQ(Read(folder + "ui/a.lua"), "return 1");
  EXPECT_EQ(Read(folder + "files.txt"), "/lua/GameStart.lua|0123\n");
  EXPECT_FALSE(fs::exists(folder + "stale.lua"));

  // Found: nothing to do, the progress stays as it was.
  auto* fresh = facade()->gameObject()->AddComponent<GameLogicManager>();
  bool done = false;
  auto wrap = [](engine::Task inner, bool* flag) -> engine::Task {
    co_await std::move(inner);
    *flag = true;
  };
  // No frame is run here: done must already be set when StartCoroutine returns, so the task may
  // not wait for anything. A new manager is used because the progress of the first already stands
  // at 1.
  fresh->StartCoroutine(wrap(fresh->OnInitialExtractLuaFile(), &done));
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(fresh->InitialExtractProgress(), 0);
}

TEST_F(GameLogicTest, ADamagedArchiveIsReportedAndLeavesNoManifest) {
  Package(true);
  engine::Application::set_streamingAssetsPath(package.str());
  Start();
  std::string error;
  RunToEnd(logic()->OnRecoverLuaFile(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(log->Contains("Failed to restore the packaged scripts", engine::LogLevel::Error));
  EXPECT_FALSE(fs::exists(GameLogicManager::ScriptFolder() + "files.txt"));
}

TEST_F(GameLogicTest, OnAndroidThePackagedScriptsComeThroughTheUrlLoader) {
  // The package as Android addresses it: "jar:file://<package>!/assets", here unpacked.
  Package(false, "apk/assets/");
  engine::Application::set_platform(engine::RuntimePlatform::Android);
  engine::Application::set_dataPath(package.file("apk"));
  Start();
  EXPECT_EQ(GameLogicManager::PackagedScripts(),
            "jar:file://" + package.file("apk") + "!/assets/" + LuaManager::ScriptFolderName() + "/");
  std::string error;
  RunToEnd(logic()->OnRecoverLuaFile(&error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Read(GameLogicManager::ScriptFolder() + "GameStart.lua"), "print('packaged')");
}

TEST_F(GameLogicTest, CheckExtractResourceStartsTheScriptsOnlyWhenTheScriptFolderIsComplete) {
  Start();
  auto* lua = facade()->GetLuaManager();
  const std::string dir = LuaManager::ScriptDataDirectory();
  fs::create_directories(dir + "/lua");
  std::ofstream(dir + "/lua/GameStart.lua")
      << "function GameStart() print('started from the script folder') end";
  logic()->CheckExtractResource();
  EXPECT_FALSE(lua->started());  // no manifest yet
  std::ofstream(dir + "/files.txt") << "/lua/GameStart.lua|0123\n";
  // Between the two attempts only the manifest was added; GameStart.lua was already there for the
  // first one.
  logic()->Run();
  EXPECT_TRUE(lua->started());
  EXPECT_TRUE(log->Contains("started from the script folder", engine::LogLevel::Info));
}
