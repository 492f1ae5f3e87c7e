#pragma once
// A registry with a live Lua host whose search path holds the sample game's scripts and this
// test's own fixture scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bind/state.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"
#include "support/temp_dir.h"

namespace testsupport {

class LuaHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.CreateGameObject("Facade")->AddComponent<Kelmora::GameFacade>();
    lua = Kelmora::GameFacade::Instance()->GetLuaManager()->lua();
    ASSERT_NE(lua, nullptr);
    const char* root = std::getenv("KELMORA_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "run through ctest";
    source_dir = root;
    lua->loader().AddSearchPath(source_dir + "/samples/game/lua", false);
    lua->loader().AddSearchPath(scripts.str(), true);
  }

  // Writes `source` as module `name` and requires it.
  void Load(const std::string& name, const std::string& source) {
    scripts.write(name + ".lua", source);
    lua->Require(name);
  }
  // Calls a global function of the fixture scripts.
  engine::Value Call(const std::string& path, const engine::ValueArray& args = {}) {
    auto fn = lua->GetFunction(path);
    if (!fn) throw std::runtime_error("no function " + path);
    auto results = fn->CallAll(args);
    return results.empty() ? engine::Value() : results.front();
  }

  engine::ScopedLogCapture log;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  TempDir scripts;
  std::string source_dir;
  bind::LuaState* lua = nullptr;
};

}  // namespace testsupport
