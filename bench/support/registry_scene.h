#pragma once
// The registry's launch scene in a world of its own, with its script state: what the scripts of
// a running game see (Kelmora.GameFacade.Instance and its managers). Chunks compiled once run
// with a loop count.
#include <filesystem>
#include <memory>

#include "bind/lua.h"
#include "engine/core/clock.h"
#include "engine/core/world.h"

namespace benchsupport {

class RegistryScene {
 public:
  // `setup` runs once after the scene is loaded.
  explicit RegistryScene(const char* setup = nullptr);
  ~RegistryScene();
  RegistryScene(const RegistryScene&) = delete;
  RegistryScene& operator=(const RegistryScene&) = delete;

  lua_State* L() const { return L_; }
  // Compiles a chunk that receives the loop count; returns its reference.
  int Compile(const char* code);
  // Runs chunk `ref` with `n`; returns its number result.
  double Run(int ref, int n);

 private:
  std::filesystem::path dir_;
  std::shared_ptr<engine::ManualClock> clock_ = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world_;
  lua_State* L_ = nullptr;
};

}  // namespace benchsupport
