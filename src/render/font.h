#pragma once
// A font file shaped by HarfBuzz and rasterised by FreeType into glyph atlas pages (engine
// textures, so the GPU cache uploads and releases them like any other). Glyphs are cached by
// pixel size, boldness and glyph index; a page that fills up is followed by another.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/texture.h"

struct hb_font_t;
struct hb_face_t;
struct hb_blob_t;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_SizeRec_* FT_Size;

namespace render {

struct Glyph {
  int page = -1;  // -1: nothing to draw (a space)
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap offset from the pen, top measured up from the baseline
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool color = false;  // its own colours (an emoji): drawn untinted
};

struct SizeMetrics {
  float ascender = 0, descender = 0, height = 0;  // pixels; descender is negative
};

class Font {
 public:
  // Throws std::runtime_error naming the file when FreeType or HarfBuzz cannot open it.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& path() const { return path_; }
  // Whether the font has a glyph of its own for the character.
  bool Covers(uint32_t codepoint) const;
  hb_font_t* Shaper(int px);
  SizeMetrics Metrics(int px);
  const Glyph& GetGlyph(int px, bool bold, uint32_t glyph_index);
  // How far synthetic bold widens each glyph, in pixels.
  static float BoldExtra(int px) { return px / 24.0f + 0.5f; }

  // Pushes newly rasterised glyphs into the page textures.
  void Sync();
  const std::vector<std::shared_ptr<engine::Texture2D>>& pages() const { return pages_; }
  size_t glyph_count() const { return glyphs_.size(); }

  static constexpr int kPageSize = 1024;

 private:
  struct Page {
    std::vector<uint8_t> rgba;
    int shelf_y = 0, shelf_h = 0, x = 0;
    bool dirty = false;
  };
  FT_Size SizeFor(int px);
  // Bitmap-only fonts (colour emoji) come in fixed sizes: their glyphs are scaled by this to `px`.
  float BitmapScale(int px) const;
  bool Place(int w, int h, int* page, int* x, int* y);

  std::string path_;
  FT_Library ft_ = nullptr;
  FT_Face face_ = nullptr;
  hb_blob_t* blob_ = nullptr;
  hb_face_t* hb_face_ = nullptr;
  std::map<int, hb_font_t*> shapers_;
  std::map<int, FT_Size> sizes_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::vector<Page> staging_;
  std::vector<std::shared_ptr<engine::Texture2D>> pages_;
};

// Fonts by path, opened once. The default font is the CJK-capable one Debian installs
// (fonts-wqy-microhei), or the file named by KELMORA_FONT. Characters a text's font lacks come
// from the fallback fonts: Debian's colour emoji (fonts-noto-color-emoji), Symbola
// (fonts-symbola) and DejaVu Sans (fonts-dejavu-core), or the files KELMORA_FALLBACK_FONTS lists
// (separated by ':'); fallback files that are missing are skipped.
class FontLibrary {
 public:
  static FontLibrary& Instance();
  // Throws std::runtime_error when the file cannot be opened.
  Font& Get(const std::string& path);
  Font& Default();
  static std::string DefaultPath();
  static std::vector<std::string> FallbackPaths();
  // The font that draws `codepoint`: `primary` when it has it, else the first fallback that has
  // it, else `primary` (its box), with one warning per character for the whole run.
  Font& For(Font& primary, uint32_t codepoint);
  // Closes every font (their atlas pages go once nothing else holds them).
  void Clear();

 private:
  std::map<std::string, std::unique_ptr<Font>> fonts_;
  std::vector<Font*> fallbacks_;
  bool fallbacks_open_ = false;
  std::set<uint32_t> warned_;
};

}  // namespace render
