/*
 * Turns key strokes, pointer presses and drags into edits of one string and draws the result with
 * its caret and highlight. Edits work on chars_, code points indexed by anchor_ and focus_; text
 * is the UTF-8 copy, and seen_text_ holds the last copy known here, so a text that differs from it
 * was set from outside and is read back in. Strokes go through ProcessStroke, then Changed
 * publishes the new text and ShowText draws it. Gaining focus opens an editing session, and losing
 * it closes the session with the end-of-edit notification.
 */
#include "engine/ui/input_field.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clipboard.h"
#include "engine/core/game_object.h"
#include "engine/core/utf8.h"
#include "engine/core/world.h"
#include "engine/ui/text_geometry.h"

namespace engine {

ENGINE_DEFINE_TYPE(InputField, "engine.InputField")
ENGINE_DEFINE_TYPE(RichTextInputField, "engine.RichTextInputField")

int TextEvent::AddListener(Fn f) {
  // Ids start at 1 and are not reused, so an old id can't remove a later listener.
  native_.emplace_back(next_id_, std::move(f));
  return next_id_++;
}

// An unknown id removes nothing. Script callbacks have no id, so RemoveAllListeners is what drops
// them.
void TextEvent::RemoveListener(int id) {
  std::erase_if(native_, [id](const auto& p) { return p.first == id; });
}

void TextEvent::RemoveAllListeners() {
  native_.clear();
  scripts_.clear();
}

void TextEvent::Invoke(const std::string& text) {
  // Copies: a listener may add or remove listeners.
  auto native = native_;
  // Because of the copies, a listener removed during this round still gets its call, and one added
  // during it waits for the next Invoke.
  auto scripts = scripts_;
  for (auto& [id, f] : native) f(text);
  Value arg(text);
  for (auto& s : scripts) s->Call(std::span<const Value>(&arg, 1));
}

namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Decides both the asterisks in DisplayText and whether copy and cut may fill the clipboard.
bool IsMasked(InputField::ContentType t) {
  return t == InputField::ContentType::Password || t == InputField::ContentType::Pin;
}

}  // namespace

void InputField::Awake() {
  // The fallback looks at direct children and takes the first one with a Text, provided no
  // placeholder is set.
  if (!textComponent) {
    for (Transform* child : transform()->children())
      if (auto* t = child->gameObject()->GetComponent<Text>(); t && !placeholder.get()) {
        textComponent = Handle<Text>(t);
        break;
      }
  }
  SyncFromText();
}

// Takes over a text written straight into the field. The limit cuts it, but the content type is
// not checked and no listener is told. Old caret positions are pulled back to the new end so that
// they stay valid indices into chars_.
void InputField::SyncFromText() {
  chars_ = Utf8ToCodePoints(text);
  if (characterLimit > 0 && Length() > characterLimit) chars_.resize(characterLimit);
  text = CodePointsToUtf8(chars_);
  seen_text_ = text;
  anchor_ = std::min(anchor_, Length());
  focus_ = std::min(focus_, Length());
}

// Filters the value one character at a time by the typing rules, so a DecimalNumber field given
// "1.2.3" keeps "1.23". Any selection collapses to the caret.
void InputField::SetText(const std::string& value) {
  std::u32string kept;
  for (char32_t c : Utf8ToCodePoints(value)) {
    if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
    // Accepts judges a character against chars_, so the part kept so far stands in for it during
    // the call; otherwise the old contents would decide about dots and minus signs.
    std::swap(kept, chars_);
    bool ok = Accepts(c, static_cast<int>(chars_.size()));
    std::swap(kept, chars_);
    if (ok) kept += c;
  }
  bool changed = kept != chars_;
  chars_ = std::move(kept);
  anchor_ = focus_ = std::min(focus_, Length());
  text = CodePointsToUtf8(chars_);
  // Recorded before the listeners run: if one of them writes text directly, the difference shows
  // and ShowText reads it in.
  seen_text_ = text;
  if (changed) onValueChanged.Invoke(text);
  ShowText();
}

