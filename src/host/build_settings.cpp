/*
 * Turns JSON text into a BuildSettings and refuses keys it does not know. LoadFile reads the file
 * and passes its text to FromJsonText, which starts from the defaults, looks each key up in the
 * TextKeys table and stores the value through a member pointer once its check has passed. The
 * fallback host list is handled apart, because the table covers single texts only. Current and
 * SetCurrent share one process-wide instance, which holds the defaults until it is replaced.
 */
#include "host/build_settings.h"

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace Kelmora {
namespace {

using Check = std::function<bool(const std::string&)>;

bool AlnumOfLength(const std::string& s, size_t n, bool lower_hex) {
  if (s.size() != n) return false;
  for (char c : s) {
    // With lower_hex, "0a1f" passes and "0A1F" does not. The cast is needed because isalnum is
    // undefined for negative char values.
    bool ok = lower_hex ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
                        : std::isalnum(static_cast<unsigned char>(c));
    if (!ok) return false;
  }
  return true;
}

// One row per text setting: a new one needs a field in BuildSettings and a row in TextKeys, or
// FromJsonText rejects its key.
struct TextKey {
  const char* key;
  std::string BuildSettings::*field;
  const char* form;  // what a valid value looks like, for the error; null: any text
  // Null accepts any text. A row with a check must also have a form, since the error message
  // appends it.
  Check check;
};

// Built on first use and kept for the life of the process, so pointers to its rows stay valid.
const std::vector<TextKey>& TextKeys() {
  static const std::vector<TextKey> keys = {
      {"analytics_client_id", &BuildSettings::analytics_client_id, "18 letters and digits",
       [](const std::string& s) { return AlnumOfLength(s, 18, false); }},
      {"crash_reporter_app_id", &BuildSettings::crash_reporter_app_id, "10 lower-case hexadecimal digits",
       [](const std::string& s) { return AlnumOfLength(s, 10, true); }},
      {"update_server_scheme", &BuildSettings::update_server_scheme, "\"http\" or \"https\"",
       [](const std::string& s) { return s == "http" || s == "https"; }},
      {"update_server_host", &BuildSettings::update_server_host, "a host name",
       [](const std::string& s) { return !s.empty(); }},
      {"game_server_host_ptr", &BuildSettings::game_server_host_ptr, "a host name",
       [](const std::string& s) { return !s.empty(); }},
      {"game_server_host", &BuildSettings::game_server_host, "a host name",
       [](const std::string& s) { return !s.empty(); }},
      {"store_link_taptap", &BuildSettings::store_link_taptap, nullptr, nullptr},
      {"store_link_appstore", &BuildSettings::store_link_appstore, nullptr, nullptr},
      {"default_package_name", &BuildSettings::default_package_name, nullptr, nullptr},
      {"ios_bundle_identifier", &BuildSettings::ios_bundle_identifier, nullptr, nullptr},
      {"http_test_url_head", &BuildSettings::http_test_url_head, nullptr, nullptr},
      {"http_test_url_head_new", &BuildSettings::http_test_url_head_new, nullptr, nullptr},
      {"http_ca_bundle", &BuildSettings::http_ca_bundle, nullptr, nullptr},
      {"update_public_key", &BuildSettings::update_public_key, "empty or 64 hexadecimal digits",
       [](const std::string& s) {
         return s.empty() ||
                (s.size() == 64 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos);
       }},
  };
  return keys;
}

// An empty key means that the error concerns the whole file, and the message then leaves the key
// out.
[[noreturn]] void Fail(const std::string& origin, const std::string& key, const std::string& why) {
  throw std::runtime_error("Failed to read build settings '" + origin + "'" +
                           (key.empty() ? "" : ", key '" + key + "'") + ": " + why);
}

BuildSettings& Global() {
  static BuildSettings s;
  return s;
}

}  // namespace

BuildSettings BuildSettings::FromJsonText(const std::string& text, const std::string& origin) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number beyond every range
    Fail(origin, "", std::string("not valid JSON (") + e.what() + ")");
  }
  if (!j.is_object()) Fail(origin, "", "the file must hold one JSON object");
  BuildSettings s;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "update_server_fallback_hosts") {
      if (!it->is_array()) Fail(origin, key, "must be a list of host names");
      for (const auto& h : *it) {
        if (!h.is_string() || h.get<std::string>().empty()) Fail(origin, key, "must be a list of host names");
        s.update_server_fallback_hosts.push_back(h.get<std::string>());
      }
      continue;
    }
    const TextKey* tk = nullptr;
    for (const auto& k : TextKeys())
      if (key == k.key) tk = &k;
    // Rejecting unknown keys keeps a misspelt name from silently leaving a default in force.
    if (!tk) Fail(origin, key, "unknown key");
    if (!it->is_string()) Fail(origin, key, "must be a text");
    std::string v = it->get<std::string>();
    if (tk->check && !tk->check(v))
      Fail(origin, key, std::string("must be ") + tk->form + ", got \"" + v + "\"");
    s.*(tk->field) = v;
  }
  return s;
}

BuildSettings BuildSettings::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "", "cannot open the file");
  std::stringstream ss;
  ss << in.rdbuf();
  return FromJsonText(ss.str(), path);
}

const BuildSettings& BuildSettings::Current() { return Global(); }
// Assigns into the object that Current refers to, so references taken earlier see the new values.
// Nothing locks here: replace the settings before other threads read them.
void BuildSettings::SetCurrent(BuildSettings s) { Global() = std::move(s); }

}  // namespace Kelmora
