/*
 * Turns styled text into positioned glyph quads, and caches or measures the result. LayoutText
 * parses the text into runs, Shape flattens them into one glyph list at a pixel size, BreakLines
 * cuts that list into index ranges, and the quads are then placed line by line. Work runs in
 * device pixels with y up; division by the pixel scale happens only when values enter the mesh.
 * The cache, the measurer and the character layout all go through LayoutText, so they share its
 * line breaks.
 */
#include "render/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/ui/text_geometry.h"

namespace render {
namespace {

// The lead byte alone picks the sequence length, and bytes past the end read as 0, so a sequence
// cut short never reads outside the string. E3 80 81 gives (3 << 12) | (0 << 6) | 1 = 0x3001; a
// lead byte of no known form gives 0xfffd.
uint32_t DecodeAt(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return k < s.size() ? static_cast<uint8_t>(s[k]) : 0u; };
  uint32_t c = b(i);
  if (c < 0x80) return c;
  if ((c >> 5) == 6) return ((c & 31) << 6) | (b(i + 1) & 63);
  if ((c >> 4) == 14) return ((c & 15) << 12) | ((b(i + 1) & 63) << 6) | (b(i + 2) & 63);
  if ((c >> 3) == 30)
    return ((c & 7) << 18) | ((b(i + 1) & 63) << 12) | ((b(i + 2) & 63) << 6) | (b(i + 3) & 63);
  return 0xfffd;
}

// Shape lets a line break on either side of these characters without needing a space.
bool IsCjk(uint32_t c) {
  return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xac00 && c <= 0xd7af) || (c >= 0xf900 && c <= 0xfaff) ||
         (c >= 0xff00 && c <= 0xffef) || (c >= 0x20000 && c <= 0x2fa1f);
}

// Punctuation that must not start a line.
bool NoBreakBefore(uint32_t c) {
  // This only vetoes the break before the mark itself. Between 0xff0c and a following ideograph a
  // break stays possible, because IsCjk covers 0xff0c too.
  switch (c) {
    case 0x3001:
    case 0x3002:
    case 0xff0c:
    case 0xff0e:
    case 0xff01:
    case 0xff1f:
    case 0xff1a:
    case 0xff1b:
    case 0xff09:
    case 0x300d:
    case 0x300f:
    case 0x3011:
    case 0x201d:
    case 0x2019:
    case ',':
    case '.':
    case '!':
    case '?':
    case ':':
    case ';':
    case ')':
      return true;
    default:
      return false;
  }
}

// One glyph from the shaper, or a newline marker with zero advance. Glyphs of one cluster share
// `cp` and `source`, so glyphs and characters need not match one to one.
struct Shaped {
  uint32_t glyph;
  uint32_t cp;
  uint32_t source;        // byte offset in the text as written
  float advance, dx, dy;  // pixels
  // Index into Laid::runs, where the style and metrics are found.
  int run;
  // `break_before` depends on the previous glyph, possibly of another run, so Shape fills it in
  // only after all runs are shaped.
  bool space, newline, break_before;
  Font* font;  // the text's font or the fallback that has the character
};

// Needs i < s.size(). The result is then at least 1 and never passes the end, so a loop stepping
// by it always ends exactly at the string's end.
size_t Utf8Length(const std::string& s, size_t i) {
  auto c = static_cast<uint8_t>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

// Marks that belong to the character before them (joiners, variation selectors, skin tones,
// combining marks, tags, the keycap): they stay in its font so a sequence shapes as one.
bool JoinsPrevious(uint32_t c) {
  return c == 0x200d || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0x1f3fb && c <= 0x1f3ff) ||
         (c >= 0x0300 && c <= 0x036f) || (c >= 0xe0020 && c <= 0xe007f) || c == 0x20e3;
}

// One laid-out line as a range of glyph indices, so the glyphs themselves are not copied.
struct Line {
  size_t begin, end;  // [begin, end) into the shaped glyphs
  float width;        // without trailing spaces
  // `descent` is zero or negative, so ascent - descent is the line's box; `height` is the step to
  // the next line before line spacing.
  float ascent, descent, height;
};

