/*
 * Turns asset payloads into typed objects and makes scene objects from the resulting data.
 * DecodeAsset picks a parser by kind; for templates and scenes it also loads each reference in the
 * JSON up front into `refs`, so that instancing resolves them later by a map lookup through
 * Resolver. Shaders, clips, controllers and skeletons go through a table that SetAssetDecoder
 * fills, which has to happen before such a payload is decoded. Malformed payloads throw, while a
 * template that fails to build its objects logs the error and returns null.
 */
#include "engine/assets/assets.h"

#include <stdexcept>

#include "engine/assets/audio_clip.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(TextAsset, "engine.TextAsset")
ENGINE_DEFINE_TYPE(BinaryAsset, "engine.BinaryAsset")
ENGINE_DEFINE_TYPE(SceneDataAsset, "engine.SceneDataAsset")
ENGINE_DEFINE_TYPE(Template, "engine.Template")
ENGINE_DEFINE_TYPE(SceneAsset, "engine.SceneAsset")
ENGINE_DEFINE_TYPE(AssetBundleManifest, "engine.AssetBundleManifest")

void TextAsset::Reflect(ClassBuilder<TextAsset>& c) { c.ReadOnlyField("text", &TextAsset::text); }

void BinaryAsset::Reflect(ClassBuilder<BinaryAsset>& c) {
  c.Property("length", [](BinaryAsset& b) { return int64_t(b.bytes.size()); });
}

// The closure captures `this`, so it must not outlive the asset. The lookup key is the reference's
// dump, the same text CollectRefs stored; nlohmann::json sorts object keys, so references that
// differ only in key order or whitespace share one entry. A reference that was never collected
// gives an empty Value, not an error.
SceneData::AssetResolver SceneDataAsset::Resolver() const {
  return [this](const nlohmann::json& ref) -> Value {
    auto it = refs.find(ref.dump());
    return it == refs.end() ? Value() : it->second;
  };
}

// The handle does not keep the prototype tree alive or free it, so the tree is destroyed here with
// its template. A null handle, as when no prototype was built, needs nothing.
Template::~Template() {
  if (GameObject* p = prototype_.get()) p->world().Destroy(p);
}

GameObject* Template::Instantiate(World& world, Transform* parent) const {
  auto resolver = Resolver();
  try {
    // The resolver is a local passed by address, so it is good only for the length of this call.
    GameObject* go = SceneData::Instantiate(world, data, parent, &resolver);
    return go;
  } catch (const std::exception& e) {
    Log::ErrorF("Failed to instantiate '{}' from '{}': {}", name(), source, e.what());
    return nullptr;
  }
}

// The cached tree is returned before `world` is looked at, so the world of the call that built it
// decides where it lives. A failed build leaves the handle as it was, and the next call tries
// again.
GameObject* Template::Prototype(World& world) const {
  if (GameObject* p = prototype_.get()) return p;
  // Changes a copy, so that `data` keeps its own "active" value for Instantiate. The flag is set
  // before the build, so the root is described as inactive from the start. Setting a key needs a
  // JSON object, which DecodeAsset has checked.
  nlohmann::json inactive = data;
  inactive["active"] = false;
  auto resolver = Resolver();
  try {
    GameObject* go = SceneData::Instantiate(world, inactive, nullptr, &resolver);
    world.HideFromScene(go);
    prototype_ = go;
    return go;
  } catch (const std::exception& e) {
    Log::ErrorF("Failed to read template '{}' from '{}': {}", name(), source, e.what());
    return nullptr;
  }
}

void Template::Reflect(ClassBuilder<Template>& c) {
  c.Property("name", [](Template& t) { return t.name(); });
}

