/*
 * Reads animation clips from JSON and answers time questions about them. Decode parses the bytes,
 * and Parse runs a ClipReader whose Read builds curves, sprite tracks, frames and events in turn,
 * while tracking the latest time seen so that it can serve as the clip's length. Checks happen
 * during reading and the first fault throws a ClipError that names the item, so no half-read clip
 * gets out. LocalTime and SpriteKeyAt then map a playing time to a clip time and to a sprite key.
 */
#include "engine/anim/clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/texture.h"
#include "engine/core/reflection.h"
#include "engine/core/value_conv.h"

namespace engine {

ENGINE_DEFINE_TYPE(AnimationClip, "engine.AnimationClip")

float AnimationClip::LocalTime(double t) const {
  // Taking the time as a double keeps the remainder precise after many passes. With length 2, t =
  // 5 gives 1 when looping and 2 when not; a looping clip at exactly t = 2 is back at 0.
  if (length <= 0 || t <= 0) return 0;
  if (!loop) return t >= length ? length : static_cast<float>(t);
  double r = std::fmod(t, static_cast<double>(length));
  return static_cast<float>(r);
}

void AnimationClip::Reflect(ClassBuilder<AnimationClip>& c) {
  c.ReadOnlyField("length", &AnimationClip::length);
  c.ReadOnlyField("loop", &AnimationClip::loop);
}

namespace {

using nlohmann::json;

// Holds what one read needs: the prefix of the error messages and the loader. The loader is kept
// by reference, so a reader must not outlive the call that made it; Parse uses it as a temporary.
struct ClipReader {
  std::string what;
  const RefLoader& load_ref;

  [[noreturn]] void Fail(const std::string& item, const std::string& fault) const {
    throw ClipError(what + ": " + item + ": " + fault);
  }

  float Number(const json& j, const std::string& item, const char* key) const {
    if (!j.is_number()) Fail(item, std::string("'") + key + "' must be a number");
    double d = j.get<double>();
    // The range is tested on the double, before narrowing, so the float can't become infinite.
    if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(item, std::string("'") + key + "' is out of range");
    return static_cast<float>(d);
  }

  float Time(const json& j, const std::string& item, const char* key) const {
    float t = Number(j, item, key);
    if (t < 0 || t > AnimationClip::kMaxLength)
      Fail(item, std::string("'") + key + "' must lie between 0 and 3600 seconds");
    return t;
  }

  static bool ParseInterp(const std::string& s, Interp* out) {
    if (s == "constant")
      *out = Interp::Constant;
    else if (s == "linear")
      *out = Interp::Linear;
    else if (s == "hermite" || s == "bezier")
      *out = Interp::Hermite;
    else
      return false;
    return true;
  }

  Interp InterpOf(const json& j, const std::string& item) const {
    Interp out{};
    if (!j.is_string() || !ParseInterp(j.get<std::string>(), &out))
      Fail(item, "'interp' is constant, linear, hermite or bezier");
    return out;
  }

  // Reads one key in either form. `fallback` is the curve's own interpolation and applies when the
  // key names none: in a linear curve [0.5, 2] is linear, while [0.5, 2, "constant"] is constant.
  // Tangents are accepted with any interpolation.
  Keyframe Key(const json& k, const std::string& item, Interp fallback) const {
    Keyframe key;
    key.interp = fallback;
    if (k.is_array()) {
      // [t, v], [t, v, interp] or [t, v, "hermite", in, out]
      if (k.size() < 2 || k.size() > 5 || k.size() == 4)
        Fail(item, "a key is [t, v], [t, v, interp] or [t, v, interp, in, out]");
      key.time = Time(k[0], item, "t");
      key.value = Number(k[1], item, "v");
      if (k.size() >= 3) key.interp = InterpOf(k[2], item);
      if (k.size() == 5) {
        key.in_tangent = Number(k[3], item, "in");
        key.out_tangent = Number(k[4], item, "out");
      }
    } else if (k.is_object()) {
      if (!k.contains("t") || !k.contains("v")) Fail(item, "a key needs 't' and 'v'");
      key.time = Time(k["t"], item, "t");
      key.value = Number(k["v"], item, "v");
      if (k.contains("interp")) key.interp = InterpOf(k["interp"], item);
      if (k.contains("in")) key.in_tangent = Number(k["in"], item, "in");
      if (k.contains("out")) key.out_tangent = Number(k["out"], item, "out");
    } else {
      Fail(item, "a key is an array or an object");
    }
    return key;
  }

  std::string Path(const json& c, const std::string& item) const {
    if (!c.contains("path")) return {};
    if (!c["path"].is_string()) Fail(item, "'path' must be a text");
    std::string p = c["path"].get<std::string>();
    // Refuses empty names within a path, such as "/a", "a/" or "a//b". An empty path is fine and
    // means the animated object itself.
    if (!p.empty() && (p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos))
      Fail(item, "'path' names children as \"a/b\"");
    return p;
  }

