#pragma once
// A text field the player types into: focus by press or selection, a caret and a selection in code
// points, keyboard editing (arrows, Home/End, Backspace/Delete, Shift to select, Ctrl+A/C/X/V),
// text from the window (including an input method's composition, shown at the caret until
// committed), a character limit, content types, and value-changed, select and end-of-edit
// notifications. It writes what it shows into its text component.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/value.h"
#include "engine/ui/event_system.h"
#include "engine/ui/execute_events.h"
#include "engine/ui/ui_text.h"

namespace engine {

// Listeners of one notification carrying the field's text: native functions and script callbacks.
class TextEvent {
 public:
  using Fn = std::function<void(const std::string&)>;
  int AddListener(Fn f);
  void RemoveListener(int id);
  void AddScriptListener(Callback c) { scripts_.push_back(std::move(c)); }
  void RemoveAllListeners();
  void Invoke(const std::string& text);

 private:
  std::vector<std::pair<int, Fn>> native_;
  std::vector<Callback> scripts_;
  int next_id_ = 1;
};

class InputField : public Component,
                   public IPointerDownHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IUpdateSelectedHandler {
  ENGINE_OBJECT(InputField, Component)

 public:
  enum class ContentType {
    Standard = 0,
    Autocorrected,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin,
    Custom
  };
  enum class LineType { SingleLine = 0, MultiLineSubmit, MultiLineNewline };

  // The edited text (scene data may set it; SetText applies the limit and content type).
  std::string text;
  Handle<Text> textComponent;
  Handle<Graphic> placeholder;
  int characterLimit = 0;  // 0: none; counted in code points
  ContentType contentType = ContentType::Standard;
  LineType lineType = LineType::SingleLine;
  bool readOnly = false;
  // The text component shows rich-text tags (a rich-text input field).
  bool richText = false;
  Color caretColor{1, 1, 1, 1};
  Color selectionColor{0.66f, 0.81f, 1, 0.75f};
  float caretBlinkRate = 0.85f;  // blinks a second; 0: always on
  int caretWidth = 2;
  TextEvent onValueChanged, onEndEdit, onSelect;

  void SetText(const std::string& value);
  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();

  // Code-point positions; the selection runs between anchor and focus, the caret is the focus.
  int caretPosition() const { return focus_; }
  int selectionAnchorPosition() const { return anchor_; }
  int selectionFocusPosition() const { return focus_; }
  void set_caretPosition(int p);
  void SetSelection(int anchor, int focus);
  std::string SelectedText() const;
  const std::string& compositionString() const { return composition_; }
  // What the text component shows: the text (masked for passwords and pins) with the composition
  // at the caret.
  std::string DisplayText() const;

  // One stroke as the keyboard gives it; true when it ended editing.
  bool ProcessStroke(const KeyStroke& stroke, bool shift, bool ctrl);

  void Awake() override;
  void OnDisable() override;
  void LateUpdate() override { ShowText(); }
  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  // The code-point position nearest a screen point (through the character layout), -1 without one.
  int PositionAt(Vector2 screen) const;
  void OnSelect() override;
  void OnDeselect() override;
  void OnUpdateSelected() override;

  static void Reflect(ClassBuilder<InputField>& c);

 private:
  void Insert(std::u32string chars);
  void DeleteSelection();
  bool Accepts(char32_t c, int at) const;
  void Changed();
  void ShowText();
  int Length() const { return static_cast<int>(chars_.size()); }
  void SyncFromText();
  // The caret bar and the selection highlight (one rectangle a line), drawn over the text component
  // while focused; the caret's screen rectangle goes to the input method.
  void PlaceMarks();
  void HideSelection(size_t from);
  Image* Mark(Handle<Image>& mark, const char* name);
  int UnitIndex(int position) const;
  Handle<Image> caret_;
  std::vector<Handle<Image>> selections_;
  double focused_at_ = 0;
  int64_t focus_frame_ = -1;

  std::u32string chars_;
  std::string seen_text_;
  std::string composition_;
  std::string before_edit_;
  int anchor_ = 0, focus_ = 0;
  bool focused_ = false;
};

// A field whose text component shows rich text.
class RichTextInputField : public InputField {
  ENGINE_OBJECT(RichTextInputField, InputField)

 public:
  RichTextInputField() { richText = true; }
  static void Reflect(ClassBuilder<RichTextInputField>&) {}
};

}  // namespace engine
