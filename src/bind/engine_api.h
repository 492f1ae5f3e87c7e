#pragma once
// Engine facts the scripts read: frame time, the application, and logging. Static-only
// classes, bound from the registry like every other class (Engine.Time, Engine.Application,
// Engine.Debug).
#include "engine/core/reflection.h"

namespace bind {

class TimeApi : public engine::Object {
  ENGINE_OBJECT(TimeApi, engine::Object)
 public:
  static void Reflect(engine::ClassBuilder<TimeApi>& c);
};

class ApplicationApi : public engine::Object {
  ENGINE_OBJECT(ApplicationApi, engine::Object)
 public:
  static void Reflect(engine::ClassBuilder<ApplicationApi>& c);
};

class DebugApi : public engine::Object {
  ENGINE_OBJECT(DebugApi, engine::Object)
 public:
  static void Reflect(engine::ClassBuilder<DebugApi>& c);
};

// Makes the binding's own classes known to the registry.
void RegisterBindTypes();

}  // namespace bind
