/*
 * Encodes small test films and clips with FFmpeg and maps frame numbers to colours and back.
 * WriteMedia() opens a muxer, sets up a video and an audio track as the spec asks, writes the
 * header, then feeds each track's frames through Drain(), which encodes them and passes the
 * packets to the muxer. The order matters: encoders are opened and streams added before the
 * header, and both encoders are flushed before the trailer. FrameColour() and FrameOfColour() must
 * stay inverses for frames 0 to 99, since tests read the frame number from decoded pixels.
 */
#include "media/film_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mediatest {

namespace {

void Check(int rc, const std::string& what) {
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
  }
}

// One encoded stream of the file being written.
struct Track {
  // Owned by the muxer's context and freed with it; only ctx is freed here, and
  // avcodec_free_context accepts the null of a track that was not asked for.
  AVStream* stream = nullptr;
  AVCodecContext* ctx = nullptr;
  ~Track() { avcodec_free_context(&ctx); }
};

// One frame may yield no packet or several, so packets are taken until EAGAIN (more input needed)
// or EOF. A null frame starts the flush that brings out what the encoder still holds.
void Drain(AVFormatContext* out, Track& t, AVFrame* frame) {
  Check(avcodec_send_frame(t.ctx, frame), "send frame");
  AVPacket* pkt = av_packet_alloc();
  for (;;) {
    int rc = avcodec_receive_packet(t.ctx, pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    Check(rc, "encode");
    // The muxer may have changed the stream's time base when the header was written. Matroska
    // counts milliseconds, so frame 1 at 8 fps, 1 in units of 1/8 s, becomes 125.
    av_packet_rescale_ts(pkt, t.ctx->time_base, t.stream->time_base);
    pkt->stream_index = t.stream->index;
    Check(av_interleaved_write_frame(out, pkt), "write packet");
  }
  av_packet_free(&pkt);
}

void OpenTrack(AVFormatContext* out, Track& t, const AVCodec* codec) {
  // Has to be set before the encoder is opened, and the parameters copied after it, because
  // opening is what creates the codec's global header.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) t.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(t.ctx, codec, nullptr), std::string("open encoder ") + codec->name);
  t.stream = avformat_new_stream(out, nullptr);
  t.stream->time_base = t.ctx->time_base;
  Check(avcodec_parameters_from_context(t.stream->codecpar, t.ctx), "stream parameters");
}

const AVCodec* Encoder(const std::string& name) {
  const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
  if (!c) throw std::runtime_error("no encoder " + name);
  return c;
}

void WriteVideo(AVFormatContext* out, Track& t, const MediaSpec& s) {
  AVFrame* f = av_frame_alloc();
  f->format = t.ctx->pix_fmt;
  f->width = s.width;
  f->height = s.height;
  Check(av_frame_get_buffer(f, 0), "frame buffer");
  SwsContext* sws = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, t.ctx->pix_fmt,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * s.height * 4);
  for (int n = 0; n < s.frames; ++n) {
    Rgb c = FrameColour(n);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      if (s.textured) {
        int x = static_cast<int>(i / 4) % s.width, y = static_cast<int>(i / 4) / s.width;
        c = {(x + n * 4) & 255, (y * 2 + n) & 255, ((x ^ y) + n * 8) & 255};
      }
      rgba[i] = static_cast<uint8_t>(c.r);
      rgba[i + 1] = static_cast<uint8_t>(c.g);
      rgba[i + 2] = static_cast<uint8_t>(c.b);
      rgba[i + 3] = 255;
    }
    // The encoder may still hold a reference to the last picture's buffer; the frame then gets its
    // own copy before it is overwritten.
    Check(av_frame_make_writable(f), "writable frame");
    const uint8_t* src[1] = {rgba.data()};
    int stride[1] = {s.width * 4};
    sws_scale(sws, src, stride, 0, s.height, f->data, f->linesize);
    f->pts = n;
    Drain(out, t, f);
  }
  sws_freeContext(sws);
  av_frame_free(&f);
  Drain(out, t, nullptr);
}

void PutSample(AVFrame* f, int ch, int i, double v) {
  auto fmt = static_cast<AVSampleFormat>(f->format);
  bool planar = av_sample_fmt_is_planar(fmt);
  int channels = f->ch_layout.nb_channels;
  // Packed formats interleave channels: stereo sample 3 of channel 1 is at 7. Planar ones keep a
  // plane for each channel, so it is at 3 in plane 1.
  int at = planar ? i : i * channels + ch;
  uint8_t* base = f->extended_data[planar ? ch : 0];
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_S16:
      reinterpret_cast<int16_t*>(base)[at] = static_cast<int16_t>(std::lround(v * 32767));
      break;
    case AV_SAMPLE_FMT_S32:
      reinterpret_cast<int32_t*>(base)[at] = static_cast<int32_t>(std::lround(v * 2147483647.0));
      break;
    case AV_SAMPLE_FMT_FLT:
      reinterpret_cast<float*>(base)[at] = static_cast<float>(v);
      break;
    default:
      throw std::runtime_error("unhandled sample format");
  }
}