void InputField::set_caretPosition(int p) { SetSelection(p, p); }

// Takes the ends in either order and clamps them to 0..Length(), which the erase, insert and
// substr calls rely on. The marks follow at the next ShowText.
void InputField::SetSelection(int anchor, int focus) {
  anchor_ = std::clamp(anchor, 0, Length());
  focus_ = std::clamp(focus, 0, Length());
}

// Returns the real characters even for a masked field; the clipboard code in ProcessStroke does
// its own mask test.
std::string InputField::SelectedText() const {
  int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
  return CodePointsToUtf8(std::u32string_view(chars_).substr(a, b - a));
}

std::string InputField::DisplayText() const {
  std::u32string shown = chars_;
  // One asterisk per code point, so a masked text has as many characters as chars_.
  if (IsMasked(contentType)) shown.assign(shown.size(), U'*');
  if (!composition_.empty())
    shown.insert(std::min<size_t>(focus_, shown.size()), Utf8ToCodePoints(composition_));
  return CodePointsToUtf8(shown);
}

// Tells whether c may be inserted at index `at` of the present chars_. The newline test comes
// before the content types, so in a MultiLineNewline field a number may hold line breaks too.
// Other control characters, tab included, are refused for all types.
bool InputField::Accepts(char32_t c, int at) const {
  if (c == '\n') return lineType == LineType::MultiLineNewline;
  if (c < 0x20 || c == 0x7F) return false;
  switch (contentType) {
    case ContentType::IntegerNumber:
      // A minus needs the very front and no minus already there: "-5" can't become "--5".
      return IsDigit(c) || (c == '-' && at == 0 && (chars_.empty() || chars_[0] != '-'));
    case ContentType::DecimalNumber:
      return IsDigit(c) || (c == '-' && at == 0 && (chars_.empty() || chars_[0] != '-')) ||
             (c == '.' && chars_.find(U'.') == std::u32string::npos);
    case ContentType::Pin:
      return IsDigit(c);
    case ContentType::Alphanumeric:
      return IsDigit(c) || IsAsciiLetter(c);
    case ContentType::Name:
      // Refuses ASCII digits and most ASCII punctuation, while everything from 0x80 up passes, so
      // accented and non-Latin letters are accepted.
      return c == ' ' || c == '\'' || c == '-' || !(c < 0x80 && !IsAsciiLetter(c));
    case ContentType::EmailAddress:
      return IsDigit(c) || IsAsciiLetter(c) ||
             std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.@").find(c) != std::u32string_view::npos;
    default:
      return true;
  }
}

// With no selection a equals b, so nothing is erased and the caret stays where it is.
void InputField::DeleteSelection() {
  int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
  chars_.erase(a, b - a);
  anchor_ = focus_ = a;
}

// Replaces the selection with the acceptable part of `in`. The selection goes first, so its room
// counts towards the limit: with a limit of 5, "hello" with "ell" selected and "abcd" pasted
// becomes "habco", and the d is dropped. The selection is deleted even if no character is
// accepted.
void InputField::Insert(std::u32string in) {
  if (readOnly) return;
  DeleteSelection();
  for (char32_t c : in) {
    if (characterLimit > 0 && Length() >= characterLimit) break;
    if (c == '\r') c = '\n';
    // A refused character is skipped and the rest still go in, unlike at the limit, which ends the
    // loop.
    if (!Accepts(c, focus_)) continue;
    chars_.insert(chars_.begin() + focus_, c);
    anchor_ = ++focus_;
  }
}

// Publishes chars_ as text. A stroke that altered nothing, such as a refused letter or Backspace
// at the start, ends at the comparison and raises no notification.
void InputField::Changed() {
  std::string now = CodePointsToUtf8(chars_);
  if (now == text) return;
  text = std::move(now);
  seen_text_ = text;
  onValueChanged.Invoke(text);
}

