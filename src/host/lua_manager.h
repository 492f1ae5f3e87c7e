#pragma once
// The Lua host: owns the process's Lua state, starts the scripts and runs their per-frame
// Update; forwards focus and quit notices to the scripts as events.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace bind {
class LuaState;
class LoopDriver;
class ScriptLoader;
}  // namespace bind

namespace Kelmora {

// The exit code of a start whose first script cannot be found.
inline constexpr int kFailedStartExitCode = 1;

class LuaManager : public engine::Component {
  ENGINE_OBJECT(LuaManager, engine::Component)

 public:
  LuaManager();
  ~LuaManager() override;

  // Creates the state (native modules, classes, callbacks, frame waits); runs no script.
  void Awake() override;

  // InitLuaPath, InitLuaBundle, the binding's runtime, StartMain, StartLooper, in this order.
  void InitStart();
  void InitLuaPath();
  void InitLuaBundle();
  // Runs "GameStart.lua", keeps its Update and calls its GameStart. When "GameStart.lua" is
  // nowhere on the search path the start has failed: the client quits with kFailedStartExitCode.
  void StartMain();
  void StartLooper();

  // The script function at a dotted global path, or null (the miss is logged).
  engine::Callback GetFunction(const std::string& funcName);
  // The function's results; nothing when the function does not exist.
  std::optional<engine::ValueArray> CallFunction(const std::string& funcName, const engine::ValueArray& args);
  void DoFile(const std::string& filename);
  // Requires the module named by the file name less its last four characters.
  void RequireFile(const std::string& filename);
  void LuaGC();
  // Destroys the loop driver, disposes the state and drops the loader.
  void Close();

  void Update() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool pause) override {}
  void OnApplicationQuit() override;
  void OnDestroy() override;

  // The script data directory: "luahost" under the persistent data directory on a mobile
  // device; on a desktop the development start's folder (else the same "luahost" folder).
  static std::string ScriptDataDirectory();
  // "lua64" for a process with 8-byte pointers, "lua" otherwise.
  static std::string ScriptFolderName(size_t pointer_size = sizeof(void*));

  bind::LuaState* lua() const { return lua_.get(); }
  bind::LoopDriver* loop() const;
  bool started() const { return started_; }

 private:
  void Dispose(bool destroy_driver);
  std::unique_ptr<bind::LuaState> lua_;
  engine::Handle<engine::Component> loop_;
  engine::Callback lua_update_entry;
  bool started_ = false;
};

}  // namespace Kelmora
