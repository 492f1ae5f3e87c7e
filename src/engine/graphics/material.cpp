/*
 * Stores typed property values by id, resolves them against a shader's declarations, and compares
 * materials for drawing. Writes go through PropertySheet::Slot, which checks the kind before an
 * entry is created; the Material getters check the kind again and fall back to the shader's
 * default or the caller's value. The shader is looked up by name on demand and cached, and the
 * keyword list is mirrored in a joined key that must be rebuilt after each change. The Reflect
 * functions expose the same operations to scripts.
 */
#include "engine/graphics/material.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

ENGINE_DEFINE_TYPE(Material, "engine.Material")
ENGINE_DEFINE_TYPE(MaterialPropertyBlock, "engine.MaterialPropertyBlock")

namespace {

bool IsNumber(ShaderPropertyType t) {
  return t == ShaderPropertyType::Float || t == ShaderPropertyType::Range || t == ShaderPropertyType::Int;
}
bool IsFour(ShaderPropertyType t) {
  return t == ShaderPropertyType::Color || t == ShaderPropertyType::Vector;
}
// A cube map is a texture in a cube layout: SetTexture fills either.
bool IsTexture(ShaderPropertyType t) {
  return t == ShaderPropertyType::Texture || t == ShaderPropertyType::Cube;
}

}  // namespace

// Types fall into three interchangeable groups: numbers, four-float values and textures. An Int
// may be stored where a Range is declared, but a Float may not go where a Color is. A type outside
// the groups matches only itself.
bool SamePropertyKind(ShaderPropertyType want, ShaderPropertyType have) {
  if (IsNumber(want)) return IsNumber(have);
  if (IsFour(want)) return IsFour(have);
  if (IsTexture(want)) return IsTexture(have);
  return want == have;
}

MaterialValue* PropertySheet::Slot(int id, ShaderPropertyType type) {
  const ShaderProperty* d = Declared(id);
  auto it = values_.find(id);
  // The shader's declaration decides first, then the value already stored, then the type being
  // written. A property block declares nothing, so there the first write fixes the kind until
  // Clear.
  ShaderPropertyType want = d ? d->type : it != values_.end() ? it->second.type : type;
  if (!SamePropertyKind(want, type)) {
    Log::ErrorF("{}: property '{}' is a {}, not a {}", Owner(), Shader::IDToName(id),
                ShaderPropertyTypeName(want), ShaderPropertyTypeName(type));
    return nullptr;
  }
  // Reached only after the kind check, so a refused write leaves no empty entry behind. A new
  // entry starts with zeros, no texture and a scale of 1, which lets an offset be set before its
  // texture.
  MaterialValue& v = values_[id];
  // Keeps the declared type, not the caller's: SetInt(id, 2) on a Float property is stored as
  // Float with 2 in the red channel, where GetFloat reads it.
  v.type = want;
  return &v;
}

bool PropertySheet::Put(int id, ShaderPropertyType type, Color c) {
  MaterialValue* v = Slot(id, type);
  if (!v) return false;
  v->v = c;
  return true;
}

bool PropertySheet::SetTexture(int id, std::shared_ptr<Texture2D> t) {
  MaterialValue* v = Slot(id, ShaderPropertyType::Texture);
  if (!v) return false;
  v->tex.texture = std::move(t);
  return true;
}

bool PropertySheet::SetTextureOffset(int id, Vector2 o) {
  MaterialValue* v = Slot(id, ShaderPropertyType::Texture);
  if (!v) return false;
  v->tex.offset = o;
  return true;
}

bool PropertySheet::SetTextureScale(int id, Vector2 s) {
  MaterialValue* v = Slot(id, ShaderPropertyType::Texture);
  if (!v) return false;
  v->tex.scale = s;
  return true;
}

