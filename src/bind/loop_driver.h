#pragma once
// The loop driver raises the scripts' beats: UpdateBeat every frame with the frame time and
// the unscaled frame time, LateUpdateBeat every late frame, FixedUpdateBeat every physics step
// with the step length. After each frame's beat it releases the Lua references the host dropped.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace bind {

class LuaState;
class LuaTable;

class LoopDriver : public engine::Component {
  ENGINE_OBJECT(LoopDriver, engine::Component)

 public:
  // Takes the state and looks up the three beat tables. A missing one stops the driver with
  // the error "Lua table <name> not exists"; false then.
  bool StartLoop(LuaState* state);
  void StopLoop();
  bool running() const { return state_ != nullptr; }

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override { StopLoop(); }

 private:
  struct Beat {
    std::shared_ptr<LuaTable> table;
    engine::Callback raise;
  };
  bool Lookup(const char* name, Beat* beat);
  void Raise(Beat& beat, double a, double b, int argc);

  LuaState* state_ = nullptr;
  Beat update_, late_, fixed_;
};

}  // namespace bind
