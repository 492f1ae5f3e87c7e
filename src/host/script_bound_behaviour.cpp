/*
 * Turns the parallel lists ItemList and TypeList into two script tables: one keyed by part name,
 * one numbered for red dots. CollectParts obtains the bridge and both tables first and gives up if
 * either step fails; after that, a bad entry costs only itself. PartValue decides what a single
 * part contributes, while red dots are handled in the loop because they are placed by position and
 * not by name.
 */
#include "host/script_bound_behaviour.h"

#include "engine/core/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ScriptBoundBehaviour, "Kelmora.ScriptBoundBehaviour")

namespace {

ScriptBridge::Table NewTable(ScriptBridge& bridge) {
  return bridge.Call("Utility.GetEmptyTable", {}).AsScript();
}

// What part `part` contributes for the TypeList entry `type_name`.
engine::Value PartValue(const std::string& owner, engine::GameObject& part, const std::string& type_name) {
  const engine::TypeInfo* type = engine::TypeRegistry::Instance().Find(type_name);
  // Compared before the null check below; an unknown type is null and cannot equal the address of
  // a static type, so the order does no harm.
  if (type == &engine::GameObject::StaticType()) return engine::Value(&part);
  if (!type) {
    engine::Log::WarningF("'{}': part '{}' names the unknown type '{}'", owner, part.name(), type_name);
    return engine::Value();
  }
  return engine::Value(part.GetComponent(*type));
}

}  // namespace

std::optional<ScriptBoundBehaviour::Parts> ScriptBoundBehaviour::CollectParts() {
  // Happens before the checks that may return early, so the object is renamed even when no tables
  // are handed over.
  gameObject()->set_name(ScriptName);
  ScriptBridge* bridge = ScriptBridge::Current();
  if (!bridge) {
    engine::Log::WarningF("'{}': no script state runs; its parts are not handed over", ScriptName);
    return std::nullopt;
  }
  Parts parts{bridge, nullptr, nullptr};
  try {
    parts.components = NewTable(*bridge);
    parts.redDots = NewTable(*bridge);
  } catch (const engine::BindError&) {
    // Either call may have thrown, and clearing components alone is enough to trip the check
    // below.
    parts.components = nullptr;  // a value that is not a table
  }
  if (!parts.components || !parts.redDots) {
    engine::Log::ErrorF("'{}': Utility.GetEmptyTable did not return a table", ScriptName);
    return std::nullopt;
  }
  if (TypeList.size() < ItemList.size())
    engine::Log::ErrorF("'{}': {} parts but only {} type entries; the parts without one are skipped",
                        ScriptName, ItemList.size(), TypeList.size());
  int64_t red_dots = 0;
  // Stops at the shorter list: with three parts and two type entries, only indexes 0 and 1 are
  // handled.
  for (size_t i = 0; i < ItemList.size() && i < TypeList.size(); ++i) {
    engine::GameObject* part = ItemList[i].get();
    const std::string& type = TypeList[i];
    // Tested before the missing-part check, so an absent part still uses up a number. If the first
    // of two red-dot parts is missing, position 1 gets nil and the second badge still lands at 2.
    if (type == kRedDot) {
      // Every red-dot entry takes the next position, even without a badge, so positions match
      // the template's order.
      bridge->SetIndex(parts.redDots, ++red_dots,
                       part ? engine::Value(part->GetComponent(type)) : engine::Value());
      continue;
    }
    if (!part) {
      engine::Log::WarningF("'{}': part {} is missing", ScriptName, i + 1);
      continue;
    }
    // Parts are keyed by object name, so of two parts with the same name the later one wins.
    bridge->SetField(parts.components, part->name(), PartValue(ScriptName, *part, type));
  }
  // Set after the loop, so the object itself takes this key even if a part is called "This".
  bridge->SetField(parts.components, "This", engine::Value(gameObject()));
  return parts;
}

void ScriptBoundBehaviour::Reflect(engine::ClassBuilder<ScriptBoundBehaviour>& c) {
  c.Field("ItemList", &ScriptBoundBehaviour::ItemList);
  c.Field("TypeList", &ScriptBoundBehaviour::TypeList);
  c.Field("ScriptPath", &ScriptBoundBehaviour::ScriptPath);
  c.Field("ScriptName", &ScriptBoundBehaviour::ScriptName);
}

}  // namespace Kelmora
