#pragma once
// Components that draw UI images and the tutorial overlay through named properties of art shaders:
// portrait masks that follow a sprite's place in its atlas, colour inversion, gray-out, the overlay
// with a rectangular or circular hole, and the screen fit against the 1334 x 750 design.
#include <memory>

#include "engine/core/component.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"

namespace Kelmora {

// Maps a mask texture onto the sprite's own area of its atlas ("Unlit/HeroHeadMask").
class UIMaskPos : public engine::Component {
  ENGINE_OBJECT(UIMaskPos, engine::Component)

 public:
  engine::Handle<engine::Image> Image;
  std::shared_ptr<engine::Texture2D> Mask;

  void Awake() override;
  void Start() override { ApplyRates(); }
  void Update() override { ApplyRates(); }
  static void Reflect(engine::ClassBuilder<UIMaskPos>& c);

 protected:
  virtual const char* ShaderName() const { return "Unlit/HeroHeadMask"; }
  void ApplyRates();
  std::shared_ptr<engine::Material> material_;
};

class UIMaskPosRC : public UIMaskPos {
  ENGINE_OBJECT(UIMaskPosRC, UIMaskPos)

 public:
  static void Reflect(engine::ClassBuilder<UIMaskPosRC>& c) {}

 protected:
  const char* ShaderName() const override { return "Unlit/HeroHeadMaskRC"; }
};

class UIRevertColor : public engine::Component {
  ENGINE_OBJECT(UIRevertColor, engine::Component)

 public:
  engine::Handle<engine::Image> Image;

  void Revert();
  void CloneSelfMaterial() { Revert(); }
  void Awake() override { Image = GetComponent<engine::Image>(); }
  static void Reflect(engine::ClassBuilder<UIRevertColor>& c);
};

class ImageGray : public engine::Component {
  ENGINE_OBJECT(ImageGray, engine::Component)

 public:
  void TurnGray(bool flag);
  void TurnHeadColor(bool flag);
  void TurnMaskGray(bool flag);
  void TurnSpriteGray(bool flag);
  static void Reflect(engine::ClassBuilder<ImageGray>& c);
};

// The tutorial overlay's rectangular hole, placed by the "_Mask" texture's scale and offset.
class RectMask : public engine::Component {
  ENGINE_OBJECT(RectMask, engine::Component)

 public:
  float MaskSize = 20;
  engine::Vector3 MaskPos;
  float Size = 6;
  float XRate = 1, YRate = 1;
  engine::Handle<engine::SpriteRenderer> _R;

  void Execute();
  void Awake() override { Execute(); }
  void Update() override;
  static void Reflect(engine::ClassBuilder<RectMask>& c);
};

class CircleMask : public engine::Component {
  ENGINE_OBJECT(CircleMask, engine::Component)

 public:
  float MaskSize = 20;
  engine::Vector3 MaskPos;
  float Size = 6;
  float Rate = 1;
  engine::Handle<engine::SpriteRenderer> _R;

  void Execute();
  void Awake() override { Execute(); }
  void Update() override;
  static void Reflect(engine::ClassBuilder<CircleMask>& c);
};

class GuideMask : public engine::Component {
  ENGINE_OBJECT(GuideMask, engine::Component)

 public:
  engine::Handle<engine::GameObject> RectMask, CircleMask, NormalMask;

  void ShowNormalMask();
  void ShowRectMask(engine::Vector2 size, engine::Vector3 pos);
  void ShowCircleMask(float rate, engine::Vector3 pos);
  static void Reflect(engine::ClassBuilder<GuideMask>& c);
};

// On a camera: a screen narrower than the design widens the camera's view; a wider one sizes the
// "Canvas" to 750 units high. Fits when created and again whenever the screen's size changes; a
// refit undoes what the last fit set that the other case does not (the camera's size, the canvas's).
class UIResolutionFitter : public engine::Component {
  ENGINE_OBJECT(UIResolutionFitter, engine::Component)

 public:
  static constexpr float DESIGN_WIDTH = 1334;
  static constexpr float DESIGN_HEIGHT = 750;
  static constexpr float DESIGN_ORTHOSIZE = 3.75f;
  bool DontCare = false;
  bool NeedCloseCover = false;

  // What the fit does for a screen of w x h pixels (also used by Awake with the current screen).
  void Fit(int width, int height);
  void Awake() override;
  // Before the frame's layout: a resized window is fitted again.
  void Update() override;
  static void Reflect(engine::ClassBuilder<UIResolutionFitter>& c);

 private:
  void FitCamera(float ortho);
  void FitCanvas(engine::Vector2 size);
  void ReleaseCamera();
  void ReleaseCanvas();
  int fitted_w_ = 0, fitted_h_ = 0;
  // The camera's size before the fit changed it, and the size the fit gave it.
  bool camera_fitted_ = false;
  float camera_before_ = 0, camera_set_ = 0;
  // The canvas this fit sized, with its size and fixed size before.
  engine::Handle<engine::GameObject> canvas_;
  engine::Vector2 canvas_before_, canvas_fixed_before_, canvas_set_;
};

class UICoverControl : public engine::Component {
  ENGINE_OBJECT(UICoverControl, engine::Component)

 public:
  bool NeedClose = true;
  static void Reflect(engine::ClassBuilder<UICoverControl>& c);
};

class UILayerRaycastBanner : public engine::Component {
  ENGINE_OBJECT(UILayerRaycastBanner, engine::Component)

 public:
  engine::Handle<engine::Image> Blocker;
  bool EnableBlocker = false;
  void Awake() override { Blocker = GetComponent<engine::Image>(); }
  static void Reflect(engine::ClassBuilder<UILayerRaycastBanner>& c);
};

}  // namespace Kelmora
