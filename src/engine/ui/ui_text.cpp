#include "engine/ui/ui_text.h"

namespace engine {

ENGINE_DEFINE_TYPE(Text, "engine.Text")

namespace {
Text::Measurer& CurrentMeasurer() {
  static Text::Measurer m;
  return m;
}
}  // namespace

void Text::SetMeasurer(Measurer m) { CurrentMeasurer() = std::move(m); }

float Text::preferredWidth() const {
  auto& m = CurrentMeasurer();
  return m ? m(*this, -1).x : 0;
}

float Text::preferredHeight() const {
  auto& m = CurrentMeasurer();
  if (!m) return 0;
  auto* rt = rectTransform();
  float w = rt && horizontalOverflow == HorizontalWrapMode::Wrap ? rt->rect().width : -1;
  return m(*this, w).y;
}

void Text::Reflect(ClassBuilder<Text>& c) {
  c.Field("text", &Text::text);
  c.Field("font", &Text::font);
  c.Field("fontSize", &Text::fontSize);
  c.Field("fontStyle", &Text::fontStyle);
  c.Field("alignment", &Text::alignment);
  c.Field("horizontalOverflow", &Text::horizontalOverflow);
  c.Field("verticalOverflow", &Text::verticalOverflow);
  c.Field("lineSpacing", &Text::lineSpacing);
  c.Field("supportRichText", &Text::supportRichText);
  c.Field("resizeTextForBestFit", &Text::resizeTextForBestFit);
  c.Field("resizeTextMinSize", &Text::resizeTextMinSize);
  c.Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
  c.Property("preferredWidth", &Text::preferredWidth);
  c.Property("preferredHeight", &Text::preferredHeight);
}

}  // namespace engine
