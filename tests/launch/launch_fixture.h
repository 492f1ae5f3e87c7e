/*
 * Packs content into a package and an update tree, serves the tree over HTTP and steps a client
 * until its start ends, so that tests can compare the result with what was packed. Content writes
 * the sources, Pack builds them, Serve points the build settings at the server, and StartClient
 * begins a start that Run or Idle then drives. Sources, package and tree share the folder `work`,
 * while installed files go to the data directory of `host`. Run judges by the captured log and the
 * launcher window, so StartClient clears the log first.
 */
#pragma once
// A release start against a real nginx: content packed with `pack release` into a package and an
// update tree, the client started on a manual clock with that package and a fresh persistent
// data directory, frames stepped until the launch starts the scripts or shows a panel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "files/file_utility.h"
#include "host/build_settings.h"
#include "host/lua_manager.h"
#include "launch/launch_manager.h"
#include "launch/launcher_window.h"
#include "launch/update_plan.h"
#include "launch/update_signature.h"
#include "pack/release_builder.h"
#include "sdk/channel_sdk.h"
#include "support/host_fixture.h"
#include "support/nginx_server.h"

namespace launchtest {

namespace fs = std::filesystem;
using Scripts = std::map<std::string, std::string>;

// A file that is missing or cannot be opened gives an empty string. Installed() is therefore empty
// before an install, and two missing files compare as equal.
inline std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below a folder with its bytes.
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator below would throw on a missing folder; here it counts as empty.
  if (!fs::exists(root)) return out;
  // The settings store is left out by the start of its name, which also covers SQLite's side files
  // such as "prefs.sqlite-wal". Keys are paths relative to the root with forward slashes.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != "prefs.sqlite" &&
        e.path().filename().string().rfind("prefs.sqlite", 0) != 0)
      out[fs::relative(e.path(), root).generic_string()] = Read(e.path());
  return out;
}

class LaunchTest : public ::testing::Test {
 protected:
  // Started means that the log names the version whose scripts run, Panel and HardUpdate that the
  // window of that kind is visible, Timeout that none of these came in time.
  enum class End { Started, Panel, HardUpdate, Timeout };

  void SetUp() override {
    // Build settings, SDK, platform and tmp_version outlive a test, so they are reset here and the
    // settings are restored in TearDown.
    saved_ = Kelmora::BuildSettings::Current();
    sdk::ChannelSdk::Instance().Reset();
    engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
    Kelmora::LaunchManager::tmp_version.reset();
  }
  void TearDown() override {
    Kelmora::BuildSettings::SetCurrent(saved_);
    sdk::ChannelSdk::Instance().Reset();
    Kelmora::LaunchManager::tmp_version.reset();
  }

