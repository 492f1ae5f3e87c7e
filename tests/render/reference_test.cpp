// Small scenes drawn headless and compared with reference images.
#include <cmath>

#include "engine/core/log.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui_text.h"
#include "render/font.h"
#include "render/render_fixture.h"
#include "render/text_layout.h"

namespace render_test {
namespace {

using engine::Color;

const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1}, kYellow{1, 1, 0, 1};

TEST_F(RenderTest, SlicedImageKeepsItsBorderUnscaled) {
  auto* canvas = MakeCanvas();
  auto sprite = SpriteOf(Framed(16, 16, 4, kRed, kBlue), 4);
  auto* img = ImageAt(canvas->gameObject(), "Panel", {0, 0}, {100, 40}, kWhite, sprite);
  img->type = engine::ImageType::Sliced;
  Draw(120, 60);
  // The red frame stays 4 pixels wide on every side, the blue centre stretches.
  EXPECT_EQ(At(11, 30).r, 255);   // left frame
  EXPECT_EQ(At(22, 30).b, 255);   // the stretched centre
  EXPECT_EQ(At(108, 30).r, 255);  // right frame
  EXPECT_EQ(At(60, 11).r, 255);   // top frame
  EXPECT_EQ(At(60, 22).b, 255);
  ExpectMatchesReference("sliced");
}

TEST_F(RenderTest, UiImagesHonourTheSpritesPixelsPerUnit) {
  struct Case {
    float pixels_per_unit;
    int border_px;    // the 10-pixel frame on screen
    float native_px;  // SetNativeSize of the 30-pixel sprite
  };
  for (Case c : {Case{100, 10, 30}, Case{200, 5, 15}, Case{50, 20, 60}}) {
    SCOPED_TRACE(c.pixels_per_unit);
    world = std::make_unique<engine::World>(clock);
    auto* canvas = MakeCanvas();
    auto sprite = SpriteOf(Framed(30, 30, 10, kRed, kBlue), 10);
    sprite->pixelsPerUnit = c.pixels_per_unit;
    auto* img = ImageAt(canvas->gameObject(), "Panel", {0, 0}, {100, 50}, kWhite, sprite);
    img->type = engine::ImageType::Sliced;
    Draw(120, 70);
    // The rectangle's left edge is x 10: red for the border's width, then the blue centre (the
    // first column more blue than red, as linear filtering blends the seam).
    int first_blue = 10;
    while (first_blue < 60 && At(first_blue, 35).r >= 128) ++first_blue;
    EXPECT_EQ(first_blue, 10 + c.border_px);
    EXPECT_EQ(At(10, 35).r, 255);
    if (c.pixels_per_unit == 200) ExpectMatchesReference("sliced_ppu200");
    img->SetNativeSize();
    EXPECT_EQ(img->rectTransform()->rect().width, c.native_px);
    EXPECT_EQ(img->rectTransform()->rect().height, c.native_px);
  }
}

TEST_F(RenderTest, TiledImagesRepeatAtTheSpriteSize) {
  auto* canvas = MakeCanvas();
  // A 10x10 sprite, red with a green left column, tiled into 25x10: copies at x 0, 10 and a cut 20.
  std::vector<uint8_t> px(10 * 10 * 4);
  for (int i = 0; i < 100; ++i) {
    bool edge = i % 10 == 0;
    px[i * 4] = edge ? 0 : 255, px[i * 4 + 1] = edge ? 255 : 0, px[i * 4 + 2] = 0, px[i * 4 + 3] = 255;
  }
  auto tex = std::make_shared<engine::Texture2D>();
  tex->SetPixels(10, 10, px);
  auto* img = ImageAt(canvas->gameObject(), "Tiles", {0, 0}, {25, 10}, kWhite, SpriteOf(tex));
  img->type = engine::ImageType::Tiled;
  Draw(45, 20);
  for (int x : {10, 20, 30}) EXPECT_GT(At(x, 10).g, 200) << x;  // each copy's green column
  EXPECT_EQ(At(15, 10).r, 255);
  EXPECT_EQ(At(34, 10).r, 255);  // the cut copy
  EXPECT_EQ(At(36, 10).r, 0);    // outside the rectangle
}

TEST_F(RenderTest, FilledImagesCoverTheirShare) {
  auto* canvas = MakeCanvas();
  auto sprite = SpriteOf(Solid(8, 8, kWhite));
  struct Case {
    engine::FillMethod method;
    int origin;
    float amount;
    bool clockwise;
  } cases[] = {
      {engine::FillMethod::Horizontal, 0, 0.25f, true}, {engine::FillMethod::Vertical, 1, 0.5f, true},
      {engine::FillMethod::Radial90, 0, 0.5f, true},    {engine::FillMethod::Radial180, 0, 0.5f, false},
      {engine::FillMethod::Radial360, 2, 0.75f, true},  {engine::FillMethod::Radial360, 0, 0.3f, false}};
  float x = -125;
  for (const auto& c : cases) {
    auto* img = ImageAt(canvas->gameObject(), "Fill", {x, 0}, {40, 40}, kGreen, sprite);
    img->type = engine::ImageType::Filled;
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillAmount = c.amount;
    img->fillClockwise = c.clockwise;
    x += 50;
  }
  Draw(300, 60);
  // Horizontal 25% from the left: the image spans x 5..45.
  EXPECT_EQ(At(8, 30).g, 255);
  EXPECT_EQ(At(20, 30).g, 0);
  // Radial 360 from the top, 75% clockwise: the top-left quarter stays empty.
  EXPECT_EQ(At(205 + 10, 10 + 10).g, 0);
  EXPECT_EQ(At(205 + 30, 10 + 10).g, 255);
  ExpectMatchesReference("filled");
}

TEST_F(RenderTest, MasksClipTheirChildren) {
  auto* canvas = MakeCanvas();
  // Left: a rectangle mask; right: a sprite mask whose sprite is a ring (transparent centre).
  auto* rect_mask = Element(canvas->gameObject(), "RectMask", {-40, 0}, {30, 30});
  rect_mask->gameObject()->AddComponent<engine::RectMask2D>();
  ImageAt(rect_mask->gameObject(), "Big", {10, 10}, {60, 60}, kRed);
  auto* sprite_mask = ImageAt(canvas->gameObject(), "SpriteMask", {40, 0}, {40, 40}, kWhite,
                              SpriteOf(Framed(20, 20, 5, kWhite, {0, 0, 0, 0})));
  sprite_mask->gameObject()->AddComponent<engine::Mask>()->showMaskGraphic = false;
  ImageAt(sprite_mask->gameObject(), "Inside", {0, 0}, {60, 60}, kBlue);
  // Drawn after the mask: not clipped.
  ImageAt(canvas->gameObject(), "After", {0, -25}, {10, 10}, kYellow);
  Draw(160, 80);
  EXPECT_EQ(At(80 - 40, 40).r, 255);          // inside the rect mask
  EXPECT_EQ(At(80 - 40 + 20, 40 - 20).r, 0);  // the big image's part outside it
  EXPECT_EQ(At(80 + 40 - 18, 40).b, 255);     // on the ring
  EXPECT_EQ(At(80 + 40, 40).b, 0);            // the ring's hole
  EXPECT_EQ(At(80 + 40 + 25, 40).b, 0);       // outside the mask
  EXPECT_EQ(At(80, 40 + 25).r, 255);          // after the mask, drawn normally
  ExpectMatchesReference("masked");
}

TEST_F(RenderTest, CanvasesSortByLayerThenOrderThenHierarchy) {
  engine::SortingLayer::Add("UI");
  struct Spec {
    const char* layer;
    int order;
    Color color;
    float x;
  } specs[] = {
      {"UI", 0, kGreen, 10}, {"Default", 5, kRed, 0}, {"Default", 0, kBlue, -10}, {"Card", -3, kYellow, 20}};
  for (const auto& s : specs) {
    auto* c = MakeCanvas(s.layer);
    c->sortingLayerName = s.layer;
    c->sortingOrder = s.order;
    ImageAt(c->gameObject(), "Square", {s.x, 0}, {30, 30}, s.color);
  }
  // A nested canvas that overrides its sorting goes below everything.
  auto* host = MakeCanvas("Host");
  host->sortingOrder = 100;
  auto* nested_go = world->CreateGameObject("Nested", host->transform());
  nested_go->AddComponent<engine::RectTransform>()->set_sizeDelta({100, 100});
  auto* nested = nested_go->AddComponent<engine::Canvas>();
  nested->overrideSorting = true;
  nested->sortingOrder = -100;
  ImageAt(nested_go, "Under", {-30, 0}, {40, 10}, kWhite);
  Draw(100, 50);
  // Later layers and higher orders cover earlier ones: Card over UI over Default 5 over Default 0.
  EXPECT_EQ(At(50 + 20, 25).g, 255);  // yellow (Card) at its centre
  EXPECT_EQ(At(50 + 20, 25).r, 255);
  EXPECT_EQ(At(50 + 3, 25).g, 255);  // green (UI) covers red
  EXPECT_EQ(At(50 + 3, 25).r, 0);
  EXPECT_EQ(At(50 - 12, 25).r, 255);  // red covers blue
  EXPECT_EQ(At(50 - 30, 25).b, 255);  // blue covers the overriding nested canvas
  EXPECT_EQ(At(50 - 46, 25).r, 255);  // the nested image where nothing covers it
  ExpectMatchesReference("sorting");
}

TEST_F(RenderTest, ScalerFitsTheReferenceResolutionAtTwoSizes) {
  auto* canvas = MakeCanvas();
  auto* scaler = canvas->gameObject()->AddComponent<engine::CanvasScaler>();
  scaler->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {100, 50};
  scaler->matchWidthOrHeight = 0;
  auto* corner = ImageAt(canvas->gameObject(), "Corner", {0, 0}, {20, 10}, kRed);
  corner->rectTransform()->set_anchorMin({1, 1});
  corner->rectTransform()->set_anchorMax({1, 1});
  corner->rectTransform()->set_pivot({1, 1});
  ImageAt(canvas->gameObject(), "Middle", {0, 0}, {50, 10}, kGreen);
  Draw(100, 50);
  ExpectMatchesReference("scaler_100x50");
  EXPECT_EQ(At(85, 5).r, 255);
  Draw(200, 100);
  EXPECT_EQ(At(165, 10).r, 255);  // twice as big in the top-right corner
  EXPECT_EQ(At(55, 50).g, 255);   // the middle bar is 100 pixels wide now
  ExpectMatchesReference("scaler_200x100");
}

TEST_F(RenderTest, RichTextDrawsTagsInTheirColours) {
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Label", {0, 0}, {300, 80});
  auto* text = rt->gameObject()->AddComponent<engine::Text>();
  text->fontSize = 24;
  text->text =
      "Hi <color=red>red</color> <color=#00ff00>绿色</color>\n<b>bold</b> <i>it</i> <size=12>small</size>";
  Draw(320, 100);
  ExpectMatchesReference("rich_text", 8, 0.01);
}

TEST_F(RenderTest, AGlyphLooksTheSameWhateverWasDrawnBeforeIt) {
  // At a fractional position every glyph edge is filtered against the texel beside it in the atlas.
  auto draw_label = [&](const char* drawn_before) {
    render::FontLibrary::Instance().Clear();
    world = std::make_unique<engine::World>(clock);
    renderer = std::make_unique<render::Renderer>();
    auto* canvas = MakeCanvas();
    if (drawn_before) {
      auto* first = Element(canvas->gameObject(), "First", {0, 0}, {200, 60});
      first->gameObject()->AddComponent<engine::Text>()->text = drawn_before;
      Draw(120, 40);
      first->gameObject()->SetActive(false);
    }
    auto* rt = Element(canvas->gameObject(), "Label", {0.5f, 0.35f}, {100, 30});
    auto* text = rt->gameObject()->AddComponent<engine::Text>();
    text->fontSize = 22;
    text->text = "HIL";
    Draw(120, 40);
    return pixels;
  };
  auto alone = draw_label(nullptr);  // H lands in the atlas's top-left corner
  ExpectMatchesReference("glyph_gutter");
  auto after_others = draw_label("Wg@ mm");
  int differ = 0;
  for (size_t i = 0; i < alone.size(); ++i) differ += alone[i] != after_others[i];
  EXPECT_EQ(differ, 0);
}

TEST_F(RenderTest, CharactersTheFontLacksComeFromFallbackFonts) {
  engine::ScopedLogCapture log;
  render::FontLibrary::Instance().Clear();
  auto* canvas = MakeCanvas();
  auto* rt = Element(canvas->gameObject(), "Label", {0, 0}, {150, 44});
  auto* text = rt->gameObject()->AddComponent<engine::Text>();
  text->fontSize = 32;
  text->text = "A\U0001F600\U0001F701";  // a colour emoji and an alchemical symbol
  Draw(160, 50);
  ExpectMatchesReference("fallback_fonts", 8, 0.01);
  // The emoji keeps its own yellow under a white text; the font's own box would be white.
  int yellow = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 160; ++x) {
      Pixel p = At(x, y);
      yellow += p.r > 200 && p.g > 140 && p.b < 90;
    }
  EXPECT_GT(yellow, 100);
  EXPECT_EQ(log->Count("no font has"), 0u);
}

