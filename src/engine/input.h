#pragma once
// Keyboard input as the frame sees it: a key pressed between two frames reads as "down" for the
// whole of the next frame, however often it was pressed. A window backend or the terminal
// runner feeds presses; tests press keys directly.
#include <set>

namespace engine {

enum class KeyCode { Escape, Return, Space, Alpha1, Alpha2, Alpha3, Y, N, R, Q };

class Input {
 public:
  static bool GetKeyDown(KeyCode key);
  // Counts for the next frame.
  static void PressKey(KeyCode key);
  // Called by the world at the start of each frame.
  static void BeginFrame();
  static void Reset();
};

}  // namespace engine
