#pragma once
// Work spread over frames on the main thread: a request does one step of work the first time it is
// polled in each frame after the one it was made in, so a frame task that polls `isDone` once per
// frame sees it finish on a later frame, as scripts expect of asynchronous loads.
#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/task.h"

namespace engine {

class AsyncOperation : public Object {
  ENGINE_OBJECT(AsyncOperation, Object)

 public:
  AsyncOperation();
  bool isDone();
  float progress();

  static void Reflect(ClassBuilder<AsyncOperation>& c);

 protected:
  // One step; returns true when finished. Sets progress_ as it goes.
  virtual bool Advance() = 0;
  float progress_ = 0;

 private:
  void Poll();
  int64_t last_frame_;
  bool done_ = false;
};

// Polled once per frame until the operation is done; the caller keeps the operation alive. Await
// it as a named local: a temporary awaiter holding captures is not destroyed reliably by every
// compiler's coroutine lowering.
inline WaitAwaiter WaitDone(AsyncOperation* op) {
  return WaitUntil([op] { return op->isDone(); });
}

}  // namespace engine
