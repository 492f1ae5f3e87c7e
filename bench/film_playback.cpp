// A 720p 30 fps film (2 s of moving gradients, MPEG-4 part 2, made at start with FFmpeg's
// encoder): CPU time per presented frame of the video player (decoding thread, conversion to
// RGBA, the frame queue and the texture on the main thread) against FFmpeg's own decode of the
// same file (demux and decode only, as `ffmpeg -benchmark -i film -f null -` does; the command is
// not installed, so the libraries' loop stands for it). Process CPU time, so the worker counts.
#include <benchmark/benchmark.h>
#include <time.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/media/video_player.h"
#include "media/film_maker.h"
#include "video/ffmpeg_film.h"

namespace {

constexpr int kFrames = 60;
// CPU seconds per frame of each run, for the ratio printed at the end.
std::vector<double> subject_per_frame, baseline_per_frame;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const std::string& Film() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "kelmora-bench-720p.avi").string();
    mediatest::MediaSpec s;
    s.frames = kFrames;
    s.fps = 30;
    s.width = 1280;
    s.height = 720;
    s.format = "avi";
    s.video = "mpeg4";
    s.textured = true;
    mediatest::WriteMedia(p, s);
    return p;
  }();
  return path;
}

void BM_Film_Subject(benchmark::State& state) {
  video::InstallFilmDecoder();
  engine::Log::SetConsoleEnabled(false);
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  int presented = 0;
  for (auto _ : state) {
    auto* go = world.CreateGameObject("film");
    auto* p = go->AddComponent<engine::VideoPlayer>();
    p->playOnAwake = false;
    p->url = Film();
    double c0 = CpuSeconds();
    p->Play();
    while (p->isPlaying()) {
      // Each frame waits for its picture (the decoder is not raced; after the last one the
      // player ends on the next step), then presents it.
      for (int i = 0; i < 250 && p->queuedFrames() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      world.Step(*clock, 1.0 / 30);
    }
    presented += static_cast<int>(p->frame()) + 1;
    double cpu = CpuSeconds() - c0;
    state.SetIterationTime(cpu);
    subject_per_frame.push_back(cpu / static_cast<double>(p->frame() + 1));
    world.Destroy(go);
    world.Step(*clock, 0);
  }
  engine::Log::SetConsoleEnabled(true);
  state.counters["frames"] = presented / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Film_Subject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Film_Baseline(benchmark::State& state) {
  int decoded = 0;
  for (auto _ : state) {
    double c0 = CpuSeconds();
    AVFormatContext* fmt = nullptr;
    avformat_open_input(&fmt, Film().c_str(), nullptr, nullptr);
    avformat_find_stream_info(fmt, nullptr);
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) ++decoded;
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    double cpu = CpuSeconds() - c0;
    state.SetIterationTime(cpu);
    baseline_per_frame.push_back(cpu / kFrames);
  }
  state.counters["frames"] = decoded / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Film_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double base = Median(baseline_per_frame);
  if (base > 0)
    std::printf("ratio: CPU per presented 720p frame %.2f ms, FFmpeg's own decode %.2f ms: %.2fx\n",
                Median(subject_per_frame) * 1e3, base * 1e3, Median(subject_per_frame) / base);
  return 0;
}
