#pragma once
// Lists and pagers on a scroll rectangle. SuperScrollView shows any number of data entries with a
// fixed pool of item objects: rows leaving one end move to the other and the scripts refill them;
// it can snap to rows after a drag. UIPageView is a horizontal pager that snaps to the nearest
// page, a quick flick carrying over by its sensitivity.
#include <memory>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/component.h"
#include "engine/core/value.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scroll_rect.h"

namespace Kelmora {

class SuperScrollView : public engine::Component,
                        public engine::IBeginDragHandler,
                        public engine::IEndDragHandler {
  ENGINE_OBJECT(SuperScrollView, engine::Component)

 public:
  std::shared_ptr<engine::Template> itemTemplate;
  float itemHeight = 0;
  float ItemWidth = 0;
  int32_t rowCount = 0;
  int32_t maxItemCount = 0;
  int32_t datasNum = 0;
  int32_t beginOffset = 0;
  int32_t initIndex = 0;
  bool isUpperStart = false;
  // (item object, data index)
  engine::Callback refreshItem;
  bool isAdsorb = false;
  float smooting = 4;

  engine::Handle<engine::ScrollRect> mScrollRect;
  engine::Handle<engine::RectTransform> mContentRect;
  std::vector<engine::Handle<engine::GameObject>> itemList;
  int32_t firstIndex = 0, lastIndex = 0;
  int32_t currentItemCount = 0;
  std::vector<float> posList;
  int32_t currentPageIndex = 0;
  float targetVertical = 0;
  bool isInSlide = false, isDragEnd = false, IsSlidePosEqual = false, IsGoTo = false;
  bool stopMove = true;
  float startTime = 0;
  float prePosY = -1;
  float MoveY = 0;

  void InitScroll();
  void SetScroller();
  void SetContentHeight();
  void InitCountent();
  void OnScrollMove(engine::Vector2 position);
  void AdsorbToPage(int32_t index);
  void GoToPage(int32_t index, int32_t offset);
  void GoToTop();
  void GoToBottom();
  int32_t GetPageIndex() const { return currentPageIndex; }
  void SetPageIndex(int32_t index) { currentPageIndex = index; }
  engine::GameObject* GetCurItemGO() const;
  bool GetIsInSlide() const { return isInSlide; }
  void BeginSlide();
  void EndSlide() { isDragEnd = true; }
  void OnBeginDrag(engine::PointerEventData&) override { BeginSlide(); }
  void OnEndDrag(engine::PointerEventData&) override { EndSlide(); }

  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<SuperScrollView>& c);

 private:
  void Place(engine::GameObject* item, int32_t index) const;
  // Names, refills and places one pooled item for a data index.
  void Show(engine::GameObject* item, int32_t index, bool refill_first);
  void RefreshItem(engine::GameObject* item, int32_t index);
  // A page's vertical position; pages past the list's end sit at the bottom (0), before it at 1.
  float PagePosition(int32_t index) const;
  // Shows the pool from `first` on and jumps to page `page`.
  void JumpTo(int32_t page, int32_t first);
  void StartSnap(int32_t page);
  float ViewportHeight() const;
  void RecycleForward(float content_y);
  void RecycleBackward(float content_y);
  float Vertical() const;
};

class UIPageView : public engine::Component,
                   public engine::IBeginDragHandler,
                   public engine::IEndDragHandler {
  ENGINE_OBJECT(UIPageView, engine::Component)

 public:
  engine::Handle<engine::ScrollRect> rect;
  std::vector<float> posList;
  int32_t currentPageIndex = 0;
  // (page index)
  engine::Callback OnPageChanged;
  float smooting = 4;
  float sensitivity = 0;
  bool isDrag = false;
  bool stopMove = true;
  float targethorizontal = 0;
  float startTime = 0;
  float startDragHorizontal = 0;

  void InitPage(int32_t page_num);
  void Flush();
  void pageTo(int32_t index);
  void SetPageIndex(int32_t index);
  void BeginSlide();
  void EndSlide();
  void OnBeginDrag(engine::PointerEventData&) override { BeginSlide(); }
  void OnEndDrag(engine::PointerEventData&) override { EndSlide(); }

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<UIPageView>& c);

 private:
  float Horizontal() const;
};

}  // namespace Kelmora
