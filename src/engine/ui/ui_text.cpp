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

std::shared_ptr<Material> Text::fontMaterial() {
  if (!own_font_material_ || material != own_font_material_) {
    own_font_material_ = material ? material->Clone() : std::make_shared<Material>("UI/Default");
    own_font_material_->set_name("Font Material (Instance)");
    material = own_font_material_;
  }
  return own_font_material_;
}

void Text::Reflect(ClassBuilder<Text>& c) {
  c.Property("fontMaterial", [](Text& t) { return t.fontMaterial(); });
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
