/*
 * Loads font files, rasterises glyphs on demand into atlas pages and finds a font for each
 * character. Font opens one file twice, with FreeType for bitmaps and metrics and with HarfBuzz
 * for shaping. GetGlyph draws into pages in memory and marks them dirty, and Sync copies those to
 * textures, so Sync must run after the last GetGlyph and before the glyphs are drawn. FontLibrary
 * owns one Font per path and searches the fallback fonts.
 */
#include "render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/core/log.h"

namespace render {

Font::Font(const std::string& path) : path_(path) {
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("Failed to open font '" + path + "': " + why);
  };
  if (!std::filesystem::is_regular_file(path)) fail("no such file");
  if (FT_Init_FreeType(&ft_)) fail("FreeType did not start");
  // A throwing constructor never reaches the destructor, so each failure from here on frees what
  // was opened before it.
  if (FT_New_Face(ft_, path.c_str(), 0, &face_)) {
    FT_Done_FreeType(ft_);
    fail("not a font FreeType can read");
  }
  blob_ = hb_blob_create_from_file(path.c_str());
  hb_face_ = hb_face_create(blob_, 0);
  if (hb_face_get_glyph_count(hb_face_) == 0) {
    hb_face_destroy(hb_face_);
    hb_blob_destroy(blob_);
    FT_Done_Face(face_);
    FT_Done_FreeType(ft_);
    fail("HarfBuzz finds no glyphs in it");
  }
}

Font::~Font() {
  // The shapers were made from the HarfBuzz face and go before it, and the FreeType face goes
  // before its library.
  for (auto& [px, f] : shapers_) hb_font_destroy(f);
  hb_face_destroy(hb_face_);
  hb_blob_destroy(blob_);
  FT_Done_Face(face_);  // also frees its sizes
  FT_Done_FreeType(ft_);
}

hb_font_t* Font::Shaper(int px) {
  auto it = shapers_.find(px);
  if (it != shapers_.end()) return it->second;
  hb_font_t* f = hb_font_create(hb_face_);
  hb_ot_font_set_funcs(f);
  // At 16 pixels the scale is 1024, so an advance of 640 means 10 pixels.
  hb_font_set_scale(f, px * 64, px * 64);  // positions come back in 26.6 pixels
  shapers_[px] = f;
  return f;
}

namespace {

// A bitmap-only face's strike for `px`: the smallest at least as large, else the largest.
int StrikeFor(FT_Face face, int px) {
  int best = 0;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    int ppem = static_cast<int>(face->available_sizes[i].y_ppem / 64);
    int have = static_cast<int>(face->available_sizes[best].y_ppem / 64);
    bool fits = ppem >= px, best_fits = have >= px;
    // With strikes of 20, 40 and 109, a request for 32 moves from 20 to 40 and stays there, while
    // 200 ends at 109.
    if ((fits && (!best_fits || ppem < have)) || (!fits && !best_fits && ppem > have)) best = i;
  }
  return best;
}

}  // namespace

// FreeType returns index 0 for a character the font lacks.
bool Font::Covers(uint32_t codepoint) const { return FT_Get_Char_Index(face_, codepoint) != 0; }

// The factor from the chosen strike to the requested size: 32 pixels from a strike of 40 gives
// 0.8. Scalable fonts are rendered at the size itself and give 1.
float Font::BitmapScale(int px) const {
  if (FT_IS_SCALABLE(face_) || face_->num_fixed_sizes <= 0) return 1;
  float ppem = face_->available_sizes[StrikeFor(face_, px)].y_ppem / 64.0f;
  return ppem > 0 ? px / ppem : 1;
}

FT_Size Font::SizeFor(int px) {
  auto it = sizes_.find(px);
  if (it != sizes_.end()) {
    // The active size is state of the face, so a cached one must be activated again before glyphs
    // are loaded.
    FT_Activate_Size(it->second);
    return it->second;
  }
  FT_Size s = nullptr;
  FT_New_Size(face_, &s);
  // The calls below change the face's active size, so the new one must be active first or they
  // would alter another entry.
  FT_Activate_Size(s);
  if (FT_IS_SCALABLE(face_))
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
  else if (face_->num_fixed_sizes > 0)
    FT_Select_Size(face_, StrikeFor(face_, px));
  sizes_[px] = s;
  return s;
}

SizeMetrics Font::Metrics(int px) {
  FT_Size s = SizeFor(px);
  // FreeType metrics are in 1/64 pixel; the same factor also brings a bitmap strike to the
  // requested size.
  float k = BitmapScale(px) / 64.0f;
  return {s->metrics.ascender * k, s->metrics.descender * k, s->metrics.height * k};
}

