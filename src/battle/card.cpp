/*
 * Turns a card's public fields into shader properties on a private face material and keeps the
 * attached sprites and texts in step with it. Draw is the main path: it makes sure a base material
 * and a seed exist, updates the sprites, starts the text coroutine and runs MaterialPass, which
 * also advances the flash and sprite sheet clocks. Setters such as SetArtImage store their value
 * in a field and write it to the material at once, so a later draw repeats it. Between draws,
 * Update pushes the burn amount. The stencil number is shared by the face, sprites and texts,
 * which must agree on it.
 */
#include "battle/card.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/graphics/shader.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TextParam, "Kelmora.TextParam")
ENGINE_DEFINE_TYPE(CustomSpriteParam, "Kelmora.CustomSpriteParam")
ENGINE_DEFINE_TYPE(Card, "Kelmora.Card")

using engine::Color;
using engine::Material;
using engine::Shader;
using engine::Vector2;
using engine::Vector3;

namespace {
// Color doubles as the four-component vector that SetVector takes; the components a Vector2 or
// Vector3 lacks are zero.
Color Vec(Vector2 v) { return {v.x, v.y, 0, 0}; }
Color Vec(Vector3 v) { return {v.x, v.y, v.z, 0}; }
void Tex(Material& m, const char* name, const TexturePtr& t) { m.SetTexture(name, t); }
void TexPlace(Material& m, const char* name, const TexturePtr& t, Vector2 offset, Vector2 scale) {
  // Resolves the name once and uses the id for the texture and its placement.
  int id = Shader::PropertyToID(name);
  m.SetTexture(id, t);
  m.SetTextureOffset(id, offset);
  m.SetTextureScale(id, scale);
}
}  // namespace

// Returns the cached copy as long as the renderer still holds it. If another material has been put
// on the renderer, the cache is stale and is replaced by what material() returns, so callers
// should ask again instead of keeping the pointer across frames.
MaterialPtr Card::FaceMaterial() {
  auto* r = Renderer();
  if (!r) return nullptr;
  if (face_ && r->sharedMaterial() == face_) return face_;
  // Has to be tested before material() is called, because that call may give the renderer a
  // material.
  bool made_here = !r->sharedMaterial();
  face_ = r->material();
  if (made_here) face_->set_name("faceMat");
  return face_;
}

// Reaches the direct children of each template instance, not deeper levels. A child without a
// sprite or text is harmless because SetAlpha ignores null.
void Card::SetTemplateAlpha(float a) {
  for (auto* inst : battle::ChildrenContaining(gameObject(), battle::kTamplate))
    for (auto* child : battle::Children(inst)) {
      battle::SetAlpha(child->GetComponent<engine::SpriteRenderer>(), a);
      battle::SetAlpha(child->GetComponent<engine::Text>(), a);
    }
}

// Fades the whole card at once without a redraw. CardOpacity is left as it is, so the next active
// Draw applies that field's opacity again.
void Card::SetOpacity(float opacity) {
  if (auto m = FaceMaterial()) m->SetFloat("_CardOpacity", opacity);
  for (auto& t : TextObjects)
    if (t && t->TextObject) battle::SetAlpha(t->TextObject.get(), opacity);
  for (auto& s : SpriteObjects)
    if (s && s->Sprite) {
      // Starts from the configured colour and not the one on screen, so repeated calls do not
      // compound: a configured alpha of 0.8 at opacity 0.5 gives 0.4 each time.
      Color c = s->Color;
      c.a = s->Color.a * opacity;
      s->Sprite->color = c;
    }
  SetTemplateAlpha(opacity);
}

// Fades the texts and template children but leaves the face and the SpriteObjects alone, unlike
// SetOpacity.
void Card::SetBurnOpacity(float opacity) {
  for (auto& t : TextObjects)
    if (t && t->TextObject) battle::SetAlpha(t->TextObject.get(), opacity);
  SetTemplateAlpha(opacity);
}

void Card::SetDisplayOrder(int stencilOrder, bool transform_change) {
  if (transform_change) {
    Vector3 p = transform()->localPosition();
    // A higher order gives a smaller z: order 0 lands at 3.0 and order 5 at 2.5. The cast keeps
    // the division from truncating to whole units.
    p.z = 3.0f - static_cast<float>(stencilOrder) / 10.0f;
    transform()->set_localPosition(p);
  }
  // Must be stored before Redraw below, which copies it to the face, the custom sprites and the
  // texts.
  Stencil = stencilOrder;
  // Template children are not in SpriteObjects, so a draw would not give them the new number; it
  // is written here directly.
  for (auto* inst : battle::ChildrenContaining(gameObject(), battle::kTamplate))
    for (auto* child : battle::Children(inst))
      if (auto* r = child->GetComponent<engine::SpriteRenderer>())
        r->material()->SetInt("_Stencil", stencilOrder);
  Redraw();
}

