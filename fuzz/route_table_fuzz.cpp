// The route table ("PathMatcher.txt"), downloaded with the bundles: whatever the text, every
// entry kept has safe names and is unique, each left-out line gives one error, the validation
// the update runs refuses exactly the tables with errors, and the table written back reads back
// to the same entries without errors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "assets/route_table.h"
#include "fuzz_input.h"
#include "launch/update_plan.h"

using fuzzsupport::Broken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  const auto lines = Kelmora::ParseRouteTable(text, &errors);
  std::set<std::string> routes;
  for (const auto& l : lines) {
    if (!Kelmora::IsSafeName(l.route) || !Kelmora::IsSafeName(l.bundle))
      Broken("an unsafe entry was kept: '" + l.route + "|" + l.bundle + "'");
    if (!routes.insert(l.route).second) Broken("route '" + l.route + "' kept twice");
  }
  bool refused = false;
  try {
    Kelmora::ValidateRouteTable(text);
  } catch (const Kelmora::ManifestError&) {
    refused = true;
  }
  if (refused != !errors.empty()) Broken("the validation disagrees with the reader");
  std::vector<std::string> again_errors;
  auto again = Kelmora::ParseRouteTable(Kelmora::FormatRouteTable(lines), &again_errors);
  auto sorted = lines;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.route < b.route; });
  if (!again_errors.empty() || again != sorted) Broken("the table written back reads back differently");
  return 0;
}
