/*
 * Reads atlas text line by line into pages and regions and checks that the regions fit their
 * pages. In Parse, a line without a colon names a page at the start or after a blank line, and a
 * region otherwise; a line with one sets a property of the open region, or else of the last page.
 * FinishRegion checks a region and derives its texture coordinates only when its lines are over,
 * as the keys may come in any order. Malformed values throw, while unknown properties just add a
 * warning.
 */
#include "engine/skeleton/atlas.h"

#include <fmt/format.h>

#include <charconv>

namespace engine::skel {
namespace {

// A carriage return is stripped from the end because Parse splits at the newline alone.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Carries the position for error messages. `file` is a reference, so the string must outlive the
// reader, as Parse's argument does.
struct AtlasLineReader {
  const std::string& file;
  int line = 0;
  [[noreturn]] void Fail(const std::string& item, const std::string& why) const {
    throw SkeletonError(fmt::format("{}:{}: {}: {}", file, line, item, why));
  }
  // Comma-separated integers; exactly `n` of them.
  void Ints(std::string_view v, const std::string& item, int* out, int n) const {
    // Strict on count and content. With n 2, "4, 8" passes; "4" fails for want of a comma, "4x"
    // because from_chars stops early, and "4,8,1" because a comma is left after the second number,
    // which leads to the Fail below the loop.
    for (int i = 0; i < n; ++i) {
      size_t comma = v.find(',');
      std::string_view part = TrimView(v.substr(0, comma));
      int value = 0;
      auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
      if (ec != std::errc() || p != part.data() + part.size())
        Fail(item, "expected " + std::to_string(n) + " integers");
      out[i] = value;
      if (comma == std::string_view::npos) {
        if (i != n - 1) Fail(item, "expected " + std::to_string(n) + " integers");
        return;
      }
      v.remove_prefix(comma + 1);
    }
    Fail(item, "expected " + std::to_string(n) + " integers");
  }
};

void FinishRegion(AtlasRegion& r, const AtlasPage& page, const AtlasLineReader& rd) {
  if (r.width < 0 || r.height < 0 || r.x < 0 || r.y < 0)
    rd.Fail("region '" + r.name + "'", "negative bounds");
  // Width and height are the unrotated size, so a rotated 30x10 region covers 10x30 on the page.
  int pw = r.rotated ? r.height : r.width, ph = r.rotated ? r.width : r.height;
  // Summed in 64 bits, since x plus a width near the int limit would overflow. Passing this test
  // also keeps the int sums below within the page.
  if (int64_t(r.x) + pw > page.width || int64_t(r.y) + ph > page.height)
    rd.Fail("region '" + r.name + "'", fmt::format("bounds {},{} {}x{} leave the {}x{} page", r.x, r.y, pw,
                                                   ph, page.width, page.height));
  // With no original size given, the region counts as untrimmed.
  if (r.originalWidth == 0 && r.originalHeight == 0) {
    r.originalWidth = r.width;
    r.originalHeight = r.height;
  }
  if (r.originalWidth < 0 || r.originalHeight < 0 || r.originalWidth > kMaxAtlasPageSide ||
      r.originalHeight > kMaxAtlasPageSide)
    rd.Fail("region '" + r.name + "'", "absurd original size");
  // On a page 256 wide, x 64 and pw 32 give u 0.25 and u2 0.375.
  r.u = float(r.x) / page.width;
  r.v = float(r.y) / page.height;
  r.u2 = float(r.x + pw) / page.width;
  r.v2 = float(r.y + ph) / page.height;
}

}  // namespace

// A linear search in file order, so the first of several equal names wins. The pointer aims into
// `regions` and goes stale if that vector reallocates.
const AtlasRegion* Atlas::Find(const std::string& name) const {
  for (const auto& r : regions)
    if (r.name == name) return &r;
  return nullptr;
}

std::shared_ptr<Atlas> Atlas::Parse(std::string_view text, const std::string& file) {
  auto atlas = std::make_shared<Atlas>();
  AtlasLineReader rd{file};
  bool expect_page = true;
  // Points into atlas->regions, where the next emplace_back may move everything; finish clears it
  // before that happens.
  AtlasRegion* region = nullptr;
  auto finish = [&] {
    if (region) FinishRegion(*region, atlas->pages[region->page], rd);
    region = nullptr;
  };
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    // A last line without a newline consumes the rest of the text, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++rd.line;
    std::string_view line = TrimView(raw);
    if (line.empty()) {
      finish();
      expect_page = true;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      finish();
      if (expect_page) {
        if (atlas->pages.size() >= 256) rd.Fail("page", "more than 256 pages");
        atlas->pages.emplace_back().name = std::string(line);
        expect_page = false;
      } else {
        if (atlas->regions.size() >= 100000) rd.Fail("region", "more than 100000 regions");
        region = &atlas->regions.emplace_back();
        region->name = std::string(line);
        // Never -1: expect_page starts out true and is cleared only once a page exists.
        region->page = int(atlas->pages.size()) - 1;
      }
      continue;
    }
    if (atlas->pages.empty()) rd.Fail("atlas", "a property before the first page name");
    std::string key(TrimView(line.substr(0, colon)));
    std::string_view value = TrimView(line.substr(colon + 1));
    if (!region) {
      AtlasPage& page = atlas->pages.back();
      std::string item = "page '" + page.name + "'";
      if (key == "size") {
        int wh[2];
        rd.Ints(value, item, wh, 2);
        // FinishRegion divides by these, and a width above 0 is also how the later checks tell
        // that a size was given.
        if (wh[0] <= 0 || wh[1] <= 0 || wh[0] > kMaxAtlasPageSide || wh[1] > kMaxAtlasPageSide)
          rd.Fail(item, fmt::format("absurd size {}x{}", wh[0], wh[1]));
        page.width = wh[0];
        page.height = wh[1];
      } else if (key == "pma") {
        page.pma = value == "true";
      } else if (key != "format" && key != "filter" && key != "repeat" && key != "scale") {
        atlas->warnings.push_back(fmt::format("{}: page property '{}' is not supported", file, key));
      }
      // Matters when a blank line separates a page name from its properties: the next bare line is
      // then still a region, not a new page.
      expect_page = false;
      continue;
    }
    std::string item = "region '" + region->name + "'";
    // The page size has to come before the first region property.
    if (atlas->pages[region->page].width <= 0)
      rd.Fail("page '" + atlas->pages[region->page].name + "'", "no size");
    int v[4];
    // `bounds` does the work of `xy` plus `size`, and `offsets` that of `offset` plus `orig`; if
    // both forms occur, the later line wins.
    if (key == "bounds") {
      rd.Ints(value, item, v, 4);
      region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
    } else if (key == "xy") {
      rd.Ints(value, item, v, 2);
      region->x = v[0], region->y = v[1];
    } else if (key == "size") {
      rd.Ints(value, item, v, 2);
      region->width = v[0], region->height = v[1];
    } else if (key == "offsets") {
      rd.Ints(value, item, v, 4);
      region->offsetX = float(v[0]), region->offsetY = float(v[1]);
      region->originalWidth = v[2], region->originalHeight = v[3];
    } else if (key == "offset") {
      rd.Ints(value, item, v, 2);
      region->offsetX = float(v[0]), region->offsetY = float(v[1]);
    } else if (key == "orig") {
      rd.Ints(value, item, v, 2);
      region->originalWidth = v[0], region->originalHeight = v[1];
    } else if (key == "rotate") {
      if (value == "true" || value == "90") {
        // Only the quarter turn is handled; another angle gives a warning and leaves the flag as
        // it is.
        region->rotated = true;
      } else if (value != "false" && value != "0") {
        atlas->warnings.push_back(fmt::format("{}: {}: rotation '{}' is not supported; drawn unrotated", file,
                                              item, std::string(value)));
      }
    } else if (key == "index") {
      rd.Ints(value, item, v, 1);
      region->index = v[0];
    } else {
      atlas->warnings.push_back(fmt::format("{}: {}: property '{}' is not supported", file, item, key));
    }
  }
  finish();
  // Catches pages with no regions, or whose regions have no properties, which never reach the size
  // check in the loop.
  for (const auto& p : atlas->pages)
    if (p.width <= 0) throw SkeletonError(fmt::format("{}: page '{}': no size", file, p.name));
  return atlas;
}

}  // namespace engine::skel
