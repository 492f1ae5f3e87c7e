/*
 * Decodes films from the package with FFmpeg, giving RGBA pictures one at a time and the sound as
 * one WAV. Open must come first: it builds a Container over the package bytes and a StreamDecoder
 * for the picture stream, then decodes the first audio stream completely through a second
 * Container. Each Next call pulls one decoded frame, converts it and stamps its time, using the
 * sizes, time base and start that Open stored. Failures leave as std::runtime_error with the
 * film's location in front.
 */
#include "video/ffmpeg_film.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "engine/assets/audio_clip.h"
#include "engine/assets/package_files.h"
#include "engine/assets/texture.h"

namespace video {

namespace {

// The return code can be ignored: av_strerror writes a generic message even for a code it does not
// know.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A container read from the package through the engine's byte source (FFmpeg asks for reads and
// seeks on its own buffer).
class Container {
 public:
  Container(const std::string& location) : location_(location) {
    std::string why;
    source_ = engine::OpenPackageFile(location, &why);
    if (!source_) throw std::runtime_error(location + ": cannot open the film (" + why + ")");
    constexpr int kBuffer = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    // The context is read-only: write flag 0 and no write callback. It keeps this pointer for Read
    // and Seek, so the object must stay at its address, which is why copying is deleted.
    io_ = avio_alloc_context(buffer, kBuffer, 0, this, &Container::Read, nullptr, &Container::Seek);
    if (!io_) {
      av_free(buffer);
      throw std::runtime_error(location + ": out of memory");
    }
    try {
      OpenFormat();
    } catch (...) {
      // A constructor that throws never gets its destructor run, so whatever was opened has to be
      // released here.
      Close();
      throw;
    }
  }
  ~Container() { Close(); }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  AVFormatContext* format() const { return format_; }
  const std::string& location() const { return location_; }

  // A decoder opened for the stream.
  AVCodecContext* OpenDecoder(int index) const {
    AVStream* st = format_->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw std::runtime_error(location_ + ": no decoder for the film's codec");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) throw std::runtime_error(location_ + ": out of memory");
    int rc = avcodec_parameters_to_context(ctx, st->codecpar);
    if (rc >= 0) rc = avcodec_open2(ctx, codec, nullptr);
    if (rc < 0) {
      avcodec_free_context(&ctx);
      throw std::runtime_error(location_ + ": cannot decode the film (" + AvError(rc) + ")");
    }
    // The caller owns the context; StreamDecoder frees it in its destructor.
    return ctx;
  }

 private:
  void OpenFormat() {
    format_ = avformat_alloc_context();
    if (!format_) throw std::runtime_error(location_ + ": out of memory");
    // The byte source must be attached before the open, which gets no file name and can only read
    // through it. The custom flag tells FFmpeg to leave closing it to us.
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int rc = avformat_open_input(&format_, nullptr, nullptr, nullptr); rc < 0) {
      format_ = nullptr;  // freed by the failed open
      throw std::runtime_error(location_ + ": not a film (" + AvError(rc) + ")");
    }
    if (int rc = avformat_find_stream_info(format_, nullptr); rc < 0)
      throw std::runtime_error(location_ + ": unreadable film (" + AvError(rc) + ")");
  }
  // The format goes first because it still refers to the io context. The buffer is freed through
  // io_->buffer, since FFmpeg may have replaced the one first allocated. Both FFmpeg calls accept
  // null, so a half-built container can be closed too.
  void Close() {
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  // Gives what is left when less than asked remains: at 65536 of 100000 bytes, a request for 65536
  // returns 34464. The end must be reported as AVERROR_EOF, not as 0 bytes.
  static int Read(void* self, uint8_t* buf, int size) {
    auto* c = static_cast<Container*>(self);
    uint64_t total = c->source_->size();
    if (c->pos_ >= total) return AVERROR_EOF;
    auto n = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(size), total - c->pos_));
    if (!c->source_->ReadAt(c->pos_, {buf, static_cast<size_t>(n)})) return AVERROR(EIO);
    c->pos_ += static_cast<uint64_t>(n);
    return n;
  }
  static int64_t Seek(void* self, int64_t offset, int whence) {
    auto* c = static_cast<Container*>(self);
    auto total = static_cast<int64_t>(c->source_->size());
    // A size query, answered without moving the position.
    if (whence & AVSEEK_SIZE) return total;
    // The mask strips extra flags such as AVSEEK_FORCE and leaves SEEK_SET, SEEK_CUR or SEEK_END.
    int64_t base = (whence & 3) == SEEK_CUR   ? static_cast<int64_t>(c->pos_)
                   : (whence & 3) == SEEK_END ? total
                                              : 0;
    int64_t to = base + offset;
    // Landing exactly on the end is allowed; the next Read then reports the end of the file.
    if (to < 0 || to > total) return AVERROR(EINVAL);
    c->pos_ = static_cast<uint64_t>(to);
    return to;
  }

  std::string location_;
  std::unique_ptr<engine::ByteSource> source_;
  uint64_t pos_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
};

struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Decoded frames of one stream, in order: packets are read and sent until the decoder gives a
// frame; at the end of the file the decoder is drained.
class StreamDecoder {
 public:
  StreamDecoder(const Container& in, int index)
      : in_(in),
        index_(index),
        ctx_(in.OpenDecoder(index)),
        packet_(av_packet_alloc()),
        frame_(av_frame_alloc()) {
    if (!packet_ || !frame_) throw std::runtime_error(in.location() + ": out of memory");
  }
  ~StreamDecoder() { avcodec_free_context(&ctx_); }
  AVCodecContext* ctx() const { return ctx_; }

  // The next frame or null at the end.
  AVFrame* Next() {
    for (;;) {
      // Frames are asked for before packets are read, because one packet may yield none or
      // several. The frame object is reused, so a returned pointer holds its picture or sound only
      // until the next call.
      int rc = avcodec_receive_frame(ctx_, frame_.get());
      if (rc == 0) return frame_.get();
      if (rc == AVERROR_EOF) return nullptr;
      if (rc != AVERROR(EAGAIN)) Throw("cannot decode the film", rc);
      if (draining_) return nullptr;
      rc = av_read_frame(in_.format(), packet_.get());
      if (rc == AVERROR_EOF) {
        draining_ = true;
        // A null packet starts draining: the decoder gives out the frames it still holds and then
        // reports AVERROR_EOF. The flag keeps the loop from reading the file again.
        avcodec_send_packet(ctx_, nullptr);
        continue;
      }
      if (rc < 0) Throw("unreadable film", rc);
      // The container delivers the packets of all streams interleaved; those of other streams are
      // dropped.
      if (packet_->stream_index == index_) {
        rc = avcodec_send_packet(ctx_, packet_.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
          av_packet_unref(packet_.get());
          Throw("cannot decode the film", rc);
        }
      }
      av_packet_unref(packet_.get());
    }
  }

 private:
  [[noreturn]] void Throw(const char* what, int rc) const {
    throw std::runtime_error(in_.location() + ": " + what + " (" + AvError(rc) + ")");
  }
  // Held by reference, so the container must outlive the decoder.
  const Container& in_;
  int index_;
  AVCodecContext* ctx_;
  PacketPtr packet_;
  FramePtr frame_;
  bool draining_ = false;
};

// The whole of one audio stream, read through a container of its own.
std::shared_ptr<const std::vector<uint8_t>> DecodeSound(const std::string& location, int index,
                                                        const std::atomic<bool>& stop) {
  // Reading packets advances the container's single position, so sharing the picture's container
  // would swallow its packets.
  Container in(location);
  StreamDecoder dec(in, index);
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVCodecContext* ctx = dec.ctx();
  // Some streams state only a channel count. The resampler needs a real layout, so the usual one
  // for that count is filled in, such as stereo for 2.
  if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && ctx->ch_layout.nb_channels > 0)
    av_channel_layout_default(&ctx->ch_layout, ctx->ch_layout.nb_channels);
  if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &ctx->ch_layout, ctx->sample_fmt,
                          ctx->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    throw std::runtime_error(location + ": cannot convert the film's sound");
  }
  // Frees the resampler on every way out, including the throws below.
  std::unique_ptr<SwrContext, void (*)(SwrContext*)> keep(swr, [](SwrContext* s) { swr_free(&s); });
  std::vector<uint8_t> pcm;
  constexpr auto kMaxBytes = static_cast<size_t>(kMaxSoundSeconds * kAudioRate * 4);
  // Grows the buffer by the most the resampler may return, then trims it to what came. A sample
  // takes 4 bytes, two channels of 16 bits: room for 1100 adds 4400 bytes, and 1024 received
  // leaves 4096.
  auto convert = [&](const uint8_t** in_data, int in_samples) {
    int room = swr_get_out_samples(swr, in_samples);
    if (room <= 0) return;
    size_t at = pcm.size();
    pcm.resize(at + static_cast<size_t>(room) * 4);
    uint8_t* out = pcm.data() + at;
    int got = swr_convert(swr, &out, room, in_data, in_samples);
    if (got < 0) throw std::runtime_error(location + ": cannot convert the film's sound");
    pcm.resize(at + static_cast<size_t>(got) * 4);
    // Checked after each conversion, so an overlong track fails early instead of filling memory
    // first.
    if (pcm.size() > kMaxBytes)
      throw std::runtime_error(location + ": the film's sound is longer than " +
                               std::to_string(static_cast<int>(kMaxSoundSeconds)) + " s");
  };
  while (AVFrame* f = dec.Next()) {
    // A stop is not an error: the sound converted so far is still flushed and encoded.
    if (stop.load(std::memory_order_relaxed)) break;
    // The resampler was set up once for the first format and would misread frames of another.
    if (f->ch_layout.nb_channels != ctx->ch_layout.nb_channels || f->sample_rate != ctx->sample_rate)
      throw std::runtime_error(location + ": the film's sound changes its format midway");
    convert(const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  }
  // Null input flushes the samples the resampler held back.
  convert(nullptr, 0);
  return std::make_shared<const std::vector<uint8_t>>(engine::EncodeWav(2, kAudioRate, pcm));
}

class FfmpegFilm : public engine::FilmDecoder {
 public:
  explicit FfmpegFilm(std::string location) : location_(std::move(location)) {}
  ~FfmpegFilm() override { sws_freeContext(scale_); }

