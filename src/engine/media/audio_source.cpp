/*
 * Plays a clip by holding the number of one voice in the installed AudioOutput. Play stores the
 * number, the other controls pass it back to the output, and Stop resets it to 0, meaning no
 * voice. Settings live in the source and are sent when a voice starts and again on each change, so
 * they can be set before anything plays.
 */
#include "engine/media/audio_source.h"

#include <algorithm>

namespace engine {

ENGINE_DEFINE_TYPE(AudioSource, "engine.AudioSource")

namespace {
AudioOutput* installed_output = nullptr;  // main thread only
}

AudioOutput* AudioOutput::Installed() { return installed_output; }
void AudioOutput::Install(AudioOutput* output) { installed_output = output; }

// Mute sends volume 0 but leaves volume_ alone, so unmuting brings the old level back.
VoiceParams AudioSource::Params() const { return {mute_ ? 0.0f : volume_, pitch_, loop_}; }

void AudioSource::Apply() {
  if (auto* out = AudioOutput::Installed(); out && voice_) out->Set(voice_, Params());
}

void AudioSource::set_volume(float v) {
  volume_ = std::clamp(v, 0.0f, 1.0f);
  Apply();
}
void AudioSource::set_pitch(float p) {
  pitch_ = std::clamp(p, -3.0f, 3.0f);
  Apply();
}
void AudioSource::set_loop(bool l) {
  loop_ = l;
  Apply();
}
void AudioSource::set_mute(bool m) {
  mute_ = m;
  Apply();
}

void AudioSource::Play() {
  auto* out = AudioOutput::Installed();
  if (!out) return;
  // A paused voice may have ended meanwhile; then it cannot resume, and the clip starts afresh
  // below.
  if (paused_ && voice_ && out->Alive(voice_)) {
    UnPause();
    return;
  }
  // Ends the current voice before its number is overwritten, and clears paused_. With no clip,
  // voice_ stays 0.
  Stop();
  if (clip) voice_ = out->Start(*clip, Params());
}

void AudioSource::Pause() {
  auto* out = AudioOutput::Installed();
  if (!out || !voice_) return;
  paused_ = true;
  out->SetPaused(voice_, true);
}

void AudioSource::UnPause() {
  auto* out = AudioOutput::Installed();
  if (!out || !voice_ || !paused_) return;
  paused_ = false;
  out->SetPaused(voice_, false);
}

void AudioSource::Stop() {
  // The fields are reset even without an output. A second Stop does nothing more, so OnDisable and
  // OnDestroy can both call it.
  if (auto* out = AudioOutput::Installed(); out && voice_) out->Stop(voice_);
  voice_ = 0;
  paused_ = false;
}

bool AudioSource::isPlaying() const {
  auto* out = AudioOutput::Installed();
  return out && voice_ && !paused_ && out->Alive(voice_);
}

float AudioSource::time() const {
  auto* out = AudioOutput::Installed();
  return out && voice_ && out->Alive(voice_) ? static_cast<float>(out->Time(voice_)) : 0.0f;
}

void AudioSource::OnEnable() {
  // Runs on every enable, so a source switched off and on again starts its clip from the
  // beginning.
  if (playOnAwake && clip) Play();
}
void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Reflect(ClassBuilder<AudioSource>& c) {
  c.Field("clip", &AudioSource::clip);
  c.Field("playOnAwake", &AudioSource::playOnAwake);
  c.Property("volume", &AudioSource::volume, &AudioSource::set_volume);
  c.Property("pitch", &AudioSource::pitch, &AudioSource::set_pitch);
  c.Property("loop", &AudioSource::loop, &AudioSource::set_loop);
  c.Property("mute", &AudioSource::mute, &AudioSource::set_mute);
  c.Property("isPlaying", &AudioSource::isPlaying);
  c.Property("time", &AudioSource::time);
  c.Method("Play", &AudioSource::Play);
  c.Method("Pause", &AudioSource::Pause);
  c.Method("UnPause", &AudioSource::UnPause);
  c.Method("Stop", &AudioSource::Stop);
}

}  // namespace engine
