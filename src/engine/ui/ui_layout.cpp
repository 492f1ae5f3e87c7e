/*
 * Sizes and places UI rectangles in two walks over a tree: fitters set sizes from the leaves up,
 * then groups place their children from the root down. Both walks ask PreferredSizeOf for wished
 * sizes, which recurses through nested groups and remembers its results for the length of a pass.
 * Validity of a remembered size rests on the pass number and on stamps that NoteLayoutSizeChange
 * writes whenever a rectangle's size changes during a pass. LayoutRootCanvas adds a skip on top:
 * it digests the members layout reads and runs a pass only when they or the scene-change count
 * differ.
 */
#include "engine/ui/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui_digest.h"
#include "engine/ui/ui_text.h"

namespace engine {

ENGINE_DEFINE_TYPE(HorizontalOrVerticalLayoutGroup, "engine.HorizontalOrVerticalLayoutGroup")
ENGINE_DEFINE_TYPE(HorizontalLayoutGroup, "engine.HorizontalLayoutGroup")
ENGINE_DEFINE_TYPE(VerticalLayoutGroup, "engine.VerticalLayoutGroup")
ENGINE_DEFINE_TYPE(GridLayoutGroup, "engine.GridLayoutGroup")
ENGINE_DEFINE_TYPE(ContentSizeFitter, "engine.ContentSizeFitter")
ENGINE_DEFINE_TYPE(LayoutElement, "engine.LayoutElement")

namespace {

// Measuring and placing both use this one filter, so they agree on the number of children and
// gaps. The order is that of the transform's children; inactive objects, those without a rectangle
// and those that ignore layout take up no slot.
std::vector<RectTransform*> LayoutChildren(const Component& group) {
  std::vector<RectTransform*> out;
  for (Transform* t : group.transform()->children()) {
    GameObject* go = t->gameObject();
    if (!go->activeSelf()) continue;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) continue;
    if (auto* le = go->GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
    out.push_back(rt);
  }
  return out;
}

float Preferred(const RectTransform& rt, int axis) {
  Vector2 p = PreferredSizeOf(rt);
  return axis == 0 ? p.x : p.y;
}

// A child's flexible weight along an axis (0 without a wish).
float Flexible(const RectTransform& rt, int axis) {
  auto* le = rt.GetComponent<LayoutElement>();
  if (!le || !le->enabled()) return 0;
  return std::max(0.0f, axis == 0 ? le->flexibleWidth : le->flexibleHeight);
}

// Alignment along an axis as 0 (start), 0.5, 1 (end); axis 1 counts from the top.
float AlignAlong(TextAnchor a, int axis) {
  // Relies on the enum's row-by-row numbering: LowerCenter is 7, so 7 % 3 = 1 gives 0.5 across and
  // 7 / 3 = 2 gives 1 down.
  int i = static_cast<int>(a);
  return axis == 0 ? (i % 3) * 0.5f : (i / 3) * 0.5f;
}

// Puts a child's rectangle at (x, y_from_top) of the parent's top-left corner with size (w, h).
void Place(RectTransform& child, float x, float y_from_top, float w, float h) {
  Vector2 p = child.pivot();
  child.set_anchorMin({0, 1});
  child.set_anchorMax({0, 1});
  child.set_sizeDelta({w, h});
  // The anchored position is where the pivot goes, with y pointing up from the parent's top edge.
  // A 100 x 40 child with a centred pivot at x 10, 20 from the top gets (10 + 50, -(20 + 20)) =
  // (60, -40).
  child.set_anchoredPosition({x + p.x * w, -(y_from_top + (1 - p.y) * h)});
}

// Children are fitted before their parent, so a fitter further up measures sizes that are already
// final for this walk.
void FitAll(RectTransform& rt) {
  for (Transform* t : rt.transform()->children())
    if (auto* c = t->gameObject()->GetComponent<RectTransform>(); c && t->gameObject()->activeSelf())
      FitAll(*c);
  if (auto* f = rt.GetComponent<ContentSizeFitter>(); f && f->enabled()) f->Fit();
}

// The public members layout reads of one component.
void DigestLayoutMembers(const Component* comp, Digest& d) {
  // The indices match the branches below, and the last branch takes whatever is left as Text, so a
  // new kind needs its own branch before it. A member that layout reads but that is not added here
  // can change without causing a new layout, unless the change is counted by the scene.
  static const TypeInfo* const kRead[] = {&HorizontalOrVerticalLayoutGroup::StaticType(),
                                          &GridLayoutGroup::StaticType(), &ContentSizeFitter::StaticType(),
                                          &LayoutElement::StaticType(), &Text::StaticType()};
  const TypeInfo* kind = KindAmong(*comp, kRead);
  if (!kind) return;
  if (kind == kRead[0]) {
    auto* g = static_cast<const HorizontalOrVerticalLayoutGroup*>(comp);
    const int pad[4] = {g->paddingLeft, g->paddingRight, g->paddingTop, g->paddingBottom};
    const bool flags[4] = {g->childControlWidth, g->childControlHeight, g->childForceExpandWidth,
                           g->childForceExpandHeight};
    d.Add(pad), d.Add(g->spacing), d.Add(g->childAlignment), d.Add(flags);
  } else if (kind == kRead[1]) {
    auto* grid = static_cast<const GridLayoutGroup*>(comp);
    const int pad[4] = {grid->paddingLeft, grid->paddingRight, grid->paddingTop, grid->paddingBottom};
    d.Add(pad), d.Add(grid->cellSize), d.Add(grid->spacing), d.Add(grid->constraint);
    d.Add(grid->constraintCount), d.Add(grid->childAlignment);
  } else if (kind == kRead[2]) {
    auto* f = static_cast<const ContentSizeFitter*>(comp);
    d.Add(f->horizontalFit), d.Add(f->verticalFit);
  } else if (kind == kRead[3]) {
    auto* le = static_cast<const LayoutElement*>(comp);
    const float v[6] = {le->minWidth,        le->minHeight,     le->preferredWidth,
                        le->preferredHeight, le->flexibleWidth, le->flexibleHeight};
    d.Add(le->ignoreLayout), d.Add(v);
  } else {
    auto* text = static_cast<const Text*>(comp);
    d.Add(text->DrawnText()), d.Add(text->font), d.Add(text->fontSize), d.Add(text->fontStyle);
    d.Add(text->alignment), d.Add(text->horizontalOverflow), d.Add(text->lineSpacing);
    d.Add(text->supportRichText);
  }
}

// Goes from parent to child, since a group may resize its children and their own groups need that
// final size.
void ArrangeAll(RectTransform& rt) {
  if (auto* g = rt.GetComponent<HorizontalOrVerticalLayoutGroup>(); g && g->enabled())
    g->Arrange(Cast<VerticalLayoutGroup>(g) ? 1 : 0);
  if (auto* g = rt.GetComponent<GridLayoutGroup>(); g && g->enabled()) g->Arrange();
  for (Transform* t : rt.transform()->children()) {
    auto* c = t->gameObject()->GetComponent<RectTransform>();
    if (!c || !t->gameObject()->activeSelf()) continue;
    // The parent's rectangle may have changed size, so the position derived from the anchors is
    // worked out again before going deeper.
    c->Apply();
    ArrangeAll(*c);
  }
}

}  // namespace

// Lays the children out along `axis` in three steps: collect their base sizes, share out the free
// space by weight, then place each in its slot. All base sizes are read before the first Place
// call, so moving one child cannot alter the sums.
void HorizontalOrVerticalLayoutGroup::Arrange(int axis) {
  auto* self = GetComponent<RectTransform>();
  if (!self) return;
  auto kids = LayoutChildren(*this);
  Rect r = self->rect();
  float inner[2] = {r.width - paddingLeft - paddingRight, r.height - paddingTop - paddingBottom};
  const int cross = 1 - axis;
  const bool control[2] = {childControlWidth, childControlHeight};
  const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
  std::vector<float> sizes;
  float total = 0;
  for (auto* k : kids) {
    // A controlled child starts from its preferred size; an uncontrolled one keeps the size it
    // has.
    float s = control[axis] ? Preferred(*k, axis) : (axis == 0 ? k->rect().width : k->rect().height);
    sizes.push_back(s);
    total += s;
  }
  float gaps = kids.empty() ? 0 : spacing * static_cast<float>(kids.size() - 1);
  float free_space = inner[axis] - total - gaps;
  // The free space goes to the children by their flexible weight (force-expand makes it at least 1).
  std::vector<float> weights;
  float weight_sum = 0;
  for (auto* k : kids) {
    float w = std::max(0.0f, Flexible(*k, axis));
    if (expand[axis]) w = std::max(w, 1.0f);
    weights.push_back(w);
    weight_sum += w;
  }
  // With 300 inside, children of 50 and 100 and a spacing of 10, 140 is free; weights 1 and 3 give
  // a share of 35 and slots of 85 and 205. When the children do not fit, the share is 0 and none
  // is shrunk.
  float share = free_space > 0 && weight_sum > 0 ? free_space / weight_sum : 0;
  float used = total + gaps + share * weight_sum;
  // Alignment moves the whole row only when space is left over, which means no child had a weight.
  // An overfull row starts at the leading padding and runs past the far end.
  float pos = std::max(0.0f, inner[axis] - used) * AlignAlong(childAlignment, axis);
  for (size_t i = 0; i < kids.size(); ++i) {
    RectTransform* k = kids[i];
    float slot = sizes[i] + share * weights[i];
    // An uncontrolled child does not grow with its slot; it is aligned inside the wider slot
    // instead.
    float size_main = control[axis] ? slot : sizes[i];
    float offset_main = (slot - size_main) * AlignAlong(childAlignment, axis);
    // Across the axis there is nothing to share: a controlled child either fills the inner size or
    // takes its preferred size, capped at the inner size.
    bool fills_cross = expand[cross] || Flexible(*k, cross) > 0;
    float size_cross = control[cross]
                           ? (fills_cross ? inner[cross] : std::min(inner[cross], Preferred(*k, cross)))
                           : (cross == 0 ? k->rect().width : k->rect().height);
    float offset_cross = (inner[cross] - size_cross) * AlignAlong(childAlignment, cross);
    float main_at = pos + offset_main;
    if (axis == 0)
      Place(*k, paddingLeft + main_at, paddingTop + offset_cross, size_main, size_cross);
    else
      Place(*k, paddingLeft + offset_cross, paddingTop + main_at, size_cross, size_main);
    pos += slot + spacing;
  }
}

// Sums the children along `axis` and takes the largest across it. For a vertical group, children
// of 50 x 20 and 80 x 30 with a spacing of 5 give 80 x 55 before padding. PreferredSizeOf leads
// back here for nested groups.
Vector2 HorizontalOrVerticalLayoutGroup::PreferredSize(int axis) const {
  auto kids = LayoutChildren(*this);
  float main = 0, cross = 0;
  for (auto* k : kids) {
    Vector2 p = PreferredSizeOf(*k);
    main += axis == 0 ? p.x : p.y;
    cross = std::max(cross, axis == 0 ? p.y : p.x);
  }
  if (!kids.empty()) main += spacing * static_cast<float>(kids.size() - 1);
  float w = axis == 0 ? main : cross, h = axis == 0 ? cross : main;
  return {w + paddingLeft + paddingRight, h + paddingTop + paddingBottom};
}

void HorizontalOrVerticalLayoutGroup::Reflect(ClassBuilder<HorizontalOrVerticalLayoutGroup>& c) {
  c.Field("paddingLeft", &HorizontalOrVerticalLayoutGroup::paddingLeft);
  c.Field("paddingRight", &HorizontalOrVerticalLayoutGroup::paddingRight);
  c.Field("paddingTop", &HorizontalOrVerticalLayoutGroup::paddingTop);
  c.Field("paddingBottom", &HorizontalOrVerticalLayoutGroup::paddingBottom);
  c.Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing);
  c.Field("childAlignment", &HorizontalOrVerticalLayoutGroup::childAlignment);
  c.Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth);
  c.Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
  c.Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth);
  c.Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);
}

