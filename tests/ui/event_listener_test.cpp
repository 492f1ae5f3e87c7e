/*
 * Drives the UI event listeners with simulated mouse input and checks which recorders were called,
 * how often and with which arguments. Tests place elements on the fixture's canvas, put Recorders
 * into the listeners' callback fields, then press, move and release, or call AutoClick directly.
 * Recorder counts add up over a test, so later expectations include earlier calls. Log lines and
 * script events are read from the fixture's ScriptEvents.
 */
#include "ui/event_listener.h"

#include <gtest/gtest.h>

#include "support/recorder.h"
#include "support/script_events.h"
#include "ui/ui_fixture.h"

namespace {

using Kelmora::UIEventListener;
using Kelmora::UISimpleEventListener;
using testsupport::Recorder;

class EventListenerTest : public uitest::UiFixture {
 protected:
  // Both switches are static and tests turn them off, so they are set back here, or the next
  // test's listeners would stay silent.
  void TearDown() override {
    UIEventListener::EnableInteration = true;
    UISimpleEventListener::EnableInteration = true;
    UiFixture::TearDown();
  }
  std::shared_ptr<Recorder> Rec() { return std::make_shared<Recorder>(); }
  // The screen point at the middle of an element placed with offset {}. Offsets shift it in
  // pixels: an element at {-50, 0} has its middle at (50, 50).
  static constexpr engine::Vector2 kCentre{100, 50};
  // A member, so it records from before SetUp until after TearDown.
  testsupport::ScriptEvents events;
};

TEST_F(EventListenerTest, ThePlainCallbackWinsOverTheOneWithTheContextValue) {
  auto* go = Element("button", {}, {40, 20});
  // The 7 given here is the context value that onClick_P later receives as its first argument,
  // ahead of the clicked object. The plain onClick gets the object first.
  auto* l = UIEventListener::PGet(go, engine::Value(7));
  l->parameter = engine::Value(99);
  auto plain = Rec(), paramed = Rec();
  l->onClick = plain;
  l->onClick_P = paramed;
  Click(kCentre);
  ASSERT_EQ(plain->calls.size(), 1u);
  EXPECT_EQ(plain->calls[0][0].AsObject(), go);
  EXPECT_TRUE(paramed->calls.empty());

  // Clearing the plain callback is enough to bring the other one into play; the listener chooses
  // at the time of the click.
  l->onClick = nullptr;
  Click(kCentre);
  ASSERT_EQ(paramed->calls.size(), 1u);
  ASSERT_EQ(paramed->calls[0].size(), 2u);
  EXPECT_EQ(paramed->calls[0][0].AsInt(), 7);  // delegateObject, not parameter
  EXPECT_EQ(paramed->calls[0][1].AsObject(), go);
}

TEST_F(EventListenerTest, EveryReportReachesItsCallbackThroughTheEventSystem) {
  auto* go = Element("button", {}, {40, 20});
  auto* l = UIEventListener::Get(go);
  // A second Get returns the listener already on the object, so callbacks set through either
  // pointer end up in the same place.
  EXPECT_EQ(UIEventListener::Get(go), l);
  auto down = Rec(), up = Rec(), enter = Rec(), exit = Rec(), select = Rec(), begin = Rec(), drag = Rec(),
       end = Rec();
  l->onDown = down;
  l->onUp = up;
  l->onEnter = enter;
  l->onExit = exit;
  l->onSelect = select;
  // Drag begin uses the variant with the context value, which gets three arguments: the context
  // comes first and the event data last.
  l->onDragBegin_P = begin;
  l->onDrag = drag;
  l->onDragEnd = end;
  l->delegateObject = engine::Value("ctx");
  Press(kCentre);
  EXPECT_EQ(down->calls.size(), 1u);
  EXPECT_EQ(enter->calls.size(), 1u);
  EXPECT_EQ(select->calls.size(), 1u);
  // The button spans x 80 to 120, so 115 is a 15 pixel move that begins a drag while the pointer
  // is still over the button.
  engine::Input::FeedMouseMove({115, 50});
  Frames();
  ASSERT_EQ(begin->calls.size(), 1u);
  ASSERT_EQ(begin->calls[0].size(), 3u);
  EXPECT_EQ(begin->calls[0][0].AsString(), "ctx");
  EXPECT_NE(begin->calls[0][2].AsObject(), nullptr);  // the pointer event data
  EXPECT_EQ(drag->calls.size(), 1u);
  // Released well outside the button: the pressed object still gets the up and the drag end, and
  // the pointer's leaving gives the exit.
  Release({190, 90});
  EXPECT_EQ(up->calls.size(), 1u);
  EXPECT_EQ(end->calls.size(), 1u);
  EXPECT_EQ(exit->calls.size(), 1u);
}

TEST_F(EventListenerTest, TheClassWideSwitchSilencesOnlyItsOwnKind) {
  auto* a = Element("full", {-50, 0}, {40, 20});
  auto* b = Element("simple", {50, 0}, {40, 20});
  auto full = Rec(), simple = Rec();
  UIEventListener::Get(a)->onClick = full;
  UISimpleEventListener::Get(b)->onClick = simple;
  // Switched off after the listeners and callbacks are in place, so the switch has to be read when
  // an event arrives, not when a listener is made.
  UIEventListener::EnableInteration = false;
  Click({50, 50});
  Click({150, 50});
  EXPECT_TRUE(full->calls.empty());
  EXPECT_EQ(simple->calls.size(), 1u);
  UIEventListener::EnableInteration = true;
  UISimpleEventListener::EnableInteration = false;
  Click({50, 50});
  Click({150, 50});
  // 1 here comes from this round alone, since the first round left it at 0; for the simple
  // listener the 1 is the first round's click, and this round adds none.
  EXPECT_EQ(full->calls.size(), 1u);
  EXPECT_EQ(simple->calls.size(), 1u);
}

TEST_F(EventListenerTest, APassThroughListenerReceivesNothingAndTheElementBehindGetsThePress) {
  // Both elements are centred on the same point and the front one is made later, so it lies on top
  // and would normally take the press.
  auto* back = Element("back", {}, {100, 60});
  auto* front = Element("front", {}, {40, 20});
  auto behind = Rec(), ahead = Rec();
  UIEventListener::Get(back)->onDown = behind;
  UIEventListener::Get(front)->onDown = ahead;
  UIEventListener::SetPassThrough(front, true);
  Press(kCentre);
  Release(kCentre);
  EXPECT_TRUE(ahead->calls.empty());
  ASSERT_EQ(behind->calls.size(), 1u);
  UIEventListener::SetPassThrough(front, false);
  Press(kCentre);
  Release(kCentre);
  EXPECT_EQ(ahead->calls.size(), 1u);
  // Still 1: once the front element takes presses again, nothing leaks through to the one behind.
  EXPECT_EQ(behind->calls.size(), 1u);
  // Without a listener both statics do nothing.
  auto* bare = Element("bare", {80, 40}, {10, 10});
  UIEventListener::SetPassThrough(bare, true);
  UIEventListener::ClearListener(bare);
  EXPECT_EQ(bare->GetComponent<UIEventListener>(), nullptr);
}

// Pass-through takes the whole element out of the hit test: a press on a child's image neither
// reaches the pass-through listener (through the child) nor stops at the child, but lands on what
// lies beneath. A nested canvas that sorts on its own is not part of the element's hit test.
TEST_F(EventListenerTest, APassThroughElementsChildrenLetThePressThroughToo) {
  auto* back = Element("back", {}, {160, 80});
  auto* front = Element("front", {}, {100, 60});
  // Covers x 65 to 95 and y 40 to 60, and has no listener of its own, so its presses can only be
  // reported by an ancestor.
  Element("label", {-20, 0}, {30, 20}, front);               // centre (80, 50) on the screen
  auto* badge = Element("badge", {30, 0}, {20, 20}, front);  // centre (130, 50)
  auto* badge_canvas = badge->AddComponent<engine::Canvas>();
  // Without its own sorting the badge would count as part of the front element and would drop out
  // of the hit test with it.
  badge_canvas->overrideSorting = true;
  badge_canvas->sortingOrder = 1;
  auto behind = Rec(), ahead = Rec(), on_badge = Rec();
  UIEventListener::Get(back)->onDown = behind;
  UIEventListener::Get(front)->onDown = ahead;
  UISimpleEventListener::Get(badge)->onDown = on_badge;
  // The expected counts are running totals, because the recorders are shared by all cases. The
  // order of the cases therefore matters: the second expects ahead to be 1 only because the first
  // put it there.
  struct Case {
    engine::Vector2 at;
    bool pass;
    size_t behind, ahead, badge;  // calls after the press
  };
  const Case cases[] = {
      {{80, 50}, false, 0, 1, 0},  // the label's press goes up to the element's listener
      {{80, 50}, true, 1, 1, 0},   // pass-through: the label is out too, the back gets it
      {{100, 30}, true, 2, 1, 0},  // the element's own image
      {{130, 50}, true, 2, 1, 1},  // the badge canvas keeps its hits
      {{80, 50}, false, 2, 2, 1},  // switched back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << (c.pass ? " pass" : ""));
    UIEventListener::SetPassThrough(front, c.pass);
    Click(c.at);
    EXPECT_EQ(behind->calls.size(), c.behind);
    EXPECT_EQ(ahead->calls.size(), c.ahead);
    EXPECT_EQ(on_badge->calls.size(), c.badge);
  }
}

TEST_F(EventListenerTest, ListenersMakeTheirImageAHitTarget) {
  auto* go = Element("button", {}, {40, 20});
  // Turned off first, so that the click below can only arrive if attaching the listener turned it
  // on again.
  go->GetComponent<engine::Image>()->raycastTarget = false;
  auto click = Rec();
  UISimpleEventListener::Get(go)->onClick = click;
  EXPECT_TRUE(go->GetComponent<engine::Image>()->raycastTarget);
  Click(kCentre);
  EXPECT_EQ(click->calls.size(), 1u);
}

// How long the button is held, in seconds, and whether that must count as a long press.
struct LongPressCase {
  double held;
  bool triggered;
};

class LongPressTest : public EventListenerTest, public ::testing::WithParamInterface<LongPressCase> {};

TEST_P(LongPressTest, APressLongerThanTheThresholdReportsOnceSimpleListenerFirst) {
  auto* go = Element("button", {}, {40, 20});
  go->AddComponent<Kelmora::LongPressEventTrigger>();
  std::vector<std::string> order;
  // Both recorders append to one list, which shows the order between the two listeners as well as
  // the number of reports.
  auto full = std::make_shared<Recorder>([&] { order.push_back("full"); });
  auto simple = std::make_shared<Recorder>([&] { order.push_back("simple"); });
  UIEventListener::Get(go)->onLongPress = full;
  UISimpleEventListener::Get(go)->onLongPress = simple;
  Press(kCentre);  // the press lands at the end of this frame's time
  // 32 frames stand for one second and the fraction is cut off: 0.8 gives 25 frames, 1.0 gives 32
  // and 1.2 gives 38.
  Frames(static_cast<int>(GetParam().held * 32));
  Release(kCentre);
  // More than a second passes after the release, so a timer that kept running for a short press
  // would show up as a report.
  Frames(40);
  if (GetParam().triggered)
    EXPECT_EQ(order, (std::vector<std::string>{"simple", "full"}));
  else
    EXPECT_TRUE(order.empty());
}

// Exactly 1.0 must not trigger, as the hold has to be longer than the threshold. 3.0 covers
// several thresholds in one hold and must still give a single report.
INSTANTIATE_TEST_SUITE_P(Held, LongPressTest,
                         ::testing::Values(LongPressCase{0.8, false}, LongPressCase{1.0, false},
                                           LongPressCase{1.2, true}, LongPressCase{3.0, true}));

TEST_F(EventListenerTest, LeavingTheObjectCancelsTheLongPress) {
  auto* go = Element("button", {}, {40, 20});
  go->AddComponent<Kelmora::LongPressEventTrigger>();
  auto lp = Rec();
  UISimpleEventListener::Get(go)->onLongPress = lp;
  Press(kCentre);
  // Outside the button, which ends at x 120 and y 60.
  engine::Input::FeedMouseMove({190, 90});
  // Two seconds by the scale of 32 frames a second, enough for a long press if the pointer had
  // stayed.
  Frames(64);
  EXPECT_TRUE(lp->calls.empty());
}

TEST_F(EventListenerTest, DestroyingAListenerWithANumberContextLogsOnce) {
  auto* go = Element("button", {}, {40, 20});
  auto* l = UIEventListener::Get(go);
  // A number as the context value is what brings up the log line when the listener goes away.
  l->delegateObject = engine::Value(3);
  l->onClick = Rec();
  UIEventListener::ClearListener(go);
  Frames();
  EXPECT_EQ(go->GetComponent<UIEventListener>(), nullptr);
  EXPECT_EQ(events.log->Count("怎么可能还是别的呢！！"), 1);

  auto* simple = UISimpleEventListener::Get(go);
  simple->delegateObject = engine::Value(3);
  world.Destroy(go);
  Frames();
  // Still 1: the simple listener is destroyed with the same kind of context value and adds no
  // line.
  EXPECT_EQ(events.log->Count("怎么可能还是别的呢！！"), 1);
}

TEST_F(EventListenerTest, SyntheticClicksPressesAndReleasesGoThroughTheCanvasAutoClick) {
  // The synthetic calls rely on this component on the canvas object; the next test leaves it out.
  canvas->gameObject()->AddComponent<Kelmora::AutoClick>();
  auto* go = Element("button", {60, 30}, {10, 10});
  auto* l = UIEventListener::Get(go);
  auto click = Rec(), down = Rec(), up = Rec();
  l->onClick = click;
  l->onDown = down;
  l->onUp = up;
  Kelmora::AutoClick::DO_AUTO_TRIGGER(go);
  Kelmora::AutoClick::DO_AUTO_TRIGGER_DOWN(go);
  Kelmora::AutoClick::DO_AUTO_TRIGGER_UP(go);
  // One each shows that the three calls are separate: the click brings no down or up with it, and
  // down followed by up makes no extra click. No frame runs in between, so the callbacks are
  // called directly.
  EXPECT_EQ(click->calls.size(), 1u);
  EXPECT_EQ(down->calls.size(), 1u);
  EXPECT_EQ(up->calls.size(), 1u);
}

TEST_F(EventListenerTest, WithoutTheCanvasAutoClickTheSyntheticClickFailsWithALogLine) {
  auto* go = Element("button", {}, {10, 10});
  auto click = Rec();
  UIEventListener::Get(go)->onClick = click;
  // The call must return normally; the only effects checked are the silent callback and the log
  // line.
  Kelmora::AutoClick::DO_AUTO_TRIGGER(go);
  EXPECT_TRUE(click->calls.empty());
  EXPECT_EQ(events.log->Count("AutoClick: no object \"Canvas\" with an AutoClick component"), 1);
}

TEST_F(EventListenerTest, HighlightingAddsASortingCanvasAndUnhighlightingRemovesIt) {
  auto* go = Element("control", {}, {10, 10});
  Kelmora::AutoClick::HighLightControl(false, go);  // no canvas: nothing
  EXPECT_EQ(go->GetComponent<engine::Canvas>(), nullptr);
  Kelmora::AutoClick::HighLightControl(true, go);
  auto* cv = go->GetComponent<engine::Canvas>();
  ASSERT_NE(cv, nullptr);
  EXPECT_TRUE(cv->overrideSorting);
  EXPECT_EQ(cv->sortingLayerName, "Card");
  EXPECT_EQ(cv->sortingOrder, 1000);
  Kelmora::AutoClick::HighLightControl(false, go);
  // The canvas is read once more here, so its removal has to wait for the frames below. Until then
  // it must already have stopped sorting on its own.
  EXPECT_FALSE(cv->overrideSorting);
  Frames();
  EXPECT_EQ(go->GetComponent<engine::Canvas>(), nullptr);
}

TEST_F(EventListenerTest, APressOnAPropObjectIsAScriptEvent) {
  auto* camera = world.CreateGameObject("Camera");
  auto* cam = camera->AddComponent<engine::Camera>();
  cam->orthographicSize = 5;
  // Moved back along z, so the camera looks at the origin, where the prop and its 2 x 2 collider
  // sit under the middle of the screen.
  camera->transform()->set_position({0, 0, -10});
  auto* prop = world.CreateGameObject("prop");
  prop->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  prop->AddComponent<Kelmora::PropMask>();
  // With the canvas inactive no UI element can take the press before it reaches the prop.
  canvas->gameObject()->SetActive(false);
  Press({100, 50});
  Release({100, 50});
  EXPECT_EQ(events.Count("TOUCHEVENT_DOWN"), 1);
}

}  // namespace
