/*
 * Turns the event system's pointer and selection events into script callbacks held by listener
 * components. A handler passes its pair of callbacks to Fire or FirePointer, which picks one and
 * runs it through Invoke. LongPressEventTrigger adds a timed event by watching a press in Update
 * and calling OnLongPressed on the listeners of its object. AutoClick enters from the other end,
 * sending made-up pointer events to an object's handlers. Destroying a listener releases script
 * values it holds, though the two listener types differ in how much they let go.
 */
#include "ui/event_listener.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EventListenerBase, "Kelmora.EventListenerBase")
ENGINE_DEFINE_TYPE(UIEventListener, "Kelmora.UIEventListener")
ENGINE_DEFINE_TYPE(UISimpleEventListener, "Kelmora.UISimpleEventListener")
ENGINE_DEFINE_TYPE(LongPressEventTrigger, "Kelmora.LongPressEventTrigger")
ENGINE_DEFINE_TYPE(AutoClick, "Kelmora.AutoClick")
ENGINE_DEFINE_TYPE(PropMask, "Kelmora.PropMask")

namespace {

// Reuses a listener that is already there, so repeated Get calls reach the same callbacks instead
// of stacking components. A null object gives null, which callers have to check.
template <typename L>
L* GetOrAdd(engine::GameObject* object) {
  if (!object) return nullptr;
  if (auto* l = object->GetComponent<L>()) return l;
  return object->AddComponent<L>();
}

// True for a script value that is not callable; functions, numbers and nil all give false.
bool IsScriptTable(const engine::Value& v) {
  auto ref = v.kind() == engine::Value::Script ? v.AsScript() : nullptr;
  return ref && !std::dynamic_pointer_cast<engine::Callable>(ref);
}

// The caller must have checked that cb is set. The argument array lives until the caller's
// statement ends, so the span stays valid during the call.
void Invoke(const engine::Callback& cb, std::initializer_list<engine::Value> args) {
  // Keeps the callback alive if it clears its own field.
  engine::Callback keep = cb;
  keep->Call(std::span<const engine::Value>(args.begin(), args.size()));
}

}  // namespace

void EventListenerBase::Awake() {
  // Pointer hits are found through raycast targets, so an image on the object is made one. An
  // object without an Image is left as it is.
  if (auto* image = GetComponent<engine::Image>()) image->raycastTarget = true;
}

// The plain callback wins: with both onClick and onClick_P set, only onClick runs, with the object
// as its argument. The _P form runs when the plain one is empty and gets delegateObject first, so
// a script method can take it as self. Nothing runs while Interactive() is false.
void EventListenerBase::Fire(const engine::Callback& plain, const engine::Callback& paramed) {
  if (!Interactive()) return;
  if (plain)
    Invoke(plain, {engine::Value(gameObject())});
  else if (paramed)
    Invoke(paramed, {delegateObject, engine::Value(gameObject())});
}

// Same choice as Fire, with the event as an extra last argument: plain gets (object, event), the
// _P form (delegateObject, object, event).
void EventListenerBase::FirePointer(const engine::Callback& plain, const engine::Callback& paramed,
                                    engine::PointerEventData& e) {
  if (!Interactive()) return;
  if (plain)
    Invoke(plain, {engine::Value(gameObject()), engine::Value(&e)});
  else if (paramed)
    Invoke(paramed, {delegateObject, engine::Value(gameObject()), engine::Value(&e)});
}

void EventListenerBase::OnLongPressed() { Fire(onLongPress, onLongPress_P); }
void EventListenerBase::OnPointerClick(engine::PointerEventData&) { Fire(onClick, onClick_P); }
void EventListenerBase::OnPointerDown(engine::PointerEventData&) { Fire(onDown, onDown_P); }
void EventListenerBase::OnPointerUp(engine::PointerEventData&) { Fire(onUp, onUp_P); }
void EventListenerBase::OnPointerEnter(engine::PointerEventData&) { Fire(onEnter, onEnter_P); }
void EventListenerBase::OnPointerExit(engine::PointerEventData&) { Fire(onExit, onExit_P); }
// Selection events have no _P form, so an empty callback is passed in its place.
void EventListenerBase::OnSelect() { Fire(onSelect, nullptr); }
void EventListenerBase::OnUpdateSelected() { Fire(onUpdateSelect, nullptr); }

