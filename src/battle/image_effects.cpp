/*
 * Three independent components that feed values to shader materials. The dissolve effect works
 * inside the camera's image step: it can capture a frame on request, then draws source to
 * destination through the pass its type selects. The water component renders a second camera into
 * a reduced texture and shows that on a sprite; Awake sets this up, and Update refreshes geometry
 * and shader values. The portrait mask keeps its texture bound to an image's material. Materials
 * are made in Awake, so the later steps check that they exist.
 */
#include "battle/image_effects.h"

#include "battle/battle_util.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/graphics/shader.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(DissolveBurningImageEffect, "Kelmora.DissolveBurningImageEffect")
ENGINE_DEFINE_TYPE(WaterFX, "Kelmora.WaterFX")
ENGINE_DEFINE_TYPE(HeroHeadMask, "Kelmora.HeroHeadMask")

// --- DissolveBurningImageEffect ---

void DissolveBurningImageEffect::Awake() {
  shader = engine::Shader::Find(kShaderName);
  if (!shader || !shader->isSupported()) {
    // Leaves mtrl null, which OnRenderImage also checks before drawing.
    set_enabled(false);
    return;
  }
  mtrl = std::make_shared<engine::Material>(shader);
}

void DissolveBurningImageEffect::OnDestroy() {
  mtrl.reset();
  screenshotRT.reset();
}

// Shows the listed objects again and waits a frame, so that they are part of the picture when the
// capture is taken.
engine::Task DissolveBurningImageEffect::ScreenshotTask() {
  for (auto& go : hideAfterRenderScreenshot)
    if (go) go->SetActive(true);
  co_await engine::NextFrame();
  renderScreenshotDelay = true;
}

void DissolveBurningImageEffect::OnRenderImage(const std::shared_ptr<engine::RenderTexture>& src,
                                               const std::shared_ptr<engine::RenderTexture>& dest) {
  using engine::Graphics;
  if (!mtrl || !mtrl->shader() || !mtrl->shader()->isSupported()) {
    set_enabled(false);
    // Copies the picture unchanged, so that this frame still reaches the destination although the
    // effect switches itself off.
    Graphics::Blit(src, dest);
    return;
  }
  if (renderScreenshot) {
    // Cleared before the coroutine starts, so one request starts one capture and not one on every
    // rendered frame.
    renderScreenshot = false;
    StartCoroutine(ScreenshotTask());
  }
  // With no source the flag stays set, and the capture is tried again on the next call.
  if (renderScreenshotDelay && src) {
    renderScreenshotDelay = false;
    // The texture is kept between captures and resized only when the source size has changed.
    if (!screenshotRT) {
      screenshotRT = std::make_shared<engine::RenderTexture>(src->width(), src->height(), 0);
      screenshotRT->set_name("DissolveScreenshot");
    } else if (screenshotRT->width() != src->width() || screenshotRT->height() != src->height()) {
      screenshotRT->Resize(src->width(), src->height());
    }
    Graphics::Blit(src, screenshotRT);
    // Hiding comes after the copy: the objects are already in the screenshot and drop out of the
    // live picture from here on.
    for (auto& go : hideAfterRenderScreenshot)
      if (go) go->SetActive(false);
  }
  auto& m = *mtrl;
  // Until a first capture exists the live picture stands in. Afterwards the last screenshot stays
  // bound until another capture replaces its content.
  m.SetTexture("_SrcTex", screenshotRT ? screenshotRT : src);
  if (type == DissolveType::Type1) {
    const bool up = vertical > 0;
    m.SetFloat("_LeftOrRight", leftOrRight ? 1.0f : 0.0f);
    // The factor takes the sign of vertical, so either direction lengthens the sweep. At progress
    // 1 the value is 2.8 for vertical 0, 3.5 for 1 and 3.4 for -1.
    m.SetFloat("_Progress", (static_cast<float>(vertical) * (up ? 0.7f : -0.6f) + 2.8f) * progress);
    m.SetFloat("_Vertical", static_cast<float>(vertical));
    m.SetVector("_Params", {up ? 0.7f : 0.35f, warp, ashArea, burningArea});
    m.SetColor("_BurningColor", burningColor);
    m.SetFloat("_NoiseInBurningArea", noiseInBurningArea);
    if (leftOrRight && src) {
      // Pass 1 reads what pass 0 wrote, so an intermediate texture is needed. It is borrowed for
      // this call and must be released on every way out of the block.
      auto temp = engine::RenderTexture::GetTemporary(src->width(), src->height());
      Graphics::Blit(src, temp, mtrl, 0);
      Graphics::Blit(temp, dest, mtrl, 1);
      engine::RenderTexture::ReleaseTemporary(temp);
    } else {
      Graphics::Blit(src, dest, mtrl, 0);
    }
    return;
  }
  m.SetColor("_BurningColor", burningColor2);
  m.SetFloat("_Progress2", progress2 * 6.5f);
  m.SetFloat("_Scale", scale);
  m.SetFloat("_NoiseInBurningArea2", noiseInBurningArea2);
  m.SetFloat("_BurningArea2", burningArea2);
  Graphics::Blit(src, dest, mtrl, 2);
}

