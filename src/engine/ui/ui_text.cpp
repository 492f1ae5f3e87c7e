/*
 * Answers how large a text wants to be and gives a text a material of its own. preferredWidth and
 * preferredHeight both go through Measured, which calls the installed measurer only when its memo
 * no longer fits. One measurer serves all texts, and its generation number is part of the memo
 * key.
 */
#include "engine/ui/ui_text.h"

namespace engine {

ENGINE_DEFINE_TYPE(Text, "engine.Text")

namespace {
Text::Measurer& CurrentMeasurer() {
  static Text::Measurer m;
  return m;
}
// Which measurer is installed: sizes remembered under another one are stale.
uint64_t g_measurer_generation = 0;
}  // namespace

void Text::SetMeasurer(Measurer m) {
  CurrentMeasurer() = std::move(m);
  ++g_measurer_generation;
  MarkSceneChanged();  // every text's preferred size may differ now, so layouts must run again
}

Vector2 Text::Measured(MeasureMemo& memo, float wrap_width) const {
  auto& m = CurrentMeasurer();
  // Nothing is remembered here, so a measurer installed later is asked on the next call.
  if (!m) return {0, 0};
  const MeasureKey& k = memo.key;
  const std::string& drawn = DrawnText();
  if (memo.valid && k.measurer == g_measurer_generation && k.wrap == wrap_width && k.fontSize == fontSize &&
      k.fontStyle == fontStyle && k.alignment == alignment && k.lineSpacing == lineSpacing &&
      k.rich == supportRichText && k.drawn == drawn && k.font == font)
    return memo.size;
  // The size is stored before the key, so a measurer that throws leaves the old key and size
  // paired.
  memo.size = m(*this, wrap_width);
  memo.key = {drawn,           font,       fontSize,
              fontStyle,       alignment,  lineSpacing,
              supportRichText, wrap_width, g_measurer_generation};
  memo.valid = true;
  return memo.size;
}

float Text::preferredWidth() const { return Measured(measured_[0], -1).x; }

float Text::preferredHeight() const {
  auto* rt = rectTransform();
  // The wrap width comes from the current rectangle, so a resize changes the key and the height is
  // measured again. The separate slot keeps the unwrapped width's memo from being overwritten.
  float w = rt && horizontalOverflow == HorizontalWrapMode::Wrap ? rt->rect().width : -1;
  return Measured(measured_[1], w).y;
}

std::shared_ptr<Material> Text::fontMaterial() {
  // The second test catches a material assigned from outside since the last call: that one is
  // copied in turn, so the shared original stays unchanged.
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