// Shared by SetHighLighted and MaterialPass, so a highlight looks the same whether it was switched
// on directly or by a redraw.
void Card::WriteOutline(Material& m) {
  m.SetInt("_ShowOutline", 1);
  m.SetFloat("_OutlineNoiseFreq", OutlineNoiseFreq);
  m.SetFloat("_OutlineNoiseSpeed", OutlineNoiseSpeed);
  m.SetFloat("_OutlineNoiseMult", OutlineNoiseMult);
  m.SetFloat("_OutlineNoiseDistance", OutlineNoiseDistance);
  m.SetFloat("_OutlineNoiseOffset", OutlineNoiseOffset);
  m.SetFloat("_OutlineNoiseThreshold", OutlineNoiseThreshold);
  m.SetFloat("_OutlineNoiseVerticalAjust", OutlineNoiseVerticalAjust);
  // Width and height are configured in tenths of the shader's unit: 5 is sent as 0.5.
  m.SetFloat("_OutlineWidth", OutlineWidth / 10);
  m.SetFloat("_OutlineHeight", OutlineHeight / 10);
  m.SetColor("_OutlineEndColor", OutlineEndColor);
  m.SetFloat("_OutlineEndColorDistance", OutlineEndColorDistance);
  m.SetColor("_OutlineColor", OutlineColor);
  m.SetFloat("_OutlineSmooth", OutlineSmooth);
  m.SetFloat("_OutlineSmoothSpeed", OutlineSmoothSpeed);
  m.SetFloat("_OutlineTrimOffset", OutlineTrimOffset);
  m.SetVector("_OutlinePosOffset", Vec(OutlinePosOffset));
  m.SetFloat("_OutlineAlphaMult", OutlineAlphaMult);
}

void Card::SetHighLighted(bool flag) {
  // Stored even when there is no renderer, because MaterialPass reads this flag and would
  // otherwise undo the highlight on the next draw.
  EnableOutline = flag;
  auto m = FaceMaterial();
  if (!m) return;
  if (flag)
    WriteOutline(*m);
  else
    m->SetInt("_ShowOutline", 0);
}

void Card::SetArtImage(TexturePtr artwork) {
  // Kept in the field first so that a later MaterialPass writes the same picture; the placement
  // comes from the current offset and scale fields.
  CardFaceArtwork = std::move(artwork);
  if (auto m = FaceMaterial())
    TexPlace(*m, "_CardPicture", CardFaceArtwork, CardFaceArtworkOffset, CardFaceArtworkScale);
}

void Card::SetCoverImage(TexturePtr frame) {
  // Stored before the material lookup, so the frame is remembered even if the card has no renderer
  // yet.
  CardFaceFrame = std::move(frame);
  if (auto m = FaceMaterial()) {
    m->SetTexture("_CardFrame", CardFaceFrame);
    m->SetColor("_CardFrameColor", CardFaceFrameColor);
  }
}

void Card::RemoveSprite(int index) {
  // An index outside the list is ignored, including a negative one.
  if (index < 0 || index >= static_cast<int>(SpriteObjects.size())) return;
  auto& e = SpriteObjects[static_cast<size_t>(index)];
  // Destroys the whole game object, not just its sprite component. This must come before the
  // erase, since e refers to the slot being removed.
  if (e && e->Sprite) world().Destroy(e->Sprite->gameObject());
  // Later entries move down by one, so indices held by callers shift too: after removing 1, the
  // former 2 is 1.
  SpriteObjects.erase(SpriteObjects.begin() + index);
}

// Common body of FirstDraw and Redraw. Both base materials are required, even for a card with no
// sprites; without them the card is left untouched and an error is logged.
void Card::Draw(bool first) {
  if (!BaseCardFaceMat || !BaseSpriteMat) {
    engine::Log::Error("Velmira : no materials.");
    return;
  }
  auto* r = Renderer();
  if (r && !r->sharedMaterial()) {
    // Done before FaceMaterial is called further down, so that the private face material starts
    // from the base one.
    r->set_sharedMaterial(BaseCardFaceMat);
    if (!first) engine::Log::Info("REDRAW INTO 2");
  }
  // Zero means no seed has been chosen. A seed from 1 to 99999 is kept, so the value sent to the
  // shader stays the same across redraws.
  if (Seed == 0 || Seed > 99999) Seed = battle::RandomInt(0, 99999);
  // An inactive card has its base material and seed by now, but its other fields reach the
  // materials only through a later draw while it is active.
  if (!gameObject()->activeInHierarchy()) return;
  UpdateCustomSprites();
  // Texts are handled in a coroutine because the first draw delays them; the sprites and face are
  // updated without waiting for it.
  StartCoroutine(TextStep(first));
  if (auto m = FaceMaterial()) MaterialPass(*m);
}

