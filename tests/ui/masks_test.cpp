/*
 * Tests the components that fit the camera and canvas to the screen, position the hole in an
 * overlay, and swap or change the materials of images. Each is triggered by being added or
 * activated, by a method call or by a world step, and the results are then read from component
 * fields or material properties. Where a component does its work on activation, the object is kept
 * inactive until its fields are set. The screen size is static, so the fitting tests clear it at
 * their end.
 */
#include "ui/masks.h"

#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui_layout.h"

namespace {

using engine::Vector2;

class MasksTest : public ::testing::Test {
 protected:
  // Declared before world, which is constructed from it.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
};

struct FitCase {
  int w, h;
  float ortho;     // the camera's size afterwards
  Vector2 canvas;  // the canvas's size afterwards
};

// A root canvas and a camera of size 3.75 with a resolution fitter.
class FitTest : public MasksTest {
 protected:
  void Build() {
    canvas_go = world.CreateGameObject("Canvas");
    canvas_go->AddComponent<engine::RectTransform>();
    canvas = canvas_go->AddComponent<engine::Canvas>();
    auto* cam_go = world.CreateGameObject("Camera");
    cam = cam_go->AddComponent<engine::Camera>();
    // Set before the fitter is added, because the fitter starts from the size it finds. The
    // parameterised test runs no frame after Build, so the camera must be fitted by then.
    cam->orthographicSize = 3.75f;
    cam_go->AddComponent<Kelmora::UIResolutionFitter>();
  }
  // The camera's size, and the canvas's size through its layout on the case's screen.
  void ExpectFitted(const FitCase& c) {
    EXPECT_NEAR(cam->orthographicSize, c.ortho, 1e-4);
    // The canvas gets its size only when it is laid out, so this has to run before sizeDelta is
    // read.
    engine::LayoutRootCanvas(*canvas, {static_cast<float>(c.w), static_cast<float>(c.h)});
    auto size = canvas_go->GetComponent<engine::RectTransform>()->sizeDelta();
    EXPECT_NEAR(size.x, c.canvas.x, 1e-2);
    EXPECT_NEAR(size.y, c.canvas.y, 1e-2);
  }
  engine::GameObject* canvas_go = nullptr;
  engine::Canvas* canvas = nullptr;
  engine::Camera* cam = nullptr;
};

class ResolutionFitTest : public FitTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(ResolutionFitTest, NarrowScreensWidenTheCameraAndWideOnesSizeTheCanvas) {
  const FitCase& c = GetParam();
  // The size must be known before Build adds the fitter.
  engine::Screen::SetSize(c.w, c.h);
  Build();
  ExpectFitted(c);
  engine::Screen::SetSize(0, 0);
}

// The numbers follow from 1334 x 750. Narrower screens keep its width in view: 2048 x 1536 has the
// ratio 1.3333, so the camera size is 3.75 * 1.77867 / 1.3333 = 5.0025. 1920 x 1080 is just barely
// narrower and gives 3.7519. Wider screens keep 3.75 and set the canvas to 750 high and 95% of the
// matching width: 2340 * 750 / 1080 = 1625, times 0.95 = 1543.75.
INSTANTIATE_TEST_SUITE_P(Screens, ResolutionFitTest,
                         ::testing::Values(FitCase{1920, 1080, 3.7519f, {1920, 1080}},  // left alone
                                           FitCase{2048, 1536, 5.0025f, {2048, 1536}},
                                           FitCase{2340, 1080, 3.75f, {2340.0f * 750 / 1080 * 0.95f, 750}},
                                           FitCase{1334, 750, 3.75f, {1334, 750}}));

// A window resized while the game runs: each size is fitted on the next frame as if it had been the
// first, and what the other case set goes back (the camera's size, the canvas's own size).
TEST_F(FitTest, AResizedWindowIsFittedAgainAndTheOtherCasesChangesAreUndone) {
  engine::Screen::SetSize(1334, 750);
  Build();
  world.Step(*clock, 0);
  const FitCase steps[] = {
      {2048, 1536, 5.0025f, {2048, 1536}},                       // narrow: the camera widens
      {2340, 1080, 3.75f, {2340.0f * 750 / 1080 * 0.95f, 750}},  // wide: camera back, canvas sized
      {1920, 1080, 3.7519f, {1920, 1080}},                       // narrow again: canvas freed
      {1334, 750, 3.75f, {1334, 750}},
  };
  // The fitter is the same one throughout, so each step starts from what the last one left and
  // shows whether that was undone.
  for (const FitCase& c : steps) {
    engine::Screen::SetSize(c.w, c.h);
    world.Step(*clock, 1.0 / 30);
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    ExpectFitted(c);
  }
  // A camera size the scripts set is theirs: a resize to a wide screen leaves it.
  engine::Screen::SetSize(2048, 1536);
  world.Step(*clock, 1.0 / 30);
  // The fitter had set 5.0025 for the narrow screen. The size no longer has that value, so going
  // wide must not put 3.75 back.
  cam->orthographicSize = 7;
  engine::Screen::SetSize(2340, 1080);
  world.Step(*clock, 1.0 / 30);
  EXPECT_FLOAT_EQ(cam->orthographicSize, 7);
  engine::Screen::SetSize(0, 0);
}

TEST_F(MasksTest, GuideMaskShowsOneOverlayAndSizesTheRectangularHole) {
  auto* guide_go = world.CreateGameObject("Guide");
  auto* rect = world.CreateGameObject("Rect", guide_go->transform());
  auto* sr = rect->AddComponent<engine::SpriteRenderer>();
  sr->set_sharedMaterial(std::make_shared<engine::Material>("Overlay"));
  auto* rm = rect->AddComponent<Kelmora::RectMask>();
  // Already set when the component is added, before any step.
  EXPECT_EQ(sr->sortingLayerName, "UI");
  EXPECT_EQ(sr->sortingOrder, 8000);
  auto* circle = world.CreateGameObject("Circle", guide_go->transform());
  circle->AddComponent<Kelmora::CircleMask>();
  auto* normal = world.CreateGameObject("Normal", guide_go->transform());
  auto* guide = guide_go->AddComponent<Kelmora::GuideMask>();
  guide->RectMask = engine::Handle<engine::GameObject>(rect);
  guide->CircleMask = engine::Handle<engine::GameObject>(circle);
  guide->NormalMask = engine::Handle<engine::GameObject>(normal);

  // The three objects all start active, so showing one also has to switch the other two off. XRate
  // is the width over the height, 200 / 100 = 2. The z of 7 is dropped.
  guide->ShowRectMask({200, 100}, {1.5f, -2, 7});
  EXPECT_TRUE(rect->activeSelf());
  EXPECT_FALSE(circle->activeSelf());
  EXPECT_FALSE(normal->activeSelf());
  EXPECT_FLOAT_EQ(rm->Size, 1.6f);
  EXPECT_FLOAT_EQ(rm->XRate, 2);
  EXPECT_FLOAT_EQ(rect->transform()->position().x, 1.5f);
  EXPECT_FLOAT_EQ(rect->transform()->localPosition().z, 0);
  // The step is what writes the hole into the material.
  world.Step(*clock, 0);
  // s = 20 / 1.6 = 12.5: scale (6.25, 12.5), offset (s - 1) * -0.5 with the mask at the origin.
  const auto* v = sr->sharedMaterial()->Find(engine::Shader::PropertyToID("_Mask"));
  ASSERT_NE(v, nullptr);
  // XRate divides only the horizontal scale, 12.5 / 2 = 6.25. The offsets are then (6.25 - 1) *
  // -0.5 = -2.625 and (12.5 - 1) * -0.5 = -5.75. The object's own position of (1.5, -2) does not
  // enter into them.
  EXPECT_FLOAT_EQ(v->tex.scale.x, 6.25f);
  EXPECT_FLOAT_EQ(v->tex.scale.y, 12.5f);
  EXPECT_FLOAT_EQ(v->tex.offset.x, -2.625f);
  EXPECT_FLOAT_EQ(v->tex.offset.y, -5.75f);

  guide->ShowCircleMask(123, {0, 0, 0});
  EXPECT_TRUE(circle->activeSelf());
  EXPECT_FALSE(rect->activeSelf());
  auto* cm = circle->GetComponent<Kelmora::CircleMask>();
  EXPECT_FLOAT_EQ(cm->Size, 1);
  EXPECT_FLOAT_EQ(cm->Rate, 0.67f);
  guide->ShowNormalMask();
  EXPECT_TRUE(normal->activeSelf());
  EXPECT_FALSE(circle->activeSelf());
}

TEST_F(MasksTest, TheMaskPositionShiftsTheHoleAgainstTheScale) {
  auto* go = world.CreateGameObject("Circle");
  // Kept inactive so that the mask first runs with its position and size in place; no step
  // follows, so activation alone has to write the material.
  go->SetActive(false);
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->set_sharedMaterial(std::make_shared<engine::Material>("Overlay"));
  auto* cm = go->AddComponent<Kelmora::CircleMask>();
  cm->MaskPos = {2, -1, 0};
  cm->Size = 5;  // scale 20 / 5 / 1 = 4
  go->SetActive(true);
  const auto* v = sr->sharedMaterial()->Find(engine::Shader::PropertyToID("_Mask"));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->tex.scale.x, 4);
  // -1.5 is (4 - 1) * -0.5, the offset of a centred hole. The position then takes off (2 / 5 *
  // 3.75) / 4 = 0.375, giving -1.875. The y of -1 works the other way and gives -1.3125.
  EXPECT_FLOAT_EQ(v->tex.offset.x, -1.5f - (2.0f / 5 * 3.75f) / 4);
  EXPECT_FLOAT_EQ(v->tex.offset.y, -1.5f + (1.0f / 5 * 3.75f) / 4);
}

