/*
 * Drives a list that reuses a few pooled items for many entries, and a pager that snaps between
 * pages, on a simulated 200 x 100 screen. The fixture builds a view with its content, and the
 * component is set up before the first frame; scrolling is then done by moving the content or by
 * feeding mouse input. A shared RefreshLog records which entries the list asks to have redrawn,
 * and ScriptEvents counts the slide events. Start and the snaps need frames to run, while jumps
 * take effect inside the call.
 */
#include "ui/scroll_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include "support/recorder.h"
#include "support/script_events.h"
#include "ui/ui_fixture.h"

namespace {

using engine::Input;
using engine::Vector2;
using Kelmora::SuperScrollView;
using Kelmora::UIPageView;
using testsupport::Recorder;

// Stands in for the script's refreshItem: keeps each call's index and the item's name at the time.
class RefreshLog : public engine::Callable {
 public:
  // The list passes the item's object first and the data index second. The name is copied at once
  // because a pooled item is renamed when it is reused, so reading it later could give another
  // entry. A null item is recorded with an empty name, which fails the test without a crash.
  engine::Value Call(std::span<const engine::Value> args) override {
    EXPECT_EQ(args.size(), 2u);
    auto* item = args[0].AsObject();
    EXPECT_NE(item, nullptr);
    calls.push_back({item ? item->name() : "", static_cast<int>(args[1].AsInt())});
    return {};
  }
  struct Entry {
    std::string name;
    int index;
  };
  std::vector<Entry> calls;
};

// A scroll area `view` wide and tall hung from its top edge at screen y 75 (the screen is 200 x
// 100), with a content rectangle hung from the view's top edge.
class ScrollViewsTest : public uitest::UiFixture {
 protected:
  // Builds a new view and content and points scroll and content at them, so after a second call
  // the fixture no longer refers to the first pair. With anchors and pivot at the top, the
  // content's anchored y is the distance scrolled down in pixels: at 43, four rows and 3 px of the
  // fifth are hidden.
  engine::GameObject* View(Vector2 view) {
    auto* go = Element("View", {0, 25}, view);
    auto* rt = go->GetComponent<engine::RectTransform>();
    rt->set_pivot({0.5f, 1});
    go->AddComponent<engine::RectMask2D>();
    scroll = go->AddComponent<engine::ScrollRect>();
    auto* c = world.CreateGameObject("Content", go->transform());
    content = c->AddComponent<engine::RectTransform>();
    content->set_anchorMin({0.5f, 1});
    content->set_anchorMax({0.5f, 1});
    content->set_pivot({0.5f, 1});
    // The content starts as large as the view, so nothing can scroll until a list or a test
    // enlarges it.
    content->set_sizeDelta(view);
    scroll->content = engine::Handle<engine::RectTransform>(content);
    return go;
  }
  std::shared_ptr<engine::Template> ItemTemplate(Vector2 size) {
    auto t = std::make_shared<engine::Template>();
    t->data = {
        {"name", "item"},
        {"components",
         {{{"type", "engine.RectTransform"}, {"fields", {{"sizeDelta", {{"x", size.x}, {"y", size.y}}}}}}}}};
    return t;
  }
  // A vertical list of 10 px rows over a 100 x 50 view; Start runs on the next frame.
  SuperScrollView* List(int datas, int pool, int rows = 1, bool upper = true) {
    auto* go = View({100, 50});
    scroll->horizontal = false;
    auto* list = go->AddComponent<SuperScrollView>();
    list->itemTemplate = ItemTemplate({100.0f / static_cast<float>(rows), 10});
    list->itemHeight = 10;
    list->ItemWidth = 100.0f / static_cast<float>(rows);
    // The parameter goes into rowCount, the number of items side by side on a line, not the number
    // of lines. The item width shrinks to match, so a line stays 100 px wide: at 3 to a line, each
    // item is 33.3 px.
    list->rowCount = rows;
    list->maxItemCount = pool;
    list->datasNum = datas;
    list->isUpperStart = upper;
    list->refreshItem = refreshes;
    // The settings must be in place before this frame, because Start builds the pool from them. On
    // return the log already holds the first fill, which is why tests call TakeRefreshes before
    // they scroll.
    Frames();
    return list;
  }
  float ItemY(engine::GameObject* go) {
    return go->GetComponent<engine::RectTransform>()->anchoredPosition().y;
  }
  float ItemX(engine::GameObject* go) {
    return go->GetComponent<engine::RectTransform>()->anchoredPosition().x;
  }
  // The pool shows a run of data indices in display order, each item placed and named for its own.
  void ExpectPoolConsistent(const SuperScrollView& list) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_FALSE(list.itemList.empty());
    for (size_t i = 0; i < list.itemList.size(); ++i) {
      auto* go = list.itemList[i].get();
      ASSERT_NE(go, nullptr);
      int index = list.firstIndex + static_cast<int>(i);
      EXPECT_EQ(go->name(), std::to_string(index));
      EXPECT_FLOAT_EQ(ItemY(go), -10.0f * static_cast<float>(index / list.rowCount));
    }
    // lastIndex is inclusive: twelve items starting at 88 end at 99.
    EXPECT_EQ(list.lastIndex, list.firstIndex + static_cast<int>(list.itemList.size()) - 1);
  }
  // Takes the offset in pixels below the top, then runs a frame so the list can react. A negative
  // value pulls the content past its top edge.
  void ScrollTo(float content_y) {
    content->set_anchoredPosition({0, content_y});
    Frames();
  }
  // Every refresh since the last call went to an item now named for the index it was given.
  std::vector<int> TakeRefreshes() {
    std::vector<int> out;
    for (auto& call : refreshes->calls) {
      EXPECT_EQ(call.name, std::to_string(call.index));
      out.push_back(call.index);
    }
    refreshes->calls.clear();
    return out;
  }

