#pragma once
// A listener record the scripts keep: handler, its instance and self argument, priority, name.
#include <string>

#include "engine/core/reflection.h"

namespace Kelmora {

class EventData : public engine::Object {
  ENGINE_OBJECT(EventData, engine::Object)

 public:
  // (pSelf, EventType, args)
  engine::Callback handler;
  engine::Value instance;
  engine::Value parmSelf;
  int priority = 0;
  std::string Name;

  // Empties everything but Name.
  void Clear();

  static void Reflect(engine::ClassBuilder<EventData>& c);
};

}  // namespace Kelmora
