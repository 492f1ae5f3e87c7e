#pragma once
// The endless staircase: steps that scroll left like a conveyor, and the fork where the run splits
// into a rising and a falling branch and the player keeps one.
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/render_model.h"

namespace Kelmora {

// One step: moves itself vertically to a target height, fades out and goes when collapsing.
class Stair : public engine::Component {
  ENGINE_OBJECT(Stair, engine::Component)

 public:
  enum class STAIR_TYPE { Black = 0, White = 1 };
  enum class STAIR_STATE { UP = 0, DOWN = 1, MIDDLE = 2, ROLLING = 3, COLLAPSE = 4, FULL = 5 };

  float MOVE_Y = 0.3f;
  float MOVE_Y_SPEED = 5;
  float ROLL_X_SPEED = 12;
  float MIDDLE_Y = -4.18f;
  float _DEST_Y = 0;
  bool IsFull = false;
  STAIR_TYPE ColorType = STAIR_TYPE::Black;
  STAIR_STATE _Next = STAIR_STATE::MIDDLE;
  STAIR_STATE _Current = STAIR_STATE::MIDDLE;
  engine::Handle<engine::SpriteRenderer> _Renderer;
  int _Index = -1;

  void SetOpacity(float o);
  float Opacity() const;
  void Roll();
  void SetFull();
  void SetMiddle();
  void SetUp(int level);
  void SetDown(int level);
  void SetCollapse(bool is_up);
  void Init(STAIR_TYPE type, int index);

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<Stair>& c);
};

// A holder of one step in the controller's left-to-right queue.
struct STContain {
  engine::Handle<Kelmora::Stair> Stair;
};

class StairController : public engine::Component {
  ENGINE_OBJECT(StairController, engine::Component)

 public:
  bool TestFull = false, TestRoll = false, TestDivide = false, TestChooseUp = false, TestChooseDown = false;
  bool _rolling = false;
  float DURATION = 0.5f;
  float _CurrentDuration = 0;
  std::vector<engine::Handle<Stair>> Stack;
  // Shared holders: a swap in ToChoose rewrites the holder the queue keeps.
  std::deque<std::shared_ptr<STContain>> StackQueue;
  std::vector<std::shared_ptr<STContain>> Switcher;
  std::vector<engine::Handle<Stair>> MoveParts, DivideParts;
  float Offset = 1.62f;
  int start_index = 0;
  int MOVE_OFFSET = 5;
  int MOVE_COUNT = 7;

  static constexpr float kWrapSpan = 33.84f;
  static constexpr float kWrapAt = -11;
  static constexpr float kSinkFrom = 0.9f;

  void ToRoll();
  void ToFull();
  void ToDivide();
  void ToChoose(bool is_up);
  // One scrolling pass over the queue.
  void Rolling();

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<StairController>& c);

 private:
  Stair* CopyStep(Stair& from);
};

}  // namespace Kelmora