// Columns are kept between 1 and the number of children, so Arrange can divide by them; rows are 0
// for an empty grid.
void GridLayoutGroup::Cells(int* columns, int* rows) const {
  auto kids = LayoutChildren(*this);
  int n = static_cast<int>(kids.size());
  int cols = 1;
  if (constraint == GridConstraint::FixedColumnCount) {
    cols = std::max(1, constraintCount);
  } else if (constraint == GridConstraint::FixedRowCount) {
    int r = std::max(1, constraintCount);
    // Rounds up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
    cols = std::max(1, (n + r - 1) / r);
  } else if (auto* self = GetComponent<RectTransform>()) {
    float inner = self->rect().width - paddingLeft - paddingRight;
    float step = cellSize.x + spacing.x;
    // The last column has no spacing after it, so one spacing is added to the width first: 320
    // inside with cells of 100 and a spacing of 10 gives 330 / 110 = 3. The small addition keeps
    // float rounding from losing a column that just fits, and a step of zero or less falls back to
    // one column instead of dividing by it.
    cols = step > 0 ? std::max(1, static_cast<int>(std::floor((inner + spacing.x) / step + 1e-4f))) : 1;
  }
  *columns = std::max(1, std::min(cols, std::max(n, 1)));
  *rows = n == 0 ? 0 : (n + *columns - 1) / *columns;
}

