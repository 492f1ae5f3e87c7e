#pragma once
// A UI text: a string (with rich-text tags when `supportRichText`) laid out in its rectangle.
// Shaping and drawing are a backend's job; it installs a measurer so layout code can ask for the
// preferred size without knowing about fonts.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ui/ui.h"

namespace engine {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class Text : public Graphic {
  ENGINE_OBJECT(Text, Graphic)

 public:
  std::string text;
  // A font file path; empty means the default font (see docs/architecture.md, "Text").
  std::string font;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  float lineSpacing = 1;
  bool supportRichText = true;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;

  // What is laid out and drawn: the text, unless a subclass rewrites it (link mark-up, say).
  virtual const std::string& DrawnText() const { return text; }

  // Width of the text on one line (wrapping ignored) and height when wrapped to the current width.
  float preferredWidth() const;
  float preferredHeight() const;

  // (text, width to wrap at or < 0 for none) -> size in local units. A text asks again only when
  // what the size depends on (its drawn text, font settings, the wrap width, the measurer) changed.
  using Measurer = std::function<Vector2(const Text&, float wrap_width)>;
  static void SetMeasurer(Measurer m);

  // The text's private font material: a copy of its material (a new "UI/Default" one when it
  // has none), made on first use and installed as its material; a card sets its stencil here.
  std::shared_ptr<Material> fontMaterial();

  static void Reflect(ClassBuilder<Text>& c);

 private:
  // What a measured size depends on; one memo for the unwrapped width, one for the wrapped height.
  struct MeasureKey {
    std::string drawn;
    std::string font;
    int fontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 0;
    bool rich = false;
    float wrap = 0;
    uint64_t measurer = 0;
  };
  struct MeasureMemo {
    MeasureKey key;
    Vector2 size;
    bool valid = false;
  };
  Vector2 Measured(MeasureMemo& memo, float wrap_width) const;

  std::shared_ptr<Material> own_font_material_;
  mutable MeasureMemo measured_[2];
};

}  // namespace engine
