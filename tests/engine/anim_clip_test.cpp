/*
 * Covers animation data from its JSON form to the values and events taken from it. Curve tests
 * evaluate keyframes directly, event tests ask which events a time step crosses, and format tests
 * parse small clips and state controllers. The refusal tables pair a bad text with a part of the
 * message it must cause, since a content author has to find the faulty item from that message.
 * Parsing and decoding errors are expected as ClipError, whatever went wrong underneath.
 */
#include <gtest/gtest.h>

#include "engine/anim/animator_controller.h"
#include "engine/anim/clip.h"
#include "engine/anim/clip_binding.h"

namespace {

using engine::AnimationClip;
using engine::ClipError;
using engine::Curve;
using engine::Interp;
using engine::Keyframe;

// Uses one made-up file name throughout; the refusal test expects messages to start with it.
std::shared_ptr<AnimationClip> ParseClip(const std::string& text) {
  return AnimationClip::Parse(nlohmann::json::parse(text), "Anim/Test.anim.json", nullptr);
}

TEST(Curve, EvaluatesEachInterpolationAtSampleTimes) {
  struct Case {
    const char* what;
    // The fields are time, value, in tangent, out tangent and interpolation, the last being linear
    // when left out. The interpolation of `a` governs the stretch from `a` to `b`, so `b` needs no
    // mode of its own.
    Keyframe a, b;
    float t, expected;
  } cases[] = {
      {"constant holds", {0, 0, 0, 0, Interp::Constant}, {1, 10}, 0.5f, 0},
      {"constant at the next key", {0, 0, 0, 0, Interp::Constant}, {1, 10}, 1, 10},
      {"linear quarter", {0, 0}, {1, 10}, 0.25f, 2.5f},
      {"before the first key", {1, 4}, {2, 8}, 0, 4},
      {"after the last key", {1, 4}, {2, 8}, 3, 8},
      // Flat tangents: 10 * (3s^2 - 2s^3) at s = 0.25.
      {"hermite flat", {0, 0, 0, 0, Interp::Hermite}, {1, 10, 0, 0}, 0.25f, 1.5625f},
      {"hermite flat middle", {0, 0, 0, 0, Interp::Hermite}, {1, 10, 0, 0}, 0.5f, 5},
      // Tangents equal to the slope draw the straight line.
      {"hermite straight", {0, 0, 0, 10, Interp::Hermite}, {1, 10, 10, 0}, 0.25f, 2.5f},
      // Over 2 s, out tangent 4: h10 * dt * 4 = (s^3 - 2s^2 + s) * 8 at s = 0.5 is 1.
      {"hermite out tangent", {0, 0, 0, 4, Interp::Hermite}, {2, 0, 0, 0}, 1, 1},
  };
  for (const auto& c : cases) {
    Curve curve({c.a, c.b});
    EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-5) << c.what;
  }
}

TEST(Curve, TheCachedSegmentGivesTheSameValuesInAnyOrder) {
  std::vector<Keyframe> keys;
  // Keys lie every 0.5 s from 0 to 10 with the values 0, 1, 4 up to 400. At 4.75, halfway between
  // 81 and 100, the straight line gives 90.5.
  for (int i = 0; i <= 20; ++i) keys.push_back({float(i) * 0.5f, float(i * i)});
  Curve curve(keys);
  // Carried from call to call as the remembered segment. The times jump back and forth, stay
  // within one segment (4.75, 4.8) and leave the curve at both ends, so an outdated hint must
  // never change the result.
  uint32_t hint = 0;
  for (float t : {0.1f, 9.9f, 0.3f, 4.75f, 4.8f, 10.5f, -1.0f, 2.25f, 7.0f})
    EXPECT_FLOAT_EQ(curve.Evaluate(t, hint), curve.Evaluate(t)) << t;
}

