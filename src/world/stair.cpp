/*
 * Scrolls a queue of steps to the left and, on request, splits a run of them into a rising and a
 * falling branch, of which one is kept. While rolling, the controller places the steps itself;
 * otherwise it gives a step a next state and a target height, and the step's own Update carries it
 * there frame by frame. ToChoose needs ToDivide before it, as it works on the handles stored
 * there. ToFull, ToDivide and ToChoose share one countdown, whose end sends STAIR_STATE_FINISH.
 */
#include "world/stair.h"

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(Stair, "Kelmora.Stair")
ENGINE_DEFINE_TYPE(StairController, "Kelmora.StairController")

namespace {
float FrameTime(const engine::Component& c) { return static_cast<float>(c.world().time().deltaTime); }

void SetLocalX(engine::Transform* t, float x) {
  auto p = t->localPosition();
  p.x = x;
  t->set_localPosition(p);
}
void SetLocalY(engine::Transform* t, float y) {
  auto p = t->localPosition();
  p.y = y;
  t->set_localPosition(p);
}
}  // namespace

void Stair::Awake() { _Renderer = GetComponent<engine::SpriteRenderer>(); }

void Stair::SetOpacity(float o) {
  if (auto* r = _Renderer.get()) r->color.a = o;
}

float Stair::Opacity() const {
  auto* r = _Renderer.get();
  return r ? r->color.a : 1;
}

// Setting both states to ROLLING makes Update return at once, so the controller alone places a
// scrolling step. It also overwrites a pending state, so rolling has to stop before SetFull can
// take effect.
void Stair::Roll() {
  _Next = _Current = STAIR_STATE::ROLLING;
  SetLocalX(transform(), transform()->localPosition().x - ROLL_X_SPEED * FrameTime(*this));
}

// IsFull outlasts the move: Rolling leaves the height and opacity of such a step alone until it
// wraps round to the right, where the flag is cleared.
void Stair::SetFull() {
  MOVE_Y_SPEED = 15;
  _Next = STAIR_STATE::FULL;
  _DEST_Y = MIDDLE_Y;
  SetOpacity(1);
  IsFull = true;
}

void Stair::SetMiddle() {
  MOVE_Y_SPEED = 15;
  _Next = STAIR_STATE::MIDDLE;
  _DEST_Y = MIDDLE_Y;
  SetOpacity(1);
}

// The target counts from MIDDLE_Y, not from the present height: with the defaults, level 1 gives
// -4.18 + 0.3 = -3.88.
void Stair::SetUp(int level) {
  MOVE_Y_SPEED = 5;
  _Next = STAIR_STATE::UP;
  _DEST_Y = MIDDLE_Y + MOVE_Y * static_cast<float>(level);
}

// The level is signed and ToDivide passes it negative: -1 gives -4.48. The speed is left alone, so
// a copy falls at the speed it took over from its source.
void Stair::SetDown(int level) {
  _Next = STAIR_STATE::DOWN;
  _DEST_Y = MIDDLE_Y + MOVE_Y * static_cast<float>(level);
}

void Stair::SetCollapse(bool) {
  _Next = STAIR_STATE::COLLAPSE;
  _DEST_Y = MIDDLE_Y;
}

void Stair::Init(STAIR_TYPE type, int index) {
  ColorType = type;
  _Index = index;
}

void Stair::Update() {
  float dt = FrameTime(*this);
  if (_Next == STAIR_STATE::ROLLING) return;
  if (_Next == STAIR_STATE::COLLAPSE) {
    // Opacity falls by 2 a second, so a fully opaque step is gone after half a second.
    float a = Opacity() - 2 * dt;
    SetOpacity(a);
    if (a <= 0) world().Destroy(gameObject());
    return;
  }
  // Movement depends on the states differing, not the heights: a new height given with the state
  // already reached moves nothing.
  if (_Next == _Current) return;
  float y = transform()->localPosition().y;
  float step = MOVE_Y_SPEED * dt;
  // Landing exactly once the rest fits into one frame keeps the step from swinging around its
  // target. At speed 5 and a frame of 0.04 s, a rise from -4.18 to -3.88 first reaches -3.98; the
  // 0.1 left is below 0.2, so the next frame lands.
  if (std::fabs(y - _DEST_Y) <= step) {
    SetLocalY(transform(), _DEST_Y);
    _Current = _Next;
  } else {
    SetLocalY(transform(), y + (_DEST_Y > y ? step : -step));
  }
}