// Covers the callbacks declared in the base only; UIEventListener clears its drag callbacks
// itself. A callback field added to the base has to be listed here to be released with the others.
void EventListenerBase::ClearCallbacks() {
  for (engine::Callback* cb :
       {&onClick, &onDown, &onEnter, &onExit, &onUp, &onLongPress, &onSelect, &onUpdateSelect, &onClick_P,
        &onDown_P, &onEnter_P, &onExit_P, &onUp_P, &onLongPress_P})
    cb->reset();
}

// Scripts set the callbacks by these names, so renaming one here breaks the scripts that use it.
void EventListenerBase::Reflect(engine::ClassBuilder<EventListenerBase>& c) {
  c.Field("onClick", &EventListenerBase::onClick);
  c.Field("onDown", &EventListenerBase::onDown);
  c.Field("onEnter", &EventListenerBase::onEnter);
  c.Field("onExit", &EventListenerBase::onExit);
  c.Field("onUp", &EventListenerBase::onUp);
  c.Field("onLongPress", &EventListenerBase::onLongPress);
  c.Field("onSelect", &EventListenerBase::onSelect);
  c.Field("onUpdateSelect", &EventListenerBase::onUpdateSelect);
  c.Field("onClick_P", &EventListenerBase::onClick_P);
  c.Field("onDown_P", &EventListenerBase::onDown_P);
  c.Field("onEnter_P", &EventListenerBase::onEnter_P);
  c.Field("onExit_P", &EventListenerBase::onExit_P);
  c.Field("onUp_P", &EventListenerBase::onUp_P);
  c.Field("onLongPress_P", &EventListenerBase::onLongPress_P);
  c.Field("delegateObject", &EventListenerBase::delegateObject);
  c.Field("parameter", &EventListenerBase::parameter);
  c.Method("OnLongPressed", &EventListenerBase::OnLongPressed);
}

UIEventListener* UIEventListener::Get(engine::GameObject* object) {
  return GetOrAdd<UIEventListener>(object);
}

// The delegate is stored once per listener and not per callback: a second PGet on the same object
// replaces it for every _P callback already set there.
UIEventListener* UIEventListener::PGet(engine::GameObject* object, engine::Value delegate) {
  auto* l = Get(object);
  if (l) l->delegateObject = std::move(delegate);
  return l;
}

// Unlike Get, this adds no listener; an object without one, or a null object, is ignored.
void UIEventListener::SetPassThrough(engine::GameObject* object, bool flag) {
  if (auto* l = object ? object->GetComponent<UIEventListener>() : nullptr) l->PassThrough = flag;
}

void UIEventListener::ClearListener(engine::GameObject* object) {
  if (auto* l = object ? object->GetComponent<UIEventListener>() : nullptr) {
    // Quiet from now on, gone at the end of the frame.
    l->set_enabled(false);
    // The callbacks are not cleared here; OnDestroy releases them.
    l->world().Destroy(l);
  }
}

// Drag handlers hand on the event, since a drag callback needs its data to follow the pointer.
void UIEventListener::OnBeginDrag(engine::PointerEventData& e) { FirePointer(onDragBegin, onDragBegin_P, e); }
void UIEventListener::OnDrag(engine::PointerEventData& e) { FirePointer(onDrag, onDrag_P, e); }
void UIEventListener::OnEndDrag(engine::PointerEventData& e) { FirePointer(onDragEnd, onDragEnd_P, e); }

// Lets go of every callback and script value the listener holds, so that a destroyed listener does
// not keep script objects alive.
void UIEventListener::OnDestroy() {
  ClearCallbacks();
  for (engine::Callback* cb : {&onDrag, &onDragBegin, &onDragEnd, &onDrag_P, &onDragBegin_P, &onDragEnd_P})
    cb->reset();
  for (engine::Value* v : {&parameter, &delegateObject}) {
    if (v->is_nil()) continue;
    // Reached with a value that is neither nil nor a script table, such as a number or a function.
    // It is only logged, then cleared like the rest.
    if (!IsScriptTable(*v)) engine::Log::Info("怎么可能还是别的呢！！");
    *v = engine::Value();
  }
}