// Applies colour and size first, then the material properties. Entries that are null or have lost
// their sprite are skipped in both passes.
void Card::UpdateCustomSprites() {
  for (auto& s : SpriteObjects) {
    if (!s || !s->Sprite) continue;
    Color c = s->Color;
    // Works on a copy of the configured colour, so CardOpacity is applied once per draw: 0.8 at
    // card opacity 0.5 becomes 0.4.
    c.a *= CardOpacity;
    s->Sprite->color = c;
    // Scale is in tenths: the default of 1 gives a local scale of 0.1. Depth stays at 1.
    s->Sprite->transform()->set_localScale({s->Scale.x / 10, s->Scale.y / 10, 1});
  }
  for (auto& s : SpriteObjects) {
    if (!s || !s->Sprite) continue;
    auto* r = s->Sprite.get();
    // The base material has to be in place before material() is asked for the sprite's own one.
    if (!r->sharedMaterial()) r->set_sharedMaterial(BaseSpriteMat);
    auto m = r->material();
    m->SetFloat("_Stencil", static_cast<float>(Stencil));
    // With an equal comparison the sprite shows only where the stencil buffer holds the card's
    // number, which keeps it within that card's area.
    m->SetInt("_StencilComp", battle::kStencilCompEqual);
    m->renderQueue = s->RenderQueue;
    m->SetFloat("_Zoom", s->Zoom);
    m->SetTexture("_DistortionMask", s->DistortionMask);
    m->SetFloat("_DistortionFreq", s->DistortionFreq);
    m->SetFloat("_DistortionAmp", s->DistortionAmp);
    m->SetFloat("_DistortionSpeed", s->DistortionSpeed);
    m->SetVector("_DistortionDir", Vec(s->DistortionDir));
    // Both flags are needed, so a sprite can stay in colour on a black and white card.
    m->SetInt("_BlackAndWhite", BlackAndWhite && s->IsAffectedByFilters ? 1 : 0);
  }
}

// Gives each attached text a private font material carrying the card's stencil. Stencil,
// CardOpacity and the list are read after the wait, so changes made during it are picked up.
engine::Task Card::TextStep(bool wait) {
  // A redraw skips this delay. There is no suspension inside the loop below, so the list cannot be
  // changed by other code between two entries.
  if (wait) co_await engine::WaitSeconds(0.05);
  for (auto& t : TextObjects) {
    if (!t || !t->TextObject) continue;
    auto* text = t->TextObject.get();
    // The result replaces the text's own string, and the card keeps no copy of the previous one.
    if (BlackAndWhite) text->text = engine::RenderColorTags(text->text, false);
    // Without a private copy the stencil number would land on a material that other texts may
    // share. Repeated draws reuse the copy made the first time.
    auto m = fonts_.Of(text);
    m->SetFloat("_Stencil", static_cast<float>(Stencil));
    m->SetInt("_StencilComp", battle::kStencilCompEqual);
    battle::SetAlpha(text, CardOpacity);
  }
  co_await engine::NextFrame();
}

// Steps the flash through off, fade in, hold and fade out, leaving the strength in
// PeriodicalFxAlpha for MaterialPass to send. It is called from there, so its clock moves by one
// frame delta per draw.
void Card::PeriodicalFxStep(float dt) {
  if (!EnablePeriodicalFx) {
    // The timers and phase flags are kept, so enabling the effect again resumes from the phase
    // where it stopped.
    PeriodicalFxAlpha = 0;
    return;
  }
  _fxTime += dt;
  // A new flash waits for the previous fade out to end, even if the off time is shorter than the
  // fade.
  if (_fxTime > _fxOffTime && !_fxIn && !_fxOut) {
    _fxIn = true;
    _fxTime = 0;
    _fxInTime = 0;
    // The on time is measured from the start of the fade in, so it includes the fade.
    _fxOnTime = battle::RandomRange(PeriodicalFxDelayOnMin, PeriodicalFxDelayOnMax);
  }
  if (_fxIn) {
    _fxInTime += dt;
    // With a fade of 0.5 s, 0.25 s in gives 0.5. A fade of zero jumps straight to 1 and avoids the
    // division.
    PeriodicalFxAlpha = PeriodicalFxFadeDelay > 0 ? battle::Clamp01(_fxInTime / PeriodicalFxFadeDelay) : 1;
    // Both the fade and the on time must be over: with a fade of 0.5 and an on time of 0.2, the
    // flash still reaches full strength first.
    if (_fxInTime >= PeriodicalFxFadeDelay && _fxTime > _fxOnTime) {
      _fxOffTime = battle::RandomRange(PeriodicalFxDelayOffMin, PeriodicalFxDelayOffMax);
      _fxOutTime = 0;
      _fxIn = false;
      _fxOut = true;
      // The off time therefore starts counting with the fade out, not after it.
      _fxTime = 0;
    }
  }
  // Not an else branch: a flash that has just ended begins its fade out in the same step, and with
  // a fade of zero the strength drops to 0 at once.
  if (_fxOut) {
    _fxOutTime += dt;
    PeriodicalFxAlpha =
        1 - (PeriodicalFxFadeDelay > 0 ? battle::Clamp01(_fxOutTime / PeriodicalFxFadeDelay) : 1);
    if (_fxOutTime >= PeriodicalFxFadeDelay) _fxOut = false;
  }
}

