/*
 * Small components that sit on a screen's text, input field and layout objects and work
 * independently of one another. The engine drives them through Awake, Start, Update, LateUpdate
 * and pointer or field callbacks, while the methods listed in the Reflect functions are there to
 * be called by name. They reach their targets through handles that are tested before use, so a
 * missing target turns the call into a no-op. Link releases and input-field events leave as named
 * EventManager messages.
 */
#include "ui/text_helpers.h"

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/utf8.h"
#include "engine/core/world.h"
#include "engine/ui/text_geometry.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TextScroller, "Kelmora.TextScroller")
ENGINE_DEFINE_TYPE(TextLinker, "Kelmora.TextLinker")
ENGINE_DEFINE_TYPE(InPutFieldController, "Kelmora.InPutFieldController")
ENGINE_DEFINE_TYPE(InputFieldCS, "Kelmora.InputFieldCS")
ENGINE_DEFINE_TYPE(LayoutControl, "Kelmora.LayoutControl")
ENGINE_DEFINE_TYPE(LayoutElementSizeFitter, "Kelmora.LayoutElementSizeFitter")
// One of the helpers the scripts know without a namespace.
ENGINE_DEFINE_TYPE(ContentSizeExpand, "ContentSizeExpand")
ENGINE_DEFINE_TYPE(LittleScaler, "Kelmora.LittleScaler")
ENGINE_DEFINE_TYPE(KeepAlive, "Kelmora.KeepAlive")
ENGINE_DEFINE_TYPE(LoadingControl, "Kelmora.LoadingControl")

void TextScroller::Awake() {
  // A text set beforehand wins; the component's own object is searched only when the handle is
  // empty.
  if (!tm) tm = GetComponent<engine::Text>();
}

void TextScroller::Show(const std::string& text) {
  if (auto* t = tm.get()) t->text = text;
}

// Restarts the reveal: the UTF-16 copy is what Update steps through, while the UTF-8 original is
// kept for ForceFullText.
void TextScroller::SetScrollText(const std::string& text) {
  _text = text;
  _char = engine::Utf8ToUtf16(text);
  _builder.clear();
  Show("");
  index = 0;
}

void TextScroller::ForceFullText() {
  IsFullText = true;
  Show(_text);
  // Moving the index to the end makes the next Update take its finished branch; otherwise it would
  // overwrite the full text with the partial one.
  index = static_cast<int32_t>(_char.size());
}

// For "abc" three updates show "a", "ab" and "abc", and the fourth sets IsFullText. An empty text
// counts as finished at once, since index and size are both 0.
void TextScroller::Update() {
  if (index == static_cast<int32_t>(_char.size())) {
    IsFullText = true;
    return;
  }
  if (_text.empty() || index < 0 || index >= static_cast<int32_t>(_char.size())) return;
  _builder += _char[index];
  ++index;
  Show(engine::Utf16ToUtf8(_builder));
}

void TextScroller::Reflect(engine::ClassBuilder<TextScroller>& c) {
  c.Field("tm", &TextScroller::tm);
  c.Field("IsFullText", &TextScroller::IsFullText);
  c.Method("SetScrollText", &TextScroller::SetScrollText);
  c.Method("ForceFullText", &TextScroller::ForceFullText);
}

void TextLinker::Awake() { m_textMesh = GetComponent<engine::Text>(); }

void TextLinker::OnPointerUp(engine::PointerEventData&) {
  auto* text = m_textMesh.get();
  if (!text) return;
  std::string id;
  int index =
      engine::FindLinkAt(*text, engine::ScreenToLocalPoint(*text, engine::Input::mousePosition()), &id);
  // A negative index means the release hit no link; it is logged and no event is sent.
  if (index < 0) {
    engine::Log::Info("LINK INDEX " + std::to_string(-1));
    return;
  }
  engine::Log::Info("LINK ID " + id);
  EventManager::Send("SHOW_KEYWORD_EXPLAIN", {id, gameObject()});
}

void InPutFieldController::Start() {
  auto* go = inputField.get();
  auto* field = go ? go->GetComponent<engine::InputField>() : nullptr;
  if (!field) return;
  // The listeners capture a handle instead of the raw pointer, because the field may outlive this
  // component; a call arriving later then finds null and does nothing.
  engine::Handle<InPutFieldController> self(this);
  auto end = [self](const std::string& s) {
    if (auto* c = self.get()) c->End(s);
  };
  field->onEndEdit.AddListener(end);
  // Selection is reported only for fields that are rich text at this moment; a later change of the
  // flag adds no listener.
  if (field->richText)
    field->onSelect.AddListener([self](const std::string& s) {
      if (auto* c = self.get()) c->Selected(s);
    });
}

void InPutFieldController::End(const std::string& text) {
  engine::Log::Info("测试输出 输入结果为" + text);
  // The event carries the field's object and not the typed text, so a receiver has to read the
  // text from the field.
  EventManager::Send("INPUTFIELD_ENDEDIT", {inputField.get()});
}

void InPutFieldController::Selected(const std::string&) {
  EventManager::Send("INPUTFIELD_SELECTED", {inputField.get()});
}

