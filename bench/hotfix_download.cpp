// The hot-fix downloader fetching 200 files of 64 KiB and 20 of 4 MiB (with their MD5 checks) from
// a local nginx, the world stepped at 30 frames per second as in a release start, against the curl
// tool fetching the same files three at a time from the same server ("HotfixDownload"; the
// downloader's time ends on a frame, so it comes in steps of 33 ms). The same without MD5 checks
// ("HotfixDownloadNoCheck"). And the time of one frame (world step plus the downloader's Check)
// while the batch runs against an idle frame ("FrameTime").
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/md5_stream.h"
#include "host/game_facade.h"
#include "host/types.h"
#include "launch/hot_fix_downloader.h"
#include "support/nginx_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Fixture {
  testsupport::TempDir root, out;
  std::vector<std::pair<std::string, std::string>> files;  // name, MD5
  std::unique_ptr<testsupport::NginxServer> server;

  Fixture() {
    engine::Log::SetConsoleEnabled(false);
    Kelmora::RegisterAllTypes();
    auto add = [&](int count, size_t size, const char* prefix) {
      std::string body(size, '\0');
      for (int i = 0; i < count; ++i) {
        for (size_t j = 0; j < size; j += 4096) body[j] = static_cast<char>(i + j / 4096);
        const std::string name = prefix + std::to_string(i) + ".ab";
        root.write(name, body);
        Kelmora::Md5Stream md5;
        md5.Update(body.data(), body.size());
        files.emplace_back(name, md5.HexDigest());
      }
    };
    add(200, 64 * 1024, "small");
    add(20, 4 * 1024 * 1024, "large");
    testsupport::NginxOptions o;
    o.root = root.str();
    server = std::make_unique<testsupport::NginxServer>(o);
  }
  void ClearOut() {
    fs::remove_all(out.path());
    fs::create_directories(out.path());
  }
  void Queue(Kelmora::HotFixDownloader& d, bool check_md5 = true) {
    for (const auto& [name, md5] : files)
      d.AddTask(std::make_shared<Kelmora::ThreadHTTP>(name, out.str(), server->base_url() + name, 1.0f,
                                                      check_md5 ? md5 : ""));
    d.Execute();
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// Wall times per group and side, for the ratio lines printed at the end (the
// benchmark library's names carry suffixes that the ratio script does not pair).
std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void PrintRatio(const std::string& group, const char* unit) {
  const double subject = Median(Samples()[group + "_Subject"]),
               baseline = Median(Samples()[group + "_Baseline"]);
  if (subject > 0 && baseline > 0)
    std::printf("%s ratio: %.2fx (median %.3f %s against %.3f %s)\n", group.c_str(), subject / baseline,
                subject, unit, baseline, unit);
}

class Stopwatch {
 public:
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void Download(benchmark::State& state, bool check_md5, const std::string& sample) {
  Fixture& f = F();
  engine::World world;
  world.CreateGameObject("Facade")->AddComponent<Kelmora::GameFacade>();
  for (auto _ : state) {
    state.PauseTiming();
    f.ClearOut();
    Kelmora::HotFixDownloader downloader;
    f.Queue(downloader, check_md5);
    state.ResumeTiming();
    Stopwatch watch;
    const auto frame = std::chrono::microseconds(33333);
    auto next = std::chrono::steady_clock::now();
    world.Step();
    while (!downloader.Check()) {
      next += frame;
      std::this_thread::sleep_until(next);
      world.Step();
    }
    Samples()[sample].push_back(watch.ms());
    if (downloader.Failed()) state.SkipWithError(downloader.Failure().c_str());
  }
}

void BM_HotfixDownload_Subject(benchmark::State& state) { Download(state, true, "HotfixDownload_Subject"); }
// The same without the MD5 checks: what the transfer machinery itself costs.
void BM_HotfixDownloadNoCheck_Subject(benchmark::State& state) {
  Download(state, false, "HotfixDownloadNoCheck_Subject");
}

void CurlThreeAtATime(benchmark::State& state, const std::string& sample) {
  Fixture& f = F();
  const std::string config = f.out.str() + "-curl.txt";
  for (auto _ : state) {
    state.PauseTiming();
    f.ClearOut();
    {
      std::ofstream c(config);
      for (const auto& [name, md5] : f.files)
        c << "url = \"" << f.server->base_url() << name << "\"\noutput = \"" << f.out.str() << "/" << name
          << "\"\n";
    }
    state.ResumeTiming();
    Stopwatch watch;
    std::vector<std::string> args = {
        "/usr/bin/curl", "-sf", "--no-progress-meter", "--parallel", "--parallel-max", "3", "-K", config};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("curl failed");
    Samples()[sample].push_back(watch.ms());
  }
  fs::remove(config);
}

void BM_HotfixDownload_Baseline(benchmark::State& state) {
  CurlThreeAtATime(state, "HotfixDownload_Baseline");
}
void BM_HotfixDownloadNoCheck_Baseline(benchmark::State& state) {
  CurlThreeAtATime(state, "HotfixDownloadNoCheck_Baseline");
}

// One frame, timed by hand: the world's step and the downloader's supervision round.
double TimedFrame(engine::World& world, Kelmora::HotFixDownloader& d, bool& done) {
  const auto t0 = std::chrono::steady_clock::now();
  world.Step();
  done = d.Check();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void FrameTime(benchmark::State& state, bool downloading) {
  Fixture& f = F();
  engine::World world;
  world.CreateGameObject("Facade")->AddComponent<Kelmora::GameFacade>();
  auto downloader = std::make_unique<Kelmora::HotFixDownloader>();
  bool done = true;
  for (auto _ : state) {
    if (done && downloading) {
      downloader = std::make_unique<Kelmora::HotFixDownloader>();
      f.ClearOut();
      f.Queue(*downloader);
    }
    const double seconds = TimedFrame(world, *downloader, done);
    state.SetIterationTime(seconds);
    Samples()[downloading ? "FrameTime_Subject" : "FrameTime_Baseline"].push_back(seconds * 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // frames apart, as in a paced loop
  }
}

void BM_FrameTime_Subject(benchmark::State& state) { FrameTime(state, true); }
void BM_FrameTime_Baseline(benchmark::State& state) { FrameTime(state, false); }

}  // namespace

BENCHMARK(BM_HotfixDownload_Subject)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotfixDownload_Baseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotfixDownloadNoCheck_Subject)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotfixDownloadNoCheck_Baseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTime_Subject)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTime_Baseline)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio("HotfixDownload", "ms");
  PrintRatio("HotfixDownloadNoCheck", "ms");
  PrintRatio("FrameTime", "us");
  return 0;
}
