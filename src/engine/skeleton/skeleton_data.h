#pragma once
// Setup data of a skeleton as the skeleton JSON export format describes it: bones, slots, skins
// with their attachments, events and animations. Read once (skeleton_json.h), shared read-only by
// every posed instance (skeleton.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/skeleton/atlas.h"

namespace engine::skel {

// How a bone takes its parent's world transform.
enum class Inherit : uint8_t {
  Normal,
  OnlyTranslation,
  NoRotationOrReflection,
  NoScale,
  NoScaleOrReflection
};
enum class BlendMode : uint8_t { Normal, Additive, Multiply, Screen };

struct BoneData {
  std::string name;
  int index = 0, parent = -1;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  Inherit inherit = Inherit::Normal;
};

struct SlotData {
  std::string name;
  int index = 0, bone = 0;
  Color color{1, 1, 1, 1};
  bool has_dark = false;
  Color dark{0, 0, 0, 1};
  std::string attachment;  // empty: none in the setup pose
  BlendMode blend = BlendMode::Normal;
};

enum class AttachmentType : uint8_t { Region, Mesh, BoundingBox, Point };

struct Attachment {
  AttachmentType type = AttachmentType::Region;
  std::string name;
  Color color{1, 1, 1, 1};
  const AtlasRegion* region = nullptr;  // region and mesh
  // Region: the four corners (bottom-left, top-left, top-right, bottom-right) in bone space.
  float corners[8] = {};
  // Mesh and bounding box. Unweighted: x, y per vertex. Weighted: per vertex a bone count n, then
  // n bone indices in `bones`; `vertices` holds x, y, weight per influence.
  bool weighted = false;
  int vertex_count = 0;
  std::vector<int> bones;
  std::vector<float> vertices;
  std::vector<float> uvs;  // atlas-page coordinates, v = 0 at the page's top
  std::vector<uint16_t> triangles;
  // Point.
  float x = 0, y = 0, rotation = 0;
  // Floats a deform key holds: 2 per vertex, or 2 per influence when weighted.
  size_t DeformSize() const { return weighted ? vertices.size() / 3 * 2 : vertices.size(); }
};

struct Skin {
  std::string name;
  std::map<std::pair<int, std::string>, std::shared_ptr<Attachment>> attachments;  // (slot, name)
  const Attachment* Find(int slot, const std::string& name) const {
    auto it = attachments.find({slot, name});
    return it == attachments.end() ? nullptr : it->second.get();
  }
};

struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue, audioPath;
  float volume = 1, balance = 0;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

enum class TimelineKind : uint8_t { Rotate, Translate, Scale, Shear, Color, DarkColor, Attachment, Deform };

// Keys of one property. Continuous kinds keep `channels` floats per key in `values` and, per key,
// how it moves to the next: linear, stepped or a Bezier curve (4 floats per channel: cx1, cy1,
// cx2, cy2 in time and value).
struct Timeline {
  enum Curve : uint8_t { Linear, Stepped, Bezier };
  TimelineKind kind = TimelineKind::Rotate;
  int target = 0;  // bone index, or slot index
  int channels = 1;
  uint8_t mask = 0xff;  // channels this timeline sets (translatex sets only x)
  std::vector<float> times, values, bezier;
  std::vector<uint8_t> curves;
  std::vector<std::string> names;          // attachment keys ("" = none)
  const Attachment* attachment = nullptr;  // deform keys: offsets in `values`, DeformSize() per key
  uint32_t PropertyId() const { return (uint32_t(kind) << 24) | uint32_t(target); }
  // Channel `c` at `time` (time within the keys' range).
  float Value(size_t frame, int c, float time) const;
  // How far `time` is from key `frame` to the next, 0 to 1, after the key's curve (deform keys).
  float Percent(size_t frame, float time) const;
  // Index of the last key at or before `time`; -1 before the first.
  int FrameAt(float time) const;
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
  std::vector<float> draw_order_times;
  std::vector<std::vector<int>> draw_orders;  // per key: slot indices in drawing order (empty: setup)
  std::vector<Event> events;                  // sorted by time
  std::vector<uint32_t> properties;           // sorted PropertyId()s of its continuous timelines
  bool HasProperty(uint32_t id) const;
};

struct SkeletonData {
  std::string name;
  std::string version;
  float x = 0, y = 0, width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<int> update_order;  // bone indices, parents before children
  std::vector<SlotData> slots;
  std::vector<std::shared_ptr<Skin>> skins;  // skins[0] is "default" when the file has one
  std::vector<EventData> events;
  std::vector<Animation> animations;
  std::shared_ptr<const Atlas> atlas;
  std::vector<std::string> warnings;  // one per unsupported feature met

  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  const Skin* FindSkin(const std::string& name) const;
  const Skin* DefaultSkin() const;
  const Animation* FindAnimation(const std::string& name) const;
  // Mix durations between animations; defaultMix for pairs without one.
  float defaultMix = 0;
  std::map<std::pair<std::string, std::string>, float> mixes;
  void SetMix(const std::string& from, const std::string& to, float duration) {
    mixes[{from, to}] = duration;
  }
  float GetMix(const Animation* from, const Animation* to) const;
};

}  // namespace engine::skel