  // "position.x" and the like; throws for an unknown name.
  void Field(const json& c, const std::string& item, ClipCurve& out) const {
    if (!c.contains("field") || !c["field"].is_string()) Fail(item, "needs a 'field'");
    std::string f = c["field"].get<std::string>();
    if (c.contains("component")) {
      if (!c["component"].is_string()) Fail(item, "'component' must be a type name");
      // With a 'component', the field name is looked up on that type alone and the built-in names
      // below are not tried. Both accessors are required because binding reads the field to check
      // its type and playback sets it. The type's full name is stored, whatever spelling the
      // lookup accepted.
      const TypeInfo* t = TypeRegistry::Instance().Find(c["component"].get<std::string>());
      if (!t || !t->is_component())
        Fail(item, "'" + c["component"].get<std::string>() + "' is no component type");
      const FieldInfo* fi = t->FindField(f);
      if (!fi || !fi->set || !fi->get) Fail(item, t->full_name() + " has no field '" + f + "' to animate");
      out.field = ClipField::ComponentField;
      out.component = t->full_name();
      out.property = f;
      return;
    }
    struct Family {
      const char* prefix;
      ClipField first;
      const char* members;
    };
    static const Family kFamilies[] = {
        {"position.", ClipField::PositionX, "xyz"}, {"rotation.", ClipField::RotationX, "xyz"},
        {"scale.", ClipField::ScaleX, "xyz"},       {"anchoredPosition.", ClipField::AnchoredX, "xy"},
        {"color.", ClipField::ColorR, "rgba"},      {"colour.", ClipField::ColorR, "rgba"}};
    for (const Family& fam : kFamilies) {
      std::string_view prefix = fam.prefix;
      // The name must be the prefix plus exactly one letter. The letter's place in `members` is
      // the offset from the family's first enumerator: "color.b" is at 2, so ColorR + 2 gives
      // ColorB. This breaks if the enumerators of a family are reordered.
      if (!f.starts_with(prefix) || f.size() != prefix.size() + 1) continue;
      const char* at = std::strchr(fam.members, f.back());
      // A known prefix with a wrong letter, such as "position.w", matches nothing further down and
      // ends in the failure at the end.
      if (!at) break;
      out.field = static_cast<ClipField>(static_cast<int>(fam.first) + (at - fam.members));
      return;
    }
    if (f == "active") {
      out.field = ClipField::Active;
      return;
    }
    if (f == "alpha") {
      out.field = ClipField::GroupAlpha;
      return;
    }
    if (f.starts_with("material.") && f.size() > 9) {
      // The 9 is the length of "material.". Without another dot the rest is a float property; with
      // one, a single letter of rgba must follow the first dot. So "material.tint" is the float
      // `tint`, "material.tint.g" is the green of `tint`, and "material.a.b.r" fails because "b.r"
      // is not one letter.
      std::string prop = f.substr(9);
      size_t dot = prop.find('.');
      if (dot == std::string::npos) {
        out.field = ClipField::MaterialFloat;
        out.property = prop;
        return;
      }
      std::string member = prop.substr(dot + 1);
      const char* at = member.size() == 1 ? std::strchr("rgba", member[0]) : nullptr;
      if (dot > 0 && at) {
        out.field = static_cast<ClipField>(static_cast<int>(ClipField::MaterialColorR) + (at - "rgba"));
        out.property = prop.substr(0, dot);
        return;
      }
    }
    Fail(item, "unknown field '" + f + "'");
  }

  ClipCurve CurveOf(const json& c, const std::string& item, size_t& total_keys) const {
    if (!c.is_object()) Fail(item, "a curve is an object");
    ClipCurve out;
    out.path = Path(c, item);
    Field(c, item, out);
    Interp fallback = Interp::Linear;
    if (c.contains("interp")) fallback = InterpOf(c["interp"], item);
    if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty())
      Fail(item, "needs a list of 'keys'");
    const json& ks = c["keys"];
    // The count runs over all curves of the clip, not just this one, and is checked before any key
    // is parsed, so an oversized list fails before memory is reserved for it.
    total_keys += ks.size();
    if (total_keys > AnimationClip::kMaxKeys) Fail(item, "more than 65536 keys in the clip");
    std::vector<Keyframe> keys;
    keys.reserve(ks.size());
    for (size_t i = 0; i < ks.size(); ++i) {
      std::string key_item = item + " keys[" + std::to_string(i) + "]";
      keys.push_back(Key(ks[i], key_item, fallback));
      // Equal times are refused too, so no two keys of a curve compete for the same moment.
      if (i > 0 && keys[i].time <= keys[i - 1].time) Fail(key_item, "key times must increase");
    }
    out.curve = Curve(std::move(keys));
    return out;
  }