  engine::ScrollRect* scroll = nullptr;
  engine::RectTransform* content = nullptr;
  // One log serves each list a test makes, so entries left over from an earlier list would mix
  // with those of the next.
  std::shared_ptr<RefreshLog> refreshes = std::make_shared<RefreshLog>();
  testsupport::ScriptEvents events;
};

TEST_F(ScrollViewsTest, APoolOfTwelveShowsAHundredEntriesAndNeverGrows) {
  auto* list = List(100, 12);
  EXPECT_EQ(list->currentItemCount, 12);
  EXPECT_EQ(content->transform()->childCount(), 12);
  // Twelve objects stand for 100 rows of 10 px, so the content is 1000 px tall and the 50 px view
  // leaves 950 px hidden.
  EXPECT_FLOAT_EQ(content->rect().height, 1000);
  EXPECT_EQ(TakeRefreshes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ExpectPoolConsistent(*list);

  std::vector<int> seen;
  auto step = [&](float y) {
    ScrollTo(y);
    ExpectPoolConsistent(*list);
    // The rows in view are always among the pooled ones.
    EXPECT_LE(list->firstIndex, static_cast<int>(std::floor(y / 10)));
    // The last row in view is the one that reaches the view's bottom edge: at y 7 it is ceil(5.7)
    // - 1 = 5, and at y 950 it is 99.
    EXPECT_GE(list->lastIndex, std::min(99, static_cast<int>(std::ceil((y + 50) / 10)) - 1));
    for (int i : TakeRefreshes()) seen.push_back(i);
  };
  // Steps of 7 px do not line up with 10 px rows, so the offsets fall at different places within a
  // row. The loop stops at 945, hence the separate step to the very end.
  for (float y = 0; y <= 950; y += 7) step(y);
  step(950);
  EXPECT_EQ(list->lastIndex, 99);
  // The pool stops at the last entry, so it starts at 100 - 12 = 88 even though row 95 is the
  // first in view.
  EXPECT_EQ(list->firstIndex, 88);
  // Forwards, each entry past the first pool was refreshed once, in order.
  std::vector<int> forwards;
  for (int i = 12; i < 100; ++i) forwards.push_back(i);
  EXPECT_EQ(seen, forwards);

  seen.clear();
  // Going up from 950 in sevens ends at 5, so the top also needs a step of its own.
  for (float y = 950; y >= 0; y -= 7) step(y);
  step(0);
  EXPECT_EQ(list->firstIndex, 0);
  EXPECT_EQ(list->lastIndex, 11);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 0);
  // Back at the top, recycling has stopped: a nudge up past the top refreshes nothing.
  ScrollTo(-5);
  EXPECT_TRUE(TakeRefreshes().empty());
  EXPECT_EQ(list->firstIndex, 0);

  EXPECT_EQ(list->currentItemCount, 12);
  EXPECT_EQ(content->transform()->childCount(), 12);
}