void GridLayoutGroup::Arrange() {
  auto* self = GetComponent<RectTransform>();
  if (!self) return;
  auto kids = LayoutChildren(*this);
  int cols = 1, rows = 0;
  Cells(&cols, &rows);
  Rect r = self->rect();
  float block_w = cols * cellSize.x + (cols - 1) * spacing.x;
  float block_h = rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
  // The block of cells is aligned as a whole, so a partly filled last row still starts in the
  // first column. A block larger than the grid begins at the padding.
  float x0 = paddingLeft +
             std::max(0.0f, r.width - paddingLeft - paddingRight - block_w) * AlignAlong(childAlignment, 0);
  float y0 = paddingTop +
             std::max(0.0f, r.height - paddingTop - paddingBottom - block_h) * AlignAlong(childAlignment, 1);
  for (size_t i = 0; i < kids.size(); ++i) {
    // Fills row by row: with 3 columns, child 5 goes to column 2 of row 1, both counted from 0.
    int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
    Place(*kids[i], x0 + col * (cellSize.x + spacing.x), y0 + row * (cellSize.y + spacing.y), cellSize.x,
          cellSize.y);
  }
}

// Without a fixed row or column count, the columns come from the present width, so this answer
// changes when the rectangle is resized.
Vector2 GridLayoutGroup::PreferredSize() const {
  int cols = 1, rows = 0;
  Cells(&cols, &rows);
  return {paddingLeft + paddingRight + cols * cellSize.x + (cols - 1) * spacing.x,
          paddingTop + paddingBottom + rows * cellSize.y + std::max(0, rows - 1) * spacing.y};
}

