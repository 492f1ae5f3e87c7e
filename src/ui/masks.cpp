/*
 * Sets shader properties for masked, inverted and grayed images, and places the tutorial overlay
 * and the screen fit. GuideMask chooses which overlay object is active and writes the hole's shape
 * into its mask component, whose Update passes it on to the material. UIResolutionFitter works
 * apart from these: it changes either the camera or the canvas, and remembers the earlier values
 * so that a later fit can put them back.
 */
#include "ui/masks.h"

#include <cmath>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(UIMaskPos, "Kelmora.UIMaskPos")
ENGINE_DEFINE_TYPE(UIMaskPosRC, "Kelmora.UIMaskPosRC")
ENGINE_DEFINE_TYPE(UIRevertColor, "Kelmora.UIRevertColor")
ENGINE_DEFINE_TYPE(ImageGray, "Kelmora.ImageGray")
ENGINE_DEFINE_TYPE(RectMask, "Kelmora.RectMask")
ENGINE_DEFINE_TYPE(CircleMask, "Kelmora.CircleMask")
ENGINE_DEFINE_TYPE(GuideMask, "Kelmora.GuideMask")
ENGINE_DEFINE_TYPE(UIResolutionFitter, "Kelmora.UIResolutionFitter")
ENGINE_DEFINE_TYPE(UICoverControl, "Kelmora.UICoverControl")
ENGINE_DEFINE_TYPE(UILayerRaycastBanner, "Kelmora.UILayerRaycastBanner")

namespace {

const engine::Color kGrayTo{0.22f, 0.707f, 0.071f, 1};

// Builds a new material per call, so graying one image leaves the others alone. "_Model" runs
// against the flag: true writes 0, false writes 1.
std::shared_ptr<engine::Material> GrayMaterial(bool flag) {
  auto m = std::make_shared<engine::Material>("Unlit/ImageGreyShader");
  m->set_name("grayMat");
  m->SetColor("_ToColor", kGrayTo);
  m->SetFloat("_Model", flag ? 0.0f : 1.0f);
  return m;
}

// The overlay renderer: drawn above the interface, its "_Mask" placed by scale and offset.
engine::SpriteRenderer* TakeOverlay(engine::Component& c, engine::Handle<engine::SpriteRenderer>& r) {
  // The handle is stored for the owner's Update, which does not search for the renderer again.
  r = c.GetComponent<engine::SpriteRenderer>();
  if (auto* sr = r.get()) {
    sr->sortingLayerName = "UI";
    sr->sortingOrder = 8000;
  }
  return r.get();
}

void PlaceMask(engine::SpriteRenderer* r, engine::Vector2 scale, engine::Vector3 mask_pos) {
  if (!r || !r->sharedMaterial()) return;
  // The first term keeps the mask centred: with scale 2 and position 0 the offset is -0.5, and the
  // middle coordinate 0.5 maps to 0.5 * 2 - 0.5 = 0.5. The second term moves it: position 2 gives
  // 1.5 / 2 = 0.75, so the offset becomes -1.25.
  auto offset = [](float s, float p) { return (s - 1) * -0.5f - (p / 5 * 3.75f) / s; };
  int id = engine::Shader::PropertyToID("_Mask");
  r->sharedMaterial()->SetTextureScale(id, scale);
  r->sharedMaterial()->SetTextureOffset(id, {offset(scale.x, mask_pos.x), offset(scale.y, mask_pos.y)});
}

engine::Vector2 RectScale(const RectMask& m) {
  // A larger Size gives a smaller texture scale and so a larger hole. Size and both rates are
  // divisors and must not be zero.
  float s = m.MaskSize / m.Size;
  return {s / m.XRate, s / m.YRate};
}

engine::Vector2 CircleScale(const CircleMask& m) {
  float s = m.MaskSize / m.Size / m.Rate;
  return {s, s};
}

void PlaceOverlay(engine::GameObject* overlay, engine::Vector3 pos) {
  auto* t = overlay->transform();
  t->set_position({pos.x, pos.y, 0});
  // The local z is cleared after the world position is set, so the overlay ends up at its parent's
  // depth whatever that is.
  auto lp = t->localPosition();
  lp.z = 0;
  t->set_localPosition(lp);
}

}  // namespace

