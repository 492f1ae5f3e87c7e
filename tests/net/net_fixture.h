#pragma once
// A network manager in a world stepped by hand, a development server on loopback, a wall clock
// the test moves, and a recorder in place of the scripts' event dispatcher.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/dev_server.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/event_manager.h"
#include "net/net_clock.h"
#include "net/net_manager.h"
#include "net/reachability.h"
#include "net/socket_connection.h"

namespace nettest {

// Waits for a condition that other threads make true; false when it did not come in time.
inline bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Event {
  std::string type;
  std::vector<engine::Value> args;
};

class EventRecorder : public engine::Callable {
 public:
  engine::Value Call(std::span<const engine::Value> args) override {
    Event e{args.empty() ? "" : args[0].AsString(), {}};
    for (size_t i = 2; i < args.size(); ++i) e.args.push_back(args[i]);
    std::function<void(const Event&)> react;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      react = react_;
    }
    if (react) react(e);
    return {};
  }
  std::vector<Event> Of(const std::string& type) const {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_)
      if (e.type == type) out.push_back(e);
    return out;
  }
  size_t Count(const std::string& type) const { return Of(type).size(); }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Plays the scripts: runs on every event, on the main thread.
  void OnEvent(std::function<void(const Event&)> react) {
    std::lock_guard lock(mutex_);
    react_ = std::move(react);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::function<void(const Event&)> react_;
};

class FnCallable : public engine::Callable {
 public:
  explicit FnCallable(std::function<void()> f) : f_(std::move(f)) {}
  engine::Value Call(std::span<const engine::Value>) override {
    f_();
    return {};
  }

 private:
  std::function<void()> f_;
};

class NetFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 30.0;

  void SetUp() override {
    Kelmora::Reachability::SetProbe([this] { return reachable_.load(); });
    recorder_ = std::make_shared<EventRecorder>();
    Kelmora::EventManager::instance().SetDispatcherLookup([r = recorder_] { return r; });
    facade_ = world_.CreateGameObject("Facade");
    net_ = facade_->AddComponent<Kelmora::NetManager>();
  }
  void TearDown() override {
    world_.Destroy(facade_);
    Frame();
    if (server_) server_->Stop();
    Kelmora::EventManager::instance().SetDispatcherLookup(nullptr);
    Kelmora::Reachability::SetProbe(nullptr);
  }

  devserver::DevServer& StartServer(devserver::Options o = {}) {
    server_ = std::make_unique<devserver::DevServer>(std::move(o));
    server_->Start();
    return *server_;
  }

  void Frame() { world_.Step(*frame_clock_, kFrame); }
  // Steps frames until the condition holds (bounded by real time).
  bool FramesUntil(const std::function<bool()>& pred, int timeout_ms = 5000) {
    return WaitFor(
        [&] {
          Frame();
          return pred();
        },
        timeout_ms);
  }
  // Waits for `n` more supervisor ticks of the timer.
  bool Ticks(int n) {
    int64_t target = net_->supervisor().ticks() + n;
    return WaitFor([&] { return net_->supervisor().ticks() >= target; });
  }

  // Connects (through the scripts' operation) and waits for the connect callback and for the
  // server to have accepted, so that what the server does next reaches this connection.
  void Connect() {
    const int accepted = server_->connections_accepted();
    bool called = false;
    net_->ConnectSocket("127.0.0.1", server_->port(), std::make_shared<FnCallable>([&] { called = true; }));
    ASSERT_TRUE(FramesUntil([&] { return called; })) << "no connect callback";
    ASSERT_TRUE(WaitFor([&] { return server_->connections_accepted() > accepted; })) << "not accepted";
  }
  // Connected, logged in and entered, as the scripts leave it. The rules start only once the
  // connection is up: a tick while connecting would find it down and ask for a reconnect.
  void Enter() {
    Connect();
    net_->set_BeforeConnecting(false);
    net_->ResetHeartBeat();
    net_->FinishConnect();
  }
  std::vector<Event> Received() const { return recorder_->Of("CLIENT_NET_RECEIVED"); }

  engine::ScopedLogCapture log_;
  Kelmora::ManualNetClock clock_;
  Kelmora::ScopedNetClock scoped_clock_{&clock_};
  std::shared_ptr<engine::ManualClock> frame_clock_ = std::make_shared<engine::ManualClock>();
  engine::World world_{frame_clock_};
  std::atomic<bool> reachable_{true};
  std::shared_ptr<EventRecorder> recorder_;
  std::unique_ptr<devserver::DevServer> server_;
  engine::GameObject* facade_ = nullptr;
  Kelmora::NetManager* net_ = nullptr;
};

}  // namespace nettest
