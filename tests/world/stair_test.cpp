/*
 * Runs a ring of stairs through its phases: rolling left, levelling a stretch, splitting it into a
 * rising and a falling run, and keeping one of the two. A phase is requested on the controller,
 * the world is stepped, and the steps carry out their moves over the following frames; phases end
 * with an event after half a second. Stack and StackQueue start in the same order, but rolling
 * moves steps from the queue's head to its tail, so tests look up positions through the queue.
 */
#include "world/stair.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "support/script_events.h"

namespace {

using Kelmora::Stair;
using Kelmora::StairController;
using State = Stair::STAIR_STATE;

// A ring of 22 steps, 1.62 apart from x = -10.5, under one parent; the controller wakes after them.
class StairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = world.CreateGameObject("Stairs");
    // Kept inactive until Stack is filled, because the controller builds its queue from Stack when
    // it wakes.
    root->SetActive(false);
    ctrl = root->AddComponent<StairController>();
    for (int i = 0; i < 22; ++i) {
      auto* go = world.CreateGameObject("step" + std::to_string(i), root->transform());
      go->AddComponent<engine::SpriteRenderer>();
      go->transform()->set_localPosition({-10.5f + 1.62f * i, -4.18f, 0});
      ctrl->Stack.emplace_back(go->AddComponent<Stair>());
    }
    root->SetActive(true);
    world.Step(*clock, 0);  // the first frame has no frame time
  }
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) world.Step(*clock, dt);
  }
  // The index is a place in the queue, which stops matching Stack once a step has wrapped.
  Stair* QueueAt(size_t i) { return ctrl->StackQueue[i]->Stair.get(); }
  float X(Stair* s) { return s->transform()->localPosition().x; }
  float Y(Stair* s) { return s->transform()->localPosition().y; }

  // Declared before world and so destroyed after it: the recorder is there for the world's whole
  // life.
  testsupport::ScriptEvents events;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::GameObject* root = nullptr;
  StairController* ctrl = nullptr;
};

TEST_F(StairTest, CreationColoursAlternatelyAndQueuesInStackOrder) {
  ASSERT_EQ(ctrl->StackQueue.size(), 22u);
  ASSERT_EQ(ctrl->MoveParts.size(), 7u);
  ASSERT_EQ(ctrl->DivideParts.size(), 7u);
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(QueueAt(i), ctrl->Stack[i].get());
    EXPECT_EQ(QueueAt(i)->_Index, i);
    EXPECT_EQ(QueueAt(i)->ColorType, i % 2 ? Stair::STAIR_TYPE::Black : Stair::STAIR_TYPE::White);
  }
}

// A step sinks by its distance past x = 0.9. One at 12.0 rolls 0.6 to 11.4, so it drops 10.5, from
// -4.18 to -14.68, and its alpha of 0.125 equals 1 - 10.5 / 12.
TEST_F(StairTest, StepsRightOfTheLineSinkAndFadeWithDistance) {
  Stair* s = ctrl->Stack[21].get();
  s->transform()->set_localPosition({12.0f, -4.18f, 0});
  Stair* level = ctrl->Stack[10].get();  // at 5.7 - 0.6 = 5.1: sinks too; step 5 ends left of 0.9
  ctrl->ToRoll();
  Frames(1, 0.05);
  EXPECT_NEAR(X(s), 11.4f, 1e-4);
  EXPECT_NEAR(Y(s), -14.68f, 1e-4);
  EXPECT_NEAR(s->_Renderer->color.a, 0.125f, 1e-4);
  EXPECT_NEAR(Y(level), -4.18f - (5.1f - 0.9f), 1e-4);
  Stair* left = ctrl->Stack[5].get();  // -2.4 - 0.6
  EXPECT_FLOAT_EQ(Y(left), -4.18f);
  EXPECT_FLOAT_EQ(left->_Renderer->color.a, 1.0f);
  EXPECT_EQ(left->_Current, State::ROLLING);
}

