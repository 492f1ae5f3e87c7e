#pragma once
// A UI text that shows "<a href=name>shown</a>" mark-up as blue text and reports a click on a link
// with the link's name.
#include <regex>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

struct HyperlinkInfo {
  int32_t startIndex = 0;  // first vertex of the first shown character
  int32_t endIndex = 0;    // last vertex of the last shown character
  std::string name;
  std::vector<engine::Rect> boxes;  // local rectangles, one per line the link occupies
};

// The click event: one text, the link's name.
using HrefClickEvent = engine::TextEvent;

class HyperlinkText : public engine::Text, public engine::IPointerClickHandler {
  ENGINE_OBJECT(HyperlinkText, engine::Text)

 public:
  std::vector<HyperlinkInfo> m_HrefInfos;
  HrefClickEvent m_OnHrefClick;
  engine::Handle<HyperlinkText> mHyperlinkText;
  // Listeners from template data, called with the link's name before the added ones: method i
  // of target i (a component, or every component of an object that has it), and script events
  // sent with the link's name and this text's scene object.
  std::vector<engine::Handle<engine::Object>> onHrefClickTargets;
  std::vector<std::string> onHrefClickMethods;
  std::vector<std::string> onHrefClickEvents;

  HrefClickEvent& onHrefClick() { return m_OnHrefClick; }
  // The text as set, with its mark-up.
  const std::string& GetHyperlinkInfo() const { return text; }
  const std::string& m_OutputText() const { return DrawnText(); }
  std::string GetOutputText(const std::string& outputText);
  void OnHyperlinkTextInfo(const std::string& info);
  // Raises the click event with a link's name: template listeners, then the added ones.
  void RaiseHrefClick(const std::string& name);

  // The drawn text: the output text, rebuilt (with the link list) whenever the text changes.
  const std::string& DrawnText() const override;
  // Places each link's boxes from the drawn characters' vertices (four per character).
  void PopulateLinkBoxes();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPointerClick(engine::PointerEventData& e) override;
  static void Reflect(engine::ClassBuilder<HyperlinkText>& c);

 private:
  static const std::regex& s_HrefRegex();
  mutable std::string output_, built_from_;
  mutable bool built_ = false;
  int own_listener_ = 0;
};

}  // namespace Kelmora
