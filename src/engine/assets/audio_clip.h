#pragma once
// Sound and music clips. The bytes (WAV, Ogg Vorbis, MP3) are read by the audio backend the app
// installs; without one a clip keeps its bytes, has length 0 and plays nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace engine {

// What a backend made of a clip's bytes: short clips decoded to samples, long ones checked and
// left for streaming. Backends derive from it to keep their own form.
class ClipData {
 public:
  virtual ~ClipData() = default;
  double length = 0;      // seconds
  bool streamed = false;  // played from its bytes while it plays (music)
};

class AudioClip : public Object {
  ENGINE_OBJECT(AudioClip, Object)

 public:
  // How a clip is kept: long ones may stream (music), or every clip is decoded whole.
  enum class Keep { MayStream, Whole };
  // Reads the bytes of a clip; throws std::runtime_error starting with `what` when they are not
  // a clip it can play.
  using Decoder = std::function<std::shared_ptr<ClipData>(
      const std::string& what, std::shared_ptr<const std::vector<uint8_t>> bytes, Keep keep)>;
  static void SetDecoder(Decoder decoder);

  // A clip of those bytes, read by the installed decoder (throws as the decoder does).
  static std::shared_ptr<AudioClip> Decode(const std::string& name, std::vector<uint8_t> bytes,
                                           const std::string& what, Keep keep = Keep::MayStream);

  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::shared_ptr<ClipData> data;  // null without a backend

  float length() const { return data ? static_cast<float>(data->length) : 0.0f; }
  static void Reflect(ClassBuilder<AudioClip>& c);
};

// 16-bit little-endian PCM samples (channels interleaved) as a WAV file.
std::vector<uint8_t> EncodeWav(int channels, int rate, std::span<const uint8_t> pcm);

}  // namespace engine
