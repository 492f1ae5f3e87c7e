/*
 * Turns tagged text into runs of one style in a single left-to-right pass. Stacks of open colours
 * and sizes and counters of open bold and italic tags hold the current state; a tag changes them,
 * and text appended after it takes its style from them. A tag that is not taken is appended as
 * text itself. Runs also carry a source offset per byte, so a position in the tag-free text can be
 * traced back to the input.
 */
#include "render/rich_text.h"

#include <cctype>
#include <charconv>

namespace render {
namespace {

struct Named {
  const char* name;
  uint32_t rgba;
};
// Packed as 0xRRGGBBAA, the order FromRgba unpacks: orange, 0xffa500ff, becomes (1, 165/255, 0,
// 1).
constexpr Named kColors[] = {
    {"aqua", 0x00ffffff},    {"black", 0x000000ff},    {"blue", 0x0000ffff},      {"brown", 0xa52a2aff},
    {"cyan", 0x00ffffff},    {"darkblue", 0x0000a0ff}, {"fuchsia", 0xff00ffff},   {"green", 0x008000ff},
    {"grey", 0x808080ff},    {"gray", 0x808080ff},     {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
    {"magenta", 0xff00ffff}, {"maroon", 0x800000ff},   {"navy", 0x000080ff},      {"olive", 0x808000ff},
    {"orange", 0xffa500ff},  {"purple", 0x800080ff},   {"red", 0xff0000ff},       {"silver", 0xc0c0c0ff},
    {"teal", 0x008080ff},    {"white", 0xffffffff},    {"yellow", 0xffff00ff},
};

engine::Color FromRgba(uint32_t v) {
  return {((v >> 24) & 255) / 255.0f, ((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f,
          (v & 255) / 255.0f};
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values, which non-ASCII UTF-8 bytes are where char is
  // signed, hence the casts.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

bool ParseColor(std::string_view v, engine::Color* out) {
  v = Unquote(v);
  if (!v.empty() && v[0] == '#') {
    std::string_view hex = v.substr(1);
    if (hex.size() != 6 && hex.size() != 8 && hex.size() != 3 && hex.size() != 4) return false;
    uint32_t x = 0;
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), x, 16);
    // from_chars stops at the first character that is no hex digit, so "#ff00zz" ends early and is
    // refused here.
    if (ec != std::errc() || p != hex.data() + hex.size()) return false;
    if (hex.size() <= 4) {  // #rgb(a): one digit per channel
      uint32_t full = 0;
      int n = static_cast<int>(hex.size());
      for (int i = 0; i < n; ++i) {
        uint32_t d = (x >> ((n - 1 - i) * 4)) & 15;
        // Times 17 doubles a hex digit: #f80 gives 0xff, 0x88 and 0x00, and the opaque alpha added
        // below makes 0xff8800ff.
        full = (full << 8) | (d * 17);
      }
      x = n == 3 ? (full << 8) | 0xff : full;
    } else if (hex.size() == 6) {
      x = (x << 8) | 0xff;
    }
    *out = FromRgba(x);
    return true;
  }
  for (const auto& c : kColors)
    if (IEquals(v, c.name)) {
      *out = FromRgba(c.rgba);
      return true;
    }
  return false;
}

std::vector<StyledRun> ParseRichText(std::string_view text, const TextStyle& base, bool rich) {
  std::vector<StyledRun> runs;
  auto offsets = [&](std::string_view piece, std::vector<uint32_t>& out) {
    // The offset is a pointer difference, so `piece` must be a view into `text`, not a copy.
    auto at = static_cast<uint32_t>(piece.data() - text.data());
    for (uint32_t k = 0; k < piece.size(); ++k) out.push_back(at + k);
  };
  if (!rich) {
    if (!text.empty()) {
      runs.push_back({std::string(text), base, {}});
      offsets(text, runs.back().source);
    }
    return runs;
  }
  std::vector<engine::Color> colors;
  std::vector<float> sizes;
  int bold = 0, italic = 0, links = 0;
  // The innermost open tag gives colour and size; tags cannot switch off a bold or italic base.
  auto style = [&] {
    TextStyle s = base;
    if (!colors.empty()) s.color = colors.back();
    if (!sizes.empty()) s.size = sizes.back();
    s.bold = base.bold || bold > 0;
    s.italic = base.italic || italic > 0;
    return s;
  };
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return;
    TextStyle s = style();
    bool untagged = colors.empty();
    // Pieces merge by resulting style, not by tag: with a white base, an untagged "a" followed by
    // a "b" tagged white is one run "ab", which keeps `base_color` from its first piece and
    // becomes `mixed`.
    if (!runs.empty() && runs.back().style == s) {
      runs.back().text.append(piece);
      if (runs.back().base_color != untagged) runs.back().mixed = true;
    } else {
      runs.push_back({std::string(piece), s, {}, untagged});
    }
    offsets(piece, runs.back().source);
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      append(text.substr(i));
      break;
    }
    append(text.substr(i, lt - i));
    size_t gt = text.find('>', lt);
    if (gt == std::string_view::npos) {
      append(text.substr(lt));
      break;
    }
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    bool handled = true;
    // Closing tags need not nest: closing b while i is the inner tag leaves italic open. One with
    // nothing open fails its condition and falls through to the last branch.
    if (IEquals(tag, "b")) {
      ++bold;
    } else if (IEquals(tag, "/b") && bold > 0) {
      --bold;
    } else if (IEquals(tag, "i")) {
      ++italic;
    } else if (IEquals(tag, "/i") && italic > 0) {
      --italic;
    } else if (tag.size() > 5 && IEquals(tag.substr(0, 5), "link=")) {
      ++links;  // marks characters for link lookup; no style of its own
    } else if (IEquals(tag, "/link") && links > 0) {
      --links;
    } else if (IEquals(tag, "/color") && !colors.empty()) {
      colors.pop_back();
    } else if (IEquals(tag, "/size") && !sizes.empty()) {
      sizes.pop_back();
    } else if (tag.size() > 6 && IEquals(tag.substr(0, 6), "color=")) {
      engine::Color c;
      handled = ParseColor(tag.substr(6), &c);
      if (handled) colors.push_back(c);
    } else if (tag.size() > 5 && IEquals(tag.substr(0, 5), "size=")) {
      std::string_view v = Unquote(tag.substr(5));
      int n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // The whole value must be an integer from 1 to 1000. "12px" stops at 'p', so nothing is
      // pushed and the tag stays as text.
      handled = ec == std::errc() && p == v.data() + v.size() && n > 0 && n <= 1000;
      if (handled) sizes.push_back(static_cast<float>(n));
    } else {
      handled = false;
    }
    if (!handled) append(text.substr(lt, gt - lt + 1));
    i = gt + 1;
  }
  return runs;
}

}  // namespace render