// Sends the sheet settings on each call but moves to another frame only when the frame delay has
// passed.
void Card::SpriteSheetStep(Material& m, float dt) {
  if (!SpriteSheetTex) return;
  // Columns and rows divide the sheet, so a size of zero or less is refused before anything is
  // written.
  if (SpriteSheetSize.x <= 0 || SpriteSheetSize.y <= 0) {
    engine::Log::Error("Sprite speet size invalid.");
    return;
  }
  m.SetInt("_SpriteSheet_Enabled", 1);
  m.SetTexture("_SpriteSheetTex", SpriteSheetTex);
  m.SetVector("_SpriteSheetOffset", Color{SpriteSheetOffsetX, SpriteSheetOffsetY, 0, 0});
  m.SetVector("_SpriteSheetScale", Vec(SpriteSheetScale));
  m.SetFloat("_SpriteSheetCols", SpriteSheetSize.x);
  m.SetFloat("_SpriteSheetRows", SpriteSheetSize.y);
  m.SetColor("_SpriteSheetColor", SpriteSheetColor);
  m.SetInt("_SpriteSheet_RmvBlackBg", SpriteSheetRemoveBlack ? 1 : 0);
  _sheetTime += dt;
  // The delay starts at zero, so the first step with a positive dt sends frame 0.
  if (_sheetTime > _nextSheetTime) {
    int n = static_cast<int>(SpriteSheetSize.x * SpriteSheetSize.y);
    // Wrapped when used and not when advanced, so a changed sheet size is respected: on a 4 by 2
    // sheet, index 8 becomes 0. The test avoids a modulo by zero when fractional sizes truncate to
    // 0.
    if (n != 0) _index %= n;
    m.SetFloat("_SpriteSheetIndex", static_cast<float>(_index));
    _sheetTime = 0;
    // The speed field is a delay in hundredths of a second, so larger values play slower: 5 waits
    // 0.05 s.
    _nextSheetTime = SpriteSheetSpeed / 100;
    ++_index;
  }
}

