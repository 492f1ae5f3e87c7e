/*
 * Paces the Advance steps of derived classes: reading isDone or progress drives the work, at most
 * one step per world frame.
 */
#include "engine/core/async_operation.h"

#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(AsyncOperation, "engine.AsyncOperation")

namespace {
int64_t FrameNow() {
  World* w = World::Current();
  return w ? w->time().frameCount : -1;
}
}  // namespace

AsyncOperation::AsyncOperation() : last_frame_(FrameNow()) {}

// FrameNow() gives -1 without a world, which can equal last_frame_; the test for now >= 0 keeps
// that from blocking the work.
void AsyncOperation::Poll() {
  if (done_) return;
  int64_t now = FrameNow();
  // Without a world there are no frames: finish in one go.
  if (now >= 0 && now == last_frame_) return;
  last_frame_ = now;
  do {
    done_ = Advance();
  } while (!done_ && now < 0);
  // Progress ends at 1 even if the operation stopped on an error.
  if (done_) progress_ = 1;
}

bool AsyncOperation::isDone() {
  Poll();
  return done_;
}

float AsyncOperation::progress() {
  Poll();
  return progress_;
}

void AsyncOperation::Reflect(ClassBuilder<AsyncOperation>& c) {
  c.Property("isDone", [](AsyncOperation& o) { return o.isDone(); });
  c.Property("progress", [](AsyncOperation& o) { return double(o.progress()); });
}

}  // namespace engine
