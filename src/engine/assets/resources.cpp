/*
 * Finds files under one root folder by trying known extensions, decodes them and keeps the results
 * in a process-wide cache. Load drives this: it checks the path, finds the file, settles the kind,
 * looks in the cache and only then decodes, which can call Load again for referenced resources. A
 * ResourceRequest runs the same Load from its Advance.
 */
#include "engine/assets/resources.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/core/application.h"
#include "engine/core/log.h"

namespace engine {

ENGINE_DEFINE_TYPE(ResourceRequest, "engine.ResourceRequest")

namespace {

std::string& RootDir() {
  static std::string root;
  return root;
}

// The kind is part of the key because one image can be cached twice under the same path, as a
// texture and as a sprite.
std::map<std::pair<std::string, AssetKind>, std::shared_ptr<Object>>& Cache() {
  static std::map<std::pair<std::string, AssetKind>, std::shared_ptr<Object>> cache;
  return cache;
}

struct Ext {
  const char* ext;
  AssetKind kind;
};
// Longest first: "x.scene.json" is a scene, "x.sprite.json" a sprite.
constexpr Ext kExts[] = {{".scene.json", AssetKind::Scene}, {".sprite.json", AssetKind::Sprite},
                         {".anim.json", AssetKind::Clip},   {".controller.json", AssetKind::Controller},
                         {".json", AssetKind::Template},    {".png", AssetKind::Texture},
                         {".jpg", AssetKind::Texture},      {".jpeg", AssetKind::Texture},
                         {".txt", AssetKind::Text},         {".bytes", AssetKind::Text},
                         {".lua", AssetKind::Text},         {".wav", AssetKind::Sound},
                         {".ogg", AssetKind::Sound},        {".mp3", AssetKind::Sound},
                         {".mp4", AssetKind::Film},         {".webm", AssetKind::Film},
                         {".shader", AssetKind::Shader}};

std::vector<uint8_t> ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool IsSafeRelativePath(const std::string& path) {
  // A colon would allow a drive letter, a backslash is a separator on Windows, and a NUL would cut
  // the path short in C file calls.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos || path.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  // The `<=` lets the loop see the empty segment after a trailing slash: "a/" reaches start = 2
  // with size 2 and is refused, while "a/b" ends at start = 4.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view seg(path.data() + start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ContentKindOfFile(const std::string& file_name, AssetKind* kind) {
  for (const auto& e : kExts) {
    std::string_view ext = e.ext;
    // The strict comparison refuses a name that is nothing but an extension, such as ".png".
    if (file_name.size() > ext.size() && file_name.ends_with(ext)) {
      *kind = e.kind;
      return true;
    }
  }
  return false;
}

void Resources::SetRoot(std::string dir) {
  // Cache keys don't include the root, so entries from the old folder would answer for the new one
  // if they were kept.
  RootDir() = std::move(dir);
  Clear();
}

std::string Resources::Root() {
  return RootDir().empty() ? Application::dataPath() + "/Resources" : RootDir();
}

std::string Resources::FindFile(const std::string& path, AssetKind* kind) {
  if (!IsSafeRelativePath(path)) return {};
  std::error_code ec;
  // Table order decides between files that share a path: with both "a.png" and "a.jpg" present,
  // "a" names the PNG.
  for (const auto& e : kExts) {
    std::string file = Root() + "/" + path + e.ext;
    if (std::filesystem::is_regular_file(file, ec)) {
      *kind = e.kind;
      return file;
    }
  }
  return {};
}

std::shared_ptr<Object> Resources::Load(const std::string& path, std::optional<AssetKind> want) {
  if (!IsSafeRelativePath(path)) {
    Log::ErrorF("Failed to load resource '{}': a resource path is relative and stays in its folder", path);
    return nullptr;
  }
  AssetKind kind{};
  std::string file = FindFile(path, &kind);
  if (file.empty()) return nullptr;
  // An image is a texture and, asked for one, a sprite covering it.
  bool as_sprite = want == AssetKind::Sprite && kind == AssetKind::Texture;
  // For "ui/logo" stored as a PNG, asking for a sprite gives the key kind Sprite; asking for a
  // texture or for no kind gives Texture.
  AssetKind key_kind = as_sprite ? AssetKind::Sprite : kind;
  if (want && key_kind != *want) {
    Log::WarningF("Resource '{}' is a {}, not a {}", path, AssetKindName(kind), AssetKindName(*want));
    return nullptr;
  }
  auto& cache = Cache();
  // The lookup comes after FindFile, so a cached resource is returned only while its file still
  // exists.
  if (auto it = cache.find({path, key_kind}); it != cache.end()) return it->second;
  std::shared_ptr<Object> asset;
  try {
    if (as_sprite) {
      // The nested Load caches the texture under its own key, so the sprite is built on the same
      // object that a texture request returns.
      auto tex = FromValue<std::shared_ptr<Texture2D>>(Value(ObjectRef{{}, Load(path, AssetKind::Texture)}));
      if (!tex) return nullptr;
      std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      asset = Sprite::Create(tex, name);
    } else {
      // The asset is named by its last path segment: "icons/gem" becomes "gem", and a path without
      // a slash is used whole.
      std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      // References in built-in templates name other built-in resources by path.
      asset = DecodeAsset(kind, name, ReadFile(file), file, [](const nlohmann::json& ref) -> Value {
        // A malformed reference resolves to an empty value instead of failing the load by an
        // exception.
        if (!ref.is_object() || !ref.contains("asset") || !ref["asset"].is_string()) return {};
        std::optional<AssetKind> k;
        AssetKind parsed;
        // A missing or unknown kind name falls to the next branch. If that finds no image either,
        // `k` stays empty and Load accepts whatever kind the file has.
        if (ref.contains("kind") && ref["kind"].is_string() &&
            ParseAssetKind(ref["kind"].get<std::string>(), &parsed))
          k = parsed;
        // As in content folders, an image named without a kind is its sprite.
        else if (!FindFile(ref["asset"].get<std::string>(), &parsed).empty() && parsed == AssetKind::Texture)
          k = AssetKind::Sprite;
        auto a = Load(ref["asset"].get<std::string>(), k);
        return a ? Value(ObjectRef{Handle<Object>(a.get()), a}) : Value();
      });
    }
  } catch (const std::exception& e) {
    Log::ErrorF("Failed to load resource '{}': {}", path, e.what());
    return nullptr;
  }
  // Reached only when nothing threw, so a failed decode leaves no entry and the next call tries
  // the file again.
  cache[{path, key_kind}] = asset;
  return asset;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& path,
                                                      std::optional<AssetKind> kind) {
  return std::make_shared<ResourceRequest>(path, kind);
}

void Resources::UnloadAsset(const std::shared_ptr<Object>& asset) {
  auto& cache = Cache();
  // The asset doesn't carry its cache key, so the entries are searched by pointer. Marking comes
  // before erasing because the erase may release a reference to the object; other holders then
  // keep one marked as unloaded.
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it->second == asset) {
      asset->MarkUnloaded();
      cache.erase(it);
      return;
    }
}

std::vector<Resources::CachedResource> Resources::Cached() {
  std::vector<CachedResource> out;
  // Each element shares ownership, so the returned list keeps its assets alive even after Clear.
  for (const auto& [key, asset] : Cache()) out.push_back({key.first, key.second, asset});
  return out;
}

size_t Resources::DropUnused() { return DropUnusedEntries(Cache()); }

// Unlike UnloadAsset, this doesn't mark the assets, so code still holding one sees no change in
// it.
void Resources::Clear() { Cache().clear(); }

// The whole load happens in this one call. It returns true even when Load gave null, so a finished
// request can have a null asset.
bool ResourceRequest::Advance() {
  result_ = Resources::Load(path_, kind_);
  return true;
}

std::shared_ptr<Object> ResourceRequest::asset() { return isDone() ? result_ : nullptr; }

void ResourceRequest::Reflect(ClassBuilder<ResourceRequest>& c) {
  c.Property("asset", [](ResourceRequest& r) { return r.asset(); });
}

}  // namespace engine
