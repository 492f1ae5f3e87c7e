#pragma once
// World drawing models: sorting layers, materials, render textures, cameras and sprite renderers.
// They only hold what a drawing backend reads; src/render/ turns them into pixels.
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/graphics/material.h"

namespace engine {

// Named sorting layers, drawn in the order they were added; "Default", "UI" and "Card" always exist.
class SortingLayer : public Object {
  ENGINE_OBJECT(SortingLayer, Object)

 public:
  struct Layer {
    std::string name;
    int id;
  };
  // Adds a layer after the existing ones (or returns the existing one's id).
  static int Add(const std::string& name);
  static int NameToID(const std::string& name);  // -1 when unknown
  static std::string IDToName(int id);           // "" when unknown
  // Position in the drawing order; unknown names sort like "Default".
  static int GetLayerValueFromName(const std::string& name);
  static int GetLayerValueFromID(int id);
  static std::vector<Layer> layers();
  static void Reflect(ClassBuilder<SortingLayer>& c);
};

// A texture that cameras draw into. Its pixels are filled from the GPU when the backend reads
// it back (`ReadPixels`), otherwise it is drawn straight from its GPU copy. `depth` is the
// depth buffer's bits (0: none; the stencil comes with any depth buffer).
class RenderTexture : public Texture2D {
  ENGINE_OBJECT(RenderTexture, Texture2D)

 public:
  RenderTexture() = default;
  RenderTexture(int width, int height, int depth_bits = 24);
  int depth = 24;
  // A new size; the GPU copy is made again (its pixels are lost).
  void Resize(int width, int height);

  // Pooled textures for passes inside a frame: a released one of the same size and depth is
  // handed out again; released ones unused for a whole frame are let go (`EndFrame`).
  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth_bits = 0);
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
  static void EndFrame();
  // Pooled textures alive, handed out or free.
  static size_t temporaryCount();

  static void Reflect(ClassBuilder<RenderTexture>& c);
};

enum class CameraClearFlags { SolidColor = 0, Depth = 1, Nothing = 2 };

// An orthographic camera looking along +z (greater z is farther): `orthographicSize` is half the view's
// height in world units. Cameras draw in ascending `depth`; a camera with a target texture draws into it.
class Camera : public Component {
  ENGINE_OBJECT(Camera, Component)

 public:
  float orthographicSize = 5.0f;
  bool orthographic = true;
  float depth = 0;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  // Bit i set: sorting layer with id i is drawn (all by default).
  int64_t cullingMask = -1;
  std::shared_ptr<RenderTexture> targetTexture;
  // Normalised viewport rectangle on its target.
  Rect rect{0, 0, 1, 1};

  bool Draws(int sorting_layer_id) const {
    return sorting_layer_id < 0 || sorting_layer_id >= 64 || (cullingMask >> sorting_layer_id) & 1;
  }
  // Conversions against a target of `target_size` pixels (the screen or the target texture).
  Vector2 WorldToScreenPoint(Vector3 world, Vector2 target_size) const;
  Vector3 ScreenToWorldPoint(Vector2 screen, Vector2 target_size) const;
  Vector2 ViewportSize(Vector2 target_size) const;  // world units

  static void Reflect(ClassBuilder<Camera>& c);
};

// What every renderer shares: sorting, its material list (shared and private copies) and a
// property block.
class Renderer : public Component {
  ENGINE_OBJECT(Renderer, Component)

 public:
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  std::vector<std::shared_ptr<Material>> sharedMaterials;

  int sortingLayerID() const { return SortingLayer::NameToID(sortingLayerName); }
  std::shared_ptr<Material> sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
  }
  void set_sharedMaterial(std::shared_ptr<Material> m);
  // The private copy of the first shared material (made on first use; the copy is the renderer's
  // from then on), or of each of them.
  std::shared_ptr<Material> material();
  const std::vector<std::shared_ptr<Material>>& materials();
  void set_material(std::shared_ptr<Material> m);
  // Values that override the material for this renderer only; both copy.
  void GetPropertyBlock(MaterialPropertyBlock& out) const;
  void SetPropertyBlock(const MaterialPropertyBlock* block);
  // Null when no block is set.
  const MaterialPropertyBlock* propertyBlock() const { return block_.get(); }
  static void Reflect(ClassBuilder<Renderer>& c);

 private:
  std::shared_ptr<Material> Own(size_t i);
  std::vector<std::shared_ptr<Material>> own_;  // the private copies, by index
  std::unique_ptr<MaterialPropertyBlock> block_;
};

enum class SpriteDrawMode { Simple = 0, Sliced = 1 };
// Whether a sprite draws only inside, or only outside, the sprite masks drawn before it.
enum class SpriteMaskInteraction { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 };

// A sprite in the world, sized by its pixels per unit (simple) or by `size` (sliced).
class SpriteRenderer : public Renderer {
  ENGINE_OBJECT(SpriteRenderer, Renderer)

 public:
  std::shared_ptr<Sprite> sprite;
  Color color{1, 1, 1, 1};
  bool flipX = false, flipY = false;
  SpriteDrawMode drawMode = SpriteDrawMode::Simple;
  Vector2 size{1, 1};
  SpriteMaskInteraction maskInteraction = SpriteMaskInteraction::None;

  // The local rectangle the sprite covers, in world units, around the object's origin.
  Rect LocalBounds() const;

  static void Reflect(ClassBuilder<SpriteRenderer>& c);
};

// A world sprite that draws no colour: where its sprite's alpha is above `alphaCutoff` it marks
// the stencil (bit 0x80) for the sprites that interact with masks. By default it affects those
// sorted after it in the same camera; with `isCustomRangeActive` only those whose sorting layer
// and order lie after the back bound and up to the front bound (back < sprite <= front).
class SpriteMask : public SpriteRenderer {
  ENGINE_OBJECT(SpriteMask, SpriteRenderer)

 public:
  float alphaCutoff = 0.2f;
  bool isCustomRangeActive = false;
  int frontSortingLayerID = 0, frontSortingOrder = 0;
  int backSortingLayerID = 0, backSortingOrder = 0;
  static void Reflect(ClassBuilder<SpriteMask>& c);
};

}  // namespace engine