const MaterialValue* PropertySheet::Find(int id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

Material::Material(std::shared_ptr<Shader> s) { set_shader(std::move(s)); }

std::shared_ptr<Shader> Material::shader() const {
  // The public shaderName is the authority and shader_ only a cache, so assigning the name
  // directly takes effect on the next call. A lookup that finds nothing leaves the cache null and
  // is tried again next time.
  if (!shader_ || shader_->name() != shaderName) shader_ = Shader::Find(shaderName);
  return shader_;
}

void Material::set_shader(std::shared_ptr<Shader> s) {
  // The name is read before the pointer is moved away. Both must change together, or shader()
  // would see a mismatch and replace the new shader with one found under the old name.
  shaderName = s ? s->name() : "";
  shader_ = std::move(s);
}

int Material::queue() const {
  // Zero is a real queue; only negative values defer to the shader.
  if (renderQueue >= 0) return renderQueue;
  auto s = shader();
  return s ? s->renderQueue : 3000;
}

const ShaderProperty* Material::Declared(int id) const {
  auto s = shader();
  return s ? s->FindProperty(id) : nullptr;
}

float Material::GetFloat(int id, float fallback) const {
  // A stored value of another kind is passed over, which can happen after the shader has changed
  // or values were copied in. The shader's default is then tried under the same check.
  if (const MaterialValue* v = Find(id); v && IsNumber(v->type)) return v->v.r;
  if (const ShaderProperty* d = Declared(id); d && IsNumber(d->type)) return d->value.r;
  return fallback;
}

Color Material::GetColor(int id, Color fallback) const {
  if (const MaterialValue* v = Find(id); v && IsFour(v->type)) return v->v;
  if (const ShaderProperty* d = Declared(id); d && IsFour(d->type)) return d->value;
  return fallback;
}

std::shared_ptr<Texture2D> Material::GetTexture(int id) const {
  const MaterialValue* v = Find(id);
  // Unlike the number and colour getters, this one does not consult the shader: null means unset,
  // set to null, or not a texture.
  return v && IsTexture(v->type) ? v->tex.texture : nullptr;
}

bool Material::HasProperty(int id) const { return Find(id) || Declared(id); }

void Material::EnableKeyword(const std::string& keyword) {
  // The list stays sorted and free of duplicates, which the binary searches rely on and which
  // makes the key independent of the order of enabling. Enabling "C", then "A", then "B" gives the
  // key "A B C".
  auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
  if (keyword.empty() || (it != keywords_.end() && *it == keyword)) return;
  keywords_.insert(it, keyword);
  KeywordsChanged();
}

void Material::DisableKeyword(const std::string& keyword) {
  auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
  if (it == keywords_.end() || *it != keyword) return;
  keywords_.erase(it);
  KeywordsChanged();
}

bool Material::IsKeywordEnabled(const std::string& keyword) const {
  return std::binary_search(keywords_.begin(), keywords_.end(), keyword);
}

void Material::set_shaderKeywords(std::vector<std::string> keywords) {
  keywords_.clear();
  for (auto& k : keywords) EnableKeyword(k);
  // Needed when nothing was inserted, for an empty list: EnableKeyword then never rebuilt the key,
  // and the old one would remain.
  KeywordsChanged();
}

void Material::KeywordsChanged() {
  keyword_key_.clear();
  for (const auto& k : keywords_) {
    if (!keyword_key_.empty()) keyword_key_ += ' ';
    keyword_key_ += k;
  }
}

// Values are copied, but the textures and the shader they point to are shared with the original.
// The key is copied along with the keywords, so it needs no rebuild.
std::shared_ptr<Material> Material::Clone() const {
  auto m = std::make_shared<Material>(shaderName);
  m->shader_ = shader_;
  m->renderQueue = renderQueue;
  m->values_ = values_;
  m->keywords_ = keywords_;
  m->keyword_key_ = keyword_key_;
  m->set_name(name());
  return m;
}

bool Material::DrawsLikeExcept(const Material& other, std::span<const int> ignored) const {
  if (shader() != other.shader() || keyword_key_ != other.keyword_key_) return false;
  if (ignored.empty()) return values_ == other.values_;
  auto skip = [&](int id) { return std::binary_search(ignored.begin(), ignored.end(), id); };
  auto a = values_.begin(), b = other.values_.begin();
  // Walks both maps in ascending id order, stepping over ignored ids on each side. With 5 ignored,
  // ids {3, 5, 9} match {3, 9} if the values at 3 and 9 are equal. An unsorted `ignored` would
  // break the binary search.
  for (;;) {
    while (a != values_.end() && skip(a->first)) ++a;
    while (b != other.values_.end() && skip(b->first)) ++b;
    // Both sides must run out together; a value left over on one side is a difference, even if it
    // equals the shader's default.
    if (a == values_.end() || b == other.values_.end()) return a == values_.end() && b == other.values_.end();
    if (a->first != b->first || !(a->second == b->second)) return false;
    ++a, ++b;
  }
}

// Materials that draw alike hash alike, since the map yields ids in a fixed order. Value types and
// texture offset and scale are left out, so materials differing only in those collide and
// DrawsLike has to tell them apart.
size_t Material::DrawHash() const {
  auto mix = [](size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); };
  size_t h = std::hash<const void*>()(shader().get());
  h = mix(h, std::hash<std::string>()(keyword_key_));
  for (const auto& [id, v] : values_) {
    h = mix(h, static_cast<size_t>(id));
    for (float f : {v.v.r, v.v.g, v.v.b, v.v.a}) h = mix(h, std::hash<float>()(f));
    h = mix(h, std::hash<const void*>()(v.tex.texture.get()));
  }
  return h;
}

