#pragma once
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "host/game_entry.h"

namespace Kelmora {

// The start-up settings, copied from the entry once every manager exists.
class ConstManager : public engine::Component, public EntrySettings {
  ENGINE_OBJECT(ConstManager, engine::Component)

 public:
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