TEST(FontFallback, ACharacterNoFontHasWarnsOnce) {
  render::FontLibrary::Instance().Clear();
  engine::ScopedLogCapture log;
  render::TextSettings s;
  s.rect = {0, 0, 400, 100};
  auto mesh = render::LayoutText("x\U0010FFFD y\U0010FFFD", s);
  render::LayoutText("\U0010FFFD again", s);
  EXPECT_EQ(log->Count("U+10FFFD"), 1u);
  EXPECT_EQ(mesh.glyphs.size(), 4u);  // drawn as the font's box, each time
  // The box is the text's own font: no fallback pages join the mesh.
  EXPECT_EQ(mesh.pages, render::FontLibrary::Instance().Default().pages());
}

TEST(FontAtlas, EveryGlyphHasATransparentTexelOnEverySide) {
  render::FontLibrary::Instance().Clear();
  render::Font& font = render::FontLibrary::Instance().Default();
  std::vector<render::Glyph> glyphs;
  for (uint32_t index = 1; index < 200; ++index) {
    const render::Glyph& g = font.GetGlyph(40, false, index);
    if (g.page >= 0) glyphs.push_back(g);
  }
  font.Sync();
  ASSERT_GT(glyphs.size(), 20u);
  const int n = render::Font::kPageSize;
  for (const render::Glyph& g : glyphs) {
    auto px = font.pages()[g.page]->pixels();
    int x0 = static_cast<int>(std::lround(g.u0 * n)), y0 = static_cast<int>(std::lround(g.v1 * n));
    ASSERT_GE(x0, 1);
    ASSERT_GE(y0, 1);
    ASSERT_LE(x0 + g.width, n - 1);
    ASSERT_LE(y0 + g.height, n - 1);
    int opaque = 0;
    for (int x = x0 - 1; x <= x0 + g.width; ++x)
      opaque += px[((y0 - 1) * n + x) * 4 + 3] + px[((y0 + g.height) * n + x) * 4 + 3];
    for (int y = y0 - 1; y <= y0 + g.height; ++y)
      opaque += px[(y * n + x0 - 1) * 4 + 3] + px[(y * n + x0 + g.width) * 4 + 3];
    EXPECT_EQ(opaque, 0) << "glyph at " << x0 << ", " << y0;
  }
  render::FontLibrary::Instance().Clear();
}

