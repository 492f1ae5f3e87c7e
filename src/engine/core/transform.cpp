/*
 * Keeps the scene tree linked and converts between local and world space. Only local position,
 * rotation and scale are stored: world getters recurse up through parent_, and world setters
 * convert the value back through the parent, so moving a parent needs no update of its children. A
 * transform with a parent_ sits in that parent's children_; one without is held by the world as a
 * root. DetachFromParent takes it out of whichever holds it before SetParent links it again.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(Transform, "engine.Transform")

void Transform::DetachFromParent() {
  MarkSceneChanged();
  if (parent_) {
    // Searched from the back: a parent's destruction takes its children last first.
    auto& sib = parent_->children_;
    auto it = std::find(sib.rbegin(), sib.rend(), this);
    // base() of a reverse iterator points one past its element, so the iterator is advanced first
    // to erase the element itself.
    if (it != sib.rend()) sib.erase(std::next(it).base());
    parent_ = nullptr;
  } else {
    gameObject()->world().RemoveRoot(gameObject());
  }
}

void Transform::SetParent(Transform* parent, bool keep_world) {
  // A parent that is this transform or lies below it is refused: it would close a cycle, and the
  // upward walks would not end.
  if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) return;
  // Read while the old parent is still linked; after the detach these would be composed without
  // it.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  DetachFromParent();
  parent_ = parent;
  if (parent)
    parent->children_.push_back(this);
  else
    gameObject()->world().AddRoot(gameObject());
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
    Vector3 ps = parent ? parent->lossyScale() : Vector3::One();
    auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
    // World scale is a per-axis product, so the local scale is the quotient: world 6 under a
    // parent of 2 gives 3. An axis where the parent's scale is 0 gets 0 instead of a division by
    // zero.
    local_scale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
  }
  MarkSceneChanged();
  gameObject()->UpdateActiveInHierarchy();
}

Transform* Transform::GetChild(int index) const {
  return index >= 0 && index < childCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

int Transform::GetSiblingIndex() const {
  const auto& sib = parent_ ? parent_->children_ : std::vector<Transform*>{};
  if (!parent_) {
    const auto& roots = gameObject()->world().roots();
    auto it = std::find(roots.begin(), roots.end(), gameObject());
    // A root that is not in the list, such as a hidden one, reports 0.
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
  }
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// Has no effect on a root, whose place is kept by the world and not by a parent.
void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  MarkSceneChanged();
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after the removal, so the limit is the number of other siblings: with four children,
  // index 4 becomes 3, the last place.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

// Follows the first child that matches each part and does not go back to a later child of the same
// name when the rest fails. An empty path returns this transform, and "a/" finds the same as "a".
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

// A transform counts as its own child, which SetParent relies on; a null other gives false.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}

void Transform::set_rotation(Quaternion q) {
  // World rotation is parent * local, so the parent's inverse goes on the left to get the local
  // part back.
  Set(local_rotation_, parent_ ? parent_->rotation().Inverse() * q : q);
}

// Multiplies axis by axis and leaves rotation out, so it is only approximate below a rotated
// parent with uneven scale.
Vector3 Transform::lossyScale() const {
  return parent_ ? Scale(parent_->lossyScale(), local_scale_) : local_scale_;
}

// Scales, rotates, then moves, one level at a time up to the root. Without rotation, local (1, 0,
// 0) under a parent at (10, 0, 0) with scale 2 becomes (12, 0, 0).
Vector3 Transform::TransformPoint(Vector3 p) const {
  Vector3 v = local_rotation_ * Scale(p, local_scale_) + local_position_;
  return parent_ ? parent_->TransformPoint(v) : v;
}

// Undoes TransformPoint in reverse: the ancestors first from the root down, then this level's
// move, rotation and scale. An axis with scale 0 cannot be inverted and gives 0.
Vector3 Transform::InverseTransformPoint(Vector3 w) const {
  Vector3 v = parent_ ? parent_->InverseTransformPoint(w) : w;
  v = local_rotation_.Inverse() * (v - local_position_);
  auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
  return {div(v.x, local_scale_.x), div(v.y, local_scale_.y), div(v.z, local_scale_.z)};
}

Vector3 Transform::position() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Transform::set_position(Vector3 p) {
  Set(local_position_, parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::Reflect(ClassBuilder<Transform>& c) {
  c.Property("parent", [](Transform& t) { return t.parent(); });
  // A nil third argument means true, matching the default of the C++ method.
  c.MethodFn("SetParent",
             [](Transform& t, Transform* p, Value keep) { t.SetParent(p, keep.is_nil() || keep.AsBool()); });
  c.Property("childCount", &Transform::childCount);
  c.Method("GetChild", &Transform::GetChild).Hot();
  c.Method("GetSiblingIndex", &Transform::GetSiblingIndex).Hot();
  c.Method("SetSiblingIndex", &Transform::SetSiblingIndex);
  c.Method("SetAsFirstSibling", &Transform::SetAsFirstSibling);
  c.Method("SetAsLastSibling", &Transform::SetAsLastSibling);
  c.MethodFn("Find", [](Transform& t, std::string path) { return t.Find(path); });
  c.Property("localPosition", &Transform::localPosition, &Transform::set_localPosition).Hot();
  c.Property("localRotation", &Transform::localRotation, &Transform::set_localRotation).Hot();
  c.Property("localScale", &Transform::localScale, &Transform::set_localScale).Hot();
  c.Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles).Hot();
  c.Property("position", &Transform::position, &Transform::set_position).Hot();
  c.Property("rotation", &Transform::rotation, &Transform::set_rotation).Hot();
  c.Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles).Hot();
  c.Property("lossyScale", &Transform::lossyScale).Hot();
}

}  // namespace engine
