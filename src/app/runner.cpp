/*
 * Sets up the engine from the command-line options and runs its frame loop until a quit is
 * requested. The options are checked and written into process-wide settings first (log, build
 * settings, platform, paths), since the scene is loaded under them. Each turn of the loop then
 * feeds input, steps the world, draws, and sleeps until the next frame is due. A closed window, a
 * signal and a spent budget all end the loop through the world's quit request, so they share one
 * shutdown path.
 */
#include "app/runner.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/dev_sprites.h"
#include "app/first_scene.h"
#include "app/terminal_launcher.h"
#include "audio/sdl_audio.h"
#include "devtools/dev_loop.h"
#include "engine/assets/resources.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "engine/store/prefs_store.h"
#include "host/build_settings.h"
#include "host/game_facade.h"
#include "host/start_options.h"
#include "host/types.h"
#include "launch/launch_manager.h"
#include "sdk/channel_sdk.h"
#include "video/ffmpeg_film.h"

namespace app {
namespace {

// The handler only sets a flag, as little else is allowed inside a signal handler. The loop reads
// it after each step, so an interrupt during the sleep takes effect after one more frame.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// Checks only the outer shape of a scene file; the contents of each object are left to the scene
// loader. `fail` puts the file name into every message, which the JSON parser's own text lacks.
nlohmann::json ReadScene(const RunOptions& o) {
  if (o.scene_file.empty()) return nlohmann::json::parse(kFirstScene);
  auto fail = [&](const std::string& why) {
    return std::runtime_error("Failed to read scene '" + o.scene_file + "': " + why);
  };
  std::ifstream in(o.scene_file);
  if (!in) throw fail("cannot open it");
  nlohmann::json scene;
  try {
    scene = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw fail(e.what());
  }
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
    throw fail("a scene is a JSON object with an \"objects\" array");
  for (const auto& obj : scene["objects"])
    if (!obj.is_object()) throw fail("an entry of \"objects\" is not a JSON object");
  return scene;
}

// The command line decides the kind of start, whatever the scene data says.
void SetStartKind(nlohmann::json& scene, bool release, bool console) {
  for (auto& obj : scene["objects"]) {
    if (!obj.contains("components") || !obj["components"].is_array()) continue;
    for (auto& comp : obj["components"]) {
      if (!comp.is_object()) continue;  // the scene loader names what is wrong with it
      std::string type = comp.value("type", "");
      if (type != "Kelmora.GameEntry" && type != "GameEntry") continue;
      // Overwritten in both directions, and "fields" is created when the component has none.
      // Console, by contrast, is only ever switched on here: without the option the scene's own
      // value stays.
      comp["fields"]["LoadFromBundle"] = release;
      if (console) comp["fields"]["Console"] = true;
    }
  }
}

}  // namespace

int RunClient(const RunOptions& o) {
  if (!o.release && o.dev_dir.empty())
    throw std::runtime_error("choose a start: --dev <dir> or --release --package <dir>");
  if (o.release && o.package_dir.empty()) throw std::runtime_error("a release start needs --package <dir>");
  if (!o.dev_dir.empty() && !std::filesystem::is_directory(o.dev_dir))
    throw std::runtime_error("Failed to start: the script folder '" + o.dev_dir + "' does not exist");

  std::shared_ptr<engine::FileLogSink> file_sink;
  // Added before the rest of the setup, so messages logged from here on reach the file too.
  if (!o.log_file.empty()) {
    file_sink = std::make_shared<engine::FileLogSink>(o.log_file);
    engine::Log::AddSink(file_sink);
  }

  if (!o.channel_sdk.empty()) {
    try {
      sdk::ChannelSdk::Instance().Configure(o.channel_sdk);
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(std::string("--channel-sdk: ") + e.what());
    }
  }
  if (!o.settings_file.empty()) {
    if (std::filesystem::is_directory(o.settings_file))
      throw std::runtime_error("Failed to read build settings '" + o.settings_file +
                               "': it is a folder, not a file");
    Kelmora::BuildSettings::SetCurrent(Kelmora::BuildSettings::LoadFile(o.settings_file));
  }

  engine::RuntimePlatform platform{};
  engine::Application::ParsePlatform(o.platform, &platform);
  engine::Application::set_platform(platform);
  std::string data = o.data_dir.empty() ? engine::Application::DefaultPersistentDataPath() : o.data_dir;
  std::filesystem::create_directories(data);
  engine::Application::set_persistentDataPath(std::filesystem::absolute(data).string());
  engine::Application::set_dataPath(o.package_dir.empty()
                                        ? std::filesystem::current_path().string()
                                        : std::filesystem::absolute(o.package_dir).string());
  // Stored as absolute paths, so they do not depend on the working directory later. An empty
  // string stays empty and means the option was not given, which the checks below rely on.
  auto& start = Kelmora::StartOptions::Current();
  start.script_data_dir = o.dev_dir.empty() ? "" : std::filesystem::absolute(o.dev_dir).string();
  start.package_dir = o.package_dir.empty() ? "" : std::filesystem::absolute(o.package_dir).string();
  start.bundles_dir = o.bundles_dir.empty() ? "" : std::filesystem::absolute(o.bundles_dir).string();
  if (!start.bundles_dir.empty()) {
    if (!std::filesystem::is_regular_file(start.bundles_dir + "/PathMatcher.txt"))
      throw std::runtime_error("Failed to start: '" + o.bundles_dir +
                               "' holds no PathMatcher.txt (build it with 'kelmora pack bundles')");
    engine::Application::set_streamingAssetsPath(start.bundles_dir);
  }
  // Built-in resources of a development start live in the development folder.
  if (!start.script_data_dir.empty()) engine::Resources::SetRoot(start.script_data_dir + "/Resources");

  // The types and the sprite resolver have to be in place before LoadScene runs further down.
  Kelmora::RegisterAllTypes();
  if (!o.dev_dir.empty()) InstallDevSpriteResolver(o.dev_dir);
  nlohmann::json scene = ReadScene(o);
  // A development start that names a bundles folder loads from bundles as well, just like a
  // release start.
  SetStartKind(scene, o.release || !o.bundles_dir.empty(), o.console);

  // A debug port of 0 counts as asked for; a negative one means no debugger.
  const bool dev_tools = o.dev.watch || !o.dev.trace_file.empty() || o.dev.debug_port >= 0;
  if (dev_tools && o.dev_dir.empty())
    throw std::runtime_error("--watch, --trace and --debug-port are for development starts (--dev <dir>)");
  devtools::DevLoop dev(o.dev, std::filesystem::path(start.script_data_dir) / "lua");
  dev.BeforeStart();

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  // The block below fixes the teardown order. At its end the terminal view goes first, then the
  // display, the world and the sound, and only after that do AfterQuit and the closing of the
  // preferences run.
  int exit_code = 0;
  {
    // Before the scene, so its clips are read by the mixer; after the world is gone, it closes.
    auto sound = audio::SdlAudio::Open();
    if (sound) sound->Install();
    video::InstallFilmDecoder();
    auto clock = std::make_shared<engine::SystemClock>();
    engine::World world(clock);
    try {
      engine::SceneData::LoadScene(world, scene);
    } catch (const std::runtime_error& e) {
      // Errors in the built-in scene pass through unchanged, as there is no file to name.
      if (o.scene_file.empty()) throw;
      throw std::runtime_error("Failed to load scene file '" + o.scene_file + "': " + e.what());
    }
    Display display(o.display);

    std::unique_ptr<TerminalLauncher> view;
    if (o.release) view = std::make_unique<TerminalLauncher>();
    long frames = 0;
    auto next = std::chrono::steady_clock::now();
    while (true) {
      dev.BeforeFrame();
      if (!display.BeforeFrame(frames + 1)) {
        engine::Log::Info("The window was closed: quitting");
        world.RequestQuit();
      }
      world.Step();
      ++frames;
      if (view) view->Frame(world);
      display.AfterFrame(world, frames);
      if (g_interrupted) {
        engine::Log::Info("Interrupted: quitting");
        world.RequestQuit();
      }
      // Negative budgets mean no limit. The test comes after the step, so a budget of 0 still runs
      // one frame.
      if (o.frames >= 0 && frames >= o.frames) world.RequestQuit();
      if (o.seconds >= 0 && clock->RealSeconds() >= o.seconds) world.RequestQuit();
      if (world.quit_requested()) break;
      int fps = world.time().targetFrameRate;
      if (fps > 0) {
        // The deadline moves on from the previous deadline, not from now, so small oversleeps do
        // not add up. At 60 fps it advances 16666 microseconds; a frame that takes 40 ms misses
        // it, and the count restarts from the current time. A rate of 0 or less skips the wait
        // altogether.
        next += std::chrono::microseconds(1000000 / fps);
        auto now = std::chrono::steady_clock::now();
        if (next > now)
          std::this_thread::sleep_until(next);
        else
          next = now;  // running late: do not try to catch up
      }
    }
    display.Finish();
    world.Quit();
    auto* facade = Kelmora::GameFacade::Instance();
    auto* launch = facade ? facade->GetLaunchManager() : nullptr;
    // The world's own nonzero code wins over 2 for a failed launch, and 3 for a lost snapshot is
    // used only when nothing else went wrong. A failed launch with a failed snapshot therefore
    // returns 2.
    if (launch && launch->failed()) exit_code = 2;
    if (world.exit_code() != 0) exit_code = world.exit_code();
    if (exit_code == 0 && display.snapshot_failed()) exit_code = 3;
    engine::Log::InfoF("Quit after {} frames", frames);
  }
  dev.AfterQuit();
  engine::PlayerPrefs::Close();
  // Removed last, so messages from the shutdown steps above still reach the file.
  if (file_sink) engine::Log::RemoveSink(file_sink);
  return exit_code;
}

}  // namespace app