void Stair::Reflect(engine::ClassBuilder<Stair>& c) {
  c.Field("MOVE_Y", &Stair::MOVE_Y);
  c.Field("MOVE_Y_SPEED", &Stair::MOVE_Y_SPEED);
  c.Field("ROLL_X_SPEED", &Stair::ROLL_X_SPEED);
  c.Field("MIDDLE_Y", &Stair::MIDDLE_Y);
  c.Field("_DEST_Y", &Stair::_DEST_Y);
  c.Field("IsFull", &Stair::IsFull);
  c.Field("ColorType", &Stair::ColorType);
  c.Field("_Next", &Stair::_Next);
  c.Field("_Current", &Stair::_Current);
  c.Field("_Index", &Stair::_Index);
}

// Stack has to be filled from left to right, because Rolling takes wrapped steps off the front of
// the queue built from it. ToDivide and ToChoose index both part lists up to MOVE_COUNT, so that
// must not grow afterwards.
void StairController::Awake() {
  MoveParts.assign(MOVE_COUNT, {});
  DivideParts.assign(MOVE_COUNT, {});
  StackQueue.clear();
  for (size_t i = 0; i < Stack.size(); ++i) {
    Stair* s = Stack[i].get();
    // An empty slot gets no holder but still uses up its index, so the colours keep following the
    // place in Stack.
    if (!s) continue;
    s->Init(i % 2 == 0 ? Stair::STAIR_TYPE::White : Stair::STAIR_TYPE::Black, static_cast<int>(i));
    StackQueue.push_back(std::make_shared<STContain>(STContain{Stack[i]}));
  }
}

void StairController::Update() {
  float dt = FrameTime(*this);
  if (_CurrentDuration > 0) {
    _CurrentDuration -= dt;
    if (_CurrentDuration <= 0) {
      engine::Log::Error("DS ==> CURRENT DURATION FINISH STATE");
      EventManager::Send("STAIR_STATE_FINISH");
      _CurrentDuration = 0;
    }
  }
  if (_rolling) Rolling();
  if (TestRoll) Rolling();
  if (TestFull) {
    TestFull = false;
    // ToFull stops only _rolling. Left set, TestRoll would roll again on the next frame and
    // overwrite the FULL state.
    TestRoll = false;
    ToFull();
  }
  if (TestDivide) {
    TestDivide = false;
    ToDivide();
  }
  if (TestChooseDown) {
    TestChooseDown = false;
    ToChoose(false);
  } else if (TestChooseUp) {
    TestChooseUp = false;
    ToChoose(true);
  }
}

void StairController::Rolling() {
  for (auto& holder : StackQueue) {
    Stair* s = holder->Stair.get();
    if (!s) continue;
    s->Roll();
    auto* t = s->transform();
    float x = t->localPosition().x;
    if (!s->IsFull) {
      if (x > kSinkFrom) {
        // The further right a step is, the lower and fainter: at x = 11.4, d is 10.5, the height
        // -14.68 and the opacity 0.5 cubed, 0.125.
        float d = x - kSinkFrom;
        SetLocalY(t, -4.18f - d);
        s->SetOpacity(std::pow(1 - d / 21, 3.0f));
      } else {
        SetLocalY(t, -4.18f);
        s->SetOpacity(1);
      }
    }
    if (x <= kWrapAt) {
      // Adding a span instead of setting a fixed x keeps the overshoot, and with it the spacing:
      // -11.1 becomes -11.1 + 1.62 + 33.84 = 24.36.
      SetLocalX(t, x + Offset + kWrapSpan);
      s->IsFull = false;
      Switcher.push_back(holder);
    }
  }
  // The queue changes only after the loop above, whose iterators a push or pop would invalidate.
  // Steps are popped by number, not by identity, which relies on the leftmost ones standing at the
  // front.
  for (size_t i = 0; i < Switcher.size() && !StackQueue.empty(); ++i) StackQueue.pop_front();
  for (auto& h : Switcher) StackQueue.push_back(h);
  Switcher.clear();
}

void StairController::ToRoll() { _rolling = true; }

void StairController::ToFull() {
  _rolling = false;
  _CurrentDuration = DURATION;
  engine::Log::Error("DS ==> TO FULL");
  for (size_t i = 0; i < StackQueue.size(); ++i) {
    int pos = static_cast<int>(i);
    if (pos > MOVE_OFFSET && pos < MOVE_OFFSET + MOVE_COUNT)
      if (Stair* s = StackQueue[i]->Stair.get()) s->SetFull();
  }
}

