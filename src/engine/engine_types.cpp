#include "engine/engine_types.h"

#include "engine/game_object.h"

namespace engine {

void RegisterEngineTypes() {
  Object::StaticType();
  Component::StaticType();
  GameObject::StaticType();
  Transform::StaticType();
}

}  // namespace engine
