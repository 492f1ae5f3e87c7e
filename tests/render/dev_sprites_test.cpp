// A development start's sprite references: the script folder's images with their settings, else
// content routes (an image, or a sprite file naming its texture by route, as bundles read them).
#include "app/dev_sprites.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/texture.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"
#include "engine/scene/scene_data.h"
#include "engine/ui/ui.h"
#include "support/content.h"

namespace {

class DevSpritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("textures/panel.png", testsupport::Png(8, 8, 10));
    dir.write("textures/panel.sprite.json", R"({"pixelsPerUnit": 40})");
    dir.write("content/Battle/Images/card.png", testsupport::Png(10, 14, 20));
    dir.write("content/Battle/Sprites/card.sprite.json",
              R"({"texture": {"asset": "Battle/Images/card", "kind": "texture"}, "pixelsPerUnit": 50,
                  "pivot": [0.5, 0], "border": [1, 2, 3, 4]})");
    dir.write("content/Battle/Sprites/broken.sprite.json", R"({"texture": {"asset": "Battle/Images/none"}})");
    // The script folder's own file wins over a content route of the same name.
    dir.write("content/textures/panel.png", testsupport::Png(4, 4, 30));
    app::InstallDevSpriteResolver(dir.str());
  }
  void TearDown() override { engine::SceneData::SetAssetResolver(nullptr); }
  // What template data naming the reference gets, as a sprite field and as a texture field.
  std::shared_ptr<engine::Sprite> SpriteOf(const std::string& name) {
    auto* go = engine::SceneData::Instantiate(world, Object("engine.SpriteRenderer", "sprite", name, ""));
    return go->GetComponent<engine::SpriteRenderer>()->sprite;
  }
  std::shared_ptr<engine::Texture2D> TextureOf(const std::string& name) {
    auto* go = engine::SceneData::Instantiate(world, Object("engine.RawImage", "texture", name, "texture"));
    return go->GetComponent<engine::RawImage>()->texture;
  }
  static nlohmann::json Object(const char* type, const char* field, const std::string& name,
                               const char* kind) {
    nlohmann::json ref = {{"asset", name}};
    if (*kind) ref["kind"] = kind;
    return {{"name", "Probe"}, {"components", {{{"type", type}, {"fields", {{field, ref}}}}}}};
  }
  testsupport::TempDir dir;
  engine::World world;
};

TEST_F(DevSpritesTest, ContentSpriteFilesReadTheirTextureAndSettingsByRoute) {
  auto sprite = SpriteOf("Battle/Sprites/card");
  ASSERT_TRUE(sprite);
  EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 50);
  EXPECT_FLOAT_EQ(sprite->pivot.y, 0);
  EXPECT_FLOAT_EQ(sprite->border[3], 4);
  EXPECT_FLOAT_EQ(sprite->rect.width, 10);
  // The image's own sprite and the texture reference share the sprite file's texture.
  auto image = SpriteOf("Battle/Images/card");
  ASSERT_TRUE(image);
  EXPECT_FLOAT_EQ(image->pixelsPerUnit, 100);
  EXPECT_EQ(image->texture, sprite->texture);
  EXPECT_EQ(TextureOf("Battle/Sprites/card"), sprite->texture);
  EXPECT_EQ(TextureOf("Battle/Images/card"), sprite->texture);
}

TEST_F(DevSpritesTest, TheScriptFolderWinsAndBadNamesStayUnresolved) {
  auto panel = SpriteOf("textures/panel");
  ASSERT_TRUE(panel);
  EXPECT_FLOAT_EQ(panel->pixelsPerUnit, 40);
  EXPECT_EQ(panel->texture->width(), 8);
  for (const char* bad :
       {"Battle/Sprites/broken", "Battle/Sprites/none", "../content/Battle/Images/card", "/etc/passwd", ""})
    EXPECT_FALSE(SpriteOf(bad)) << bad;
}

}  // namespace
