/*
 * Moves a film through preparing, playing and ended, tracked by four flags and a stream pointer
 * that is empty before Prepare and after the end. Prepare creates the stream; Update polls it on
 * the main thread and goes through OnPrepared and BeginPlayback to Present, which shows frames
 * until the queue runs dry. The end releases the stream but keeps the texture, so a later Play has
 * to build a new stream.
 */
#include "engine/media/video_player.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(VideoPlayer, "engine.VideoPlayer")

void VideoPlayer::Prepare() {
  if (stream_) return;
  error_.clear();
  prepared_ = started_ = ended_ = false;
  clock_ = 0;
  frame_ = -1;
  dropped_ = 0;
  if (url.empty()) {
    error_ = "VideoPlayer: no URL to play";
    Log::Error(error_);
    End();
    return;
  }
  stream_ = std::make_unique<FilmStream>(url);
}

// Stop has to run before `playing_` is set, since it clears that flag. Prepare leaves the flag
// alone except on an empty URL, where End clears it. If an earlier Prepare has already finished,
// playback begins here; otherwise OnPrepared begins it when it finds `playing_` set.
void VideoPlayer::Play() {
  if (ended_) Stop();
  playing_ = true;
  Prepare();
  if (!playing_) return;  // failed at once
  if (prepared_ && !started_) BeginPlayback();
}

void VideoPlayer::Stop() {
  stream_.reset();
  // Only a source still holding this film's clip is stopped, so a clip the game has put there
  // since plays on. The test needs `sound_`, hence the reset after it.
  if (target_ && sound_ && target_->clip == sound_) target_->Stop();
  sound_.reset();
  prepared_ = playing_ = started_ = ended_ = false;
  clock_ = 0;
}

void VideoPlayer::End() {
  playing_ = false;
  ended_ = true;
}

void VideoPlayer::SetTargetAudioSource(int track, AudioSource* source) {
  if (track == 0) target_ = source;
}
AudioSource* VideoPlayer::GetTargetAudioSource(int track) const {
  return track == 0 ? target_.get() : nullptr;
}
void VideoPlayer::EnableAudioTrack(int track, bool enabled) {
  if (track == 0) audio_enabled_ = enabled;
}

void VideoPlayer::OnEnable() {
  if (playOnAwake && !url.empty()) Play();
}
void VideoPlayer::OnDisable() { Stop(); }
void VideoPlayer::OnDestroy() { Stop(); }

void VideoPlayer::Update() {
  if (!stream_) return;
  if (stream_->state() == FilmStream::State::Failed) {
    // The text is copied out before the stream holding it is released. With `stream_` empty later
    // updates return at once, so the error is logged once.
    error_ = "VideoPlayer: " + stream_->error();
    Log::Error(error_);
    stream_.reset();
    if (target_ && sound_ && target_->clip == sound_) target_->Stop();
    prepared_ = started_ = false;
    End();
    return;
  }
  if (!prepared_ && stream_->state() == FilmStream::State::Prepared) OnPrepared();
  if (started_) Present();
}

void VideoPlayer::OnPrepared() {
  prepared_ = true;
  const FilmInfo& info = stream_->info();
  // A texture of the right size is reused, so its holders see the new film without fetching it
  // again.
  if (!texture_ || texture_->width() != info.width || texture_->height() != info.height) {
    texture_ = std::make_shared<Texture2D>(info.width, info.height);
    texture_->set_name(url);
  }
  // The flag and the source are consulted only here: enabling the track or giving a source later
  // does not decode the sound for this preparation.
  if (info.audio && audio_enabled_ && target_) {
    try {
      // Decoded whole however long: its time is exact (the film's clock) and the one music stream
      // stays the game's.
      sound_ = AudioClip::Decode(url, *info.audio, url, AudioClip::Keep::Whole);
    } catch (const std::exception& e) {
      Log::WarningF("VideoPlayer: the film's sound is not played: {}", e.what());
    }
  }
  if (playing_) BeginPlayback();
}

void VideoPlayer::BeginPlayback() {
  started_ = true;
  clock_ = 0;
  if (target_ && sound_) {
    target_->clip = sound_;
    target_->Play();
  }
  Present();
}

void VideoPlayer::Present() {
  bool sound_plays = target_ && sound_ && target_->clip == sound_ && target_->isPlaying();
  // The maximum keeps the clock from running backwards if the source reports an earlier time.
  // Without sound the clock waits for a first shown frame, so a slow start does not skip the
  // opening.
  if (sound_plays)
    clock_ = std::max(clock_, static_cast<double>(target_->time()));
  else if (frame_ >= 0)
    clock_ += world().time().unscaledDeltaTime;
  // With frames at 0.04, 0.08 and 0.12 queued and the clock at 0.1, the one at 0.08 is shown and
  // the one at 0.04 dropped.
  if (auto due = stream_->frames().PopDue(clock_, &dropped_)) {
    frame_ = due->number;
    texture_->SetPixels(due->width, due->height, std::move(due->rgba));
  }
  // `decoded` is read before the size: once it is true no more frames come, so an empty queue
  // really is the end. Sound that outlasts the picture delays the end until it stops.
  if (stream_->decoded() && stream_->frames().size() == 0 && !sound_plays) {
    stream_.reset();
    End();
  }
}

void VideoPlayer::Reflect(ClassBuilder<VideoPlayer>& c) {
  c.Field("url", &VideoPlayer::url);
  c.Field("playOnAwake", &VideoPlayer::playOnAwake);
  c.Field("controlledAudioTrackCount", &VideoPlayer::controlledAudioTrackCount);
  c.Property("isPrepared", &VideoPlayer::isPrepared);
  c.Property("isPlaying", &VideoPlayer::isPlaying);
  c.Property("texture", &VideoPlayer::texture);
  c.Property("time", &VideoPlayer::time);
  c.Property("frame", &VideoPlayer::frame);
  c.Method("Prepare", &VideoPlayer::Prepare);
  c.Method("Play", &VideoPlayer::Play);
  c.Method("Stop", &VideoPlayer::Stop);
  c.Method("SetTargetAudioSource", &VideoPlayer::SetTargetAudioSource);
  c.Method("EnableAudioTrack", &VideoPlayer::EnableAudioTrack);
  c.Method("IsAudioTrackEnabled", &VideoPlayer::IsAudioTrackEnabled);
}

}  // namespace engine
