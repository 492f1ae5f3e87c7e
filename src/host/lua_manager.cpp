/*
 * Owns the Lua state from Awake to Dispose and drives the scripts through it. Awake creates the
 * state and InitStart then sets the search path and bundles, runs the first script and starts the
 * loop driver. After that Update calls the script function kept in lua_update_entry, while focus
 * and quit notices go out through EventManager. Close and OnDestroy both end in Dispose, which
 * takes everything down before the state itself.
 */
#include "host/lua_manager.h"

#include "bind/errors.h"
#include "bind/loop_driver.h"
#include "bind/state.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "host/const_manager.h"
#include "host/event_manager.h"
#include "host/game_facade.h"
#include "host/script_exit.h"
#include "host/start_options.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LuaManager, "Kelmora.LuaManager")

namespace {

// Registered with the loader in this order when bundle mode is on.
constexpr const char* kBundles[] = {
    "lua/lua.bdl",
    "lua/lua_math.bdl",
    "lua/lua_system.bdl",
    "lua/lua_system_reflection.bdl",
    "lua/lua_enginebind.bdl",
    "lua/lua_common.bdl",
    "lua/lua_logic.bdl",
    "lua/lua_view.bdl",
    "lua/lua_controller.bdl",
    "lua/lua_misc.bdl",
    "lua/lua_protobuf.bdl",
    "lua/lua_3rd_cjson.bdl",
    "lua/lua_3rd_luabitop.bdl",
    "lua/lua_3rd_pbc.bdl",
    "lua/lua_3rd_pblua.bdl",
    "lua/lua_3rd_sproto.bdl",
};

// "lua/lua_math.bdl" -> "lua_math".
std::string BundleKey(std::string path) {
  // Each cut is made only when the text is there, and a bare ".bdl" is left whole. The cast to
  // unsigned char is needed because std::tolower is undefined for negative char values.
  if (path.rfind("lua/", 0) == 0) path.erase(0, 4);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bdl") == 0) path.resize(path.size() - 4);
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

bool LoadFromBundle() {
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  return consts && consts->LoadFromBundle;
}

// The host's boundary around one script operation: a failure is logged, the caller goes on.
template <typename F>
bool Guarded(F&& f) {
  // Only exceptions derived from std::exception stop here; anything else passes on to the caller.
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    bind::LogScriptError(e);
    return false;
  }
}

}  // namespace

LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

void LuaManager::Awake() {
  lua_ = std::make_unique<bind::LuaState>();
  lua_->SetTaskOwner(this);
  ScriptExit::Install(lua_->L());
  // The function is looked up again on each request, so scripts may define it after Awake. The
  // lambda captures this, which is why Dispose clears the lookup.
  EventManager::instance().SetDispatcherLookup([this]() -> engine::Callback {
    return lua_ ? lua_->GetFunction("LuaEventManager.SendEvent") : nullptr;
  });
}

std::string LuaManager::ScriptFolderName(size_t pointer_size) { return pointer_size == 8 ? "lua64" : "lua"; }

std::string LuaManager::ScriptDataDirectory() {
  const std::string& dev = StartOptions::Current().script_data_dir;
  if (engine::Application::isMobilePlatform() || dev.empty())
    return engine::Application::persistentDataPath() + "/luahost";
  return dev;
}

// On a mobile platform, or with bundles on and no bundles_dir, the path ends in
// ScriptFolderName(), so an 8-byte-pointer process reads "lua64". Other starts use "lua" whatever
// the pointer size.
void LuaManager::InitLuaPath() {
  const std::string dir = ScriptDataDirectory();
  // The line names "lua" even where a 64-bit process reads "lua64".
  engine::Log::Info("InitLuaPath: " + dir + "/lua");
  // A development start with bundles still reads the development folder's scripts.
  if (engine::Application::isMobilePlatform() ||
      (LoadFromBundle() && StartOptions::Current().bundles_dir.empty()))
    lua_->loader().AddSearchPath(dir + "/" + ScriptFolderName(), true);
  else
    lua_->loader().AddSearchPath(dir + "/lua", false);
}

void LuaManager::InitLuaBundle() {
  auto& loader = lua_->loader();
  if (!loader.bundle_mode()) return;
  const std::string dir = ScriptDataDirectory();
  // Each bundle has its own guard, so one that throws is logged and the rest are still added.
  for (const char* path : kBundles) Guarded([&] { loader.AddBundle(BundleKey(path), dir + "/" + path); });
}

void LuaManager::InitStart() {
  if (!lua_) {
    engine::Log::Error("Failed to start the scripts: the Lua state is closed");
    return;
  }
  // One guard covers the whole sequence: the first exception skips the remaining steps and leaves
  // started_ false. The hook comes after Start and before the first script.
  Guarded([&] {
    InitLuaPath();
    InitLuaBundle();
    lua_->Start();
    if (auto& hook = StartOptions::Current().before_main) hook(*lua_);
    StartMain();
    StartLooper();
    started_ = true;
  });
}