// Copies the fields into the face material. Layers with an enable property are turned off through
// it and their other properties may keep old values; a layer without one has to be neutralised by
// its values.
void Card::MaterialPass(Material& m) {
  float dt = static_cast<float>(world().time().deltaTime);
  // Runs before the property writes because the flash strength it computes is sent further down.
  PeriodicalFxStep(dt);
  if (EnableSpriteSheet) SpriteSheetStep(m, dt);

  m.SetInt("_Stencil", Stencil);
  m.SetInt("_Seed", Seed);
  Tex(m, "_CardMask", CardMask);
  Tex(m, "_CardAlpha", CardAlpha);
  m.SetFloat("_CardOpacity", CardOpacity);
  Tex(m, "_CardFrame", CardFaceFrame);
  m.SetColor("_CardFrameColor", CardFaceFrameColor);
  TexPlace(m, "_CardPicture", CardFaceArtwork, CardFaceArtworkOffset, CardFaceArtworkScale);

  if (EnableDistortion0) {
    m.SetFloat("_Dist0_Enabled", 1);
    Tex(m, "_CardDist0Mask", Distortion0Mask);
    // Rows are filled by position, so the property names and values must stay in the same order:
    // frequency, amplitude, speed, direction.
    struct Channel {
      const char *freq, *amp, *speed, *pos;
      float f, a, s;
      Vector2 d;
    };
    const Channel channels[] = {
        {"_Dist0Freq_Red", "_Dist0Amp_Red", "_Dist0Speed_Red", "_Dist0Pos_Red", Distortion0Freq_Red,
         Distortion0Amp_Red, Distortion0Speed_Red, Distortion0Direction_Red},
        {"_Dist0Freq_Green", "_Dist0Amp_Green", "_Dist0Speed_Green", "_Dist0Pos_Green", Distortion0Freq_Green,
         Distortion0Amp_Green, Distortion0Speed_Green, Distortion0Direction_Green},
        {"_Dist0Freq_Blue", "_Dist0Amp_Blue", "_Dist0Speed_Blue", "_Dist0Pos_Blue", Distortion0Freq_Blue,
         Distortion0Amp_Blue, Distortion0Speed_Blue, Distortion0Direction_Blue},
    };
    for (const auto& ch : channels) {
      m.SetFloat(ch.freq, ch.f);
      m.SetFloat(ch.amp, ch.a);
      m.SetFloat(ch.speed, ch.s);
      m.SetVector(ch.pos, Vec(ch.d));
    }
  } else {
    m.SetFloat("_Dist0_Enabled", 0);
  }

  if (EnableOverlay) {
    Tex(m, "_CardDist1Tex", Overlay1Diffuse);
    Tex(m, "_CardDist1Mask", Overlay1Mask);
    m.SetFloat("_Dist1SpeedX", Overlay1MovSpeed.x);
    m.SetFloat("_Dist1SpeedY", Overlay1MovSpeed.y);
    m.SetFloat("_Dist1AlphaMult", Overlay1AlphaMult);
    m.SetColor("_Dist1Color", Overlay1Color);
    m.SetFloat("_Dist1Freq", Distortion1Freq);
    m.SetFloat("_Dist1Amp", Distortion1Amp);
    m.SetFloat("_Dist1Speed", Distortion1Speed);
    m.SetVector("_Dist1Pos", Vec(Distortion1Direction));
  } else {
    // The overlay has no enable property, so switching it off means clearing its textures and
    // setting its alpha multiplier to zero.
    Tex(m, "_CardDist1Tex", nullptr);
    Tex(m, "_CardDist1Mask", nullptr);
    m.SetFloat("_Dist1AlphaMult", 0);
  }

  m.SetInt("_BlackAndWhite", BlackAndWhite ? 1 : 0);

  // The else branch is needed because the material persists between draws and would keep an
  // earlier outline.
  if (EnableOutline)
    WriteOutline(m);
  else
    m.SetInt("_ShowOutline", 0);

  Tex(m, "_PeriodicalFxTex", PeriodicalFxDiffuse);
  Tex(m, "_PeriodicalFxMask", PeriodicalFxMask);
  m.SetColor("_PeriodicalFxColor", PeriodicalFxColor);
  m.SetFloat("_PeriodicalFxAlpha", PeriodicalFxAlpha);
  m.SetFloat("_BurnNoiseFreq", BurnNoiseFreq);
  m.SetFloat("_BurningAmount", BurningAmount);
  m.SetFloat("_BurningRotateSpeed", BurnMapRotateSpeed);
  m.SetFloat("_BurningOutline", BurningOutline);
  m.SetColor("_BurnColor", BurnColor);
  m.SetColor("_BurnEndColor", BurnEndColor);
  m.SetFloat("_BurnAlphaCut", BurnAlphaCut);
  m.SetFloat("_BurnExposure", BurnExposure);

  m.SetInt("_MixTexture_Enabled", EnableMixTexture ? 1 : 0);
  // While the layer is off its properties are not sent; they are all written again on the first
  // draw after it is enabled.
  if (EnableMixTexture) {
    Tex(m, "_MixTextureMask", MixTextureMask);
    TexPlace(m, "_MixTexture", MixTexture, MixTextureOffset, MixTextureScale);
    m.SetColor("_MixTextureColor", MixTextureColor);
    m.SetFloat("_MixAlpha", MixAlpha);
    m.SetFloat("_MixNoiseFreq", MixNoiseFreq);
    m.SetFloat("_MixNoiseMult", MixNoiseMult);
    m.SetVector("_MixNoiseMoveDir", Vec(MixNoiseMoveDir));
    m.SetFloat("_MixNoiseOffset", MixNoiseOffset);
    m.SetFloat("_MixNoiseThreshold", MixNoiseThreshold);
    m.SetColor("_MixNoiseStartColor", MixNoiseStartColor);
    m.SetColor("_MixNoiseEndColor", MixNoiseEndColor);
    m.SetFloat("_MixNoiseThresholdInvert", MixNoiseThresholdInvert ? 1.0f : 0.0f);
    m.SetFloat("_MixNoiseAlpha", MixNoiseAlpha);
    m.SetFloat("_MixNoiseDistFreq", MixNoiseDistFreq);
    m.SetFloat("_MixNoiseDistAmp", MixNoiseDistAmp);
    m.SetVector("_MixNoiseDistSpeed", Vec(MixNoiseDistSpeed));
    m.SetVector("_MixNoiseDistDir", Vec(MixNoiseDistDir));
    m.SetFloat("_MixNoiseColorExposure", MixNoiseColorExposure);
    TexPlace(m, "_MixNoiseTextureMask", MixNoiseTextureMask, MixNoiseMaskOffset, MixNoiseMaskScale);
  }

  m.SetInt("_SpriteSheet_Enabled", EnableSpriteSheet ? 1 : 0);

  if (EnableHolo) {
    // The box is in world space and is computed at draw time, so a card that moves needs a redraw
    // to take it along. At position (2, 0, 0) with no offset and scale 1, it runs from (1.5, -0.5,
    // -0.5) to (2.5, 0.5, 0.5).
    Vector3 c = transform()->position() + HoloCubeBoundingBoxOffset;
    Vector3 h = HoloCubeBoundingBoxScale * 0.5f;
    m.SetVector("_HoloBBoxMin", Vec(c - h));
    m.SetVector("_HoloBBoxMax", Vec(c + h));
    m.SetVector("_HoloEnviCubeMapPos", Vec(c));
    Tex(m, "_HoloMask", HoloMask);
    Tex(m, "_HoloMap", HoloMap);
    Tex(m, "_HoloCube", HoloCube);
    m.SetColor("_HoloCubeColor", HoloCubeColor);
    m.SetFloat("_HoloCubeRotation", HoloCubeRotation);
    m.SetVector("_HoloMap_Scale", Vec(HoloMapScale));
    m.SetFloat("_HoloPower", HoloPower);
    m.SetFloat("_HoloAlpha", HoloAlpha);
    m.SetInt("_Holo_Debug", ShowHoloGuizmo ? 1 : 0);
  }
  m.SetInt("_Holo_Enabled", EnableHolo ? 1 : 0);

  m.SetInt("_Glitter_Enabled", EnableGlitter ? 1 : 0);
  if (EnableGlitter) {
    Tex(m, "_GlitterMask", GlitterMask);
    // Sets the tiling but no offset, so TexPlace is not used here.
    int map = Shader::PropertyToID("_GlitterMap");
    m.SetTexture(map, GlitterMap);
    m.SetTextureScale(map, GlitterMapScale);
    m.SetColor("_GlitterColor", GlitterColor);
    m.SetFloat("_GlitterPower", GlitterPower);
    m.SetFloat("_GlitterSpeed", GlitterSpeed);
    m.SetFloat("_GlitterContrast", GlitterContrast);
    Tex(m, "_GlitterSpecMap", GlitterSpecMap);
    m.SetFloat("_GlitterSpecPower", GlitterSpecPower);
    m.SetFloat("_GlitterSpecContrast", GlitterSpecContrast);
  }
}

