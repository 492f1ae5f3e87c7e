/*
 * Turns events fed between frames into one stable input state per frame. The Feed functions only
 * append to a pending list; BeginFrame clears the previous frame's edges and deltas, then replays
 * the list in order through the Apply helpers. Queries read the shared State, so their answers
 * stay the same from one BeginFrame to the next. That state has no lock, so calls from different
 * threads must not overlap.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <set>

namespace engine {

ENGINE_DEFINE_TYPE(Input, "engine.Input")
ENGINE_DEFINE_TYPE(Screen, "engine.Screen")

namespace {

// What was fed since the last frame began, in order.
struct Event {
  // The kind decides which of the fields below BeginFrame reads; the others keep their defaults.
  enum Kind { Move, Button, Scroll, Touch, Key, Repeat, Text, Compose } kind;
  int id = 0;  // button, finger or key
  bool down = false;
  TouchPhase phase = TouchPhase::Began;
  Vector2 v;  // position or scroll delta
  std::string text;
};

struct State {
  std::vector<Event> pending;
  // The position at the start of the frame is kept so that mouseDelta covers every move replayed
  // in it.
  Vector2 mouse, mouse_at_frame_start, scroll;
  bool buttons[3] = {false, false, false};
  // The down and up arrays hold edges for one frame, while the first array holds the state that
  // lasts.
  bool buttons_down[3] = {false, false, false};
  bool buttons_up[3] = {false, false, false};
  std::vector<Touch> touches;
  std::set<int> keys, keys_down, keys_up;
  std::vector<KeyStroke> strokes;
  std::string composition;
  std::optional<Rect> text_input_rect;
  int screen_w = 0, screen_h = 0;
};

State& S() {
  static State s;
  return s;
}

// Guards each access to the three-element button arrays, so an unknown button reads as not
// pressed.
bool ValidButton(int b) { return b >= 0 && b < 3; }

}  // namespace

int Screen::width() { return S().screen_w; }
int Screen::height() { return S().screen_h; }
void Screen::SetSize(int w, int h) {
  S().screen_w = w;
  S().screen_h = h;
}

void Screen::Reflect(ClassBuilder<Screen>& c) {
  c.StaticProperty("width", &Screen::width);
  c.StaticProperty("height", &Screen::height);
}

Vector2 Input::mousePosition() { return S().mouse; }
Vector2 Input::mouseDelta() { return S().mouse - S().mouse_at_frame_start; }
bool Input::GetMouseButton(int b) { return ValidButton(b) && S().buttons[b]; }
bool Input::GetMouseButtonDown(int b) { return ValidButton(b) && S().buttons_down[b]; }
bool Input::GetMouseButtonUp(int b) { return ValidButton(b) && S().buttons_up[b]; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }
int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
  const auto& t = S().touches;
  return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : Touch{};
}

bool Input::GetKey(KeyCode k) { return S().keys.count(static_cast<int>(k)) != 0; }
bool Input::GetKeyDown(KeyCode k) { return S().keys_down.count(static_cast<int>(k)) != 0; }
bool Input::GetKeyUp(KeyCode k) { return S().keys_up.count(static_cast<int>(k)) != 0; }

static void ApplyMouseMove(Vector2 p) { S().mouse = p; }

static void ApplyMouseButton(int b, bool down, Vector2 p) {
  // The position counts even for a button outside the range, and a click moves the pointer without
  // a separate move event.
  S().mouse = p;
  if (!ValidButton(b)) return;
  // Edges are judged against the state before this event, so a repeated down gives no second edge.
  // Down then up in one frame sets both edges and leaves the button released.
  if (down && !S().buttons[b]) S().buttons_down[b] = true;
  if (!down && S().buttons[b]) S().buttons_up[b] = true;
  S().buttons[b] = down;
}

// Adds up, so several wheel events in one frame give their sum.
static void ApplyScroll(Vector2 d) { S().scroll = S().scroll + d; }

static void ApplyTouch(int id, TouchPhase phase, Vector2 p) {
  auto& ts = S().touches;
  auto it = std::find_if(ts.begin(), ts.end(), [&](const Touch& t) { return t.fingerId == id; });
  if (it == ts.end()) {
    if (phase != TouchPhase::Began) return;  // a finger we never saw go down
    ts.push_back({id, p, {}, TouchPhase::Began, true});
    return;
  }
  // Deltas add up over the frame: moves from x 10 to 14 and then to 19 give 4 + 5 = 9.
  it->deltaPosition = it->deltaPosition + (p - it->position);
  it->position = p;
  // A touch that began this frame keeps reporting Began until the frame ends, unless it ended.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled || it->phase != TouchPhase::Began)
    it->phase = phase;
}

static void ApplyKey(int key, bool down) {
  auto& s = S();
  // Both tests must run before the key set changes below, since they compare the event with the
  // state so far.
  if (down && !s.keys.count(key)) s.keys_down.insert(key);
  if (!down && s.keys.count(key)) s.keys_up.insert(key);
  if (down)
    s.keys.insert(key);
  else
    s.keys.erase(key);
}

void Input::FeedMouseMove(Vector2 p) { S().pending.push_back({Event::Move, 0, false, {}, p, {}}); }
void Input::FeedMouseButton(int b, bool down, Vector2 p) {
  S().pending.push_back({Event::Button, b, down, {}, p, {}});
}
void Input::FeedScroll(Vector2 d) { S().pending.push_back({Event::Scroll, 0, false, {}, d, {}}); }
void Input::FeedTouch(int id, TouchPhase phase, Vector2 p) {
  S().pending.push_back({Event::Touch, id, false, phase, p, {}});
}
void Input::FeedKey(KeyCode k, bool down) {
  S().pending.push_back({Event::Key, static_cast<int>(k), down, {}, {}, {}});
}
void Input::FeedKeyRepeat(KeyCode k) {
  S().pending.push_back({Event::Repeat, static_cast<int>(k), true, {}, {}, {}});
}
void Input::FeedText(std::string utf8) {
  S().pending.push_back({Event::Text, 0, false, {}, {}, std::move(utf8)});
}
void Input::FeedComposition(std::string utf8) {
  S().pending.push_back({Event::Compose, 0, false, {}, {}, std::move(utf8)});
}
// Returns the live list, whose contents the next BeginFrame replaces; copy it to keep strokes
// longer.
const std::vector<KeyStroke>& Input::strokes() { return S().strokes; }
const std::string& Input::compositionString() { return S().composition; }
void Input::SetTextInputRect(std::optional<Rect> caret) { S().text_input_rect = caret; }
const std::optional<Rect>& Input::textInputRect() { return S().text_input_rect; }
// Both events land in the same frame, so GetKeyDown and GetKeyUp are true in it while GetKey is
// already false.
void Input::PressKey(KeyCode k) {
  FeedKey(k, true);
  FeedKey(k, false);
}

void Input::BeginFrame() {
  auto& s = S();
  for (int i = 0; i < 3; ++i) s.buttons_down[i] = s.buttons_up[i] = false;
  s.keys_down.clear();
  s.keys_up.clear();
  s.strokes.clear();
  s.scroll = {};
  // Taken before the replay; afterwards the delta would be zero.
  s.mouse_at_frame_start = s.mouse;
  auto& ts = s.touches;
  // Ended touches go here rather than when they end, so that scripts can see the final phase for
  // one whole frame.
  ts.erase(std::remove_if(ts.begin(), ts.end(),
                          [](const Touch& t) {
                            return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                          }),
           ts.end());
  for (auto& t : ts) {
    // A finger that stays down without an event in this frame reports Stationary; a replayed event
    // then sets its phase.
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
    t.beganThisFrame = false;
  }
  std::vector<Event> events;
  // Swapping empties the pending list, so each event is applied exactly once.
  events.swap(s.pending);
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Move:
        ApplyMouseMove(e.v);
        break;
      case Event::Button:
        ApplyMouseButton(e.id, e.down, e.v);
        break;
      case Event::Scroll:
        ApplyScroll(e.v);
        break;
      case Event::Touch:
        ApplyTouch(e.id, e.phase, e.v);
        break;
      case Event::Key:
        // The stroke is recorded before ApplyKey, which would add the key to the held set and make
        // this test fail. A second down for a held key adds no stroke; repeats arrive as their own
        // kind.
        if (e.down && !s.keys.count(e.id)) s.strokes.push_back({static_cast<KeyCode>(e.id), {}});
        ApplyKey(e.id, e.down);
        break;
      case Event::Repeat:
        // Leaves the held set and the edges alone, so GetKeyDown stays false for a repeat.
        s.strokes.push_back({static_cast<KeyCode>(e.id), {}});
        break;
      case Event::Text:
        s.strokes.push_back({KeyCode::None, e.text});
        break;
      case Event::Compose:
        // Replaces the previous composition, which otherwise carries over from frame to frame; an
        // empty text ends it.
        s.composition = e.text;
        break;
    }
  }
}

void Input::Reset() {
  int w = S().screen_w, h = S().screen_h;
  // Drops pending events and the text input rectangle too; only the screen size survives.
  S() = State{};
  S().screen_w = w;
  S().screen_h = h;
}

void Input::Reflect(ClassBuilder<Input>& c) {
  c.StaticProperty("mousePosition", [] {
    Vector2 p = mousePosition();
    // Scripts get the position as a Vector3 with z at 0.
    return Vector3{p.x, p.y, 0};
  });
  c.StaticProperty("touchCount", &Input::touchCount);
  c.StaticMethodFn("GetMouseButton", [](int b) { return GetMouseButton(b); }).Hot();
  c.StaticMethodFn("GetMouseButtonDown", [](int b) { return GetMouseButtonDown(b); }).Hot();
  c.StaticMethodFn("GetMouseButtonUp", [](int b) { return GetMouseButtonUp(b); }).Hot();
  c.StaticMethodFn("GetKey", [](int k) { return GetKey(static_cast<KeyCode>(k)); }).Hot();
  c.StaticMethodFn("GetKeyDown", [](int k) { return GetKeyDown(static_cast<KeyCode>(k)); }).Hot();
  c.StaticMethodFn("GetKeyUp", [](int k) { return GetKeyUp(static_cast<KeyCode>(k)); }).Hot();
  c.StaticMethodFn("GetTouchPosition", [](int i) { return GetTouch(i).position; });
  // The phase crosses to scripts as its number, such as 3 for Ended. An index out of range yields
  // the default touch and so reads as 0, the same as Began.
  c.StaticMethodFn("GetTouchPhase", [](int i) { return static_cast<int>(GetTouch(i).phase); });
  c.StaticMethodFn("GetTouchFingerId", [](int i) { return GetTouch(i).fingerId; });
  c.Constant("KeyCode_Escape", static_cast<int64_t>(KeyCode::Escape));
}

}  // namespace engine
