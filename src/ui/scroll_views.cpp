/*
 * Runs two scrolling views: a vertical list that reuses a small pool of rows for many data items,
 * and a horizontal pager. Both keep a list of normalized scroll positions, one per page, pick the
 * nearest when a drag is over and let Update ease the scroll towards it. In the list, scroll
 * reports move rows from one end of the pool to the other and the script callback refills them.
 * Its jumps and recycling share firstIndex, lastIndex and the order of itemList, which have to
 * change together.
 */
#include "ui/scroll_views.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(SuperScrollView, "Kelmora.SuperScrollView")
ENGINE_DEFINE_TYPE(UIPageView, "Kelmora.UIPageView")

namespace {

// Index of the nearest position; the first one wins a tie.
int32_t NearestPage(const std::vector<float>& positions, float at) {
  // An empty list also gives 0, so a caller must check for that before indexing.
  int32_t best = 0;
  for (size_t i = 1; i < positions.size(); ++i)
    if (std::abs(positions[i] - at) < std::abs(positions[best] - at)) best = static_cast<int32_t>(i);
  return best;
}

// The clamp keeps a long frame from carrying the scroll past its target.
float LerpClamped(float from, float to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }

engine::RectTransform* ViewportOf(const engine::ScrollRect& s) {
  // Without a separate viewport the scroll view's own rectangle is the visible area.
  if (auto* v = s.viewport.get()) return v;
  return s.GetComponent<engine::RectTransform>();
}

// Moves a rectangle so its local position becomes `local`, through its anchored position (a
// rectangle's local position is derived from it).
void SetRectLocalPosition(engine::RectTransform& rt, engine::Vector2 local) {
  engine::Vector3 now = rt.transform()->localPosition();
  engine::Vector2 a = rt.anchoredPosition();
  // Adds the missing distance to the anchored position: anchored 10 with local y -40 and a wanted
  // 0 gives 10 + 0 + 40 = 50.
  rt.set_anchoredPosition({a.x + local.x - now.x, a.y + local.y - now.y});
}

// A part of a row counts as a whole one: 250 over 100 is 3, while 200 over 100 is 2. The step must
// not be zero.
int32_t CeilDiv(float amount, float step) { return static_cast<int32_t>(std::ceil(amount / step)); }

}  // namespace

// ---- SuperScrollView

void SuperScrollView::Start() {
  mScrollRect = GetComponent<engine::ScrollRect>();
  auto* scroll = mScrollRect.get();
  if (!scroll) {
    engine::Log::Error("SuperScrollView: no ScrollRect on " + gameObject()->name());
    return;
  }
  // Needed before InitScroll, which sizes the content and creates the rows under it.
  mContentRect = scroll->content;
  // The listener holds a handle instead of the bare pointer, so a report that arrives after this
  // view is destroyed does nothing.
  engine::Handle<SuperScrollView> self(this);
  scroll->onValueChanged->AddListener([self](engine::Vector2 p) {
    if (auto* v = self.get()) v->OnScrollMove(p);
  });
  InitScroll();
  // A list that starts at the bottom gets no page positions here, and Update does no snapping
  // while posList is empty.
  if (!isUpperStart || !mContentRect.get()) return;
  posList.clear();
  posList.push_back(1.0f);
  // Positions run from 1 at the top down towards 0. With 10 items of height 100 in one column, no
  // offset and a 400 high viewport, 600 is hidden and the list is 1, 0.833, 0.667, 0.5, 0.333,
  // 0.167. The bottom itself is left out, since PagePosition answers 0 past the end.
  float hidden = mContentRect->rect().height - ViewportHeight();
  for (int32_t i = 1; hidden > 0 && i <= datasNum - 2; ++i) {
    float p = 1 - itemHeight * static_cast<float>(i) / hidden;
    if (p > 0) posList.push_back(p);
  }
}

float SuperScrollView::ViewportHeight() const {
  auto* scroll = mScrollRect.get();
  auto* view = scroll ? ViewportOf(*scroll) : nullptr;
  return view ? view->rect().height : 0;
}