void UIMaskPos::Awake() {
  // ShaderName is virtual, so UIMaskPosRC shares this code with another shader. The material
  // belongs to this component, which lets ApplyRates write one sprite's numbers without touching
  // other portraits.
  material_ = std::make_shared<engine::Material>(ShaderName());
  material_->SetTexture("_Mask", Mask);
  if (auto* image = Image.get()) image->material = material_;
}

// Runs each frame, so a sprite swapped at run time is followed. A 128 x 128 sprite at (256, 0) in
// a 1024 x 512 atlas gives rates 0.125 and 0.25, and offsets 0.25 and 0.
void UIMaskPos::ApplyRates() {
  auto* image = Image.get();
  if (!image || !image->sprite || !image->sprite->texture || !material_) return;
  const auto& sprite = *image->sprite;
  float w = static_cast<float>(sprite.texture->width()), h = static_cast<float>(sprite.texture->height());
  if (!(w > 0 && h > 0)) return;
  material_->SetFloat("_w_rate", sprite.rect.width / w);
  material_->SetFloat("_h_rate", sprite.rect.height / h);
  material_->SetFloat("_x_offset", sprite.rect.x / w);
  material_->SetFloat("_y_offset", sprite.rect.y / h);
}

void UIMaskPos::Reflect(engine::ClassBuilder<UIMaskPos>& c) {
  c.Field("Image", &UIMaskPos::Image);
  c.Field("Mask", &UIMaskPos::Mask);
}

// Not a toggle: a second call puts in another material with the same shader.
void UIRevertColor::Revert() {
  if (auto* image = Image.get())
    image->material = std::make_shared<engine::Material>("Custom/UI/RevertColor");
}

void UIRevertColor::Reflect(engine::ClassBuilder<UIRevertColor>& c) {
  c.Method("Revert", &UIRevertColor::Revert);
  c.Method("CloneSelfMaterial", &UIRevertColor::CloneSelfMaterial);
}

// Passing false does not bring back the earlier material; it installs a gray material with
// "_Model" at 1.
void ImageGray::TurnGray(bool flag) {
  if (auto* image = GetComponent<engine::Image>()) image->material = GrayMaterial(flag);
}

void ImageGray::TurnHeadColor(bool flag) {
  auto* image = GetComponent<engine::Image>();
  // Changes the present material in place, which keeps its shader and textures, such as a
  // portrait's mask. An image without one gets the gray material instead.
  if (image && image->material)
    image->material->SetFloat("_Model", flag ? 0.0f : 1.0f);
  else
    TurnGray(flag);
}

void ImageGray::TurnMaskGray(bool flag) {
  auto* image = GetComponent<engine::Image>();
  // "_Gray" follows the flag directly, unlike "_Model": true writes 1.
  if (image && image->material)
    image->material->SetFloat("_Gray", flag ? 1.0f : 0.0f);
  else
    TurnGray(flag);
}

void ImageGray::TurnSpriteGray(bool flag) {
  auto* sr = GetComponent<engine::SpriteRenderer>();
  if (!sr || !sr->sharedMaterial()) return;
  auto m = sr->material();
  m->SetColor("_ToColor", kGrayTo);
  m->SetFloat("_Model", flag ? 0.0f : 1.0f);
}

void ImageGray::Reflect(engine::ClassBuilder<ImageGray>& c) {
  c.Method("TurnGray", &ImageGray::TurnGray);
  c.Method("TurnHeadColor", &ImageGray::TurnHeadColor);
  c.Method("TurnMaskGray", &ImageGray::TurnMaskGray);
  c.Method("TurnSpriteGray", &ImageGray::TurnSpriteGray);
}

void RectMask::Execute() { PlaceMask(TakeOverlay(*this, _R), RectScale(*this), MaskPos); }
// Reads the fields anew each frame, so values set by GuideMask or a script show without a call to
// Execute. A renderer added later does need Execute, which fills the handle.
void RectMask::Update() { PlaceMask(_R.get(), RectScale(*this), MaskPos); }