void DissolveBurningImageEffect::Reflect(engine::ClassBuilder<DissolveBurningImageEffect>& c) {
// The macro turns the member's name into the registered name, so renaming a member also renames
// the reflected field.
#define KELMORA_FIELD(n) c.Field(#n, &DissolveBurningImageEffect::n);
  KELMORA_FIELD(type)
  KELMORA_FIELD(leftOrRight)
  KELMORA_FIELD(progress)
  KELMORA_FIELD(vertical)
  KELMORA_FIELD(warp)
  KELMORA_FIELD(ashArea)
  KELMORA_FIELD(burningArea)
  KELMORA_FIELD(burningColor)
  KELMORA_FIELD(noiseInBurningArea)
  KELMORA_FIELD(progress2)
  KELMORA_FIELD(burningColor2)
  KELMORA_FIELD(scale)
  KELMORA_FIELD(noiseInBurningArea2)
  KELMORA_FIELD(burningArea2)
  KELMORA_FIELD(renderScreenshot)
  KELMORA_FIELD(hideAfterRenderScreenshot)
  KELMORA_FIELD(renderScreenshotDelay)
  KELMORA_FIELD(shader)
  KELMORA_FIELD(mtrl)
  KELMORA_FIELD(screenshotRT)
#undef KELMORA_FIELD
  c.Method("RenderScreenshot", &DissolveBurningImageEffect::RenderScreenshot);
}

// --- WaterFX ---

void WaterFX::Awake() {
  auto* cam = GetComponent<engine::Camera>();
  // The camera is fetched or added before the target is checked, so it exists even when the setup
  // stops below.
  if (!cam) cam = gameObject()->AddComponent<engine::Camera>();
  m_cameraComponent = cam;
  auto* target = m_targetCamera.get();
  if (!target) {
    engine::Log::Error("Water effect added but no target camera set.");
    // ready_ stays false, so Update does nothing from then on, even if a target is assigned later.
    return;
  }
  if (!target->orthographic)
    engine::Log::Warning("Camera added but should be orthographic to work as intended.");
  // Looked up by name in the world: an existing object called WaterPlane is taken over and moved
  // under this one.
  auto* plane = world().Find("WaterPlane");
  if (!plane) plane = world().CreateGameObject("WaterPlane");
  plane->transform()->SetParent(transform());
  m_waterObject = plane;
  // The quality values are divisors: at E_BEST, which is 2, a 1920 by 1080 target gives a 960 by
  // 540 texture, and at E_LOW, which is 8, 240 by 135.
  const int q = static_cast<int>(m_qualityLevel);
  int w = target->targetTexture ? target->targetTexture->width() : engine::Screen::width();
  int h = target->targetTexture ? target->targetTexture->height() : engine::Screen::height();
  m_waterPlane = std::make_shared<engine::RenderTexture>(w / q, h / q);
  m_waterPlane->set_name("WaterReflection");
  // The target's settings, the reflection camera's own place.
  cam->orthographic = target->orthographic;
  cam->backgroundColor = target->backgroundColor;
  cam->clearFlags = target->clearFlags;
  cam->depth = target->depth - 1;
  cam->rect = target->rect;
  cam->targetTexture = m_waterPlane;
  cam->cullingMask = m_cullingMask;
  // Widens the view beyond the target's by the border factor: with 1.2, a size of 5 becomes 6.
  cam->orthographicSize = target->orthographicSize * m_borderIncreaseCoef;
  auto* r = plane->GetComponent<engine::SpriteRenderer>();
  if (!r) r = plane->AddComponent<engine::SpriteRenderer>();
  r->sortingLayerName = m_sortingLayer;
  r->sortingOrder = m_sortingOrderInLayer;
  m_screenQuadMat = std::make_shared<engine::Material>(kShaderName);
  m_screenQuadMat->set_name("WaterMaterial");
  m_screenQuadMat->SetTexture("_MainTex", m_waterPlane);
  m_screenQuadMat->SetTexture("_DispMap1", m_displacementMap1);
  m_screenQuadMat->SetTexture("_DispMap2", m_displacementMap2);
  // A missing map is only logged; the setup still runs to its end.
  if (!m_displacementMap1) engine::Log::Error("Water effect added but no displacement map 1 set.");
  if (!m_displacementMap2) engine::Log::Error("Water effect added but no displacement map 2 set.");
  r->set_sharedMaterial(m_screenQuadMat);
  r->sprite = engine::Sprite::Create(m_waterPlane, "WaterReflection");
  m_screenQuadMeshRenderer = r;
  ready_ = true;
  BuildQuad();
}