Stair* StairController::CopyStep(Stair& from) {
  auto* src = from.gameObject();
  auto* go = world().CreateGameObject(src->name(), src->transform()->parent());
  auto* t = go->transform();
  t->set_localPosition(src->transform()->localPosition());
  t->set_localRotation(src->transform()->localRotation());
  t->set_localScale(src->transform()->localScale());
  // The renderer is added before the Stair so that Stair::Awake can find it. _Renderer itself is
  // not copied below, or fading the copy would fade its source.
  if (auto* r = from._Renderer.get()) {
    auto* copy = go->AddComponent<engine::SpriteRenderer>();
    copy->sprite = r->sprite;
    copy->color = r->color;
    copy->flipX = r->flipX;
    copy->flipY = r->flipY;
    copy->sortingLayerName = r->sortingLayerName;
    copy->sortingOrder = r->sortingOrder;
    copy->drawMode = r->drawMode;
    copy->size = r->size;
    copy->set_sharedMaterial(r->sharedMaterial());
    if (auto* block = r->propertyBlock()) copy->SetPropertyBlock(block);
  }
  auto* s = go->AddComponent<Stair>();
  s->MOVE_Y = from.MOVE_Y;
  s->MOVE_Y_SPEED = from.MOVE_Y_SPEED;
  s->ROLL_X_SPEED = from.ROLL_X_SPEED;
  s->MIDDLE_Y = from.MIDDLE_Y;
  s->_DEST_Y = from._DEST_Y;
  s->IsFull = from.IsFull;
  s->ColorType = from.ColorType;
  s->_Next = from._Next;
  s->_Current = from._Current;
  s->_Index = from._Index;
  return s;
}

// With the defaults this takes queue positions 5 to 11. The originals rise and the copies fall,
// fanning out with k: k = 0 heads for -3.88 and -4.48, k = 6 for -2.08 and -6.28.
void StairController::ToDivide() {
  _CurrentDuration = DURATION;
  for (int k = 0; k < MOVE_COUNT; ++k) {
    size_t at = static_cast<size_t>(MOVE_OFFSET + k);
    MoveParts[k] = at < StackQueue.size() ? StackQueue[at]->Stair : engine::Handle<Stair>();
  }
  for (int k = 0; k < MOVE_COUNT; ++k) {
    Stair* step = MoveParts[k].get();
    if (!step) continue;
    // Copied before SetUp, so the copy starts from the state and speed the source had until now.
    Stair* copy = CopyStep(*step);
    auto p = copy->transform()->localPosition();
    p.z -= 1.8f;
    copy->transform()->set_localPosition(p);
    copy->SetDown(-(k + 1));
    DivideParts[k] = engine::Handle<Stair>(copy);
    step->SetUp(k + 1);
  }
}

// Either way MoveParts ends up with the kept branch and DivideParts with the collapsing one. Going
// up needs no exchange, since the originals are already in the queue. The collapsing steps are
// then outside the queue, so Rolling cannot reset their state.
void StairController::ToChoose(bool is_up) {
  _CurrentDuration = DURATION;
  if (!is_up) {
    for (int k = 0; k < MOVE_COUNT; ++k) {
      Stair* step = MoveParts[k].get();
      Stair* copy = DivideParts[k].get();
      if (!step || !copy) continue;
      // Stack and the queue must take the copy while DivideParts[k] still names it; the exchange
      // at the end of this loop overwrites that slot.
      for (auto& slot : Stack)
        if (slot.get() == step) slot = DivideParts[k];
      for (auto& holder : StackQueue)
        if (holder->Stair.get() == step) {
          holder->Stair = DivideParts[k];
          engine::Log::Info(" FOUND ===> " + copy->name());
        }
      auto p = copy->transform()->localPosition();
      p.z = 0;
      copy->transform()->set_localPosition(p);
      DivideParts[k] = MoveParts[k];
      MoveParts[k] = engine::Handle<Stair>(copy);
    }
  }
  for (int k = 0; k < MOVE_COUNT; ++k) {
    if (Stair* d = DivideParts[k].get()) d->SetCollapse(is_up);
    if (Stair* m = MoveParts[k].get()) m->SetMiddle();
  }
}

void StairController::Reflect(engine::ClassBuilder<StairController>& c) {
  c.Field("TestFull", &StairController::TestFull);
  c.Field("TestRoll", &StairController::TestRoll);
  c.Field("TestDivide", &StairController::TestDivide);
  c.Field("TestChooseUp", &StairController::TestChooseUp);
  c.Field("TestChooseDown", &StairController::TestChooseDown);
  c.Field("DURATION", &StairController::DURATION);
  c.Field("Stack", &StairController::Stack);
  c.Field("MoveParts", &StairController::MoveParts);
  c.Field("DivideParts", &StairController::DivideParts);
  c.Field("Offset", &StairController::Offset);
  c.Field("MOVE_OFFSET", &StairController::MOVE_OFFSET);
  c.Field("MOVE_COUNT", &StairController::MOVE_COUNT);
  c.Method("ToRoll", &StairController::ToRoll);
  c.Method("ToFull", &StairController::ToFull);
  c.Method("ToDivide", &StairController::ToDivide);
  c.Method("ToChoose", &StairController::ToChoose);
}

}  // namespace Kelmora