TEST_F(ScrollViewsTest, AFastScrollMovesSeveralRowsInOneStepInOrder) {
  struct Case {
    int rows;
    float jump;
    std::vector<int> refreshed;
  };
  // 35 px hides three whole lines and half of the fourth, so three lines move from the front of
  // the pool to its back. With one item to a line these are entries 12 to 14; with three to a line
  // they are nine entries, 12 to 20.
  for (const Case& c : {Case{1, 35, {12, 13, 14}}, Case{3, 35, {12, 13, 14, 15, 16, 17, 18, 19, 20}}}) {
    SCOPED_TRACE(c.rows);
    auto* list = List(100, 12, c.rows);
    // Drops the refreshes of the first fill, so that what is read next comes from the scroll
    // alone.
    TakeRefreshes();
    ScrollTo(c.jump);
    EXPECT_EQ(TakeRefreshes(), c.refreshed);
    ExpectPoolConsistent(*list);
    world.Destroy(list->gameObject());
    Frames();
  }
}

TEST_F(ScrollViewsTest, ItemsArePlacedByColumnAndRowFromEitherEdge) {
  struct Case {
    bool upper;
    int offset;
    float pivot_y;
    std::vector<Vector2> positions;  // entries 0 .. 3
  };
  for (const Case& c : {Case{true, 0, 1, {{-100, 0}, {0, 0}, {100, 0}, {-100, -10}}},
                        Case{true, 5, 1, {{-100, -5}, {0, -5}, {100, -5}, {-100, -15}}},
                        Case{false, 5, 0, {{-100, 5}, {0, 5}, {100, 5}, {-100, 15}}}}) {
    SCOPED_TRACE(c.upper);
    auto* go = View({300, 50});
    auto* list = go->AddComponent<SuperScrollView>();
    list->itemTemplate = ItemTemplate({100, 10});
    list->itemHeight = 10;
    list->ItemWidth = 100;
    list->rowCount = 3;
    list->maxItemCount = 6;
    list->datasNum = 7;
    list->beginOffset = c.offset;
    list->isUpperStart = c.upper;
    Frames();
    // Seven entries at three to a line need three lines, the last holding a single item. The
    // height is therefore 30 px plus the offset, whatever the pool size.
    EXPECT_FLOAT_EQ(content->rect().height, 30.0f + static_cast<float>(c.offset));
    ASSERT_EQ(list->itemList.size(), 6u);
    for (size_t k = 0; k < c.positions.size(); ++k) {
      auto* rt = list->itemList[k]->GetComponent<engine::RectTransform>();
      EXPECT_FLOAT_EQ(rt->anchoredPosition().x, c.positions[k].x) << k;
      EXPECT_FLOAT_EQ(rt->anchoredPosition().y, c.positions[k].y) << k;
      EXPECT_FLOAT_EQ(rt->pivot().y, c.pivot_y);
      EXPECT_FLOAT_EQ(rt->anchorMin().y, c.pivot_y);
    }
    world.Destroy(go);
    Frames();
  }
}

