/*
 * Plays the engine's clips through SDL_mixer. Loading checks and decodes the bytes; short clips
 * become samples for mixer channels, while long ones that may stream use the mixer's single music
 * stream. Each start gets a new voice number, which later calls trace back to the music or to a
 * channel. The audio thread counts the bytes each channel has mixed, and playback time is worked
 * out from that count. Open must succeed before Install connects the object to the engine.
 */
#include "audio/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/core/log.h"

namespace audio {

namespace {

enum class ClipFormat { Wav, Ogg, Mp3 };

// Known by its first bytes; the mixer's own guess would take anything as MP3.
bool SniffClip(const std::vector<uint8_t>& b, ClipFormat* out) {
  auto at = [&](size_t i, const char* s) {
    return b.size() >= i + std::strlen(s) && !std::memcmp(&b[i], s, std::strlen(s));
  };
  // The size is tested before each comparison, so a short file simply fails to match. An MP3
  // without an ID3 tag is known by its frame sync, eleven set bits: FF FB passes because FB & E0
  // is E0.
  if (at(0, "RIFF") && at(8, "WAVE"))
    *out = ClipFormat::Wav;
  else if (at(0, "OggS"))
    *out = ClipFormat::Ogg;
  else if (at(0, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
    *out = ClipFormat::Mp3;
  else
    return false;
  return true;
}

// The WAV format chunk's fields within the ranges clips use. SDL's reader takes extreme values
// (a rate of millions, a block size that disagrees with the sample size) into overflowing
// allocation sizes; such files are refused here first. Empty when fine, else why not.
std::string WavFormatProblem(const std::vector<uint8_t>& b) {
  auto u16 = [&](size_t i) { return static_cast<uint32_t>(b[i] | (b[i + 1] << 8)); };
  auto u32 = [&](size_t i) { return u16(i) | (u16(i + 2) << 16); };
  // Chunks start after the 12-byte RIFF header, and each needs 8 bytes for its name and size.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = u32(at + 4);
    if (!std::memcmp(&b[at], "fmt ", 4)) {
      // The fields read below reach 16 bytes past the chunk header, so all 16 must lie inside the
      // file.
      if (size < 16 || at + 8 + 16 > b.size()) return "a cut format chunk";
      size_t f = at + 8;
      uint32_t tag = u16(f), channels = u16(f + 2), rate = u32(f + 4), align = u16(f + 12),
               bits = u16(f + 14);
      if (channels < 1 || channels > 8) return std::to_string(channels) + " channels";
      if (rate < 1000 || rate > 384000) return "a rate of " + std::to_string(rate) + " Hz";
      bool plain = tag == 1 || tag == 3;  // integer or floating-point samples
      // A block holds one sample for each channel: 16-bit stereo needs 2 * 16 / 8 = 4 bytes. Other
      // format tags skip this test, since their blocks are not laid out that way.
      if (plain && (bits % 8 != 0 || bits < 8 || bits > 64 || align != channels * bits / 8))
        return std::to_string(bits) + "-bit samples in blocks of " + std::to_string(align) + " bytes";
      return "";
    }
    // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + size_t{size} + (size & 1);  // in size_t: a size near 4 GiB must not wrap to 0
  }
  return "no format chunk";
}

Mix_MusicType MusicType(ClipFormat f) {
  switch (f) {
    case ClipFormat::Wav:
      return MUS_WAV;
    case ClipFormat::Ogg:
      return MUS_OGG;
    case ClipFormat::Mp3:
      return MUS_MP3;
  }
  return MUS_NONE;
}

// The mixer is never asked to close a reader: some of its failed loads leave the reader open
// when asked to, so ours close every one themselves.
struct RwCloser {
  void operator()(SDL_RWops* rw) const {
    if (rw) SDL_RWclose(rw);
  }
};
using RwPtr = std::unique_ptr<SDL_RWops, RwCloser>;

// The reader points into the vector and copies nothing, so the bytes must outlive it.
RwPtr ReadFrom(const std::vector<uint8_t>& b) {
  return RwPtr(SDL_RWFromConstMem(b.data(), static_cast<int>(b.size())));
}

// Holds either decoded samples or an open music stream. The destructor body frees the music first,
// then the reader closes, and `bytes`, declared first, is let go last, so nothing is read after it
// is gone.
class SdlClip : public engine::ClipData {
 public:
  ~SdlClip() override {
    if (chunk) Mix_FreeChunk(chunk);
    if (music) Mix_FreeMusic(music);
  }
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // read by the music stream while it plays
  Mix_Chunk* chunk = nullptr;
  Mix_Music* music = nullptr;
  RwPtr music_reader;  // closed after the music is freed (members go in reverse order)
};

// Maps 0..1 to the mixer's 0..128, so 0.5 gives 64; values outside the range are clamped.
int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// A copy of 16-bit stereo samples played `pitch` times as fast (linear interpolation).
Mix_Chunk* Resampled(const Mix_Chunk& src, float pitch) {
  auto* in = reinterpret_cast<const int16_t*>(src.abuf);
  // One frame is two 16-bit samples, 4 bytes.
  size_t frames = src.alen / 4;
  // Pitch 2 turns 1000 frames into 500, and pitch 0.5 into 2000.
  auto out_frames = static_cast<size_t>(static_cast<double>(frames) / pitch);
  // Interpolation needs two neighbouring frames. On null the caller plays the original samples at
  // normal speed.
  if (frames < 2 || out_frames == 0) return nullptr;
  auto* out = static_cast<int16_t*>(SDL_malloc(out_frames * 4));
  if (!out) return nullptr;
  for (size_t i = 0; i < out_frames; ++i) {
    double pos = static_cast<double>(i) * pitch;
    // Capping j keeps j + 1 inside the source, and capping t holds the last frame past the end.
    // With 4 frames at pitch 0.5, output frame 7 has pos 3.5, j 2 and t 1, which is source frame
    // 3.
    size_t j = std::min(static_cast<size_t>(pos), frames - 2);
    double t = std::min(pos - static_cast<double>(j), 1.0);
    for (int c = 0; c < 2; ++c)
      out[i * 2 + c] = static_cast<int16_t>(in[j * 2 + c] * (1 - t) + in[(j + 1) * 2 + c] * t);
  }
  Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(out), static_cast<Uint32>(out_frames * 4));
  if (chunk) chunk->allocated = 1;  // the mixer frees the samples with the chunk
  return chunk;
}

}  // namespace

// One mixer channel: the voice on it and the bytes it has mixed (counted on the audio thread).
struct SdlAudio::Channel {
  // 0 means no voice; Start hands out numbers from a counter.
  uint64_t voice = 0;
  float pitch = 1;
  double length = 0;
  bool loop = false;
  // Owned by the channel and kept until its next start or its destruction, since the mixer reads
  // it during playback.
  Mix_Chunk* resampled = nullptr;
  // Atomic because the audio thread adds to it while Time reads it.
  std::atomic<uint64_t> mixed{0};
  ~Channel() {
    if (resampled) Mix_FreeChunk(resampled);
  }
};

namespace {
// Relaxed order is enough, since the count guards no other data.
void CountMixed(int, void*, int len, void* udata) {
  static_cast<std::atomic<uint64_t>*>(udata)->fetch_add(static_cast<uint64_t>(len),
                                                        std::memory_order_relaxed);
}

// Without a sound card ALSA's library prints its configuration errors straight to stderr, a
// dozen lines before the game's own; SDL reports the failure itself, so they are silenced. The
// library is the one SDL loads, opened here only to set its error handler.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void QuietAlsa() {
  // The handle is not closed, so the library stays loaded with the handler in place. Where the
  // library is absent there is nothing to silence.
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler")))
    set(&SilentAlsaError);
}

bool OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(SdlAudio::kRate, AUDIO_S16SYS, 2, 512) == 0) return true;
  // Undoes the init when the mixer cannot open, so the next attempt starts afresh and can pick
  // another driver.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}
}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(int voices) {
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
  SDL_SetHint(SDL_HINT_WAVE_FACT_CHUNK, "strict");
  QuietAlsa();
  bool fell_back = false;
  if (!OpenDevice()) {
    // Copied at once, because the second attempt can overwrite SDL's error text.
    std::string why = SDL_GetError();
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (!OpenDevice()) {
      engine::Log::ErrorF("audio: no sound output ({}); nothing will be heard", SDL_GetError());
      return nullptr;
    }
    engine::Log::WarningF("audio: no sound device ({}); playing into the dummy driver", why);
    fell_back = true;
  }
  std::unique_ptr<SdlAudio> a(new SdlAudio());
  const char* driver = SDL_GetCurrentAudioDriver();
  a->driver_ = driver ? driver : "";
  if (!fell_back && (a->driver_ == "disk" || a->driver_ == "dummy"))
    engine::Log::InfoF("audio: no sound device in use; playing into the {} driver", a->driver_);
  // channels_[i] describes mixer channel i, so both must have the same count.
  Mix_AllocateChannels(voices);
  for (int i = 0; i < voices; ++i) a->channels_.push_back(std::make_unique<Channel>());
  return a;
}

