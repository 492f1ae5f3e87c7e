#pragma once
// Helpers the fuzz targets share: cutting one input into parts, and failing loudly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// The input cut at NUL bytes into at most `max_parts` parts (the last takes the rest); missing
// parts are empty.
inline std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t max_parts) {
  std::vector<std::string> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (parts.size() + 1 < max_parts) {
    const size_t at = rest.find('\0');
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  parts.emplace_back(rest);
  parts.resize(max_parts);
  return parts;
}

// A broken invariant: the fuzzer keeps the input that did it.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzzsupport
