#pragma once
// Layout groups and fitters, and the pass that lays a canvas out top-down: each object's
// fitter sizes it, its group places its children, then every child is re-anchored in its
// parent's (possibly new) rectangle. Run before drawing and before pointer hit tests.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/ui.h"

namespace engine {

// Shared by the horizontal and vertical groups.
class HorizontalOrVerticalLayoutGroup : public Component {
  ENGINE_OBJECT(HorizontalOrVerticalLayoutGroup, Component)

 public:
  int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = false, childControlHeight = false;
  bool childForceExpandWidth = true, childForceExpandHeight = true;

  // Places the active children along `axis` (0 horizontal, 1 vertical).
  void Arrange(int axis);
  // The size the children need along both axes, padding included.
  Vector2 PreferredSize(int axis) const;

  static void Reflect(ClassBuilder<HorizontalOrVerticalLayoutGroup>& c);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  ENGINE_OBJECT(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup)
 public:
  static void Reflect(ClassBuilder<HorizontalLayoutGroup>& c) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  ENGINE_OBJECT(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup)
 public:
  static void Reflect(ClassBuilder<VerticalLayoutGroup>& c) {}
};

enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

// Children in cells of one size, filled row by row from the top-left.
class GridLayoutGroup : public Component {
  ENGINE_OBJECT(GridLayoutGroup, Component)

 public:
  int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  Vector2 cellSize{100, 100};
  Vector2 spacing;
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  void Arrange();
  Vector2 PreferredSize() const;
  // Columns and rows the current children take.
  void Cells(int* columns, int* rows) const;

  static void Reflect(ClassBuilder<GridLayoutGroup>& c);
};

enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

// Sizes its object to its content: a layout group's children or a text's preferred size.
class ContentSizeFitter : public Component {
  ENGINE_OBJECT(ContentSizeFitter, Component)

 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void Fit();

  static void Reflect(ClassBuilder<ContentSizeFitter>& c);
};

// A child's wishes to the group that places it (negative: no wish).
class LayoutElement : public Component {
  ENGINE_OBJECT(LayoutElement, Component)

 public:
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1, preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;

  static void Reflect(ClassBuilder<LayoutElement>& c);
};

// The preferred size of an object for layout (a text's, a group's, or its current size).
Vector2 PreferredSizeOf(const RectTransform& rt);
// How many preferred sizes have been worked out (not answered from memory) since the program
// started: tests count them.
uint64_t PreferredSizesWorkedOut();

// Lays out the tree under `root` (usually a root canvas's RectTransform).
void LayoutTree(RectTransform& root);

// Fits a root canvas to what it covers (its camera's target texture, else a screen of `screen`
// pixels) and lays its tree out. Drawing and pointer hit tests both start with it.
void LayoutRootCanvas(Canvas& canvas, Vector2 screen);

}  // namespace engine
