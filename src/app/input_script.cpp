/*
 * Reads a text file of timed input events and replays them into the engine's input. Load checks
 * each line and stores it as one or two events keyed by frame number. Feed then looks up just the
 * events of the frame it is given and leaves them stored, so the caller has to pass every frame
 * number once.
 */
#include "app/input_script.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/input.h"

namespace app {
namespace {

// Returns 0 for an unknown name, which Load reports as an error. Letters and digits count up from
// the first code: "d" is KeyCode::A + 3 and "7" is Alpha0 + 7.
int KeyFromName(const std::string& n) {
  using engine::KeyCode;
  if (n == "escape" || n == "back") return static_cast<int>(KeyCode::Escape);
  if (n == "return") return static_cast<int>(KeyCode::Return);
  if (n == "space") return static_cast<int>(KeyCode::Space);
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return static_cast<int>(KeyCode::A) + (n[0] - 'a');
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return static_cast<int>(KeyCode::Alpha0) + (n[0] - '0');
  return 0;
}

}  // namespace

InputScript InputScript::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Failed to read input script '" + path + "': cannot open it");
  InputScript s;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The \r counts as blank because getline leaves it on lines ending in \r\n. A '#' marks a
    // comment only in the first column; after spaces the line is parsed and fails.
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream ls(line);
    long frame = 0;
    std::string kind;
    auto fail = [&](const std::string& why) {
      throw std::runtime_error("Failed to read input script '" + path + "', line " + std::to_string(number) +
                               ": " + why);
    };
    if (!(ls >> frame >> kind) || frame < 1) fail("expected '<frame> <event> ...' with a frame of 1 or more");
    if (kind == "click" || kind == "down" || kind == "up" || kind == "move") {
      Event e;
      if (!(ls >> e.x >> e.y)) fail("'" + kind + "' needs x and y");
      // "10 click 40 60" is stored as a down at frame 10 and an up at frame 11, both at the same
      // point.
      e.kind = kind == "click" ? "down" : kind;
      s.events_.insert({frame, e});
      if (kind == "click") {
        e.kind = "up";
        s.events_.insert({frame + 1, e});
      }
    } else if (kind == "key") {
      std::string name, dir;
      if (!(ls >> name >> dir) || (dir != "down" && dir != "up")) fail("'key' needs a name and down or up");
      Event e;
      e.key = KeyFromName(name);
      if (!e.key) fail("unknown key '" + name + "'");
      e.kind = dir == "down" ? "keydown" : "keyup";
      s.events_.insert({frame, e});
    } else if (kind == "text") {
      // The rest of the line after one space, as the keyboard or input method commits it.
      Event e;
      e.kind = "text";
      std::string rest;
      std::getline(ls, rest);
      // `rest` still begins with the separating space, and only that one is dropped: two spaces
      // before "hi" type " hi".
      if (rest.size() < 2 || rest[0] != ' ') fail("'text' needs the text to type");
      e.text = rest.substr(1);
      s.events_.insert({frame, e});
    } else {
      fail("unknown event '" + kind + "'");
    }
  }
  return s;
}

void InputScript::Feed(long frame, int screen_h) const {
  // A multimap keeps equal keys in insertion order, so events of one frame are fed in the order
  // Load stored them.
  auto [lo, hi] = events_.equal_range(frame);
  for (auto it = lo; it != hi; ++it) {
    const Event& e = it->second;
    // The script measures y from the top and the engine from the bottom: on a 750 pixel high
    // screen, y 100 becomes 650.
    engine::Vector2 p{e.x, static_cast<float>(screen_h) - e.y};
    if (e.kind == "down" || e.kind == "up")
      engine::Input::FeedMouseButton(0, e.kind == "down", p);
    else if (e.kind == "move")
      engine::Input::FeedMouseMove(p);
    else if (e.kind == "text")
      engine::Input::FeedText(e.text);
    else
      engine::Input::FeedKey(static_cast<engine::KeyCode>(e.key), e.kind == "keydown");
  }
}

}  // namespace app