// Not attached: kept for diagnosing typing.
void InPutFieldController::Change(const std::string& text) { engine::Log::Info("正在输入：" + text); }

void InPutFieldController::Reflect(engine::ClassBuilder<InPutFieldController>& c) {
  c.Field("inputField", &InPutFieldController::inputField);
}

void InputFieldCS::ClearText() { SetText(""); }

// A missing field and an empty one both give an empty string.
std::string InputFieldCS::GetText() const {
  auto* f = inputField.get();
  return f ? f->text : std::string();
}

void InputFieldCS::SetText(const std::string& text) {
  if (auto* f = inputField.get()) f->SetText(text);
}

void InputFieldCS::Reflect(engine::ClassBuilder<InputFieldCS>& c) {
  c.Field("inputField", &InputFieldCS::inputField);
  c.Method("ClearText", &InputFieldCS::ClearText);
  c.Method("GetText", &InputFieldCS::GetText);
  c.Method("SetText", &InputFieldCS::SetText);
}

// Measures the first child's text plus the group's side padding. With TextWidth 400 and padding 10
// + 10, a preferred width of 300 gives 320 and nothing changes; 390 gives 410, so the fitter
// switches to its minimum size and that minimum becomes 400.
void LayoutControl::RfreshBubbleHorizonLayout() {
  auto* group = GetComponent<engine::VerticalLayoutGroup>();
  auto& kids = transform()->children();
  auto* text = kids.empty() ? nullptr : kids.front()->gameObject()->GetComponent<engine::Text>();
  float padding = group ? static_cast<float>(group->paddingLeft + group->paddingRight) : 0;
  float preferred = text ? text->preferredWidth() : 0;
  if (TextWidth > preferred + padding) return;
  if (auto* fitter = GetComponent<engine::ContentSizeFitter>())
    fitter->horizontalFit = engine::FitMode::MinSize;
  if (auto* element = GetComponent<engine::LayoutElement>()) element->minWidth = TextWidth;
}

void LayoutControl::Reflect(engine::ClassBuilder<LayoutControl>& c) {
  c.Field("TextWidth", &LayoutControl::TextWidth);
  c.Method("RfreshBubbleHorizonLayout", &LayoutControl::RfreshBubbleHorizonLayout);
}

void LayoutElementSizeFitter::Start() { LayoutElement = GetComponent<engine::LayoutElement>(); }

// Copied every frame, so the row follows a child whose height changes after Start.
void LayoutElementSizeFitter::LateUpdate() {
  auto* element = LayoutElement.get();
  auto* child = Child.get();
  auto* rt = child ? child->rectTransform() : nullptr;
  if (element && rt) element->minHeight = rt->rect().height;
}

void LayoutElementSizeFitter::Reflect(engine::ClassBuilder<LayoutElementSizeFitter>& c) {
  c.Field("Child", &LayoutElementSizeFitter::Child);
}

void ContentSizeExpand::Awake() {
  auto* cs = GetComponent<engine::ContentSizeFitter>();
  // Reuses a fitter already on the object and adds one only if there is none, so both fit methods
  // have a target.
  Cs = cs ? cs : gameObject()->AddComponent<engine::ContentSizeFitter>();
}

void ContentSizeExpand::SetHorizontalFit() {
  if (auto* cs = Cs.get()) cs->horizontalFit = engine::FitMode::PreferredSize;
}

// Goes to Unconstrained whatever the mode was before SetHorizontalFit; the earlier mode is not
// remembered.
void ContentSizeExpand::ResetHorizontalFit() {
  if (auto* cs = Cs.get()) cs->horizontalFit = engine::FitMode::Unconstrained;
}

void ContentSizeExpand::Reflect(engine::ClassBuilder<ContentSizeExpand>& c) {
  c.Method("SetHorizontalFit", &ContentSizeExpand::SetHorizontalFit);
  c.Method("ResetHorizontalFit", &ContentSizeExpand::ResetHorizontalFit);
}

void LittleScaler::Start() { scale = transform()->localScale(); }

// Adds the same offset to all three axes, rising from 0 to about amp and back. With the defaults
// 0.05 and 2, a current of 1 adds 0.025. The duration is a divisor and must not be 0.
void LittleScaler::Update() {
  float d = current / duration * amp;
  transform()->set_localScale({scale.x + d, scale.y + d, scale.z + d});
  float dt = static_cast<float>(world().time().deltaTime);
  current += increase ? dt : -dt;
  // The direction flips only after a bound is passed, so current can overshoot by up to a frame's
  // time.
  if (current > duration) increase = false;
  if (current < 0) increase = true;
}

void LittleScaler::Reflect(engine::ClassBuilder<LittleScaler>& c) {
  c.Field("amp", &LittleScaler::amp);
  c.Field("duration", &LittleScaler::duration);
}

void KeepAlive::Awake() { gameObject()->set_dont_destroy_on_load(true); }

void LoadingControl::Reflect(engine::ClassBuilder<LoadingControl>& c) {}

}  // namespace Kelmora
