/*
 * Turns the JSON of an animator controller into a checked list of states. Decode parses the bytes
 * and hands the result to Parse, which reads the states in file order, loads clips through
 * load_ref when there is one, and then settles the default state. The first fault throws a
 * ClipError, so a caller gets a whole controller or none. Find is a linear search by exact name,
 * which Parse itself uses to refuse duplicates and to check the default.
 */
#include "engine/anim/animator_controller.h"

#include <cmath>

#include "engine/core/value_conv.h"

namespace engine {

ENGINE_DEFINE_TYPE(AnimatorController, "engine.AnimatorController")

int StateNameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  // Bytes are taken as unsigned, so a non-ASCII name hashes the same whether or not plain char is
  // signed, and the product wraps modulo 2^32. An empty name keeps the start value, returned as
  // -2128831035.
  for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
  return static_cast<int>(h);
}

const AnimatorStateDef* AnimatorController::Find(std::string_view name) const {
  for (const AnimatorStateDef& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

void AnimatorController::Reflect(ClassBuilder<AnimatorController>& c) {
  c.ReadOnlyField("defaultState", &AnimatorController::defaultState);
}

std::shared_ptr<AnimatorController> AnimatorController::Parse(const nlohmann::json& j,
                                                              const std::string& what,
                                                              const RefLoader& load_ref) {
  auto fail = [&](const std::string& item, const std::string& fault) {
    throw ClipError(what + ": " + item + ": " + fault);
  };
  if (!j.is_object()) throw ClipError(what + ": a controller is a JSON object");
  if (!j.contains("states") || !j["states"].is_array() || j["states"].size() > kMaxStates)
    fail("states", "a list of at most 1024 states");
  auto out = std::make_shared<AnimatorController>();
  for (size_t i = 0; i < j["states"].size(); ++i) {
    const auto& s = j["states"][i];
    std::string item = "states[" + std::to_string(i) + "]";
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() ||
        s["name"].get<std::string>().empty())
      fail(item, "a state is an object with a 'name'");
    AnimatorStateDef d;
    d.name = s["name"].get<std::string>();
    item += " '" + d.name + "'";
    if (out->Find(d.name)) fail(item, "a second state of that name");
    d.hash = StateNameHash(d.name);
    auto number = [&](const char* key, float lo, float hi, float fallback) {
      if (!s.contains(key)) return fallback;
      if (!s[key].is_number() || !std::isfinite(s[key].get<double>()) || s[key].get<double>() < lo ||
          s[key].get<double>() > hi)
        fail(item, std::string("'") + key + "' must be a number from " + std::to_string(lo) + " to " +
                       std::to_string(hi));
      return s[key].get<float>();
    };
    d.speed = number("speed", -100, 100, 1);
    if (s.contains("clip")) {
      if (!s["clip"].is_object() || !s["clip"].contains("asset")) fail(item, "'clip' is an asset reference");
      // Without a loader the reference is only checked for its shape and the clip stays null, so
      // length and loop are then read as for a state that has no clip.
      if (load_ref) {
        try {
          d.clip = FromValue<std::shared_ptr<AnimationClip>>(load_ref(s["clip"]));
        } catch (const std::exception& e) {
          fail(item, std::string("'clip': ") + e.what());
        }
      }
    }
    // A loaded clip's length wins, and a 'length' key beside it is not even checked. The clip's
    // loop flag is only a default, which 'loop' below may override.
    d.length = d.clip ? d.clip->length : number("length", 0, AnimationClip::kMaxLength, 0);
    d.loop = d.clip ? d.clip->loop : false;
    if (s.contains("loop")) {
      if (!s["loop"].is_boolean()) fail(item, "'loop' is true or false");
      d.loop = s["loop"].get<bool>();
    }
    out->states.push_back(std::move(d));
  }
  // Checked once all states are in, so the default may name any of them. An empty text fails here
  // because no state has an empty name.
  if (j.contains("defaultState")) {
    if (!j["defaultState"].is_string() || !out->Find(j["defaultState"].get<std::string>()))
      fail("defaultState", "names no state of this controller");
    out->defaultState = j["defaultState"].get<std::string>();
  } else if (!out->states.empty()) {
    out->defaultState = out->states.front().name;
  }
  return out;
}

std::shared_ptr<AnimatorController> AnimatorController::Decode(std::span<const uint8_t> bytes,
                                                               const std::string& what,
                                                               const RefLoader& load_ref) {
  nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (j.is_discarded()) throw ClipError(what + ": malformed JSON");
  return Parse(j, what, load_ref);
}

}  // namespace engine
