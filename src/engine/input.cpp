/*
 * Collects key presses in a pending set, which BeginFrame turns into the down set, so a press
 * reads as down for one frame.
 */
#include "engine/input.h"

namespace engine {
namespace {
struct State {
  std::set<KeyCode> pending, down;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

bool Input::GetKeyDown(KeyCode key) { return S().down.count(key) != 0; }
void Input::PressKey(KeyCode key) { S().pending.insert(key); }
void Input::BeginFrame() {
  S().down = std::move(S().pending);
  // A moved-from set has unspecified contents, so it is emptied explicitly.
  S().pending.clear();
}
void Input::Reset() { S() = State(); }

}  // namespace engine
