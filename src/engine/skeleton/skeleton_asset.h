#pragma once
// Skeleton data as an asset: the JSON and atlas texts and the page images, read into skeleton
// data the first time someone asks (and shared by every skeleton that uses the asset).
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/value_conv.h"
#include "engine/skeleton/skeleton_data.h"

namespace engine {

class SkeletonDataAsset : public Object {
  ENGINE_OBJECT(SkeletonDataAsset, Object)

 public:
  std::string jsonFile, atlasFile;  // names, for messages
  std::string json, atlas;
  // Mix durations between animations (optional), JSON: {"default": seconds, "pairs": [[from, to, seconds]]}.
  std::string mixes;
  std::map<std::string, std::shared_ptr<Texture2D>> pages;  // by the page name the atlas gives

  // Reads the data (throws skel::SkeletonError); warnings for unsupported features are logged once.
  std::shared_ptr<const skel::SkeletonData> Load();
  // Null after logging the error once when the data cannot be read.
  std::shared_ptr<const skel::SkeletonData> GetSkeletonData();
  // Reads `json_path`, its atlas (`atlas_path`, or the same name with ".atlas" / ".atlas.txt"),
  // the page images beside the atlas and the mixes in the same name with ".mix" when there.
  // The name is the file's up to its first dot ("hero.skel.json": "hero"). Throws skel::SkeletonError or
  // std::runtime_error.
  static std::shared_ptr<SkeletonDataAsset> FromFiles(const std::string& json_path,
                                                      std::string atlas_path = {});

  // A bundle's payload: {"json": text, "atlas": text, "mixes": text, "pages": {page name: texture
  // reference}}. Reads the data at once, so a bad export fails the load; throws std::runtime_error naming
  // `what`.
  static std::shared_ptr<SkeletonDataAsset> FromPayload(
      std::span<const uint8_t> bytes, const std::string& what,
      const std::function<Value(const nlohmann::json&)>& load_ref);

  static void Reflect(ClassBuilder<SkeletonDataAsset>& c);

 private:
  void ReadMixes(skel::SkeletonData& data) const;
  std::shared_ptr<const skel::SkeletonData> data_;
  bool failed_ = false;
};

}  // namespace engine
