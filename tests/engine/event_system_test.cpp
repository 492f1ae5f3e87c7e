/*
 * Feeds mouse, touch and key input and checks which objects receive pointer events. Input is
 * queued by the Feed calls and takes effect when a frame begins; during that frame the EventSystem
 * finds the front object under the pointer and calls its handlers. Recorders on the targets write
 * each call to one shared log, which the tests compare in order. The screen is 200 by 100 with the
 * canvas fitted to it, so a target at canvas position (x, y) is centred on screen point (100 + x,
 * 50 + y). Two tests use no EventSystem and check Input and the world's root list directly.
 */
#include "engine/ui/event_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui_button.h"

namespace {

// Shared by every recorder, so the order of events across different objects can be checked too. It
// outlives a test, which is why SetUp clears it.
std::vector<std::string> g_log;

class PointerRecorder : public engine::Component,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IPointerClickHandler,
                        public engine::IPointerEnterHandler,
                        public engine::IPointerExitHandler,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler,
                        public engine::IScrollHandler {
  ENGINE_OBJECT(PointerRecorder, engine::Component)

 public:
  // Entries read like "Front:down". Presses filters on the part after the name, so it depends on
  // this form.
  void Note(const char* what) { g_log.push_back(name() + ":" + what); }
  void OnPointerDown(engine::PointerEventData&) override { Note("down"); }
  void OnPointerUp(engine::PointerEventData&) override { Note("up"); }
  void OnPointerClick(engine::PointerEventData&) override { Note("click"); }
  void OnPointerEnter(engine::PointerEventData&) override { Note("enter"); }
  void OnPointerExit(engine::PointerEventData&) override { Note("exit"); }
  void OnBeginDrag(engine::PointerEventData&) override { Note("begindrag"); }
  void OnDrag(engine::PointerEventData&) override { Note("drag"); }
  void OnEndDrag(engine::PointerEventData&) override { Note("enddrag"); }
  void OnScroll(engine::PointerEventData&) override { Note("scroll"); }
  static void Reflect(engine::ClassBuilder<PointerRecorder>&) {}
};
ENGINE_DEFINE_TYPE(PointerRecorder, "test.PointerRecorder")

using engine::Input;
using engine::Vector2;

struct EventFixture : ::testing::Test {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::Canvas* canvas = nullptr;

  void SetUp() override {
    g_log.clear();
    // Input is static and would carry held buttons or touches from one test into the next, hence a
    // reset both before and after.
    Input::Reset();
    // The same size as the canvas below, so one canvas unit is one pixel.
    engine::Screen::SetSize(200, 100);
    world.CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    auto* root = world.CreateGameObject("Canvas");
    root->AddComponent<engine::RectTransform>();
    canvas = root->AddComponent<engine::Canvas>();
    canvas->FitToScreen({200, 100});
  }
  void TearDown() override { Input::Reset(); }

