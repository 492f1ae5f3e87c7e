#pragma once
// UI data models: what the system's components read and write; drawing is a backend's job.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

// A canvas sorts its elements as a group; a nested canvas may override the sorting it inherits.
class Canvas : public Component {
  ENGINE_OBJECT(Canvas, Component)

 public:
  bool overrideSorting = false;
  int sortingOrder = 0;
  std::string sortingLayerName = "Default";

  static void Reflect(ClassBuilder<Canvas>& c);
};

// A UI image: a sprite (by name) tinted with a colour.
class Image : public Component {
  ENGINE_OBJECT(Image, Component)

 public:
  std::string sprite;
  Color color{1, 1, 1, 1};
  // Share of a filled image that is drawn (0 to 1): progress bars.
  float fillAmount = 1;

  static void Reflect(ClassBuilder<Image>& c);
};

// A text label.
class Text : public Component {
  ENGINE_OBJECT(Text, Component)

 public:
  std::string text;

  static void Reflect(ClassBuilder<Text>& c);
};

// A single-line text the player types into.
class InputField : public Component {
  ENGINE_OBJECT(InputField, Component)

 public:
  std::string text;

  static void Reflect(ClassBuilder<InputField>& c);
};

// A pressable button: its listeners run, in the order added, when it is clicked while active
// and interactable.
class Button : public Component {
  ENGINE_OBJECT(Button, Component)

 public:
  bool interactable = true;

  void AddListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
  void RemoveAllListeners() { listeners_.clear(); }
  // False (and nothing runs) when the button cannot be pressed now.
  bool Click();

  static void Reflect(ClassBuilder<Button>& c);

 private:
  std::vector<std::function<void()>> listeners_;
};

}  // namespace engine
