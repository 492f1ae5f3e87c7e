/*
 * Finds which rich-text link lies under a point and converts points between the screen and a
 * text's local units. Character quads come from one process-wide layout function that a backend
 * installs; until then the quad list is empty and lookups find no link. FindLinkAt joins the two
 * halves: ParseTextLinks gives index ranges, LayoutCharacters gives quads, and both count UTF-16
 * code units of the same string.
 */
#include "engine/ui/text_geometry.h"

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/utf8.h"
#include "engine/ui/ui_text.h"

namespace engine {

namespace {
CharacterLayout& Installed() {
  static CharacterLayout layout;
  return layout;
}

// Tests the box around the four corners, so a rotated quad counts as its bounding box. A quad
// without width or height, such as a tag's, holds no point.
bool QuadHolds(const CharQuad& q, Vector2 p) {
  float x0 = std::min({q.v[0].x, q.v[1].x, q.v[2].x, q.v[3].x});
  float x1 = std::max({q.v[0].x, q.v[1].x, q.v[2].x, q.v[3].x});
  float y0 = std::min({q.v[0].y, q.v[1].y, q.v[2].y, q.v[3].y});
  float y1 = std::max({q.v[0].y, q.v[1].y, q.v[2].y, q.v[3].y});
  return x1 > x0 && y1 > y0 && p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}
}  // namespace

void SetCharacterLayout(CharacterLayout layout) { Installed() = std::move(layout); }

std::vector<CharQuad> LayoutCharacters(const Text& text, const std::string& drawn) {
  auto& layout = Installed();
  return layout ? layout(text, drawn) : std::vector<CharQuad>{};
}

// Scans in UTF-16 so that the indices match the quads. "<link=a>hi</link>" gives id "a", first 8
// and last 9; a link with nothing shown ends with last below first, which makes loops over it run
// zero times. An unclosed tag ends the scan and keeps the links found so far.
std::vector<TextLink> ParseTextLinks(const std::string& text) {
  std::u16string s = Utf8ToUtf16(text);
  std::vector<TextLink> out;
  static const std::u16string kOpen = u"<link=", kClose = u"</link>";
  size_t at = 0;
  while ((at = s.find(kOpen, at)) != std::u16string::npos) {
    size_t gt = s.find(u'>', at);
    if (gt == std::u16string::npos) break;
    size_t close = s.find(kClose, gt);
    if (close == std::u16string::npos) break;
    std::u16string id = s.substr(at + kOpen.size(), gt - at - kOpen.size());
    if (id.size() >= 2 && (id.front() == u'"' || id.front() == u'\'') && id.back() == id.front())
      id = id.substr(1, id.size() - 2);
    out.push_back({Utf16ToUtf8(id), static_cast<int>(gt + 1), static_cast<int>(close) - 1});
    at = close + kClose.size();
  }
  return out;
}

Vector2 ScreenToLocalPoint(const Text& ui, Vector2 screen) {
  Vector3 world{screen.x, screen.y, 0};
  Canvas* root = ui.canvas() ? ui.canvas()->rootCanvas() : nullptr;
  if (root && root->renderMode != RenderMode::ScreenSpaceOverlay) {
    Camera* cam = root->worldCamera.get();
    if (cam) {
      Vector2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
      world = cam->ScreenToWorldPoint(screen, size);
    }
  }
  // The element's own depth replaces the point's z, so the point is taken at the depth of the
  // element's origin.
  Vector3 l = ui.transform()->InverseTransformPoint({world.x, world.y, ui.transform()->position().z});
  return {l.x, l.y};
}

Vector2 LocalToScreenPoint(const Text& ui, Vector2 local) {
  Vector3 world = ui.transform()->TransformPoint({local.x, local.y, 0});
  Canvas* root = ui.canvas() ? ui.canvas()->rootCanvas() : nullptr;
  if (root && root->renderMode != RenderMode::ScreenSpaceOverlay)
    if (Camera* cam = root->worldCamera.get()) {
      Vector2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
      return cam->WorldToScreenPoint(world, size);
    }
  return {world.x, world.y};
}

int FindLinkAt(const Text& text, Vector2 local, std::string* id) {
  auto links = ParseTextLinks(text.text);
  if (links.empty()) return -1;
  // Lays out the raw text, tags included, because the link ranges index that string. The list may
  // be shorter than the text when characters are cut off, hence the second bound in the loop.
  auto quads = LayoutCharacters(text, text.text);
  for (size_t i = 0; i < links.size(); ++i)
    for (int k = links[i].first; k <= links[i].last && k < static_cast<int>(quads.size()); ++k)
      if (QuadHolds(quads[k], local)) {
        if (id) *id = links[i].id;
        return static_cast<int>(i);
      }
  return -1;
}

}  // namespace engine
