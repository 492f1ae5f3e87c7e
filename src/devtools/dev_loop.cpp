/*
 * Switches the development tools on before the game starts, feeds changed scripts to the reloader
 * once a frame, and shuts the tools down afterwards. BeforeStart creates the watcher only when
 * watching is on, and BeforeFrame does nothing without it. The debugger is not attached here
 * directly but through a callback left in the start options, which AfterQuit clears.
 */
#include "devtools/dev_loop.h"

#include "bind/state.h"
#include "devtools/debug_hook.h"
#include "devtools/module_reload.h"
#include "devtools/script_watcher.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"
#include "host/start_options.h"

namespace devtools {

DevLoop::DevLoop(DevLoopOptions options, std::filesystem::path script_dir)
    : options_(std::move(options)), script_dir_(std::move(script_dir)) {}

// Covers a run that ends without an AfterQuit call; after an earlier one, the On() check guards
// against a second Stop.
DevLoop::~DevLoop() { AfterQuit(); }

void DevLoop::BeforeStart() {
  if (!options_.trace_file.empty()) {
    engine::trace::Start(options_.trace_file);
    engine::Log::InfoF("Tracing frames into {}", options_.trace_file);
  }
  if (options_.debug_port >= 0) {
    // The callback captures copies of the name and port rather than this object, so it does not
    // depend on the DevLoop's lifetime.
    Kelmora::StartOptions::Current().before_main = [module = options_.debugger,
                                                    port = options_.debug_port](bind::LuaState& lua) {
      AttachDebugger(lua, module, port);
    };
  }
  if (options_.watch) {
    watcher_ = std::make_unique<ScriptWatcher>(script_dir_);
    engine::Log::InfoF("Watching {} for changed scripts", script_dir_.string());
  }
}

void DevLoop::BeforeFrame() {
  if (!watcher_) return;
  auto changed = watcher_->Poll();
  if (changed.empty()) return;
  auto* facade = Kelmora::GameFacade::Instance();
  auto* manager = facade ? facade->GetLuaManager() : nullptr;
  bind::LuaState* lua = manager ? manager->lua() : nullptr;
  for (const auto& file : changed) {
    if (file.extension() != ".lua") continue;  // templates are read again at each instantiation
    if (!lua) {
      engine::Log::WarningF("{} changed, but no scripts run", file.string());
      continue;
    }
    ReloadModule(*lua, file);
  }
}

void DevLoop::AfterQuit() {
  if (!options_.trace_file.empty() && engine::trace::On()) {
    engine::trace::Stop();
    engine::Log::InfoF("Trace written to {}", options_.trace_file);
  }
  Kelmora::StartOptions::Current().before_main = nullptr;
}

}  // namespace devtools
