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

// A shader by name with named properties. The backend understands "Sprites/Default",
// "UI/Default" and "Unlit/ImageGreyShader"; any other name draws like the default.
// Properties the backend reads: colour "_Color" (tint), texture "_MainTex", and the grey-out
// switches "_Gray" / "_ShowGrayScale" (1 = grey) and "_Model" (0 = grey, for the grey shader).
class Material : public Object {
  ENGINE_OBJECT(Material, Object)

 public:
  using Property = std::variant<float, Color, std::shared_ptr<Texture2D>>;

  Material() = default;
  explicit Material(std::string shader_name) : shaderName(std::move(shader_name)) {}

  std::string shaderName = "Sprites/Default";
  int renderQueue = -1;

  void SetFloat(const std::string& name, float v) { props_[name] = v; }
  void SetInt(const std::string& name, int v) { props_[name] = static_cast<float>(v); }
  void SetColor(const std::string& name, Color v) { props_[name] = v; }
  void SetTexture(const std::string& name, std::shared_ptr<Texture2D> t) { props_[name] = std::move(t); }
  float GetFloat(const std::string& name, float fallback = 0) const;
  int GetInt(const std::string& name, int fallback = 0) const {
    return static_cast<int>(GetFloat(name, static_cast<float>(fallback)));
  }
  Color GetColor(const std::string& name, Color fallback = {1, 1, 1, 1}) const;
  std::shared_ptr<Texture2D> GetTexture(const std::string& name) const;
  bool HasProperty(const std::string& name) const { return props_.count(name) != 0; }
  const std::map<std::string, Property>& properties() const { return props_; }

  // The grey-out switch, as the drawing reads it from whichever property the shader uses.
  bool grey() const;

  std::shared_ptr<Material> Clone() const;

  static void Reflect(ClassBuilder<Material>& c);

 private:
  std::map<std::string, Property> props_;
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
  // The local rectangle the sprite covers, in world units, around the object's origin.
  Rect LocalBounds() const;

  static void Reflect(ClassBuilder<SpriteRenderer>& c);

 private:
  std::shared_ptr<Material> own_material_;
};

}  // namespace engine
