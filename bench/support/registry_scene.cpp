/*
 * Loads a small launch scene over a fresh temporary data directory and takes the Lua state from
 * the facade that results. Compile then parks a chunk in the Lua registry, and Run calls it by
 * reference with a loop count.
 */
#include "support/registry_scene.h"

#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>

#include "bind/state.h"
#include "engine/core/application.h"
#include "engine/scene/scene_data.h"
#include "engine/store/prefs_store.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"
#include "host/types.h"

namespace benchsupport {

RegistryScene::RegistryScene(const char* setup) {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("kelmora-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  engine::Application::set_persistentDataPath(dir_.string());
  Kelmora::RegisterAllTypes();
  world_ = std::make_unique<engine::World>(clock_);
  nlohmann::json scene = {{"scene", "Launch"},
                          {"objects",
                           {{{"name", "Facade"}},
                            {{"name", "EventSystem"}},
                            {{"name", "Canvas"}},
                            {{"name", "GameEntry"}, {"components", {{{"type", "Kelmora.GameEntry"}}}}}}}};
  engine::SceneData::LoadScene(*world_, scene);
  // Loading the scene has to bring up the facade; without this check the next line would
  // dereference null.
  if (!Kelmora::GameFacade::Instance()) throw std::runtime_error("the registry did not start");
  L_ = Kelmora::GameFacade::Instance()->GetLuaManager()->lua()->L();
  if (setup && luaL_dostring(L_, setup) != 0) throw std::runtime_error(lua_tostring(L_, -1));
}

RegistryScene::~RegistryScene() {
  engine::PlayerPrefs::Close();
  // With an error_code a failed removal is not thrown out of the destructor; world_ is destroyed
  // only after this body.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

int RegistryScene::Compile(const char* code) {
  if (luaL_loadstring(L_, code) != 0) throw std::runtime_error(lua_tostring(L_, -1));
  return luaL_ref(L_, LUA_REGISTRYINDEX);
}

double RegistryScene::Run(int ref, int n) {
  // Pushes the function but keeps ref registered, so one compiled chunk can run repeatedly.
  lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
  lua_pushnumber(L_, n);
  if (lua_pcall(L_, 1, 1, 0) != 0) throw std::runtime_error(lua_tostring(L_, -1));
  // A result that cannot convert to a number reads as 0.
  double r = lua_tonumber(L_, -1);
  lua_pop(L_, 1);
  return r;
}

}  // namespace benchsupport
