// Receive-path throughput: complement + reassembly ring + frame parse (+ text check and the
// hand-over queue) of received 4096-byte chunks, against memcpy of the same chunks. The counter
// vs_memcpy is the parse throughput as a fraction of memcpy's (goal: at least 0.25).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/log.h"
#include "net/socket_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

// About 1 MiB of complemented response frames with JSON-like bodies of 60 to 600 bytes.
Bytes MakeStream() {
  Bytes out;
  int n = 0;
  while (out.size() < (1u << 20)) {
    std::string body =
        "{\"id\":" + std::to_string(n) + ",\"items\":[" + std::string(60 + (n * 37) % 540, '7') + "]}";
    uint32_t len = static_cast<uint32_t>(14 + body.size());
    uint8_t head[14] = {static_cast<uint8_t>(len),
                        static_cast<uint8_t>(len >> 8),
                        0,
                        0,
                        4,
                        0,
                        static_cast<uint8_t>(n),
                        static_cast<uint8_t>(n >> 8),
                        0,
                        0,
                        3,
                        0,
                        7,
                        0};
    out.insert(out.end(), head, head + 14);
    out.insert(out.end(), body.begin(), body.end());
    ++n;
  }
  for (auto& b : out) b = static_cast<uint8_t>(~b);
  return out;
}

const Bytes& Stream() {
  static const Bytes s = MakeStream();
  return s;
}

constexpr size_t kChunk = 4096;

// memcpy of the received stream, chunk by chunk, as BM_Memcpy does it.
double MemcpyBytesPerSecond() {
  const Bytes& s = Stream();
  std::vector<uint8_t> dst(kChunk);
  auto start = std::chrono::steady_clock::now();
  int reps = 0;
  for (; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300); ++reps) {
    for (size_t at = 0; at < s.size(); at += kChunk) {
      std::memcpy(dst.data(), s.data() + at, std::min(kChunk, s.size() - at));
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(s.size()) * reps / secs;
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& s = Stream();
  std::vector<uint8_t> dst(kChunk);
  for (auto _ : state) {
    for (size_t at = 0; at < s.size(); at += kChunk) {
      std::memcpy(dst.data(), s.data() + at, std::min(kChunk, s.size() - at));
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Memcpy);

void BM_ReceivePath(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  const Bytes& s = Stream();
  // The received chunks, as the receive call leaves them in the worker's buffer.
  std::vector<Kelmora::SocketStream> chunks;
  for (size_t at = 0; at < s.size(); at += kChunk) {
    const size_t n = std::min(kChunk, s.size() - at);
    chunks.emplace_back(static_cast<int>(kChunk));
    std::memcpy(chunks.back().srcBuf(), s.data() + at, n);
    chunks.back().set_position(static_cast<int>(n));
  }
  Kelmora::SocketConnection conn;
  size_t frames = 0;
  double secs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto& chunk : chunks)
      if (conn.OnResponse(chunk)) state.SkipWithError("parse failed");
    const auto parsed = std::chrono::steady_clock::now();
    secs += std::chrono::duration<double>(parsed - start).count();
    // Draining belongs to the dispatcher; the chunks are complemented again for the next round.
    state.PauseTiming();
    frames += conn.responses().PopAll().size();
    for (auto& chunk : chunks) chunk.Encode();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  const double parse_bps = static_cast<double>(state.iterations() * s.size()) / secs;
  const double memcpy_bps = MemcpyBytesPerSecond();
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["parse_MBps"] = parse_bps / 1e6;
  state.counters["memcpy_MBps"] = memcpy_bps / 1e6;
  state.counters["vs_memcpy"] = parse_bps / memcpy_bps;
}
BENCHMARK(BM_ReceivePath);

}  // namespace

BENCHMARK_MAIN();
