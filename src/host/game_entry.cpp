/*
 * Brings the host up from the first scene. Awake puts the manager registry on the "Facade" object
 * and hands it this entry's settings, and Start begins the launch through it. If Awake fails, no
 * registry is made here and a quit is requested.
 */
#include "host/game_entry.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/game_facade.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(GameEntry, "Kelmora.GameEntry")

void GameEntry::Awake() {
  engine::Application::set_multiTouchEnabled(false);
  engine::GameObject* facade_object = world().FindAny("Facade");
  if (!facade_object) {
    // Without the registry nothing can run: the start fails, and the process says so.
    engine::Log::Error("Failed to start: the first scene has no scene object named \"Facade\"");
    world().RequestQuit(1);
    return;
  }
  facade_object->set_dont_destroy_on_load(true);
  GameFacade* facade = facade_object->AddComponent<GameFacade>();
  // Needs the ConstManager that the facade registers in its own Awake; without it this call does
  // nothing.
  facade->InitConst(this);
  for (const char* name : {"EventSystem", "Canvas"}) {
    if (auto* go = world().FindAny(name))
      go->set_dont_destroy_on_load(true);
    else
      engine::Log::WarningF("The first scene has no scene object named \"{}\"", name);
  }
}

void GameEntry::Start() {
  if (auto* facade = GameFacade::Instance()) facade->StartLaunch();
}

void GameEntry::Reflect(engine::ClassBuilder<GameEntry>& c) {
#define KELMORA_FIELD(f) c.Field(#f, &GameEntry::f);
  KELMORA_ENTRY_SETTINGS(KELMORA_FIELD)
#undef KELMORA_FIELD
}

}  // namespace Kelmora
