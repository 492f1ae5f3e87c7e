#pragma once
// Scripted input for headless runs (UI checks, reproducing a report): one event a line,
//   <frame> click <x> <y>        press at the frame, release at the next
//   <frame> down|up|move <x> <y> the left mouse button, or a move
//   <frame> key <name> down|up   a key: escape (the back key), return, space, a-z, 0-9
//   <frame> text <text>          text typed (UTF-8, the rest of the line)
// Positions are pixels from the top-left corner of the screen, as a snapshot shows them. Blank lines
// and lines starting with '#' are skipped.
#include <map>
#include <string>
#include <vector>

namespace app {

class InputScript {
 public:
  // Throws std::runtime_error naming the file and line for anything it cannot read.
  static InputScript Load(const std::string& path);
  // Feeds the events due before `frame` (1-based) into engine::Input; `screen_h` flips y.
  void Feed(long frame, int screen_h) const;
  bool empty() const { return events_.empty(); }

 private:
  struct Event {
    std::string kind;  // down, up, move, keydown, keyup, text
    float x = 0, y = 0;
    int key = 0;
    std::string text;
  };
  std::multimap<long, Event> events_;
};

}  // namespace app
