// Text layout of 1,000 labels of 20 characters (Latin and Chinese with a colour tag): the cached
// per-frame path (Subject: each label's layout found again) against laying every label out afresh
// (Baseline). Both report the time per label.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/text_layout.h"

namespace {

constexpr int kLabels = 1000;

std::vector<std::string> Labels() {
  std::vector<std::string> out;
  for (int i = 0; i < kLabels; ++i) {
    // 20 characters shown: "Lv.", five digits, a space, five Chinese characters, "+125%!".
    out.push_back("Lv." + std::to_string(10000 + i) + " <color=red>攻击力提升</color>+125%!");
  }
  return out;
}

render::TextSettings Settings() {
  render::TextSettings s;
  s.font_size = 20;
  s.rect = {0, 0, 400, 40};
  return s;
}

void TextLayout_Subject(benchmark::State& state) {
  auto labels = Labels();
  auto s = Settings();
  render::TextLayoutCache cache;
  for (int i = 0; i < kLabels; ++i) cache.Get(i, labels[i], s);
  for (auto _ : state) {
    for (int i = 0; i < kLabels; ++i) benchmark::DoNotOptimize(cache.Get(i, labels[i], s).glyphs.data());
    cache.Sweep();
  }
  state.counters["per_label"] = benchmark::Counter(
      kLabels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TextLayout_Baseline(benchmark::State& state) {
  auto labels = Labels();
  auto s = Settings();
  render::LayoutText(labels[0], s);  // glyphs rasterised once, as in a running game
  for (auto _ : state)
    for (int i = 0; i < kLabels; ++i)
      benchmark::DoNotOptimize(render::LayoutText(labels[i], s).glyphs.data());
  state.counters["per_label"] = benchmark::Counter(
      kLabels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(TextLayout_Subject)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextLayout_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