void RectMask::Reflect(engine::ClassBuilder<RectMask>& c) {
  c.Field("MaskSize", &RectMask::MaskSize);
  c.Field("MaskPos", &RectMask::MaskPos);
  c.Field("Size", &RectMask::Size);
  c.Field("XRate", &RectMask::XRate);
  c.Field("YRate", &RectMask::YRate);
  c.Method("Execute", &RectMask::Execute);
}

void CircleMask::Execute() { PlaceMask(TakeOverlay(*this, _R), CircleScale(*this), MaskPos); }
void CircleMask::Update() { PlaceMask(_R.get(), CircleScale(*this), MaskPos); }

void CircleMask::Reflect(engine::ClassBuilder<CircleMask>& c) {
  c.Field("MaskSize", &CircleMask::MaskSize);
  c.Field("MaskPos", &CircleMask::MaskPos);
  c.Field("Size", &CircleMask::Size);
  c.Field("Rate", &CircleMask::Rate);
  c.Method("Execute", &CircleMask::Execute);
}

void GuideMask::ShowNormalMask() {
  if (auto* n = NormalMask.get()) n->SetActive(true);
  if (auto* r = RectMask.get()) r->SetActive(false);
  if (auto* c = CircleMask.get()) c->SetActive(false);
}

void GuideMask::ShowRectMask(engine::Vector2 size, engine::Vector3 pos) {
  if (auto* n = NormalMask.get()) n->SetActive(false);
  if (auto* c = CircleMask.get()) c->SetActive(false);
  auto* r = RectMask.get();
  if (!r) return;
  r->SetActive(true);
  // Qualified because the member RectMask hides the class of the same name here.
  if (auto* m = r->GetComponent<Kelmora::RectMask>()) {
    // The height sets Size and the aspect goes into XRate. For a size of (200, 100), Size is 1.6
    // and XRate is 2; with MaskSize 20 the texture scale becomes 6.25 by 12.5, a hole twice as
    // wide as high. size.y must not be zero.
    m->Size = size.y / 50 * 0.8f;
    m->XRate = size.x / size.y;
    m->YRate = 1;
  }
  PlaceOverlay(r, pos);
}

void GuideMask::ShowCircleMask(float, engine::Vector3 pos) {
  if (auto* n = NormalMask.get()) n->SetActive(false);
  if (auto* r = RectMask.get()) r->SetActive(false);
  auto* c = CircleMask.get();
  if (!c) return;
  c->SetActive(true);
  if (auto* m = c->GetComponent<Kelmora::CircleMask>()) {
    // With MaskSize 20 this gives a texture scale of about 29.9 on both axes.
    m->Size = 1;
    m->Rate = 0.67f;
  }
  PlaceOverlay(c, pos);
}

void GuideMask::Reflect(engine::ClassBuilder<GuideMask>& c) {
  c.Field("RectMask", &GuideMask::RectMask);
  c.Field("CircleMask", &GuideMask::CircleMask);
  c.Field("NormalMask", &GuideMask::NormalMask);
  c.Method("ShowNormalMask", &GuideMask::ShowNormalMask);
  c.Method("ShowRectMask", &GuideMask::ShowRectMask);
  c.Method("ShowCircleMask", &GuideMask::ShowCircleMask);
}

void UIResolutionFitter::Awake() { Fit(engine::Screen::width(), engine::Screen::height()); }

void UIResolutionFitter::Update() {
  if (engine::Screen::width() != fitted_w_ || engine::Screen::height() != fitted_h_)
    Fit(engine::Screen::width(), engine::Screen::height());
}

void UIResolutionFitter::Fit(int width, int height) {
  // A window without area keeps the last fit; the stored size stays as it was, so Update tries
  // again on later frames.
  if (width <= 0 || height <= 0) return;
  fitted_w_ = width;
  fitted_h_ = height;
  float design = DESIGN_WIDTH / DESIGN_HEIGHT;
  float screen = static_cast<float>(width) / static_cast<float>(height);
  // Narrower than the design: the view grows until the design's width fits. At 1024 x 768 the size
  // becomes 1.7787 * 3.75 / 1.3333, about 5.0, and half the visible width is 6.67 units, as in the
  // design.
  if (design > screen) {
    ReleaseCanvas();
    FitCamera(design * DESIGN_ORTHOSIZE / screen);
    return;
  }
  ReleaseCamera();
  // Width in canvas units at a height of 750: 2400 x 1080 gives 2400 / 1.44 = 1666.7, then 1583.3
  // after the 0.95. A screen of exactly the design's ratio keeps its full width.
  float w = static_cast<float>(width) / (static_cast<float>(height) / DESIGN_HEIGHT);
  if (design != screen) w *= 0.95f;
  FitCanvas({w, DESIGN_HEIGHT});
}