float SuperScrollView::Vertical() const {
  auto* scroll = mScrollRect.get();
  return scroll ? scroll->verticalNormalizedPosition() : 0;
}

void SuperScrollView::InitScroll() {
  // The old rows would stay drawn under the new ones; a script still holding one sees it gone.
  for (auto& item : itemList)
    if (auto* go = item.get()) world().Destroy(go);
  itemList.clear();
  SetContentHeight();
  InitCountent();
}

void SuperScrollView::SetScroller() {
  SetContentHeight();
  InitCountent();
}

void SuperScrollView::SetContentHeight() {
  auto* content = mContentRect.get();
  if (!content || rowCount < 1) return;
  // A partly filled last row takes full height: 10 items at 3 per row make 4 rows.
  float rows = std::ceil(static_cast<float>(datasNum) / static_cast<float>(rowCount));
  content->SetSizeWithCurrentAnchors(1, itemHeight * rows + static_cast<float>(std::abs(beginOffset)));
}

void SuperScrollView::Place(engine::GameObject* item, int32_t index) const {
  auto* rt = item ? item->GetComponent<engine::RectTransform>() : nullptr;
  if (!rt || rowCount < 1) return;
  // Items fill a row from left to right, centred on the content. With 3 per row and ItemWidth 100,
  // index 3 is column 0 of row 1 at x = 100 * (0 + 0.5 - 1.5) = -100, and index 4 sits at 0.
  int32_t column = index % rowCount, row = index / rowCount;
  float x = ItemWidth * (static_cast<float>(column) + 0.5f - static_cast<float>(rowCount) / 2);
  float y = isUpperStart ? -static_cast<float>(beginOffset) - itemHeight * static_cast<float>(row)
                         : static_cast<float>(beginOffset) + itemHeight * static_cast<float>(row);
  engine::Vector2 edge{0.5f, isUpperStart ? 1.0f : 0.0f};
  // Pivot and anchors go to the middle of the starting edge before the position is written,
  // because x and y above are measured from there.
  rt->set_pivot(edge);
  rt->set_anchorMin(edge);
  rt->set_anchorMax(edge);
  rt->set_anchoredPosition({x, y});
}

void SuperScrollView::RefreshItem(engine::GameObject* item, int32_t index) {
  if (!refreshItem) return;
  // Keeps the callback alive if it replaces itself.
  engine::Callback keep = refreshItem;
  engine::Value args[] = {engine::Value(item), engine::Value(index)};
  keep->Call(args);
}

void SuperScrollView::Show(engine::GameObject* item, int32_t index, bool refill_first) {
  item->set_name(std::to_string(index));
  // Creation and jumps refill first, so Place has the last word on the position. Recycling places
  // first, so the callback finds the row already where it belongs.
  if (refill_first) {
    RefreshItem(item, index);
    Place(item, index);
  } else {
    Place(item, index);
    RefreshItem(item, index);
  }
}

// Appends to itemList, which is why InitScroll destroys and clears the old rows before calling it.
void SuperScrollView::InitCountent() {
  auto* content = mContentRect.get();
  if (!content) return;
  if (rowCount < 1) {
    engine::Log::Error("SuperScrollView: rowCount must be at least 1 on " + gameObject()->name());
    return;
  }
  if (!itemTemplate) {
    engine::Log::Error("SuperScrollView: no itemTemplate on " + gameObject()->name());
    return;
  }
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  int32_t n = std::clamp(datasNum, 0, std::max(maxItemCount, 0));
  for (int32_t k = initIndex; k < initIndex + n; ++k) {
    engine::GameObject* item = itemTemplate->Instantiate(world(), content->transform());
    if (!item) return;  // logged by the template
    item->transform()->set_localScale({1, 1, 1});
    Show(item, k, true);
    ++currentItemCount;
    lastIndex = k;
    itemList.emplace_back(item);
  }
  firstIndex = initIndex;
  // Scrolls the content to the first item: with one item per row, height 100 and initIndex 5 it
  // moves 500 up, or 500 down for a list that starts at the bottom.
  float shift = itemHeight * static_cast<float>(initIndex);
  SetRectLocalPosition(*content, {0, isUpperStart ? shift : -shift});
}

