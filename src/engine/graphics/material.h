#pragma once
// Materials: a shader and typed values for its properties, by name or by property id
// (Shader::PropertyToID). MaterialPropertyBlock holds values that override a material for one
// renderer without touching it.
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/graphics/shader.h"

namespace engine {

struct MaterialTexture {
  std::shared_ptr<Texture2D> texture;
  Vector2 offset{0, 0}, scale{1, 1};
  friend bool operator==(const MaterialTexture&, const MaterialTexture&) = default;
};

// One property value; float, range and int read as numbers, colour and vector as four floats.
struct MaterialValue {
  ShaderPropertyType type = ShaderPropertyType::Float;
  Color v{0, 0, 0, 0};
  MaterialTexture tex;
  friend bool operator==(const MaterialValue&, const MaterialValue&) = default;
};

// Whether a value of type `have` may be stored where `want` is declared.
bool SamePropertyKind(ShaderPropertyType want, ShaderPropertyType have);

// Values keyed by property id. A Set of another kind than the value already there (or than the
// shader declares, for a material) is refused with an error naming the property.
class PropertySheet {
 public:
  bool SetFloat(int id, float v) { return Put(id, ShaderPropertyType::Float, {v, 0, 0, 0}); }
  bool SetInt(int id, int v) { return Put(id, ShaderPropertyType::Int, {static_cast<float>(v), 0, 0, 0}); }
  bool SetColor(int id, Color v) { return Put(id, ShaderPropertyType::Color, v); }
  bool SetVector(int id, Color v) { return Put(id, ShaderPropertyType::Vector, v); }
  bool SetTexture(int id, std::shared_ptr<Texture2D> t);
  bool SetTextureOffset(int id, Vector2 v);
  bool SetTextureScale(int id, Vector2 v);
  const MaterialValue* Find(int id) const;
  bool empty() const { return values_.empty(); }
  void Clear() { values_.clear(); }
  const std::map<int, MaterialValue>& values() const { return values_; }

 protected:
  virtual ~PropertySheet() = default;
  // The declared type of a property, if any.
  virtual const ShaderProperty* Declared(int id) const { return nullptr; }
  virtual std::string Owner() const = 0;
  MaterialValue* Slot(int id, ShaderPropertyType type);
  bool Put(int id, ShaderPropertyType type, Color v);
  std::map<int, MaterialValue> values_;
};

class Material : public Object, public PropertySheet {
  ENGINE_OBJECT(Material, Object)

 public:
  Material() = default;
  explicit Material(std::string shader_name) : shaderName(std::move(shader_name)) {}
  explicit Material(std::shared_ptr<Shader> s);

  // The shader by name; "" or an unknown name draws with the default sprite shader.
  std::string shaderName = "Sprites/Default";
  // -1: the shader's.
  int renderQueue = -1;

  // Null when `shaderName` names no shader.
  std::shared_ptr<Shader> shader() const;
  void set_shader(std::shared_ptr<Shader> s);
  int queue() const;

  using PropertySheet::SetColor;
  using PropertySheet::SetFloat;
  using PropertySheet::SetInt;
  using PropertySheet::SetTexture;
  using PropertySheet::SetTextureOffset;
  using PropertySheet::SetTextureScale;
  using PropertySheet::SetVector;
  bool SetFloat(const std::string& name, float v) { return SetFloat(Shader::PropertyToID(name), v); }
  bool SetInt(const std::string& name, int v) { return SetInt(Shader::PropertyToID(name), v); }
  bool SetColor(const std::string& name, Color v) { return SetColor(Shader::PropertyToID(name), v); }
  bool SetVector(const std::string& name, Color v) { return SetVector(Shader::PropertyToID(name), v); }
  bool SetTexture(const std::string& name, std::shared_ptr<Texture2D> t) {
    return SetTexture(Shader::PropertyToID(name), std::move(t));
  }

  // Stored values, else the shader's defaults, else the fallback.
  float GetFloat(int id, float fallback = 0) const;
  int GetInt(int id, int fallback = 0) const {
    return static_cast<int>(GetFloat(id, static_cast<float>(fallback)));
  }
  Color GetColor(int id, Color fallback = {1, 1, 1, 1}) const;
  std::shared_ptr<Texture2D> GetTexture(int id) const;
  float GetFloat(const std::string& name, float fallback = 0) const {
    return GetFloat(Shader::PropertyToID(name), fallback);
  }
  int GetInt(const std::string& name, int fallback = 0) const {
    return GetInt(Shader::PropertyToID(name), fallback);
  }
  Color GetColor(const std::string& name, Color fallback = {1, 1, 1, 1}) const {
    return GetColor(Shader::PropertyToID(name), fallback);
  }
  std::shared_ptr<Texture2D> GetTexture(const std::string& name) const {
    return GetTexture(Shader::PropertyToID(name));
  }
  // Set on the material or declared by its shader.
  bool HasProperty(int id) const;
  bool HasProperty(const std::string& name) const { return HasProperty(Shader::PropertyToID(name)); }

  // Keywords become `#define <keyword> 1` in every pass's program (one program per keyword set).
  void EnableKeyword(const std::string& keyword);
  void DisableKeyword(const std::string& keyword);
  bool IsKeywordEnabled(const std::string& keyword) const;
  const std::vector<std::string>& shaderKeywords() const { return keywords_; }  // sorted
  void set_shaderKeywords(std::vector<std::string> keywords);
  // The enabled keywords joined by spaces: the program variant's key.
  const std::string& keywordKey() const { return keyword_key_; }

  // The same shader, keywords and values: the two draw alike (and may share a batch).
  bool DrawsLike(const Material& other) const { return DrawsLikeExcept(other, {}); }
  // The same, not counting the values of the properties `ignored` (sorted ids).
  bool DrawsLikeExcept(const Material& other, std::span<const int> ignored) const;
  // A hash of what DrawsLike compares.
  size_t DrawHash() const;

  // A copy with the same shader, queue, keywords and values: a renderer's private material.
  std::shared_ptr<Material> Clone() const;
  // Object.Destroy: the values (and the textures they hold) go; renderers that still hold the
  // material draw as if they had none.
  void ReleaseContents() override;
  // The values and keywords of `other`; the shader stays.
  void CopyPropertiesFrom(const Material& other);

  static void Reflect(ClassBuilder<Material>& c);

 protected:
  const ShaderProperty* Declared(int id) const override;
  std::string Owner() const override { return "Material '" + name() + "'"; }

 private:
  void KeywordsChanged();
  mutable std::shared_ptr<Shader> shader_;
  std::vector<std::string> keywords_;
  std::string keyword_key_;
};

class MaterialPropertyBlock : public Object, public PropertySheet {
  ENGINE_OBJECT(MaterialPropertyBlock, Object)

 public:
  bool isEmpty() const { return empty(); }
  static void Reflect(ClassBuilder<MaterialPropertyBlock>& c);

 protected:
  std::string Owner() const override { return "MaterialPropertyBlock"; }
};

}  // namespace engine
