/*
 * Rewrites link mark-up into colour tags and finds the link under a click. DrawnText rebuilds the
 * output and m_HrefInfos together when the text has changed, so the vertex ranges match the string
 * that is laid out. A click lays the characters out again, turns each range into boxes, tests the
 * pointer in local space and raises the first hit link's name.
 */
#include "ui/hyperlink_text.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/utf8.h"
#include "engine/scene/persistent_calls.h"
#include "engine/ui/text_geometry.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(HyperlinkText, "Kelmora.HyperlinkText")

const std::regex& HyperlinkText::s_HrefRegex() {
  // Group 1 is the link's name, which ends at white space or ">"; group 2 is the shown text. The
  // lazy match lets two links on one line end at their own "</a>". Since "." does not match a
  // newline, a link broken across lines stays plain text.
  static const std::regex re("<a href=([^>\\n\\s]+)>(.*?)(</a>)");
  return re;
}

std::string HyperlinkText::GetOutputText(const std::string& outputText) {
  // Indices count UTF-16 code units of the drawn text, as the vertices do.
  std::u16string s_TextBuilder;
  m_HrefInfos.clear();
  size_t p = 0;
  auto begin = std::sregex_iterator(outputText.begin(), outputText.end(), s_HrefRegex());
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    size_t start = static_cast<size_t>(m.position(0));
    s_TextBuilder += engine::Utf8ToUtf16(outputText.substr(p, start - p));
    s_TextBuilder += u"<color=blue>";
    std::u16string shown = engine::Utf8ToUtf16(m[2].str());
    HyperlinkInfo info;
    // The colour tag's own characters count too. For "abc<a href=x>hi</a>" the builder holds 3 +
    // 12 = 15 units here, so the range is 60 to 67.
    info.startIndex = static_cast<int32_t>(s_TextBuilder.size() * 4);
    info.endIndex = static_cast<int32_t>((s_TextBuilder.size() + shown.size()) * 4 - 1);
    info.name = m[1].str();
    m_HrefInfos.push_back(std::move(info));
    s_TextBuilder += shown;
    s_TextBuilder += u"</color>";
    p = start + static_cast<size_t>(m.length(0));
  }
  s_TextBuilder += engine::Utf8ToUtf16(outputText.substr(std::min(p, outputText.size())));
  return engine::Utf16ToUtf8(s_TextBuilder);
}

const std::string& HyperlinkText::DrawnText() const {
  // GetOutputText refills m_HrefInfos, so an unchanged text keeps both its string and its links.
  if (!built_ || built_from_ != text) {
    auto* self = const_cast<HyperlinkText*>(this);
    output_ = self->GetOutputText(text);
    built_from_ = text;
    built_ = true;
  }
  return output_;
}

void HyperlinkText::PopulateLinkBoxes() {
  // Must come first: it may replace the link list walked below.
  const std::string& drawn = DrawnText();
  auto quads = engine::LayoutCharacters(*this, drawn);
  auto vertex = [&](int i) { return quads[i / 4].v[i % 4]; };
  int count = static_cast<int>(quads.size() * 4);
  for (HyperlinkInfo& info : m_HrefInfos) {
    info.boxes.clear();
    if (info.startIndex >= count) continue;
    engine::Vector2 first = vertex(info.startIndex);
    engine::Vector2 lo = first, hi = first;
    // An empty link has endIndex one below startIndex, so the loop is skipped and its box has no
    // size.
    for (int i = info.startIndex; i < info.endIndex && i < count; ++i) {
      engine::Vector2 v = vertex(i);
      if (v.x < lo.x) {
        // A new line: the link continues left of where the box began.
        info.boxes.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
        lo = hi = v;
      } else {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
      }
    }
    info.boxes.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
  }
}

void HyperlinkText::OnHyperlinkTextInfo(const std::string& info) { engine::Log::Info("超链接信息：" + info); }

void HyperlinkText::Awake() { mHyperlinkText = GetComponent<HyperlinkText>(); }

void HyperlinkText::OnEnable() {
  if (auto* h = mHyperlinkText.get())
    own_listener_ = h->onHrefClick().AddListener([this](const std::string& s) { OnHyperlinkTextInfo(s); });
}

void HyperlinkText::OnDisable() {
  // Removes by the id kept in OnEnable, so listeners added by others stay.
  if (auto* h = mHyperlinkText.get()) h->onHrefClick().RemoveListener(own_listener_);
  own_listener_ = 0;
}

void HyperlinkText::OnPointerClick(engine::PointerEventData& e) {
  PopulateLinkBoxes();
  engine::Vector2 local = engine::ScreenToLocalPoint(*this, e.position);
  for (const HyperlinkInfo& info : m_HrefInfos)
    for (const engine::Rect& r : info.boxes)
      if (local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y && local.y <= r.y + r.height) {
        RaiseHrefClick(std::string(info.name));  // a copy: a listener may change the text
        return;
      }
}

void HyperlinkText::RaiseHrefClick(const std::string& name) {
  engine::Handle<HyperlinkText> self(this);  // a listener may destroy the text
  // Copied because a target called below may change the list or destroy this object; the events
  // are still sent then, with a null object.
  std::vector<std::string> events = onHrefClickEvents;
  engine::InvokePersistentCalls(onHrefClickTargets, onHrefClickMethods, engine::Value(name),
                                "HyperlinkText '" + gameObject()->name() + "' onHrefClick");
  for (const std::string& e : events)
    if (!e.empty()) EventManager::Send(e, {name, self ? gameObject() : nullptr});
  if (self) m_OnHrefClick.Invoke(name);
}

void HyperlinkText::Reflect(engine::ClassBuilder<HyperlinkText>& c) {
  c.Field("onHrefClickTargets", &HyperlinkText::onHrefClickTargets);
  c.Field("onHrefClickMethods", &HyperlinkText::onHrefClickMethods);
  c.Field("onHrefClickEvents", &HyperlinkText::onHrefClickEvents);
}

}  // namespace Kelmora
