#pragma once
// The component on an atlas template: its sprites, looked up by name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/component.h"

namespace Kelmora {

class UIDynamic : public engine::Component {
  ENGINE_OBJECT(UIDynamic, engine::Component)

 public:
  std::string Tag;
  std::vector<std::shared_ptr<engine::Texture2D>> Atlas;
  std::vector<std::shared_ptr<engine::Sprite>> Sprites;
  std::map<std::string, std::shared_ptr<engine::Sprite>> _LookUp;

  void Generate();
  // Null (logged) when the atlas has no sprite of that name.
  std::shared_ptr<engine::Sprite> Get(const std::string& key);

  static void Reflect(engine::ClassBuilder<UIDynamic>& c);
};

}  // namespace Kelmora
