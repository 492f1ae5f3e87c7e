#include "engine/core/object.h"

#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/core/component_pool.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"

namespace engine {
namespace {
std::atomic<int64_t> g_next_id{1};

// Slots (with their counts) come from the component slabs: handles are checked on every frame
// task's resume and every script access, and slots made one after another then lie together.
template <typename T>
struct SlotAllocator {
  using value_type = T;
  SlotAllocator() = default;
  template <typename U>
  SlotAllocator(const SlotAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateComponent(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeComponent(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const SlotAllocator<U>&) const {
    return true;
  }
};
}  // namespace

Object::Object()
    : id_(g_next_id.fetch_add(1)), slot_(std::allocate_shared<ObjectSlot>(SlotAllocator<ObjectSlot>{})) {
  slot_->ptr = this;
}

Object::~Object() { slot_->ptr = nullptr; }

const TypeInfo& Object::StaticType() {
  static const TypeInfo& info = TypeRegistry::Instance().Register<Object>("engine.Object");
  return info;
}

const TypeInfo& Object::GetType() const { return StaticType(); }

bool Object::IsA(const TypeInfo& type) const { return GetType().IsSubclassOf(type); }

void Object::Reflect(ClassBuilder<Object>& c) {
  c.StaticMethod(
      "Destroy", +[](Object* obj) {
        if (!obj) throw BindError("Destroy needs an object");
        World* world = World::Current();
        if (!world) throw BindError("Destroy: no world");
        world->Destroy(obj);
      });
}

}  // namespace engine