TEST_F(RenderTest, CamerasDrawSpritesByLayerAndIntoRenderTextures) {
  // A camera draws two overlapping sprites into a render texture; the screen shows it on a RawImage.
  auto rt = std::make_shared<engine::RenderTexture>(40, 40);
  auto* cam_go = world->CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  auto* cam = cam_go->AddComponent<engine::Camera>();
  cam->orthographicSize = 1;  // 2 world units tall: 20 pixels a unit
  cam->backgroundColor = {0, 0, 0.5f, 1};
  cam->targetTexture = rt;
  auto sprite = SpriteOf(Solid(100, 100, kWhite));  // 1x1 world units at 100 pixels a unit
  auto add = [&](const char* name, float x, const char* layer, int order, Color c) {
    auto* go = world->CreateGameObject(name);
    go->transform()->set_localPosition({x, 0, 0});
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = sprite;
    sr->color = c;
    sr->sortingLayerName = layer;
    sr->sortingOrder = order;
  };
  add("Front", 0.25f, "Card", 0, kRed);  // later layer: on top even though added first
  add("Back", -0.25f, "Default", 10, kGreen);
  auto* canvas = MakeCanvas();
  auto* raw_rt = Element(canvas->gameObject(), "View", {0, 0}, {40, 40});
  raw_rt->gameObject()->AddComponent<engine::RawImage>()->texture = rt;
  Draw(60, 60);
  EXPECT_EQ(At(30, 30).r, 255);  // the overlap shows the Card sprite
  EXPECT_EQ(At(30, 30).g, 0);
  EXPECT_EQ(At(17, 30).g, 255);  // only the green one
  EXPECT_EQ(At(12, 12).b, 128);  // the camera's background inside the raw image
  EXPECT_EQ(At(2, 2).b, 0);      // the screen outside it
  renderer->ReadTexture(rt);
  EXPECT_EQ(rt->pixels()[(20 * 40 + 20) * 4], 255);  // the render texture itself
  ExpectMatchesReference("render_texture");
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(RenderTest, SpritesSliceFlipAndGreyCanvasesFadeAndFollowTheirCamera) {
  auto* cam_go = world->CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  auto* cam = cam_go->AddComponent<engine::Camera>();
  cam->orthographicSize = 2;  // 100 pixels tall: 25 pixels a unit
  cam->backgroundColor = {0.2f, 0.2f, 0.2f, 1};
  // A sliced world sprite 4 x 1.6 units with a 4-pixel red frame (pixelsPerUnit 16: 0.25 units).
  auto framed = SpriteOf(Framed(16, 16, 4, {1, 0, 0, 1}, {0, 0, 1, 1}), 4);
  framed->pixelsPerUnit = 16;
  auto* panel = world->CreateGameObject("Panel");
  panel->transform()->set_localPosition({-1.5f, 0.8f, 0});
  auto* sr = panel->AddComponent<engine::SpriteRenderer>();
  sr->sprite = framed;
  sr->drawMode = engine::SpriteDrawMode::Sliced;
  sr->size = {2.4f, 1.2f};
  // Left half green, right half yellow: flipped, the yellow is on the left; greyed, it has no hue.
  std::vector<uint8_t> px(8 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &px[(y * 8 + x) * 4];
      p[0] = x < 4 ? 0 : 255, p[1] = 255, p[2] = 0, p[3] = 255;
    }
  auto halves = std::make_shared<engine::Texture2D>();
  halves->SetPixels(8, 4, px);
  auto half_sprite = SpriteOf(halves);
  half_sprite->pixelsPerUnit = 4;  // 2 x 1 units
  auto* flipped = world->CreateGameObject("Flipped");
  flipped->transform()->set_localPosition({1.5f, 0.8f, 0});
  auto* fr = flipped->AddComponent<engine::SpriteRenderer>();
  fr->sprite = half_sprite;
  fr->flipX = true;
  auto* grey = world->CreateGameObject("Grey");
  grey->transform()->set_localPosition({1.5f, -0.8f, 0});
  auto* gr = grey->AddComponent<engine::SpriteRenderer>();
  gr->sprite = half_sprite;
  gr->material()->SetInt("_ShowGrayScale", 1);
  // A camera canvas at half alpha over the world, with a preserved-aspect image.
  auto* canvas = MakeCanvas("CameraCanvas");
  canvas->renderMode = engine::RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = engine::Handle<engine::Camera>(cam);
  canvas->planeDistance = 5;
  canvas->gameObject()->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
  auto* wide = ImageAt(canvas->gameObject(), "Wide", {-50, -25}, {60, 40}, {1, 1, 1, 1}, half_sprite);
  wide->preserveAspect = true;  // 2:1 in 60x40: 60x30, centred
  Draw(200, 100);
  EXPECT_EQ(At(100 - 37 - 28, 30 - 13).r, 255);  // the panel's frame near its corner
  EXPECT_EQ(At(100 - 37, 30).b, 255);            // the panel's centre
  EXPECT_EQ(At(100 + 37 - 15, 30).r, 255);       // flipped: yellow on the left
  EXPECT_EQ(At(100 + 37 + 15, 30).r, 0);
  Pixel g = At(100 + 37 + 15, 70);
  EXPECT_EQ(g.r, g.g);  // grey
  EXPECT_EQ(g.g, g.b);
  Pixel faded = At(50, 75);  // the canvas image over the background, half transparent
  EXPECT_NEAR(faded.g, (255 + 51) / 2, 3);
  EXPECT_EQ(At(50, 75 - 17).g, 51);  // above the aspect-fitted image: background only
  ExpectMatchesReference("world_and_camera_canvas");
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(RenderTest, WorldSpaceCanvasesDrawThroughEveryCameraThatSeesTheirLayer) {
  auto* cam_go = world->CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  auto* cam = cam_go->AddComponent<engine::Camera>();
  cam->orthographicSize = 5;  // 10 pixels a unit at 100 tall
  cam->backgroundColor = {0, 0, 0, 1};
  auto* board = world->CreateGameObject("Board");
  board->transform()->set_localPosition({2, 1, 0});
  board->AddComponent<engine::RectTransform>()->set_sizeDelta({4, 2});
  auto* canvas = board->AddComponent<engine::Canvas>();
  canvas->renderMode = engine::RenderMode::WorldSpace;
  ImageAt(board, "Fill", {0, 0}, {4, 2}, {0, 1, 0, 1});
  Draw(100, 100);
  EXPECT_EQ(At(70, 40).g, 255);  // world (2, 1) is pixel (70, 60) from the bottom
  EXPECT_EQ(At(30, 40).g, 0);
  cam->cullingMask = 0;  // a camera that draws no layer
  Draw(100, 100);
  EXPECT_EQ(At(70, 40).g, 0);
}

}  // namespace
}  // namespace render_test