// Called from Awake and again on every ready Update, so changed settings and a moving or zooming
// target are picked up. It returns early if either camera is gone.
void WaterFX::BuildQuad() {
  auto* target = m_targetCamera.get();
  auto* cam = m_cameraComponent.get();
  if (!target || !cam) return;
  // Textures carry no filter setting here; the material's sampler reads the mode.
  m_displacementFilterMode = m_pixelated ? DisplacementFilterMode::Point : DisplacementFilterMode::Bilinear;
  if (m_screenQuadMat) m_screenQuadMat->SetInt("_DispFilterPoint", m_pixelated ? 1 : 0);
  cam->orthographicSize = target->orthographicSize * m_borderIncreaseCoef;
  // The camera follows the target in x and z, but its height stays at m_yPosition.
  auto tp = target->transform()->position();
  // The engine's cameras have no near plane: it sits at the camera.
  cam->transform()->set_position({tp.x, m_yPosition, tp.z});
  auto cp = cam->transform()->position();
  // Placed after the camera, because the water object is a child of the camera's object and would
  // otherwise be carried along by that move.
  if (m_waterObject) m_waterObject->transform()->set_position({cp.x, m_yPosition, cp.z + m_zOffset});
  const float d = cam->orthographicSize;
  // The ratio comes from the reflection texture; without a usable height it falls back to 1. With
  // size 6 and 960 by 540, c is about 10.67 and the full width about 21.33.
  const float aspect =
      m_waterPlane && m_waterPlane->height() > 0
          ? static_cast<float>(m_waterPlane->width()) / static_cast<float>(m_waterPlane->height())
          : 1.0f;
  const float c = d * aspect;
  m_orthographicWidth = 2 * c;
  // Corners run from top left to top right, bottom right and bottom left; the texture coordinates
  // and triangle indices below depend on this order.
  m_vertices = {{-c, d, 0}, {c, d, 0}, {c, -d, 0}, {-c, -d, 0}};
  m_normals.assign(4, {0, 0, -1});
  // A flip swaps the two ends of an axis. By default L is 0 and R is 1, while T is 0 and B is 1,
  // so the top edge reads the coordinate 0.
  const float L = m_horizontalFlip ? 1.0f : 0.0f, R = 1 - L;
  const float T = m_verticalFlip ? 0.0f : 1.0f, B = 1 - T;
  m_uvs = {{L, T}, {R, T}, {R, B}, {L, B}};
  m_triangles = {0, 1, 3, 1, 2, 3};
  m_colors.assign(4, m_screenQuadColor);
  if (auto* r = m_screenQuadMeshRenderer.get()) {
    r->drawMode = engine::SpriteDrawMode::Sliced;
    // The same extent as the corners above, twice the half width by twice the half height.
    r->size = {2 * c, 2 * d};
    // The sprite's texture runs bottom-up: a top-down texture coordinate is a vertical flip.
    r->flipX = m_horizontalFlip;
    r->flipY = m_verticalFlip;
    r->color = m_screenQuadColor;
  }
}

