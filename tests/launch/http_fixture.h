#pragma once
// A registry in a world stepped by hand and a real nginx serving a fresh root folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/md5_stream.h"
#include "host/build_settings.h"
#include "host/game_facade.h"
#include "net/net_manager.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace httptest {

// The hex MD5 of a text, as manifests carry it.
inline std::string Md5(const std::string& s) {
  Kelmora::Md5Stream m;
  m.Update(s.data(), s.size());
  return m.HexDigest();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Bytes that differ from file to file and position to position.
inline std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings_ = Kelmora::BuildSettings::Current();
    world.CreateGameObject("Facade")->AddComponent<Kelmora::GameFacade>();
  }
  void TearDown() override { Kelmora::BuildSettings::SetCurrent(saved_settings_); }

  testsupport::NginxServer& Serve(testsupport::NginxOptions options = {}) {
    options.root = root.str();
    server = std::make_unique<testsupport::NginxServer>(std::move(options));
    return *server;
  }
  std::string Url(const std::string& path) const { return server->base_url() + path; }
  void SetCaBundle(const std::string& path) {
    Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
    s.http_ca_bundle = path;
    Kelmora::BuildSettings::SetCurrent(s);
  }

  // Steps frames of `dt` until `done` holds; false when it did not within `timeout_s` real seconds.
  bool StepUntil(const std::function<bool()>& done, double timeout_s = 20, double dt = 1.0 / 30,
                 int real_ms_per_frame = 1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      world.Step(*clock, dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(real_ms_per_frame));
    }
    return true;
  }

  engine::ScopedLogCapture log;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  testsupport::TempDir root;  // what the server serves
  testsupport::TempDir data;  // where downloads go
  std::unique_ptr<testsupport::NginxServer> server;

 private:
  Kelmora::BuildSettings saved_settings_;
};

}  // namespace httptest