// Applies one stroke to the text, caret or selection. Strokes without a key carry typed text. A
// true result means the field has been deactivated, and the caller must not feed it further
// strokes from that frame.
bool InputField::ProcessStroke(const KeyStroke& stroke, bool shift, bool ctrl) {
  if (stroke.key == KeyCode::None) {
    Insert(Utf8ToCodePoints(stroke.text));
    Changed();
    return false;
  }
  // Shift leaves the anchor behind, which grows or shrinks the selection; without it both ends
  // move together.
  auto move_to = [&](int p) {
    focus_ = std::clamp(p, 0, Length());
    if (!shift) anchor_ = focus_;
  };
  bool has_selection = anchor_ != focus_;
  switch (stroke.key) {
    case KeyCode::LeftArrow:
      // Without Shift, an arrow first collapses a selection to its edge on that side instead of
      // stepping from the caret.
      if (!shift && has_selection)
        anchor_ = focus_ = std::min(anchor_, focus_);
      else
        move_to(focus_ - 1);
      break;
    case KeyCode::RightArrow:
      if (!shift && has_selection)
        anchor_ = focus_ = std::max(anchor_, focus_);
      else
        move_to(focus_ + 1);
      break;
    case KeyCode::Home:
    // Up and Down act on the whole text, not on lines: they go to its very start and end.
    case KeyCode::UpArrow:
      move_to(0);
      break;
    case KeyCode::End:
    case KeyCode::DownArrow:
      move_to(Length());
      break;
    case KeyCode::Backspace:
      if (readOnly) break;
      // A plain Backspace selects the character before the caret, and the shared deletion then
      // removes it. At position 0 the selection stays empty and nothing happens.
      if (!has_selection && focus_ > 0) anchor_ = focus_ - 1;
      DeleteSelection();
      Changed();
      break;
    case KeyCode::Delete:
      if (readOnly) break;
      if (!has_selection && focus_ < Length()) anchor_ = focus_ + 1;
      DeleteSelection();
      Changed();
      break;
    case KeyCode::Return:
      // Both other line types, MultiLineSubmit included, end the edit on Return.
      if (lineType == LineType::MultiLineNewline) {
        Insert(U"\n");
        Changed();
        break;
      }
      DeactivateInputField();
      return true;
    case KeyCode::Escape:
      // Cancels the edit: the text goes back to what it was when editing began.
      chars_ = Utf8ToCodePoints(before_edit_);
      anchor_ = focus_ = Length();
      // Goes before the deactivation, so value listeners hear of the restored text first and the
      // end-of-edit notification carries it.
      Changed();
      DeactivateInputField();
      return true;
    case KeyCode::A:
      if (ctrl) anchor_ = 0, focus_ = Length();
      break;
    case KeyCode::C:
      if (ctrl && has_selection && !IsMasked(contentType)) Clipboard::Set(SelectedText());
      break;
    case KeyCode::X:
      if (ctrl && has_selection && !readOnly) {
        // Cutting from a masked field deletes the selection but leaves the clipboard as it was.
        if (!IsMasked(contentType)) Clipboard::Set(SelectedText());
        DeleteSelection();
        Changed();
      }
      break;
    case KeyCode::V:
      if (ctrl) {
        // Needs no readOnly test here, since Insert returns at once for such a field.
        Insert(Utf8ToCodePoints(Clipboard::Get()));
        Changed();
      }
      break;
    default:
      break;
  }
  return false;
}

// Opens an editing session. The start time sets the blink phase, the frame number lets
// OnPointerDown recognise a focus gained in the same frame, and before_edit_ is what Escape
// restores.
void InputField::ActivateInputField() {
  if (focused_) return;
  if (text != seen_text_) SyncFromText();
  // Set before Selection::Select below, so an OnSelect arriving from that call finds the field
  // focused and returns early here.
  focused_ = true;
  focused_at_ = world().time().unscaledTime;
  focus_frame_ = world().time().frameCount;
  before_edit_ = text;
  anchor_ = 0;
  focus_ = Length();  // the whole text selected, as a field gets focus
  // When OnSelect led here the object is already the selected one, and selecting it again is
  // skipped.
  if (Selection::current() != gameObject()) Selection::Select(gameObject());
}