// Draws once, on the first enable. The flag is set whether or not the draw succeeds, so a card
// that gets its base materials later needs an explicit Redraw.
void Card::OnEnable() {
  if (_FirstDrawFinished) return;
  _FirstDrawFinished = true;
  FirstDraw();
}

// Picks the first pause before a flash; later pauses are drawn when a flash ends.
void Card::Start() { _fxOffTime = battle::RandomRange(PeriodicalFxDelayOffMin, PeriodicalFxDelayOffMax); }

void Card::Update() {
  auto* r = Renderer();
  // A renderer without a material is left alone, so that Draw can still give it the base one.
  if (!r || !r->sharedMaterial() || Disabled) return;
  for (auto& s : SpriteObjects)
    if (s && s->Sprite) s->Sprite->color.a *= CardOpacity;
  // The burn amount is sent each frame, so it can be animated by changing the field alone; the
  // other face fields wait for a draw.
  if (auto m = FaceMaterial()) m->SetFloat("_BurningAmount", BurningAmount);
}

void Card::OnDestroy() {
  // The face copy goes with the renderer; the font copies are dropped here, with the card.
  face_.reset();
  // Texts may outlive the card, so those still using a private copy get their original material
  // back.
  fonts_.Release();
}

// Registers the class with scripts under the member names; New returns a shared pointer, which is
// what Card.TextObjects holds.
void TextParam::Reflect(engine::ClassBuilder<TextParam>& c) {
  c.StaticMethodFn("New", [] { return std::make_shared<TextParam>(); });
  c.Field("Key", &TextParam::Key);
  c.Field("TextObject", &TextParam::TextObject);
  c.Field("Value", &TextParam::Value);
  c.Field("DisplayMode", &TextParam::DisplayMode);
}

void CustomSpriteParam::Reflect(engine::ClassBuilder<CustomSpriteParam>& c) {
  // Scripts make the entries of `Card.SpriteObjects` and `Card.TextObjects`.
  c.StaticMethodFn("New", [] { return std::make_shared<CustomSpriteParam>(); });
// The script name is made from the C++ member name, so renaming a member also changes what scripts
// must write. The semicolon is part of the macro, which is why the uses have none.
#define KELMORA_FIELD(n) c.Field(#n, &CustomSpriteParam::n);
  KELMORA_FIELD(Key)
  KELMORA_FIELD(Sprite)
  KELMORA_FIELD(Value)
  KELMORA_FIELD(Color)
  KELMORA_FIELD(IsHidden)
  KELMORA_FIELD(Position)
  KELMORA_FIELD(Scale)
  KELMORA_FIELD(ShowAdvancedSettings)
  KELMORA_FIELD(Zoom)
  KELMORA_FIELD(RenderQueue)
  KELMORA_FIELD(DistortionMask)
  KELMORA_FIELD(DistortionFreq)
  KELMORA_FIELD(DistortionAmp)
  KELMORA_FIELD(DistortionSpeed)
  KELMORA_FIELD(DistortionDir)
  KELMORA_FIELD(IsAffectedByFilters)
#undef KELMORA_FIELD
}

