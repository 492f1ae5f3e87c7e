/*
 * Builds a table from sprite name to sprite and answers lookups from it. Get reads only that
 * table, so Generate must run first, and again after Sprites changes.
 */
#include "assets/ui_dynamic.h"

#include "engine/core/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(UIDynamic, "Kelmora.UIDynamic")

void UIDynamic::Generate() {
  _LookUp.clear();
  // Empty slots are skipped; of two sprites with the same name, the later one wins.
  for (const auto& s : Sprites)
    if (s) _LookUp[s->name()] = s;
}

std::shared_ptr<engine::Sprite> UIDynamic::Get(const std::string& key) {
  auto it = _LookUp.find(key);
  if (it != _LookUp.end()) return it->second;
  // The table size in the message tells a table never filled (0) from a name that is missing.
  engine::Log::Error("<color=red>Not Found Dynamic Sprite: " + key + " " + Tag + " _LookUp " +
                     std::to_string(_LookUp.size()) + "</color>");
  return nullptr;
}

void UIDynamic::Reflect(engine::ClassBuilder<UIDynamic>& c) {
  c.Field("Tag", &UIDynamic::Tag);
  c.Field("Atlas", &UIDynamic::Atlas);
  c.Field("Sprites", &UIDynamic::Sprites);
  c.Method("Generate", &UIDynamic::Generate);
  c.Method("Get", &UIDynamic::Get);
}

}  // namespace Kelmora
