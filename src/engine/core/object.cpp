/*
 * Gives each object a process-wide id, counted from 1, and a slot pointing back at it, and
 * registers the root type with its script-facing Destroy, which hands the object to the current
 * world.
 */
#include "engine/core/object.h"

#include <atomic>

#include "engine/core/reflection.h"
#include "engine/core/world.h"

namespace engine {
namespace {
std::atomic<int64_t> g_next_id{1};
}

Object::Object() : id_(g_next_id.fetch_add(1)), slot_(std::make_shared<ObjectSlot>()) { slot_->ptr = this; }

// Runs after the derived destructors, so handles may still resolve while those execute.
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