TEST_F(MasksTest, GrayOutMakesANewMaterialEachTimeAndSwitchesItsModel) {
  auto* go = world.CreateGameObject("Icon");
  auto* image = go->AddComponent<engine::Image>();
  auto* gray = go->AddComponent<Kelmora::ImageGray>();
  gray->TurnGray(true);
  // Holding the first material keeps it alive, so the later comparison cannot be fooled by a new
  // one at the same address.
  auto first = image->material;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->shaderName, "Unlit/ImageGreyShader");
  EXPECT_EQ(first->name(), "grayMat");
  // -1 is neither of the values written, so a property that was left unset does not pass for 0 or
  // 1. Gray is model 0 and normal is model 1.
  EXPECT_FLOAT_EQ(first->GetFloat("_Model", -1), 0);
  auto to = first->GetColor("_ToColor");
  EXPECT_FLOAT_EQ(to.g, 0.707f);
  gray->TurnGray(false);
  EXPECT_NE(image->material, first);
  EXPECT_FLOAT_EQ(image->material->GetFloat("_Model", -1), 1);
  // With a material the head and mask switches write into it.
  auto kept = image->material;
  gray->TurnHeadColor(true);
  EXPECT_EQ(image->material, kept);
  // The head switch turned on selects model 0, the same as TurnGray(true), but in the material
  // already there.
  EXPECT_FLOAT_EQ(kept->GetFloat("_Model", -1), 0);
  gray->TurnMaskGray(true);
  EXPECT_FLOAT_EQ(kept->GetFloat("_Gray", -1), 1);
  gray->TurnMaskGray(false);
  EXPECT_FLOAT_EQ(kept->GetFloat("_Gray", -1), 0);
  // Without one they gray the image out instead.
  image->material = nullptr;
  gray->TurnMaskGray(true);
  ASSERT_TRUE(image->material);
  EXPECT_EQ(image->material->shaderName, "Unlit/ImageGreyShader");
}