void GridLayoutGroup::Reflect(ClassBuilder<GridLayoutGroup>& c) {
  c.Field("paddingLeft", &GridLayoutGroup::paddingLeft);
  c.Field("paddingRight", &GridLayoutGroup::paddingRight);
  c.Field("paddingTop", &GridLayoutGroup::paddingTop);
  c.Field("paddingBottom", &GridLayoutGroup::paddingBottom);
  c.Field("cellSize", &GridLayoutGroup::cellSize);
  c.Field("spacing", &GridLayoutGroup::spacing);
  c.Field("constraint", &GridLayoutGroup::constraint);
  c.Field("constraintCount", &GridLayoutGroup::constraintCount);
  c.Field("childAlignment", &GridLayoutGroup::childAlignment);
}

namespace {
// Nonzero while LayoutTree runs: the pass preferred sizes are remembered for. Between passes host
// code may write the members they depend on without counting a change, so they are not kept.
uint64_t g_layout_pass = 0, g_layout_passes = 0;
// Size changes of rectangles made during passes, numbered: a remembered preferred size stays valid
// while no size in its subtree and no size of an ancestor changed after it was worked out (it reads
// only those); any other change of sizes (SizeChanges() moving by more than these) drops them all.
uint64_t g_noted_sizes = 0;
// Counts real computations, not answers taken from memory.
uint64_t g_preferred_worked_out = 0;

// The last pass LayoutRootCanvas ran. A pass of the same canvas while only that pass changed the
// scene and the members layout reads are the same only settles what it moved: it keeps that pass's
// number, so the preferred sizes it worked out stay valid where no size they read changed after.
struct LastRootPass {
  int64_t canvas = 0;
  // `changes_after` is the scene-change count once the pass had ended; finding the same count
  // later means nothing was counted since.
  uint64_t pass = 0, changes_after = ~uint64_t{0}, digest = 0;
};
LastRootPass g_last_root_pass;

Vector2 ComputePreferredSize(const RectTransform& rt);
void LayoutPass(RectTransform& root, uint64_t pass);
}  // namespace

