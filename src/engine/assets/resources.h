#pragma once
// Resources built into the package: a folder of files in the content formats (docs/formats.md),
// addressed by path without extension, "/" between folders. Loaded resources are cached by path
// and kind until unloaded or until nothing but the cache holds them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/async_operation.h"

namespace engine {

class Resources {
 public:
  // Default: the package data directory's "Resources" folder.
  static void SetRoot(std::string dir);
  static std::string Root();

  // Null when missing, of another kind than asked (a warning), malformed (an error), or when the
  // path would leave the folder (an error).
  static std::shared_ptr<Object> Load(const std::string& path, std::optional<AssetKind> kind = std::nullopt);
  static std::shared_ptr<class ResourceRequest> LoadAsync(const std::string& path,
                                                          std::optional<AssetKind> kind = std::nullopt);
  // Forgets the resource (and marks it unloaded) when it came from here.
  static void UnloadAsset(const std::shared_ptr<Object>& asset);
  // The file a path names and the kind it holds, or empty when there is none.
  static std::string FindFile(const std::string& path, AssetKind* kind);

  struct CachedResource {
    std::string name;
    AssetKind kind;
    std::shared_ptr<Object> asset;
  };
  static std::vector<CachedResource> Cached();
  static size_t DropUnused();
  // Forgets everything (a new package, or a test).
  static void Clear();
};

class ResourceRequest : public AsyncOperation {
  ENGINE_OBJECT(ResourceRequest, AsyncOperation)

 public:
  ResourceRequest(std::string path, std::optional<AssetKind> kind) : path_(std::move(path)), kind_(kind) {}
  std::shared_ptr<Object> asset();
  static void Reflect(ClassBuilder<ResourceRequest>& c);

 protected:
  bool Advance() override;

 private:
  std::string path_;
  std::optional<AssetKind> kind_;
  std::shared_ptr<Object> result_;
};

// The kind of content a file holds, from its name (and, for JSON, its data); false for a file
// that is not content (the builder skips it).
bool ContentKindOfFile(const std::string& file_name, AssetKind* kind);
// A path that stays inside its folder: relative, no "..", no empty or "." segments, no "\".
bool IsSafeRelativePath(const std::string& path);

}  // namespace engine
