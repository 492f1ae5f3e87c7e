/*
 * Checks how build settings are read from JSON: given keys replace the built-in defaults, and bad
 * input is refused with an error that a person can act on. FromJsonText serves the cases that
 * should succeed, while LoadFile is used for the failures because the message must also name the
 * file.
 */
#include "host/build_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using Kelmora::BuildSettings;

TEST(BuildSettings, AbsentKeysKeepTheirDefaults) {
  BuildSettings s = BuildSettings::FromJsonText(
      R"({"update_server_host": "cdn.example.test", "update_server_scheme": "http"})", "t");
  EXPECT_EQ(s.update_server_host, "cdn.example.test");
  EXPECT_EQ(s.update_server_scheme, "http");
  // Compared with a default-constructed object, so the test does not have to repeat the default
  // itself.
  EXPECT_EQ(s.analytics_client_id, BuildSettings{}.analytics_client_id);
  EXPECT_EQ(s.analytics_client_id.size(), 18u);
  EXPECT_TRUE(s.update_server_fallback_hosts.empty());
}

TEST(BuildSettings, FallbackHostsKeepTheirOrder) {
  BuildSettings s = BuildSettings::FromJsonText(
      R"({"update_server_fallback_hosts": ["b.example.test:8443", "a.example.test"]})", "t");
  EXPECT_EQ(s.update_server_fallback_hosts,
            (std::vector<std::string>{"b.example.test:8443", "a.example.test"}));
}

TEST(BuildSettings, MalformedFilesNameTheFileAndTheKey) {
  struct Case {
    const char* text;
    const char* must_say;
  };
  // The cases up to the list holding a number are valid JSON objects with one bad entry, and the
  // message must name its key; an unknown key is refused too. The remaining ones fail as a whole,
  // so there is no key to name.
  const Case cases[] = {
      {R"({"analytics_client_id": "short"})", "key 'analytics_client_id'"},
      {R"({"crash_reporter_app_id": "ABCDEF1234"})", "key 'crash_reporter_app_id'"},
      {R"({"update_public_key": "abc"})", "key 'update_public_key'"},
      {R"({"update_server_scheme": "ftp"})", "key 'update_server_scheme'"},
      {R"({"game_server_host": 5})", "key 'game_server_host'"},
      {R"({"no_such_key": "x"})", "key 'no_such_key'"},
      {R"({"update_server_fallback_hosts": "a.example.test"})", "key 'update_server_fallback_hosts'"},
      {R"({"update_server_fallback_hosts": ["a", ""]})", "key 'update_server_fallback_hosts'"},
      {R"({"update_server_fallback_hosts": [3]})", "key 'update_server_fallback_hosts'"},
      {R"([1, 2])", "one JSON object"},
      {R"({"update_server_host": )", "not valid JSON"},
      // a number beyond every range is no syntax error to the parser, but as bad
      {R"({"game_server_host": 31e450})", "not valid JSON"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    dir.write("settings.json", c.text);
    try {
      BuildSettings::LoadFile(dir.file("settings.json"));
      // Reached only if loading did not throw. The failure is recorded and the loop goes on, so
      // one run shows all the cases wrongly accepted.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("settings.json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.must_say), std::string::npos) << what;
    }
  }
  // A file that does not exist raises the same exception type as a malformed one.
  EXPECT_THROW(BuildSettings::LoadFile(dir.file("missing.json")), std::runtime_error);
}