// Closes the session; a second call does nothing, so Return followed by a deselect notifies once.
// The object stays selected, and OnUpdateSelected then ignores it because focused_ is false.
void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  composition_.clear();
  anchor_ = focus_;
  Input::SetTextInputRect(std::nullopt);
  // With focused_ false and the composition gone, this redraw hides the caret and highlight.
  ShowText();
  // Comes last, so a listener sees a finished session and may start a new one.
  onEndEdit.Invoke(text);
}

void InputField::OnPointerDown(PointerEventData& e) {
  // Focused before this press (the press's own selection may have focused it just now).
  bool was = focused_ && focus_frame_ != world().time().frameCount;
  ActivateInputField();
  // A press inside the text puts the caret there (a first press without a layout selects all).
  int at = PositionAt(e.position);
  if (at >= 0 || was) set_caretPosition(at >= 0 ? at : Length());
}

// The drag begins some pixels after the press, so the selection catches up at once instead of
// waiting for the next move.
void InputField::OnBeginDrag(PointerEventData& e) { OnDrag(e); }

void InputField::OnDrag(PointerEventData& e) {
  if (!focused_) return;
  // Moves the focus end alone; the anchor stays where the press put it.
  if (int at = PositionAt(e.position); at >= 0) focus_ = at;
}

// Layout cells are counted in UTF-16 units, positions in code points. For the characters a,
// U+1F600, b, position 2 is unit 3, because the middle one takes a surrogate pair.
int InputField::UnitIndex(int position) const {
  int units = 0;
  for (int i = 0; i < position && i < Length(); ++i) units += chars_[i] > 0xFFFF ? 2 : 1;
  return units;
}

int InputField::PositionAt(Vector2 screen) const {
  auto* t = textComponent.get();
  if (!t || !t->rectTransform()) return -1;
  auto quads = LayoutCharacters(*t, DisplayText());
  // An empty field still gives a valid caret position, 0; with text but no cells there is nothing
  // to measure against.
  if (quads.empty()) return chars_.empty() ? 0 : -1;
  Vector2 p = ScreenToLocalPoint(*t, screen);
  int best = -1;
  for (int i = 0; i < Length(); ++i) {
    int u = UnitIndex(i);
    if (u >= static_cast<int>(quads.size())) break;
    const CharQuad& q = quads[u];
    if (p.y < q.v[0].y || p.y > q.v[1].y) continue;  // another line
    // The middle of a cell divides its two sides: for a cell from x 10 to 20 at index i, a press
    // at 14 gives i, and one at 16 gives i + 1 unless a later cell of the line claims it.
    if (p.x < (q.v[0].x + q.v[2].x) / 2) return i;
    best = i + 1;
  }
  // No line was hit: below the last cell means the end of the text, elsewhere the start.
  return best >= 0 ? best : (p.y < quads.back().v[0].y ? Length() : 0);
}

// Returns the image in `mark`, creating it on first use as a child of the text component so that
// it shares the text's local space.
Image* InputField::Mark(Handle<Image>& mark, const char* name) {
  if (Image* m = mark.get()) return m;
  auto* t = textComponent.get();
  if (!t) return nullptr;
  GameObject* go = world().CreateGameObject(name, t->transform());
  go->AddComponent<RectTransform>();
  auto* img = go->AddComponent<Image>();
  // The mark lies over the text and must not take the pointer hits meant for the field.
  img->raycastTarget = false;
  mark = Handle<Image>(img);
  return img;
}