// Fills pages shelf by shelf, left to right, and only ever adds to the last page. On an empty page
// a 10 x 12 glyph takes a 12 x 14 cell and lands at (1, 1), and the next one starts at x = 13.
// Returns false for a glyph that no page could hold.
bool Font::Place(int w, int h, int* page, int* x, int* y) {
  // A transparent texel on every side of every glyph (the page's edges too): linear filtering
  // then never blends in a neighbour, so a glyph looks the same wherever it lands on the page.
  const int pad = 1, cell_w = w + 2 * pad, cell_h = h + 2 * pad;
  if (cell_w > kPageSize || cell_h > kPageSize) return false;
  if (staging_.empty()) staging_.push_back({std::vector<uint8_t>(kPageSize * kPageSize * 4, 0)});
  Page* p = &staging_.back();
  if (p->x + cell_w > kPageSize) {  // next shelf
    p->shelf_y += p->shelf_h;
    p->shelf_h = 0;
    p->x = 0;
  }
  if (p->shelf_y + cell_h > kPageSize) {  // next page
    staging_.push_back({std::vector<uint8_t>(kPageSize * kPageSize * 4, 0)});
    p = &staging_.back();
  }
  *page = static_cast<int>(staging_.size()) - 1;
  *x = p->x + pad;
  *y = p->shelf_y + pad;
  p->x += cell_w;
  p->shelf_h = std::max(p->shelf_h, cell_h);
  return true;
}

namespace {

// One texel of a FreeType bitmap as premultiplied RGBA: grey and mono coverage is white.
void PremultipliedAt(const FT_Bitmap& bm, int col, int row, int out[4]) {
  const uint8_t* line = bm.buffer + row * bm.pitch;
  if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
    const uint8_t* p = line + col * 4;
    out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
    return;
  }
  // Mono bitmaps pack eight texels to a byte, highest bit first: column 10 is in byte 1, shifted
  // right by 5.
  int a = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255 : line[col];
  out[0] = out[1] = out[2] = out[3] = a;
}

// Copies `bm`, scaled to w x h by averaging the source texels each target texel covers, into an
// RGBA page at (x, y) with straight (not premultiplied) colours.
void CopyGlyphBitmap(const FT_Bitmap& bm, int w, int h, std::vector<uint8_t>& page, int x, int y,
                     int page_size) {
  const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
  for (int row = 0; row < h; ++row) {
    // The max gives each target row at least one source row, also when enlarging, so n is never 0.
    // Going from 4 rows to 2 averages rows 0-1 and then 2-3.
    int r0 = row * sh / h, r1 = std::max(r0 + 1, (row + 1) * sh / h);
    for (int col = 0; col < w; ++col) {
      int c0 = col * sw / w, c1 = std::max(c0 + 1, (col + 1) * sw / w);
      int sum[4] = {0, 0, 0, 0}, n = 0;
      for (int sr = r0; sr < r1; ++sr)
        for (int sc = c0; sc < c1; ++sc, ++n) {
          int t[4];
          PremultipliedAt(bm, sc, sr, t);
          for (int k = 0; k < 4; ++k) sum[k] += t[k];
        }
      uint8_t* dst = &page[((y + row) * page_size + x + col) * 4];
      int a = sum[3] / n;
      // Dividing by the summed alpha undoes the premultiplication. One opaque red and one clear
      // texel give alpha 127 but full red 255, so edges do not darken. Fully clear texels become
      // white.
      for (int k = 0; k < 3; ++k)
        dst[k] = static_cast<uint8_t>(sum[3] > 0 ? std::min(255, sum[k] * 255 / sum[3]) : 255);
      dst[3] = static_cast<uint8_t>(a);
    }
  }
}

}  // namespace

