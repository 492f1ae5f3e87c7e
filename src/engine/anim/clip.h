#pragma once
// Animation clips: keyframe curves over fields of an object's tree, sprite swaps and events,
// read from the clip format in docs/formats.md ("Animation clips"). A clip is data only; a
// ClipBinding applies it to one object tree.
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim/curve.h"
#include "engine/assets/assets.h"
#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

class Sprite;

// What a curve drives. The x/y/z and r/g/b/a families are consecutive, so a component is an offset.
enum class ClipField : uint8_t {
  PositionX,
  PositionY,
  PositionZ,
  RotationX,
  RotationY,
  RotationZ,  // local Euler angles, degrees
  ScaleX,
  ScaleY,
  ScaleZ,
  AnchoredX,
  AnchoredY,  // a RectTransform's anchoredPosition
  Active,     // the object is active while the value is at least 0.5
  ColorR,
  ColorG,
  ColorB,
  ColorA,         // a Graphic (image, text) on the object, else its sprite renderer
  GroupAlpha,     // the object's CanvasGroup
  MaterialFloat,  // `property` of the object's material
  MaterialColorR,
  MaterialColorG,
  MaterialColorB,
  MaterialColorA,
  ComponentField,  // a number field `property` of the component `component`
};

struct ClipCurve {
  std::string path;  // below the animated object, "/" between names; "" is the object itself
  ClipField field{};
  std::string component;  // ComponentField: the registered type's full name
  std::string property;   // MaterialFloat/MaterialColor*: the shader property; ComponentField: the field
  Curve curve;
};

struct SpriteKey {
  float time = 0;
  std::shared_ptr<Sprite> sprite;
};

// Swaps the sprite of the object's Image, else of its SpriteRenderer; each key holds until the next.
struct SpriteTrack {
  std::string path;
  std::vector<SpriteKey> keys;
};

// The key shown at `t`: the last one at or before it (the first before any).
size_t SpriteKeyAt(const SpriteTrack& track, float t);

// Frames shown back to back from time 0, each for its duration (checked by the caller: above 0);
// `end` is where the last one ends.
SpriteTrack FrameTrack(std::vector<std::shared_ptr<Sprite>> sprites, const std::vector<float>& durations,
                       float* end);

struct ClipEvent {
  float time = 0;
  std::string function;  // a method of a component on the animated object
  std::vector<Value> args;
};

class ClipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AnimationClip : public Object {
  ENGINE_OBJECT(AnimationClip, Object)

 public:
  static constexpr size_t kMaxCurves = 4096, kMaxKeys = 65536, kMaxEvents = 4096;
  static constexpr float kMaxLength = 3600;

  float length = 0;  // seconds
  bool loop = false;
  std::vector<ClipCurve> curves;
  std::vector<SpriteTrack> sprites;
  std::vector<ClipEvent> events;  // in time order

  // The clip time shown at `t` seconds of playing: wrapped when looping, else held at the end.
  float LocalTime(double t) const;
  // Throws ClipError "<what>: <item>: <fault>"; `load_ref` loads sprite references.
  static std::shared_ptr<AnimationClip> Parse(const nlohmann::json& j, const std::string& what,
                                              const RefLoader& load_ref);
  static std::shared_ptr<AnimationClip> Decode(std::span<const uint8_t> bytes, const std::string& what,
                                               const RefLoader& load_ref);
  static void Reflect(ClassBuilder<AnimationClip>& c);
};

}  // namespace engine