// What the glyphs of one run share, with `px` already including the best-fit factor and the pixel
// scale.
struct RunInfo {
  TextStyle style;
  int px;
  SizeMetrics metrics;
  bool base_color = false;
};

// Result of shaping and breaking at one size, in device pixels; Shape fills the glyphs and runs,
// BreakLines the lines and extents.
struct Laid {
  std::vector<Shaped> glyphs;
  std::vector<RunInfo> runs;
  bool recolorable = true;
  float max_pen = 0;  // the furthest a non-space glyph's advance reaches on any line, pixels
  std::vector<Line> lines;
  float width = 0, height = 0;
};

// Never below 1, even where rounding gives 0: 14 at scale 1.5 is 21, 0.2 at scale 1 becomes 1.
int PixelSize(float size, float scale) { return std::max(1, static_cast<int>(std::lround(size * scale))); }

// Scales every run's own size by `size_factor`, so sizes set by tags keep their proportion to the
// base size during best fit. One HarfBuzz buffer serves all pieces and is destroyed after the last
// run.
Laid Shape(Font& font, const std::vector<StyledRun>& runs, const TextSettings& s, float size_factor) {
  Laid out;
  hb_buffer_t* buf = hb_buffer_create();
  for (size_t r = 0; r < runs.size(); ++r) {
    const StyledRun& run = runs[r];
    RunInfo info{run.style, PixelSize(run.style.size * size_factor, s.pixel_scale), {}, run.base_color};
    info.metrics = font.Metrics(info.px);
    // A colour tag anywhere: a new base colour could merge or split runs, so it shapes anew.
    if (run.mixed || !run.base_color) out.recolorable = false;
    out.runs.push_back(info);
    float bold_extra = run.style.bold ? Font::BoldExtra(info.px) : 0;
    // Shape each line of the run on its own so a newline never joins clusters.
    size_t start = 0;
    while (start <= run.text.size()) {
      size_t nl = run.text.find('\n', start);
      size_t end = nl == std::string::npos ? run.text.size() : nl;
      // Pieces in one font each: the text's, or a fallback for characters it lacks.
      auto shape_piece = [&](Font& piece_font, size_t from, size_t to) {
        // The whole line is passed as context while only [from, to) is shaped, so letters still
        // see their neighbours across a font change. Clusters come back as byte offsets from the
        // line's start, which is why `start` is added to them below.
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, run.text.data() + start, static_cast<int>(end - start),
                           static_cast<unsigned>(from - start), static_cast<int>(to - from));
        // Clearing the buffer also dropped its direction and script, and hb_shape needs a
        // direction, so they are guessed again for each piece.
        hb_buffer_guess_segment_properties(buf);
        hb_shape(piece_font.Shaper(info.px), buf, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* gi = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* gp = hb_buffer_get_glyph_positions(buf, &n);
        for (unsigned k = 0; k < n; ++k) {
          uint32_t cp = DecodeAt(run.text, start + gi[k].cluster);
          bool space = cp == ' ' || cp == '\t' || cp == 0x3000;
          size_t byte = start + gi[k].cluster;
          // After shaping, `codepoint` holds a glyph index, no longer a character. Positions are
          // in 64ths of a pixel, so an advance of 640 is 10 pixels; bold widens every glyph but
          // spaces.
          Shaped g{gi[k].codepoint,
                   cp,
                   byte < run.source.size() ? run.source[byte] : 0,
                   gp[k].x_advance / 64.0f + (space ? 0 : bold_extra),
                   gp[k].x_offset / 64.0f,
                   gp[k].y_offset / 64.0f,
                   static_cast<int>(r),
                   space,
                   false,
                   false,
                   &piece_font};
          out.glyphs.push_back(g);
        }
      };
      // Restarts as null on each line, so a joining mark at a line's start has no font to inherit
      // and is looked up like any other character.
      Font* current = nullptr;
      size_t piece = start;
      for (size_t i = start; i < end; i += Utf8Length(run.text, i)) {
        uint32_t cp = DecodeAt(run.text, i);
        Font* f = current && JoinsPrevious(cp) ? current : &FontLibrary::Instance().For(font, cp);
        if (current && f != current) {
          shape_piece(*current, piece, i);
          piece = i;
        }
        current = f;
      }
      // Shapes the tail after the last font change; `current` is still null for an empty line,
      // which adds no glyphs.
      if (current) shape_piece(*current, piece, end);
      if (nl == std::string::npos) break;
      // The newline stays in the list as a marker: BreakLines closes a line at it, and its run
      // index gives an empty line its metrics.
      out.glyphs.push_back({0, '\n', nl < run.source.size() ? run.source[nl] : 0, 0, 0, 0,
                            static_cast<int>(r), false, true, false, &font});
      start = nl + 1;
    }
  }
  hb_buffer_destroy(buf);
  // Starts at 1, since the first glyph has nothing before it to break from. A space never gets a
  // break before it, so it stays on the line it ends: in "ab cd" only "c" is marked.
  for (size_t i = 1; i < out.glyphs.size(); ++i) {
    const Shaped& prev = out.glyphs[i - 1];
    Shaped& g = out.glyphs[i];
    g.break_before = !g.space && !NoBreakBefore(g.cp) && (prev.space || IsCjk(g.cp) || IsCjk(prev.cp));
  }
  return out;
}

