#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace Kelmora {

// The entry component of the first scene: builds the registry when created, starts the launch
// when it first becomes active. Its fields are scene data.
// The start-up settings of the entry, shared by the entry and the constant manager that copies them.
struct EntrySettings {
  bool Reboot = false;
  bool TestEvent = false;
  bool PriorMode = false;
  std::vector<int> Events;
  bool TestBattle = false;
  int Battle = 0;
  bool TestScene = false;
  int Scene = 0;
  bool Console = false;
  bool NoGuide = false;
  std::vector<int> FocusLinks;
  bool LoadFromBundle = false;
  bool UseSDK = false;
  bool ToPTRServer = false;
  std::string Version;
  int ImageID = 0;
  bool PTR = false;
  bool IsDual = false;
  int AllyHp = 0;
  int EnemyHp = 0;
  int PrisonID = 0;
};

// The names of the settings above, for their reflection.
#define KELMORA_ENTRY_SETTINGS(X)                                                                         \
  X(Reboot)                                                                                               \
  X(TestEvent) X(PriorMode) X(Events) X(TestBattle) X(Battle) X(TestScene) X(Scene) X(Console) X(NoGuide) \
      X(FocusLinks) X(LoadFromBundle) X(UseSDK) X(ToPTRServer) X(Version) X(ImageID) X(PTR) X(IsDual)     \
          X(AllyHp) X(EnemyHp) X(PrisonID)

// The entry component of the first scene: builds the registry when created, starts the launch
// when it first becomes active. Its fields are scene data.
class GameEntry : public engine::Component, public EntrySettings {
  ENGINE_OBJECT(GameEntry, engine::Component)

 public:
  void Awake() override;
  void Start() override;

  static void Reflect(engine::ClassBuilder<GameEntry>& c);
};

}  // namespace Kelmora
