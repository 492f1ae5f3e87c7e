/*
 * Holds the card's configuration as public fields, grouped by visual layer, next to the run-time
 * state of its animations. Scripts fill the fields and the two lists of attached objects, and a
 * draw then copies them to the materials. Changing a field has no visible effect by itself until
 * the next draw, apart from BurningAmount, which Update sends. The private part holds the material
 * copies and the steps that Draw runs.
 */
#pragma once
// The card face renderer: pushes a card's configured layers into its face material and shares
// the card's stencil with the sprites and texts that sit on it.
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_util.h"
#include "engine/core/component.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

enum class TextParamDisplayMode { Field = 0, TextArea = 1 };

// Connects one text to a card. The card shares ownership of the entry but not of the text, and
// skips entries whose handle is empty.
class TextParam : public engine::Object {
  ENGINE_OBJECT(TextParam, engine::Object)

 public:
  std::string Key;
  engine::Handle<engine::Text> TextObject;
  std::string Value;
  TextParamDisplayMode DisplayMode = TextParamDisplayMode::Field;
  static void Reflect(engine::ClassBuilder<TextParam>& c);
};

// Settings for one sprite attached to a card. They are reapplied on each active draw, so values
// set directly on the sprite's material may be overwritten.
class CustomSpriteParam : public engine::Object {
  ENGINE_OBJECT(CustomSpriteParam, engine::Object)

 public:
  std::string Key;
  engine::Handle<engine::SpriteRenderer> Sprite;
  std::shared_ptr<engine::Texture2D> Value;
  // Configured colour, which the card reads but does not write; opacity is multiplied in on the
  // way to the sprite.
  engine::Color Color{1, 1, 1, 1};
  bool IsHidden = false;
  engine::Vector3 Position{0, 0, 0};
  // In tenths of local scale: 1 becomes 0.1.
  engine::Vector2 Scale{1, 1};
  bool ShowAdvancedSettings = false;
  float Zoom = 1;
  int RenderQueue = 3000;
  std::shared_ptr<engine::Texture2D> DistortionMask;
  float DistortionFreq = 0, DistortionAmp = 0, DistortionSpeed = 0;
  engine::Vector2 DistortionDir{0, 0};
  // When false, the sprite keeps its colours on a black and white card.
  bool IsAffectedByFilters = false;
  static void Reflect(engine::ClassBuilder<CustomSpriteParam>& c);
};

using TexturePtr = std::shared_ptr<engine::Texture2D>;
using MaterialPtr = std::shared_ptr<engine::Material>;

class Card : public engine::Component {
  ENGINE_OBJECT(Card, engine::Component)

