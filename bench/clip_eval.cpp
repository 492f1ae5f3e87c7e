// Clip evaluation of 200 animators, each playing one looping clip of 10 curves (8 keys each,
// linear and Hermite) over its object's transform and its label's colour: one frame of
// Animator::Advance for each (Subject) against a hand-written loop that keeps each object's time,
// finds the segment, interpolates the same keys and writes the same values to the same
// components (Baseline).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/ui/ui_text.h"

namespace {

constexpr int kAnimators = 200, kCurves = 10, kKeys = 8;
constexpr float kLength = 2, kDt = 1.0f / 30;
// The order is a contract with the rest of the file: entries 0 to 6 drive the transform, 7 to 9
// the label's colour, and the baseline writes v[0] to v[9] by these positions.
const char* const kFields[kCurves] = {"position.x", "position.y", "position.z", "scale.x", "scale.y",
                                      "scale.z",    "rotation.z", "color.r",    "color.g", "color.a"};

// Spreads the keys evenly from 0 to exactly kLength, so the clip has no gap at either end: key 3
// is at 2 * 3 / 7, about 0.857 s. The kind of interpolation alternates by the parity of curve plus
// key, so each curve mixes both kinds.
std::vector<engine::Keyframe> Keys(int curve) {
  std::vector<engine::Keyframe> keys;
  for (int k = 0; k < kKeys; ++k) {
    float t = kLength * float(k) / float(kKeys - 1);
    float v = std::sin(float(curve + 1) * t) * 0.5f + 0.5f;
    keys.push_back({t, v, 0.3f, -0.2f, (curve + k) % 2 ? engine::Interp::Hermite : engine::Interp::Linear});
  }
  return keys;
}

struct Scene {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  std::vector<engine::Animator*> animators;
  std::vector<engine::Transform*> transforms;
  std::vector<engine::Text*> labels;

  Scene() {
    nlohmann::json curves = nlohmann::json::array();
    for (int c = 0; c < kCurves; ++c) {
      nlohmann::json keys = nlohmann::json::array();
      for (const auto& k : Keys(c))
        keys.push_back({k.time, k.value, k.interp == engine::Interp::Hermite ? "hermite" : "linear",
                        k.in_tangent, k.out_tangent});
      nlohmann::json curve = {{"field", kFields[c]}, {"keys", keys}};
      // The colour curves target the child named Label, while curves without a path apply to the
      // animator's own object.
      if (c >= 7) curve["path"] = "Label";
      curves.push_back(curve);
    }
    auto controller = std::make_shared<engine::AnimatorController>();
    engine::AnimatorStateDef state;
    state.name = "Idle";
    state.clip = engine::AnimationClip::Parse(
        nlohmann::json{{"wrap", "loop"}, {"length", kLength}, {"curves", curves}}, "bench", nullptr);
    state.length = kLength;
    state.loop = true;
    // All animators share this one controller, so the clip is parsed once and each animator adds
    // only its own playing state.
    controller->states = {state};
    controller->defaultState = "Idle";
    for (int i = 0; i < kAnimators; ++i) {
      engine::GameObject* go = world.CreateGameObject("Number");
      engine::GameObject* label = world.CreateGameObject("Label", go->transform());
      labels.push_back(label->AddComponent<engine::Text>());
      transforms.push_back(go->transform());
      auto* a = go->AddComponent<engine::Animator>();
      a->controller = controller;
      // Spreads the starting points over the clip so the animators are not all in the same
      // segment. Animator 100 starts at 0.5 of the clip, which is 1 s, the same phase the baseline
      // gives time[100].
      a->Play("Idle", 0, float(i) / kAnimators);
      animators.push_back(a);
    }
  }
};

void ClipEval_Subject(benchmark::State& s) {
  Scene scene;
  for (auto _ : s)
    for (engine::Animator* a : scene.animators) a->Advance(kDt);
  benchmark::DoNotOptimize(scene.transforms[0]->localPosition());
}

// Hand-written: a plain array of keys per curve, a forward segment cursor, direct writes.
void ClipEval_Baseline(benchmark::State& s) {
  Scene scene;
  std::vector<std::vector<engine::Keyframe>> keys;
  for (int c = 0; c < kCurves; ++c) keys.push_back(Keys(c));
  std::vector<double> time(kAnimators);
  // One cursor per animator and curve in a flat array: animator 3, curve 4 uses index 3 * 10 + 4 =
  // 34. The cursors persist between frames, so the search usually moves by one segment at most.
  std::vector<uint32_t> cursor(size_t(kAnimators) * kCurves, 0);
  for (int i = 0; i < kAnimators; ++i) time[size_t(i)] = double(kLength) * i / kAnimators;
  float v[kCurves];
  for (auto _ : s) {
    for (int i = 0; i < kAnimators; ++i) {
      time[size_t(i)] += kDt;
      // The stored time keeps growing and only this copy is wrapped into the clip. Keeping it in
      // double limits the rounding error that the repeated additions build up.
      auto t = static_cast<float>(std::fmod(time[size_t(i)], double(kLength)));
      for (int c = 0; c < kCurves; ++c) {
        const auto& k = keys[size_t(c)];
        uint32_t& j = cursor[size_t(i) * kCurves + size_t(c)];
        // A segment that starts after t means the clip has wrapped, so the search restarts at the
        // first key. That key is at time 0, so index 0 always qualifies.
        if (k[j].time > t) j = 0;
        while (j + 2 < k.size() && k[j + 1].time <= t) ++j;
        // The loop above stops j at 6 at the latest, so k[j + 1] exists. For t = 1.0 it stops at j
        // = 3, between 0.857 and 1.143, and u below comes out as 0.5. Key times differ, so dt is
        // never zero.
        const engine::Keyframe &a = k[j], &b = k[j + 1];
        float dt = b.time - a.time, u = std::clamp((t - a.time) / dt, 0.0f, 1.0f);
        if (a.interp == engine::Interp::Linear) {
          v[c] = a.value + (b.value - a.value) * u;
        } else {
          // Cubic Hermite form: u = 0 yields a.value and u = 1 yields b.value. The tangents are
          // slopes per second, so they are multiplied by dt to fit the 0 to 1 range of u.
          float u2 = u * u, u3 = u2 * u;
          v[c] = (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * dt * a.out_tangent +
                 (-2 * u3 + 3 * u2) * b.value + (u3 - u2) * dt * b.in_tangent;
        }
      }
      engine::Transform* tr = scene.transforms[size_t(i)];
      tr->set_localPosition({v[0], v[1], v[2]});
      tr->set_localScale({v[3], v[4], v[5]});
      // Only the z angle has a curve, so the current angles are read first and x and y are written
      // back as they were.
      engine::Vector3 e = tr->localEulerAngles();
      e.z = v[6];
      tr->set_localEulerAngles(e);
      // Blue has no curve and keeps its value; the reference writes straight into the label.
      engine::Color& col = scene.labels[size_t(i)]->color;
      col.r = v[7];
      col.g = v[8];
      col.a = v[9];
    }
  }
  benchmark::DoNotOptimize(scene.transforms[0]->localPosition());
}

}  // namespace

// One iteration is a frame for all 200 animators, so divide the reported time by 200 for the cost
// of one.
BENCHMARK(ClipEval_Subject)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClipEval_Baseline)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