// The head rolls from -10.6 to -11.2, passes the edge and reappears at 24.26. An empty Switcher
// shows that the queue change is not left for the next frame.
TEST_F(StairTest, AStepPastTheLeftEdgeWrapsAndMovesFromHeadToTailInTheSameFrame) {
  Stair* head = ctrl->Stack[0].get();
  head->transform()->set_localPosition({-10.6f, -4.18f, 0});
  head->IsFull = true;
  ctrl->ToRoll();
  Frames(1, 0.05);
  EXPECT_NEAR(X(head), 24.26f, 1e-4);
  EXPECT_FALSE(head->IsFull);
  EXPECT_EQ(QueueAt(21), head);
  EXPECT_EQ(QueueAt(0), ctrl->Stack[1].get());
  EXPECT_EQ(ctrl->StackQueue.size(), 22u);
  EXPECT_TRUE(ctrl->Switcher.empty());
}

// Normal rolling covers 12 x 0.05 = 0.6 a frame; the switch makes the second frame 1.2, 1.8 in
// all.
TEST_F(StairTest, TheTestSwitchDoublesTheSpeedWhileRolling) {
  Stair* s = ctrl->Stack[3].get();
  float x0 = X(s);
  ctrl->ToRoll();
  Frames(1, 0.05);
  EXPECT_NEAR(X(s), x0 - 0.6f, 1e-4);
  ctrl->TestRoll = true;
  Frames(1, 0.05);
  EXPECT_NEAR(X(s), x0 - 1.8f, 1e-4);
}

TEST_F(StairTest, ToFullLevelsPositionsSixToElevenAndFinishesOnceAfterHalfASecond) {
  ctrl->ToRoll();
  Frames(1, 0.05);  // sinks the steps on the right
  ctrl->ToFull();
  EXPECT_FALSE(ctrl->_rolling);
  EXPECT_EQ(events.log->Count("DS ==> TO FULL"), 1);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(QueueAt(i)->IsFull, i >= 6 && i <= 11) << i;
  EXPECT_EQ(QueueAt(6)->_Next, State::FULL);
  EXPECT_EQ(QueueAt(5)->_Next, State::ROLLING);
  // Stack's step 11 rolled to 6.72 and sank by 5.82. At 15 per second that climb takes about 0.39
  // s, within the half second of the phase.
  EXPECT_FLOAT_EQ(QueueAt(11)->MOVE_Y_SPEED, 15);
  // 0.125 is exact in binary, so three frames give 0.375 s and the fourth lands on 0.5 s without
  // rounding. The ten frames after it show that the event is not repeated.
  Frames(3, 0.125);
  EXPECT_EQ(events.Count("STAIR_STATE_FINISH"), 0);
  Frames(1, 0.125);
  EXPECT_EQ(events.Count("STAIR_STATE_FINISH"), 1);
  EXPECT_EQ(events.log->Count("DS ==> CURRENT DURATION FINISH STATE"), 1);
  Frames(10, 0.125);
  EXPECT_EQ(events.Count("STAIR_STATE_FINISH"), 1);
  // Full steps reached the middle line at 15 per second and stay level.
  EXPECT_FLOAT_EQ(Y(QueueAt(11)), -4.18f);
  EXPECT_EQ(QueueAt(11)->_Current, State::FULL);
}

// Queue positions 5 to 11 rise and each gets a copy that falls, which makes 22 + 7 = 29 children.
// Targets lie 0.3 x (k + 1) from -4.18: 0.3 for k = 0 and 2.1 for k = 6.
TEST_F(StairTest, ToDivideSplitsTheForkIntoARisingRunAndAFallingCopy) {
  ctrl->ToDivide();
  ASSERT_EQ(root->transform()->children().size(), 29u);
  struct Case {
    int k;
    float up, down;
  };
  for (Case c : {Case{0, -3.88f, -4.48f}, Case{6, -2.08f, -6.28f}}) {
    Stair* step = ctrl->MoveParts[c.k].get();
    Stair* copy = ctrl->DivideParts[c.k].get();
    ASSERT_TRUE(step && copy);
    EXPECT_EQ(step, QueueAt(5 + c.k));
    EXPECT_NEAR(step->_DEST_Y, c.up, 1e-4);
    EXPECT_EQ(step->_Next, State::UP);
    EXPECT_NEAR(copy->_DEST_Y, c.down, 1e-4);
    EXPECT_EQ(copy->_Next, State::DOWN);
    EXPECT_FLOAT_EQ(copy->transform()->localPosition().z, -1.8f);
    EXPECT_FLOAT_EQ(X(copy), X(step));
    EXPECT_EQ(copy->ColorType, step->ColorType);
    EXPECT_EQ(copy->transform()->parent(), root->transform());
  }
  // The rising run moves at 5 per second, so 0.3 takes 0.06 s and 2.1 takes 0.42 s.
  Frames(5, 0.1);
  EXPECT_NEAR(Y(ctrl->MoveParts[6].get()), -2.08f, 1e-4);
  EXPECT_EQ(ctrl->MoveParts[6]->_Current, State::UP);
  EXPECT_NEAR(Y(ctrl->DivideParts[6].get()), -6.28f, 1e-4);
}