void SuperScrollView::OnScrollMove(engine::Vector2 position) {
  if (!isUpperStart) return;
  // JumpTo has already filled the pool for the new position, so the report it causes is just
  // recorded; recycling on it would shift the rows a second time.
  if (IsGoTo) {
    MoveY = position.y;
    IsGoTo = false;
    return;
  }
  auto* content = mContentRect.get();
  // Guards the code below: both recyclers divide by rowCount and itemHeight and take a row from an
  // end of the pool.
  if (content && rowCount >= 1 && itemHeight > 0 && !itemList.empty()) {
    float content_y = content->anchoredPosition().y;
    // The normalized position falls while scrolling down, so a smaller value means later items are
    // needed.
    if (position.y < MoveY) RecycleForward(content_y);
    if (position.y > MoveY) RecycleBackward(content_y);
  }
  MoveY = position.y;
}

void SuperScrollView::RecycleForward(float content_y) {
  // The scroll distance at which the first pooled row has left the view. With 2 per row, height
  // 100, no offset and firstIndex 4 it is 300; at 450 two rows have gone, which makes 4 steps
  // below.
  float edge = itemHeight * static_cast<float>(firstIndex / rowCount + 1) + static_cast<float>(beginOffset);
  if (content_y < edge || lastIndex + 1 == datasNum) return;
  int32_t steps = rowCount * CeilDiv(content_y - edge, itemHeight);
  for (int32_t i = 0; i < steps && lastIndex < datasNum - 1; ++i) {
    // Front to back keeps itemList[i] showing item firstIndex + i. A row whose object is gone
    // still moves along, so the order and both indices stay in step.
    auto item = itemList.front();
    itemList.erase(itemList.begin());
    itemList.push_back(item);
    ++firstIndex;
    ++lastIndex;
    if (auto* go = item.get()) Show(go, lastIndex, false);
  }
}

void SuperScrollView::RecycleBackward(float content_y) {
  // The scroll distance at which a row above the pool is needed. With 2 per row, maxItemCount 10,
  // height 100, no offset and lastIndex 13 it is 100 * (6 - 5 + 1) = 200, the top of the row that
  // holds item 4.
  float edge = itemHeight * static_cast<float>(lastIndex / rowCount - maxItemCount / rowCount + 1) +
               static_cast<float>(beginOffset);
  if (content_y > edge || firstIndex <= 0) return;
  // Items missing before firstIndex in the nearest row, so that a pool starting in mid-row fills
  // that row first: with 2 per row, firstIndex 5 needs 1 and firstIndex 4 needs 2. Each further
  // row adds rowCount.
  int32_t n = std::min(rowCount, (firstIndex - 1) % rowCount + 1);
  int32_t rows = CeilDiv(edge - content_y, itemHeight);
  if (rows > 1) n += rowCount * (rows - 1);
  for (int32_t i = 0; i < n && firstIndex > 0; ++i) {
    auto item = itemList.back();
    itemList.pop_back();
    itemList.insert(itemList.begin(), item);
    --firstIndex;
    --lastIndex;
    if (auto* go = item.get()) Show(go, firstIndex, false);
  }
}

float SuperScrollView::PagePosition(int32_t index) const {
  // Out-of-range pages fall to the ends: 1 is the top and 0 the bottom.
  if (index < 0) return 1;
  if (index >= static_cast<int32_t>(posList.size())) return 0;
  return posList[static_cast<size_t>(index)];
}

void SuperScrollView::JumpTo(int32_t page, int32_t first) {
  // The pool shows data that exists: a jump near the end starts the pool earlier.
  int32_t pool = static_cast<int32_t>(itemList.size());
  // With 20 items and a pool of 8, a jump to 17 starts at 12 and ends at 19. The outer max covers
  // data shorter than the pool.
  firstIndex = std::max(std::min(first, datasNum - pool), 0);
  lastIndex = firstIndex + std::min(maxItemCount, pool) - 1;
  // Raised before the position changes, so that OnScrollMove finds it set when the change is
  // reported.
  IsGoTo = true;
  if (auto* scroll = mScrollRect.get()) scroll->set_verticalNormalizedPosition(PagePosition(page));
  for (int32_t i = 0; i < maxItemCount && i < pool; ++i)
    if (auto* go = itemList[static_cast<size_t>(i)].get()) Show(go, firstIndex + i, true);
}