  // A content folder: scripts and bundles; `edit` changes it per version.
  fs::path Content(const std::string& tag, const std::map<std::string, std::string>& scripts,
                   const std::map<std::string, std::string>& texts) {
    fs::path dir = work.path() / ("content-" + tag);
    // Packing a tag again starts from nothing, so no script or bundle of an earlier call slips in.
    fs::remove_all(dir);
    auto write = [](const fs::path& p, const std::string& text) {
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << text;
    };
    // A test may bring its own GameStart.lua; otherwise one is written that prints the tag, which
    // the log checks look for.
    if (!scripts.count("GameStart.lua")) write(dir / "lua/GameStart.lua", StartScript(tag));
    for (const auto& [name, text] : scripts) write(dir / "lua" / name, text);
    // One line per text: "one" gives "Text/one/|text/one|1", and "two" gives
    // "Text/two/|text/two|0".
    std::string assign;
    for (const auto& [name, text] : texts) {
      write(dir / "content/Text" / name / "t.txt", text);
      // The package carries bundle "one"; the others come from the server.
      assign += "Text/" + name + "/|text/" + name + (name == "one" ? "|1\n" : "|0\n");
    }
    write(dir / "content/bundles.txt", assign);
    return dir;
  }
  static std::string StartScript(const std::string& tag) {
    return "function GameStart() print('GAME STARTED " + tag + "') end\n";
  }
  // Versions gather in the same update tree, one call after the other. Only with `package` set is
  // the package folder written too, so the client keeps starting from the version packed that way.
  void Pack(const fs::path& content, const std::string& version, bool package, const std::string& key = "") {
    pack::ReleaseOptions o;
    o.content_dir = content.string();
    o.version = version;
    if (package) o.package_dir = (work.path() / "pkg").string();
    o.update_dir = (work.path() / "upd").string();
    o.sign_key = key;
    pack::BuildRelease(o);
  }
  fs::path Tree() const { return work.path() / "upd" / pack::kUpdatePath; }
  // The options are taken by value because the root is always replaced. It must run before
  // StartClient, and before a test sets hosts of its own, since it overwrites the update host.
  void Serve(testsupport::NginxOptions o = {}) {
    o.root = (work.path() / "upd").string();
    server = std::make_unique<testsupport::NginxServer>(o);
    Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
    s.update_server_scheme = "http";
    s.update_server_host = "127.0.0.1:" + std::to_string(server->port());
    Kelmora::BuildSettings::SetCurrent(s);
  }
  // Requests whose path (without the query) ends with `suffix`.
  size_t Requested(const std::string& suffix) const {
    size_t n = 0;
    for (const auto& r : server->Requests()) {
      // Without a "?" find gives npos and substr keeps the whole URI. A suffix without a leading
      // slash also matches longer names: "version.txt" would count hard_version.txt as well.
      std::string path = r.uri.substr(0, r.uri.find('?'));
      if (path.size() >= suffix.size() &&
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        ++n;
    }
    return n;
  }

  // LoadFromBundle is set after the caller's fields and so wins over them. Clearing the log keeps
  // Run from taking the previous start's line for this one. A second call in a test starts again
  // on the same data directory.
  void StartClient(nlohmann::json fields = nlohmann::json::object()) {
    engine::Application::set_dataPath((work.path() / "pkg").string());
    fields["LoadFromBundle"] = true;
    log->Clear();
    host.Start(fields);
  }
  Kelmora::LaunchManager* launch() const { return host.facade()->GetLaunchManager(); }
  Kelmora::LauncherWindow* window() const { return launch()->launcher(); }
  static bool Visible(engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
  static bool Visible(engine::GameObject* g) { return g && g->activeInHierarchy(); }
  // Gives the text whether or not the panel is visible, and an empty one while there is no window.
  std::string PanelText() const { return window() && window()->Error ? window()->Error->text : ""; }

  // Frames until the launch ends one way or another.
  End Run(double timeout_s = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < until) {
      host.Frames(1);
      if (log->Contains("Launch: the scripts of version")) return End::Started;
      if (auto* w = window()) {
        if (Visible(w->Panel.get())) return End::Panel;
        if (Visible(w->HardUpdatePanel.get())) return End::HardUpdate;
      }
      // Leaves real time for the transfers to go on between frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return End::Timeout;
  }
  // What went wrong, for a failed expectation.
  std::string Why() {
    std::string out = "panel: " + PanelText() + "\n";
    for (const auto& e : log->Entries()) out += e.message + "\n";
    return out;
  }
  // Frames for a while with nothing expected to end (a wait for input).
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) {
      host.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string P() const { return host.data.dir().str(); }
  std::string Installed() const { return Read(P() + "/version.txt"); }
  void ExpectFullyInstalled(const std::string& version) const { ExpectInstalled(P(), version); }
  // Every bundle and script the installed manifests list is there with its MD5.
  // A bundle the update left alone is the package's copy.
  void ExpectInstalled(const std::string& p, const std::string& version) const {
    const fs::path tree = Tree();
    EXPECT_EQ(Read(p + "/version.txt"), version);
    auto bundles = Kelmora::OrganizeCRC(Read(p + "/BundleCRC.txt"));
    // The installed manifest must equal the server's byte for byte; only then do its MD5s below
    // stand for the released files.
    EXPECT_EQ(Read(p + "/BundleCRC.txt"), Read(tree / Version(version) / "BundleCRC.txt"));
    for (const auto& e : bundles) {
      std::string file = p + "/AssetBundles/" + e.key;
      if (!fs::exists(file)) file = (work.path() / "pkg/StreamingAssets/AssetBundles" / e.key).string();
      EXPECT_EQ(Kelmora::FileUtility::BuildFileMd5(file), e.fmd5) << e.key;
    }
    const std::string folder = p + "/luahost/" + Kelmora::LuaManager::ScriptFolderName();
    auto scripts = Kelmora::OrganizeMD5(Read(folder + "/files.txt"));
    // An empty script manifest would make the loop below pass without checking a file.
    EXPECT_GT(scripts.size(), 0u);
    // Keys begin with "/lua", and substr(4) cuts that off: "/lua/a.lua" becomes "/a.lua" below the
    // script folder.
    for (const auto& e : scripts)
      EXPECT_EQ(Kelmora::FileUtility::BuildFileMd5(folder + e.key.substr(4)), e.md5) << e.key;
    EXPECT_EQ(Read(p + "/PathMatcher.txt"), Read(tree / Version(version) / "PathMatcher.txt"));
  }
  // Turns a version into its folder name in the tree: "1.0.1" becomes "1_0_1".
  static std::string Version(std::string v) {
    for (char& c : v)
      if (c == '.') c = '_';
    return v;
  }

  // Members are destroyed in reverse order: the server and the host go before `work`, whose files
  // they use, and the log capture goes last.
  engine::ScopedLogCapture log;
  testsupport::TempDir work;
  testsupport::HostFixture host;
  std::unique_ptr<testsupport::NginxServer> server;

 private:
  Kelmora::BuildSettings saved_;
};

}  // namespace launchtest
