#pragma once
// Small hand-made skeletons in the skeleton JSON export format, for the runtime's tests.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/skeleton/skeleton_json.h"

namespace skeleton_test {

// root at (10, 20) turned 90 degrees and scaled 2 along its x; one child per inheritance mode,
// each 5 along the root's x.
inline nlohmann::json InheritanceSkeleton() {
  nlohmann::json j = {
      {"skeleton", {{"hash", "x"}, {"format", "4.1.24"}}},
      {"bones",
       nlohmann::json::array({{{"name", "root"}, {"x", 10}, {"y", 20}, {"rotation", 90}, {"scaleX", 2}}})}};
  for (const char* mode :
       {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"})
    j["bones"].push_back({{"name", mode}, {"parent", "root"}, {"x", 5}, {"transform", mode}});
  return j;
}

inline std::shared_ptr<engine::skel::SkeletonData> Read(
    const nlohmann::json& j, std::shared_ptr<const engine::skel::Atlas> atlas = nullptr) {
  return engine::skel::ReadSkeletonJson(j.dump(), "test.json", std::move(atlas));
}

}  // namespace skeleton_test