TEST(ClipEvents, CrossedOncePerPassAlsoWhenAStepSkipsPastThem) {
  auto clamp = ParseClip(R"({"length": 1, "events": [{"t": 0, "function": "A"}, {"t": 0.5, "function": "B"},
                                                      {"t": 1, "function": "C"}]})");
  auto loop = ParseClip(R"({"length": 1, "wrap": "loop", "events": [{"t": 0.5, "function": "B"}]})");
  // A step covers the times after `from` up to and including `to`, so an event on the border of
  // two frames fires in the earlier one alone. The first frame sets include_from, or an event at
  // time 0 would never fire.
  struct Case {
    const char* what;
    const AnimationClip* clip;
    double from, to;
    // Times keep growing across loops. With length 1 and an event at 0.5, the step from 0.4 to
    // 3.45 passes 0.5, 1.5 and 2.5, hence "BBB"; the step from 0.6 to 1.4 crosses the wrap but no
    // event.
    bool include_from;
    std::string fired;
  } cases[] = {
      {"start includes time 0", clamp.get(), 0, 0.2, true, "A"},
      {"later frames exclude their start", clamp.get(), 0, 0.2, false, ""},
      {"a frame ending on an event", clamp.get(), 0.2, 0.5, false, "B"},
      {"one frame past every event", clamp.get(), 0, 7, true, "ABC"},
      {"past the end nothing more", clamp.get(), 1, 3, false, ""},
      {"loop: first pass", loop.get(), 0, 0.6, true, "B"},
      {"loop: a frame across the wrap", loop.get(), 0.6, 1.4, false, ""},
      {"loop: second pass", loop.get(), 1.4, 1.6, false, "B"},
      {"loop: a frame skipping three passes", loop.get(), 0.4, 3.45, false, "BBB"},
  };
  std::vector<const engine::ClipEvent*> out;
  for (const auto& c : cases) {
    // `out` is reused between the cases without being cleared, so the call has to replace its
    // contents and not append to them.
    engine::CrossedEvents(*c.clip, c.from, c.to, c.include_from, out);
    std::string fired;
    for (const auto* e : out) fired += e->function;
    EXPECT_EQ(fired, c.fired) << c.what;
  }
  // A million passes would mean a million events, so the count is capped. One fewer than the cap
  // is accepted because a pass that is only partly covered may not reach its event.
  engine::CrossedEvents(*loop, 0, 1e6, true, out);
  EXPECT_GE(out.size(), size_t(engine::kMaxEventPasses) - 1) << "a huge step stays bounded";
  EXPECT_LE(out.size(), size_t(engine::kMaxEventPasses));
}

