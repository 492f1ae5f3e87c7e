// Receive-path throughput (complement, reassembly ring, frame parse, text check or inflate, the
// hand-over queue) of 4096-byte received chunks, for three kinds of body: ASCII JSON, JSON whose
// texts are Chinese (three-byte UTF-8), and zlib-compressed JSON. The baseline is memcpy of a
// working set larger than the last-level cache, as the received stream is in production. Prints
// one ratio line per body kind: parse throughput as a fraction of memcpy's (goal: at least 0.25).
// The same again with a stream of 256 KiB that stays in the cache, as a receive buffer that the
// socket has just filled is, against memcpy of a buffer in the cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devserver/server_frame.h"
#include "engine/core/log.h"
#include "net/socket_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kChunk = 4096;

// Twice the last-level cache, between 64 and 128 MiB.
size_t WorkingSet() {
  long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
  size_t want = llc > 0 ? 2 * static_cast<size_t>(llc) : (64u << 20);
  return std::clamp<size_t>(want, 64u << 20, 128u << 20);
}

enum class Kind { kAscii, kChinese, kCompressed };

// A JSON body of 100 to 3000 bytes, like the game's messages: ids, numbers and some texts.
std::string Body(Kind kind, int n) {
  const char* word = kind == Kind::kAscii ? "Sword of the north" : "北境之剑，攻击力提升";
  std::string body = "{\"id\":" + std::to_string(n) + ",\"items\":[";
  const int items = 2 + (n * 37) % 60;
  for (int i = 0; i < items; ++i) {
    if (i) body += ',';
    body += "{\"uid\":" + std::to_string(n * 1000 + i) + ",\"lv\":" + std::to_string(i % 90) +
            ",\"name\":\"" + word + "\"}";
  }
  if (kind == Kind::kCompressed) body += ",\"note\":\"战斗记录 battle log\"";
  return body + "]}";
}

// Complemented response frames filling the working set.
Bytes MakeStream(Kind kind, size_t size, size_t* body_bytes) {
  Bytes out;
  out.reserve(size + 16384);
  *body_bytes = 0;
  for (int n = 0; out.size() < size; ++n) {
    devserver::ServerFrame f;
    f.serial = static_cast<int16_t>(n);
    f.module = 3;
    f.message = 7;
    f.body = Body(kind, n);
    *body_bytes += f.body.size();
    const std::string wire = devserver::EncodeResponse(f, kind == Kind::kCompressed ? 0 : -1);
    out.insert(out.end(), wire.begin(), wire.end());
  }
  return out;
}

constexpr size_t kHotStream = 256u << 10;

struct Workload {
  Kind kind;
  const char* name;
  bool hot = false;  // the stream stays in the cache
  size_t wire_bytes = 0, body_bytes = 0;
  std::vector<Kelmora::SocketStream> chunks;  // as the receive call leaves them
};

Workload Make(Kind kind, const char* name, bool hot) {
  Workload w;
  w.kind = kind;
  w.name = name;
  w.hot = hot;
  // Compressed frames inflate to about seven times their size: a quarter of the working set on the
  // wire is still more than the cache once inflated.
  const size_t size = hot ? kHotStream : WorkingSet();
  const Bytes s = MakeStream(kind, kind == Kind::kCompressed ? size / 4 : size, &w.body_bytes);
  w.wire_bytes = s.size();
  for (size_t at = 0; at < s.size(); at += kChunk) {
    const size_t n = std::min(kChunk, s.size() - at);
    w.chunks.emplace_back(static_cast<int>(kChunk));
    std::memcpy(w.chunks.back().srcBuf(), s.data() + at, n);
    w.chunks.back().set_position(static_cast<int>(n));
  }
  return w;
}

std::vector<Workload>& Workloads() {
  static std::vector<Workload> all = [] {
    std::vector<Workload> v;
    for (bool hot : {false, true}) {
      v.push_back(Make(Kind::kAscii, "ascii", hot));
      v.push_back(Make(Kind::kChinese, "chinese", hot));
      v.push_back(Make(Kind::kCompressed, "compressed", hot));
    }
    return v;
  }();
  return all;
}

// Seconds to parse every chunk of the workload once. As in the client, the responses are taken
// away as they come (here every 64 chunks, untimed), so the parser works in steady state.
double ParseOnce(Workload& w, size_t* frames) {
  Kelmora::SocketConnection conn;
  double secs = 0;
  *frames = 0;
  constexpr size_t kBatch = 64;
  for (size_t at = 0; at < w.chunks.size(); at += kBatch) {
    const size_t end = std::min(w.chunks.size(), at + kBatch);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = at; i < end; ++i)
      if (conn.OnResponse(w.chunks[i])) throw std::runtime_error("parse failed");
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *frames += conn.responses().PopAll().size();
  }
  return secs;
}

// Seconds to memcpy `bytes` from one buffer to another, both out of the cache unless `hot` (then
// copied once before, untimed).
double MemcpyOnce(size_t bytes, bool hot = false) {
  static Bytes src(128u << 20, 0x5A), dst(128u << 20, 0);
  bytes = std::min(bytes, src.size());
  if (hot) {
    std::memcpy(dst.data(), src.data(), bytes);
  } else {
    // Touch another buffer first so that neither is in the cache.
    static Bytes evict(64u << 20, 1);
    for (size_t i = 0; i < evict.size(); i += 64) evict[i] = static_cast<uint8_t>(evict[i] + 1);
  }
  benchmark::DoNotOptimize(dst.data());
  const auto start = std::chrono::steady_clock::now();
  std::memcpy(dst.data(), src.data(), bytes);
  benchmark::DoNotOptimize(dst.data());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Parse(benchmark::State& state) {
  Workload& w = Workloads()[static_cast<size_t>(state.range(0))];
  state.SetLabel(std::string(w.name) + (w.hot ? ", buffer in cache" : ""));
  size_t frames = 0;
  for (auto _ : state) state.SetIterationTime(ParseOnce(w, &frames));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.wire_bytes));
}
BENCHMARK(BM_Parse)->DenseRange(0, 5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyOutOfCache(benchmark::State& state) {
  const size_t bytes = WorkingSet();
  for (auto _ : state) state.SetIterationTime(MemcpyOnce(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyOutOfCache)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleEnabled(false);
  Workloads();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Best of three, each against memcpy of the same byte count in the same run.
  for (Workload& w : Workloads()) {
    double parse = 1e9, copy = 1e9, copy_body = 1e9;
    size_t frames = 0;
    for (int i = 0; i < 3; ++i) {
      parse = std::min(parse, ParseOnce(w, &frames));
      copy = std::min(copy, MemcpyOnce(w.wire_bytes, w.hot));
      copy_body = std::min(copy_body, MemcpyOnce(w.body_bytes, w.hot));
    }
    const char* where = w.hot ? ", buffer in cache" : "";
    std::printf("%s%s: %zu frames, %.0f MB/s wire, %.0f MB/s of delivered text, memcpy %.0f MB/s\n", w.name,
                where, frames, w.wire_bytes / parse / 1e6, w.body_bytes / parse / 1e6,
                w.wire_bytes / copy / 1e6);
    std::printf("ratio parse/memcpy throughput, %s bodies%s (wire bytes): %.3f%s\n", w.name, where,
                copy / parse, w.hot ? "" : " (goal >= 0.25)");
    if (w.kind == Kind::kCompressed)
      std::printf("ratio parse/memcpy throughput, %s bodies%s (delivered bytes): %.3f\n", w.name, where,
                  copy_body / parse);
  }
  benchmark::Shutdown();
  return 0;
}
