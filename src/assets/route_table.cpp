/*
 * Turns the route table's text into entries and back, refusing lines that cannot be used. Names
 * and flags are checked before an entry is accepted, and text quoted in an error is escaped first
 * so that it cannot break the log line.
 */
#include "assets/route_table.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "engine/assets/resources.h"

namespace Kelmora {

bool IsSafeName(std::string_view name) { return engine::IsSafeRelativePath(std::string(name)); }

std::string PrintableRouteText(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  // Read as unsigned, bytes from 0x80 up count as printable and pass unchanged, which keeps UTF-8
  // text whole. It also keeps the shifted value within the 16 hex digits: a tab, 0x09, becomes
  // "\x09".
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7f && c != '\\') {
      out.push_back(char(c));
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::vector<RouteLine> ParseRouteTable(std::string_view text, std::vector<std::string>* errors) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  std::vector<RouteLine> out;
  std::set<std::string, std::less<>> seen;
  size_t start = 0;
  int line_no = 0;
  while (start < clean.size()) {
    size_t end = clean.find('\n', start);
    // The last line counts even without a line feed at its end.
    if (end == std::string::npos) end = clean.size();
    std::string_view line(clean.data() + start, end - start);
    start = end + 1;
    // Counted before empty lines are skipped, so the number in an error matches the line in the
    // file.
    ++line_no;
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    size_t f = 0;
    // Splits at each bar and keeps empty fields: "a|b|" has three fields, and its empty flag is
    // then reported as not an integer.
    while (true) {
      size_t bar = line.find('|', f);
      fields.push_back(line.substr(f, bar == std::string_view::npos ? std::string_view::npos : bar - f));
      if (bar == std::string_view::npos) break;
      f = bar + 1;
    }
    if (fields.size() != 3) continue;
    auto fail = [&](const std::string& why) {
      if (errors) errors->push_back("line " + std::to_string(line_no) + ": " + why);
    };
    int flag = 0;
    std::string_view fs = fields[2];
    // std::from_chars accepts a leading minus but no plus, so one plus is removed here.
    if (!fs.empty() && fs.front() == '+') fs.remove_prefix(1);
    auto [p, ec] = std::from_chars(fs.data(), fs.data() + fs.size(), flag);
    // The parse must end exactly at the field's end: "1x" stops at "x" and is refused, as is a
    // number too large for int.
    if (fs.empty() || ec != std::errc() || p != fs.data() + fs.size()) {
      fail("package flag '" + PrintableRouteText(fields[2]) + "' is not an integer");
      continue;
    }
    if (!IsSafeName(fields[0])) {
      fail("route '" + PrintableRouteText(fields[0]) + "' would leave its folder");
      continue;
    }
    if (!IsSafeName(fields[1])) {
      fail("bundle name '" + PrintableRouteText(fields[1]) + "' would leave its folder");
      continue;
    }
    // The route is noted only after the other checks pass, so an unusable line does not block a
    // later good line for the same route.
    if (!seen.insert(std::string(fields[0])).second) {
      fail("route '" + PrintableRouteText(fields[0]) + "' is listed twice; the first line stays");
      continue;
    }
    out.push_back({std::string(fields[0]), std::string(fields[1]), flag});
  }
  return out;
}

std::string FormatRouteTable(std::vector<RouteLine> lines) {
  std::sort(lines.begin(), lines.end(),
            [](const RouteLine& a, const RouteLine& b) { return a.route < b.route; });
  std::string out;
  for (const auto& l : lines) out += l.route + "|" + l.bundle + "|" + std::to_string(l.flag) + "\n";
  return out;
}

}  // namespace Kelmora
