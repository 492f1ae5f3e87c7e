// Building the sample game's bundles (read, check and decode every content file, write bundles,
// the index bundle and the route table) against copying its content folder as `cp -r` does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "pack/bundle_builder.h"

namespace fs = std::filesystem;

namespace {

fs::path Content() { return fs::path(KELMORA_SOURCE_DIR) / "samples/game/content"; }
fs::path Out() { return fs::temp_directory_path() / ("kelmora-bench-pack-" + std::to_string(::getpid())); }

void BuildBundles_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    fs::copy(Content(), Out(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  fs::remove_all(Out());
}

void BuildBundles_Subject(benchmark::State& state) {
  for (auto _ : state) {
    auto set = pack::BuildBundles(Content().string(), Out().string());
    benchmark::DoNotOptimize(set.bundles.data());
  }
  fs::remove_all(Out());
}

}  // namespace

BENCHMARK(BuildBundles_Baseline);
BENCHMARK(BuildBundles_Subject);
BENCHMARK_MAIN();
