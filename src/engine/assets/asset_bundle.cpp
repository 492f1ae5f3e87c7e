/*
 * Opens bundles, loads their assets on demand and tracks what is still in use. An opened bundle is
 * entered by name in a process-wide map that does not own it. LoadAsset decodes an entry and
 * caches the result, coming back through LoadRef for assets it refers to, in this or another open
 * bundle. Unload empties the cache and drops the reader, after which loads fail. Assets left alive
 * by it go to a weak list, which the Assets functions use beside the bundle and resource caches to
 * report what is loaded.
 */
#include "engine/assets/asset_bundle.h"

#include <algorithm>

#include "engine/assets/package_files.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"

namespace engine {

ENGINE_DEFINE_TYPE(AssetBundle, "engine.AssetBundle")
ENGINE_DEFINE_TYPE(AssetBundleRequest, "engine.AssetBundleRequest")

namespace {

// Open bundles by name. Weak: a bundle nobody holds is closed by its destructor.
std::map<std::string, std::weak_ptr<AssetBundle>>& OpenBundles() {
  static std::map<std::string, std::weak_ptr<AssetBundle>> open;
  return open;
}

// An asset left alive when its bundle was unloaded. Held weakly, so being listed does not prolong
// its life.
struct Detached {
  std::weak_ptr<Object> asset;
  AssetKind kind;
};
std::vector<Detached>& DetachedAssets() {
  static std::vector<Detached> list;
  return list;
}

// References load their targets while the referring asset loads; a damaged bundle could make
// that endless, so the nesting is bounded across all bundles.
constexpr int kMaxRefDepth = 32;
int g_loading_depth = 0;

}  // namespace

// "x/AssetBundles/ui/main" gives "ui/main", keeping the subfolder. Without that folder only the
// part after the last '/' or '!' is left, so "a/b!main" gives "main".
std::string AssetBundle::NameOfPath(const std::string& path) {
  static const std::string kDir = "AssetBundles/";
  auto at = path.rfind(kDir);
  if (at != std::string::npos && at + kDir.size() < path.size()) return path.substr(at + kDir.size());
  auto slash = path.find_last_of("/!");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<AssetBundle> AssetBundle::Open(std::unique_ptr<BundleReader> reader, std::string path,
                                               std::string name, std::string* error) {
  // References reach other bundles by name, so two open ones may not share it. An entry left by a
  // destroyed or closed bundle does not count and is overwritten below.
  if (Find(name)) {
    *error = "Failed to open bundle '" + path + "': a bundle named '" + name + "' is already open";
    return nullptr;
  }
  auto b = std::make_shared<AssetBundle>();
  b->reader_ = std::move(reader);
  b->path_ = std::move(path);
  b->set_name(name);
  OpenBundles()[name] = b;
  return b;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
  std::string why;
  auto src = OpenPackageFile(path, &why);
  if (!src) {
    *error = "Failed to open bundle '" + path + "': " + why;
    return nullptr;
  }
  try {
    return Open(std::make_unique<BundleReader>(std::move(src), path), path, NameOfPath(path), error);
  } catch (const BundleError& e) {
    *error = e.what();
    return nullptr;
  }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                         std::string* error, const std::string& source) {
  const std::string& from = source.empty() ? name : source;
  try {
    return Open(std::make_unique<BundleReader>(ByteSource::FromBytes(std::move(bytes)), from), from, name,
                error);
  } catch (const BundleError& e) {
    *error = e.what();
    return nullptr;
  }
}

std::shared_ptr<AssetBundle> AssetBundle::Find(const std::string& name) {
  auto& open = OpenBundles();
  auto it = open.find(name);
  if (it == open.end()) return nullptr;
  auto b = it->second.lock();
  if (!b || b->closed()) return nullptr;
  return b;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<std::shared_ptr<AssetBundle>> out;
  for (auto& [name, w] : OpenBundles())
    if (auto b = w.lock(); b && !b->closed()) out.push_back(b);
  return out;
}

AssetBundle::~AssetBundle() {
  // Assets still held elsewhere survive the bundle. After an earlier Unload reader_ is null and
  // there is nothing left to do.
  if (reader_) Unload(false);
}

bool AssetBundle::isStreamedSceneAssetBundle() const {
  // all_of is true for an empty range, so a bundle without entries is ruled out first.
  if (!reader_ || reader_->entries().empty()) return false;
  return std::all_of(reader_->entries().begin(), reader_->entries().end(),
                     [](const BundleEntry& e) { return e.kind == AssetKind::Scene; });
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  if (reader_)
    for (const auto& e : reader_->entries()) out.push_back(e.name);
  // One name can occur under several kinds. unique drops only neighbouring repeats, so the sort
  // must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  if (reader_)
    for (const auto& e : reader_->entries())
      if (e.kind == AssetKind::Scene) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

bool AssetBundle::Contains(std::string_view name) const { return reader_ && reader_->Find(name); }

Value AssetBundle::LoadRef(const nlohmann::json& ref) {
  if (!ref.is_object() || !ref.contains("asset") || !ref["asset"].is_string()) {
    Log::WarningF("Bundle '{}': {} is not an asset reference", name(), ref.dump());
    return {};
  }
  std::string asset = ref["asset"].get<std::string>();
  std::optional<AssetKind> kind;
  if (ref.contains("kind")) {
    AssetKind k;
    if (!ref["kind"].is_string() || !ParseAssetKind(ref["kind"].get<std::string>(), &k)) {
      Log::WarningF("Bundle '{}': reference {} names an unknown kind", name(), ref.dump());
      return {};
    }
    kind = k;
  }
  // A reference that names no bundle, or this one, is looked up here. Another bundle must already
  // be open, as it is not opened on demand.
  std::shared_ptr<AssetBundle> from = shared_from_this();
  if (ref.contains("bundle") && ref["bundle"].is_string() && ref["bundle"].get<std::string>() != name()) {
    from = Find(ref["bundle"].get<std::string>());
    if (!from) {
      Log::WarningF("Bundle '{}': reference to '{}' in bundle '{}', which is not open", name(), asset,
                    ref["bundle"].get<std::string>());
      return {};
    }
  }
  auto a = from->LoadAsset(asset, kind);
  if (!a) return {};
  return Value(ObjectRef{Handle<Object>(a.get()), a});
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name_, std::optional<AssetKind> kind) {
  if (!reader_) {
    Log::ErrorF("Failed to load '{}' from bundle '{}': the bundle is unloaded", name_, name());
    return nullptr;
  }
  // The kind is provisional: that of the entry found replaces it below, so a load without a kind
  // and one naming the entry's kind share a cache slot.
  auto key = std::make_tuple(std::string(name_), kind.value_or(AssetKind::Template));
  const BundleEntry* e = kind ? reader_->Find(name_, &*kind) : reader_->Find(name_);
  if (!e) {
    if (kind && reader_->Find(name_))
      Log::WarningF("Bundle '{}' holds '{}', but not as a {}", name(), name_, AssetKindName(*kind));
    return nullptr;
  }
  std::get<1>(key) = e->kind;
  if (auto it = cache_.find(key); it != cache_.end()) {
    if (!it->second->unloaded()) return it->second;
    cache_.erase(it);  // unloaded by itself: read it afresh
  }
  // Assets are cached only after decoding, so two that refer to each other keep missing the cache
  // and recurse until this limit, where the innermost load returns null.
  if (g_loading_depth >= kMaxRefDepth) {
    Log::ErrorF("Failed to load '{}' from bundle '{}': references nest too deep", name_, name());
    return nullptr;
  }
  ++g_loading_depth;
  std::shared_ptr<Object> asset;
  // Exceptions from reading and decoding are caught here so that the depth count is lowered again;
  // left raised, it would make later loads hit the limit early.
  try {
    std::vector<uint8_t> bytes = reader_->Read(*e);
    asset = DecodeAsset(e->kind, e->name, std::move(bytes), path_,
                        [this](const nlohmann::json& ref) { return LoadRef(ref); });
  } catch (const std::exception& ex) {
    Log::Error(ex.what());
  }
  --g_loading_depth;
  // A failed load is not cached, so the next call tries again.
  if (asset) cache_[key] = asset;
  return asset;
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets() {
  std::vector<std::shared_ptr<Object>> out;
  if (!reader_) return out;
  std::vector<std::pair<std::string, AssetKind>> all;
  for (const auto& e : reader_->entries()) all.emplace_back(e.name, e.kind);
  for (const auto& [n, k] : all)
    if (auto a = LoadAsset(n, k)) out.push_back(a);
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view n,
                                                                std::optional<AssetKind> kind) {
  return std::make_shared<AssetBundleRequest>(shared_from_this(), std::string(n), kind);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  // Either marks the assets unloaded for everyone holding them or puts them on the weak list.
  // Clearing the cache afterwards frees those nobody else holds.
  for (auto& [key, asset] : cache_) {
    if (unloadAllLoadedObjects)
      asset->MarkUnloaded();
    else
      Assets::KeepDetached(asset, std::get<1>(key));
  }
  cache_.clear();
  reader_.reset();
  auto& open = OpenBundles();
  if (auto it = open.find(name()); it != open.end()) {
    // A bundle being destroyed can no longer be locked, so an expired entry is erased too. An
    // entry that now belongs to a newer bundle of this name stays.
    auto b = it->second.lock();
    if (!b || b.get() == this) open.erase(it);
  }
}

std::vector<AssetBundle::Cached> AssetBundle::cached() const {
  std::vector<Cached> out;
  for (const auto& [key, asset] : cache_) out.push_back({std::get<0>(key), std::get<1>(key), asset});
  return out;
}

size_t AssetBundle::DropUnused() { return DropUnusedEntries(cache_); }

void AssetBundle::Reflect(ClassBuilder<AssetBundle>& c) {
  c.Property("name", [](AssetBundle& b) { return b.name(); });
  c.MethodFn("Unload", [](AssetBundle& b, bool all) { b.Unload(all); });
  c.MethodFn("GetAllAssetNames", [](AssetBundle& b) { return b.GetAllAssetNames(); });
}

AssetBundleRequest::AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name,
                                       std::optional<AssetKind> kind)
    : bundle_(std::move(bundle)), asset_name_(std::move(name)), kind_(kind) {}

// Does the whole load in one call, then lets go of the bundle so that a finished request does not
// keep it open.
bool AssetBundleRequest::Advance() {
  result_ = bundle_->LoadAsset(asset_name_, kind_);
  bundle_.reset();
  return true;
}

std::shared_ptr<Object> AssetBundleRequest::asset() { return isDone() ? result_ : nullptr; }

void AssetBundleRequest::Reflect(ClassBuilder<AssetBundleRequest>& c) {
  c.Property("asset", [](AssetBundleRequest& r) { return r.asset(); });
}

void Assets::KeepDetached(std::shared_ptr<Object> asset, AssetKind kind) {
  auto& list = DetachedAssets();
  std::erase_if(list, [](const Detached& d) { return d.asset.expired(); });
  list.push_back({asset, kind});
}

// Takes the cache entries and `own`, the owners the caller wants left out, off the total. With a
// use count of 5, two cache entries and own = 1, the result is 2.
long Assets::OwnersOutsideCaches(const std::shared_ptr<Object>& asset, long own) {
  if (!asset) return 0;
  long cached = 0;
  for (const auto& b : AssetBundle::GetAllLoadedAssetBundles())
    for (const auto& c : b->cached())
      if (c.asset == asset) ++cached;
  for (const auto& r : Resources::Cached())
    if (r.asset == asset) ++cached;
  // The lists hand out copies, gone again by now.
  return asset.use_count() - cached - own;
}

std::vector<LoadedAssetInfo> Assets::Loaded() {
  std::vector<LoadedAssetInfo> out;
  // The count leaves out two owners, the cache entry and the copy in the list walked here, so 0
  // means nobody else holds the asset.
  for (const auto& b : AssetBundle::GetAllLoadedAssetBundles())
    for (const auto& c : b->cached())
      out.push_back({"bundle " + b->name(), c.name, AssetKindName(c.kind), c.asset.use_count() - 2});
  for (const auto& r : Resources::Cached())
    out.push_back({"resources", r.name, AssetKindName(r.kind), r.asset.use_count() - 2});
  // Only the pointer locked here is subtracted, since the list itself is weak.
  for (const auto& d : DetachedAssets())
    if (auto a = d.asset.lock())
      out.push_back({"unloaded bundle", a->name(), AssetKindName(d.kind), a.use_count() - 1});
  return out;
}

size_t Assets::UnloadUnusedAssets() {
  size_t n = 0;
  // Freeing a template can free what it referred to in another bundle: repeat until stable.
  for (size_t round = 1; round > 0; n += round) {
    // If the first round drops 3 and the second 1, a third drops 0 and ends the loop with n = 4.
    round = Resources::DropUnused();
    for (const auto& b : AssetBundle::GetAllLoadedAssetBundles()) round += b->DropUnused();
  }
  std::erase_if(DetachedAssets(), [](const Detached& d) { return d.asset.expired(); });
  return n;
}

}  // namespace engine