  std::shared_ptr<Sprite> SpriteOf(const json& ref, const std::string& item) const {
    if (!ref.is_object() || !ref.contains("asset")) Fail(item, "'sprite' is an asset reference");
    // Without a loader the key stays, with a null sprite, so the times and the shape of the clip
    // are still checked and its length comes out the same.
    if (!load_ref) return nullptr;
    std::shared_ptr<Sprite> sprite;
    try {
      sprite = FromValue<std::shared_ptr<Sprite>>(load_ref(ref));
    } catch (const std::exception& e) {
      // Whatever the loader throws is turned into a ClipError that names the key, so callers have
      // one error type to handle.
      Fail(item, std::string("'sprite': ") + e.what());
    }
    return sprite;
  }

  SpriteTrack TrackOf(const json& t, const std::string& item) const {
    if (!t.is_object()) Fail(item, "a sprite track is an object");
    SpriteTrack out;
    out.path = Path(t, item);
    if (!t.contains("keys") || !t["keys"].is_array() || t["keys"].empty())
      Fail(item, "needs a list of 'keys'");
    for (size_t i = 0; i < t["keys"].size(); ++i) {
      const json& k = t["keys"][i];
      std::string key_item = item + " keys[" + std::to_string(i) + "]";
      if (!k.is_object() || !k.contains("t") || !k.contains("sprite"))
        Fail(key_item, "a key is {\"t\", \"sprite\"}");
      // Braces evaluate from left to right, so a bad time fails before the sprite is loaded.
      SpriteKey key{Time(k["t"], key_item, "t"), SpriteOf(k["sprite"], key_item)};
      if (i > 0 && key.time <= out.keys.back().time) Fail(key_item, "key times must increase");
      out.keys.push_back(std::move(key));
    }
    return out;
  }

  // "frames": sprites shown back to back on the object itself, each for its duration.
  SpriteTrack FramesOf(const json& fs, float& end) const {
    if (!fs.is_array() || fs.empty() || fs.size() > AnimationClip::kMaxKeys)
      Fail("frames", "a non-empty list of {\"sprite\", \"duration\"}");
    std::vector<std::shared_ptr<Sprite>> sprites;
    std::vector<float> durations;
    double total = 0;
    for (size_t i = 0; i < fs.size(); ++i) {
      std::string item = "frames[" + std::to_string(i) + "]";
      const json& f = fs[i];
      if (!f.is_object() || !f.contains("sprite") || !f.contains("duration"))
        Fail(item, "a frame is {\"sprite\", \"duration\"}");
      float d = Time(f["duration"], item, "duration");
      // Time() lets 0 through, but a frame of no duration would share its start time with the next
      // one and break the strict order of the keys.
      if (d <= 0) Fail(item, "'duration' must be above 0");
      total += d;
      if (total > AnimationClip::kMaxLength) Fail(item, "the frames last longer than 3600 seconds");
      sprites.push_back(SpriteOf(f["sprite"], item));
      durations.push_back(d);
    }
    // The durations are checked by now, as FrameTrack expects. The track's path stays empty, which
    // is the animated object itself.
    return FrameTrack(std::move(sprites), durations, &end);
  }

  ClipEvent EventOf(const json& e, const std::string& item) const {
    if (!e.is_object() || !e.contains("t") || !e.contains("function") || !e["function"].is_string() ||
        e["function"].get<std::string>().empty())
      Fail(item, "an event is {\"t\", \"function\"[, \"args\"]}");
    ClipEvent out{Time(e["t"], item, "t"), e["function"].get<std::string>(), {}};
    if (e.contains("args")) {
      if (!e["args"].is_array() || e["args"].size() > 4) Fail(item, "'args' is a list of at most 4 values");
      // Numbers all become doubles, so 3 arrives as 3.0. The number of arguments matters later: it
      // is part of the method lookup when the event fires.
      for (const json& a : e["args"]) {
        if (a.is_number())
          out.args.emplace_back(a.get<double>());
        else if (a.is_string())
          out.args.emplace_back(a.get<std::string>());
        else if (a.is_boolean())
          out.args.emplace_back(a.get<bool>());
        else
          Fail(item, "event arguments are numbers, texts or booleans");
      }
    }
    return out;
  }