TEST_F(ScrollViewsTest, ASnapLastsAQuarterSecondAtSpeedFourAndEndsOnThePageWithOneSlideEnd) {
  auto* list = List(100, 12);
  list->isAdsorb = true;
  // 950 px hidden: pages every 10 / 950 down from the top, those above the bottom only.
  ASSERT_EQ(list->posList.size(), 95u);
  EXPECT_FLOAT_EQ(list->posList[0], 1);
  EXPECT_FLOAT_EQ(list->posList[3], 1 - 30.0f / 950);
  ScrollTo(43);  // nearest page: 4
  // The content is 3 px past page 4, so this snap moves it back from 43 to 40.
  list->AdsorbToPage(4);
  // Speed 4 makes the slide last 1 / 4 s. The cap of 100 frames ends the wait if stopMove never
  // turns true, and the count check then fails instead of the test hanging.
  int frames = 0;
  while (!list->stopMove && frames < 100) Frames(), ++frames;
  EXPECT_EQ(frames, 8);  // 8 frames of 1/32 s
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), list->posList[4]);
  EXPECT_NEAR(content->anchoredPosition().y, 40, 1e-3);
  // Ten further frames show that a finished snap does not raise SLIDE_END again.
  Frames(10);
  EXPECT_EQ(events.Count("SLIDE_END"), 1);
  ASSERT_NE(list->GetCurItemGO(), nullptr);
  EXPECT_EQ(list->GetCurItemGO()->name(), "4");
}

TEST_F(ScrollViewsTest, AfterADragOnlyAnAdsorbingListSnaps) {
  for (bool adsorb : {false, true}) {
    SCOPED_TRACE(adsorb);
    // Made inside the loop, so each pass counts its slide events from zero.
    testsupport::ScriptEvents seen;
    auto* list = List(100, 12);
    list->isAdsorb = adsorb;
    // Without inertia the content stays where the pointer leaves it, so the pass without a snap
    // has an exact resting place.
    scroll->inertia = false;
    // Up by 15 px to begin the drag, then 23 px more: the content rests at 23, nearest page 2.
    Input::FeedMouseButton(0, true, {100, 40});
    Frames();
    Input::FeedMouseMove({100, 55});
    Frames();
    Input::FeedMouseMove({100, 78});
    Frames();
    EXPECT_TRUE(list->GetIsInSlide());
    Input::FeedMouseButton(0, false, {100, 78});
    // Thirty frames are well over the eight that a snap takes.
    Frames(30);
    EXPECT_EQ(seen.Count("SLIDE_START"), 1);
    EXPECT_EQ(seen.Count("SLIDE_END"), adsorb ? 1 : 0);
    EXPECT_NEAR(content->anchoredPosition().y, adsorb ? 20 : 23, 1e-3);
    // The page is worked out in both passes: 23 px is nearer to 20 than to 30, even when the
    // content stays at 23.
    EXPECT_EQ(list->GetPageIndex(), 2);
    world.Destroy(list->gameObject());
    Frames();
  }
}

TEST_F(ScrollViewsTest, ABottomStartListHasNoPagesAndItsFrameStepDoesNothing) {
  auto* list = List(100, 12, 1, false);
  list->isAdsorb = true;
  EXPECT_TRUE(list->posList.empty());
  EXPECT_FLOAT_EQ(ItemY(list->itemList[1].get()), 10);
  // These direct calls act out a drag that leaves the content at 33 px. Although isAdsorb is set,
  // the offset stays, no SLIDE_END comes and stopMove remains true.
  list->BeginSlide();
  content->set_anchoredPosition({0, 33});
  list->EndSlide();
  Frames(30);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 33);
  EXPECT_EQ(events.Count("SLIDE_END"), 0);
  EXPECT_TRUE(list->stopMove);
}

