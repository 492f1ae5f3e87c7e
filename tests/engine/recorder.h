/*
 * Turns lifecycle hooks into text: each override hands a hook name to Note, which appends it
 * behind the component's tag. Recorders with different tags can share one list, whose order then
 * shows how their hooks interleave.
 */
#pragma once
// A component that writes every hook it receives to a shared list.
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace testsupport {

class Recorder : public engine::Component {
  ENGINE_OBJECT(Recorder, engine::Component)

 public:
  // Not owned: the list must outlive the component, as OnDestroy writes to it too. While it is
  // null, hooks are dropped silently.
  std::vector<std::string>* log = nullptr;
  std::string tag;

  void Note(const std::string& what) {
    if (log) log->push_back(tag + what);
  }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // Recorded as "Quit", shorter than the hook's name.
  void OnApplicationQuit() override { Note("Quit"); }
};

}  // namespace testsupport
