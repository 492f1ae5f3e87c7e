#include "battle/image_effects.h"

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "engine/core/input.h"
#include "engine/graphics/shader.h"

namespace {

using namespace Kelmora;

// Stands in for the drawing backend: records every Graphics.Blit the effect makes.
class RecordingBackend : public engine::Graphics::Backend {
 public:
  // One recorded draw. The shared pointers keep the textures alive so they can be compared after
  // the effect has let go of them; the material is held by address, for comparison alone.
  struct Step {
    std::shared_ptr<engine::Texture2D> src;
    std::shared_ptr<engine::RenderTexture> dest;
    const engine::Material* material;
    int pass;
  };
  void Blit(const std::shared_ptr<engine::Texture2D>& src, const std::shared_ptr<engine::RenderTexture>& dest,
            const engine::Material* material, int pass) override {
    steps.push_back({src, dest, material, pass});
  }
  std::vector<Step> steps;
};

class ImageEffectsTest : public battletest::BattleWorld {
 protected:
  static void SetUpTestSuite() {
    auto s = std::make_shared<engine::Shader>();
    s->set_name(DissolveBurningImageEffect::kShaderName);
    s->passes.resize(3);
    engine::Shader::Register(s);
    // Holds a reference for as long as the suite runs.
    shader_ = s;
  }
  static void TearDownTestSuite() { shader_.reset(); }
  void SetUp() override {
    BattleWorld::SetUp();
    // The backend is a member of the fixture and is installed by address, so TearDown must take it
    // out before the fixture is destroyed.
    engine::Graphics::SetBackend(&blit);
  }
  void TearDown() override {
    engine::Graphics::SetBackend(nullptr);
    BattleWorld::TearDown();
  }
  DissolveBurningImageEffect* MakeDissolve() {
    return Make("cam")->AddComponent<DissolveBurningImageEffect>();
  }
  static inline std::shared_ptr<engine::Shader> shader_;
  std::shared_ptr<engine::RenderTexture> src = std::make_shared<engine::RenderTexture>(64, 32, 0);
  // Stays null throughout; the tests just check that it is handed on as the target.
  std::shared_ptr<engine::RenderTexture> dest;
  RecordingBackend blit;
};

TEST_F(ImageEffectsTest, ProgressAndParamsFollowTheBurnDirection) {
  auto* d = MakeDissolve();
  ASSERT_TRUE(d->enabled());
  struct Case {
    int vertical;
    float progress, expected, params_x;
  };
  // The sign of vertical picks the direction: the same progress of 1 ends at 3.5 one way and 3.4
  // the other, and the x parameter differs too. The y parameter is 0.4 in all three cases.
  for (auto c : {Case{1, 1, 3.5f, 0.7f}, Case{-1, 1, 3.4f, 0.35f}, Case{0, 0.5f, 1.4f, 0.35f}}) {
    d->vertical = c.vertical;
    d->progress = c.progress;
    d->OnRenderImage(src, dest);
    EXPECT_NEAR(d->mtrl->GetFloat("_Progress"), c.expected, 1e-5) << c.vertical;
    EXPECT_FLOAT_EQ(d->mtrl->GetColor("_Params").r, c.params_x);
    EXPECT_FLOAT_EQ(d->mtrl->GetColor("_Params").g, 0.4f);
  }
  d->type = DissolveType::Type2;
  d->progress2 = 1;
  // The three renders above were recorded as well, so they are dropped before counting the one of
  // Type2.
  blit.steps.clear();
  d->OnRenderImage(src, dest);
  EXPECT_FLOAT_EQ(d->mtrl->GetFloat("_Progress2"), 6.5f);
  ASSERT_EQ(blit.steps.size(), 1u);
  EXPECT_EQ(blit.steps[0].pass, 2);
}

TEST_F(ImageEffectsTest, LeftOrRightGoesThroughTwoPassesAndOneReleasedTemporary) {
  auto* d = MakeDissolve();
  d->leftOrRight = true;
  d->OnRenderImage(src, dest);
  ASSERT_EQ(blit.steps.size(), 2u);
  EXPECT_EQ(blit.steps[0].pass, 0);
  EXPECT_EQ(blit.steps[1].pass, 1);
  // Pass 1 reads what pass 0 wrote. The cast brings both sides to the same pointer type.
  EXPECT_EQ(blit.steps[1].src, std::static_pointer_cast<engine::Texture2D>(blit.steps[0].dest));
  EXPECT_EQ(blit.steps[1].dest, dest);
  EXPECT_EQ(blit.steps[0].material, d->mtrl.get());
  // Released the same frame: the pool hands the same texture out again.
  auto again = engine::RenderTexture::GetTemporary(64, 32);
  EXPECT_EQ(again, blit.steps[0].dest);
  // Taken just for the comparison, so it goes back to the pool.
  engine::RenderTexture::ReleaseTemporary(again);
}

TEST_F(ImageEffectsTest, AScreenshotFreezesTheNextPictureWithTheHiddenObjectsShown) {
  auto* d = MakeDissolve();
  auto* label = Make("label");
  label->SetActive(false);
  d->hideAfterRenderScreenshot.emplace_back(label);
  d->RenderScreenshot();
  // The picture passed here was drawn while the label was hidden, so this call only shows the
  // label and takes no screenshot yet.
  d->OnRenderImage(src, dest);
  EXPECT_TRUE(label->activeSelf());
  EXPECT_EQ(d->screenshotRT, nullptr);
  // The next frame is the first that can contain the label; the call after it takes the copy and
  // hides the label again.
  Frames(1);
  d->OnRenderImage(src, dest);
  ASSERT_NE(d->screenshotRT, nullptr);
  EXPECT_EQ(d->screenshotRT->width(), 64);
  EXPECT_FALSE(label->activeSelf());
  // A source of another size and address, so that the frozen picture and the live one can't be
  // mistaken for each other.
  auto other = std::make_shared<engine::RenderTexture>(8, 8, 0);
  d->OnRenderImage(other, dest);
  EXPECT_EQ(d->mtrl->GetTexture("_SrcTex"), std::static_pointer_cast<engine::Texture2D>(d->screenshotRT));
  // The frozen picture was copied (no material) into the screenshot, and the sweep reads the live one.
  ASSERT_GE(blit.steps.size(), 3u);
  EXPECT_EQ(blit.steps[blit.steps.size() - 3].dest, d->screenshotRT);
  EXPECT_EQ(blit.steps[blit.steps.size() - 3].material, nullptr);
  EXPECT_EQ(blit.steps.back().src, std::static_pointer_cast<engine::Texture2D>(other));
  // A later screenshot of another size reuses the texture at the new size.
  auto first = d->screenshotRT;
  d->RenderScreenshot();
  d->OnRenderImage(other, dest);
  Frames(1);
  d->OnRenderImage(other, dest);
  // The texture object is the same, but its width has gone from 64 to 8.
  EXPECT_EQ(d->screenshotRT, first);
  EXPECT_EQ(d->screenshotRT->width(), 8);
}

TEST_F(ImageEffectsTest, WithoutAWorkingShaderTheBurnDisablesItselfAndPassesThrough) {
  // A shader of that name whose program this GL cannot build stands in front of the built-in one.
  auto broken = std::make_shared<engine::Shader>();
  broken->set_name(DissolveBurningImageEffect::kShaderName);
  broken->passes.resize(3);
  engine::Shader::Register(broken);
  // Turns down the broken shader by its address and accepts any other.
  engine::Shader::SetSupportCheck([b = broken.get()](const engine::Shader& s) { return &s != b; });
  auto* d = MakeDissolve();
  // The check matters only while the component is being added, so it is lifted at once and does
  // not reach other tests.
  engine::Shader::SetSupportCheck(nullptr);
  EXPECT_FALSE(d->enabled());
  d->OnRenderImage(src, dest);
  ASSERT_EQ(blit.steps.size(), 1u);
  // Pass -1 here marks the plain copy, so the picture still arrives with the effect off.
  EXPECT_EQ(blit.steps[0].pass, -1);
  broken.reset();
  // Registers a working shader under the same name again, since the tests share it and may run
  // after this one.
  SetUpTestSuite();
}

TEST_F(ImageEffectsTest, WaterReflectionSizeAndQuad) {
  engine::Screen::SetSize(1920, 1080);
  auto* target_go = Make("Main Camera");
  auto* target = target_go->AddComponent<engine::Camera>();
  target->orthographicSize = 5;
  auto* water_go = Make("water");
  // Inactive until the camera, quality and map are set, because activation checks them and builds
  // the plane.
  water_go->SetActive(false);
  auto* water = water_go->AddComponent<WaterFX>();
  water->m_targetCamera = target;
  water->m_qualityLevel = QualityLevel::E_MEDIUM;
  water->m_displacementMap1 = std::make_shared<engine::Texture2D>(4, 4);
  water_go->SetActive(true);
  ASSERT_NE(water->m_waterPlane, nullptr);
  // Medium quality takes a quarter of each side: 1920 / 4 = 480 and 1080 / 4 = 270.
  EXPECT_EQ(water->m_waterPlane->width(), 480);
  EXPECT_EQ(water->m_waterPlane->height(), 270);
  EXPECT_TRUE(log->Contains("Water effect added but no displacement map 2 set."));
  EXPECT_FALSE(log->Contains("Water effect added but no displacement map 1 set."));
  ASSERT_EQ(water->m_uvs.size(), 4u);
  // Copied into pairs, which a vector can compare and print as a whole.
  std::vector<std::pair<float, float>> uvs;
  for (auto uv : water->m_uvs) uvs.push_back({uv.x, uv.y});
  EXPECT_EQ(uvs, (std::vector<std::pair<float, float>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // Two triangles that share the edge from corner 1 to corner 3 and together cover the quad.
  EXPECT_EQ(water->m_triangles, (std::vector<int>{0, 1, 3, 1, 2, 3}));
  EXPECT_FLOAT_EQ(water->m_vertices[0].y, 6);  // 5 x 1.2
  // The material values and the camera's target are read after a frame has run.
  Frames(1);
  EXPECT_FLOAT_EQ(water->m_screenQuadMat->GetFloat("_xPositionOffset"), 1);
  EXPECT_FLOAT_EQ(water->m_screenQuadMat->GetFloat("_WaterHeight"), 0.5f);
  EXPECT_EQ(water->m_cameraComponent->targetTexture, water->m_waterPlane);
  auto* plane = world->Find("WaterPlane");
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->transform()->parent(), water_go->transform());
}

TEST_F(ImageEffectsTest, WaterWithoutTargetLogsAndStaysIdle) {
  // Added to an active object, so the missing camera is reported straight away.
  auto* water = Make("water")->AddComponent<WaterFX>();
  EXPECT_TRUE(log->Contains("Water effect added but no target camera set.", engine::LogLevel::Error));
  Frames(2);
  EXPECT_EQ(water->m_waterPlane, nullptr);
}

TEST_F(ImageEffectsTest, HeroMaskFollowsItsTexture) {
  auto* go = Make("portrait");
  go->SetActive(false);
  auto* image = go->AddComponent<engine::Image>();
  auto* mask = go->AddComponent<HeroHeadMask>();
  mask->MaskTexture = std::make_shared<engine::Texture2D>(2, 2);
  go->SetActive(true);
  EXPECT_EQ(image->material, mask->Mat);
  EXPECT_EQ(mask->Mat->name(), "HeroMask");
  auto next = std::make_shared<engine::Texture2D>(4, 4);
  // Swapped while running: the next frame has to pass the new texture on to the material.
  mask->MaskTexture = next;
  Frames(1);
  EXPECT_EQ(mask->Mat->GetTexture("_Mask"), next);
}

}  // namespace
