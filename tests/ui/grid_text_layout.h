#pragma once
// A character layout for tests: every UTF-16 unit outside a tag is a 10 x 20 cell, lines wrap at the
// rectangle's width and stop at its bottom; tags get empty quads at the pen.
#include <string>
#include <vector>

#include "engine/core/utf8.h"
#include "engine/ui/text_geometry.h"
#include "engine/ui/ui_text.h"

namespace uitest {

inline std::vector<engine::CharQuad> GridLayout(const engine::Text& t, const std::string& drawn) {
  engine::Rect r = t.rectTransform()->rect();
  std::u16string s = engine::Utf8ToUtf16(drawn);
  std::vector<engine::CharQuad> out;
  float x = r.x, top = r.y + r.height;
  bool in_tag = false;
  for (char16_t c : s) {
    if (c == u'<') in_tag = true;
    if (in_tag) {
      out.push_back({{{x, top}, {x, top}, {x, top}, {x, top}}});
      if (c == u'>') in_tag = false;
      continue;
    }
    if (x + 10 > r.x + r.width) x = r.x, top -= 20;
    if (top - 20 < r.y) break;  // cut off
    out.push_back({{{x, top - 20}, {x, top}, {x + 10, top}, {x + 10, top - 20}}});
    x += 10;
  }
  return out;
}

// Installs the grid layout for a test's lifetime.
struct ScopedGridLayout {
  ScopedGridLayout() { engine::SetCharacterLayout(GridLayout); }
  ~ScopedGridLayout() { engine::SetCharacterLayout(nullptr); }
};

}  // namespace uitest
