#pragma once
// Where each character of a text lands when drawn, for link lookup and per-character effects. A
// backend that lays text out installs the layout; without one no character has a place.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Text;

// One character's quad in the text's local units: bottom-left, top-left, top-right, bottom-right.
struct CharQuad {
  Vector2 v[4];
};

// Quads for the UTF-16 code units of `drawn` laid out with the text's settings and rectangle, in
// order: rich-text tags get empty quads at the pen position, and characters cut off by the
// rectangle (and all after them) get none.
using CharacterLayout = std::function<std::vector<CharQuad>(const Text& text, const std::string& drawn)>;
void SetCharacterLayout(CharacterLayout layout);
std::vector<CharQuad> LayoutCharacters(const Text& text, const std::string& drawn);

// A rich-text link: "<link=id>shown</link>" (the id may be quoted).
struct TextLink {
  std::string id;
  int first = 0, last = -1;  // UTF-16 code units of the shown part in the text as written
};
std::vector<TextLink> ParseTextLinks(const std::string& text);

// A screen point in the local units of a UI element's rectangle, through the camera its canvas
// draws with (none for an overlay canvas).
Vector2 ScreenToLocalPoint(const Text& ui, Vector2 screen);
// The other way: a point in the element's local units on the screen, in pixels.
Vector2 LocalToScreenPoint(const Text& ui, Vector2 local);

// The index (in text order) of the link whose characters hold `local`, -1 when none; its id too.
int FindLinkAt(const Text& text, Vector2 local, std::string* id = nullptr);

}  // namespace engine
