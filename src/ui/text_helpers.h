#pragma once
// Small helpers the screens' templates carry: the typewriter reveal, keyword links, input-field
// adapters, bubble and row layout adjusters, a breathing scale, a persistent object.
#include <string>

#include "engine/core/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace Kelmora {

// Reveals a text one UTF-16 code unit per frame.
class TextScroller : public engine::Component {
  ENGINE_OBJECT(TextScroller, engine::Component)

 public:
  engine::Handle<engine::Text> tm;
  std::string _text;
  std::u16string _char;
  std::u16string _builder;
  int32_t index = 0;
  bool IsFullText = false;

  void SetScrollText(const std::string& text);
  void ForceFullText();

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<TextScroller>& c);

 private:
  void Show(const std::string& text);
};

// A paragraph whose keyword links explain themselves when released on.
class TextLinker : public engine::Component,
                   public engine::IPointerEnterHandler,
                   public engine::IPointerExitHandler,
                   public engine::IPointerClickHandler,
                   public engine::IPointerUpHandler {
  ENGINE_OBJECT(TextLinker, engine::Component)

 public:
  engine::Handle<engine::Text> m_textMesh;

  void OnPointerEnter(engine::PointerEventData&) override {}
  void OnPointerExit(engine::PointerEventData&) override {}
  void OnPointerClick(engine::PointerEventData&) override {}
  void OnPointerUp(engine::PointerEventData& e) override;

  void Awake() override;
  static void Reflect(engine::ClassBuilder<TextLinker>&) {}
};

// Reports an input field's selection and end of editing to the scripts.
class InPutFieldController : public engine::Component {
  ENGINE_OBJECT(InPutFieldController, engine::Component)

 public:
  engine::Handle<engine::GameObject> inputField;

  void Start() override;
  void End(const std::string& text);
  void Selected(const std::string& text);
  void Change(const std::string& text);
  static void Reflect(engine::ClassBuilder<InPutFieldController>& c);
};

class InputFieldCS : public engine::Component {
  ENGINE_OBJECT(InputFieldCS, engine::Component)

 public:
  engine::Handle<engine::InputField> inputField;

  void ClearText();
  std::string GetText() const;
  void SetText(const std::string& text);
  static void Reflect(engine::ClassBuilder<InputFieldCS>& c);
};

// Caps a chat bubble's width once its text would grow past `TextWidth`.
class LayoutControl : public engine::Component {
  ENGINE_OBJECT(LayoutControl, engine::Component)

 public:
  float TextWidth = 0;

  void RfreshBubbleHorizonLayout();
  static void Reflect(engine::ClassBuilder<LayoutControl>& c);
};

// A row whose minimum height follows an image's height.
class LayoutElementSizeFitter : public engine::Component {
  ENGINE_OBJECT(LayoutElementSizeFitter, engine::Component)

 public:
  engine::Handle<engine::Image> Child;
  engine::Handle<engine::LayoutElement> LayoutElement;

  void Start() override;
  void LateUpdate() override;
  static void Reflect(engine::ClassBuilder<LayoutElementSizeFitter>& c);
};

class ContentSizeExpand : public engine::Component {
  ENGINE_OBJECT(ContentSizeExpand, engine::Component)

 public:
  engine::Handle<engine::ContentSizeFitter> Cs;

  void SetHorizontalFit();
  void ResetHorizontalFit();
  void Awake() override;
  static void Reflect(engine::ClassBuilder<ContentSizeExpand>& c);
};

// A gentle breathing scale around the object's own scale.
class LittleScaler : public engine::Component {
  ENGINE_OBJECT(LittleScaler, engine::Component)

 public:
  engine::Vector3 scale{1, 1, 1};
  float amp = 0.05f;
  float duration = 2;
  float current = 0;
  bool increase = true;

  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<LittleScaler>& c);
};

class KeepAlive : public engine::Component {
  ENGINE_OBJECT(KeepAlive, engine::Component)

 public:
  void Awake() override;
  static void Reflect(engine::ClassBuilder<KeepAlive>&) {}
};

// Fields of the loading screen; nothing reads them here.
class LoadingControl : public engine::Component {
  ENGINE_OBJECT(LoadingControl, engine::Component)

 public:
  engine::Handle<engine::Text> Info, Counter;
  engine::Handle<engine::Image> Progress;
  float StartTime = 0;
  static void Reflect(engine::ClassBuilder<LoadingControl>& c);
};

}  // namespace Kelmora