// Walks the glyphs once, closing a line at each newline or where the next visible glyph would pass
// the limit. Without wrapping the limit is so large that in practice only newlines close lines.
void BreakLines(Laid& l, const TextSettings& s, float base_px) {
  float limit = s.wrap ? s.rect.width * s.pixel_scale : 1e30f;
  SizeMetrics base_metrics{};
  size_t begin = 0;
  // Closes [begin, end) and starts the next line at `next`. A newline passes i + 1 to skip its
  // marker; a wrap passes the same index twice so no glyph is lost.
  auto close = [&](size_t end, size_t next) {
    Line line{begin, end, 0, 0, 0, 0};
    float x = 0, w = 0;
    bool any = false;
    for (size_t i = begin; i < end; ++i) {
      const Shaped& g = l.glyphs[i];
      if (g.newline) continue;
      x += g.advance;
      // The width follows the pen only at visible glyphs, so trailing spaces drop out: advances
      // 10, 5 (space), 10, 5 (space) give 25.
      if (!g.space) w = x;
      const RunInfo& ri = l.runs[g.run];
      line.ascent = std::max(line.ascent, ri.metrics.ascender);
      line.descent = std::min(line.descent, ri.metrics.descender);
      line.height = std::max(line.height, ri.metrics.height);
      any = true;
    }
    if (!any) {  // an empty line keeps the height of the text's own size
      // After a final newline `begin` lies one past the last glyph, so it is clamped to take the
      // newline's own run. Text without runs falls back to zero metrics and a height of `base_px`.
      const RunInfo* ri =
          l.runs.empty() ? nullptr
                         : &l.runs[l.glyphs.empty() ? 0 : l.glyphs[std::min(begin, l.glyphs.size() - 1)].run];
      SizeMetrics m = ri ? ri->metrics : base_metrics;
      line.ascent = m.ascender;
      line.descent = m.descender;
      line.height = m.height > 0 ? m.height : base_px;
    }
    line.width = w;
    l.lines.push_back(line);
    begin = next;
  };
  float x = 0;
  size_t last_break = SIZE_MAX;
  l.max_pen = 0;
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const Shaped& g = l.glyphs[i];
    if (g.newline) {
      close(i, i + 1);
      x = 0;
      last_break = SIZE_MAX;
      continue;
    }
    if (g.break_before) last_break = i;
    // Spaces may overhang the limit without wrapping. Requiring i > begin puts at least one glyph
    // on each line, so a glyph wider than the limit still gets placed and the loop moves on.
    if (!g.space && x + g.advance > limit && i > begin) {
      // Without an allowed break after the line's start, a long word is cut right before this
      // glyph.
      size_t at = last_break != SIZE_MAX && last_break > begin ? last_break : i;
      close(at, at);
      x = 0;
      // Glyphs between the break and i move to the new line, so the pen is summed again for them.
      // With 8-pixel glyphs and a limit of 40, "aa bbb" overflows at the last b; the break is
      // before the first b and x restarts at 16.
      for (size_t k = begin; k < i; ++k) x += l.glyphs[k].advance;
      last_break = SIZE_MAX;
    }
    x += g.advance;
    // Skips spaces just as the wrap test does, so any wrap width of at least `max_pen` causes no
    // wrap; MeasureText relies on this.
    if (!g.space) l.max_pen = std::max(l.max_pen, x);
  }
  // Empty text still gets one line, and so does the empty line after a final newline. Testing
  // `lines.empty()` first also keeps back() from being called on an empty glyph list.
  if (begin < l.glyphs.size() || l.lines.empty() || l.glyphs.back().newline)
    close(l.glyphs.size(), l.glyphs.size());
  l.width = 0;
  l.height = 0;
  for (size_t i = 0; i < l.lines.size(); ++i) {
    l.width = std::max(l.width, l.lines[i].width);
    // Line spacing applies between lines only, so the last adds just its box: two lines of height
    // 20, ascent 15 and descent -4 at spacing 1 give 20 + 19 = 39.
    l.height +=
        i + 1 < l.lines.size() ? l.lines[i].height * s.line_spacing : l.lines[i].ascent - l.lines[i].descent;
  }
}

