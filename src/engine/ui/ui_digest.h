#pragma once
// Digests what a pass reads of a UI tree, in the order the pass walks it: each object's activity,
// each component's enabled flag and what `read(component, digest)` adds for it, and the number of
// children. An inactive object adds only that it is inactive.
#include "engine/core/digest.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

template <typename Read>
void DigestTree(const Transform& t, Digest& d, Read& read) {
  GameObject* go = t.gameObject();
  d.Add(go->activeSelf());
  if (!go->activeSelf()) return;
  for (const auto& c : go->components()) {
    d.Add(c->enabled());
    read(c.get(), d);
  }
  d.Add(t.children().size());
  for (const Transform* child : t.children()) DigestTree(*child, d, read);
}

// The component's kind among `kinds` (the first found walking up its type chain), else null.
template <size_t N>
const TypeInfo* KindAmong(const Component& c, const TypeInfo* const (&kinds)[N]) {
  for (const TypeInfo* ty = &c.GetType(); ty; ty = ty->base())
    for (const TypeInfo* k : kinds)
      if (ty == k) return k;
  return nullptr;
}

}  // namespace engine
