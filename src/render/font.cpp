#include "render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include <hb-ot.h>
#include <hb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace render {

Font::Font(const std::string& path) : path_(path) {
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("Failed to open font '" + path + "': " + why);
  };
  if (!std::filesystem::is_regular_file(path)) fail("no such file");
  if (FT_Init_FreeType(&ft_)) fail("FreeType did not start");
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
  hb_font_set_scale(f, px * 64, px * 64);  // positions come back in 26.6 pixels
  shapers_[px] = f;
  return f;
}

FT_Size Font::SizeFor(int px) {
  auto it = sizes_.find(px);
  if (it != sizes_.end()) {
    FT_Activate_Size(it->second);
    return it->second;
  }
  FT_Size s = nullptr;
  FT_New_Size(face_, &s);
  FT_Activate_Size(s);
  FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
  sizes_[px] = s;
  return s;
}

SizeMetrics Font::Metrics(int px) {
  FT_Size s = SizeFor(px);
  return {s->metrics.ascender / 64.0f, s->metrics.descender / 64.0f, s->metrics.height / 64.0f};
}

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

const Glyph& Font::GetGlyph(int px, bool bold, uint32_t glyph_index) {
  uint64_t key = (static_cast<uint64_t>(px) << 40) | (static_cast<uint64_t>(bold) << 32) | glyph_index;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  Glyph& g = glyphs_[key];
  SizeFor(px);
  if (FT_Load_Glyph(face_, glyph_index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) return g;
  FT_GlyphSlot slot = face_->glyph;
  if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Embolden(&slot->outline, static_cast<FT_Pos>(BoldExtra(px) * 64));
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return g;
  const FT_Bitmap& bm = slot->bitmap;
  int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  if (w == 0 || h == 0) return g;
  int page = 0, x = 0, y = 0;
  if (!Place(w, h, &page, &x, &y)) return g;
  Page& p = staging_[page];
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = bm.buffer + row * bm.pitch;
    uint8_t* dst = &p.rgba[((y + row) * kPageSize + x) * 4];
    for (int col = 0; col < w; ++col) {
      dst[col * 4 + 0] = dst[col * 4 + 1] = dst[col * 4 + 2] = 255;
      dst[col * 4 + 3] = src[col];
    }
  }
  p.dirty = true;
  g.page = page;
  g.width = w;
  g.height = h;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  // Page rows are stored top first, so v runs down the page.
  g.u0 = static_cast<float>(x) / kPageSize;
  g.u1 = static_cast<float>(x + w) / kPageSize;
  g.v0 = static_cast<float>(y + h) / kPageSize;  // bottom of the glyph
  g.v1 = static_cast<float>(y) / kPageSize;      // top of the glyph
  return g;
}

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

}  // namespace render