// Shapes anew for each size instead of scaling a finished layout, because pixel sizes and metrics
// are rounded per size.
Laid LayoutAt(Font& font, const std::vector<StyledRun>& runs, const TextSettings& s, float size_factor) {
  Laid l = Shape(font, runs, s, size_factor);
  BreakLines(l, s, PixelSize(s.font_size * size_factor, s.pixel_scale));
  return l;
}

// Allows half a pixel for rounding. With wrapping on, only the height decides, as the lines were
// already broken to the width.
bool Fits(const Laid& l, const TextSettings& s) {
  return l.height <= s.rect.height * s.pixel_scale + 0.5f &&
         (s.wrap || l.width <= s.rect.width * s.pixel_scale + 0.5f);
}

}  // namespace

TextSettings TextSettings::From(const engine::Text& t, engine::Rect rect, float pixel_scale) {
  TextSettings s;
  s.font = t.font;
  s.font_size = t.fontSize;
  s.style = t.fontStyle;
  s.color = t.color;
  s.alignment = t.alignment;
  s.wrap = t.horizontalOverflow == engine::HorizontalWrapMode::Wrap;
  s.truncate = t.verticalOverflow == engine::VerticalWrapMode::Truncate;
  s.line_spacing = t.lineSpacing;
  s.rich = t.supportRichText;
  s.best_fit = t.resizeTextForBestFit;
  s.best_min = t.resizeTextMinSize;
  s.best_max = t.resizeTextMaxSize;
  s.rect = rect;
  // LayoutText divides by the scale, so zero or a negative value becomes 1.
  s.pixel_scale = pixel_scale > 0 ? pixel_scale : 1;
  return s;
}

namespace {
uint64_t g_text_layouts = 0;  // main thread only, like the scene
}  // namespace

uint64_t TextLayoutsMade() { return g_text_layouts; }