void WriteAudio(AVFormatContext* out, Track& t, const MediaSpec& s, double seconds) {
  int frame_size = t.ctx->frame_size > 0 ? t.ctx->frame_size : 1024;
  auto total = static_cast<int64_t>(seconds * s.rate);
  AVFrame* f = av_frame_alloc();
  for (int64_t done = 0; done < total;) {
    int n = static_cast<int>(std::min<int64_t>(frame_size, total - done));
    // With a fixed size of 1152, 44100 samples make 38 full frames and 324 left over; the last
    // frame is still 1152 long, its other 828 samples silent.
    if (t.ctx->frame_size > 0 && !(t.ctx->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      n = frame_size;  // encoders of fixed frames get a padded last one
    av_frame_unref(f);
    f->format = t.ctx->sample_fmt;
    f->sample_rate = s.rate;
    f->nb_samples = n;
    Check(av_channel_layout_copy(&f->ch_layout, &t.ctx->ch_layout), "layout");
    Check(av_frame_get_buffer(f, 0), "sound buffer");
    for (int i = 0; i < n; ++i) {
      double v = done + i < total ? s.amplitude * std::sin(2 * M_PI * s.hz * double(done + i) / s.rate) : 0;
      for (int ch = 0; ch < f->ch_layout.nb_channels; ++ch) PutSample(f, ch, i, v);
    }
    f->pts = done;
    Drain(out, t, f);
    done += n;
  }
  av_frame_free(&f);
  Drain(out, t, nullptr);
}

}  // namespace

bool HasEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

Rgb FrameColour(int n) { return {40 + 20 * (n % 10), 40 + 20 * ((n / 10) % 10), 200}; }

// Rounds to the nearest step of 20, so 183, 98, 203 reads as ones 7 and tens 3: frame 37, whose
// colour is 180, 100, 200. Each channel may be off by 6 at most; anything further, blue included,
// gives -1.
int FrameOfColour(const uint8_t* p) {
  int ones = static_cast<int>(std::lround((p[0] - 40) / 20.0));
  int tens = static_cast<int>(std::lround((p[1] - 40) / 20.0));
  if (ones < 0 || ones > 9 || tens < 0 || tens > 9) return -1;
  Rgb c = FrameColour(tens * 10 + ones);
  if (std::abs(c.r - p[0]) > 6 || std::abs(c.g - p[1]) > 6 || std::abs(c.b - p[2]) > 6) return -1;
  return tens * 10 + ones;
}

void WriteMedia(const std::string& path, const MediaSpec& s) {
  AVFormatContext* out = nullptr;
  Check(avformat_alloc_output_context2(&out, nullptr, s.format.c_str(), path.c_str()), "muxer " + s.format);
  // Declared before the tracks, so it is destroyed after them, on a throw as well: the encoders go
  // first, then the file is closed and the context with its streams freed.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> keep(out, [](AVFormatContext* o) {
    if (o->pb) avio_closep(&o->pb);
    avformat_free_context(o);
  });
  Track video, audio;
  if (s.frames > 0) {
    const AVCodec* codec = Encoder(s.video);
    video.ctx = avcodec_alloc_context3(codec);
    video.ctx->width = s.width;
    video.ctx->height = s.height;
    video.ctx->time_base = {1, s.fps};
    video.ctx->framerate = {s.fps, 1};
    video.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    video.ctx->gop_size = 1;
    OpenTrack(out, video, codec);
  }
  double seconds = s.seconds > 0 ? s.seconds : double(s.frames) / s.fps;
  if (!s.audio.empty()) {
    const AVCodec* codec = Encoder(s.audio);
    audio.ctx = avcodec_alloc_context3(codec);
    audio.ctx->sample_rate = s.rate;
    audio.ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    Check(av_channel_layout_copy(&audio.ctx->ch_layout, &stereo), "layout");
    audio.ctx->time_base = {1, s.rate};
    audio.ctx->bit_rate = 128000;
    OpenTrack(out, audio, codec);
  }
  Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
  Check(avformat_write_header(out, nullptr), "header");
  // The picture is encoded to its end before the sound; av_interleaved_write_frame queues packets
  // to order them by time, and the trailer writes out what is still queued.
  if (video.ctx) WriteVideo(out, video, s);
  if (audio.ctx) WriteAudio(out, audio, s, seconds);
  Check(av_write_trailer(out), "trailer");
}

}  // namespace mediatest
