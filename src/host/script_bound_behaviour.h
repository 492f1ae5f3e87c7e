#pragma once
// The part lists that windows and items share: a template names its parts and what to take from
// each, and the component hands them to the script class named by ScriptName.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "host/script_bridge.h"

namespace Kelmora {

class ScriptBoundBehaviour : public engine::Component {
  ENGINE_OBJECT(ScriptBoundBehaviour, engine::Component)

 public:
  // The TypeList entry that collects red dots; "GameObject" takes the part itself, any other
  // type name the part's component of that type.
  static constexpr const char* kRedDot = "RedDot";

  std::vector<engine::Handle<engine::GameObject>> ItemList;
  std::vector<std::string> TypeList;
  std::string ScriptPath;  // for the template's authors; not read
  std::string ScriptName;

  struct Parts {
    ScriptBridge* bridge = nullptr;
    ScriptBridge::Table components;
    ScriptBridge::Table redDots;
  };
  // Renames the object to ScriptName and fills the two tables; nothing when no script state
  // runs or the tables cannot be had (logged).
  std::optional<Parts> CollectParts();

  static void Reflect(engine::ClassBuilder<ScriptBoundBehaviour>& c);
};

}  // namespace Kelmora
