#pragma once
// Rich-text tags: <color=name|#rrggbb|#rrggbbaa>, <size=N>, <b>, <i> and their closing tags;
// <link=id> marks a link's characters (engine/ui/text_geometry.h) and draws nothing itself.
// A tag that does not parse, or a closing tag with nothing open, is kept as plain text.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace render {

struct TextStyle {
  engine::Color color{1, 1, 1, 1};
  float size = 14;
  bool bold = false, italic = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct StyledRun {
  std::string text;  // UTF-8
  TextStyle style;
  // For each byte of `text`, its offset in the text as written (tags included).
  std::vector<uint32_t> source;
  // Coloured by the base style (no colour tag open): a new base colour recolours it. A run merged
  // from tagged and untagged pieces of one colour is neither (`mixed`).
  bool base_color = true;
  bool mixed = false;
};

// Splits `text` into runs of one style; with `rich` off the whole text is one run of `base`.
std::vector<StyledRun> ParseRichText(std::string_view text, const TextStyle& base, bool rich);

// "#rgb"-style hex or a colour name; false when it is neither.
bool ParseColor(std::string_view value, engine::Color* out);

}  // namespace render
