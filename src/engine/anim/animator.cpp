/*
 * Plays states on numbered layers, of which layer 0 alone drives a pose. Play looks the state up,
 * in the controller for layer 0 or in the plain lists otherwise, and replaces the layer's record.
 * Update advances the layers by the frame time; for layer 0 it then applies the bound clip and
 * fires its events. Layer 0 is stored directly in the object, while the map for other layers is
 * created on first use. The query methods read these records and cope with a layer that was never
 * played.
 */
#include "engine/anim/animator.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Animator, "engine.Animator")
ENGINE_DEFINE_TYPE(AnimatorStateInfo, "engine.AnimatorStateInfo")

void AnimatorStateInfo::Reflect(ClassBuilder<AnimatorStateInfo>& c) {
  c.ReadOnlyField("name", &AnimatorStateInfo::name);
  c.ReadOnlyField("normalizedTime", &AnimatorStateInfo::normalizedTime);
  c.ReadOnlyField("length", &AnimatorStateInfo::length);
  c.ReadOnlyField("speed", &AnimatorStateInfo::speed);
  c.ReadOnlyField("loop", &AnimatorStateInfo::loop);
  c.ReadOnlyField("shortNameHash", &AnimatorStateInfo::shortNameHash);
  c.Method("IsName", &AnimatorStateInfo::IsName);
}

void Animator::Awake() {
  // The component's own default state takes precedence over the controller's; with neither,
  // nothing plays until Play is called.
  std::string first = DefaultState;
  if (first.empty() && controller) first = controller->defaultState;
  if (!first.empty()) Play(first);
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
  // The new record is built aside and stored at the end, so a state that cannot be found leaves
  // the layer playing what it played before.
  Layer entered;
  entered.state = state;
  entered.normalizedTime = normalizedTime;
  // The controller describes layer 0 only. Other layers, and animators without a controller, use
  // the States and StateLengths lists.
  if (controller && layer == 0) {
    const AnimatorStateDef* def = controller->Find(state);
    if (!def) {
      Log::WarningF("Animator on '{}': state '{}' could not be found", name(), state);
      return;
    }
    entered.length = def->length;
    entered.speed = def->speed;
    entered.loop = def->loop;
    // Rebinding on every Play: the tree may have changed since the last one.
    pose_.Bind(def->clip, gameObject());
  } else {
    // An empty States list accepts any name; the check applies only when names were given.
    if (!States.empty() && std::find(States.begin(), States.end(), state) == States.end()) {
      Log::WarningF("Animator on '{}': state '{}' could not be found", name(), state);
      return;
    }
    entered.length = StateLength(state);
    // A state from the lists has no clip, so the previous pose binding is dropped and layer 0 then
    // only keeps time.
    if (layer == 0) pose_.Reset();
  }
  if (layer == 0) {
    base_ = entered;
    has_base_ = true;
  } else {
    if (!others_) others_ = std::make_unique<std::map<int, Layer>>();
    (*others_)[layer] = entered;
  }
}

const Animator::Layer* Animator::FindLayer(int layer) const {
  // Layer 0 is never in the map, so it is answered from its own record. Null means that the layer
  // has not played anything.
  if (layer == 0) return has_base_ ? &base_ : nullptr;
  if (!others_) return nullptr;
  auto it = others_->find(layer);
  return it == others_->end() ? nullptr : &it->second;
}

std::string Animator::GetCurrentStateName(int layer) const {
  const Layer* l = FindLayer(layer);
  return l ? l->state : std::string();
}

float Animator::GetCurrentNormalizedTime(int layer) const {
  const Layer* l = FindLayer(layer);
  return l ? static_cast<float>(l->normalizedTime) : 0.0f;
}

std::shared_ptr<AnimatorStateInfo> Animator::GetCurrentAnimatorStateInfo(int layer) const {
  const Layer* l = FindLayer(layer);
  auto info = std::make_shared<AnimatorStateInfo>();
  // An unknown layer yields a default-filled info object rather than null, so a script can read
  // its fields without a check.
  if (!l) return info;
  info->name = l->state;
  info->normalizedTime = static_cast<float>(l->normalizedTime);
  info->length = l->length;
  info->speed = l->speed;
  info->loop = l->loop;
  info->shortNameHash = StateNameHash(l->state);
  return info;
}

