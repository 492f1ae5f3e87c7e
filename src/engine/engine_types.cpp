#include "engine/engine_types.h"

#include "engine/animation.h"
#include "engine/animator.h"
#include "engine/dictionary.h"
#include "engine/game_object.h"
#include "engine/texture.h"
#include "engine/ui.h"

namespace engine {

void RegisterEngineTypes() {
  Object::StaticType();
  Component::StaticType();
  GameObject::StaticType();
  Transform::StaticType();
  Canvas::StaticType();
  Image::StaticType();
  Texture2D::StaticType();
  Dictionary::StaticType();
  Sprite::StaticType();
  Animation::StaticType();
  Animator::StaticType();
}

}  // namespace engine