// Gives the change the next number and writes it to the rectangle and to the subtree stamp of each
// ancestor, so a later check needs no walk down the tree. RectTransform::SizeChanged pairs this
// with MarkSceneChanged, and both counters have to advance together for the difference used in
// PreferredStillValid to hold.
void NoteLayoutSizeChange(const RectTransform& rt) {
  if (g_layout_pass == 0) return;
  rt.size_stamp_ = ++g_noted_sizes;
  for (const RectTransform* p = &rt; p; p = p->parentRect()) p->subtree_size_stamp_ = g_noted_sizes;
}

bool PreferredStillValid(const RectTransform& rt) {
  // The difference stays put for noted changes and moves for others: 40 - 10 = 30 becomes 41 - 11
  // = 30 after a noted one, but 41 - 10 = 31 after a change made elsewhere.
  if (rt.preferred_pass_ != g_layout_pass || rt.preferred_changes_ != SizeChanges() - g_noted_sizes)
    return false;
  if (rt.subtree_size_stamp_ > rt.preferred_stamp_) return false;
  // An ancestor's size reaches the rectangle only through stretched anchors on the way down.
  for (const RectTransform *c = &rt, *p = rt.parentRect(); p; c = p, p = p->parentRect()) {
    // With equal anchors the size is sizeDelta alone, whatever the parent's size, so ancestors
    // above this point cannot matter.
    if (c->anchor_min_ == c->anchor_max_) break;
    if (p->size_stamp_ > rt.preferred_stamp_) return false;
  }
  return true;
}

uint64_t PreferredSizesWorkedOut() { return g_preferred_worked_out; }

Vector2 PreferredSizeOf(const RectTransform& rt) {
  if (g_layout_pass == 0) return ComputePreferredSize(rt);
  if (PreferredStillValid(rt)) return rt.preferred_;
  rt.preferred_ = ComputePreferredSize(rt);
  rt.preferred_pass_ = g_layout_pass;
  rt.preferred_changes_ = SizeChanges() - g_noted_sizes;
  // Later changes get higher numbers, so a size stamped 7 is dropped by change 8 but not by change
  // 7, which it already took into account.
  rt.preferred_stamp_ = g_noted_sizes;
  return rt.preferred_;
}

namespace {
// Later sources replace earlier ones: the current size, then text, then a group or grid, then the
// LayoutElement.
Vector2 ComputePreferredSize(const RectTransform& rt) {
  ++g_preferred_worked_out;
  Rect r = rt.rect();
  Vector2 out{r.width, r.height};
  if (auto* t = rt.GetComponent<Text>()) out = {t->preferredWidth(), t->preferredHeight()};
  if (auto* g = rt.GetComponent<HorizontalOrVerticalLayoutGroup>())
    out = g->PreferredSize(Cast<VerticalLayoutGroup>(g) ? 1 : 0);
  if (auto* g = rt.GetComponent<GridLayoutGroup>()) out = g->PreferredSize();
  if (auto* le = rt.GetComponent<LayoutElement>()) {
    // A negative value means no wish, so 0 is a real one. The minimum is applied last and wins: a
    // text 120 wide with a minWidth of 150 gives 150, even if preferredWidth says 100.
    if (le->preferredWidth >= 0) out.x = le->preferredWidth;
    if (le->preferredHeight >= 0) out.y = le->preferredHeight;
    if (le->minWidth >= 0) out.x = std::max(out.x, le->minWidth);
    if (le->minHeight >= 0) out.y = std::max(out.y, le->minHeight);
  }
  return out;
}
}  // namespace

