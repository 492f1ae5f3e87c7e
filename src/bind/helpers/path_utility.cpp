/*
 * Text-only path helpers that scripts reach as static methods. Input goes through Normalize first,
 * so the later searches for a slash or dot need to know only '/' and never meet a doubled
 * separator after the scheme. NameStart and ExtensionDot rely on that form and must not be given
 * raw input. No state is kept between calls.
 */
#include "bind/helpers/path_utility.h"

#include <cctype>

namespace Kelmora {

ENGINE_DEFINE_TYPE(PathUtility, "Kelmora.PathUtility")

namespace {

// Length of a "scheme://" prefix, 0 when there is none.
size_t SchemeLength(const std::string& p) {
  const size_t colon = p.find("://");
  if (colon == std::string::npos || colon == 0) return 0;
  for (size_t i = 0; i < colon; ++i) {
    const char c = p[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == ':'))
      return 0;
  }
  return colon + 3;
}

bool IsAbsolute(const std::string& p) {
  if (p.empty()) return false;
  if (p[0] == '/' || p[0] == '\\') return true;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return true;
  return SchemeLength(p) > 0;
}

// Where the file name starts in a normalised path.
size_t NameStart(const std::string& n) {
  const size_t slash = n.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Where the extension's dot is in a normalised path, or npos.
size_t ExtensionDot(const std::string& n) {
  const size_t dot = n.rfind('.');
  // A dot before the name start belongs to a folder: in "a.b/c" the dot is at 1 and the name
  // starts at 4, so there is no extension.
  if (dot == std::string::npos || dot < NameStart(n) || dot + 1 == n.size()) return std::string::npos;
  return dot;
}

}  // namespace

std::string PathUtility::Normalize(const std::string& path) {
  const size_t keep = SchemeLength(path);
  std::string out = path.substr(0, keep);
  for (size_t i = keep; i < path.size(); ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    if (c == '/' && !out.empty() && out.back() == '/' && out.size() > keep) continue;
    out.push_back(c);
  }
  if (out.size() > keep + 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string PathUtility::Join(const std::string& a, const std::string& b) {
  if (a.empty() || IsAbsolute(b)) return Normalize(b);
  if (b.empty()) return Normalize(a);
  // The added slash may double one already ending `a`; Normalize merges them, so "a/" and "b" give
  // "a/b".
  return Normalize(a + "/" + b);
}

std::string PathUtility::GetDirectoryName(const std::string& path) {
  const std::string n = Normalize(path);
  const size_t slash = n.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return n.substr(0, slash);
}

std::string PathUtility::GetFileName(const std::string& path) {
  const std::string n = Normalize(path);
  return n.substr(NameStart(n));
}

std::string PathUtility::GetExtension(const std::string& path) {
  const std::string n = Normalize(path);
  const size_t dot = ExtensionDot(n);
  return dot == std::string::npos ? "" : n.substr(dot);
}

std::string PathUtility::GetFileNameWithoutExtension(const std::string& path) {
  const std::string n = Normalize(path);
  const size_t start = NameStart(n), dot = ExtensionDot(n);
  // For "a/b/c.tar.gz" the start is 4 and the dot 9, so five characters, "c.tar", are taken.
  return n.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string PathUtility::GetPathWithoutExtension(const std::string& path) {
  const std::string n = Normalize(path);
  // With no extension the count is npos, which makes substr return the whole path.
  return n.substr(0, ExtensionDot(n));
}

void PathUtility::Reflect(engine::ClassBuilder<PathUtility>& c) {
  c.StaticMethod("Normalize", &PathUtility::Normalize);
  c.StaticMethod("Join", &PathUtility::Join);
  c.StaticMethod("GetDirectoryName", &PathUtility::GetDirectoryName);
  c.StaticMethod("GetFileName", &PathUtility::GetFileName);
  c.StaticMethod("GetExtension", &PathUtility::GetExtension);
  c.StaticMethod("GetFileNameWithoutExtension", &PathUtility::GetFileNameWithoutExtension);
  c.StaticMethod("GetPathWithoutExtension", &PathUtility::GetPathWithoutExtension);
}

}  // namespace Kelmora