// The order matters. The engine's hooks go first so that it no longer calls this object, then
// playback halts so that the audio thread stops using the counters and resampled samples, and only
// then are the channels freed and the device closed.
SdlAudio::~SdlAudio() {
  if (installed_) {
    engine::AudioOutput::Install(nullptr);
    engine::AudioClip::SetDecoder(nullptr);
  }
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  channels_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Both hooks refer to this object, so it must live as long as they are set. The flag makes the
// destructor clear them only if this instance set them.
void SdlAudio::Install() {
  installed_ = true;
  engine::AudioOutput::Install(this);
  engine::AudioClip::SetDecoder(
      [this](const std::string& what, std::shared_ptr<const std::vector<uint8_t>> bytes,
             engine::AudioClip::Keep keep) { return Load(what, std::move(bytes), keep); });
}

std::shared_ptr<engine::ClipData> SdlAudio::Load(const std::string& what,
                                                 std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                 engine::AudioClip::Keep keep) {
  ClipFormat format;
  if (!SniffClip(*bytes, &format)) throw std::runtime_error(what + ": not a WAV, Ogg Vorbis or MP3 clip");
  // Checked before any SDL reader sees the file, so the refused values never reach its size
  // calculations.
  if (format == ClipFormat::Wav)
    if (std::string problem = WavFormatProblem(*bytes); !problem.empty())
      throw std::runtime_error(what + ": unsupported WAV clip (" + problem + ")");
  auto clip = std::make_shared<SdlClip>();
  clip->bytes = bytes;
  RwPtr reader = ReadFrom(*bytes);
  if (!reader) throw std::runtime_error(what + ": unreadable clip (" + SDL_GetError() + ")");
  // The final 0 tells the mixer to leave the reader open; `reader` closes it on every path,
  // including the throws.
  Mix_Music* music = Mix_LoadMUSType_RW(reader.get(), MusicType(format), 0);
  if (!music) throw std::runtime_error(what + ": unreadable clip (" + SDL_GetError() + ")");
  double length = Mix_MusicDuration(music);
  // Every clip is first opened as music to learn its length. Only one that is both longer than the
  // limit and allowed to stream stays that way; an unknown length comes back negative, so such a
  // clip is decoded whole.
  if (length > kStreamAbove && keep == engine::AudioClip::Keep::MayStream) {
    clip->music = music;
    clip->music_reader = std::move(reader);
    clip->streamed = true;
    clip->length = length;
    return clip;
  }
  // The music still uses the reader, so it is freed first. Decoding then gets a new reader that
  // starts at the first byte.
  Mix_FreeMusic(music);
  reader.reset();
  RwPtr samples = ReadFrom(*bytes);
  if (!samples) throw std::runtime_error(what + ": unreadable clip (" + SDL_GetError() + ")");
  clip->chunk = Mix_LoadWAV_RW(samples.get(), 0);
  if (!clip->chunk || clip->chunk->alen == 0)
    throw std::runtime_error(what + ": unreadable clip (" + (clip->chunk ? "no samples" : SDL_GetError()) +
                             ")");
  // The mixer has converted the samples to the device's format, so their byte count divided by the
  // output rate in bytes gives seconds, whatever the file's own format.
  clip->length = static_cast<double>(clip->chunk->alen) / kBytesPerSecond;
  return clip;
}

int SdlAudio::ChannelOf(uint64_t voice) const {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i]->voice == voice) return static_cast<int>(i);
  return -1;
}