void SuperScrollView::GoToPage(int32_t index, int32_t offset) {
  currentPageIndex = index;
  // The offset moves the pool's start and not the scroll: page 5 with -1 scrolls to page 5 and
  // fills from item 4, keeping a row ready above it.
  JumpTo(index, index + offset);
}

void SuperScrollView::GoToTop() {
  currentPageIndex = 0;
  JumpTo(0, 0);
}

void SuperScrollView::GoToBottom() {
  currentPageIndex = datasNum - 1;
  JumpTo(datasNum - 3, datasNum - maxItemCount);
  // Marks the end of the data as reached, at which RecycleForward returns without moving rows.
  lastIndex = datasNum - 1;
}

// Sets the target and clears stopMove; Update does the moving over the next frames.
void SuperScrollView::StartSnap(int32_t page) {
  targetVertical = PagePosition(page);
  startTime = 0;
  stopMove = false;
  isInSlide = false;
}

void SuperScrollView::AdsorbToPage(int32_t index) {
  currentPageIndex = index;
  StartSnap(index);
}

engine::GameObject* SuperScrollView::GetCurItemGO() const {
  auto* content = mContentRect.get();
  float limit = content ? content->rect().height : 0;
  engine::GameObject* best = nullptr;
  float best_distance = 0;
  for (auto& item : itemList) {
    auto* rt = item.get() ? item->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) continue;
    // In a list that starts at the top, the current page's item lies at -beginOffset - itemHeight
    // * currentPageIndex, so the sum is 0 for it. The smallest distance wins, the earlier item on
    // a tie, and the result is null if none is nearer than the content's height.
    float d = std::abs(rt->anchoredPosition().y + static_cast<float>(beginOffset) +
                       itemHeight * static_cast<float>(currentPageIndex));
    if (d < limit && (!best || d < best_distance)) best = item.get(), best_distance = d;
  }
  return best;
}

void SuperScrollView::BeginSlide() {
  IsSlidePosEqual = false;
  isDragEnd = false;
  isInSlide = true;
  // Stops a snap still under way, so it does not pull against the finger.
  stopMove = true;
  startTime = 0;
  // Outside the normal range of 0 to 1, so the first frame of a drag does not pass for a scroll at
  // rest.
  prePosY = -1;
  EventManager::Send("SLIDE_START");
}

void SuperScrollView::Update() {
  auto* scroll = mScrollRect.get();
  if (!scroll) return;
  float y = Vertical();
  bool still = std::abs(y - prePosY) <= 0.001f;
  // At rest means two still frames in a row: IsSlidePosEqual holds the last frame's answer and
  // must be read before it is overwritten below.
  bool settled = isInSlide && IsSlidePosEqual && still;
  if (settled) IsSlidePosEqual = false;
  IsSlidePosEqual = still;
  prePosY = y;
  if (posList.empty()) return;
  currentPageIndex = NearestPage(posList, std::clamp(y, 0.0f, 1.0f));
  // A finished drag starts a snap once the scroll has settled, then moves on in the same frame.
  // Otherwise a snap already running continues, and without one there is nothing to do.
  if (settled && isAdsorb && isDragEnd) {
    if (stopMove) StartSnap(currentPageIndex);
  } else if (stopMove) {
    return;
  }
  startTime += static_cast<float>(world().time().deltaTime);
  // With smooting 4 a snap lasts 0.25 seconds. Each step starts from the present position, not
  // from where the snap began.
  float t = startTime * smooting;
  scroll->set_verticalNormalizedPosition(LerpClamped(y, targetVertical, t));
  if (t >= 1) {
    stopMove = true;
    isDragEnd = false;
    // Written exactly, so no rounding is left when "SLIDE_END" goes out.
    scroll->set_verticalNormalizedPosition(targetVertical);
    EventManager::Send("SLIDE_END");
  }
}

