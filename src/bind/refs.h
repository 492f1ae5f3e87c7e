#pragma once
// References from the host into the Lua state. A reference may be dropped on any thread; the
// registry slot is only queued then and released on the main thread by the loop driver.
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/core/arg_view.h"
#include "engine/core/value.h"

struct lua_State;

namespace bind {

// What every reference shares with its state. It outlives the state, so a reference dropped
// after the state closed finds `L` null and does nothing.
class LuaState;

struct StateCore {
  lua_State* L = nullptr;
  LuaState* owner = nullptr;
  // Host-to-script calls running now, one inside the other (main thread only).
  int nested_calls = 0;
  std::atomic<bool> closed{false};
  std::atomic<int64_t> live_refs{0};

  void Drop(int ref);
  // Main thread: the registry slots dropped since the last call.
  std::vector<int> TakeDropped();

 private:
  std::mutex mutex_;
  std::vector<int> dropped_;
};

class LuaRef {
 public:
  LuaRef(std::shared_ptr<StateCore> core, int ref) : core_(std::move(core)), ref_(ref) {}
  ~LuaRef();
  LuaRef(const LuaRef&) = delete;
  LuaRef& operator=(const LuaRef&) = delete;

  // Pushes the referenced value; false (nothing pushed) when `L` is not this reference's state.
  bool Push(lua_State* L) const;
  // The state's main thread, or null once the state is closed.
  lua_State* state() const { return core_->L; }
  LuaState* owner() const { return core_->owner; }
  StateCore* core() const { return core_.get(); }
  int ref() const { return ref_; }

 private:
  std::shared_ptr<StateCore> core_;
  int ref_;
};

// Implemented by every script value that lives in a Lua state, so it goes back as itself.
class HasLuaRef {
 public:
  virtual ~HasLuaRef() = default;
  virtual const LuaRef& lua_ref() const = 0;
};

// A Lua function turned into a host callback.
class LuaFunction : public engine::Callable, public engine::EventCallee, public HasLuaRef {
 public:
  explicit LuaFunction(std::shared_ptr<StateCore> core, int ref) : ref_(std::move(core), ref) {}
  // A script error is logged with its traceback and yields nil: callers on host paths go on.
  engine::Value Call(std::span<const engine::Value> args) override;
  void CallEvent(std::string_view name, const engine::Value& sender,
                 std::span<const engine::Value> args) override;
  // The same without owning its arguments: nothing is copied but into Lua.
  void CallEvent(std::string_view name, const engine::Value& sender,
                 std::span<const engine::ArgView> args) override;
  // Every result; throws ScriptError on a script error.
  engine::ValueArray CallAll(std::span<const engine::Value> args);
  const LuaRef& lua_ref() const override { return ref_; }

 private:
  LuaRef ref_;
};

// A Lua table handed to the host.
class LuaTable : public engine::ScriptRef, public HasLuaRef {
 public:
  explicit LuaTable(std::shared_ptr<StateCore> core, int ref) : ref_(std::move(core), ref) {}
  engine::Value Get(const std::string& key) const override;
  engine::Value Get(int64_t index) const;
  void Set(const std::string& key, const engine::Value& value);
  void Set(int64_t index, const engine::Value& value);
  // The array part 1..#t.
  std::shared_ptr<engine::ValueArray> ToArray() const override;
  const LuaRef& lua_ref() const override { return ref_; }

 private:
  LuaRef ref_;
};

}  // namespace bind