void Material::CopyPropertiesFrom(const Material& other) {
  // Replaces the whole map without Slot's kind check, so values this shader does not declare come
  // along too.
  values_ = other.values_;
  keywords_ = other.keywords_;
  keyword_key_ = other.keyword_key_;
}

void Material::ReleaseContents() {
  values_.clear();
  keywords_.clear();
  keyword_key_.clear();
  shader_.reset();
}

namespace {

// Scripts name a property by its name or by its id.
int PropertyKey(const Value& key) {
  // A number is taken as an id as it stands; anything else is read as a name.
  if (key.is_number()) return static_cast<int>(key.AsInt());
  return Shader::PropertyToID(key.AsString());
}

// Shared by materials and property blocks so that scripts see the same setters on both. The
// setters' bool result is dropped here, so a refused write shows up only in the log.
template <typename T>
void ReflectSheet(ClassBuilder<T>& c) {
  c.MethodFn("SetFloat", [](T& m, Value k, float v) { m.SetFloat(PropertyKey(k), v); });
  c.MethodFn("SetInt", [](T& m, Value k, int v) { m.SetInt(PropertyKey(k), v); });
  c.MethodFn("SetColor", [](T& m, Value k, Color v) { m.SetColor(PropertyKey(k), v); });
  c.MethodFn("SetVector", [](T& m, Value k, Color v) { m.SetVector(PropertyKey(k), v); });
  c.MethodFn("SetTexture",
             [](T& m, Value k, std::shared_ptr<Texture2D> t) { m.SetTexture(PropertyKey(k), std::move(t)); });
  c.MethodFn("SetTextureOffset", [](T& m, Value k, Vector2 v) { m.SetTextureOffset(PropertyKey(k), v); });
  c.MethodFn("SetTextureScale", [](T& m, Value k, Vector2 v) { m.SetTextureScale(PropertyKey(k), v); });
}

}  // namespace

void Material::Reflect(ClassBuilder<Material>& c) {
  // Material(shader) or Material(material): a new material, or a copy of one.
  c.StaticMethodFn("New", [](Value from) -> std::shared_ptr<Material> {
    Object* o = from.AsObject();
    // A copy keeps the source material's name, while a material made from a shader takes the
    // shader's name.
    if (auto* m = Cast<Material>(o)) return m->Clone();
    if (Cast<Shader>(o)) {
      auto m = std::make_shared<Material>(FromValue<std::shared_ptr<Shader>>(from));
      m->set_name(o->name());
      return m;
    }
    throw BindError("Material.New needs a shader or a material");
  });
  c.MethodFn("EnableKeyword", [](Material& m, std::string k) { m.EnableKeyword(k); });
  c.MethodFn("DisableKeyword", [](Material& m, std::string k) { m.DisableKeyword(k); });
  c.MethodFn("IsKeywordEnabled", [](Material& m, std::string k) { return m.IsKeywordEnabled(k); });
  c.MethodFn("CopyPropertiesFromMaterial", [](Material& m, std::shared_ptr<Material> from) {
    if (!from) throw BindError("CopyPropertiesFromMaterial needs a material");
    m.CopyPropertiesFrom(*from);
  });
  c.Property(
      "shader", [](Material& m) { return m.shader(); },
      [](Material& m, std::shared_ptr<Shader> s) { m.set_shader(std::move(s)); });
  c.Field("shaderName", &Material::shaderName);
  // Reads the shader's queue until one is set; -1 goes back to it.
  c.Property(
      "renderQueue", [](Material& m) { return m.queue(); },
      [](Material& m, int q) { m.renderQueue = q < 0 ? -1 : q; });
  ReflectSheet(c);
  c.MethodFn("GetFloat", [](Material& m, Value k) { return m.GetFloat(PropertyKey(k)); });
  c.MethodFn("GetInt", [](Material& m, Value k) { return m.GetInt(PropertyKey(k)); });
  c.MethodFn("GetColor", [](Material& m, Value k) { return m.GetColor(PropertyKey(k)); });
  // Shares GetColor's lookup, but an unset and undeclared vector reads as zeros where a colour
  // reads as white.
  c.MethodFn("GetVector", [](Material& m, Value k) { return m.GetColor(PropertyKey(k), {0, 0, 0, 0}); });
  c.MethodFn("GetTexture", [](Material& m, Value k) { return m.GetTexture(PropertyKey(k)); });
  c.MethodFn("HasProperty", [](Material& m, Value k) { return m.HasProperty(PropertyKey(k)); });
}

void MaterialPropertyBlock::Reflect(ClassBuilder<MaterialPropertyBlock>& c) {
  ReflectSheet(c);
  c.Property("isEmpty", [](MaterialPropertyBlock& b) { return b.isEmpty(); });
  c.MethodFn("Clear", [](MaterialPropertyBlock& b) { b.Clear(); });
}

}  // namespace engine
