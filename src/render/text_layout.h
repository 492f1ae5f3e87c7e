#pragma once
// Lays out a (rich) text in a rectangle: shapes each styled run with HarfBuzz, breaks lines at
// spaces and between CJK characters, aligns, truncates or best-fits, and returns glyph quads in the
// rectangle's local units. Glyphs are rasterised at `pixel_scale` device pixels per unit so text
// stays sharp under a canvas scaler.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/ui_text.h"
#include "render/font.h"
#include "render/quads.h"
#include "render/rich_text.h"

namespace render {

struct TextSettings {
  std::string font;  // empty: the default font
  int font_size = 14;
  engine::FontStyle style = engine::FontStyle::Normal;
  engine::Color color{1, 1, 1, 1};
  engine::TextAnchor alignment = engine::TextAnchor::UpperLeft;
  bool wrap = true;
  bool truncate = true;
  float line_spacing = 1;
  bool rich = true;
  bool best_fit = false;
  int best_min = 10, best_max = 40;
  engine::Rect rect;
  float pixel_scale = 1;
  friend bool operator==(const TextSettings&, const TextSettings&) = default;

  static TextSettings From(const engine::Text& text, engine::Rect rect, float pixel_scale);
};

// How a glyph's colour follows the text's colour: not at all (a colour tag), wholly, or only its
// alpha (a colour glyph of an untagged run).
enum class GlyphTint : uint8_t { Own, Base, BaseAlpha };

struct GlyphQuad {
  LocalQuad quad;
  engine::Color color;
  int page;
  GlyphTint tint = GlyphTint::Own;
};

// Where one laid-out character (visible or not) sits: from its pen position to its advance, the
// height of its line, in local units; `source` is its byte offset in the text as written.
struct CharCell {
  uint32_t source;
  engine::Rect box;
};

struct TextMesh {
  // The atlas pages the glyphs sit on; held so a cached layout never outlives them.
  std::vector<std::shared_ptr<engine::Texture2D>> pages;
  std::vector<GlyphQuad> glyphs;
  // Every character of the kept lines, in text order.
  std::vector<CharCell> cells;
  float width = 0, height = 0;  // extent of the laid-out lines, local units
  int lines = 0;
  int font_size = 0;  // the size used (best fit may change it)
  // No colour tags: every glyph's tint says how it follows the base colour (false: a new colour
  // needs a new layout).
  bool recolorable = true;
  float max_pen = 0;  // the furthest any non-space glyph's advance reaches on its line, local units
};

// The mesh as LayoutText would make it with base colour `color` instead: only glyph colours change.
void Recolor(TextMesh& mesh, engine::Color color);

// Throws std::runtime_error when the font cannot be opened.
TextMesh LayoutText(const std::string& text, const TextSettings& settings);
// How many times LayoutText has shaped a text since the program started (tests count re-shaping).
uint64_t TextLayoutsMade();

// Layouts kept per text component, redone only when its text or settings change (a colour alone
// recolours the kept layout).
class TextLayoutCache {
 public:
  const TextMesh& Get(int64_t owner_id, const std::string& text, const TextSettings& settings);
  // Counts as asking for the owner's layout (a canvas drawn from its kept vertices).
  void Keep(int64_t owner_id);
  // Drops the layouts of owners not asked for since the last call.
  void Sweep();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string text;
    TextSettings settings;
    TextMesh mesh;
    bool used = true;
  };
  std::unordered_map<int64_t, Entry> entries_;
};

// A text's size laid out on one line (`wrap_width` < 0) or wrapped at `wrap_width`; 0 x 0 when
// its font cannot be opened.
engine::Vector2 MeasureText(const engine::Text& text, float wrap_width);
// Lets engine::Text answer preferred sizes through this layout (MeasureText).
void InstallTextMeasurer();
// Lets engine::LayoutCharacters place characters through this layout.
void InstallCharacterLayout();

}  // namespace render