void LuaManager::StartMain() {
  try {
    // Only a LoaderError asks the client to quit. It is thrown again with the added hint so that
    // InitStart's guard logs it and the looper is not started; other exceptions reach that guard
    // unchanged.
    lua_->DoFile("GameStart.lua");
  } catch (const bind::LoaderError& e) {
    // Without its first script the client shows nothing: a failed start, not a running one.
    engine::Application::Quit(kFailedStartExitCode);
    std::string why;
    if (engine::Application::isMobilePlatform())
      why = "\n\ta mobile platform reads its scripts from the data directory's luahost/" +
            ScriptFolderName() +
            "/, where the package's scripts are extracted and hot updates install theirs, never from a "
            "development folder";
    throw bind::LoaderError(e.what() + why);
  }
  // Both lookups must follow DoFile, since running the file is what defines these globals. A
  // missing GameStart is skipped.
  auto start = lua_->GetFunction("GameStart");
  lua_update_entry = lua_->GetFunction("Update");
  if (start) start->CallAll({});
}

void LuaManager::StartLooper() {
  // A second call reuses the existing driver and only restarts its loop, so the object does not
  // collect several drivers.
  auto* driver = loop();
  if (!driver) {
    driver = gameObject()->AddComponent<bind::LoopDriver>();
    loop_ = engine::Handle<engine::Component>(driver);
  }
  driver->StartLoop(lua_.get());
}

bind::LoopDriver* LuaManager::loop() const { return engine::Cast<bind::LoopDriver>(loop_.get()); }

engine::Callback LuaManager::GetFunction(const std::string& funcName) {
  return lua_ ? lua_->GetFunction(funcName) : nullptr;
}

std::optional<engine::ValueArray> LuaManager::CallFunction(const std::string& funcName,
                                                           const engine::ValueArray& args) {
  auto fn = lua_ ? lua_->GetFunction(funcName) : nullptr;
  // An empty optional means there was no function or no state; a function that returns nothing
  // gives an engaged optional.
  if (!fn) return std::nullopt;
  return fn->CallAll(args);
}

void LuaManager::DoFile(const std::string& filename) { lua_->DoFile(filename); }

void LuaManager::RequireFile(const std::string& filename) {
  // The last four characters go whatever they are: "GameStart.lua" becomes "GameStart", and a name
  // shorter than four becomes an empty string.
  lua_->Require(filename.size() >= 4 ? filename.substr(0, filename.size() - 4) : std::string());
}

void LuaManager::LuaGC() {
  ENGINE_TRACE_SCOPE("Lua GC");
  if (lua_) lua_->Collect();
}

void LuaManager::Close() { Dispose(true); }

// The order matters: the driver was given a raw pointer to the state, so its loop stops first, and
// coroutines, the kept Update function and the dispatcher lookup go before lua_.reset().
// ScriptExit::Finish needs the state still open. destroy_driver is false when the owning object is
// itself being destroyed.
void LuaManager::Dispose(bool destroy_driver) {
  if (auto* driver = loop()) {
    driver->StopLoop();
    if (destroy_driver) world().Destroy(driver);
  }
  loop_ = nullptr;
  StopAllCoroutines();
  lua_update_entry = nullptr;
  EventManager::instance().SetDispatcherLookup(nullptr);
  if (lua_) ScriptExit::Finish(lua_->L());
  lua_.reset();
  started_ = false;
}

void LuaManager::Update() {
  ENGINE_TRACE_SCOPE("Lua Update");
  // Null before StartMain and after Dispose, so frames outside the scripts' life do nothing.
  if (lua_update_entry) lua_update_entry->Call({});
}

void LuaManager::OnApplicationFocus(bool focus) {
  // Losing focus is reported as a pause. The SERVER_ event goes out first in both cases.
  const char* first = focus ? "SERVER_GAME_FOCUS_GAME" : "SERVER_GAME_PAUSE_GAME";
  const char* second = focus ? "GAME_FOCUS_GAME" : "GAME_PAUSE_GAME";
  EventManager::instance().SendEvent(first, nullptr, {1});
  EventManager::instance().SendEvent(second, nullptr, {1});
}

void LuaManager::OnApplicationQuit() {
  if (lua_) ScriptExit::Finish(lua_->L());  // a script's os.exit: the scripts hear the quit notices
  EventManager::instance().SendEvent("SERVER_GAME_CLOSE_GAME", nullptr, {1});
  EventManager::instance().SendEvent("GAME_CLOSE_GAME", nullptr, {1});
}

// The driver is on this object and goes with it.
void LuaManager::OnDestroy() {
  // After Close the state is already null and nothing is left to dispose.
  if (lua_) Dispose(false);
}

}  // namespace Kelmora