void UIResolutionFitter::FitCamera(float ortho) {
  auto* cam = GetComponent<engine::Camera>();
  if (!cam) return;
  // Saved on the first of several narrow fits, so a release returns to the size before all of them
  // and not to an earlier fit's.
  if (!camera_fitted_) camera_before_ = cam->orthographicSize;
  camera_fitted_ = true;
  cam->orthographicSize = camera_set_ = ortho;
}

void UIResolutionFitter::ReleaseCamera() {
  if (!camera_fitted_) return;
  camera_fitted_ = false;
  // A size the scripts set since is theirs.
  if (auto* cam = GetComponent<engine::Camera>(); cam && cam->orthographicSize == camera_set_)
    cam->orthographicSize = camera_before_;
}

void UIResolutionFitter::FitCanvas(engine::Vector2 size) {
  auto* canvas_go = canvas_ ? canvas_.get() : world().Find("Canvas");
  if (!canvas_go) return;
  auto* rt = canvas_go->GetComponent<engine::RectTransform>();
  if (!rt) rt = canvas_go->AddComponent<engine::RectTransform>();
  auto* canvas = canvas_go->GetComponent<engine::Canvas>();
  // Taking on a canvas records its sizes once; refits of the same canvas must not overwrite them
  // with fitted values. If that canvas is destroyed, the handle is empty and the next one found is
  // recorded afresh.
  if (!canvas_) {
    canvas_ = engine::Handle<engine::GameObject>(canvas_go);
    canvas_before_ = rt->sizeDelta();
    canvas_fixed_before_ = canvas ? canvas->fixedSize : engine::Vector2{};
  }
  canvas_set_ = size;
  rt->set_sizeDelta(size);
  // A root canvas would be refitted to the screen on its next layout: it keeps this size instead.
  if (canvas && canvas->isRootCanvas()) canvas->fixedSize = size;
}

void UIResolutionFitter::ReleaseCanvas() {
  auto* canvas_go = canvas_.get();
  // Forgotten even if the object is gone, so the next wide fit looks up the canvas and records it
  // again.
  canvas_ = {};
  if (!canvas_go) return;
  auto* canvas = canvas_go->GetComponent<engine::Canvas>();
  // Each size is put back on its own, and just where it still equals what the fit wrote; a value
  // changed since then stays.
  if (canvas && canvas->fixedSize == canvas_set_) canvas->fixedSize = canvas_fixed_before_;
  if (auto* rt = canvas_go->GetComponent<engine::RectTransform>(); rt && rt->sizeDelta() == canvas_set_)
    rt->set_sizeDelta(canvas_before_);
}

void UIResolutionFitter::Reflect(engine::ClassBuilder<UIResolutionFitter>& c) {
  c.Constant("DESIGN_WIDTH", engine::Value(DESIGN_WIDTH));
  c.Constant("DESIGN_HEIGHT", engine::Value(DESIGN_HEIGHT));
  c.Constant("DESIGN_ORTHOSIZE", engine::Value(DESIGN_ORTHOSIZE));
  c.Field("DontCare", &UIResolutionFitter::DontCare);
  c.Field("NeedCloseCover", &UIResolutionFitter::NeedCloseCover);
}

void UICoverControl::Reflect(engine::ClassBuilder<UICoverControl>& c) {
  c.Field("NeedClose", &UICoverControl::NeedClose);
}

void UILayerRaycastBanner::Reflect(engine::ClassBuilder<UILayerRaycastBanner>& c) {
  c.Field("EnableBlocker", &UILayerRaycastBanner::EnableBlocker);
}

}  // namespace Kelmora
