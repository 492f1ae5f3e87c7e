#pragma once
#include <cstdint>

namespace engine {

// Frame timing facts, updated by the player loop at the start of each frame.
struct Time {
  double time = 0;       // scaled game time since start
  double deltaTime = 0;  // scaled frame time (fixed step length inside a physics step)
  double unscaledTime = 0;
  double unscaledDeltaTime = 0;
  double realtimeSinceStartup = 0;
  double fixedDeltaTime = 0.02;  // physics step length
  double fixedTime = 0;
  double timeScale = 1;
  double maximumDeltaTime = 1.0 / 3.0;
  int64_t frameCount = 0;
  int targetFrameRate = -1;  // -1: as fast as possible
  bool inFixedTimeStep = false;
};

}  // namespace engine
