// A cold bundle open plus the load of one 64 KiB asset (a sound payload: kept as bytes, so the
// measure is the bundle layer itself), against reading the same bytes with open + pread + close.
// Both read a file the page cache holds; the bundle also reads its index and checks the hash.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/asset_bundle.h"

namespace {

constexpr size_t kAssetBytes = 64 * 1024;

struct Fixture {
  std::string path;
  engine::BundleEntry entry;
  Fixture() {
    path = (std::filesystem::temp_directory_path() /
            ("kelmora-bench-" + std::to_string(::getpid()) + "/AssetBundles/sounds"))
               .string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    engine::BundleWriter w;
    // A bundle of a realistic size: the asset among others.
    for (int i = 0; i < 32; ++i)
      w.Add("sfx_" + std::to_string(i), engine::AssetKind::Sound, std::vector<uint8_t>(4096, uint8_t(i)));
    std::vector<uint8_t> payload(kAssetBytes);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 131);
    w.Add("battle_theme", engine::AssetKind::Sound, payload);
    auto bytes = w.Serialize();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    entry = *engine::BundleReader::OpenFile(path).Find("battle_theme");
  }
  ~Fixture() { std::filesystem::remove_all(std::filesystem::path(path).parent_path().parent_path()); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BundleOpen_Baseline(benchmark::State& state) {
  const auto& f = F();
  for (auto _ : state) {
    int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> bytes(f.entry.size);
    ssize_t n = ::pread(fd, bytes.data(), bytes.size(), off_t(f.entry.offset));
    ::close(fd);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BundleOpen_Subject(benchmark::State& state) {
  const auto& f = F();
  std::string error;
  for (auto _ : state) {
    auto bundle = engine::AssetBundle::LoadFromFile(f.path, &error);
    auto asset = bundle->LoadAsset("battle_theme", engine::AssetKind::Sound);
    benchmark::DoNotOptimize(asset.get());
    bundle->Unload(true);
  }
}

}  // namespace

BENCHMARK(BundleOpen_Baseline);
BENCHMARK(BundleOpen_Subject);
BENCHMARK_MAIN();