namespace {

// One rectangle per line of the characters [from, to) (UTF-16 units of the shown text), from the
// first to the last drawn cell of the line; tags and line breaks take no room.
std::vector<Rect> SelectionLines(const std::vector<CharQuad>& quads, int from, int to) {
  std::vector<Rect> lines;
  for (int u = std::max(from, 0); u < to && u < static_cast<int>(quads.size()); ++u) {
    const CharQuad& q = quads[u];
    float x0 = q.v[0].x, x1 = q.v[2].x, y0 = q.v[0].y, y1 = q.v[1].y;
    // Cells without width would add empty or stray rectangles.
    if (x1 <= x0) continue;
    if (!lines.empty()) {
      Rect& l = lines.back();
      // Same bottom and top within half a unit means the same line. Cells 0..8 and 8..18 then
      // merge into one rectangle at 0 with width 18.
      if (std::abs(l.y - y0) < 0.5f && std::abs(l.y + l.height - y1) < 0.5f) {
        float left = std::min(l.x, x0), right = std::max(l.x + l.width, x1);
        l.x = left;
        l.width = right - left;
        continue;
      }
    }
    lines.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return lines;
}

}  // namespace

// Lays out the text component's present text, so ShowText has to fill that component first.
void InputField::PlaceMarks() {
  auto* t = textComponent.get();
  bool show = focused_ && t && t->rectTransform();
  if (!show) {
    if (Image* img = caret_.get(); img && img->gameObject()->activeSelf())
      img->gameObject()->SetActive(false);
    HideSelection(0);
    return;
  }
  RectTransform* trt = t->rectTransform();
  Rect r = trt->rect();
  auto quads = LayoutCharacters(*t, t->text);
  float line_h = static_cast<float>(t->fontSize) * 1.2f;
  int composed = composition_.empty() ? 0 : static_cast<int>(Utf8ToUtf16(composition_).size());
  // Units of the shown text before a position: the composition sits at the caret.
  auto unit = [&](int position, bool past_composition) {
    return UnitIndex(position) +
           (position > focus_ || (past_composition && position == focus_) ? composed : 0);
  };
  // The caret's place: right of the character before it, else left of the one after, else the start.
  int u = unit(focus_, true);
  Rect at{r.x, r.y + (r.height - line_h) / 2, 0, line_h};
  if (u > 0 && u - 1 < static_cast<int>(quads.size())) {
    const CharQuad& q = quads[u - 1];
    at = {q.v[2].x, q.v[0].y, 0, q.v[1].y - q.v[0].y};
  } else if (u < static_cast<int>(quads.size())) {
    const CharQuad& q = quads[u];
    at = {q.v[0].x, q.v[0].y, 0, q.v[1].y - q.v[0].y};
  }
  // Boxes are in the text's local space, whose origin is its pivot. Anchoring there with a zero
  // pivot makes the box's lower-left corner the anchored position.
  auto place = [&](Image* img, Rect box, Color c) {
    auto* rt = img->rectTransform();
    rt->set_anchorMin(trt->pivot());
    rt->set_anchorMax(trt->pivot());
    rt->set_pivot({0, 0});
    rt->set_anchoredPosition({box.x, box.y});
    rt->set_sizeDelta({box.width, box.height});
    img->color = c;
    if (!img->gameObject()->activeSelf()) img->gameObject()->SetActive(true);
  };
  Rect bar{at.x, at.y, static_cast<float>(caretWidth), at.height};
  if (Image* caret = Mark(caret_, "Caret")) {
    double since = world().time().unscaledTime - focused_at_;
    // Lit for the first half of each period: at 0.85 blinks a second that is about 0.59 s of 1.18
    // s. Unscaled time keeps it independent of the game's time scale.
    bool on = caretBlinkRate <= 0 || std::fmod(since * caretBlinkRate, 1.0) < 0.5;
    // A caret in its dark phase or beside a selection turns transparent; its object stays active.
    place(caret, bar, on && anchor_ == focus_ ? caretColor : Color{0, 0, 0, 0});
  }
  // The input method's candidate window goes by the caret, wherever the text is drawn.
  Vector2 lo = LocalToScreenPoint(*t, {bar.x, bar.y}),
          hi = LocalToScreenPoint(*t, {bar.x + bar.width, bar.y + bar.height});
  Input::SetTextInputRect(
      Rect{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::abs(hi.x - lo.x), std::abs(hi.y - lo.y)});

  int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
  std::vector<Rect> lines =
      a == b ? std::vector<Rect>{} : SelectionLines(quads, unit(a, false), unit(b, false));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Highlights are kept for reuse, one per line, and the surplus is hidden below rather than
    // destroyed.
    if (selections_.size() <= i) selections_.emplace_back();
    if (Image* sel = Mark(selections_[i], "Selection")) place(sel, lines[i], selectionColor);
  }
  HideSelection(lines.size());
}