void UIEventListener::Reflect(engine::ClassBuilder<UIEventListener>& c) {
  c.Field("PassThrough", &UIEventListener::PassThrough);
  c.StaticField("EnableInteration", &UIEventListener::EnableInteration);
  c.Field("onDrag", &UIEventListener::onDrag);
  c.Field("onDragBegin", &UIEventListener::onDragBegin);
  c.Field("onDragEnd", &UIEventListener::onDragEnd);
  c.Field("onDrag_P", &UIEventListener::onDrag_P);
  c.Field("onDragBegin_P", &UIEventListener::onDragBegin_P);
  c.Field("onDragEnd_P", &UIEventListener::onDragEnd_P);
  c.StaticMethod("Get", &UIEventListener::Get);
  c.StaticMethod("PGet", &UIEventListener::PGet);
  c.StaticMethod("SetPassThrough", &UIEventListener::SetPassThrough);
  c.StaticMethod("ClearListener", &UIEventListener::ClearListener);
}

UISimpleEventListener* UISimpleEventListener::Get(engine::GameObject* object) {
  return GetOrAdd<UISimpleEventListener>(object);
}

UISimpleEventListener* UISimpleEventListener::PGet(engine::GameObject* object, engine::Value delegate) {
  auto* l = Get(object);
  if (l) l->delegateObject = std::move(delegate);
  return l;
}

// A number or a function in parameter or delegateObject also stays, whereas UIEventListener
// empties both fields whatever they hold.
void UISimpleEventListener::OnDestroy() {
  // Callbacks stay as they are; only script tables are let go.
  for (engine::Value* v : {&parameter, &delegateObject})
    if (IsScriptTable(*v)) *v = engine::Value();
}

void UISimpleEventListener::Reflect(engine::ClassBuilder<UISimpleEventListener>& c) {
  c.StaticField("EnableInteration", &UISimpleEventListener::EnableInteration);
  c.StaticMethod("Get", &UISimpleEventListener::Get);
  c.StaticMethod("PGet", &UISimpleEventListener::PGet);
}

// Starts a new measurement; clearing longPressTriggered lets the next long press fire again.
void LongPressEventTrigger::OnPointerDown(engine::PointerEventData&) {
  timePressStarted = static_cast<float>(world().time().time);
  isPointerDown = true;
  longPressTriggered = false;
}

void LongPressEventTrigger::OnPointerUp(engine::PointerEventData&) { isPointerDown = false; }
// Leaving the object ends the press for good: coming back with the button still held does not
// resume it, as only OnPointerDown sets the flag.
void LongPressEventTrigger::OnPointerExit(engine::PointerEventData&) { isPointerDown = false; }

// Fires at most once per press, and only when the held time is strictly over the threshold. With a
// threshold of 1 and a press at 10.0, a frame at 11.0 does nothing and one at 11.5 fires.
void LongPressEventTrigger::Update() {
  if (!isPointerDown || longPressTriggered) return;
  if (static_cast<float>(world().time().time) - timePressStarted <= durationThreshold) return;
  // Set before the callbacks run, so the press counts as handled whatever they do.
  longPressTriggered = true;
  engine::Handle<engine::GameObject> self(gameObject());
  if (auto* simple = GetComponent<UISimpleEventListener>()) simple->OnLongPressed();
  // The first callback may have destroyed the object; the handle tells, and GetComponent must not
  // be called on it then.
  if (!self) return;
  if (auto* full = GetComponent<UIEventListener>()) full->OnLongPressed();
}

void LongPressEventTrigger::Reflect(engine::ClassBuilder<LongPressEventTrigger>& c) {
  c.Field("durationThreshold", &LongPressEventTrigger::durationThreshold);
  c.Field("isPointerDown", &LongPressEventTrigger::isPointerDown);
  c.Field("longPressTriggered", &LongPressEventTrigger::longPressTriggered);
  c.Field("timePressStarted", &LongPressEventTrigger::timePressStarted);
}

