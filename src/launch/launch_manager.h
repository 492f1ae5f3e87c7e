#pragma once
#include "engine/component.h"

namespace Kelmora {

// Starts the client: a development start hands over to the Lua host at once; a release start
// runs the launch sequence.
class LaunchManager : public engine::Component {
  ENGINE_OBJECT(LaunchManager, engine::Component)

 public:
  void Launch();
  // Set when a start could not go on; the runner reports it and exits with an error.
  bool failed() const { return failed_; }

 private:
  void DevelopmentStart();
  // Bundles from a builder's folder: the route table and manifest first, then the scripts.
  engine::Task BundleDevelopmentStart();
  void ReleaseStart();
  bool failed_ = false;
};

}  // namespace Kelmora
