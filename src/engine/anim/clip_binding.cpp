/*
 * Connects a clip to one object tree and plays it there. Bind resolves the paths and fields of the
 * clip once into lists of targets, warning about and skipping what it can't find; Apply then
 * evaluates those targets at a clip time and writes the values without searching again. FireEvents
 * works apart from the pose: CrossedEvents picks the events in a span of playing time, and
 * matching methods on the root's components are called. Targets point into the bound clip, so it
 * has to stay held while they exist.
 */
#include "engine/anim/clip_binding.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"

namespace engine {

// Collects events in the span after `from` up to and including `to`, in playing order, so
// adjoining spans don't fire an event twice. `include_from` adds an event exactly at the start.
// Playing backwards yields none. The pointers refer to clip.events and need the clip alive.
void CrossedEvents(const AnimationClip& clip, double from, double to, bool include_from,
                   std::vector<const ClipEvent*>& out) {
  out.clear();
  if (clip.events.empty() || to < from) return;
  auto take = [&](double base, double lo, double hi) {
    for (const ClipEvent& e : clip.events) {
      double at = base + e.time;
      if ((at > lo || (include_from && at == from)) && at <= hi) out.push_back(&e);
    }
  };
  double length = clip.length;
  if (!clip.loop || length <= 0) {
    // Capping at the length lets a step past the end still reach an event at the end: with length
    // 2, a step from 1.9 to 5 fires an event at 2, and a later one starting at 5 fires nothing.
    take(0, from, std::min(to, std::max(length, 0.0)));
    return;
  }
  // Passes are counted from 0. With length 1, a step from 0.9 to 1.3 covers passes 0 and 1; an
  // event at 0.25 falls on 0.25 and 1.25, and only the second lies in the span.
  auto first = static_cast<int64_t>(std::floor(from / length));
  auto last = static_cast<int64_t>(std::floor(to / length));
  // A huge step fires the last passes only: what a long freeze would have shown last.
  if (last - first >= kMaxEventPasses) first = last - kMaxEventPasses + 1;
  for (int64_t pass = first; pass <= last; ++pass) take(double(pass) * length, from, to);
}

// Replaces any earlier binding. A null clip or root leaves no targets, so Apply and FireEvents
// then do nothing.
void ClipBinding::Bind(std::shared_ptr<const AnimationClip> clip, GameObject* root) {
  Reset();
  clip_ = std::move(clip);
  root_ = root;
  if (!clip_ || !root) return;
  auto find = [&](const std::string& path) -> GameObject* {
    if (path.empty()) return root;
    Transform* t = root->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
  };
  auto missing = [&](const std::string& path, const char* what) {
    Log::WarningF("Clip '{}' on '{}': '{}' has no {}; that curve is skipped", clip_->name(), root->name(),
                  path.empty() ? root->name() : path, what);
  };
  std::vector<std::shared_ptr<Material>> copies;  // made by this bind: several curves share one
  for (const ClipCurve& c : clip_->curves) {
    GameObject* go = find(c.path);
    if (!go) {
      missing(c.path, "such child");
      continue;
    }
    Target t;
    // Points into the clip's own curve list, which is not copied; clip_ keeps it alive.
    t.curve = &c.curve;
    t.field = c.field;
    auto in = [&](ClipField a, ClipField b) { return c.field >= a && c.field <= b; };
    if (in(ClipField::PositionX, ClipField::ScaleZ)) {
      t.sink = Sink::Transform;
      t.object = go->transform();
    } else if (in(ClipField::AnchoredX, ClipField::AnchoredY)) {
      t.sink = Sink::Rect;
      t.object = go->GetComponent<RectTransform>();
      if (!t.object) missing(c.path, "RectTransform");
    } else if (c.field == ClipField::Active) {
      t.sink = Sink::Object;
      t.object = go;
    } else if (in(ClipField::ColorR, ClipField::ColorA)) {
      // A Graphic wins over a sprite renderer when the object has both; the material lookup below
      // goes the other way round.
      if (auto* g = go->GetComponent<Graphic>()) {
        t.sink = Sink::Graphic;
        t.object = g;
      } else if (auto* r = go->GetComponent<SpriteRenderer>()) {
        t.sink = Sink::Renderer;
        t.object = r;
      } else {
        missing(c.path, "image, text or sprite renderer");
      }
    } else if (c.field == ClipField::GroupAlpha) {
      t.sink = Sink::Group;
      t.object = go->GetComponent<CanvasGroup>();
      if (!t.object) missing(c.path, "CanvasGroup");
    } else if (in(ClipField::MaterialFloat, ClipField::MaterialColorA)) {
      t.sink = Sink::Material;
      t.property_id = Shader::PropertyToID(c.property);
      // The object's own copy, so the shared material of other objects stays as it is.
      if (auto* r = go->GetComponent<SpriteRenderer>()) {
        t.material = r->material();
      } else if (auto* g = go->GetComponent<Graphic>(); g && g->material) {
        // A use count of 1 means nobody else shares the material, so it can be written directly. A
        // copy made earlier in this bind is also held by `copies` and counts as shared; the search
        // stops a second curve from cloning it again.
        if (g->material.use_count() > 1 &&
            std::find(copies.begin(), copies.end(), g->material) == copies.end()) {
          g->material = g->material->Clone();
          copies.push_back(g->material);
        }
        t.material = g->material;
      }
      if (!t.material)
        missing(c.path, "material");
      else
        t.object = go;
    } else {
      t.sink = Sink::Field;
      Component* comp = go->GetComponent(c.component);
      const FieldInfo* f = comp ? comp->GetType().FindField(c.property) : nullptr;
      // The current value is read to learn the field's type, because reading the clip only proved
      // that the field exists and can be set.
      if (!f || !f->get || !f->set || !f->get(comp).is_number()) {
        missing(c.path, (c.component + " with a number field '" + c.property + "'").c_str());
        continue;
      }
      t.object = comp;
      t.component_field = f;
    }
    // Targets keep the order of the curves, which lets WriteTransform join neighbours and makes a
    // later curve on the same field win.
    if (t.object) targets_.push_back(std::move(t));
  }
  for (const SpriteTrack& s : clip_->sprites) {
    GameObject* go = find(s.path);
    if (!go) {
      missing(s.path, "such child");
      continue;
    }
    SpriteTarget t{&s, {}, false};
    if (auto* img = go->GetComponent<Image>()) {
      t.object = img;
      t.image = true;
    } else if (auto* r = go->GetComponent<SpriteRenderer>()) {
      t.object = r;
    } else {
      missing(s.path, "image or sprite renderer");
      continue;
    }
    sprites_.push_back(std::move(t));
  }
}

void ClipBinding::Write(Target& t, float v) {
  Object* o = t.object.get();
  if (!o) return;
  switch (t.sink) {
    case Sink::Transform:
      break;  // written by WriteTransform
    case Sink::Rect: {
      auto* rt = static_cast<RectTransform*>(o);
      Vector2 p = rt->anchoredPosition();
      (t.field == ClipField::AnchoredX ? p.x : p.y) = v;
      rt->set_anchoredPosition(p);
      break;
    }
    case Sink::Object: {
      auto* go = static_cast<GameObject*>(o);
      // SetActive is called only on a real change, not on every frame.
      if (go->activeSelf() != (v >= 0.5f)) go->SetActive(v >= 0.5f);
      break;
    }
    case Sink::Graphic:
    case Sink::Renderer: {
      // Indexing from c.r relies on r, g, b and a lying next to each other as floats, in the order
      // of the enumerators: ColorB is 2 past ColorR and reaches b.
      Color& c =
          t.sink == Sink::Graphic ? static_cast<Graphic*>(o)->color : static_cast<SpriteRenderer*>(o)->color;
      (&c.r)[static_cast<int>(t.field) - static_cast<int>(ClipField::ColorR)] = v;
      break;
    }
    case Sink::Group:
      static_cast<CanvasGroup*>(o)->alpha = v;
      break;
    case Sink::Material:
      if (t.field == ClipField::MaterialFloat) {
        t.material->SetFloat(t.property_id, v);
      } else {
        // The whole colour is read back first, so channels without a curve keep their values.
        Color c = t.material->GetColor(t.property_id);
        (&c.r)[static_cast<int>(t.field) - static_cast<int>(ClipField::MaterialColorR)] = v;
        t.material->SetColor(t.property_id, c);
      }
      break;
    case Sink::Field:
      t.component_field->set(o, Value(double{v}));
      break;
  }
}

namespace {

// Position, rotation (Euler degrees) or scale: 0, 1, 2; the component in `axis`.
int TransformFamily(ClipField f, int* axis) {
  // RotationY is 4 past PositionX, so the axis is 4 % 3 = 1 and the family 4 / 3 = 1. This needs
  // the nine enumerators to stay in a row.
  int i = static_cast<int>(f) - static_cast<int>(ClipField::PositionX);
  *axis = i % 3;
  return i / 3;
}

Vector3 ReadFamily(const Transform& t, int family) {
  return family == 0 ? t.localPosition() : family == 1 ? t.localEulerAngles() : t.localScale();
}

void WriteFamily(Transform& t, int family, Vector3 v) {
  if (family == 0)
    t.set_localPosition(v);
  else if (family == 1)
    t.set_localEulerAngles(v);
  else
    t.set_localScale(v);
}

}  // namespace

// Writes the run of targets starting at `i` that share a transform and a family, and returns the
// index after it. For position.x, position.y and scale.x of one object, the first call returns 2
// and the next 3. The vector starts from the current values, so an axis without a curve is kept.
size_t ClipBinding::WriteTransform(size_t i, float time) {
  Target& first = targets_[i];
  auto* tr = static_cast<Transform*>(first.object.get());
  int axis = 0;
  int family = TransformFamily(first.field, &axis);
  Vector3 v = tr ? ReadFamily(*tr, family) : Vector3{};
  // Curves of one vector of one transform next to each other (x, y, z) make one write.
  size_t j = i;
  for (; j < targets_.size(); ++j) {
    Target& t = targets_[j];
    // This test also sets `axis` for the write below; the call comes last, so it sees transform
    // fields only.
    if (t.sink != Sink::Transform || !(t.object == first.object) || TransformFamily(t.field, &axis) != family)
      break;
    (&v.x)[axis] = t.curve->Evaluate(time, t.hint);
  }
  if (tr) WriteFamily(*tr, family, v);
  return j;
}

// Uses `time` as given, without wrapping it for a looping clip.
void ClipBinding::Apply(float time) {
  for (size_t i = 0; i < targets_.size();) {
    Target& t = targets_[i];
    if (t.sink == Sink::Transform) {
      i = WriteTransform(i, time);
      continue;
    }
    Write(t, t.curve->Evaluate(time, t.hint));
    ++i;
  }
  for (SpriteTarget& s : sprites_) {
    Object* o = s.object.get();
    if (!o) continue;
    // Indexing is valid because a clip's tracks are read with at least one key each.
    const SpriteKey& key = s.track->keys[SpriteKeyAt(*s.track, time)];
    std::shared_ptr<Sprite>& slot =
        s.image ? static_cast<Image*>(o)->sprite : static_cast<SpriteRenderer*>(o)->sprite;
    if (slot != key.sprite) slot = key.sprite;
  }
}

void ClipBinding::FireEvents(double from, double to, bool include_from) {
  if (!clip_ || clip_->events.empty()) return;
  // Held for the calls: an event may play another clip, which rebinds this.
  std::shared_ptr<const AnimationClip> clip = clip_;
  Handle<GameObject> root = root_;
  std::vector<const ClipEvent*> crossed;
  CrossedEvents(*clip, from, to, include_from, crossed);
  for (const ClipEvent* e : crossed) {
    GameObject* go = root.get();
    // An earlier event's method may have destroyed the object; the remaining events are then
    // dropped.
    if (!go) return;
    bool received = false;
    // Copied: a method may add or remove components.
    std::vector<Handle<Component>> comps;
    for (const auto& c : go->components()) comps.emplace_back(c.get());
    for (const Handle<Component>& h : comps) {
      Component* c = h.get();
      // The method must match in name and argument count. Every component that has one is called,
      // not just the first, and a component removed by an earlier call is skipped.
      const MethodInfo* m =
          c ? c->GetType().FindMethod(e->function, static_cast<int>(e->args.size())) : nullptr;
      if (!m || m->is_static) continue;
      received = true;
      // A method that throws is logged and counts as received, so the other components and later
      // events still get their calls.
      try {
        m->call(c, e->args);
      } catch (const std::exception& ex) {
        Log::ErrorF("Clip '{}' event '{}' on '{}' failed: {}", clip->name(), e->function, go->name(),
                    ex.what());
      }
    }
    if (!received)
      Log::WarningF("Clip '{}' event '{}' at {} s: no component of '{}' has that method", clip->name(),
                    e->function, e->time, go->name());
  }
}

}  // namespace engine