  engine::FilmInfo Open(const std::atomic<bool>& stop) override {
    in_ = std::make_unique<Container>(location_);
    AVFormatContext* fmt = in_->format();
    video_ = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video_ < 0) throw std::runtime_error(location_ + ": not a film (no picture)");
    decoder_ = std::make_unique<StreamDecoder>(*in_, video_);
    AVCodecContext* ctx = decoder_->ctx();
    // The sides are checked before anything is allocated from them, and the product is taken in 64
    // bits so that it cannot overflow an int.
    if (ctx->width <= 0 || ctx->height <= 0 || ctx->width > engine::kMaxImageSide ||
        ctx->height > engine::kMaxImageSide || int64_t(ctx->width) * ctx->height > engine::kMaxImagePixels)
      throw std::runtime_error(location_ + ": unsupported picture size " + std::to_string(ctx->width) + "x" +
                               std::to_string(ctx->height));
    AVStream* st = fmt->streams[video_];
    time_base_ = av_q2d(st->time_base);
    // Stream timestamps need not begin at 0, so Next subtracts this. With a time base of 1/90000
    // and a start of 9000, timestamp 12000 becomes 3000 / 90000, about 0.033 s.
    start_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    engine::FilmInfo info;
    info.width = ctx->width;
    info.height = ctx->height;
    AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
    // An unknown rate is reported as 0, and the frame length is then 0 as well.
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    frame_length_ = info.frameRate > 0 ? 1 / info.frameRate : 0;
    // The container's duration counts in AV_TIME_BASE units, microseconds: 12500000 is 12.5 s.
    info.length = fmt->duration > 0 ? static_cast<double>(fmt->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        info.audio = DecodeSound(location_, static_cast<int>(i), stop);
        // Seconds of sound: the bytes after the first 44, at 4 bytes per stereo sample. Next
        // compares this with the stated length.
        sound_length_ = static_cast<double>(info.audio->size() - 44) / (kAudioRate * 4);
        break;
      }
    width_ = info.width;
    height_ = info.height;
    stated_length_ = info.length;
    return info;
  }

  bool Next(engine::FilmFrame* out) override {
    AVFrame* f = decoder_->Next();
    if (!f) {
      // A cut file ends early without a read error; its header still says how long it was.
      double end = std::max(number_ > 0 ? last_time_ + frame_length_ : 0.0, sound_length_);
      // The later end of picture and sound counts, with one frame and a quarter second of slack.
      // At 25 frames per second a last frame at 9.96 ends at 10.0, so a stated 10.2 passes and 12
      // throws. Without a stated length there is no check.
      if (stated_length_ > 0 && end + frame_length_ + 0.25 < stated_length_)
        throw std::runtime_error(location_ + ": the film ends at " + std::to_string(end) + " s of " +
                                 std::to_string(stated_length_) + " s (truncated)");
      return false;
    }
    // The size was already announced by Open, so it has to hold for the whole film.
    if (f->width != width_ || f->height != height_)
      throw std::runtime_error(location_ + ": the film's picture changes its size midway");
    // Reuses the scaler while its parameters stay the same and replaces it if the pixel format
    // changes. The size is kept; only the format becomes RGBA.
    scale_ = sws_getCachedContext(scale_, f->width, f->height, static_cast<AVPixelFormat>(f->format), width_,
                                  height_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale_) throw std::runtime_error(location_ + ": cannot convert the film's picture");
    out->rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    uint8_t* planes[1] = {out->rgba.data()};
    int strides[1] = {width_ * 4};
    sws_scale(scale_, f->data, f->linesize, 0, f->height, planes, strides);
    // A frame without a timestamp is placed one frame length after the previous one.
    int64_t pts = f->best_effort_timestamp;
    double t =
        pts == AV_NOPTS_VALUE ? last_time_ + frame_length_ : static_cast<double>(pts - start_) * time_base_;
    out->time = last_time_ = t;
    out->number = number_++;
    out->width = width_;
    out->height = height_;
    return true;
  }

 private:
  std::string location_;
  // Declared before the decoder that refers to it, so it is destroyed after it.
  std::unique_ptr<Container> in_;
  std::unique_ptr<StreamDecoder> decoder_;
  SwsContext* scale_ = nullptr;
  int video_ = -1, width_ = 0, height_ = 0;
  double time_base_ = 0, frame_length_ = 0, last_time_ = 0, sound_length_ = 0, stated_length_ = 0;
  int64_t start_ = 0, number_ = 0;
};

}  // namespace

// Only stores the location; the file is first touched in Open, which is where a bad film throws.
std::unique_ptr<engine::FilmDecoder> OpenFilm(const std::string& location) {
  return std::make_unique<FfmpegFilm>(location);
}

// The log level is global to FFmpeg, so it applies to every use of the library in the process.
void InstallFilmDecoder() {
  // Failures reach the game as errors naming the file; the libraries' own lines stay quiet.
  av_log_set_level(AV_LOG_QUIET);
  engine::FilmDecoder::SetFactory(&OpenFilm);
}

}  // namespace video