  engine::GameObject* Target(const char* name, Vector2 pos, Vector2 size,
                             engine::GameObject* parent = nullptr) {
    auto* go = world.CreateGameObject(name, (parent ? parent : canvas->gameObject())->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    // Position is measured from the parent's centre: size 40 by 40 at (10, 0) on the canvas covers
    // x 90 to 130 and y 30 to 70.
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(pos);
    // The image makes the rectangle something a pointer can hit, and the recorder logs what
    // arrives there.
    go->AddComponent<engine::Image>();
    go->AddComponent<PointerRecorder>();
    return go;
  }
  void Frame() { world.Step(*clock, 1.0 / 30); }
  // Press at a, move through the points (one frame each), release at the last.
  void Gesture(std::vector<Vector2> path) {
    // The path needs at least one point, because front() and back() are undefined on an empty
    // vector. With a single point the press and the release happen in the same place, one frame
    // apart.
    Input::FeedMouseButton(0, true, path.front());
    Frame();
    for (size_t i = 1; i < path.size(); ++i) {
      Input::FeedMouseMove(path[i]);
      Frame();
    }
    Input::FeedMouseButton(0, false, path.back());
    Frame();
  }
  // The log without hover events.
  std::vector<std::string> Presses() {
    // Hover events depend on where the pointer was before, so tests about presses leave them out.
    std::vector<std::string> out;
    for (auto& s : g_log)
      if (s.find(":enter") == std::string::npos && s.find(":exit") == std::string::npos) out.push_back(s);
    return out;
  }
};

using Log = std::vector<std::string>;

TEST_F(EventFixture, TheFrontTargetTakesTheClickAndThePressHoldsIt) {
  Target("Back", {0, 0}, {100, 60});
  Target("Front", {10, 0}, {40, 40});  // later sibling: drawn over Back
  // The point lies inside both rectangles: Back covers x 50 to 150 and Front 90 to 130.
  Gesture({{110, 50}});
  EXPECT_EQ(Presses(), (Log{"Front:down", "Front:up", "Front:click"}));
  g_log.clear();
  // Pressed on Front, released over Back (no drag): Front gets its release, nobody a click.
  engine::EventSystem::current()->pixelDragThreshold = 1000;
  // The pointer moves 50 pixels and ends at x 60, on Back only. The raised threshold keeps this
  // from becoming a drag, which would add drag events to the log.
  Gesture({{110, 50}, {60, 50}});
  EXPECT_EQ(Presses(), (Log{"Front:down", "Front:up"}));
}

TEST_F(EventFixture, CanvasGroupsAndRaycastTargetsLetPointersThrough) {
  Target("Back", {0, 0}, {100, 60});
  auto* front = Target("Front", {0, 0}, {40, 40});
  front->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
  Gesture({{100, 50}});
  EXPECT_EQ(Presses(), (Log{"Back:down", "Back:up", "Back:click"}));
  g_log.clear();
  // Blocking is turned back on first, so that the image's own flag is the only thing left that can
  // let the pointer through.
  front->GetComponent<engine::CanvasGroup>()->blocksRaycasts = true;
  front->GetComponent<engine::Image>()->raycastTarget = false;
  Gesture({{100, 50}});
  EXPECT_EQ(Presses(), (Log{"Back:down", "Back:up", "Back:click"}));
}

TEST_F(EventFixture, AnInvisibleRaycastTargetStillCatchesClicks) {
  Target("Back", {0, 0}, {100, 60});
  auto* hot = Target("HotZone", {0, 0}, {40, 40});
  // Alpha 0 makes the image invisible, but hits go by its rectangle and its raycastTarget flag.
  hot->GetComponent<engine::Image>()->color = {1, 1, 1, 0};
  Gesture({{100, 50}});
  EXPECT_EQ(Presses(), (Log{"HotZone:down", "HotZone:up", "HotZone:click"}));
}

TEST_F(EventFixture, ADragStartsOnlyPastTheThreshold) {
  Target("Handle", {0, 0}, {100, 60});
  // The farthest point is about 6.3 pixels from the press.
  Gesture({{100, 50}, {104, 50}, {106, 52}});  // under 10 pixels: still a click
  EXPECT_EQ(Presses(), (Log{"Handle:down", "Handle:up", "Handle:click"}));
  g_log.clear();
  // The first move is 5 pixels and sends nothing. The next is 15 pixels from the press and starts
  // the drag. A press that became a drag ends with up and then enddrag, and sends no click.
  Gesture({{100, 50}, {105, 50}, {115, 50}, {120, 50}});
  EXPECT_EQ(Presses(), (Log{"Handle:down", "Handle:begindrag", "Handle:drag", "Handle:drag", "Handle:up",
                            "Handle:enddrag"}));
}

TEST_F(EventFixture, AClickOutsideEverythingReachesNoOne) {
  Target("Button", {0, 0}, {20, 20});
  Gesture({{5, 5}});
  // The whole log is checked here, so hover events are ruled out too.
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(engine::EventSystem::current()->IsPointerOverGameObject());
}

TEST_F(EventFixture, EnterExitAndScrollFollowThePointer) {
  // A covers x 30 to 70 and B covers 130 to 170, so the move between them leaves one before it
  // enters the other.
  Target("A", {-50, 0}, {40, 40});
  Target("B", {50, 0}, {40, 40});
  Input::FeedMouseMove({50, 50});
  Frame();
  Input::FeedMouseMove({150, 50});
  Frame();
  // A scroll carries no position of its own. It goes to whatever is under the pointer, which still
  // rests on B.
  Input::FeedScroll({0, 1});
  Frame();
  Input::FeedMouseMove({5, 5});
  Frame();
  EXPECT_EQ(g_log, (Log{"A:enter", "A:exit", "B:enter", "B:scroll", "B:exit"}));
}

TEST_F(EventFixture, MasksClipHitsAndTouchesArePointersToo) {
  auto* clip = world.CreateGameObject("Clip", canvas->transform());
  auto* rt = clip->AddComponent<engine::RectTransform>();
  // The mask covers only x 90 to 110 and y 40 to 60, while its child Wide fills the screen. A
  // touch at (10, 10) is therefore inside the child and outside the mask.
  rt->set_sizeDelta({20, 20});
  clip->AddComponent<engine::RectMask2D>();
  Target("Wide", {0, 0}, {200, 100}, clip);
  Input::FeedTouch(3, engine::TouchPhase::Began, {10, 10});  // outside the mask
  Frame();
  Input::FeedTouch(3, engine::TouchPhase::Ended, {10, 10});
  Frame();
  EXPECT_TRUE(g_log.empty());
  Input::FeedTouch(4, engine::TouchPhase::Began, {100, 50});
  Frame();
  Input::FeedTouch(4, engine::TouchPhase::Ended, {100, 50});
  Frame();
  EXPECT_EQ(Presses(), (Log{"Wide:down", "Wide:up", "Wide:click"}));
  g_log.clear();
  // Down and up between two frames: still a tap.
  Input::FeedTouch(5, engine::TouchPhase::Began, {100, 50});
  // Both phases arrive in one frame, and neither may overwrite the other: the target still gets
  // down, up and click.
  Input::FeedTouch(5, engine::TouchPhase::Ended, {100, 50});
  Frame();
  EXPECT_EQ(Presses(), (Log{"Wide:down", "Wide:up", "Wide:click"}));
}

TEST_F(EventFixture, ASpriteMaskRefusesHitsWhereItsSpriteIsTransparent) {
  // A 32 x 32 disc, opaque within 16 pixels of its centre, as a mask 40 x 40 at the screen's centre.
  std::vector<uint8_t> disc(32 * 32 * 4, 255);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Half a pixel is added to measure from the middle of each pixel; 16 is the centre of the
      // 32-pixel square.
      float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
      disc[(y * 32 + x) * 4 + 3] = dx * dx + dy * dy <= 16 * 16 ? 255 : 0;
    }
  auto tex = std::make_shared<engine::Texture2D>();
  tex->SetPixels(32, 32, disc);
  auto* circle = world.CreateGameObject("Circle", canvas->transform());
  circle->AddComponent<engine::RectTransform>()->set_sizeDelta({40, 40});
  auto* img = circle->AddComponent<engine::Image>();
  img->sprite = engine::Sprite::Create(tex, "disc");
  // The mask's own image steps aside, so the button below it is the only thing that can take the
  // press.
  img->raycastTarget = false;
  circle->AddComponent<engine::Mask>();
  Target("Button", {0, 0}, {40, 40}, circle);
  struct Case {
    Vector2 at;
    bool clicks;
  };
  // The mask covers x 80 to 120 and y 30 to 70, and the disc in it has a radius of 20 pixels.
  // (117, 50) is 17 from the centre and hits. (118, 68) is about 25 away and (83, 33) about 24, so
  // both miss although they lie inside the rectangle.
  const Case cases[] = {
      {{100, 50}, true},   // the centre
      {{117, 50}, true},   // inside the disc near its right edge
      {{118, 68}, false},  // the rectangle's corner, outside the disc
      {{83, 33}, false},   // the opposite corner
  };
  for (const Case& c : cases) {
    g_log.clear();
    Gesture({c.at});
    EXPECT_EQ(!Presses().empty(), c.clicks) << c.at.x << ", " << c.at.y;
  }
  // Aspect kept in a wide rectangle: the disc is drawn 40 wide in the middle, the sides are empty.
  circle->GetComponent<engine::RectTransform>()->set_sizeDelta({120, 40});
  // The button is widened along with the mask and now covers x 40 to 160. The press at x 45 is
  // thus on the button, and only the mask can refuse it.
  circle->transform()->Find("Button")->gameObject()->GetComponent<engine::RectTransform>()->set_sizeDelta(
      {120, 40});
  img->preserveAspect = true;
  g_log.clear();
  Gesture({{{45, 50}}});
  EXPECT_TRUE(Presses().empty());
  Gesture({{{100, 50}}});
  EXPECT_FALSE(Presses().empty());
}

TEST_F(EventFixture, CollidersTakePointersThroughTheCamera) {
  auto* cam_go = world.CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  cam_go->AddComponent<engine::Camera>()->orthographicSize = 5;  // 10 pixels a unit at 100 tall
  auto* card = world.CreateGameObject("Card");
  card->transform()->set_localPosition({3, 0, 0});
  // Covers x 2 to 4 in the world, which is 120 to 140 on screen. The card has no image and belongs
  // to no canvas; the collider alone makes it a target.
  card->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  card->AddComponent<PointerRecorder>();
  Gesture({{130, 50}});  // world (3, 0)
  EXPECT_EQ(Presses(), (Log{"Card:down", "Card:up", "Card:click"}));
  g_log.clear();
  // Centred on the same screen point as the card, so the two compete for one press and the canvas
  // has to win.
  Target("Overlay", {30, 0}, {40, 40});  // the overlay canvas is in front of the world
  Gesture({{130, 50}});
  EXPECT_EQ(Presses(), (Log{"Overlay:down", "Overlay:up", "Overlay:click"}));
}

TEST_F(EventFixture, WorldSpaceCanvasesAreHitThroughTheCamera) {
  auto* cam_go = world.CreateGameObject("Camera");
  cam_go->transform()->set_localPosition({0, 0, -10});
  cam_go->AddComponent<engine::Camera>()->orthographicSize = 5;  // 10 pixels a unit
  auto* board = world.CreateGameObject("Board");
  board->transform()->set_localPosition({-4, 0, 0});
  board->AddComponent<engine::RectTransform>()->set_sizeDelta({2, 2});  // world units
  board->AddComponent<engine::Canvas>()->renderMode = engine::RenderMode::WorldSpace;
  auto* go = world.CreateGameObject("Tile", board->transform());
  // The tile spans x -4.5 to -3.5 in the world, which is 55 to 65 on screen, and y 45 to 55. The
  // first press lands inside it, the second does not.
  go->AddComponent<engine::RectTransform>()->set_sizeDelta({1, 1});
  go->AddComponent<engine::Image>();
  go->AddComponent<PointerRecorder>();
  Gesture({{62, 52}});  // world (-3.8, 0.2): on the tile
  Gesture({{75, 50}});  // world (-2.5, 0): on the board, off the tile
  EXPECT_EQ(Presses(), (Log{"Tile:down", "Tile:up", "Tile:click"}));
}

TEST_F(EventFixture, ButtonsClickOnlyWhenInteractable) {
  auto* go = Target("Button", {0, 0}, {40, 40});
  auto* button = go->AddComponent<engine::Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  Gesture({{100, 50}});
  EXPECT_EQ(clicks, 1);
  // The group sits on the canvas, above the button, so this checks that being switched off reaches
  // children. The button stops calling its listener and its image takes on the alpha of the
  // disabled colour.
  canvas->gameObject()->AddComponent<engine::CanvasGroup>()->interactable = false;
  Gesture({{100, 50}});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(go->GetComponent<engine::Image>()->color.a, button->disabledColor.a);
}

TEST(InputTest, WhatIsFedBetweenFramesIsTheNextFramesInput) {
  Input::Reset();
  Input::FeedKey(engine::KeyCode::Escape, true);
  EXPECT_FALSE(Input::backKeyDown());  // not before the frame begins
  // Moves the queued input into the current frame. Down and up flags last for that frame, while a
  // held key stays held until its release is fed.
  Input::BeginFrame();
  EXPECT_TRUE(Input::backKeyDown());
  EXPECT_TRUE(Input::GetKey(engine::KeyCode::Escape));
  Input::BeginFrame();
  EXPECT_FALSE(Input::backKeyDown());  // one frame only
  EXPECT_TRUE(Input::GetKey(engine::KeyCode::Escape));
  Input::FeedKey(engine::KeyCode::Escape, false);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyUp(engine::KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(engine::KeyCode::Escape));
  // PressKey is a full press: the key shows as down for the frame but is not held afterwards.
  Input::PressKey(engine::KeyCode::Q);  // pressed twice between frames: one down
  Input::PressKey(engine::KeyCode::Q);
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyDown(engine::KeyCode::Q));
  EXPECT_FALSE(Input::GetKey(engine::KeyCode::Q));
  Input::FeedTouch(1, engine::TouchPhase::Began, {1, 2});
  Input::FeedTouch(2, engine::TouchPhase::Began, {3, 4});
  Input::FeedTouch(9, engine::TouchPhase::Moved, {3, 4});  // never went down: ignored
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 2);
  Input::FeedTouch(1, engine::TouchPhase::Ended, {1, 2});
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 2);  // the ended touch is seen ending for one frame
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Ended);
  Input::BeginFrame();
  // The ended touch is gone and finger 2 has moved to index 0. An index is therefore not stable
  // between frames, and a finger must be followed by its fingerId.
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 2);
  // No input was fed for this finger, so its phase falls back from Began to Stationary.
  EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Stationary);
  Input::Reset();
}

}  // namespace

