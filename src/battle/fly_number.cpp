/*
 * Takes one number from launch to end. Every launch goes through Fly, which starts an animator
 * state; the burst and critical kinds then add a coroutine that moves the object. Update watches
 * the clip's time, raises Finish and stops the coroutines, so the motion relies on Update to end
 * it. Before reuse, Reset restores the looks, while Finish is cleared when the component is
 * enabled again.
 */
#include "battle/fly_number.h"

#include "battle/battle_util.h"
#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(FlyNumber, "Kelmora.FlyNumber")

namespace {
// Gives null when the child is missing, so callers check the result and a number without shadows
// still flies.
engine::Transform* Shadow(engine::GameObject* go, const char* name) {
  auto* s = battle::ChildNamed(go, name);
  return s ? s->transform() : nullptr;
}
}  // namespace

void FlyNumber::Awake() {
  _animator = engine::Handle<engine::Animator>(GetComponent<engine::Animator>());
  if (auto* n = battle::ChildNamed(gameObject(), "Number"))
    _text = engine::Handle<engine::Text>(n->GetComponent<engine::Text>());
  // Must be read before any SetSize call, because Reset goes back to this value.
  if (_text) _origin_size = static_cast<float>(_text->fontSize);
}

// Returns false without an animator, and the callers then start no motion and set no flag.
bool FlyNumber::Fly(const std::string& state) {
  if (!_animator) return false;
  // Update leaves the speed at 0 when a number ends; without this line a reused number would stay
  // frozen.
  _animator->speed = 1;
  _animator->Play(state, 0, 0);
  return true;
}

void FlyNumber::FlyBuff() {
  if (Fly("Fly_Buff")) _playingBuff = true;
}

void FlyNumber::FlyWithBurst(const std::string& state, bool left) {
  if (Fly(state)) StartCoroutine(BurstMotion(left));
}

void FlyNumber::FlyCrit(bool left) {
  if (Fly("Fly_Crit")) StartCoroutine(CritMotion(left));
}

// Adds to the current world position, so the object must be placed anew before each launch or the
// shifts pile up. With left set, (2, 1, 0) becomes (2.5, 2.2, 0).
void FlyNumber::Offset(bool left) {
  transform()->set_position(transform()->position() + engine::Vector3{left ? 0.5f : -0.5f, 1.2f, 0});
}

engine::Task FlyNumber::BurstMotion(bool left) {
  Offset(left);
  // The state's time is read once: the rise goes on until the end detection stops it.
  const float n = _animator ? _animator->GetCurrentNormalizedTime(0) : 1;
  while (n < 1) {
    // Adding the frame time to y makes a rise of one unit per second at any frame rate.
    transform()->set_position(transform()->position() +
                              engine::Vector3{0, static_cast<float>(world().time().deltaTime), 0});
    co_await engine::NextFrame();
  }
}

engine::Task FlyNumber::CritMotion(bool left) {
  auto* s2 = Shadow(gameObject(), "shadow2");
  auto* s1 = Shadow(gameObject(), "shadow1");
  // Reset keeps the shadows at scale 0; only the critical kind brings them to full size.
  if (s2) s2->set_localScale({1, 1, 1});
  if (s1) s1->set_localScale({1, 1, 1});
  Offset(left);
  const float n = _animator ? _animator->GetCurrentNormalizedTime(0) : 1;
  while (n < 1) {
    engine::Vector3 p =
        transform()->position() + engine::Vector3{0, static_cast<float>(world().time().deltaTime), 0};
    // The number moves before its shadows: they are its children, and moving it afterwards would
    // drag them along.
    transform()->set_position(p);
    engine::Vector3 r{battle::RandomRange(-_force, _force), battle::RandomRange(-_force, _force),
                      battle::RandomRange(-_force, _force)};
    const float k = 1 - n;
    // The shadows sit at mirrored offsets around the number. With r.x = 0.1 and k = 1 they stand
    // 0.1 to either side of it.
    if (s2) s2->set_position(p + r * k);
    if (s1) s1->set_position(p - r * k);
    co_await engine::NextFrame();
  }
}

void FlyNumber::SetSize(int size) {
  if (_text) _text->fontSize = size;
}

// Leaves Finish and the animator's speed alone; OnEnable and Fly restore those.
void FlyNumber::Reset() {
  if (_text) _text->fontSize = static_cast<int>(_origin_size);
  _playingBuff = false;
  for (const char* name : {"shadow1", "shadow2"})
    if (auto* s = Shadow(gameObject(), name)) s->set_localScale({0, 0, 0});
  if (_number)
    if (auto* t = _number->GetComponent<engine::Text>()) t->color = {1, 1, 1, 1};
  // Hides every style, so whoever launches the number next has to activate the one it wants.
  for (auto* style : {&_number, &_number_mofa, &_number_zhiliao, &_number_wushuxing, &_number_wuli, &_tip})
    if (*style) (*style)->SetActive(false);
  transform()->set_localScale({1, 1, 1});
  if (auto* g = GetComponent<engine::CanvasGroup>()) g->alpha = 1;
}

void FlyNumber::Update() {
  if (!_animator || _animator->GetCurrentStateName(0).empty()) return;
  if (_animator->GetCurrentNormalizedTime(0) < kEndTime) return;
  // The halted clip stays past the threshold, so this block runs again on each Update until the
  // next launch. Whatever is added here must bear being repeated.
  Finish = true;
  if (_group) _group->alpha = 0;
  _animator->speed = 0;
  StopAllCoroutines();
  _playingBuff = false;
}

void FlyNumber::Reflect(engine::ClassBuilder<FlyNumber>& c) {
  c.Field("_force", &FlyNumber::_force);
  c.Field("_animator", &FlyNumber::_animator);
  c.Field("_text", &FlyNumber::_text);
  c.Field("_playingBuff", &FlyNumber::_playingBuff);
  c.Field("_origin_size", &FlyNumber::_origin_size);
  c.Field("_number", &FlyNumber::_number);
  c.Field("_number_mofa", &FlyNumber::_number_mofa);
  c.Field("_number_zhiliao", &FlyNumber::_number_zhiliao);
  c.Field("_number_wushuxing", &FlyNumber::_number_wushuxing);
  c.Field("_number_wuli", &FlyNumber::_number_wuli);
  c.Field("_tip", &FlyNumber::_tip);
  c.Field("_group", &FlyNumber::_group);
  c.Field("Finish", &FlyNumber::Finish);
  c.Method("Reset", &FlyNumber::Reset);
  c.Method("FlyStraight", &FlyNumber::FlyStraight);
  c.Method("FlyBurst", &FlyNumber::FlyBurst);
  c.Method("FlyPhysics", &FlyNumber::FlyPhysics);
  c.Method("FlyMagic", &FlyNumber::FlyMagic);
  c.Method("FlyNormal", &FlyNumber::FlyNormal);
  c.Method("FlyHeal", &FlyNumber::FlyHeal);
  c.Method("FlyCrit", &FlyNumber::FlyCrit);
  c.Method("SetSize", &FlyNumber::SetSize);
  c.Method("FlyBuff", &FlyNumber::FlyBuff);
}

}  // namespace Kelmora