void SuperScrollView::Reflect(engine::ClassBuilder<SuperScrollView>& c) {
  c.Field("itemTemplate", &SuperScrollView::itemTemplate);
  c.Field("itemHeight", &SuperScrollView::itemHeight);
  c.Field("ItemWidth", &SuperScrollView::ItemWidth);
  c.Field("rowCount", &SuperScrollView::rowCount);
  c.Field("maxItemCount", &SuperScrollView::maxItemCount);
  c.Field("datasNum", &SuperScrollView::datasNum);
  c.Field("beginOffset", &SuperScrollView::beginOffset);
  c.Field("initIndex", &SuperScrollView::initIndex);
  c.Field("isUpperStart", &SuperScrollView::isUpperStart);
  c.Field("refreshItem", &SuperScrollView::refreshItem);
  c.Field("isAdsorb", &SuperScrollView::isAdsorb);
  c.Field("smooting", &SuperScrollView::smooting);
  c.Field("mScrollRect", &SuperScrollView::mScrollRect);
  c.Field("mContentRect", &SuperScrollView::mContentRect);
  c.Field("itemList", &SuperScrollView::itemList);
  c.Field("firstIndex", &SuperScrollView::firstIndex);
  c.Field("lastIndex", &SuperScrollView::lastIndex);
  c.Field("currentItemCount", &SuperScrollView::currentItemCount);
  c.Field("posList", &SuperScrollView::posList);
  c.Field("currentPageIndex", &SuperScrollView::currentPageIndex);
  c.Field("targetVertical", &SuperScrollView::targetVertical);
  c.Field("isInSlide", &SuperScrollView::isInSlide);
  c.Field("isDragEnd", &SuperScrollView::isDragEnd);
  c.Field("IsSlidePosEqual", &SuperScrollView::IsSlidePosEqual);
  c.Field("IsGoTo", &SuperScrollView::IsGoTo);
  c.Field("stopMove", &SuperScrollView::stopMove);
  c.Field("startTime", &SuperScrollView::startTime);
  c.Field("prePosY", &SuperScrollView::prePosY);
  c.Field("MoveY", &SuperScrollView::MoveY);
  c.Method("InitScroll", &SuperScrollView::InitScroll);
  c.Method("SetScroller", &SuperScrollView::SetScroller);
  c.Method("SetContentHeight", &SuperScrollView::SetContentHeight);
  c.Method("InitCountent", &SuperScrollView::InitCountent);
  c.Method("OnScrollMove", &SuperScrollView::OnScrollMove);
  c.Method("AdsorbToPage", &SuperScrollView::AdsorbToPage);
  c.Method("GoToPage", &SuperScrollView::GoToPage);
  c.Method("GoToTop", &SuperScrollView::GoToTop);
  c.Method("GoToBottom", &SuperScrollView::GoToBottom);
  c.Method("GetPageIndex", &SuperScrollView::GetPageIndex);
  c.Method("SetPageIndex", &SuperScrollView::SetPageIndex);
  c.Method("GetCurItemGO", &SuperScrollView::GetCurItemGO);
  c.Method("GetIsInSlide", &SuperScrollView::GetIsInSlide);
  // The registered names differ from the C++ methods: "OnBeginDrag" and "OnEndDrag" lead to
  // BeginSlide and EndSlide.
  c.Method("OnBeginDrag", &SuperScrollView::BeginSlide);
  c.Method("OnEndDrag", &SuperScrollView::EndSlide);
}

// ---- UIPageView

void UIPageView::Awake() {
  rect = GetComponent<engine::ScrollRect>();
  Flush();
}

// Counts the content's children as pages, so it has to run again after pages are added or removed.
void UIPageView::Flush() {
  auto* scroll = rect.get();
  auto* content = scroll ? scroll->content.get() : nullptr;
  InitPage(content ? content->transform()->childCount() : 0);
}