TEST_F(StairTest, ChoosingTheFallingBranchKeepsTheCopiesAndDestroysTheRisingSteps) {
  ctrl->ToDivide();
  Frames(5, 0.1);
  std::vector<Stair*> fork, copies;
  for (int k = 0; k < 7; ++k)
    fork.push_back(ctrl->MoveParts[k].get()), copies.push_back(ctrl->DivideParts[k].get());
  // The copies take over the places of the rising steps in the queue, in Stack and in MoveParts.
  // The pointers are collected beforehand because the slots change hands here; DivideParts reads
  // null once the rising steps are destroyed.
  ctrl->ToChoose(false);
  int found = 0;
  for (auto& l : events.log->lines) found += l.text.rfind(" FOUND ===> step", 0) == 0;
  EXPECT_EQ(found, 7);
  EXPECT_EQ(events.log->Count(" FOUND ===> step5"), 1);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(QueueAt(5 + k), copies[k]);
    EXPECT_EQ(ctrl->Stack[5 + k].get(), copies[k]);
    EXPECT_EQ(ctrl->MoveParts[k].get(), copies[k]);
    EXPECT_FLOAT_EQ(copies[k]->transform()->localPosition().z, 0);
    EXPECT_EQ(copies[k]->_Next, State::MIDDLE);
  }
  Frames(4, 0.125);  // alpha 1 reaches 0 at 2 x 0.5 s
  for (int k = 0; k < 7; ++k) EXPECT_EQ(ctrl->DivideParts[k].get(), nullptr);
  EXPECT_EQ(root->transform()->children().size(), 22u);
  for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(Y(copies[k]), -4.18f);
}

// Alpha falls by 2 per second: 1 - 2 x 0.375 = 0.25 after three frames, and 0 on the fourth. The
// choice follows the split with no frame between, and the two together send a single finish event.
TEST_F(StairTest, ChoosingTheRisingBranchDestroysTheCopiesOnTheFrameTheirAlphaReachesZero) {
  ctrl->ToDivide();
  ctrl->ToChoose(true);
  Frames(3, 0.125);
  EXPECT_NE(ctrl->DivideParts[0].get(), nullptr);
  EXPECT_NEAR(ctrl->DivideParts[0]->_Renderer->color.a, 0.25f, 1e-5);
  Frames(1, 0.125);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(ctrl->DivideParts[k].get(), nullptr);
    EXPECT_EQ(QueueAt(5 + k), ctrl->MoveParts[k].get());
  }
  EXPECT_EQ(events.Count("STAIR_STATE_FINISH"), 1);
}

TEST_F(StairTest, TestSwitchesRunTheirPhaseOnceAndClearThemselves) {
  ctrl->TestRoll = true;
  ctrl->TestFull = true;
  Frames(1, 0.05);
  EXPECT_FALSE(ctrl->TestFull);
  EXPECT_FALSE(ctrl->TestRoll);
  EXPECT_TRUE(QueueAt(6)->IsFull);
  ctrl->TestDivide = true;
  Frames(1, 0.05);
  EXPECT_FALSE(ctrl->TestDivide);
  EXPECT_NE(ctrl->DivideParts[0].get(), nullptr);
  ctrl->TestChooseUp = true;
  ctrl->TestChooseDown = true;
  // Taken before the frame runs, since choosing down moves this copy from DivideParts into
  // MoveParts.
  Stair* copy = ctrl->DivideParts[0].get();
  Frames(1, 0.05);
  EXPECT_FALSE(ctrl->TestChooseDown);
  EXPECT_TRUE(ctrl->TestChooseUp);  // only one choice a frame: down wins
  EXPECT_EQ(ctrl->MoveParts[0].get(), copy);
}

}  // namespace