namespace {

// Gives null and logs the same error whether the world, the "Canvas" object or its AutoClick
// component is absent.
AutoClick* CanvasAutoClick() {
  auto* w = engine::World::Current();
  auto* canvas = w ? w->Find("Canvas") : nullptr;
  auto* a = canvas ? canvas->GetComponent<AutoClick>() : nullptr;
  if (!a) engine::Log::Error("AutoClick: no object \"Canvas\" with an AutoClick component");
  return a;
}

// A fresh pointer event of the current event system, at the object's press.
template <typename H, typename F>
void Synthesize(engine::GameObject* object, F&& call) {
  // A null object is skipped silently, while an absent event system is logged as an error.
  if (!object) return;
  if (!engine::EventSystem::current()) {
    engine::Log::Error("AutoClick: no event system");
    return;
  }
  auto e = std::make_shared<engine::PointerEventData>();
  // Only the pressed object and the raycast hit are filled in; other fields, such as a position,
  // keep their defaults, so a handler should not rely on them.
  e->pointerPress = engine::Handle<engine::GameObject>(object);
  e->pointerCurrentRaycast = engine::Handle<engine::GameObject>(object);
  // Goes straight to the object's handlers without a raycast, so something drawn on top does not
  // block it. A listener's own Interactive() check still applies.
  engine::ExecuteOn<H>(object, [&](H& h) { call(h, *e); });
}

}  // namespace

// Lets scripts trigger a click without holding an AutoClick; when the canvas lookup fails, nothing
// is sent.
void AutoClick::DO_AUTO_TRIGGER(engine::GameObject* object) {
  if (auto* a = CanvasAutoClick()) a->AutoTrigger(object);
}
void AutoClick::DO_AUTO_TRIGGER_DOWN(engine::GameObject* object) {
  if (auto* a = CanvasAutoClick()) a->AutoTriggerDown(object);
}
void AutoClick::DO_AUTO_TRIGGER_UP(engine::GameObject* object) {
  if (auto* a = CanvasAutoClick()) a->AutoTriggerUp(object);
}

// Sends the click alone, with no down or up around it, so onDown and onUp callbacks do not run.
void AutoClick::AutoTrigger(engine::GameObject* object) {
  Synthesize<engine::IPointerClickHandler>(object, [](auto& h, auto& e) { h.OnPointerClick(e); });
}
void AutoClick::AutoTriggerDown(engine::GameObject* object) {
  Synthesize<engine::IPointerDownHandler>(object, [](auto& h, auto& e) { h.OnPointerDown(e); });
}
void AutoClick::AutoTriggerUp(engine::GameObject* object) {
  Synthesize<engine::IPointerUpHandler>(object, [](auto& h, auto& e) { h.OnPointerUp(e); });
}

// Lifts a control above its surroundings by giving it a Canvas with its own sorting, or takes that
// Canvas away again. A null control is ignored.
void AutoClick::HighLightControl(bool will_highlight, engine::GameObject* control) {
  if (!control) return;
  if (will_highlight) {
    auto* canvas = control->GetComponent<engine::Canvas>();
    if (!canvas) canvas = control->AddComponent<engine::Canvas>();
    // Without this the canvas would keep its parent's sorting, and the layer and order below would
    // have no effect.
    canvas->overrideSorting = true;
    canvas->sortingLayerName = "Card";
    canvas->sortingOrder = 1000;
    return;
  }
  if (auto* canvas = control->GetComponent<engine::Canvas>()) {
    // Drawn and hit as part of its parent's canvas from now on; the component goes at the frame's end.
    canvas->overrideSorting = false;
    // Destroy acts only at the end of the frame, so the canvas is switched off first to have the
    // change show at once.
    canvas->set_enabled(false);
    control->world().Destroy(canvas);
  }
}

void AutoClick::Reflect(engine::ClassBuilder<AutoClick>& c) {
  c.StaticMethod("DO_AUTO_TRIGGER", &AutoClick::DO_AUTO_TRIGGER);
  c.StaticMethod("DO_AUTO_TRIGGER_DOWN", &AutoClick::DO_AUTO_TRIGGER_DOWN);
  c.StaticMethod("DO_AUTO_TRIGGER_UP", &AutoClick::DO_AUTO_TRIGGER_UP);
  c.Method("AutoTrigger", &AutoClick::AutoTrigger);
  c.Method("AutoTriggerDown", &AutoClick::AutoTriggerDown);
  c.Method("AutoTriggerUp", &AutoClick::AutoTriggerUp);
  c.StaticMethod("HighLightControl", &AutoClick::HighLightControl);
}

// Announces the press by name alone; the object and the pointer data are not passed on to those
// who handle the event.
void PropMask::OnPointerDown(engine::PointerEventData&) { EventManager::Send("TOUCHEVENT_DOWN"); }

}  // namespace Kelmora