TEST(ClipFormat, ReadsFieldsKeysAndWrap) {
  auto clip = ParseClip(R"({
    "wrap": "loop",
    "curves": [
      {"path": "Label", "field": "color.a", "keys": [[0, 1], [0.5, 0, "constant"], [1, 0.5, "hermite", 1, 2]]},
      {"field": "rotation.z", "interp": "hermite", "keys": [{"t": 0, "v": 0, "out": 3}, {"t": 2, "v": 90}]},
      {"path": "Bar", "component": "engine.Image", "field": "fillAmount", "keys": [[0, 0], [1, 1]]},
      {"field": "material._Glow.g", "keys": [[0, 0]]},
      {"field": "material._Amount", "keys": [[0, 0]]},
      {"field": "active", "keys": [[0, 1], [1, 0]]}
    ],
    "events": [{"t": 1.5, "function": "OnHit", "args": [2, "crit", true]}, {"t": 0.2, "function": "First"}]})");
  EXPECT_TRUE(clip->loop);
  // No length is given, so it comes from the latest item: the key at 2 lies after the last event
  // at 1.5.
  EXPECT_FLOAT_EQ(clip->length, 2);  // the last key or event
  ASSERT_EQ(clip->curves.size(), 6u);
  EXPECT_EQ(clip->curves[0].field, engine::ClipField::ColorA);
  EXPECT_EQ(clip->curves[0].path, "Label");
  EXPECT_EQ(clip->curves[0].curve.keys()[1].interp, Interp::Constant);
  // In the list form a key is time, value, interpolation, in tangent, out tangent, so the final 2
  // is the out tangent.
  EXPECT_FLOAT_EQ(clip->curves[0].curve.keys()[2].out_tangent, 2);
  // This key names no interpolation and takes the one set on its curve.
  EXPECT_EQ(clip->curves[1].curve.keys()[1].interp, Interp::Hermite);  // the curve's default
  EXPECT_EQ(clip->curves[2].field, engine::ClipField::ComponentField);
  EXPECT_EQ(clip->curves[2].component, "engine.Image");
  // The trailing ".g" selects a colour channel and the rest is the property's name.
  // "material._Amount" has no channel and is therefore a plain number.
  EXPECT_EQ(clip->curves[3].field, engine::ClipField::MaterialColorG);
  EXPECT_EQ(clip->curves[3].property, "_Glow");
  EXPECT_EQ(clip->curves[4].field, engine::ClipField::MaterialFloat);
  EXPECT_EQ(clip->curves[5].field, engine::ClipField::Active);
  ASSERT_EQ(clip->events.size(), 2u);
  EXPECT_EQ(clip->events[0].function, "First");  // sorted by time
  // The numeric, text and boolean arguments are all kept with the event.
  EXPECT_EQ(clip->events[1].args.size(), 3u);
  // Looping wraps the time: 4.5 less two passes of 2 s leaves 0.5.
  EXPECT_FLOAT_EQ(clip->LocalTime(4.5), 0.5f);
  // Without "wrap" the clip clamps, so 4.5 stops at the end. The stated length of 1 holds although
  // the last key is at 0.
  auto clamped = ParseClip(R"({"length": 1, "curves": [{"field": "scale.x", "keys": [[0, 1]]}]})");
  EXPECT_FLOAT_EQ(clamped->LocalTime(4.5), 1);
}

// The cases go from the outer object down to single keys, events and frames. Some are well-formed
// JSON with unusable values: 1e300 is a valid double but too large for a float time, and two keys
// at time 0 would leave a segment of no length.
TEST(ClipFormat, BadInputIsRefusedNamingTheFileAndTheItem) {
  struct Case {
    const char* text;
    const char* mention;
  } cases[] = {
      {R"([])", "a clip is a JSON object"},
      {R"({"curves": [{"field": "position.w", "keys": [[0, 1]]}]})", "curves[0]: unknown field 'position.w'"},
      {R"({"curves": [{"field": "glow", "keys": [[0, 1]]}]})", "curves[0]: unknown field 'glow'"},
      {R"({"curves": [{"keys": [[0, 1]]}]})", "curves[0]: needs a 'field'"},
      {R"({"curves": [{"field": "scale.x"}]})", "curves[0]: needs a list of 'keys'"},
      {R"({"curves": [{"field": "scale.x", "keys": [[0, 1], [0, 2]]}]})",
       "curves[0] keys[1]: key times must increase"},
      {R"({"curves": [{"field": "scale.x", "keys": [[0, "a"]]}]})",
       "curves[0] keys[0]: 'v' must be a number"},
      {R"({"curves": [{"field": "scale.x", "keys": [[-1, 0]]}]})", "keys[0]: 't' must lie between"},
      {R"({"curves": [{"field": "scale.x", "keys": [[1e300, 0]]}]})", "'t' is out of range"},
      {R"({"curves": [{"field": "scale.x", "keys": [[0, 0, "cubic"]]}]})", "'interp' is constant"},
      {R"({"curves": [{"field": "scale.x", "keys": [[0, 0, "hermite", 1]]}]})", "a key is [t, v]"},
      {R"({"curves": [{"path": "/Label", "field": "scale.x", "keys": [[0, 0]]}]})", "'path' names children"},
      {R"({"curves": [{"component": "engine.Nope", "field": "x", "keys": [[0, 0]]}]})",
       "'engine.Nope' is no component type"},
      {R"({"curves": [{"component": "engine.Image", "field": "nope", "keys": [[0, 0]]}]})",
       "engine.Image has no field 'nope'"},
      {R"({"wrap": "bounce"})", "wrap: is \"loop\" or \"clamp\""},
      {R"({"wrap": "loop"})", "a looping clip needs a length above 0"},
      {R"({"length": 1, "events": [{"t": 2, "function": "A"}]})", "lies past the clip's end"},
      {R"({"events": [{"t": 0}]})", "events[0]: an event is"},
      {R"({"events": [{"t": 0, "function": "A", "args": [{}]}]})", "events[0]: event arguments are"},
      {R"({"frames": [{"sprite": {"asset": "a"}, "duration": 0}]})", "frames[0]: 'duration' must be above 0"},
      {R"({"frames": []})", "frames: a non-empty list"},
      {R"({"sprites": [{"keys": [{"t": 0}]}]})", "sprites[0] keys[0]: a key is"},
  };
  for (const auto& c : cases) {
    try {
      ParseClip(c.text);
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const ClipError& e) {
      std::string m = e.what();
      // The message has to begin with the file's name; the next check looks for the item and the
      // reason after it.
      EXPECT_EQ(m.rfind("Anim/Test.anim.json: ", 0), 0u) << m;
      EXPECT_NE(m.find(c.mention), std::string::npos) << c.text << " -> " << m;
    }
  }
  // Decode starts from raw bytes, so here the JSON itself is broken. The parser's failure must
  // also arrive as a ClipError, so that callers need to catch one type.
  std::vector<uint8_t> broken = {'{', 'x'};
  EXPECT_THROW(AnimationClip::Decode(broken, "Anim/Broken.anim.json", nullptr), ClipError);
}

