// Updating a 20 MiB bundle in which one 1 MiB asset changed, through the hot-fix downloader from a
// local nginx, the world stepped at 30 frames per second as in a release start: by the patch from
// the installed bundle (download, patch, MD5 checks; "BundleUpdate_Subject") against the whole
// bundle with its MD5 check ("BundleUpdate_Baseline"). Both report the bytes nginx sent
// ("bytes" counter); the ratio line compares the times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/binary_patch.h"
#include "files/file_utility.h"
#include "files/md5_stream.h"
#include "host/game_facade.h"
#include "host/types.h"
#include "launch/bundle_patches.h"
#include "launch/hot_fix_downloader.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;

std::string Digest(const std::string& bytes) {
  Kelmora::Md5Stream md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.HexDigest();
}

// Prepares both versions of the bundle and the patch between them once, then serves them from one
// local server. The output folder stands for the player's installation and is rebuilt for each
// iteration.
struct Fixture {
  testsupport::TempDir root, out;
  std::string base, target;
  Kelmora::BundlePatch patch;
  std::unique_ptr<testsupport::NginxServer> server;

  Fixture() {
    engine::Log::SetConsoleEnabled(false);
    Kelmora::RegisterAllTypes();
    // A fixed seed gives the same bytes on every run, so the patch size and the times can be
    // compared between runs.
    std::mt19937 rng(7);
    base.resize(20 << 20);
    for (char& c : base) c = static_cast<char>(rng());
    target = base;
    // Replaces the bytes from 5 MiB up to 6 MiB and leaves the other 19 MiB identical to the base.
    for (size_t i = 5 << 20; i < (6 << 20); ++i) target[i] = static_cast<char>(rng());
    // The span only views the string, so base and target must stay alive and unchanged while the
    // patch is made.
    const auto bytes = [](const std::string& s) {
      return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const auto p = Kelmora::MakeBinaryPatch(bytes(base), bytes(target));
    const std::string patch_bytes(p.begin(), p.end());
    patch = {"big", Digest(base), Digest(target), static_cast<int64_t>(p.size()), Digest(patch_bytes)};
    root.write("AssetBundles/big", target);
    root.write(patch.Path(), patch_bytes);
    testsupport::NginxOptions o;
    o.root = root.str();
    server = std::make_unique<testsupport::NginxServer>(o);
  }
  // The installed bundle, as the update finds it.
  void Reset() {
    fs::remove_all(out.path());
    out.write("AssetBundles/big", base);
  }
  // Builds the download of the whole bundle first, since the patch task also needs it as its
  // fallback. Sizes go to the constructor in KiB, 20480 for the 20 MiB target, while max_bytes is
  // in bytes.
  std::shared_ptr<Kelmora::ThreadHTTP> Task(bool by_patch) {
    const std::string dir = out.str() + "/AssetBundles";
    auto whole = std::make_shared<Kelmora::ThreadHTTP>("big", dir, server->base_url() + "AssetBundles/big",
                                                       target.size() / 1024.f, patch.target_md5);
    whole->max_bytes = static_cast<int64_t>(target.size());
    if (!by_patch) return whole;
    auto task = std::make_shared<Kelmora::ThreadHTTP>("big", dir, server->base_url() + patch.Path(),
                                                      patch.bytes / 1024.f, patch.patch_md5);
    task->max_bytes = patch.bytes;
    // The patch task downloads the small file and checks it against the patch's own MD5; the
    // applier then turns it into the bundle, reading the installed file in the same folder. Its
    // output limit is the size of the whole target, not of the patch.
    task->transform = Kelmora::PatchApplier(patch, dir + "/big", whole->max_bytes);
    task->fallback = whole;
    return task;
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Update(benchmark::State& state, bool by_patch) {
  Fixture& f = F();
  engine::World world;
  world.CreateGameObject("Facade")->AddComponent<Kelmora::GameFacade>();
  long long sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Reset();
    Kelmora::HotFixDownloader downloader;
    downloader.AddTask(f.Task(by_patch));
    downloader.Execute();
    const size_t before = f.server->Requests().size();
    state.ResumeTiming();
    const auto frame = std::chrono::microseconds(33333);
    // Deadlines advance by a fixed step from the start, so a slow frame does not shift the later
    // ones. Completion is noticed only once per frame: work that ends 40 ms in is seen at about
    // 66.7 ms, and small differences between the two variants can vanish in that rounding.
    auto next = std::chrono::steady_clock::now();
    world.Step();
    while (!downloader.Check()) {
      next += frame;
      std::this_thread::sleep_until(next);
      world.Step();
    }
    state.PauseTiming();
    if (downloader.Failed()) state.SkipWithError(downloader.Failure().c_str());
    const auto requests = f.server->WaitForRequests(before + 1);
    for (size_t i = before; i < requests.size(); ++i) sent += requests[i].bytes_sent;
    // Hashes the file on disk outside the timed part, so an update that reported success but left
    // other content fails the benchmark.
    if (Kelmora::FileUtility::BuildFileMd5(f.out.str() + "/AssetBundles/big") != f.patch.target_md5)
      state.SkipWithError("the installed bundle is not the target");
    state.ResumeTiming();
  }
  // Averages the sent bytes per update.
  state.counters["bytes"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}

void BM_BundleUpdate_Subject(benchmark::State& state) { Update(state, true); }
void BM_BundleUpdate_Baseline(benchmark::State& state) { Update(state, false); }

}  // namespace

// Wall time is needed because the main thread mostly sleeps between frames, and its CPU time would
// miss the transfer.
BENCHMARK(BM_BundleUpdate_Subject)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleUpdate_Baseline)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
