/*
 * Holds the current pose of a skeleton and works out where its bones end up. Each Bone and Slot
 * points at its constant setup data and carries live values: SetToSetupPose copies the data over
 * them, animation changes them, and UpdateWorldTransform turns the local bone values into a 2x2
 * matrix and a position. World values stay as they were until that is called again. Attachments
 * are looked up by slot and name, in the chosen skin first and then in the default one.
 */
#include "engine/skeleton/skeleton.h"

#include <cmath>

namespace engine::skel {
namespace {

constexpr float kDegToRad = float(M_PI) / 180;
constexpr float kRadToDeg = 180 / float(M_PI);
float CosDeg(float d) { return std::cos(d * kDegToRad); }
float SinDeg(float d) { return std::sin(d * kDegToRad); }

}  // namespace

void Bone::SetToSetupPose() {
  x = data->x, y = data->y, rotation = data->rotation;
  scaleX = data->scaleX, scaleY = data->scaleY, shearX = data->shearX, shearY = data->shearY;
}

// The column (a, c) is the direction of the bone's x axis: (0, 1) gives 90. The result lies
// between -180 and 180.
float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadToDeg; }

// Resolves the attachment through the skeleton's current skin, so that must be set beforehand.
void Slot::SetToSetupPose(const Skeleton& skeleton) {
  color = data->color;
  dark = data->dark;
  attachment = data->attachment.empty() ? nullptr : skeleton.GetAttachment(data->index, data->attachment);
  deform.clear();
}

// Bones and slots keep plain pointers into the data's vectors; data_ shares ownership, which keeps
// them valid.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones_.resize(data_->bones.size());
  for (size_t i = 0; i < bones_.size(); ++i) bones_[i].data = &data_->bones[i];
  slots_.resize(data_->slots.size());
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].data = &data_->slots[i];
  SetToSetupPose();
  UpdateWorldTransform();
}