 public:
  // Base.
  MaterialPtr BaseCardFaceMat, BaseSpriteMat;
  // Stencil is normally changed through SetDisplayOrder, which also updates the template children.
  // A Seed of 0, or one above 99999, is replaced on draw.
  int Stencil = 0, Seed = 0;
  TexturePtr CardAlpha, CardMask, CardFaceFrame;
  engine::Color CardFaceFrameColor{1, 1, 1, 1};
  TexturePtr CardFaceArtwork;
  engine::Vector2 CardFaceArtworkOffset{0, 0}, CardFaceArtworkScale{1, 1};
  bool BlackAndWhite = false;
  // Multiplies the sprites' configured alpha and replaces the alpha of texts when drawn.
  // SetOpacity does not change it.
  float CardOpacity = 1;
  // Distortion 0.
  bool EnableDistortion0 = false;
  TexturePtr Distortion0Mask;
  float Distortion0Freq_Red = 0, Distortion0Amp_Red = 0, Distortion0Speed_Red = 0;
  engine::Vector2 Distortion0Direction_Red{0, 0};
  float Distortion0Freq_Green = 0, Distortion0Amp_Green = 0, Distortion0Speed_Green = 0;
  engine::Vector2 Distortion0Direction_Green{0, 0};
  float Distortion0Freq_Blue = 0, Distortion0Amp_Blue = 0, Distortion0Speed_Blue = 0;
  engine::Vector2 Distortion0Direction_Blue{0, 0};
  // Overlay.
  bool EnableOverlay = false;
  TexturePtr Overlay1Mask, Overlay1Diffuse;
  engine::Vector2 Overlay1MovSpeed{0, 0};
  float Overlay1AlphaMult = 0;
  engine::Color Overlay1Color{0, 0, 0, 0};
  float Distortion1Freq = 0, Distortion1Amp = 0, Distortion1Speed = 0;
  engine::Vector2 Distortion1Direction{0, 0};
  // Periodical flash.
  bool EnablePeriodicalFx = false;
  TexturePtr PeriodicalFxDiffuse, PeriodicalFxMask;
  engine::Color PeriodicalFxColor{1, 1, 1, 1};
  // A result more than a setting: PeriodicalFxStep overwrites it, and sets it to 0 while the
  // effect is off.
  float PeriodicalFxAlpha = 0;
  // Seconds, picked at random between min and max for each phase. Equal bounds give a fixed time,
  // so the defaults mean exactly 1 s.
  float PeriodicalFxDelayOffMin = 1, PeriodicalFxDelayOffMax = 1, PeriodicalFxDelayOnMin = 1,
        PeriodicalFxDelayOnMax = 1;
  // Length in seconds of the fade in and of the fade out; 0 switches without a fade.
  float PeriodicalFxFadeDelay = 0;
  // Sprite sheet.
  bool EnableSpriteSheet = false;
  TexturePtr SpriteSheetTex;
  // Columns in x and rows in y; both must be above zero.
  engine::Vector2 SpriteSheetSize{0, 0};
  // Delay between frames in hundredths of a second: 50 holds a frame for 0.5 s.
  float SpriteSheetSpeed = 1;
  float SpriteSheetOffsetX = 0, SpriteSheetOffsetY = 0;
  engine::Vector2 SpriteSheetScale{1, 1};
  engine::Color SpriteSheetColor{1, 1, 1, 1};
  bool SpriteSheetRemoveBlack = false;
  // Outline.
  bool EnableOutline = false, EnableBackOutline = false;
  float OutlineNoiseFreq = 5, OutlineNoiseSpeed = 0.2f, OutlineNoiseMult = 0.5f, OutlineNoiseDistance = 0.1f,
        OutlineNoiseOffset = 0.5f, OutlineNoiseThreshold = 1, OutlineNoiseVerticalAjust = 0,
        OutlineTrimOffset = 0.03f;
  engine::Vector2 OutlinePosOffset{0, 0};
  engine::Color OutlineColor{1, 1, 1, 1}, OutlineEndColor{0, 1, 1, 1};
  // Width and height are divided by ten when sent, so the default of 0 stays 0 and 2 becomes 0.2.
  float OutlineEndColorDistance = 0.15f, OutlineAlphaMult = 5, OutlineWidth = 0, OutlineHeight = 0,
        OutlineSmooth = 0, OutlineSmoothSpeed = 1;
  // Burn.
  float BurnNoiseFreq = 3, BurningAmount = 0, BurnMapRotateSpeed = 0, BurningOutline = 0.05f;
  engine::Color BurnColor{1, 1, 1, 1}, BurnEndColor{1, 0, 0, 1};
  float BurnAlphaCut = 0.25f, BurnExposure = 1;
  // Mixed texture.
  bool EnableMixTexture = false;
  TexturePtr MixTextureMask, MixTexture;
  engine::Color MixTextureColor{0, 0, 0, 1};
  engine::Vector2 MixTextureOffset{0, 0}, MixTextureScale{1, 1};
  float MixAlpha = 1, MixNoiseFreq = 5, MixNoiseMult = 0.5f, MixNoiseOffset = 0.5f, MixNoiseThreshold = 1;
  engine::Vector2 MixNoiseMoveDir{1, 0};
  engine::Color MixNoiseStartColor{0, 0, 1, 1}, MixNoiseEndColor{1, 1, 1, 1};
  TexturePtr MixNoiseTextureMask;
  bool MixNoiseThresholdInvert = false;
  float MixNoiseAlpha = 1, MixNoiseDistFreq = 0, MixNoiseDistAmp = 0;
  engine::Vector2 MixNoiseDistSpeed{0, 0}, MixNoiseDistDir{0, 0};
  engine::Vector2 MixNoiseMaskOffset{0, 0}, MixNoiseMaskScale{1, 1};
  float MixNoiseColorExposure = 1;
  // Hologram.
  bool EnableHolo = false;
  TexturePtr HoloMask, HoloMap;
  engine::Vector2 HoloMapScale{1, 1};
  TexturePtr HoloCube;
  engine::Color HoloCubeColor{1, 1, 1, 1};
  float HoloCubeRotation = 0;
  // The scale gives full edge lengths, halved around the centre; the offset is added to the card's
  // world position.
  engine::Vector3 HoloCubeBoundingBoxScale{1, 1, 1}, HoloCubeBoundingBoxOffset{0, 0, 0};
  float HoloPower = 0, HoloAlpha = 0;
  bool ShowHoloGuizmo = false;
  // Glitter.
  bool EnableGlitter = false;
  TexturePtr GlitterMask, GlitterMap;
  engine::Vector2 GlitterMapScale{1, 1};
  engine::Color GlitterColor{1, 1, 1, 1};
  float GlitterPower = 0, GlitterSpeed = 0, GlitterContrast = 0;
  TexturePtr GlitterSpecMap;
  float GlitterSpecPower = 0, GlitterSpecContrast = 0;
  // Attached objects.
  std::vector<std::shared_ptr<TextParam>> TextObjects;
  // RemoveSprite takes a position in this list. Null entries are allowed and skipped when drawing.
  std::vector<std::shared_ptr<CustomSpriteParam>> SpriteObjects;

