#pragma once
// The route table ("PathMatcher.txt"): one line per route, "route|bundle name|package flag".
#include <string>
#include <string_view>
#include <vector>

namespace Kelmora {

struct RouteLine {
  std::string route;
  std::string bundle;
  int flag = 0;
  friend bool operator==(const RouteLine&, const RouteLine&) = default;
};

// Carriage returns are removed, the text split at line feeds and empty lines skipped; a line
// with exactly three fields is an entry, other lines are skipped. Entries that cannot be used
// (a flag that is not an integer, a route or bundle name that would climb out of its folder, a
// route listed twice) are left out, each with one line in `errors`.
std::vector<RouteLine> ParseRouteTable(std::string_view text, std::vector<std::string>* errors);
// Sorted by route, one line each ending in "\n".
std::string FormatRouteTable(std::vector<RouteLine> lines);
// A route or bundle name: relative, "/" between non-empty segments, none of them "." or "..".
bool IsSafeName(std::string_view name);
// A text from the table as it may go into a log line: control bytes as "\xNN", "\" doubled.
std::string PrintableRouteText(std::string_view text);

}  // namespace Kelmora