namespace {

// The dependency getters return this by reference for unknown bundles, so it has to outlive their
// calls.
const std::vector<std::string> kNone;

std::vector<std::string> Names(const nlohmann::json& j, const std::string& what) {
  if (!j.is_array()) throw BundleError(what + ": dependency lists must be arrays of names");
  std::vector<std::string> out;
  for (const auto& n : j) {
    if (!n.is_string()) throw BundleError(what + ": dependency lists must be arrays of names");
    out.push_back(n.get<std::string>());
  }
  return out;
}

// nlohmann's exceptions do not derive from std::runtime_error, so they are converted here to the
// type DecodeAsset promises its callers.
nlohmann::json ParseJson(std::span<const uint8_t> bytes, const std::string& what) {
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(what + ": malformed JSON: " + e.what());
  }
}

// Objects through "children" and values inside them each nest at most SceneData::kMaxDepth levels.
constexpr int kMaxDataDepth = 4 * SceneData::kMaxDepth;

// Loads every reference of the tree once, keyed by its text.
void CollectRefs(const nlohmann::json& j, const RefLoader& load, std::map<std::string, Value>& out,
                 int depth = 1) {
  // The root counts as level 1, so data of exactly kMaxDataDepth levels passes and one more
  // throws. Without the bound, deep nesting could exhaust the stack.
  if (depth > kMaxDataDepth)
    throw std::runtime_error("the data nests deeper than " + std::to_string(kMaxDataDepth) + " levels");
  if (j.is_object()) {
    // An object with a string under "asset" is a reference. The walk stops there, since whatever
    // else it holds is part of its key.
    if (j.contains("asset") && j["asset"].is_string()) {
      std::string key = j.dump();
      // A reference that occurs ten times is loaded once. Without a loader the key is still
      // stored, with an empty Value.
      if (!out.count(key)) out[key] = load ? load(j) : Value();
      return;
    }
    for (const auto& [k, v] : j.items()) CollectRefs(v, load, out, depth + 1);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectRefs(v, load, out, depth + 1);
  }
}

// Only an absent key gives the fallback; a key present with another type, null included, throws.
float Num(const nlohmann::json& j, const char* key, float fallback, const std::string& what) {
  if (!j.contains(key)) return fallback;
  if (!j[key].is_number()) throw std::runtime_error(what + ": '" + key + "' must be a number");
  return j[key].get<float>();
}

// The key must exist, because operator[] on a const json is undefined for a missing one. The
// length has to be exactly `n`, so callers can index the result without checking.
std::vector<float> Floats(const nlohmann::json& j, const char* key, size_t n, const std::string& what) {
  const auto& a = j[key];
  if (!a.is_array() || a.size() != n)
    throw std::runtime_error(what + ": '" + key + "' must hold " + std::to_string(n) + " numbers");
  std::vector<float> out;
  for (const auto& x : a) {
    if (!x.is_number()) throw std::runtime_error(what + ": '" + key + "' must hold numbers");
    out.push_back(x.get<float>());
  }
  return out;
}

std::shared_ptr<Sprite> DecodeSprite(const std::string& name, const nlohmann::json& j,
                                     const std::string& what, const RefLoader& load_ref) {
  if (!j.is_object() || !j.contains("texture") || !j["texture"].is_object())
    throw std::runtime_error(what + ": a sprite names its texture as {\"asset\": ...}");
  // The texture comes first because the default rectangle and the bounds check both need its size.
  // Without a loader the Value is empty and the sprite fails to decode.
  Value tex = load_ref ? load_ref(j["texture"]) : Value();
  auto texture = tex.is_nil() ? nullptr : FromValue<std::shared_ptr<Texture2D>>(tex);
  if (!texture) throw std::runtime_error(what + ": its texture " + j["texture"].dump() + " cannot be loaded");
  auto s = std::make_shared<Sprite>();
  s->set_name(name);
  s->texture = texture;
  auto r = j.contains("rect") ? Floats(j, "rect", 4, what)
                              : std::vector<float>{0, 0, float(texture->width()), float(texture->height())};
  // The far edge may touch the texture's edge: in a texture 256 wide, x 200 with width 56 ends at
  // 256 and passes, while width 57 throws.
  if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || r[0] + r[2] > texture->width() ||
      r[1] + r[3] > texture->height())
    throw std::runtime_error(what + ": its rectangle lies outside its texture");
  s->rect = {r[0], r[1], r[2], r[3]};
  if (j.contains("pivot")) {
    auto p = Floats(j, "pivot", 2, what);
    s->pivot = {p[0], p[1]};
  }
  s->pixelsPerUnit = Num(j, "pixelsPerUnit", 100.0f, what);
  // The negated comparison also refuses NaN, which a plain `<= 0` test would let through.
  if (!(s->pixelsPerUnit > 0)) throw std::runtime_error(what + ": 'pixelsPerUnit' must be above 0");
  if (j.contains("border")) {
    auto b = Floats(j, "border", 4, what);
    for (int i = 0; i < 4; ++i) s->border[i] = b[size_t(i)];
  }
  return s;
}

}  // namespace

