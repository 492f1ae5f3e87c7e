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
// it back (`ReadPixels`), otherwise it is drawn straight from its GPU copy.
class RenderTexture : public Texture2D {
  ENGINE_OBJECT(RenderTexture, Texture2D)

 public:
  RenderTexture() = default;
  RenderTexture(int width, int height) : Texture2D(width, height) {}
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

enum class SpriteDrawMode { Simple = 0, Sliced = 1 };

// A sprite in the world, sized by its pixels per unit (simple) or by `size` (sliced).
class SpriteRenderer : public Component {
  ENGINE_OBJECT(SpriteRenderer, Component)

 public:
  std::shared_ptr<Sprite> sprite;
  Color color{1, 1, 1, 1};
  bool flipX = false, flipY = false;
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  SpriteDrawMode drawMode = SpriteDrawMode::Simple;
  Vector2 size{1, 1};
  std::shared_ptr<Material> sharedMaterial;

  int sortingLayerID() const { return SortingLayer::NameToID(sortingLayerName); }
  // The private copy of the shared material, made on first use.
  std::shared_ptr<Material> material();
  // Values that override the material for this renderer only; both copy.
  void GetPropertyBlock(MaterialPropertyBlock& out) const;
  void SetPropertyBlock(const MaterialPropertyBlock* block);
  // Null when no block is set.
  const MaterialPropertyBlock* propertyBlock() const { return block_.get(); }
  // The local rectangle the sprite covers, in world units, around the object's origin.
  Rect LocalBounds() const;

  static void Reflect(ClassBuilder<SpriteRenderer>& c);

 private:
  std::shared_ptr<Material> own_material_;
  std::unique_ptr<MaterialPropertyBlock> block_;
};

}  // namespace engine