void WaterFX::Update() {
  if (!ready_) return;
  BuildQuad();
  auto* target = m_targetCamera.get();
  if (!m_screenQuadMat || !target) return;
  auto& m = *m_screenQuadMat;
  m.SetFloat("_ReflDistort", m_distorsionAmount);
  m.SetColor("_WaterTint", m_waterTint);
  m.SetFloat("_WaterSpeed1", m_waterSpeed1);
  m.SetFloat("_WaterSpeed2", m_waterSpeed2);
  // The shader gets the height inverted: a setting of 0.8 is sent as 0.2.
  m.SetFloat("_WaterHeight", 1 - m_waterHeight);
  // Half the target's x in units of the quad's width, plus 1: x = 10 with width 20 gives 1.25. A
  // zero width gives 1, the same as x = 0, and avoids the division.
  m.SetFloat("_xPositionOffset", m_orthographicWidth != 0
                                     ? target->transform()->position().x / m_orthographicWidth * 0.5f + 1
                                     : 1);
  m.SetFloat("_transparency", m_transparency);
  m.SetFloat("_distPerspectiveLink", m_perspectiveLink ? 0.0f : 1.0f);
}

void WaterFX::Reflect(engine::ClassBuilder<WaterFX>& c) {
#define KELMORA_FIELD(n) c.Field(#n, &WaterFX::n);
  KELMORA_FIELD(m_targetCamera)
  KELMORA_FIELD(m_cullingMask)
  KELMORA_FIELD(m_sortingLayer)
  KELMORA_FIELD(m_sortingOrderInLayer)
  KELMORA_FIELD(m_qualityLevel)
  KELMORA_FIELD(m_yPosition)
  KELMORA_FIELD(m_zOffset)
  KELMORA_FIELD(m_distorsionAmount)
  KELMORA_FIELD(m_perspectiveLink)
  KELMORA_FIELD(m_pixelated)
  KELMORA_FIELD(m_waterSpeed1)
  KELMORA_FIELD(m_waterSpeed2)
  KELMORA_FIELD(m_displacementMap1)
  KELMORA_FIELD(m_displacementMap2)
  KELMORA_FIELD(m_transparency)
  KELMORA_FIELD(m_waterTint)
  KELMORA_FIELD(m_waterPlane)
  KELMORA_FIELD(m_displacementFilterMode)
  KELMORA_FIELD(m_waterHeight)
  KELMORA_FIELD(m_borderIncreaseCoef)
  KELMORA_FIELD(m_orthographicWidth)
  KELMORA_FIELD(m_waterObject)
  KELMORA_FIELD(m_horizontalFlip)
  KELMORA_FIELD(m_verticalFlip)
  KELMORA_FIELD(m_cameraComponent)
  KELMORA_FIELD(m_screenQuadMeshRenderer)
  KELMORA_FIELD(m_screenQuadMat)
  KELMORA_FIELD(m_screenQuadColor)
#undef KELMORA_FIELD
}

// --- HeroHeadMask ---

void HeroHeadMask::Awake() {
  // Each component makes its own material, so one portrait's mask does not replace another's. The
  // material is made even when there is no image to put it on.
  Mat = std::make_shared<engine::Material>("Unlit/HeroHeadMask");
  Mat->set_name("HeroMask");
  Mat->SetTexture("_Mask", MaskTexture);
  if (auto* image = GetComponent<engine::Image>()) image->material = Mat;
}

void HeroHeadMask::Update() {
  // Bound again on every Update, so a MaskTexture swapped at run time shows without further calls.
  if (Mat) Mat->SetTexture("_Mask", MaskTexture);
}

void HeroHeadMask::Reflect(engine::ClassBuilder<HeroHeadMask>& c) {
  c.Field("MaskTexture", &HeroHeadMask::MaskTexture);
  c.Field("Mat", &HeroHeadMask::Mat);
}

}  // namespace Kelmora