TextMesh LayoutText(const std::string& text, const TextSettings& s) {
  ++g_text_layouts;
  Font& font = s.font.empty() ? FontLibrary::Instance().Default() : FontLibrary::Instance().Get(s.font);
  TextMesh mesh;
  // At least 1, because the best-fit factors below divide by it.
  int base = std::clamp(s.font_size, 1, 1000);
  TextStyle style{s.color, static_cast<float>(base),
                  s.style == engine::FontStyle::Bold || s.style == engine::FontStyle::BoldAndItalic,
                  s.style == engine::FontStyle::Italic || s.style == engine::FontStyle::BoldAndItalic};
  std::vector<StyledRun> runs = ParseRichText(text, style, s.rich);
  int size = base;
  Laid l;
  if (s.best_fit) {
    // Puts the bounds in order: a minimum of 40 with a maximum of 10 searches only size 10.
    int lo = std::max(1, std::min(s.best_min, s.best_max)), hi = std::max(lo, s.best_max);
    // If no size fits, the lower bound is used.
    size = lo;
    // Binary search, relying on a larger size not fitting once a smaller one fails. From 10 to 40
    // it tries 25 first, then 33 if that fits or 17 if not.
    while (lo <= hi) {  // the largest size that fits
      int mid = (lo + hi) / 2;
      if (Fits(LayoutAt(font, runs, s, static_cast<float>(mid) / base), s)) {
        size = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  l = LayoutAt(font, runs, s, static_cast<float>(size) / base);
  mesh.font_size = size;

  const float inv = 1 / s.pixel_scale;
  // The alignment value counts along rows of three from the upper left, so 4 is column 1, row 1:
  // centred both ways.
  const int col = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
  float rect_w = s.rect.width * s.pixel_scale, rect_h = s.rect.height * s.pixel_scale;
  // Lines kept: all, or (truncating) those whose bottom stays inside the rectangle.
  size_t kept = l.lines.size();
  float block = l.height;
  // `block` shrinks to the kept lines so vertical alignment uses only those. In a height of 40,
  // lines with a 19-pixel box and a step of 20 end at 19, 39 and 59, so two are kept and `block`
  // is 39.
  if (s.truncate && !l.lines.empty()) {
    float y = 0;
    kept = 0;
    for (size_t i = 0; i < l.lines.size(); ++i) {
      float bottom = y + l.lines[i].ascent - l.lines[i].descent;
      if (bottom > rect_h + 0.5f) break;
      block = bottom;
      kept = i + 1;
      y += l.lines[i].height * s.line_spacing;
    }
    if (kept == 0) block = 0;
  }
  // Measured up from the rectangle's bottom: with a height of 100 and a block of 39, the top is at
  // 100, 69.5 or 39.
  float top = row == 0 ? rect_h : row == 1 ? (rect_h + block) / 2 : block;
  // Holds the top edge of the current line; the baseline proper is `y`, a rounded ascent below it.
  // Rounding each step keeps the lines on whole pixels.
  float baseline = std::round(top);
  std::vector<Font*> used{&font};
  std::vector<size_t> glyph_font;  // per glyph quad: its font's place in `used`
  for (size_t li = 0; li < kept; ++li) {
    const Line& line = l.lines[li];
    if (li > 0) baseline -= std::round(l.lines[li - 1].height * s.line_spacing);
    float y = baseline - std::round(line.ascent);
    float x = col == 0 ? 0 : col == 1 ? (rect_w - line.width) / 2 : rect_w - line.width;
    x = std::round(x);
    for (size_t i = line.begin; i < line.end; ++i) {
      const Shaped& g = l.glyphs[i];
      if (g.newline) continue;
      // Added before the page test, so spaces and other glyphs without a picture get a cell too.
      mesh.cells.push_back({g.source,
                            {x * inv + s.rect.x, (y + line.descent) * inv + s.rect.y, g.advance * inv,
                             (line.ascent - line.descent) * inv}});
      const RunInfo& ri = l.runs[g.run];
      const Glyph& gl = g.font->GetGlyph(ri.px, ri.style.bold, g.glyph);
      // A glyph with a negative page draws nothing, but the pen still moves on by its advance.
      if (gl.page >= 0) {
        float x0 = std::round(x + g.dx) + gl.left, y1 = y + g.dy + gl.top;
        float x1 = x0 + gl.width, y0 = y1 - gl.height;
        // Italics are sheared around the baseline: a corner 10 pixels above it moves 2 to the
        // right, one 5 below moves 1 to the left.
        float slant = ri.style.italic ? 0.2f : 0;
        float sb = slant * (y0 - y), st = slant * (y1 - y);
        GlyphQuad q;
        // Corners run bottom left, top left, top right, bottom right; the uv entries must keep the
        // same order.
        q.quad.p[0] = {(x0 + sb) * inv + s.rect.x, y0 * inv + s.rect.y};
        q.quad.p[1] = {(x0 + st) * inv + s.rect.x, y1 * inv + s.rect.y};
        q.quad.p[2] = {(x1 + st) * inv + s.rect.x, y1 * inv + s.rect.y};
        q.quad.p[3] = {(x1 + sb) * inv + s.rect.x, y0 * inv + s.rect.y};
        q.quad.uv[0] = {gl.u0, gl.v0};
        q.quad.uv[1] = {gl.u0, gl.v1};
        q.quad.uv[2] = {gl.u1, gl.v1};
        q.quad.uv[3] = {gl.u1, gl.v0};
        // Colour glyphs keep their own colours; the text's alpha still fades them.
        q.color = gl.color ? engine::Color{1, 1, 1, ri.style.color.a} : ri.style.color;
        // Still counted within the glyph's own font; the loop after the layout shifts it to the
        // mesh's page list.
        q.page = gl.page;
        q.tint = !ri.base_color ? GlyphTint::Own : gl.color ? GlyphTint::BaseAlpha : GlyphTint::Base;
        mesh.glyphs.push_back(q);
        auto used_at = std::find(used.begin(), used.end(), g.font);
        if (used_at == used.end()) used_at = used.insert(used.end(), g.font);
        glyph_font.push_back(static_cast<size_t>(used_at - used.begin()));
      }
      x += g.advance;
    }
  }
  // The mesh's pages are those of every font it used, the text's own first.
  std::vector<size_t> first_page;
  // Runs after every GetGlyph call above, so the copied page lists include pages those calls
  // needed. If the first font has 2 pages, page 0 of the second becomes page 2 of the mesh.
  for (Font* f : used) {
    f->Sync();
    first_page.push_back(mesh.pages.size());
    mesh.pages.insert(mesh.pages.end(), f->pages().begin(), f->pages().end());
  }
  for (size_t i = 0; i < mesh.glyphs.size(); ++i)
    mesh.glyphs[i].page += static_cast<int>(first_page[glyph_font[i]]);
  mesh.width = l.width * inv;
  mesh.height = (s.truncate ? block : l.height) * inv;
  mesh.lines = static_cast<int>(kept);
  mesh.recolorable = l.recolorable;
  mesh.max_pen = l.max_pen * inv;
  return mesh;
}

void Recolor(TextMesh& mesh, engine::Color color) {
  for (GlyphQuad& g : mesh.glyphs) {
    // Must match the colours LayoutText chooses per tint, or a recoloured mesh would differ from a
    // fresh one; glyphs tinted Own stay as they are.
    if (g.tint == GlyphTint::Base) g.color = color;
    if (g.tint == GlyphTint::BaseAlpha) g.color = {1, 1, 1, color.a};
  }
}

// Returns the kept mesh, recolours it, or lays out anew, and marks the entry used in each case.
// The reference stays valid while other owners are added, but ends when Sweep drops the entry.
const TextMesh& TextLayoutCache::Get(int64_t owner, const std::string& text, const TextSettings& s) {
  auto it = entries_.find(owner);
  if (it != entries_.end() && it->second.text == text) {
    Entry& e = it->second;
    if (e.settings == s) {
      e.used = true;
      return e.mesh;
    }
    TextSettings same_colour = s;
    // Borrowing the kept colour makes the comparison below ignore colour and nothing else.
    same_colour.color = e.settings.color;
    if (e.mesh.recolorable && e.settings == same_colour) {
      Recolor(e.mesh, s.color);
      e.settings.color = s.color;
      e.used = true;
      return e.mesh;
    }
  }
  // The layout is finished before the map is touched, so when LayoutText throws, the owner's
  // earlier entry stays intact.
  Entry e{text, s, LayoutText(text, s), true};
  auto& slot = entries_[owner];
  slot = std::move(e);
  return slot.mesh;
}

void TextLayoutCache::Keep(int64_t owner) {
  if (auto it = entries_.find(owner); it != entries_.end()) it->second.used = true;
}

// Clearing the flag on survivors means each owner must be asked for again before the next call to
// stay.
void TextLayoutCache::Sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.used) {
      it = entries_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

namespace {
// The last unwrapped measure of each text: wrapping it at a width its glyphs all fit in breaks no
// line, so that measure answers too (a fitted text is asked at exactly its own width).
struct UnwrappedMeasure {
  std::string text;
  TextSettings settings;
  engine::Vector2 size;
  float max_pen = 0;
};
std::unordered_map<int64_t, UnwrappedMeasure>& UnwrappedMeasures() {
  static std::unordered_map<int64_t, UnwrappedMeasure> m;
  return m;
}

// Scale 1 makes the measured pixels equal local units. A negative width always gives the same
// settings for the same text component state, so they can serve as the key of the kept measure.
TextSettings MeasureSettings(const engine::Text& t, float wrap_width) {
  TextSettings s = TextSettings::From(t, {0, 0, wrap_width < 0 ? 1e6f : wrap_width, 1e6f}, 1);
  s.wrap = wrap_width >= 0;
  s.truncate = false;
  s.best_fit = false;
  return s;
}
}  // namespace

engine::Vector2 MeasureText(const engine::Text& t, float wrap_width) {
  const std::string& text = t.DrawnText();
  auto& kept = UnwrappedMeasures();
  if (wrap_width >= 0) {
    // The kept size answers only if text and settings still match and no glyph would pass the
    // width: with a `max_pen` of 80, a width of 80 is answered here and 79 is laid out.
    auto it = kept.find(t.GetInstanceID());
    if (it != kept.end() && it->second.max_pen <= wrap_width && it->second.text == text &&
        it->second.settings == MeasureSettings(t, -1))
      return it->second.size;
  }
  TextSettings s = MeasureSettings(t, wrap_width);
  try {
    TextMesh m = LayoutText(text, s);
    engine::Vector2 size{m.width, m.height};
    if (wrap_width < 0) {
      // Dropping everything costs only new measurements later, as the entries are just a shortcut.
      if (kept.size() >= 4096) kept.clear();  // texts come and go: keep it bounded
      kept[t.GetInstanceID()] = {text, s, size, m.max_pen};
    }
    return size;
  } catch (const std::exception&) {
    return {0, 0};
  }
}

void InstallTextMeasurer() { engine::Text::SetMeasurer(MeasureText); }

void InstallCharacterLayout() {
  engine::SetCharacterLayout([](const engine::Text& t, const std::string& drawn) {
    std::vector<engine::CharQuad> out;
    auto* rt = t.rectTransform();
    if (!rt || drawn.empty()) return out;
    TextMesh m;
    try {
      m = LayoutText(drawn, TextSettings::From(t, rt->rect(), 1));
    } catch (const std::exception&) {
      return out;
    }
    if (m.cells.empty()) return out;
    std::unordered_map<uint32_t, engine::Rect> at;
    // emplace keeps the first cell of each source offset, so when one character yields several
    // glyphs the first one's box counts.
    for (const CharCell& c : m.cells) at.emplace(c.source, c.box);
    uint32_t last = m.cells.back().source;
    // Takes the largest offset because glyph order need not follow byte order, as in right-to-left
    // text. Characters after it get no quad.
    for (const CharCell& c : m.cells) last = std::max(last, c.source);
    // Characters without a cell (tags, a line break) sit empty at the pen after the one before.
    engine::Rect r = rt->rect();
    engine::Vector2 pen{r.x, r.y + r.height};
    for (uint32_t i = 0; i < drawn.size() && i <= last;) {
      auto b = static_cast<unsigned char>(drawn[i]);
      uint32_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
      // A four-byte character counts as two units, as in UTF-16, so its quad is pushed twice to
      // keep indices in step.
      int units = len == 4 ? 2 : 1;
      engine::CharQuad q{{pen, pen, pen, pen}};
      if (auto it = at.find(i); it != at.end()) {
        const engine::Rect& c = it->second;
        q = {{{c.x, c.y}, {c.x, c.y + c.height}, {c.x + c.width, c.y + c.height}, {c.x + c.width, c.y}}};
        // The pen is the top right corner of the last box, matching its start at the rectangle's
        // top left.
        pen = {c.x + c.width, c.y + c.height};
      }
      for (int k = 0; k < units; ++k) out.push_back(q);
      i += len;
    }
    return out;
  });
}

}  // namespace render
