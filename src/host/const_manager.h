#pragma once
#include <string>
#include <vector>

#include "engine/component.h"

namespace Kelmora {

class GameEntry;

// The start-up settings, copied from the entry once every manager exists.
class ConstManager : public engine::Component {
  ENGINE_OBJECT(ConstManager, engine::Component)

 public:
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
  std::string CrashReportVersion;

  // Copies every entry field; the console is on when the entry or the stored switch says so.
  void Init(GameEntry* entry);

  static void Reflect(engine::ClassBuilder<ConstManager>& c);
};

// Marks its object to survive scene loads; only scripts read it.
class GameConst : public engine::Component {
  ENGINE_OBJECT(GameConst, engine::Component)

 public:
  std::string Version = "no version";
  void Awake() override;
  static void Reflect(engine::ClassBuilder<GameConst>& c);
};

}  // namespace Kelmora