void UIPageView::InitPage(int32_t page_num) {
  posList.clear();
  // The two ends are listed whatever page_num is. Four pages of width 500 hide 1500 and give 0,
  // 0.333, 0.667 and 1.
  posList.push_back(0);
  auto* scroll = rect.get();
  auto* content = scroll ? scroll->content.get() : nullptr;
  auto* view = scroll ? ViewportOf(*scroll) : nullptr;
  if (content && view) {
    float width = view->rect().width, hidden = content->rect().width - width;
    // Content no wider than the view has no pages between the ends.
    for (int32_t i = 1; hidden > 0 && i <= page_num - 2; ++i)
      posList.push_back(width * static_cast<float>(i) / hidden);
  }
  posList.push_back(1);
}

float UIPageView::Horizontal() const {
  auto* scroll = rect.get();
  return scroll ? scroll->horizontalNormalizedPosition() : 0;
}

void UIPageView::SetPageIndex(int32_t index) {
  if (index == currentPageIndex) return;
  // Stored before the callback, so a callback that sets the same page again returns at once. The
  // scroll itself is not moved here.
  currentPageIndex = index;
  if (OnPageChanged) {
    // Holds the callback while it runs, in case it replaces OnPageChanged.
    engine::Callback keep = OnPageChanged;
    engine::Value args[] = {engine::Value(index)};
    keep->Call(args);
  }
}

void UIPageView::pageTo(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(posList.size())) {
    engine::Log::Warning("页码不存在");
    return;
  }
  if (auto* scroll = rect.get())
    scroll->set_horizontalNormalizedPosition(posList[static_cast<size_t>(index)]);
  SetPageIndex(index);
}

void UIPageView::BeginSlide() {
  // Makes Update leave the scroll alone during the drag; the start position is needed by EndSlide.
  isDrag = true;
  startDragHorizontal = Horizontal();
}

void UIPageView::EndSlide() {
  float at = Horizontal();
  // Carries the drag on by its own length times sensitivity, so a short flick can turn the page.
  // From 0.30 to 0.40 with sensitivity 1.5 gives 0.55, which is nearest to 0.667 in a four-page
  // view, where 0.40 alone would fall back to 0.333.
  float released = std::clamp(at + (at - startDragHorizontal) * sensitivity, 0.0f, 1.0f);
  int32_t page = NearestPage(posList, released);
  SetPageIndex(page);
  targethorizontal = posList.empty() ? 0 : posList[static_cast<size_t>(page)];
  isDrag = false;
  // The time restarts with each release; clearing stopMove hands the movement to Update.
  startTime = 0;
  stopMove = false;
}

void UIPageView::Update() {
  auto* scroll = rect.get();
  if (!scroll || isDrag || stopMove) return;
  startTime += static_cast<float>(world().time().deltaTime);
  float t = startTime * smooting;
  scroll->set_horizontalNormalizedPosition(LerpClamped(Horizontal(), targethorizontal, t));
  // From here the scroll rests until the next EndSlide.
  if (t >= 1) stopMove = true;
}

void UIPageView::Reflect(engine::ClassBuilder<UIPageView>& c) {
  c.Field("rect", &UIPageView::rect);
  c.Field("posList", &UIPageView::posList);
  c.Field("currentPageIndex", &UIPageView::currentPageIndex);
  c.Field("OnPageChanged", &UIPageView::OnPageChanged);
  c.Field("smooting", &UIPageView::smooting);
  c.Field("sensitivity", &UIPageView::sensitivity);
  c.Field("isDrag", &UIPageView::isDrag);
  c.Field("stopMove", &UIPageView::stopMove);
  c.Field("targethorizontal", &UIPageView::targethorizontal);
  c.Field("startTime", &UIPageView::startTime);
  c.Field("startDragHorizontal", &UIPageView::startDragHorizontal);
  c.Method("InitPage", &UIPageView::InitPage);
  c.Method("Flush", &UIPageView::Flush);
  c.Method("pageTo", &UIPageView::pageTo);
  c.Method("OnBeginDrag", &UIPageView::BeginSlide);
  c.Method("OnEndDrag", &UIPageView::EndSlide);
}

}  // namespace Kelmora
