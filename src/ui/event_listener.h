#pragma once
// Listener components the scripts wire their screens with: each pointer or selection report of the
// event system goes to the script callback set for it. A long-press trigger, synthetic clicks and a
// press report for 3D objects complete the set.
#include "engine/core/component.h"
#include "engine/core/value.h"
#include "engine/ui/event_system.h"
#include "engine/ui/execute_events.h"

namespace Kelmora {

// What both listener kinds share: the pointer and selection callbacks and the context values.
class EventListenerBase : public engine::Component,
                          public engine::IPointerClickHandler,
                          public engine::IPointerDownHandler,
                          public engine::IPointerUpHandler,
                          public engine::IPointerEnterHandler,
                          public engine::IPointerExitHandler,
                          public engine::ISelectHandler,
                          public engine::IUpdateSelectedHandler {
  ENGINE_OBJECT(EventListenerBase, engine::Component)

 public:
  // VoidDelegate: (object).
  engine::Callback onClick, onDown, onEnter, onExit, onUp, onLongPress, onSelect, onUpdateSelect;
  // ParamedDelegate: (delegateObject, object).
  engine::Callback onClick_P, onDown_P, onEnter_P, onExit_P, onUp_P, onLongPress_P;
  engine::Value delegateObject;
  // Held and released with the listener; never passed to a callback.
  engine::Value parameter;

  void OnLongPressed();
  void OnPointerClick(engine::PointerEventData& e) override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnSelect() override;
  void OnUpdateSelected() override;

  void Awake() override;
  static void Reflect(engine::ClassBuilder<EventListenerBase>& c);

 protected:
  // The class-wide switch of the concrete kind.
  virtual bool Interactive() const = 0;
  // The plain callback wins; else the one with the context value.
  void Fire(const engine::Callback& plain, const engine::Callback& paramed);
  void FirePointer(const engine::Callback& plain, const engine::Callback& paramed,
                   engine::PointerEventData& e);
  void ClearCallbacks();
};

class UIEventListener : public EventListenerBase,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler,
                        public engine::ICanvasRaycastFilter {
  ENGINE_OBJECT(UIEventListener, EventListenerBase)

 public:
  bool PassThrough = false;
  static inline bool EnableInteration = true;
  // PointerDelegate: (object, event data); ParamedPointerDelegate: (delegateObject, object, event data).
  engine::Callback onDrag, onDragBegin, onDragEnd, onDrag_P, onDragBegin_P, onDragEnd_P;

  static UIEventListener* Get(engine::GameObject* object);
  static UIEventListener* PGet(engine::GameObject* object, engine::Value delegateObject);
  static void SetPassThrough(engine::GameObject* object, bool flag);
  static void ClearListener(engine::GameObject* object);

  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
  bool IsRaycastLocationValid(engine::Vector3) const override { return !PassThrough; }

  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<UIEventListener>& c);

 protected:
  bool Interactive() const override { return EnableInteration; }
};

class UISimpleEventListener : public EventListenerBase {
  ENGINE_OBJECT(UISimpleEventListener, EventListenerBase)

 public:
  static inline bool EnableInteration = true;

  static UISimpleEventListener* Get(engine::GameObject* object);
  static UISimpleEventListener* PGet(engine::GameObject* object, engine::Value delegateObject);

  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<UISimpleEventListener>& c);

 protected:
  bool Interactive() const override { return EnableInteration; }
};

// Turns a press held longer than `durationThreshold` into one long-press report.
class LongPressEventTrigger : public engine::Component,
                              public engine::IPointerDownHandler,
                              public engine::IPointerUpHandler,
                              public engine::IPointerExitHandler {
  ENGINE_OBJECT(LongPressEventTrigger, engine::Component)

 public:
  float durationThreshold = 1.0f;
  bool isPointerDown = false;
  bool longPressTriggered = false;
  float timePressStarted = 0;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<LongPressEventTrigger>& c);
};

// Synthetic clicks and presses, and lifting a control above the rest (tutorials).
class AutoClick : public engine::Component {
  ENGINE_OBJECT(AutoClick, engine::Component)

 public:
  static void DO_AUTO_TRIGGER(engine::GameObject* object);
  static void DO_AUTO_TRIGGER_DOWN(engine::GameObject* object);
  static void DO_AUTO_TRIGGER_UP(engine::GameObject* object);
  void AutoTrigger(engine::GameObject* object);
  void AutoTriggerDown(engine::GameObject* object);
  void AutoTriggerUp(engine::GameObject* object);
  static void HighLightControl(bool will_highlight, engine::GameObject* control);

  static void Reflect(engine::ClassBuilder<AutoClick>& c);
};

// A press on a 3D object (through its collider) as the script event "TOUCHEVENT_DOWN".
class PropMask : public engine::Component, public engine::IPointerDownHandler {
  ENGINE_OBJECT(PropMask, engine::Component)

 public:
  void OnPointerDown(engine::PointerEventData& e) override;
  static void Reflect(engine::ClassBuilder<PropMask>& c) {}
};

}  // namespace Kelmora
