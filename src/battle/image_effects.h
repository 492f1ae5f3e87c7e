#pragma once
// Effects on whole images: the burn and dissolve of a camera's picture, the reflective water strip
// and the hero portrait mask.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"

namespace Kelmora {

enum class DissolveType { Type1 = 0, Type2 = 1 };

// The camera's picture burnt away: over the frozen screenshot (or the live picture) a front of fire
// sweeps across (type 1, pass 0; from both sides through pass 1) or the picture dissolves in
// burning blots (type 2, pass 2), showing the live picture behind.
class DissolveBurningImageEffect : public engine::ImageEffect {
  ENGINE_OBJECT(DissolveBurningImageEffect, engine::ImageEffect)

 public:
  static constexpr const char* kShaderName = "Hidden/DissolveBurningImageEffect";
  DissolveType type = DissolveType::Type1;
  bool leftOrRight = false;
  float progress = 0;
  int vertical = 0;
  float warp = 0.4f, ashArea = 0.35f, burningArea = 0.5f;
  engine::Color burningColor{1.5f, 0.5f, 0, 1};
  float noiseInBurningArea = 100;
  float progress2 = 0;
  engine::Color burningColor2{1.5f, 0.5f, 0, 1};
  float scale = 0.35f, noiseInBurningArea2 = 1000, burningArea2 = 0.1f;
  bool renderScreenshot = false;
  std::vector<engine::Handle<engine::GameObject>> hideAfterRenderScreenshot;
  bool renderScreenshotDelay = false;
  std::shared_ptr<engine::Shader> shader;
  std::shared_ptr<engine::Material> mtrl;
  std::shared_ptr<engine::RenderTexture> screenshotRT;

  void RenderScreenshot() { renderScreenshot = true; }
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& src,
                     const std::shared_ptr<engine::RenderTexture>& dest) override;

  void Awake() override;
  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<DissolveBurningImageEffect>& c);

 private:
  engine::Task ScreenshotTask();
};

enum class QualityLevel { E_MAX = 1, E_BEST = 2, E_MEDIUM = 4, E_LOW = 8 };
enum class DisplacementFilterMode { Point = 0, Bilinear = 1 };

class WaterFX : public engine::Component {
  ENGINE_OBJECT(WaterFX, engine::Component)

 public:
  static constexpr const char* kShaderName = "Unlit/WaterShader";
  engine::Handle<engine::Camera> m_targetCamera;
  int64_t m_cullingMask = -1;
  std::string m_sortingLayer = "Default";
  int m_sortingOrderInLayer = 0;
  QualityLevel m_qualityLevel = QualityLevel::E_BEST;
  float m_yPosition = 0, m_zOffset = 0, m_distorsionAmount = 0.1f;
  bool m_perspectiveLink = false, m_pixelated = false;
  float m_waterSpeed1 = 0.4f, m_waterSpeed2 = 0.2f;
  std::shared_ptr<engine::Texture2D> m_displacementMap1, m_displacementMap2;
  float m_transparency = 1;
  engine::Color m_waterTint{1, 1, 1, 1};
  std::shared_ptr<engine::RenderTexture> m_waterPlane;
  DisplacementFilterMode m_displacementFilterMode = DisplacementFilterMode::Bilinear;
  float m_waterHeight = 0.5f, m_borderIncreaseCoef = 1.2f, m_orthographicWidth = 0;
  engine::Handle<engine::GameObject> m_waterObject;
  bool m_horizontalFlip = false, m_verticalFlip = true;
  engine::Handle<engine::Camera> m_cameraComponent;
  // The quad is drawn by a sprite renderer showing the reflection texture over the quad's extent.
  engine::Handle<engine::SpriteRenderer> m_screenQuadMeshRenderer;
  std::shared_ptr<engine::Material> m_screenQuadMat;
  engine::Color m_screenQuadColor{1, 1, 1, 1};
  std::vector<engine::Vector3> m_vertices, m_normals;
  std::vector<engine::Vector2> m_uvs;
  std::vector<int> m_triangles;
  std::vector<engine::Color> m_colors;

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<WaterFX>& c);

 private:
  void BuildQuad();
  bool ready_ = false;
};

class HeroHeadMask : public engine::Component {
  ENGINE_OBJECT(HeroHeadMask, engine::Component)

 public:
  std::shared_ptr<engine::Texture2D> MaskTexture;
  std::shared_ptr<engine::Material> Mat;
  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<HeroHeadMask>& c);
};

}  // namespace Kelmora