  // Run-time state.
  bool _FirstDrawFinished = false;
  // Seconds in the current phase; restarted when a flash begins and when its fade out begins.
  float _fxTime = 0;
  bool _fxIn = false, _fxOut = false;
  float _fxInTime = 0, _fxOutTime = 0, _fxOffTime = 0, _fxOnTime = 0;
  // Next frame to send. It may equal the frame count until SpriteSheetStep wraps it.
  int _index = 0;
  float _sheetTime = 0, _nextSheetTime = 0;
  // Stops the per-frame work in Update; draws and setters still take effect.
  bool Disabled = false;

  void SetOpacity(float opacity);
  void SetBurnOpacity(float opacity);
  // Stores and redraws the stencil number; transform_change also moves the card in depth.
  void SetDisplayOrder(int stencilOrder, bool transform_change);
  void SetHighLighted(bool flag);
  void SetArtImage(TexturePtr artwork);
  void SetCoverImage(TexturePtr frame);
  void SetGray(bool) {}
  void ForceTextUpdate() {}
  void Redraw() { Draw(false); }
  void FirstDraw() { Draw(true); }
  void RemoveSprite(int index);
  // Looked up on each call; null when the object has no sprite renderer, which callers must check.
  engine::SpriteRenderer* Renderer() const { return GetComponent<engine::SpriteRenderer>(); }
  // The private face material (made on first use); null without a renderer.
  MaterialPtr FaceMaterial();
  size_t font_material_count() const { return fonts_.size(); }

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<Card>& c);

 private:
  // first delays the text step and leaves out the log line about a renderer that had lost its
  // material.
  void Draw(bool first);
  void UpdateCustomSprites();
  void MaterialPass(engine::Material& m);
  void PeriodicalFxStep(float dt);
  void SpriteSheetStep(engine::Material& m, float dt);
  void WriteOutline(engine::Material& m);
  // Every sprite and text in the template instances.
  void SetTemplateAlpha(float a);
  engine::Task TextStep(bool wait);
  // Valid only while the renderer still holds the same material, so read it through FaceMaterial.
  MaterialPtr face_;
  // Remembers the copies between draws so that TextStep does not clone again.
  battle::FontMaterials fonts_;
};

}  // namespace Kelmora