TEST_F(MasksTest, SpriteGrayWritesTheRenderersOwnMaterial) {
  auto* go = world.CreateGameObject("Sprite");
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  auto* gray = go->AddComponent<Kelmora::ImageGray>();
  gray->TurnSpriteGray(true);  // no material: nothing
  auto shared = std::make_shared<engine::Material>("Unlit/ImageGreyShader");
  sr->set_sharedMaterial(shared);
  gray->TurnSpriteGray(true);
  // material() is the renderer's own copy, so the change must appear here and not in the shared
  // material checked below.
  EXPECT_FLOAT_EQ(sr->material()->GetFloat("_Model", -1), 0);
  EXPECT_FLOAT_EQ(sr->material()->GetColor("_ToColor").r, 0.22f);
  EXPECT_EQ(shared->Find(engine::Shader::PropertyToID("_Model")), nullptr);  // others keep the shared one
}

TEST_F(MasksTest, RevertGivesTheImageAFreshInvertingMaterial) {
  auto* go = world.CreateGameObject("Icon");
  auto* image = go->AddComponent<engine::Image>();
  auto* rc = go->AddComponent<Kelmora::UIRevertColor>();
  // The component finds the image on its own object when added, so the image has to be there
  // first.
  EXPECT_EQ(rc->Image.get(), image);
  rc->Revert();
  auto first = image->material;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->shaderName, "Custom/UI/RevertColor");
  rc->CloneSelfMaterial();
  EXPECT_NE(image->material, first);
}

TEST_F(MasksTest, PortraitMasksFollowTheSpritesAreaOfItsAtlasAndKeepTheLastWithoutOne) {
  auto atlas = std::make_shared<engine::Texture2D>(512, 256);
  auto mask = std::make_shared<engine::Texture2D>(4, 4);
  auto sprite = engine::Sprite::Create(atlas, "head");
  sprite->rect = {128, 64, 64, 32};
  auto* go = world.CreateGameObject("Head");
  // Inactive until the image and the mask texture are assigned, so the component starts with both.
  go->SetActive(false);
  auto* image = go->AddComponent<engine::Image>();
  image->sprite = sprite;
  auto* m = go->AddComponent<Kelmora::UIMaskPosRC>();
  m->Image = engine::Handle<engine::Image>(image);
  m->Mask = mask;
  go->SetActive(true);
  world.Step(*clock, 0);
  auto mat = image->material;
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->shaderName, "Unlit/HeroHeadMaskRC");
  EXPECT_EQ(mat->GetTexture("_Mask"), mask);
  // Each value is a share of the atlas: width 64 / 512 = 0.125, height 32 / 256 = 0.125, x 128 /
  // 512 = 0.25 and y 64 / 256 = 0.25.
  EXPECT_FLOAT_EQ(mat->GetFloat("_w_rate"), 0.125f);
  EXPECT_FLOAT_EQ(mat->GetFloat("_h_rate"), 0.125f);
  EXPECT_FLOAT_EQ(mat->GetFloat("_x_offset"), 0.25f);
  EXPECT_FLOAT_EQ(mat->GetFloat("_y_offset"), 0.25f);
  // Without a sprite there is no area to compute from; the step must neither fail nor reset the
  // values already in the material.
  image->sprite = nullptr;
  world.Step(*clock, 0.1);
  EXPECT_FLOAT_EQ(mat->GetFloat("_x_offset"), 0.25f);
}

}  // namespace
