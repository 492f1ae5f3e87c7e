#pragma once
// Settings of a build: identifiers and addresses fixed when a build is made. They are read at
// start from one JSON file (docs/build-settings.md lists every key and its default); a key that
// is absent keeps its default.
#include <string>
#include <vector>

namespace Kelmora {

struct BuildSettings {
  std::string analytics_client_id = "KMDEV0000000000001";  // 18 letters and digits
  std::string crash_reporter_app_id = "0a1b2c3d4e";        // 10 lower-case hex digits
  std::string update_server_scheme = "https";
  std::string update_server_host = "localhost:8443";
  // Further update hosts, tried in order when the one before does not answer.
  std::vector<std::string> update_server_fallback_hosts;
  std::string game_server_host_ptr = "127.0.0.1";  // chosen when the entry's PTR is on
  std::string game_server_host = "127.0.0.1";
  std::string store_link_taptap = "taptap://taptap.com/app?app_id=0";
  std::string store_link_appstore = "itms-apps://itunes.apple.com/app/id0000000000";
  std::string default_package_name = "com.kelmora.game";
  std::string ios_bundle_identifier = "com.kelmora.game";
  std::string http_test_url_head = "http://localhost:8080/prtwdq/kelmora_x/android/";
  std::string http_test_url_head_new = "http://localhost:8081/";
  std::string http_ca_bundle;  // CA certificates (PEM) for https; empty: the system's
  // Ed25519 public key (64 hex digits) that update files must be signed with; empty: unsigned.
  std::string update_public_key;

  // Throws std::runtime_error naming the file and the key when the file is unreadable, not a
  // JSON object, has an unknown key, or a value of the wrong type or form.
  static BuildSettings LoadFile(const std::string& path);
  static BuildSettings FromJsonText(const std::string& text, const std::string& origin);

  // The settings in force for this process.
  static const BuildSettings& Current();
  static void SetCurrent(BuildSettings s);
};

}  // namespace Kelmora