TEST_F(ScrollViewsTest, JumpsRefillThePoolWithDataThatExists) {
  auto* list = List(100, 12);
  TakeRefreshes();
  struct Case {
    const char* name;
    std::function<void()> jump;
    int first, page;
    float position;
  };
  // The second argument of GoToPage shifts the first pooled entry away from the page: 10 - 2 = 8.
  // Starting at 95 would run the pool to 106, so it is held back to 88, the last start with twelve
  // real entries, while the page index still reads 95. The position runs from 1 at the top to 0 at
  // the bottom, and page 10 has 100 of the 950 px hidden.
  for (const Case& c : {Case{"page 10", [&] { list->GoToPage(10, -2); }, 8, 10, 1 - 100.0f / 950},
                        Case{"page 95 (past the page list)", [&] { list->GoToPage(95, 0); }, 88, 95, 0},
                        Case{"top", [&] { list->GoToTop(); }, 0, 0, 1},
                        Case{"bottom", [&] { list->GoToBottom(); }, 88, 99, 0}}) {
    SCOPED_TRACE(c.name);
    // No frame runs before the checks that follow, so the jump has to move the scroll and refill
    // all twelve items within the call.
    c.jump();
    EXPECT_EQ(list->GetPageIndex(), c.page);
    EXPECT_EQ(list->firstIndex, c.first);
    EXPECT_EQ(list->lastIndex, c.first + 11);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), c.position, 1e-5);
    std::vector<int> want;
    for (int i = c.first; i < c.first + 12; ++i) want.push_back(i);
    EXPECT_EQ(TakeRefreshes(), want);
    ExpectPoolConsistent(*list);
    // The jump's own scroll change is not taken for a scroll step.
    Frames();
    EXPECT_TRUE(TakeRefreshes().empty());
    EXPECT_FALSE(list->IsGoTo);
  }
  EXPECT_EQ(list->currentItemCount, 12);
}

TEST_F(ScrollViewsTest, InitScrollReplacesThePool) {
  auto* list = List(100, 12);
  list->datasNum = 5;
  list->InitScroll();
  // By the end of this frame the twelve old items have left the content, and only five new ones
  // remain because datasNum is now below maxItemCount.
  Frames();
  EXPECT_EQ(list->itemList.size(), 5u);
  EXPECT_EQ(content->transform()->childCount(), 5);
  EXPECT_FLOAT_EQ(content->rect().height, 50);
  list->datasNum = 8;
  list->initIndex = 5;
  // Called alone, SetScroller keeps the five items and adds one for each of the 8 entries, named
  // from initIndex on: 5 to 12. The height follows datasNum, 8 rows of 10 px, not the thirteen
  // items.
  list->SetScroller();  // appended
  EXPECT_EQ(list->itemList.size(), 13u);
  EXPECT_EQ(list->itemList.back()->name(), "12");
  EXPECT_FLOAT_EQ(content->rect().height, 80);
}

TEST_F(ScrollViewsTest, AFlingThroughTheEventSystemScrollsAndRecyclesThePool) {
  auto* list = List(100, 12);
  TakeRefreshes();
  // A quick upward swipe of 60 px over the list, released while moving.
  Input::FeedMouseButton(0, true, {100, 30});
  Frames();
  for (float y : {45.0f, 60.0f, 75.0f}) {
    Input::FeedMouseMove({100, y});
    Frames();
  }
  float released_at = content->anchoredPosition().y;
  // Of the 45 px swiped, the first 15 only begin the drag, so the content has moved 30.
  EXPECT_FLOAT_EQ(released_at, 30);
  Input::FeedMouseButton(0, false, {100, 75});
  Frames();
  EXPECT_GT(scroll->velocity().y, 100);
  // 120 frames are 3.75 s, enough here for the velocity to fall to exactly zero.
  Frames(120);
  EXPECT_EQ(scroll->velocity().y, 0);
  float rest = content->anchoredPosition().y;
  EXPECT_GT(rest, released_at + 50);  // the fling carried it on
  ExpectPoolConsistent(*list);
  // The pool starts at the first row not yet scrolled past, and a row whose end just touches the
  // top edge still counts: a rest at 83 px gives 8, and at 80 px gives 7. Near the end of the
  // data, 88 is the limit.
  EXPECT_EQ(list->firstIndex, std::min(88, static_cast<int>(std::ceil(rest / 10)) - 1));
  auto refreshed = TakeRefreshes();
  ASSERT_FALSE(refreshed.empty());
  // An unbroken run from 12 shows that no entry was skipped or refreshed twice.
  for (size_t i = 0; i < refreshed.size(); ++i) EXPECT_EQ(refreshed[i], 12 + static_cast<int>(i));
  EXPECT_EQ(list->currentItemCount, 12);
  EXPECT_EQ(content->transform()->childCount(), 12);
  EXPECT_EQ(events.Count("SLIDE_START"), 1);
}

