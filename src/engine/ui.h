#pragma once
// UI data models: what the system's components read and write; drawing is a backend's job.
#include <string>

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

  static void Reflect(ClassBuilder<Image>& c);
};

}  // namespace engine
