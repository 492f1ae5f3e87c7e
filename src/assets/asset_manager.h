#pragma once
#include <map>
#include <memory>
#include <string>

#include "assets/asset_tracker.h"
#include "engine/component.h"

namespace Kelmora {

// Tracked assets and their periodic clean pass.
class AssetManager : public engine::Component {
  ENGINE_OBJECT(AssetManager, engine::Component)

 public:
  void Awake() override;
  // Real time since start of the last clean pass.
  double recycle_time() const { return recycle_time_; }

  std::map<std::string, std::shared_ptr<AssetLoadRequest>> RequestCache;

 private:
  double recycle_time_ = 0;
};

}  // namespace Kelmora