void InputField::HideSelection(size_t from) {
  for (size_t i = from; i < selections_.size(); ++i)
    if (Image* img = selections_[i].get(); img && img->gameObject()->activeSelf())
      img->gameObject()->SetActive(false);
}

void InputField::OnSelect() {
  ActivateInputField();
  onSelect.Invoke(text);
}

void InputField::OnDeselect() { DeactivateInputField(); }

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::OnUpdateSelected() {
  if (!focused_) return;
  if (text != seen_text_) SyncFromText();
  bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
  bool ctrl = Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl);
  for (const KeyStroke& s : Input::strokes()) {
    // With Ctrl held, the letters are commands, not text.
    if (s.key == KeyCode::None && ctrl) continue;
    // Deactivation has already redrawn the field, so the rest of the frame's work is skipped.
    if (ProcessStroke(s, shift, ctrl)) return;
  }
  composition_ = readOnly ? std::string() : Input::compositionString();
  ShowText();
}

void InputField::ShowText() {
  if (text != seen_text_) SyncFromText();
  std::string shown = DisplayText();
  // Writes the component just when the string differs, so an idle field doesn't touch it.
  if (auto* t = textComponent.get(); t && t->text != shown) {
    t->text = shown;
    t->supportRichText = richText;
  }
  if (auto* p = placeholder.get()) {
    // A composition counts as text, so the placeholder disappears before anything is committed.
    bool empty = shown.empty();
    if (p->gameObject()->activeSelf() != empty) p->gameObject()->SetActive(empty);
  }
  // Runs even if the text is unchanged, because the blink and the selection change on their own.
  PlaceMarks();
}

void InputField::Reflect(ClassBuilder<InputField>& c) {
  // Bound as a plain field: writing it skips SetText's filter and is picked up by the seen_text_
  // comparison.
  c.Field("text", &InputField::text);
  c.Field("textComponent", &InputField::textComponent);
  c.Field("placeholder", &InputField::placeholder);
  c.Field("characterLimit", &InputField::characterLimit);
  c.Field("contentType", &InputField::contentType);
  c.Field("lineType", &InputField::lineType);
  c.Field("readOnly", &InputField::readOnly);
  c.Field("caretColor", &InputField::caretColor);
  c.Field("selectionColor", &InputField::selectionColor);
  c.Field("caretBlinkRate", &InputField::caretBlinkRate);
  c.Field("caretWidth", &InputField::caretWidth);
  c.Property("isFocused", &InputField::isFocused);
  c.Property("caretPosition", &InputField::caretPosition);
  c.Property("selectionAnchorPosition", &InputField::selectionAnchorPosition);
  c.Property("selectionFocusPosition", &InputField::selectionFocusPosition);
  c.Method("SetText", &InputField::SetText);
  c.Method("ActivateInputField", &InputField::ActivateInputField);
  c.Method("DeactivateInputField", &InputField::DeactivateInputField);
  c.MethodFn("AddValueChangedListener",
             [](InputField& f, Callback cb) { f.onValueChanged.AddScriptListener(cb); });
  c.MethodFn("AddEndEditListener", [](InputField& f, Callback cb) { f.onEndEdit.AddScriptListener(cb); });
  c.MethodFn("AddSelectListener", [](InputField& f, Callback cb) { f.onSelect.AddScriptListener(cb); });
}

}  // namespace engine