// Takes the first idle channel, else halts and reuses the one with the smallest voice number,
// which started longest ago because numbers only grow. Gives -1 when there are no channels.
int SdlAudio::FreeChannel() {
  int oldest = -1;
  for (size_t i = 0; i < channels_.size(); ++i) {
    if (!Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
    if (oldest < 0 || channels_[i]->voice < channels_[oldest]->voice) oldest = static_cast<int>(i);
  }
  if (oldest >= 0) Mix_HaltChannel(oldest);
  return oldest;
}

// Returns 0 when nothing was started. Starting a streamed clip replaces the music already playing,
// whose voice then no longer matches music_voice_ and counts as ended. Music takes only volume and
// loop from the parameters; pitch applies to channel voices.
uint64_t SdlAudio::Start(const engine::AudioClip& clip, const engine::VoiceParams& params) {
  auto* data = dynamic_cast<SdlClip*>(clip.data.get());
  if (!data) return 0;
  uint64_t voice = next_voice_++;
  if (data->music) {
    Mix_VolumeMusic(MixVolume(params.volume));
    if (Mix_PlayMusic(data->music, params.loop ? -1 : 0) != 0) {
      engine::Log::WarningF("audio: cannot play '{}': {}", clip.name(), SDL_GetError());
      return 0;
    }
    music_voice_ = voice;
    music_length_ = data->length;
    return voice;
  }
  int ch = FreeChannel();
  if (ch < 0) return 0;
  Channel& c = *channels_[ch];
  // The channel is idle by now, so the mixer no longer reads the old copy.
  if (c.resampled) Mix_FreeChunk(c.resampled);
  // The sign is dropped and the speed limited: -2 plays forwards at 2, and 0 plays at 0.05.
  float pitch = std::clamp(std::fabs(params.pitch), 0.05f, 3.0f);
  c.resampled = pitch == 1.0f ? nullptr : Resampled(*data->chunk, pitch);
  c.voice = voice;
  // When resampling gave no copy the clip plays at normal speed, so Time must count it at 1.
  c.pitch = c.resampled ? pitch : 1.0f;
  c.length = data->length;
  c.loop = params.loop;
  c.mixed = 0;
  Mix_Volume(ch, MixVolume(params.volume));
  // Registered before playback starts so that the first buffer is counted. The mixer drops a
  // channel's effects when it finishes, so every start registers again.
  Mix_RegisterEffect(ch, CountMixed, nullptr, &c.mixed);
  if (Mix_PlayChannel(ch, c.resampled ? c.resampled : data->chunk, params.loop ? -1 : 0) < 0) {
    c.voice = 0;
    return 0;
  }
  return voice;
}

// Changes volume only; pitch and looping stay as they were at the start.
void SdlAudio::Set(uint64_t voice, const engine::VoiceParams& params) {
  if (voice == music_voice_) {
    Mix_VolumeMusic(MixVolume(params.volume));
  } else if (int ch = ChannelOf(voice); ch >= 0) {
    Mix_Volume(ch, MixVolume(params.volume));
  }
}

void SdlAudio::SetPaused(uint64_t voice, bool paused) {
  if (voice == music_voice_) {
    paused ? Mix_PauseMusic() : Mix_ResumeMusic();
  } else if (int ch = ChannelOf(voice); ch >= 0) {
    paused ? Mix_Pause(ch) : Mix_Resume(ch);
  }
}

// Clearing the number keeps a later call with the old voice from reaching whatever plays there
// next.
void SdlAudio::Stop(uint64_t voice) {
  if (voice == music_voice_) {
    Mix_HaltMusic();
    music_voice_ = 0;
  } else if (int ch = ChannelOf(voice); ch >= 0) {
    Mix_HaltChannel(ch);
    channels_[ch]->voice = 0;
  }
}

bool SdlAudio::Alive(uint64_t voice) {
  // 0 must be ruled out first, since a stopped channel and stopped music also hold 0.
  if (voice == 0) return false;
  // Paused music still counts as alive, as a paused channel does below.
  if (voice == music_voice_) return Mix_PlayingMusic() || Mix_PausedMusic();
  int ch = ChannelOf(voice);
  return ch >= 0 && Mix_Playing(ch);
}

double SdlAudio::Time(uint64_t voice) {
  if (voice == 0) return 0;
  if (voice == music_voice_) {
    double t = Mix_GetMusicPosition(nullptr);
    // A negative position means the stream cannot tell, so it is reported as 0.
    return t < 0 ? 0 : t;
  }
  int ch = ChannelOf(voice);
  if (ch < 0) return 0;
  const Channel& c = *channels_[ch];
  // Bytes mixed give the seconds heard, and pitch turns them into a position in the clip. After 3
  // s at pitch 2 that is 6 s; in a 4 s clip a looping voice reports 2 and any other is held at 4.
  double t = static_cast<double>(c.mixed.load(std::memory_order_relaxed)) / kBytesPerSecond * c.pitch;
  if (c.loop && c.length > 0) return std::fmod(t, c.length);
  return std::min(t, c.length);
}

}  // namespace audio
