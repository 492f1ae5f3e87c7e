#pragma once
// A posed instance of skeleton data: each bone's local pose and world matrix, each slot's colour,
// attachment and deform, and the drawing order.
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

namespace engine::skel {

struct Bone {
  const BoneData* data = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // World = [a b; c d] * local + (worldX, worldY), in skeleton space.
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  void SetToSetupPose();
  float WorldRotationX() const;  // degrees
};

struct Slot {
  const SlotData* data = nullptr;
  Color color{1, 1, 1, 1};
  Color dark{0, 0, 0, 1};
  const Attachment* attachment = nullptr;
  std::vector<float> deform;  // offsets from the setup vertices; empty: none
  void SetToSetupPose(const class Skeleton& skeleton);
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& data() const { return *data_; }
  std::shared_ptr<const SkeletonData> shared_data() const { return data_; }
  std::vector<Bone>& bones() { return bones_; }
  const std::vector<Bone>& bones() const { return bones_; }
  std::vector<Slot>& slots() { return slots_; }
  const std::vector<Slot>& slots() const { return slots_; }
  std::vector<int>& draw_order() { return draw_order_; }
  const std::vector<int>& draw_order() const { return draw_order_; }

  Bone* FindBone(const std::string& name);
  Slot* FindSlot(const std::string& name);

  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  // Computes every bone's world matrix from the local poses, parents first.
  void UpdateWorldTransform();

  // The named skin (null: the default only); false when the skeleton has no such skin. Slots
  // take the new skin's attachment of the same name where they had one of the old.
  bool SetSkin(const std::string& name);
  const Skin* skin() const { return skin_; }
  // The slot's attachment of that name in the current skin, else in the default skin.
  const Attachment* GetAttachment(int slot, const std::string& name) const;

  float x = 0, y = 0, scaleX = 1, scaleY = 1;
  Color color{1, 1, 1, 1};

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<int> draw_order_;
  const Skin* skin_ = nullptr;
};

}  // namespace engine::skel
