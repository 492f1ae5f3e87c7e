/*
 * Gives scripts static access to the engine's clock, application and log through three reflected
 * types. Time members look up the current world on every access, so they follow a change of world
 * and need none to exist when the types are registered. The other members forward straight to
 * engine::Application and engine::Log.
 */
#include "bind/engine_api.h"

#include "bind/helpers/helpers.h"
#include "bind/loop_driver.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace bind {

// The part before the dot is the registry namespace, which Lua sees as "Engine", so this becomes
// Engine.Time.
ENGINE_DEFINE_TYPE(TimeApi, "engine.Time")
ENGINE_DEFINE_TYPE(ApplicationApi, "engine.Application")
ENGINE_DEFINE_TYPE(DebugApi, "engine.Debug")

namespace {

engine::Time* CurrentTime() {
  engine::World* w = engine::World::Current();
  return w ? &w->time() : nullptr;
}

// A read-only Time field; 0 without a world.
template <typename M>
auto TimeField(M engine::Time::*member) {
  // Captures only the member pointer, never a Time, so the closure cannot outlive the clock it
  // reads.
  return [member] {
    engine::Time* t = CurrentTime();
    return t ? t->*member : M{};
  };
}

// The parameter takes the field's own type. The value is stored without a range check, and dropped
// when there is no world.
template <typename M>
auto TimeSetter(M engine::Time::*member) {
  return [member](M v) {
    if (engine::Time* t = CurrentTime()) t->*member = v;
  };
}

}  // namespace

void TimeApi::Reflect(engine::ClassBuilder<TimeApi>& c) {
  using T = engine::Time;
  c.StaticProperty("time", TimeField(&T::time)).Hot();
  c.StaticProperty("deltaTime", TimeField(&T::deltaTime)).Hot();
  c.StaticProperty("unscaledTime", TimeField(&T::unscaledTime)).Hot();
  c.StaticProperty("unscaledDeltaTime", TimeField(&T::unscaledDeltaTime)).Hot();
  c.StaticProperty("realtimeSinceStartup", TimeField(&T::realtimeSinceStartup)).Hot();
  c.StaticProperty("fixedTime", TimeField(&T::fixedTime)).Hot();
  c.StaticProperty("frameCount", TimeField(&T::frameCount)).Hot();
  c.StaticProperty("fixedDeltaTime", TimeField(&T::fixedDeltaTime), TimeSetter(&T::fixedDeltaTime)).Hot();
  c.StaticProperty("timeScale", TimeField(&T::timeScale), TimeSetter(&T::timeScale)).Hot();
  c.StaticProperty("maximumDeltaTime", TimeField(&T::maximumDeltaTime), TimeSetter(&T::maximumDeltaTime))
      .Hot();
}

void ApplicationApi::Reflect(engine::ClassBuilder<ApplicationApi>& c) {
  using A = engine::Application;
  // The cast hands scripts a plain number rather than an enum value.
  c.StaticProperty("platform", [] { return static_cast<int>(A::platform()); });
  c.StaticProperty("isMobilePlatform", [] { return A::isMobilePlatform(); });
  c.StaticProperty("persistentDataPath", [] { return A::persistentDataPath(); });
  c.StaticProperty("dataPath", [] { return A::dataPath(); });
  c.StaticProperty("deviceModel", [] { return A::deviceModel(); });
  c.StaticProperty("deviceUniqueIdentifier", [] { return A::deviceUniqueIdentifier(); });
  c.StaticProperty("isFocused", [] { return A::isFocused(); });
  // This field lives in the world's Time, unlike its neighbours, so without a world it reads 0 and
  // ignores writes.
  c.StaticProperty("targetFrameRate", TimeField(&engine::Time::targetFrameRate),
                   TimeSetter(&engine::Time::targetFrameRate));
  c.StaticMethodFn("Quit", [] { A::Quit(); });
}

// Taking engine::Value lets scripts log anything that converts to a host value, not just strings;
// ToString makes the text.
void DebugApi::Reflect(engine::ClassBuilder<DebugApi>& c) {
  c.StaticMethodFn("Log", [](engine::Value v) { engine::Log::Info(v.ToString()); });
  c.StaticMethodFn("LogWarning", [](engine::Value v) { engine::Log::Warning(v.ToString()); });
  c.StaticMethodFn("LogError", [](engine::Value v) { engine::Log::Error(v.ToString()); });
}

void RegisterBindTypes() {
  TimeApi::StaticType();
  ApplicationApi::StaticType();
  DebugApi::StaticType();
  LoopDriver::StaticType();
  RegisterHelperTypes();
}

}  // namespace bind