void Card::Reflect(engine::ClassBuilder<Card>& c) {
// Same helper bound to Card; the undef after each list allows it to be defined again for another
// class.
#define KELMORA_FIELD(n) c.Field(#n, &Card::n);
  KELMORA_FIELD(BaseCardFaceMat)
  KELMORA_FIELD(BaseSpriteMat)
  KELMORA_FIELD(Stencil)
  KELMORA_FIELD(Seed)
  KELMORA_FIELD(CardAlpha)
  KELMORA_FIELD(CardMask)
  KELMORA_FIELD(CardFaceFrame)
  KELMORA_FIELD(CardFaceFrameColor)
  KELMORA_FIELD(CardFaceArtwork)
  KELMORA_FIELD(CardFaceArtworkOffset)
  KELMORA_FIELD(CardFaceArtworkScale)
  KELMORA_FIELD(BlackAndWhite)
  KELMORA_FIELD(CardOpacity)
  KELMORA_FIELD(EnableDistortion0)
  KELMORA_FIELD(Distortion0Mask)
  KELMORA_FIELD(Distortion0Freq_Red)
  KELMORA_FIELD(Distortion0Amp_Red)
  KELMORA_FIELD(Distortion0Speed_Red)
  KELMORA_FIELD(Distortion0Direction_Red)
  KELMORA_FIELD(Distortion0Freq_Green)
  KELMORA_FIELD(Distortion0Amp_Green)
  KELMORA_FIELD(Distortion0Speed_Green)
  KELMORA_FIELD(Distortion0Direction_Green)
  KELMORA_FIELD(Distortion0Freq_Blue)
  KELMORA_FIELD(Distortion0Amp_Blue)
  KELMORA_FIELD(Distortion0Speed_Blue)
  KELMORA_FIELD(Distortion0Direction_Blue)
  KELMORA_FIELD(EnableOverlay)
  KELMORA_FIELD(Overlay1Mask)
  KELMORA_FIELD(Overlay1Diffuse)
  KELMORA_FIELD(Overlay1MovSpeed)
  KELMORA_FIELD(Overlay1AlphaMult)
  KELMORA_FIELD(Overlay1Color)
  KELMORA_FIELD(Distortion1Freq)
  KELMORA_FIELD(Distortion1Amp)
  KELMORA_FIELD(Distortion1Speed)
  KELMORA_FIELD(Distortion1Direction)
  KELMORA_FIELD(EnablePeriodicalFx)
  KELMORA_FIELD(PeriodicalFxDiffuse)
  KELMORA_FIELD(PeriodicalFxMask)
  KELMORA_FIELD(PeriodicalFxColor)
  KELMORA_FIELD(PeriodicalFxAlpha)
  KELMORA_FIELD(PeriodicalFxDelayOffMin)
  KELMORA_FIELD(PeriodicalFxDelayOffMax)
  KELMORA_FIELD(PeriodicalFxDelayOnMin)
  KELMORA_FIELD(PeriodicalFxDelayOnMax)
  KELMORA_FIELD(PeriodicalFxFadeDelay)
  KELMORA_FIELD(EnableSpriteSheet)
  KELMORA_FIELD(SpriteSheetTex)
  KELMORA_FIELD(SpriteSheetSize)
  KELMORA_FIELD(SpriteSheetSpeed)
  KELMORA_FIELD(SpriteSheetOffsetX)
  KELMORA_FIELD(SpriteSheetOffsetY)
  KELMORA_FIELD(SpriteSheetScale)
  KELMORA_FIELD(SpriteSheetColor)
  KELMORA_FIELD(SpriteSheetRemoveBlack)
  KELMORA_FIELD(EnableOutline)
  KELMORA_FIELD(EnableBackOutline)
  KELMORA_FIELD(OutlineNoiseFreq)
  KELMORA_FIELD(OutlineNoiseSpeed)
  KELMORA_FIELD(OutlineNoiseMult)
  KELMORA_FIELD(OutlineNoiseDistance)
  KELMORA_FIELD(OutlineNoiseOffset)
  KELMORA_FIELD(OutlineNoiseThreshold)
  KELMORA_FIELD(OutlineNoiseVerticalAjust)
  KELMORA_FIELD(OutlineTrimOffset)
  KELMORA_FIELD(OutlinePosOffset)
  KELMORA_FIELD(OutlineColor)
  KELMORA_FIELD(OutlineEndColor)
  KELMORA_FIELD(OutlineEndColorDistance)
  KELMORA_FIELD(OutlineAlphaMult)
  KELMORA_FIELD(OutlineWidth)
  KELMORA_FIELD(OutlineHeight)
  KELMORA_FIELD(OutlineSmooth)
  KELMORA_FIELD(OutlineSmoothSpeed)
  KELMORA_FIELD(BurnNoiseFreq)
  KELMORA_FIELD(BurningAmount)
  KELMORA_FIELD(BurnMapRotateSpeed)
  KELMORA_FIELD(BurningOutline)
  KELMORA_FIELD(BurnColor)
  KELMORA_FIELD(BurnEndColor)
  KELMORA_FIELD(BurnAlphaCut)
  KELMORA_FIELD(BurnExposure)
  KELMORA_FIELD(EnableMixTexture)
  KELMORA_FIELD(MixTextureMask)
  KELMORA_FIELD(MixTexture)
  KELMORA_FIELD(MixTextureColor)
  KELMORA_FIELD(MixTextureOffset)
  KELMORA_FIELD(MixTextureScale)
  KELMORA_FIELD(MixAlpha)
  KELMORA_FIELD(MixNoiseFreq)
  KELMORA_FIELD(MixNoiseMult)
  KELMORA_FIELD(MixNoiseOffset)
  KELMORA_FIELD(MixNoiseThreshold)
  KELMORA_FIELD(MixNoiseMoveDir)
  KELMORA_FIELD(MixNoiseStartColor)
  KELMORA_FIELD(MixNoiseEndColor)
  KELMORA_FIELD(MixNoiseTextureMask)
  KELMORA_FIELD(MixNoiseThresholdInvert)
  KELMORA_FIELD(MixNoiseAlpha)
  KELMORA_FIELD(MixNoiseDistFreq)
  KELMORA_FIELD(MixNoiseDistAmp)
  KELMORA_FIELD(MixNoiseDistSpeed)
  KELMORA_FIELD(MixNoiseDistDir)
  KELMORA_FIELD(MixNoiseMaskOffset)
  KELMORA_FIELD(MixNoiseMaskScale)
  KELMORA_FIELD(MixNoiseColorExposure)
  KELMORA_FIELD(EnableHolo)
  KELMORA_FIELD(HoloMask)
  KELMORA_FIELD(HoloMap)
  KELMORA_FIELD(HoloMapScale)
  KELMORA_FIELD(HoloCube)
  KELMORA_FIELD(HoloCubeColor)
  KELMORA_FIELD(HoloCubeRotation)
  KELMORA_FIELD(HoloCubeBoundingBoxScale)
  KELMORA_FIELD(HoloCubeBoundingBoxOffset)
  KELMORA_FIELD(HoloPower)
  KELMORA_FIELD(HoloAlpha)
  KELMORA_FIELD(ShowHoloGuizmo)
  KELMORA_FIELD(EnableGlitter)
  KELMORA_FIELD(GlitterMask)
  KELMORA_FIELD(GlitterMap)
  KELMORA_FIELD(GlitterMapScale)
  KELMORA_FIELD(GlitterColor)
  KELMORA_FIELD(GlitterPower)
  KELMORA_FIELD(GlitterSpeed)
  KELMORA_FIELD(GlitterContrast)
  KELMORA_FIELD(GlitterSpecMap)
  KELMORA_FIELD(GlitterSpecPower)
  KELMORA_FIELD(GlitterSpecContrast)
  KELMORA_FIELD(TextObjects)
  KELMORA_FIELD(SpriteObjects)
  KELMORA_FIELD(_FirstDrawFinished)
  KELMORA_FIELD(_fxTime)
  KELMORA_FIELD(_fxIn)
  KELMORA_FIELD(_fxOut)
  KELMORA_FIELD(_fxInTime)
  KELMORA_FIELD(_fxOutTime)
  KELMORA_FIELD(_fxOffTime)
  KELMORA_FIELD(_fxOnTime)
  KELMORA_FIELD(_index)
  KELMORA_FIELD(_sheetTime)
  KELMORA_FIELD(_nextSheetTime)
  KELMORA_FIELD(Disabled)
#undef KELMORA_FIELD
  c.Method("SetOpacity", &Card::SetOpacity);
  c.Method("SetBurnOpacity", &Card::SetBurnOpacity);
  c.Method("SetDisplayOrder", &Card::SetDisplayOrder);
  c.Method("SetHighLighted", &Card::SetHighLighted);
  c.Method("SetArtImage", &Card::SetArtImage);
  c.Method("SetCoverImage", &Card::SetCoverImage);
  c.Method("SetGray", &Card::SetGray);
  c.Method("ForceTextUpdate", &Card::ForceTextUpdate);
  // Redraw and FirstDraw are the script entry points to the private Draw. Scripts that change
  // plain fields call Redraw to make them visible.
  c.Method("Redraw", &Card::Redraw);
  c.Method("FirstDraw", &Card::FirstDraw);
  c.Method("RemoveSprite", &Card::RemoveSprite);
  // A getter alone is registered, so scripts can read the renderer but not assign it through this
  // property.
  c.Property("Renderer", [](Card& card) { return card.Renderer(); });
}

}  // namespace Kelmora
