#pragma once
// A button: tints its target graphic for normal, highlighted, pressed and disabled, and calls its
// click listeners (native functions and script callbacks) when clicked while interactable.
#include <functional>
#include <vector>

#include "engine/core/value.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace engine {

class Button : public Component,
               public IPointerClickHandler,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler {
  ENGINE_OBJECT(Button, Component)

 public:
  bool interactable = true;
  Color normalColor{1, 1, 1, 1}, highlightedColor{0.96f, 0.96f, 0.96f, 1},
      pressedColor{0.78f, 0.78f, 0.78f, 1}, disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  Handle<Graphic> targetGraphic;

  void AddListener(std::function<void()> f) { native_.push_back(std::move(f)); }
  void AddScriptListener(Callback c) { scripts_.push_back(std::move(c)); }
  void RemoveAllListeners() {
    native_.clear();
    scripts_.clear();
  }
  // Interactable itself and not inside a non-interactable canvas group.
  bool IsInteractable() const;
  // Runs the click listeners, in the order added, when the button can be pressed now (active
  // and interactable); false, and nothing runs, otherwise. Pointer clicks and key presses of a
  // terminal window both come here.
  bool Click();
  // The tint the target graphic gets now.
  Color CurrentTint() const;

  void Awake() override;
  void OnPointerClick(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;

  static void Reflect(ClassBuilder<Button>& c);

 private:
  void ApplyTint();
  bool hovered_ = false, pressed_ = false;
  Color base_{1, 1, 1, 1};
  std::vector<std::function<void()>> native_;
  std::vector<Callback> scripts_;
};

}  // namespace engine
