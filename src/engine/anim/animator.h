#pragma once
// Animator data model: per layer the current state's name and its normalized time (0 at the
// start, 1 at the end of one pass). State lengths, where known, let the time advance.
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class Animator : public Component {
  ENGINE_OBJECT(Animator, Component)

 public:
  // Template data: the state layer 0 enters when created, and optional state lengths (seconds).
  std::string DefaultState;
  std::vector<std::string> States;
  std::vector<float> StateLengths;
  float speed = 1;

  void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  // Empty when the layer has not entered a state.
  std::string GetCurrentStateName(int layer) const;
  float GetCurrentNormalizedTime(int layer) const;
  bool IsInState(int layer, const std::string& state) const { return GetCurrentStateName(layer) == state; }

  void Awake() override;
  void Update() override;
  static void Reflect(ClassBuilder<Animator>& c);

 private:
  struct Layer {
    std::string state;
    float normalizedTime = 0;
  };
  const Layer* FindLayer(int layer) const;
  float StateLength(const std::string& state) const;
  std::map<int, Layer> layers_;
};

}  // namespace engine
