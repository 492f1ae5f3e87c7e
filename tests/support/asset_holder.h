#pragma once
// A component whose fields hold assets, for templates and scenes in tests.
#include "engine/assets/assets.h"
#include "engine/core/component.h"

namespace testsupport {

class AssetHolder : public engine::Component {
  ENGINE_OBJECT(AssetHolder, engine::Component)

 public:
  std::shared_ptr<engine::Sprite> sprite, banner;
  std::shared_ptr<engine::Template> nested;
  static void Reflect(engine::ClassBuilder<AssetHolder>& c) {
    c.Field("sprite", &AssetHolder::sprite);
    c.Field("banner", &AssetHolder::banner);
    c.Field("nested", &AssetHolder::nested);
  }
};

}  // namespace testsupport

inline const engine::TypeInfo& testsupport::AssetHolder::StaticType() {
  static const engine::TypeInfo& info = engine::TypeRegistry::Instance().Register<AssetHolder>("AssetHolder");
  return info;
}

namespace testsupport {
// Known by name before any template of a test names it.
inline const bool kAssetHolderRegistered = (AssetHolder::StaticType(), true);
}  // namespace testsupport