std::map<std::string, AssetBundleManifest::Deps> AssetBundleManifest::ParseBundles(
    std::span<const uint8_t> bytes, const std::string& what) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    // Manifest errors are BundleError, unlike those of ParseJson, so this function parses for
    // itself.
    throw BundleError(what + ": malformed manifest: " + e.what());
  }
  if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_object())
    throw BundleError(what + ": a manifest is {\"bundles\": {...}}");
  std::map<std::string, Deps> bundles;
  for (const auto& [name, d] : j["bundles"].items()) {
    // A bundle name is a file below "AssetBundles/": it may not climb out of it.
    if (!IsSafeRelativePath(name)) throw BundleError(what + ": '" + name + "' is not a bundle name");
    if (!d.is_object() || !d.contains("direct") || !d.contains("all"))
      throw BundleError(what + ": bundle '" + name + "' needs 'direct' and 'all'");
    bundles[name] = {Names(d["direct"], what), Names(d["all"], what)};
  }
  // Runs once the map is complete, since a bundle may depend on one listed after it. With only a
  // and b listed, a may name b, but naming a itself or an unlisted c throws.
  for (const auto& [name, d] : bundles)
    for (const auto* list : {&d.direct, &d.all})
      for (const auto& dep : *list)
        if (!bundles.count(dep) || dep == name)
          throw BundleError(what + ": bundle '" + name + "' depends on '" + dep +
                            "', which is not a listed bundle");
  return bundles;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::span<const uint8_t> bytes,
                                                                const std::string& what) {
  auto m = std::make_shared<AssetBundleManifest>();
  m->bundles = ParseBundles(bytes, what);
  m->set_name("AssetBundleManifest");
  return m;
}

// The map iterates in name order and ordered_json keeps insertion order, so equal maps give
// identical text.
std::string AssetBundleManifest::Serialize(const std::map<std::string, Deps>& bundles) {
  nlohmann::ordered_json b = nlohmann::ordered_json::object();
  for (const auto& [name, d] : bundles) b[name] = {{"direct", d.direct}, {"all", d.all}};
  return nlohmann::ordered_json{{"bundles", b}}.dump(1) + "\n";
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  for (const auto& [name, d] : bundles) out.push_back(name);
  return out;
}

// The reference points into `bundles` or at the shared empty list, so it must not be kept past a
// change to that entry or the end of the manifest.
const std::vector<std::string>& AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  auto it = bundles.find(bundle);
  return it == bundles.end() ? kNone : it->second.all;
}

const std::vector<std::string>& AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
  auto it = bundles.find(bundle);
  return it == bundles.end() ? kNone : it->second.direct;
}

namespace {

struct InstalledDecoder {
  AssetDecoder decode;
  const TypeInfo* type = nullptr;
};

// A function-local static is built on first use, so decoders can be installed during static
// initialisation. The kind's number is the index, hence one slot more than kLastAssetKind; a
// higher kind must not be passed.
InstalledDecoder& Installed(AssetKind kind) {
  static InstalledDecoder table[size_t(kLastAssetKind) + 1];
  return table[size_t(kind)];
}

}  // namespace

// Replaces an earlier decoder for the kind. No lock is taken, so installing has to be finished
// before another thread decodes. `type` is kept as a pointer and must stay valid.
void SetAssetDecoder(AssetKind kind, AssetDecoder decode, const TypeInfo* type) {
  Installed(kind) = {std::move(decode), type};
}

