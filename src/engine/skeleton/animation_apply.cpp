/*
 * Writes timeline values at a given time into a skeleton's bones, slots and draw order.
 * ApplyAnimation makes two passes: first attachment and draw order keys, which switch at once and
 * ignore the weight, then the weighted timelines, which SetMasked, ApplyBoneTimeline and
 * ApplyDeform blend over whatever the skeleton holds. Results build up from call to call, so the
 * caller picks the starting pose and the order of animations.
 */
#include "engine/skeleton/animation_apply.h"

#include <algorithm>
#include <cmath>

namespace engine::skel {
namespace {

float Blend(float current, float target, float w) { return current + (target - current) * w; }

// Channel i of a timeline sets the i-th set bit of its mask among `targets`.
void SetMasked(const Timeline& tl, size_t frame, float time, float w, float* const* targets,
               const float* base, bool multiply, int count) {
  int channel = 0;
  for (int i = 0; i < count; ++i) {
    if (!(tl.mask & (1 << i))) continue;
    float v = tl.Value(frame, channel++, time);
    // Where `base` is given, keys are relative to the setup value: a scale key of 1.5 over a setup
    // of 2 aims for 3, a translate key of 5 over 10 for 15. Colours pass no base and are absolute.
    float target = base ? (multiply ? base[i] * v : base[i] + v) : v;
    *targets[i] = Blend(*targets[i], target, w);
  }
}

void ApplyBoneTimeline(const Timeline& tl, Skeleton& sk, size_t frame, float time, float w) {
  Bone& bone = sk.bones()[size_t(tl.target)];
  const BoneData& s = *bone.data;
  switch (tl.kind) {
    case TimelineKind::Rotate: {
      float target = s.rotation + tl.Value(frame, 0, time);
      // remainder brings the difference into -180 to 180, so the bone turns the short way: from
      // 350 to a target of 10 it is 20, not -340, and w 0.5 gives 360.
      bone.rotation += std::remainder(target - bone.rotation, 360.0f) * w;
      break;
    }
    case TimelineKind::Translate: {
      float* t[2] = {&bone.x, &bone.y};
      const float base[2] = {s.x, s.y};
      SetMasked(tl, frame, time, w, t, base, false, 2);
      break;
    }
    case TimelineKind::Scale: {
      float* t[2] = {&bone.scaleX, &bone.scaleY};
      const float base[2] = {s.scaleX, s.scaleY};
      SetMasked(tl, frame, time, w, t, base, true, 2);
      break;
    }
    case TimelineKind::Shear: {
      float* t[2] = {&bone.shearX, &bone.shearY};
      const float base[2] = {s.shearX, s.shearY};
      SetMasked(tl, frame, time, w, t, base, false, 2);
      break;
    }
    default:
      break;
  }
}

// Each key holds one block of n floats. The slot must show this same attachment, since n and the
// values belong to it; an empty or differently sized buffer starts from zeros. On the last key v1
// falls back to v0, so the shape holds.
void ApplyDeform(const Timeline& tl, Slot& slot, size_t frame, float time, float w) {
  if (slot.attachment != tl.attachment) return;
  size_t n = tl.attachment->DeformSize();
  if (slot.deform.size() != n) slot.deform.assign(n, 0.0f);
  const float* v0 = &tl.values[frame * n];
  const float* v1 = frame + 1 < tl.times.size() ? &tl.values[(frame + 1) * n] : v0;
  float p = tl.Percent(frame, time);
  for (size_t i = 0; i < n; ++i) slot.deform[i] = Blend(slot.deform[i], v0[i] + (v1[i] - v0[i]) * p, w);
}

}  // namespace

void ApplyAnimation(const Animation& anim, Skeleton& sk, float time, float alpha, const Animation* next,
                    float next_mix) {
  if (!next) {
    // Attachments first: a deform key only moves the attachment the slot shows.
    for (const Timeline& tl : anim.timelines) {
      if (tl.kind != TimelineKind::Attachment) continue;
      int frame = tl.FrameAt(time);
      if (frame < 0) continue;
      Slot& slot = sk.slots()[size_t(tl.target)];
      const std::string& name = tl.names[size_t(frame)];
      const Attachment* a = name.empty() ? nullptr : sk.GetAttachment(tl.target, name);
      // Deform values belong to the attachment they were made for, so a change drops them. An
      // empty name hides the slot.
      if (a != slot.attachment) slot.deform.clear();
      slot.attachment = a;
    }
    // Finds the first key later than `time`, so the one before it is in force: keys at 0, 1 and 2
    // with time 1 give the second. Before the first key the draw order is left alone; an empty
    // order stands for 0, 1, 2 and so on.
    auto it = std::upper_bound(anim.draw_order_times.begin(), anim.draw_order_times.end(), time);
    if (it != anim.draw_order_times.begin()) {
      const std::vector<int>& order = anim.draw_orders[size_t(it - anim.draw_order_times.begin() - 1)];
      auto& draw = sk.draw_order();
      if (order.empty())
        for (size_t i = 0; i < draw.size(); ++i) draw[i] = int(i);
      else
        draw = order;
    }
  }
  for (const Timeline& tl : anim.timelines) {
    if (tl.kind == TimelineKind::Attachment) continue;
    int frame = tl.FrameAt(time);
    if (frame < 0) continue;
    float w = alpha;
    // A property that `next` also keys stays at full alpha, because `next` is blended over it
    // afterwards; fading both would let the pose below show through. Otherwise alpha 1 and
    // next_mix 0.25 leave 0.75.
    if (next && !next->HasProperty(tl.PropertyId())) w *= 1 - next_mix;
    if (w <= 0) continue;
    auto f = size_t(frame);
    switch (tl.kind) {
      case TimelineKind::Color: {
        Slot& slot = sk.slots()[size_t(tl.target)];
        float* t[4] = {&slot.color.r, &slot.color.g, &slot.color.b, &slot.color.a};
        SetMasked(tl, f, time, w, t, nullptr, false, 4);
        break;
      }
      case TimelineKind::DarkColor: {
        Slot& slot = sk.slots()[size_t(tl.target)];
        float* t[7] = {&slot.color.r, &slot.color.g, &slot.color.b, &slot.color.a,
                       &slot.dark.r,  &slot.dark.g,  &slot.dark.b};
        SetMasked(tl, f, time, w, t, nullptr, false, 7);
        break;
      }
      case TimelineKind::Deform:
        ApplyDeform(tl, sk.slots()[size_t(tl.target)], f, time, w);
        break;
      default:
        ApplyBoneTimeline(tl, sk, f, time, w);
        break;
    }
  }
}

}  // namespace engine::skel
