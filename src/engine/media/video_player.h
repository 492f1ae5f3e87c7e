#pragma once
// A component that plays a film onto a texture, its first audio track through an audio source.
// Decoding runs on the film stream's worker; each frame the main thread presents the frame due at
// the film's clock (the audio source's time while its sound plays, else the frame time added up)
// and drops the ones it is late for, so a slow decoder never stalls the game.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/texture.h"
#include "engine/core/component.h"
#include "engine/media/audio_source.h"
#include "engine/media/film.h"

namespace engine {

class VideoPlayer : public Component {
  ENGINE_OBJECT(VideoPlayer, Component)

 public:
  std::string url;
  bool playOnAwake = true;

  // Starts decoding; `isPrepared` turns true (on a later frame) once the film's facts, its sound
  // and its first frame are ready. A file that cannot be played logs an error and ends.
  void Prepare();
  // Prepares when needed and starts as soon as it is prepared; after the end it starts over.
  void Play();
  // Ends playback and decoding; the texture keeps the last frame shown.
  void Stop();
  bool isPrepared() const { return prepared_; }
  // Asked to play and not yet at the end (preparation counts).
  bool isPlaying() const { return playing_; }

  // Track 0, the only one played, goes to this source when enabled.
  void SetTargetAudioSource(int track, AudioSource* source);
  AudioSource* GetTargetAudioSource(int track) const;
  void EnableAudioTrack(int track, bool enabled);
  bool IsAudioTrackEnabled(int track) const { return track == 0 && audio_enabled_; }
  int controlledAudioTrackCount = 1;

  // The film's picture, made when it is prepared.
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  // Seconds of the film's clock; number of the frame shown (-1 before the first); frames dropped.
  double time() const { return clock_; }
  int64_t frame() const { return frame_; }
  int droppedFrames() const { return dropped_; }
  double frameRate() const { return stream_ && prepared_ ? stream_->info().frameRate : 0; }
  double length() const { return stream_ && prepared_ ? stream_->info().length : 0; }
  // The last failure's text, empty when none.
  const std::string& error() const { return error_; }
  // Frames decoded ahead of the clock.
  size_t queuedFrames() const { return stream_ ? stream_->frames().size() : 0; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
  static void Reflect(ClassBuilder<VideoPlayer>& c);

 private:
  void OnPrepared();
  void BeginPlayback();
  void Present();
  void End();
  std::unique_ptr<FilmStream> stream_;
  std::shared_ptr<Texture2D> texture_;
  std::shared_ptr<AudioClip> sound_;
  Handle<AudioSource> target_;
  bool audio_enabled_ = true;
  bool prepared_ = false, playing_ = false, started_ = false, ended_ = false;
  double clock_ = 0;
  int64_t frame_ = -1;
  int dropped_ = 0;
  std::string error_;
};

}  // namespace engine