const Glyph& Font::GetGlyph(int px, bool bold, uint32_t glyph_index) {
  // The glyph index fills the low 32 bits, bold is bit 32 and the size starts at bit 40: 16
  // pixels, bold, glyph 5 gives 0x100100000005.
  uint64_t key = (static_cast<uint64_t>(px) << 40) | (static_cast<uint64_t>(bold) << 32) | glyph_index;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  // The entry is made before loading, so a glyph that fails or has no pixels, such as a space, is
  // remembered with its default fields and not tried again.
  Glyph& g = glyphs_[key];
  SizeFor(px);
  // Outlines where there are any (embedded bitmaps of outline fonts are skipped); colour and
  // bitmap-only fonts give their bitmaps.
  bool outlines = FT_IS_SCALABLE(face_) && !FT_HAS_COLOR(face_);
  if (FT_Load_Glyph(face_, glyph_index, FT_LOAD_DEFAULT | (outlines ? FT_LOAD_NO_BITMAP : FT_LOAD_COLOR)))
    return g;
  FT_GlyphSlot slot = face_->glyph;
  // Only outlines can be emboldened, so bitmap glyphs look the same in bold. The factor 64 turns
  // pixels into FreeType's units.
  if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Embolden(&slot->outline, static_cast<FT_Pos>(BoldExtra(px) * 64));
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return g;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0) return g;
  const float scale = BitmapScale(px);
  // Rounding could take a thin glyph to 0, so at least one texel is kept.
  int w = std::max(1, static_cast<int>(std::lround(bm.width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(bm.rows * scale)));
  int page = 0, x = 0, y = 0;
  if (!Place(w, h, &page, &x, &y)) return g;
  Page& p = staging_[page];
  CopyGlyphBitmap(bm, w, h, p.rgba, x, y, kPageSize);
  p.dirty = true;
  g.page = page;
  g.width = w;
  g.height = h;
  g.left = static_cast<int>(std::lround(slot->bitmap_left * scale));
  g.top = static_cast<int>(std::lround(slot->bitmap_top * scale));
  g.color = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
  // Page rows are stored top first, so v runs down the page.
  g.u0 = static_cast<float>(x) / kPageSize;
  g.u1 = static_cast<float>(x + w) / kPageSize;
  g.v0 = static_cast<float>(y + h) / kPageSize;  // bottom of the glyph
  g.v1 = static_cast<float>(y) / kPageSize;      // top of the glyph
  return g;
}

// Texture i mirrors page i, so missing textures are added first. Pages unchanged since the last
// call are not uploaded.
void Font::Sync() {
  while (pages_.size() < staging_.size()) {
    auto t = std::make_shared<engine::Texture2D>();
    t->set_name("font atlas " + std::to_string(pages_.size()));
    pages_.push_back(std::move(t));
  }
  for (size_t i = 0; i < staging_.size(); ++i) {
    if (!staging_[i].dirty) continue;
    pages_[i]->SetPixels(kPageSize, kPageSize, staging_[i].rgba);
    staging_[i].dirty = false;
  }
}

FontLibrary& FontLibrary::Instance() {
  static FontLibrary lib;
  return lib;
}

// A font that fails to open throws before anything is stored, so a later call tries again. Each
// Font lives on the heap, and its reference holds until Clear.
Font& FontLibrary::Get(const std::string& path) {
  auto it = fonts_.find(path);
  if (it != fonts_.end()) return *it->second;
  auto font = std::make_unique<Font>(path);
  Font& f = *font;
  fonts_[path] = std::move(font);
  return f;
}

std::string FontLibrary::DefaultPath() {
  if (const char* env = std::getenv("KELMORA_FONT"); env && *env) return env;
  return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

Font& FontLibrary::Default() { return Get(DefaultPath()); }

std::vector<std::string> FontLibrary::FallbackPaths() {
  if (const char* env = std::getenv("KELMORA_FALLBACK_FONTS"); env && *env) {
    std::vector<std::string> out;
    std::string list = env;
    // Empty parts are skipped: "a::b" gives a and b. A list of nothing but colons gives no
    // fallbacks rather than the built-in ones.
    for (size_t start = 0; start <= list.size();) {
      size_t end = std::min(list.find(':', start), list.size());
      if (end > start) out.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  return {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
          "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

Font& FontLibrary::For(Font& primary, uint32_t codepoint) {
  if (primary.Covers(codepoint)) return primary;
  if (!fallbacks_open_) {
    // Set before the loop, so missing or unreadable fonts are tried once and not again for every
    // character until Clear.
    fallbacks_open_ = true;
    for (const std::string& path : FallbackPaths()) {
      if (!std::filesystem::is_regular_file(path)) continue;
      try {
        fallbacks_.push_back(&Get(path));
      } catch (const std::exception& e) {
        engine::Log::WarningF("Fallback font skipped: {}", e.what());
      }
    }
  }
  for (Font* f : fallbacks_)
    if (f != &primary && f->Covers(codepoint)) return *f;
  // The set lets each character warn only once. The primary font is still returned, so the caller
  // always has a font to draw with.
  if (warned_.insert(codepoint).second)
    engine::Log::WarningF(
        "Text: no font has the character U+{:04X} ('{}' and {} fallback fonts tried); it shows as a box",
        codepoint, primary.path(), fallbacks_.size());
  return primary;
}

void FontLibrary::Clear() {
  // These pointers refer to fonts owned by fonts_, so they are dropped along with it.
  fallbacks_.clear();
  fallbacks_open_ = false;
  warned_.clear();
  fonts_.clear();
}

}  // namespace render
