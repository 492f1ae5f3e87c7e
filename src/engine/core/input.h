#pragma once
// The engine's input state: mouse, touches and keys as the scripts query them. The window backend
// (or a test) feeds events between frames; the world's `BeginFrame` makes them this frame's input,
// so a key pressed between two frames reads as down for the whole of the next frame. Screen
// positions are pixels from the bottom-left corner.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace engine {

enum class KeyCode {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Home = 278,
  End = 279,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
};

// One keyboard stroke of a frame, in the order typed: a key going down (or repeating while held), or
// text the platform produced (its input method's committed text included).
struct KeyStroke {
  KeyCode key = KeyCode::None;
  std::string text;  // UTF-8; set when key is None
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
  // Went down this frame (also when it already ended again: a quick tap).
  bool beganThisFrame = true;
};

// The size of the screen (or window drawable) in pixels, set by the runner.
class Screen : public Object {
  ENGINE_OBJECT(Screen, Object)

 public:
  static int width();
  static int height();
  static void SetSize(int w, int h);
  static void Reflect(ClassBuilder<Screen>& c);
};

// Static-only; an Object so the scripts reach it through the registry like any class.
class Input : public Object {
  ENGINE_OBJECT(Input, Object)

 public:
  // Queries.
  static Vector2 mousePosition();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 mouseScrollDelta();
  static int touchCount();
  static Touch GetTouch(int index);  // a default touch for an index out of range
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  // The back key: Escape on the desktop, the system back button on a phone.
  static bool backKeyDown() { return GetKeyDown(KeyCode::Escape); }

  // Feeding (window backend, scripted input, tests): counts from the next frame on.
  static void FeedMouseMove(Vector2 position);
  static void FeedMouseButton(int button, bool down, Vector2 position);
  static void FeedScroll(Vector2 delta);
  static void FeedTouch(int finger_id, TouchPhase phase, Vector2 position);
  static void FeedKey(KeyCode key, bool down);
  // A key pressed and released: down (and up) for the next frame, however often it was pressed.
  static void PressKey(KeyCode key);
  // A held key's repeat: a stroke, not a new press.
  static void FeedKeyRepeat(KeyCode key);
  // Committed text, and the input method's text being composed (empty when none).
  static void FeedText(std::string utf8);
  static void FeedComposition(std::string utf8);
  // This frame's strokes in order, and the composition as it stands.
  static const std::vector<KeyStroke>& strokes();
  static const std::string& compositionString();
  // Where the platform's input method should put its candidate window: the caret of the text being
  // edited, in screen pixels; none while nothing is edited. The focused field sets it as its caret
  // moves; the window passes it on.
  static void SetTextInputRect(std::optional<Rect> caret);
  static const std::optional<Rect>& textInputRect();

  // Called by the world at the start of each frame: the last frame's downs, ups and deltas are
  // over, ended touches go, and what was fed since becomes this frame's input.
  static void BeginFrame();
  // Forgets everything (tests).
  static void Reset();

  // Mouse motion since the previous frame.
  static Vector2 mouseDelta();

  static void Reflect(ClassBuilder<Input>& c);
};

}  // namespace engine