  // Builds the clip in an order that matters: everything that carries times comes first, because
  // `end` must be final before it can stand in for a missing 'length', and the wrap and event
  // checks need the final length.
  std::shared_ptr<AnimationClip> Read(const json& j) const {
    if (!j.is_object()) throw ClipError(what + ": a clip is a JSON object");
    auto clip = std::make_shared<AnimationClip>();
    float end = 0;
    if (j.contains("curves")) {
      if (!j["curves"].is_array() || j["curves"].size() > AnimationClip::kMaxCurves)
        Fail("curves", "a list of at most 4096 curves");
      size_t total = 0;
      for (size_t i = 0; i < j["curves"].size(); ++i) {
        std::string item = "curves[" + std::to_string(i) + "]";
        clip->curves.push_back(CurveOf(j["curves"][i], item, total));
        end = std::max(end, clip->curves.back().curve.end_time());
      }
    }
    if (j.contains("sprites")) {
      if (!j["sprites"].is_array() || j["sprites"].size() > AnimationClip::kMaxCurves)
        Fail("sprites", "a list of at most 4096 sprite tracks");
      for (size_t i = 0; i < j["sprites"].size(); ++i) {
        clip->sprites.push_back(TrackOf(j["sprites"][i], "sprites[" + std::to_string(i) + "]"));
        end = std::max(end, clip->sprites.back().keys.back().time);
      }
    }
    if (j.contains("frames")) {
      // The last frame's key marks its start, not its end, so the end is passed out separately.
      // Using the key time, as for sprite tracks, would cut the last frame off.
      float frames_end = 0;
      clip->sprites.push_back(FramesOf(j["frames"], frames_end));
      end = std::max(end, frames_end);
    }
    if (j.contains("events")) {
      if (!j["events"].is_array() || j["events"].size() > AnimationClip::kMaxEvents)
        Fail("events", "a list of at most 4096 events");
      for (size_t i = 0; i < j["events"].size(); ++i) {
        clip->events.push_back(EventOf(j["events"][i], "events[" + std::to_string(i) + "]"));
        end = std::max(end, clip->events.back().time);
      }
      // The file may list events in any order. The stable sort lets events at the same time fire
      // in the order they were written.
      std::stable_sort(clip->events.begin(), clip->events.end(),
                       [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    }
    // A given length may be shorter or longer than the content. With keys up to 2 s, 'length' 1
    // leaves the later keys out of reach, while 'length' 3 holds the last values for another
    // second.
    clip->length = j.contains("length") ? Time(j["length"], "length", "length") : end;
    if (j.contains("wrap")) {
      if (!j["wrap"].is_string() || (j["wrap"] != "loop" && j["wrap"] != "clamp"))
        Fail("wrap", "is \"loop\" or \"clamp\"");
      clip->loop = j["wrap"] == "loop";
    }
    // A pass of no duration can't be repeated: both the wrapped time and the pass number come from
    // dividing by the length.
    if (clip->loop && clip->length <= 0) Fail("wrap", "a looping clip needs a length above 0");
    // Matters only with an explicit 'length', since a derived one already covers the last event.
    // An event exactly at the end is allowed.
    for (const ClipEvent& e : clip->events)
      if (e.time > clip->length)
        Fail("events", "an event at " + std::to_string(e.time) + " s lies past the clip's end");
    return clip;
  }
};

}  // namespace

size_t SpriteKeyAt(const SpriteTrack& track, float t) {
  // Finds the first key after t and steps back one. With keys at 0, 0.5 and 1, t = 0.5 gives index
  // 1 and t = 0.7 does too. An empty track also yields 0, so a caller that indexes with the result
  // needs at least one key.
  auto it = std::upper_bound(track.keys.begin(), track.keys.end(), t,
                             [](float x, const SpriteKey& k) { return x < k.time; });
  return it == track.keys.begin() ? 0 : static_cast<size_t>(it - track.keys.begin()) - 1;
}

SpriteTrack FrameTrack(std::vector<std::shared_ptr<Sprite>> sprites, const std::vector<float>& durations,
                       float* end) {
  SpriteTrack out;
  double t = 0;
  // Each key gets the sum of the durations before it: 0.5, 0.25 and 0.25 give keys at 0, 0.5 and
  // 0.75 and an end of 1. Extra entries in the longer list are ignored, and empty lists give no
  // keys and an end of 0.
  for (size_t i = 0; i < sprites.size() && i < durations.size(); ++i) {
    out.keys.push_back({static_cast<float>(t), std::move(sprites[i])});
    t += durations[i];
  }
  *end = static_cast<float>(t);
  return out;
}

std::shared_ptr<AnimationClip> AnimationClip::Parse(const nlohmann::json& j, const std::string& what,
                                                    const RefLoader& load_ref) {
  return ClipReader{what, load_ref}.Read(j);
}

std::shared_ptr<AnimationClip> AnimationClip::Decode(std::span<const uint8_t> bytes, const std::string& what,
                                                     const RefLoader& load_ref) {
  // The last argument turns parser exceptions off; bad input comes back as a discarded value,
  // reported below as a ClipError like any other fault.
  nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (j.is_discarded()) throw ClipError(what + ": malformed JSON");
  return Parse(j, what, load_ref);
}

}  // namespace engine