float Animator::StateLength(const std::string& state) const {
  // The lists are paired by index: the second name takes StateLengths[1]. A missing length counts
  // as 0, and AdvanceLayer then leaves the layer's time where it is.
  auto it = std::find(States.begin(), States.end(), state);
  auto i = static_cast<size_t>(it - States.begin());
  return i < StateLengths.size() ? StateLengths[i] : 0.0f;
}

void Animator::Advance(float dt) {
  // In layer order: those below 0, layer 0, those above.
  if (!others_) {
    // A layer that an event adds during this call is first advanced in the next update, because
    // the function returns right after.
    if (has_base_) AdvanceLayer(0, base_, dt);
    return;
  }
  // An event may Play a new layer: the map's iterators stay valid.
  std::map<int, Layer>& others = *others_;
  // One iterator runs through both loops, with layer 0 between them. Layers -1, 0 and 2 are
  // advanced in that order.
  auto it = others.begin();
  for (; it != others.end() && it->first < 0; ++it) AdvanceLayer(it->first, it->second, dt);
  if (has_base_) AdvanceLayer(0, base_, dt);
  for (; it != others.end(); ++it) AdvanceLayer(it->first, it->second, dt);
}

void Animator::AdvanceLayer(int index, Layer& layer, float dt) {
  // The start time and the fresh flag are copied out first, because the step overwrites both and
  // the event call at the end needs the old values.
  double from = layer.normalizedTime;
  bool fresh = layer.fresh;
  layer.fresh = false;
  if (layer.length > 0) {
    // Time is kept as a fraction of the state's length. A step of 0.5 seconds at animator speed 1,
    // state speed 2 and length 4 adds 0.25. A looping layer grows past 1, so 2.25 means a quarter
    // into the third pass, while any other stops at 0 or 1.
    layer.normalizedTime += double(dt) * speed * layer.speed / layer.length;
    if (!layer.loop) layer.normalizedTime = std::clamp(layer.normalizedTime, 0.0, 1.0);
  }
  // Layers other than 0 end here: their time can be queried, but they move nothing.
  if (index != 0 || !pose_.clip()) return;
  double to = layer.normalizedTime;
  // Converted back to seconds, which is what the clip works in: 0.25 of a state of length 4 is 1
  // second.
  double seconds = to * layer.length;
  const AnimationClip& clip = *pose_.clip();
  // A looping state leaves the wrapping to LocalTime; any other is capped at the clip's own
  // length, which limits it even if the state's length is greater.
  pose_.Apply(layer.loop ? clip.LocalTime(seconds)
                         : static_cast<float>(std::min<double>(seconds, clip.length)));
  // Events last: one may Play another state, which replaces this layer's binding.
  if (to >= from) pose_.FireEvents(from * layer.length, seconds, fresh);
}

void Animator::Update() { Advance(static_cast<float>(world().time().deltaTime)); }

void Animator::Reflect(ClassBuilder<Animator>& c) {
  c.Field("controller", &Animator::controller);
  c.Field("DefaultState", &Animator::DefaultState);
  c.Field("States", &Animator::States);
  c.Field("StateLengths", &Animator::StateLengths);
  c.Field("speed", &Animator::speed);
  // A member function pointer does not carry default arguments, so the shorter forms are
  // registered as small functions of their own beside the full one.
  c.MethodFn("Play", [](Animator& a, const std::string& state) { a.Play(state); });
  c.MethodFn("Play", [](Animator& a, const std::string& state, int layer) { a.Play(state, layer); });
  c.Method("Play", &Animator::Play);
  c.Method("GetCurrentStateName", &Animator::GetCurrentStateName);
  c.Method("GetCurrentNormalizedTime", &Animator::GetCurrentNormalizedTime);
  c.Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo);
  c.StaticMethod("StringToHash", &Animator::StringToHash);
}

}  // namespace engine