Bone* Skeleton::FindBone(const std::string& name) {
  int i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones_[size_t(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
  int i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots_[size_t(i)];
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones_) b.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  draw_order_.resize(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    draw_order_[i] = int(i);
    slots_[i].SetToSetupPose(*this);
  }
}

const Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const {
  if (skin_)
    if (const Attachment* a = skin_->Find(slot, name)) return a;
  const Skin* def = data_->DefaultSkin();
  return def ? def->Find(slot, name) : nullptr;
}

bool Skeleton::SetSkin(const std::string& name) {
  const Skin* skin = name.empty() ? nullptr : data_->FindSkin(name);
  if (!name.empty() && !skin) return false;
  // Set before the loop because GetAttachment reads it. Shown attachments are swapped for those of
  // the same name, or become null if neither skin has one; empty slots stay empty. An empty name
  // drops the skin, and an unknown one has already returned with nothing changed.
  skin_ = skin;
  for (Slot& s : slots_)
    if (s.attachment) s.attachment = GetAttachment(s.data->index, s.attachment->name);
  return true;
}

void Skeleton::UpdateWorldTransform() {
  // Parents must come before their children in update_order, because a bone reads its parent's
  // finished matrix.
  for (int index : data_->update_order) {
    Bone& bone = bones_[size_t(index)];
    const BoneData& bd = *bone.data;
    // rx and ry are the angles of the two axes, kept apart so that shear can skew them. Rotation
    // 90 with scaleX 2, scaleY 1 and no shear gives an x axis (la, lc) of (0, 2) and a y axis (lb,
    // ld) of (-1, 0).
    float rx = bone.rotation + bone.shearX, ry = bone.rotation + 90 + bone.shearY;
    float la = CosDeg(rx) * bone.scaleX, lb = CosDeg(ry) * bone.scaleY;
    float lc = SinDeg(rx) * bone.scaleX, ld = SinDeg(ry) * bone.scaleY;
    if (bd.parent < 0) {
      // The skeleton's own scale and position enter at the root and reach the children through its
      // world values.
      bone.a = la * scaleX, bone.b = lb * scaleX, bone.c = lc * scaleY, bone.d = ld * scaleY;
      bone.worldX = bone.x * scaleX + x;
      bone.worldY = bone.y * scaleY + y;
      continue;
    }
    const Bone& p = bones_[size_t(bd.parent)];
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // The position follows the parent's whole matrix in every mode; `inherit` changes only the
    // bone's own matrix.
    bone.worldX = pa * bone.x + pb * bone.y + p.worldX;
    bone.worldY = pc * bone.x + pd * bone.y + p.worldY;
    switch (bd.inherit) {
      case Inherit::Normal:
        bone.a = pa * la + pb * lc, bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc, bone.d = pc * lb + pd * ld;
        // Skips the scaling after the switch, since the parent's matrix already contains the
        // skeleton's scale. The other modes leave it out and need that step.
        continue;
      case Inherit::OnlyTranslation:
        bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
        break;
      case Inherit::NoRotationOrReflection: {
        // Keep the parent's scale and shear, drop its rotation and any reflection.
        float s = pa * pa + pc * pc, prx;
        // s becomes the absolute determinant over the squared length of the x axis, the factor for
        // rebuilding the second column without reflection. An x axis near zero cannot be divided
        // by, so the angle is then taken from the y axis.
        if (s > 0.0001f) {
          s = std::fabs(pa * pd - pb * pc) / s;
          pa /= scaleX, pc /= scaleY;
          pb = pc * s, pd = pa * s;
          prx = std::atan2(pc, pa) * kRadToDeg;
        } else {
          pa = 0, pc = 0;
          prx = 90 - std::atan2(pd, pb) * kRadToDeg;
        }
        // Subtracting the parent's angle cancels it: under a parent turned by 30 at scale 1, a
        // rotation of 50 becomes 20 here and the product below brings it back to 50.
        float rx2 = bone.rotation + bone.shearX - prx, ry2 = bone.rotation + bone.shearY - prx + 90;
        la = CosDeg(rx2) * bone.scaleX, lb = CosDeg(ry2) * bone.scaleY;
        lc = SinDeg(rx2) * bone.scaleX, ld = SinDeg(ry2) * bone.scaleY;
        bone.a = pa * la - pb * lc, bone.b = pa * lb - pb * ld;
        bone.c = pc * la + pd * lc, bone.d = pc * lb + pd * ld;
        break;
      }
      case Inherit::NoScale:
      case Inherit::NoScaleOrReflection: {
        // Follow the parent's rotation with unit scale, then apply the bone's own.
        float cs = CosDeg(bone.rotation), sn = SinDeg(bone.rotation);
        // The bone's x direction seen through the parent, with the skeleton's scale divided out
        // because it is multiplied in after the switch.
        float za = (pa * cs + pb * sn) / scaleX, zc = (pc * cs + pd * sn) / scaleY;
        float s = std::sqrt(za * za + zc * zc);
        // Normalises the direction; a vanishing one is left as it is, avoiding a division by zero.
        if (s > 0.00001f) s = 1 / s;
        za *= s, zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // True when the parent is mirrored beyond what the skeleton's scale causes. NoScale then
        // flips the y axis to keep the mirroring, while NoScaleOrReflection drops it.
        if (bd.inherit == Inherit::NoScale && ((pa * pd - pb * pc < 0) != ((scaleX < 0) != (scaleY < 0))))
          s = -s;
        float r = float(M_PI) / 2 + std::atan2(zc, za);
        float zb = std::cos(r) * s, zd = std::sin(r) * s;
        // The rotation is already in za and zc, so only shear and scale remain.
        la = CosDeg(bone.shearX) * bone.scaleX, lb = CosDeg(90 + bone.shearY) * bone.scaleY;
        lc = SinDeg(bone.shearX) * bone.scaleX, ld = SinDeg(90 + bone.shearY) * bone.scaleY;
        bone.a = za * la + zb * lc, bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc, bone.d = zc * lb + zd * ld;
        break;
      }
    }
    bone.a *= scaleX, bone.b *= scaleX, bone.c *= scaleY, bone.d *= scaleY;
  }
}

}  // namespace engine::skel