const TypeInfo& AssetType(AssetKind kind) {
  switch (kind) {
    case AssetKind::Template:
      return Template::StaticType();
    case AssetKind::Scene:
      return SceneAsset::StaticType();
    case AssetKind::Texture:
      return Texture2D::StaticType();
    case AssetKind::Sprite:
      return Sprite::StaticType();
    case AssetKind::Text:
      return TextAsset::StaticType();
    case AssetKind::Sound:
      return AudioClip::StaticType();
    case AssetKind::Film:
      return BinaryAsset::StaticType();
    case AssetKind::Manifest:
      return AssetBundleManifest::StaticType();
    case AssetKind::Shader:
    case AssetKind::Clip:
    case AssetKind::Controller:
    case AssetKind::Skeleton:
      // Until a type is installed for the kind, the answer is the base Object type.
      return Installed(kind).type ? *Installed(kind).type : Object::StaticType();
  }
  return Object::StaticType();
}

// `bytes` is taken by value so that sounds and films can move the payload into the asset without
// copying it.
std::shared_ptr<Object> DecodeAsset(AssetKind kind, const std::string& name, std::vector<uint8_t> bytes,
                                    std::string_view source, const RefLoader& load_ref) {
  // Only built when needed: most loads succeed.
  auto What = [&] { return "'" + name + "' in '" + std::string(source) + "'"; };
  std::shared_ptr<Object> out;
  switch (kind) {
    case AssetKind::Template:
    case AssetKind::Scene: {
      std::shared_ptr<SceneDataAsset> a;
      if (kind == AssetKind::Template)
        a = std::make_shared<Template>();
      else
        a = std::make_shared<SceneAsset>();
      a->source = std::string(source);
      a->data = ParseJson(bytes, What());
      // The shape is checked before references are collected, so a payload of the wrong shape
      // loads no other assets.
      if (!a->data.is_object()) throw std::runtime_error(What() + ": scene data must be a JSON object");
      if (kind == AssetKind::Scene && !(a->data.contains("objects") && a->data["objects"].is_array()))
        throw std::runtime_error(What() + ": a scene needs an 'objects' array");
      try {
        CollectRefs(a->data, load_ref, a->refs);
      } catch (const std::runtime_error& e) {
        // CollectRefs does not know which asset it walks, so the asset and its source are put in
        // front of the message here.
        throw std::runtime_error(What() + ": " + e.what());
      }
      out = a;
      break;
    }
    case AssetKind::Texture:
      out = DecodeImage(bytes, What());
      break;
    case AssetKind::Sprite:
      out = DecodeSprite(name, ParseJson(bytes, What()), What(), load_ref);
      break;
    case AssetKind::Text: {
      auto t = std::make_shared<TextAsset>();
      // The length is explicit, so zero bytes inside the text are kept, and no encoding is
      // checked.
      t->text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      out = t;
      break;
    }
    case AssetKind::Sound:
      out = AudioClip::Decode(name, std::move(bytes), What());
      break;
    case AssetKind::Film: {
      auto b = std::make_shared<BinaryAsset>();
      // A BinaryAsset starts out as a Sound, so the kind has to be set.
      b->kind = kind;
      b->bytes = std::move(bytes);
      out = b;
      break;
    }
    case AssetKind::Manifest:
      out = AssetBundleManifest::Parse(bytes, What());
      break;
    case AssetKind::Shader:
    case AssetKind::Clip:
    case AssetKind::Controller:
    case AssetKind::Skeleton: {
      const InstalledDecoder& d = Installed(kind);
      if (!d.decode) throw std::runtime_error(What() + ": " + AssetKindName(kind) + "s cannot be read here");
      // Except for shaders, the result must not be null, as its name is set through it below.
      out = d.decode(bytes, What(), load_ref);
      // A shader keeps the name its file declares.
      if (kind == AssetKind::Shader) return out;
      break;
    }
  }
  // Replaces a name given by the parser, such as the fixed one AssetBundleManifest::Parse sets.
  out->set_name(name);
  return out;
}

}  // namespace engine