void ContentSizeFitter::Fit() {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  auto* le = GetComponent<LayoutElement>();
  const FitMode modes[2] = {horizontalFit, verticalFit};
  // Width is set before height is measured, because a height may depend on it: a grid that derives
  // its columns from its width gets its row count from the new one.
  for (int axis = 0; axis < 2; ++axis) {
    if (modes[axis] == FitMode::Unconstrained) continue;
    // Remains 0 in the minimum mode when there is no LayoutElement, which collapses that axis; a
    // negative minimum is raised to 0 as well.
    float size = 0;
    if (modes[axis] == FitMode::PreferredSize)
      size = axis == 0 ? PreferredSizeOf(*rt).x : PreferredSizeOf(*rt).y;
    else if (le)
      size = std::max(0.0f, axis == 0 ? le->minWidth : le->minHeight);
    rt->SetSizeWithCurrentAnchors(axis, size);
  }
}

void ContentSizeFitter::Reflect(ClassBuilder<ContentSizeFitter>& c) {
  c.Field("horizontalFit", &ContentSizeFitter::horizontalFit);
  c.Field("verticalFit", &ContentSizeFitter::verticalFit);
}

void LayoutElement::Reflect(ClassBuilder<LayoutElement>& c) {
  c.Field("ignoreLayout", &LayoutElement::ignoreLayout);
  c.Field("minWidth", &LayoutElement::minWidth);
  c.Field("minHeight", &LayoutElement::minHeight);
  c.Field("preferredWidth", &LayoutElement::preferredWidth);
  c.Field("preferredHeight", &LayoutElement::preferredHeight);
  c.Field("flexibleWidth", &LayoutElement::flexibleWidth);
  c.Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

// Called repeatedly, this brings a canvas to rest and then costs only the fit and the digest.
void LayoutRootCanvas(Canvas& cv, Vector2 screen) {
  Camera* cam = cv.renderMode == RenderMode::ScreenSpaceCamera ? cv.worldCamera.get() : nullptr;
  Vector2 size = screen;
  if (cam && cam->targetTexture)
    size = {static_cast<float>(cam->targetTexture->width()),
            static_cast<float>(cam->targetTexture->height())};
  // Comes before the change count is read, so whatever it counts is part of the comparison below.
  cv.FitToScreen(size);
  auto* rt = cv.GetComponent<RectTransform>();
  if (!rt) return;
  // A layout that saw the same scene and members gives the same result: skip it. The count is
  // taken before laying out, so a pass that moved something runs again until the layout settles.
  Digest digest;
  DigestTree(*cv.transform(), digest, DigestLayoutMembers);
  if (cv.laid_out_changes_ == SceneChanges() && cv.laid_out_digest_ == digest.h) return;
  cv.laid_out_changes_ = SceneChanges();
  cv.laid_out_digest_ = digest.h;
  const LastRootPass& last = g_last_root_pass;
  // Suppose the count is 50 and the pass raises it to 53. The next call sees 50 against 53 and
  // runs again, but 53 matches `changes_after`, so it reuses the pass number and its remembered
  // sizes. If that run moves nothing, the call after it is skipped.
  bool settling =
      last.canvas == cv.GetInstanceID() && last.changes_after == SceneChanges() && last.digest == digest.h;
  uint64_t pass = settling ? last.pass : ++g_layout_passes;
  LayoutPass(*rt, pass);
  g_last_root_pass = {cv.GetInstanceID(), pass, SceneChanges(), digest.h};
}

// Takes a new pass number each time, so no size remembered from an earlier pass is used, and there
// is no check for an unchanged tree.
void LayoutTree(RectTransform& root) { LayoutPass(root, ++g_layout_passes); }

namespace {
void LayoutPass(RectTransform& root, uint64_t pass) {
  // Put back at the end, so a pass started inside another returns to the outer one's number, and 0
  // is restored after the outermost.
  uint64_t outer = g_layout_pass;
  g_layout_pass = pass;
  // Fitting has to come first, since the groups then place children by their fitted sizes; a group
  // that controls a child's size may still override the fitter.
  FitAll(root);
  ArrangeAll(root);
  g_layout_pass = outer;
}
}  // namespace

}  // namespace engine
