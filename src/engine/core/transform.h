/*
 * Stores one node of the scene tree as raw links to its parent and children plus a local position,
 * rotation and scale. Local setters write through Set, which marks the scene as moved only when
 * the value differs; world setters first convert into the parent's space and then do the same.
 * Euler angles are not stored but converted to and from the quaternion, so angles read back can
 * differ from those written while meaning the same rotation.
 */
#pragma once
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene_changes.h"

namespace engine {

// Position, rotation and scale relative to the parent; world values are composed on demand.
class Transform : public Component {
  ENGINE_OBJECT(Transform, Component)

 public:
  Transform* parent() const { return parent_; }
  // keep_world: keep the world position/rotation/scale (true) or the local ones (false).
  void SetParent(Transform* parent, bool keep_world = true);
  // The live list: reparenting or destroying a child edits it, so copy it before a loop that does
  // either.
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Direct child by name, or a "/"-separated path of names below this transform.
  Transform* Find(std::string_view path) const;
  Transform* root() const;
  bool IsChildOf(const Transform* other) const;

  Vector3 localPosition() const { return local_position_; }
  void set_localPosition(Vector3 p) { Set(local_position_, p); }
  Quaternion localRotation() const { return local_rotation_; }
  void set_localRotation(Quaternion q) { Set(local_rotation_, q); }
  Vector3 localScale() const { return local_scale_; }
  void set_localScale(Vector3 s) { Set(local_scale_, s); }
  Vector3 localEulerAngles() const { return local_rotation_.EulerAngles(); }
  void set_localEulerAngles(Vector3 e) { Set(local_rotation_, Quaternion::Euler(e)); }

  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 lossyScale() const;
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  // Adds delta along the parent's axes; this transform's own rotation and scale play no part.
  void Translate(Vector3 delta) { set_localPosition(local_position_ + delta); }

  static void Reflect(ClassBuilder<Transform>& c);

 private:
  friend class GameObject;
  friend class World;
  template <typename V>
  void Set(V& member, const V& v) {
    // Writing an equal value leaves the scene unmarked, so repeated identical writes do not count
    // as movement.
    if (!(member == v)) member = v, MarkSceneMoved();
  }
  void DetachFromParent();
  // Null for a root.
  Transform* parent_ = nullptr;
  // Not owned; the position in this list is the sibling index.
  std::vector<Transform*> children_;
  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::One();
};

}  // namespace engine
