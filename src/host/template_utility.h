#pragma once
#include <memory>
#include <string>

#include "engine/assets/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Makes scene objects from template files of the content folder, for content that is read
// straight from files (a development start) rather than from asset bundles.
class TemplateUtility : public engine::Object {
  ENGINE_OBJECT(TemplateUtility, engine::Object)

 public:
  // `path` is relative to the script data directory and may not leave it. Null (logged) when
  // the path is refused, the file is missing or its data is malformed.
  static engine::GameObject* Instantiate(const std::string& path);
  // The template itself, for components that make their own instances (a list's item). Null
  // (logged) as for Instantiate. Its asset references are left unresolved: content read straight
  // from files has sprites only for scene data instanced by Instantiate.
  static std::shared_ptr<engine::Template> Load(const std::string& path);
  // The file a template path names, or empty when the path is refused.
  static std::string Resolve(const std::string& path);

  static void Reflect(engine::ClassBuilder<TemplateUtility>& c);
};

}  // namespace Kelmora
