// End-to-end round trip on loopback: NetManager.SendRequest to the "CLIENT_NET_RECEIVED" event,
// with the world stepped at 30 frames per second against the development server. Reported as
// the median number of frames (counter median_frames); the supervisor's 100 ms dispatch tick
// dominates it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "devserver/dev_server.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/event_manager.h"
#include "host/types.h"
#include "net/net_manager.h"
#include "net/reachability.h"

namespace {

// Recognises a reply by the event name in the first argument and ignores calls with no arguments
// or another name. The count only grows, so the benchmark sees that a reply has come when
// `received` differs from the value it noted before sending.
class Counter : public engine::Callable {
 public:
  engine::Value Call(std::span<const engine::Value> args) override {
    if (!args.empty() && args[0].AsString() == "CLIENT_NET_RECEIVED") ++received;
    return {};
  }
  int received = 0;
};

void BM_RoundTripFrames(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  Kelmora::RegisterAllTypes();
  Kelmora::Reachability::SetProbe([] { return true; });
  auto counter = std::make_shared<Counter>();
  // The lambda holds its own reference to the counter, so the counter lives as long as this lookup
  // stays installed.
  Kelmora::EventManager::instance().SetDispatcherLookup([counter] { return counter; });
  devserver::Options o;
  o.heartbeat_ms = 1000;
  devserver::DevServer server(o);
  server.Start();
  engine::World world;
  auto* net = world.CreateGameObject("Facade")->AddComponent<Kelmora::NetManager>();
  const auto frame = std::chrono::microseconds(33333);
  auto next = std::chrono::steady_clock::now();
  auto step = [&] {
    // Deadlines are spaced from the previous deadline, not from the current time, so a late step
    // does not shift the later ones.
    next += frame;
    std::this_thread::sleep_until(next);
    world.Step();
  };
  net->set_BeforeConnecting(false);
  net->ResetHeartBeat();
  net->ConnectSocket("127.0.0.1", server.port(), nullptr);
  while (!net->SocketAlive()) step();
  net->FinishConnect();
  std::vector<int> frames;
  for (auto _ : state) {
    const int before = counter->received;
    net->SendRequest(2, 2000, "{\"ping\":1}");
    int n = 0;
    while (counter->received == before) {
      step();
      ++n;
    }
    frames.push_back(n);
  }
  std::sort(frames.begin(), frames.end());
  // With the 40 iterations registered below, this is element 20 of the sorted counts, the upper of
  // the two middle values.
  state.counters["median_frames"] = frames.empty() ? 0 : frames[frames.size() / 2];
  state.counters["max_frames"] = frames.empty() ? 0 : frames.back();
  world.Destroy(net->gameObject());
  world.Step();
  server.Stop();
  // The event manager outlives this function, so the lookup is taken out here, which drops its
  // hold on the counter.
  Kelmora::EventManager::instance().SetDispatcherLookup(nullptr);
}
BENCHMARK(BM_RoundTripFrames)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