namespace {

// A still pointer with no buttons sees what changes under it: a target moved, activated or
// added there gets its enter and exit although no input came; idle frames send nothing.
TEST_F(EventFixture, AStillPointerFollowsWhatChangesUnderIt) {
  auto* a = Target("A", {0, 0}, {40, 40});
  Input::FeedMouseMove({100, 50});
  Frame();
  // A second frame with nothing changed must not repeat the enter.
  Frame();
  EXPECT_EQ(g_log, (Log{"A:enter"}));
  struct Case {
    const char* what;
    std::function<void()> change;
    Log expected;
  };
  // Set by the "covered" case and destroyed by "uncovered". Each case starts from what the one
  // before it left, so their order matters.
  engine::GameObject* b = nullptr;
  Case cases[] = {
      {"moved away",
       [&] {
         a->GetComponent<engine::RectTransform>()->set_anchoredPosition({80, 0});
       },
       {"A:exit"}},
      {"moved back",
       [&] {
         a->GetComponent<engine::RectTransform>()->set_anchoredPosition({0, 0});
       },
       {"A:enter"}},
      {"deactivated", [&] { a->SetActive(false); }, {}},  // an inactive object takes no events
      {"activated", [&] { a->SetActive(true); }, {"A:enter"}},
      {"covered",
       [&] {
         b = Target("B", {0, 0}, {40, 40});
       },
       {"A:exit", "B:enter"}},
      {"uncovered", [&] { world.Destroy(b); }, {"A:enter"}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    c.change();
    // One change is followed by three frames, so an event sent again on a later frame would show
    // up in the log.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(g_log, c.expected) << c.what;
  }
}

TEST(WorldRootsTest, RemovedRootsLeaveTheOthersInOrder) {
  engine::World world(std::make_shared<engine::ManualClock>());
  std::vector<engine::GameObject*> roots;
  for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) roots.push_back(world.CreateGameObject(name));
  roots[1]->transform()->SetParent(roots[4]->transform(), false);
  world.Destroy(roots[3]);
  world.Step();
  // Prints each root with its sibling index, so a wrong order and a stale index both show in one
  // string.
  auto names = [&] {
    std::string out;
    for (engine::GameObject* g : world.roots())
      out += g->name() + "@" + std::to_string(g->transform()->GetSiblingIndex()) + " ";
    return out;
  };
  // r1 is now a child and r3 is destroyed. The indexes close up: r2 goes from 2 to 1 and r4 from 4
  // to 2.
  EXPECT_EQ(names(), "r0@0 r2@1 r4@2 ");
  // An object that becomes a root again goes to the end and does not return to its old place.
  roots[1]->transform()->SetParent(nullptr, false);
  world.HideFromScene(roots[0]);
  EXPECT_EQ(names(), "r2@0 r4@1 r1@2 ");
  EXPECT_EQ(world.Find("r4/r1"), nullptr);
  EXPECT_EQ(world.Find("r1"), roots[1]);
  // A hidden object leaves the root list and can no longer be found by name.
  EXPECT_EQ(world.Find("r0"), nullptr);
}

}  // namespace
