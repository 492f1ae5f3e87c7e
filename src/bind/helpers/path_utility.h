#pragma once
// Path helpers for scripts, on text only (no file system access). Separators come out as '/',
// whatever was written ('\' included); a "scheme://" in front is kept as it is.
#include <string>

#include "engine/core/reflection.h"

namespace Kelmora {

class PathUtility : public engine::Object {
  ENGINE_OBJECT(PathUtility, engine::Object)

 public:
  // '/' separators, no doubled ones, no trailing one (except a lone root "/").
  static std::string Normalize(const std::string& path);
  // `b` under `a`; an absolute `b` ("/x", "C:/x", "file://x") stands alone.
  static std::string Join(const std::string& a, const std::string& b);
  // "a/b/c.txt" -> "a/b"; "" when there is no folder; "/" for a file in the root.
  static std::string GetDirectoryName(const std::string& path);
  // "a/b/c.txt" -> "c.txt".
  static std::string GetFileName(const std::string& path);
  // "c.tar.gz" -> ".gz"; "" when the name has no dot or ends in one.
  static std::string GetExtension(const std::string& path);
  // "a/b/c.tar.gz" -> "c.tar".
  static std::string GetFileNameWithoutExtension(const std::string& path);
  // "a/b/c.tar.gz" -> "a/b/c.tar".
  static std::string GetPathWithoutExtension(const std::string& path);

  static void Reflect(engine::ClassBuilder<PathUtility>& c);
};

}  // namespace Kelmora
