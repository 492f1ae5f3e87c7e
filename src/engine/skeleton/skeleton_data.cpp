/*
 * Evaluates animation timelines between keys and finds skeleton parts by name. A caller gets a key
 * index from FrameAt and passes it to Value or Percent, which take it as a valid index, so the -1
 * for a time before the first key has to be handled first.
 */
#include "engine/skeleton/skeleton_data.h"

#include <algorithm>

namespace engine::skel {

// upper_bound finds the first key after `time`, so the one before it is wanted. With times 0, 0.5,
// 1 and time 0.5 it gives 2, hence key 1; among equal times the last key wins.
int Timeline::FrameAt(float time) const {
  auto it = std::upper_bound(times.begin(), times.end(), time);
  return int(it - times.begin()) - 1;
}

namespace {

// y of the cubic Bezier from (t0, v0) to (t1, v1) with the given control points, at x = time.
float BezierAt(float t0, float v0, const float* c, float t1, float v1, float time) {
  // Bisects for the curve parameter whose x is `time`, which needs x to rise with s; 24 halvings
  // leave an interval of 2^-24.
  float lo = 0, hi = 1, s = 0.5f;
  for (int i = 0; i < 24; ++i) {
    s = (lo + hi) * 0.5f;
    float u = 1 - s;
    float x = u * u * u * t0 + 3 * u * u * s * c[0] + 3 * u * s * s * c[2] + s * s * s * t1;
    if (x < time)
      lo = s;
    else
      hi = s;
  }
  float u = 1 - s;
  return u * u * u * v0 + 3 * u * u * s * c[1] + 3 * u * s * s * c[3] + s * s * s * v1;
}

}  // namespace

float Timeline::Value(size_t frame, int c, float time) const {
  const size_t n = size_t(channels);
  float v0 = values[frame * n + c];
  // The last key has nothing to move towards and holds its value.
  if (frame + 1 >= times.size() || curves[frame] == Stepped) return v0;
  float t0 = times[frame], t1 = times[frame + 1], v1 = values[(frame + 1) * n + c];
  if (curves[frame] == Bezier) return BezierAt(t0, v0, &bezier[(frame * n + c) * 4], t1, v1, time);
  float p = t1 > t0 ? (time - t0) / (t1 - t0) : 0;
  return v0 + (v1 - v0) * p;
}

float Timeline::Percent(size_t frame, float time) const {
  if (frame + 1 >= times.size() || curves[frame] == Stepped) return 0;
  float t0 = times[frame], t1 = times[frame + 1];
  // A deform key has one curve for all its floats, so the index has no channel part as in Value.
  if (curves[frame] == Bezier) return BezierAt(t0, 0, &bezier[frame * 4], t1, 1, time);
  return t1 > t0 ? (time - t0) / (t1 - t0) : 0;
}

// Needs `properties` sorted.
bool Animation::HasProperty(uint32_t id) const {
  return std::binary_search(properties.begin(), properties.end(), id);
}

int SkeletonData::FindBone(const std::string& n) const {
  for (const auto& b : bones)
    if (b.name == n) return b.index;
  return -1;
}

int SkeletonData::FindSlot(const std::string& n) const {
  for (const auto& s : slots)
    if (s.name == n) return s.index;
  return -1;
}

const Skin* SkeletonData::FindSkin(const std::string& n) const {
  for (const auto& s : skins)
    if (s->name == n) return s.get();
  return nullptr;
}

const Skin* SkeletonData::DefaultSkin() const { return FindSkin("default"); }

const Animation* SkeletonData::FindAnimation(const std::string& n) const {
  for (const auto& a : animations)
    if (a.name == n) return &a;
  return nullptr;
}

float SkeletonData::GetMix(const Animation* from, const Animation* to) const {
  if (!from || !to) return defaultMix;
  auto it = mixes.find({from->name, to->name});
  return it == mixes.end() ? defaultMix : it->second;
}

}  // namespace engine::skel