// A pager of five 100 px pages in a 100 px view: pages at 0, 0.25, 0.5, 0.75, 1.
class PageViewTest : public ScrollViewsTest {
 protected:
  // Lays the content out from the left edge at 500 px wide. The 100 px view leaves 400 px hidden,
  // so each page lies 100 / 400 = 0.25 further on.
  void SetUp() override {
    ScrollViewsTest::SetUp();
    auto* go = View({100, 50});
    scroll->vertical = false;
    content->set_anchorMin({0, 1});
    content->set_anchorMax({0, 1});
    content->set_pivot({0, 1});
    content->set_sizeDelta({500, 50});
    for (int i = 0; i < 5; ++i) Element("page", {0, 0}, {100, 50}, content->gameObject());
    pager = go->AddComponent<UIPageView>();
    pager->Flush();
    // Attached after Flush, so nothing that Flush might raise is recorded.
    pager->OnPageChanged = changes;
    Frames();
  }
  // Acts out a drag without mouse input. The start must be set before BeginSlide and the end
  // before EndSlide, because the flick is measured between them; twenty frames then let the snap
  // finish.
  void Release(float from, float to) {
    scroll->set_horizontalNormalizedPosition(from);
    pager->BeginSlide();
    scroll->set_horizontalNormalizedPosition(to);
    pager->EndSlide();
    Frames(20);
  }
  UIPageView* pager = nullptr;
  std::shared_ptr<Recorder> changes = std::make_shared<Recorder>();
};

TEST_F(PageViewTest, SensitivityCarriesAFlickOnAndTheSnapLandsOnThePage) {
  EXPECT_EQ(pager->posList, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  struct Case {
    float sensitivity, from, to;
    int page;
  };
  // The release point is carried on by sensitivity times the distance dragged, and the nearest
  // page wins. From 0.3 to 0.36, sensitivity 0 leaves 0.36, nearest to 0.25, while 2 gives 0.36 +
  // 0.12 = 0.48, nearest to 0.5. Overshoots settle on the end pages: 0.95 + 0.25 = 1.2 gives page
  // 4, and 0.1 - 0.2 = -0.1 gives page 0.
  for (Case c :
       {Case{0, 0.3f, 0.36f, 1}, Case{2, 0.3f, 0.36f, 2}, Case{2, 0.3f, 0.4f, 2}, Case{2, 0.7f, 0.6f, 2},
        Case{0, 0.9f, 0.8f, 3}, Case{5, 0.9f, 0.95f, 4}, Case{2, 0.2f, 0.1f, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sensitivity << " " << c.from << "->" << c.to);
    pager->sensitivity = c.sensitivity;
    Release(c.from, c.to);
    EXPECT_EQ(pager->currentPageIndex, c.page);
    EXPECT_TRUE(pager->stopMove);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), pager->posList[static_cast<size_t>(c.page)], 1e-5);
  }
}

TEST_F(PageViewTest, ThePageChangeIsToldOnlyWhenThePageChanges) {
  Release(0.3f, 0.4f);
  ASSERT_EQ(changes->calls.size(), 1u);
  EXPECT_EQ(changes->calls[0][0].AsInt(), 2);
  Release(0.5f, 0.55f);  // lands on page 2 again
  EXPECT_EQ(changes->calls.size(), 1u);
  // pageTo moves the scroll and tells of the change within the call, as no frame runs before the
  // checks.
  pager->pageTo(4);
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 1);
  ASSERT_EQ(changes->calls.size(), 2u);
  EXPECT_EQ(changes->calls[1][0].AsInt(), 4);
}