TEST(ControllerFormat, ReadsStatesAndRefusesBadOnes) {
  auto c = engine::AnimatorController::Parse(
      nlohmann::json::parse(
          R"({"defaultState": "Idle", "states": [{"name": "Fly_Crit", "speed": 2, "length": 0.8},
                                {"name": "Idle", "loop": true, "length": 1}]})"),
      "Anim/Number.controller.json", nullptr);
  // Idle is listed second, which shows that the default state is taken by name and not by
  // position.
  EXPECT_EQ(c->defaultState, "Idle");
  // Ends the test if the state is missing, since the lines below use the pointer Find returns.
  ASSERT_NE(c->Find("Fly_Crit"), nullptr);
  EXPECT_FLOAT_EQ(c->Find("Fly_Crit")->speed, 2);
  EXPECT_FLOAT_EQ(c->Find("Fly_Crit")->length, 0.8f);
  EXPECT_TRUE(c->Find("Idle")->loop);
  // The stored hash must agree with StateNameHash, or a lookup by hash would miss the state.
  EXPECT_EQ(c->Find("Idle")->hash, engine::StateNameHash("Idle"));
  // Names must be present and unique, because states are found by name and defaultState refers to
  // one. A clip given as a bare string is refused: it has to be an asset reference.
  struct Case {
    const char* text;
    const char* mention;
  } cases[] = {
      {R"({})", "states: a list"},
      {R"({"states": [{"name": ""}]})", "states[0]: a state is an object with a 'name'"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "states[1] 'A': a second state of that name"},
      {R"({"states": [{"name": "A", "speed": "fast"}]})", "states[0] 'A': 'speed' must be a number"},
      {R"({"states": [{"name": "A", "clip": "Anim/A"}]})", "'clip' is an asset reference"},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "defaultState: names no state"},
  };
  for (const auto& k : cases) {
    try {
      engine::AnimatorController::Parse(nlohmann::json::parse(k.text), "Anim/X.controller.json", nullptr);
      ADD_FAILURE() << k.text << ": accepted";
    } catch (const ClipError& e) {
      // Controllers report through the same ClipError as clips, and the message must hold both the
      // item and the file.
      EXPECT_NE(std::string(e.what()).find(k.mention), std::string::npos) << k.text << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find("Anim/X.controller.json"), std::string::npos);
    }
  }
}

}  // namespace
