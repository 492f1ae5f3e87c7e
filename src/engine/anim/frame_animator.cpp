/*
 * Plays frame clips by keeping a running time and letting the clip binding write the sprite for
 * it. Play looks a clip up, binds it to the object and shows time 0; Update then advances the time
 * and shows again. While looping the time grows without wrapping, and ShownTime folds it into the
 * clip for both the drawing and the frame index.
 */
#include "engine/anim/frame_animator.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

ENGINE_DEFINE_TYPE(FrameAnimator, "engine.FrameAnimator")

bool FrameAnimator::AddClip(const std::string& name, std::vector<std::shared_ptr<Sprite>> sprites,
                            const std::vector<float>& durations) {
  bool ok = !name.empty() && !sprites.empty() && sprites.size() == durations.size();
  double total = 0;
  for (float d : durations) {
    ok = ok && d > 0 && d <= AnimationClip::kMaxLength;
    total += d;
  }
  if (!ok || total > AnimationClip::kMaxLength) {
    Log::WarningF("FrameAnimator on '{}': clip '{}' needs as many sprites as durations, each above 0 s",
                  this->name(), name);
    return false;
  }
  auto clip = std::make_shared<AnimationClip>();
  clip->set_name(name);
  clip->sprites.push_back(FrameTrack(std::move(sprites), durations, &clip->length));
  // A clip added earlier under this name is replaced; if it is playing, clip_ still owns it and
  // the play goes on.
  std::erase_if(added_, [&](const auto& c) { return c->name() == name; });
  added_.push_back(std::move(clip));
  return true;
}

std::shared_ptr<AnimationClip> FrameAnimator::Find(const std::string& name) const {
  // Added clips are searched first, so they hide a template clip of the same name.
  for (const auto* list : {&added_, &clips})
    for (const auto& c : *list)
      if (c && c->name() == name) return c;
  return nullptr;
}

float FrameAnimator::GetDuration(const std::string& name) const {
  auto c = Find(name);
  return c ? c->length : 0;
}

bool FrameAnimator::Play(const std::string& name, bool loop) {
  auto c = Find(name);
  if (!c) {
    Log::WarningF("FrameAnimator on '{}': no clip '{}'", this->name(), name);
    return false;
  }
  // Nothing is changed before this point, so an unknown name leaves the current play running.
  clip_ = c;
  current_ = name;
  loop_ = loop;
  playing_ = true;
  time_ = 0;
  binding_.Bind(clip_, gameObject());
  Show();
  return true;
}

// Needs clip_ to be set. With a length of 2 s, a time of 5 s shows 1 when looping and 2 otherwise.
float FrameAnimator::ShownTime() const {
  // Played by this component's flag, not the asset's wrap mode.
  if (loop_ && clip_->length > 0) return static_cast<float>(std::fmod(time_, double(clip_->length)));
  return static_cast<float>(std::min<double>(time_, clip_->length));
}

int FrameAnimator::frame() const {
  if (!clip_ || clip_->sprites.empty()) return 0;
  return static_cast<int>(SpriteKeyAt(clip_->sprites.front(), ShownTime()));
}

void FrameAnimator::Show() {
  if (clip_) binding_.Apply(ShownTime());
}

void FrameAnimator::Awake() {
  if (!defaultClip.empty()) Play(defaultClip, true);
}

void FrameAnimator::Update() {
  if (!playing_ || !clip_) return;
  time_ += world().time().deltaTime * speed;
  // A negative speed runs back to the start and stays there, even when looping.
  if (time_ < 0) time_ = 0;
  if (!loop_ && time_ >= clip_->length) {
    // Clamped before Show, so the last update draws the clip's end.
    time_ = clip_->length;
    playing_ = false;
  }
  Show();
}

void FrameAnimator::Reflect(ClassBuilder<FrameAnimator>& c) {
  c.Field("clips", &FrameAnimator::clips);
  c.Field("defaultClip", &FrameAnimator::defaultClip);
  c.Field("speed", &FrameAnimator::speed);
  // A method pointer carries no default argument, so the one-argument call, which loops, is
  // registered by itself.
  c.MethodFn("Play", [](FrameAnimator& a, const std::string& name) { return a.Play(name); });
  c.Method("Play", &FrameAnimator::Play);
  c.Method("PlayOnce", &FrameAnimator::PlayOnce);
  c.Method("Stop", &FrameAnimator::Stop);
  c.Method("AddClip", &FrameAnimator::AddClip);
  c.Method("GetDuration", &FrameAnimator::GetDuration);
  c.Property("isPlaying", &FrameAnimator::isPlaying);
  c.Property("currentClip", &FrameAnimator::currentClip);
  c.Property("frame", &FrameAnimator::frame);
  c.Property("duration", &FrameAnimator::duration);
  c.Property("time", &FrameAnimator::time);
}

}  // namespace engine
