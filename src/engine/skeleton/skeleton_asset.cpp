/*
 * Loads a skeleton's JSON, atlas and mix texts with its page images and turns them into shared
 * skeleton data. FromFiles and FromPayload fill an asset's fields from disk or from a bundle; Load
 * parses those fields, hands the page textures to the atlas and keeps the result; GetSkeletonData
 * wraps Load for callers that want null instead of an exception. The fields must be set before the
 * first successful Load, because later calls return the kept data without looking at them again.
 */
#include "engine/skeleton/skeleton_asset.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/skeleton/skeleton_json.h"

namespace engine {

ENGINE_DEFINE_TYPE(SkeletonDataAsset, "engine.SkeletonDataAsset")

std::shared_ptr<const skel::SkeletonData> SkeletonDataAsset::Load() {
  if (data_) return data_;
  std::shared_ptr<skel::Atlas> parsed;
  if (!atlas.empty()) {
    // The atlas gets its textures before the skeleton is read, and a page without an image stops
    // the load. With no atlas text `parsed` stays null and the attachments get no regions.
    parsed = skel::Atlas::Parse(atlas, atlasFile.empty() ? name() + ".atlas" : atlasFile);
    for (auto& page : parsed->pages) {
      auto it = pages.find(page.name);
      if (it == pages.end())
        throw skel::SkeletonError(atlasFile + ": page '" + page.name + "': no image of that name");
      page.texture = it->second;
    }
  }
  auto data = skel::ReadSkeletonJson(json, jsonFile.empty() ? name() : jsonFile, parsed);
  if (!mixes.empty()) ReadMixes(*data);
  for (const auto& w : data->warnings) Log::Warning(w);
  // Kept only once the mixes have been read too: if anything above throws, data_ stays null and a
  // later Load starts over.
  data_ = data;
  return data_;
}

void SkeletonDataAsset::ReadMixes(skel::SkeletonData& data) const {
  const std::string what = (jsonFile.empty() ? name() : jsonFile) + " (mixes)";
  // With exceptions off, malformed text gives a discarded value, which the object check below
  // turns into a SkeletonError.
  nlohmann::json j = nlohmann::json::parse(mixes, nullptr, false);
  auto seconds = [&](const nlohmann::json& v) {
    if (!v.is_number() || !(v.get<double>() >= 0 && v.get<double>() <= 60))
      throw skel::SkeletonError(what + ": a mix is seconds from 0 to 60");
    return v.get<float>();
  };
  if (!j.is_object()) throw skel::SkeletonError(what + ": not a JSON object");
  if (j.contains("default")) data.defaultMix = seconds(j["default"]);
  for (const auto& p : j.value("pairs", nlohmann::json::array())) {
    if (!p.is_array() || p.size() != 3 || !p[0].is_string() || !p[1].is_string())
      throw skel::SkeletonError(what + ": a pair is [from, to, seconds]");
    // Both names must exist in the data just read, so a misspelt pair fails instead of quietly
    // falling back to the default mix.
    for (const auto& n : {p[0], p[1]})
      if (!data.FindAnimation(n.get<std::string>()))
        throw skel::SkeletonError(what + ": animation '" + n.get<std::string>() + "' does not exist");
    data.SetMix(p[0].get<std::string>(), p[1].get<std::string>(), seconds(p[2]));
  }
}

std::shared_ptr<const skel::SkeletonData> SkeletonDataAsset::GetSkeletonData() {
  if (data_ || failed_) return data_;
  try {
    return Load();
  } catch (const std::exception& e) {
    // Stops further attempts, so a broken asset is not parsed and logged again on later calls.
    failed_ = true;
    Log::ErrorF("Skeleton data '{}': {}", name(), e.what());
    return nullptr;
  }
}

namespace {
std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error(p.string() + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::shared_ptr<SkeletonDataAsset> SkeletonDataAsset::FromFiles(const std::string& json_path,
                                                                std::string atlas_path) {
  namespace fs = std::filesystem;
  auto asset = std::make_shared<SkeletonDataAsset>();
  asset->jsonFile = json_path;
  asset->json = ReadWholeFile(json_path);
  fs::path jp(json_path);
  // "hero.skel.json" and "hero.json" are both the skeleton "hero".
  std::string base = jp.filename().string().substr(0, jp.filename().string().find('.'));
  asset->set_name(base);
  if (atlas_path.empty())
    for (const char* ext : {".atlas", ".atlas.txt"}) {
      // ".atlas" is tried first, so with both files present "hero.atlas.txt" is not read.
      fs::path candidate = jp.parent_path() / (base + ext);
      if (fs::exists(candidate)) {
        atlas_path = candidate.string();
        break;
      }
    }
  fs::path mix = jp.parent_path() / (base + ".mix");
  if (fs::exists(mix)) asset->mixes = ReadWholeFile(mix);
  if (atlas_path.empty()) throw skel::SkeletonError(json_path + ": no atlas '" + base + ".atlas' beside it");
  asset->atlasFile = atlas_path;
  asset->atlas = ReadWholeFile(atlas_path);
  // Parsed here only to learn the page names; Load parses the text again and attaches the images
  // by these same names.
  auto atlas = skel::Atlas::Parse(asset->atlas, atlas_path);
  for (const auto& page : atlas->pages) {
    // Page names come from the file: they stay inside the atlas's folder.
    fs::path rel(page.name);
    if (rel.is_absolute() || page.name.find("..") != std::string::npos)
      throw skel::SkeletonError(atlas_path + ": page '" + page.name + "': not a file beside the atlas");
    std::string bytes = ReadWholeFile(fs::path(atlas_path).parent_path() / rel);
    asset->pages[page.name] =
        DecodeImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, page.name);
  }
  return asset;
}

std::shared_ptr<SkeletonDataAsset> SkeletonDataAsset::FromPayload(
    std::span<const uint8_t> bytes, const std::string& what,
    const std::function<Value(const nlohmann::json&)>& load_ref) {
  nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // Malformed bytes parse to a discarded value and fail the object test. A missing "atlas" counts
  // as empty text, but one of another type is refused.
  if (!j.is_object() || !j.contains("json") || !j["json"].is_string() ||
      !j.value("atlas", nlohmann::json("")).is_string())
    throw std::runtime_error(what + ": a skeleton payload holds its \"json\" and \"atlas\" texts");
  auto asset = std::make_shared<SkeletonDataAsset>();
  asset->jsonFile = what;
  asset->atlasFile = what + " (atlas)";
  asset->json = j["json"].get<std::string>();
  asset->atlas = j.value("atlas", std::string());
  if (j.contains("mixes") && j["mixes"].is_string()) asset->mixes = j["mixes"].get<std::string>();
  if (j.contains("pages") && j["pages"].is_object())
    for (auto& [page, ref] : j["pages"].items()) {
      // Without a loader the value stays nil, so a payload that lists pages fails here.
      Value v = load_ref ? load_ref(ref) : Value();
      auto tex = v.is_nil() ? nullptr : FromValue<std::shared_ptr<Texture2D>>(v);
      if (!tex) throw std::runtime_error(what + ": page '" + page + "' " + ref.dump() + " cannot be loaded");
      asset->pages[page] = tex;
    }
  // Load rather than GetSkeletonData, which would log the error and return null instead of
  // throwing.
  asset->Load();
  return asset;
}

void SkeletonDataAsset::Reflect(ClassBuilder<SkeletonDataAsset>&) {}

}  // namespace engine
