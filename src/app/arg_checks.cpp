/*
 * Builds the validators that subcommands attach to their options. Each accessor creates its
 * validator once, as a function-local static, and returns a reference to it. The check inside
 * returns an empty string to accept the value or a message to refuse it, as CLI11 expects.
 */
#include "app/arg_checks.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

namespace app {
namespace {

// The name serves as both the description shown in the help text and the validator's own name.
CLI::Validator Make(std::string name, std::function<std::string(std::string&)> check) {
  return CLI::Validator(std::move(check), name, name);
}

// The whole text as a number of type T, or nothing.
template <typename T>
std::optional<T> Number(const std::string& s) {
  T v{};
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 but leaves `end`
  // before the "x" and is refused; an out-of-range number sets `ec`.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

const CLI::Validator& ExistingFileArg() {
  static const CLI::Validator v = Make("FILE", [](std::string& s) -> std::string {
    if (s.empty()) return "an empty name names no file";
    std::error_code ec;
    if (std::filesystem::is_directory(s, ec)) return "'" + s + "' is a folder, not a file";
    if (!std::filesystem::exists(s, ec)) return "'" + s + "' does not exist";
    return "";
  });
  return v;
}

const CLI::Validator& SecondsArg() {
  static const CLI::Validator v = Make("SECONDS", [](std::string& s) -> std::string {
    const auto d = Number<double>(s);
    // from_chars also reads "inf" and "nan" as doubles, hence the finite test.
    if (!d || !std::isfinite(*d) || *d < 0)
      return "'" + s + "' is not a number of seconds (a finite number, 0 or more)";
    return "";
  });
  return v;
}

const CLI::Validator& CountArg() {
  static const CLI::Validator v = Make("COUNT", [](std::string& s) -> std::string {
    const auto n = Number<long>(s);
    if (!n || *n < 0) return "'" + s + "' is not a count (a whole number, 0 or more)";
    return "";
  });
  return v;
}

const CLI::Validator& PortArg() {
  static const CLI::Validator v = Make("PORT", [](std::string& s) -> std::string {
    const auto n = Number<long>(s);
    if (!n || *n < 0 || *n > 65535) return "'" + s + "' is not a port (0 for any free port, or 1 to 65535)";
    return "";
  });
  return v;
}

}  // namespace app
