#pragma once
// Every engine object has an instance id and a liveness slot. Handles share the slot, so a
// handle to a destroyed object reads as null instead of dangling.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class TypeInfo;
class Object;
template <typename T>
class ClassBuilder;

struct ObjectSlot {
  Object* ptr = nullptr;
};

// Lifecycle state of components. It lives at the very start of every object, next to the vtable
// pointer, so the frame loop reads one cache line per component it visits.
struct LifecycleFlags {
  bool enabled = true;
  bool active_and_enabled = false;
  bool awoken = false;
  bool started = false;
  bool destroyed = false;
  bool destroy_requested = false;
  uint8_t hooks = 0xFF;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int64_t GetInstanceID() const { return id_; }
  const std::string& name() const { return name_; }
  virtual void set_name(std::string name) { name_ = std::move(name); }

  static const TypeInfo& StaticType();
  virtual const TypeInfo& GetType() const;
  // Scripts: Engine.Object.Destroy(obj), deferred to the end of the frame like every destroy.
  static void Reflect(ClassBuilder<Object>& c);
  bool IsA(const TypeInfo& type) const;

  const std::shared_ptr<ObjectSlot>& slot() const { return slot_; }
  // Set when destruction was requested; the object itself goes at the end of the frame.
  bool destroy_requested() const { return lc_.destroy_requested; }
  void mark_destroy_requested() { lc_.destroy_requested = true; }
  // An asset unloaded while something still owns it: its handles (and script proxies) read null
  // from now on, while the memory stays valid for the owners.
  void MarkUnloaded() { slot_->ptr = nullptr; }
  // Destroy of an object that is neither a scene object nor a component (a material, a texture):
  // it lets go of what it holds, then reads as unloaded.
  virtual void ReleaseContents() {}
  bool unloaded() const { return slot_->ptr == nullptr; }

 protected:
  LifecycleFlags lc_;
  std::string name_;

 private:
  int64_t id_;
  std::shared_ptr<ObjectSlot> slot_;
};

template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const T* obj) : slot_(obj ? obj->slot() : nullptr) {}
  template <typename U>
  requires std::is_base_of_v<T, U> Handle(const Handle<U>& other) : slot_(other.raw_slot()) {}

  T* get() const { return slot_ && slot_->ptr ? static_cast<T*>(slot_->ptr) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool IsNull() const { return get() == nullptr; }
  const std::shared_ptr<ObjectSlot>& raw_slot() const { return slot_; }
  friend bool operator==(const Handle& a, const Handle& b) { return a.slot_ == b.slot_; }

 private:
  std::shared_ptr<ObjectSlot> slot_;
};

// dynamic_cast through the reflection registry's view of the hierarchy.
template <typename T>
T* Cast(Object* o) {
  return o && o->IsA(T::StaticType()) ? static_cast<T*>(o) : nullptr;
}

}  // namespace engine