TEST_F(PageViewTest, PagingToAPageThatDoesNotExistWarnsAndChangesNothing) {
  pager->pageTo(1);
  // Forgets the change to page 1, so anything recorded later would come from the bad indices.
  changes->calls.clear();
  // One index below the first page and one past the last, as the five pages are numbered 0 to 4.
  for (int k : {-1, 5}) {
    pager->pageTo(k);
    EXPECT_EQ(pager->currentPageIndex, 1);
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0.25f);
  }
  EXPECT_TRUE(changes->calls.empty());
  EXPECT_EQ(events.log->Count("页码不存在"), 2);
  // For three pages over the unchanged content, page 1 is still 0.25 of the way in, but the last
  // page is pinned to the end, 1, instead of 0.5.
  pager->InitPage(3);
  EXPECT_EQ(pager->posList, (std::vector<float>{0, 0.25f, 1}));
}

TEST_F(PageViewTest, ADragThroughTheEventSystemSnapsToTheNextPage) {
  pager->sensitivity = 2;
  // 20 px left past the drag threshold moves the content 20 px: 0.05 of the way, carried to 0.15.
  Input::FeedMouseButton(0, true, {120, 50});
  Frames();
  Input::FeedMouseMove({105, 50});
  Frames();
  Input::FeedMouseMove({85, 50});
  Frames();
  EXPECT_TRUE(pager->isDrag);
  Input::FeedMouseButton(0, false, {85, 50});
  Frames(30);
  EXPECT_FALSE(pager->isDrag);
  // The carried position 0.15 is 0.1 from page 1 and 0.15 from page 0, so page 1 wins.
  EXPECT_EQ(pager->currentPageIndex, 1);
  EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.25f, 1e-4);
}

// Lookup goes by these exact strings, and for methods by argument count too. Renaming a member or
// changing its arguments therefore breaks callers by name without a compile error, and this table
// is what catches it.
TEST(ScrollViewsScripting, TheScriptsReachEveryMemberByItsName) {
  struct Case {
    const engine::TypeInfo& type;
    std::vector<std::pair<const char*, int>> methods;  // name, argument count
    std::vector<const char*> fields;
  };
  const Case cases[] = {
      {SuperScrollView::StaticType(),
       {{"InitScroll", 0},
        {"SetScroller", 0},
        {"SetContentHeight", 0},
        {"InitCountent", 0},
        {"OnScrollMove", 1},
        {"AdsorbToPage", 1},
        {"GoToPage", 2},
        {"GoToTop", 0},
        {"GoToBottom", 0},
        {"GetPageIndex", 0},
        {"SetPageIndex", 1},
        {"GetCurItemGO", 0},
        {"GetIsInSlide", 0},
        {"OnBeginDrag", 0},
        {"OnEndDrag", 0}},
       {"itemTemplate",   "itemHeight",       "ItemWidth",   "rowCount",
        "maxItemCount",   "datasNum",         "beginOffset", "initIndex",
        "isUpperStart",   "refreshItem",      "isAdsorb",    "smooting",
        "mScrollRect",    "mContentRect",     "itemList",    "firstIndex",
        "lastIndex",      "currentItemCount", "posList",     "currentPageIndex",
        "targetVertical", "isInSlide",        "isDragEnd",   "IsSlidePosEqual",
        "IsGoTo",         "stopMove",         "startTime",   "prePosY",
        "MoveY"}},
      {UIPageView::StaticType(),
       {{"InitPage", 1}, {"Flush", 0}, {"pageTo", 1}, {"OnBeginDrag", 0}, {"OnEndDrag", 0}},
       {"rect", "posList", "currentPageIndex", "OnPageChanged", "smooting", "sensitivity", "isDrag",
        "stopMove", "targethorizontal", "startTime", "startDragHorizontal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.full_name());
    EXPECT_TRUE(c.type.is_component());
    for (auto [name, argc] : c.methods) EXPECT_NE(c.type.FindMethod(name, argc), nullptr) << name;
    for (const char* name : c.fields) EXPECT_NE(c.type.FindField(name), nullptr) << name;
  }
  // Internal: the pager's page setter is not the scripts'.
  EXPECT_EQ(UIPageView::StaticType().FindMethod("SetPageIndex", 1), nullptr);
}

}  // namespace
