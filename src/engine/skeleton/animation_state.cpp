/*
 * Keeps a playback clock per track, crossfades from one animation to another and reports what
 * happens on the way. Update advances the clocks, promotes queued entries and drops finished
 * mixes; Apply then poses the skeleton and compares trackLast with trackTime to find the keyed
 * events passed since the last call. Notices collect in queue_ and reach the listener only in
 * Drain, after the loops over tracks_ are done, so a listener can change tracks without disturbing
 * them.
 */
#include "engine/skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

#include "engine/skeleton/animation_apply.h"

namespace engine::skel {
namespace {
constexpr int64_t kMaxLoopsPerFrame = 100;  // a huge step fires at most this many completions
constexpr int kMaxMixDepth = 8;             // entries mixing out at once on one track
}  // namespace

// A looping 2 second animation at trackTime 5 is read at 1; a non-looping one holds its end while
// trackTime runs on. The d > 0 test keeps fmod from yielding NaN.
float TrackEntry::AnimationTime() const {
  float d = Duration();
  if (loop && d > 0) return std::fmod(trackTime, d);
  return std::min(trackTime, d);
}

float TrackEntry::MixWeight() const {
  if (!mixingFrom || mixDuration <= 0) return 1;
  return std::min(1.0f, mixTime / mixDuration);
}

std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int track) const {
  return track >= 0 && size_t(track) < tracks_.size() ? tracks_[size_t(track)] : nullptr;
}

void AnimationState::Notify(TrackEventType type, const std::shared_ptr<TrackEntry>& e, const Event* ev) {
  queue_.push_back({type, e, ev});
}

// The index loop and the copy matter: a listener may append to queue_, which can move its storage.
// Calls made from a listener get here again and return at once through draining_, leaving their
// notices to the outer loop.
void AnimationState::Drain() {
  if (draining_) return;
  draining_ = true;
  // A listener may set animations; what that queues is delivered in the same loop.
  for (size_t i = 0; i < queue_.size(); ++i) {
    TrackNotice n = queue_[i];
    if (listener) listener(n);
  }
  queue_.clear();
  draining_ = false;
}

// Reports the end of an entry, of the entries it was still mixing out of, and of those queued
// after it.
void AnimationState::EndChain(const std::shared_ptr<TrackEntry>& entry) {
  for (auto e = entry; e; e = e->mixingFrom) Notify(TrackEventType::End, e);
  for (auto e = entry ? entry->next : nullptr; e; e = e->next) Notify(TrackEventType::End, e);
}

void AnimationState::SetCurrent(int track, std::shared_ptr<TrackEntry> entry) {
  if (tracks_.size() <= size_t(track)) tracks_.resize(size_t(track) + 1);
  std::shared_ptr<TrackEntry> old = tracks_[size_t(track)];
  tracks_[size_t(track)] = entry;
  if (old) {
    // A queued entry keeps what was queued after it; anything else queued on the old one goes.
    if (old->next != entry)
      for (auto q = old->next; q; q = q->next) Notify(TrackEventType::End, q);
    // Cut before EndChain(old) can run, which would otherwise report a promoted entry and its
    // followers as ended.
    old->next = nullptr;
    Notify(TrackEventType::Interrupt, old);
    entry->mixDuration = data_->GetMix(old->animation, entry->animation);
    // With no mix time, or when `old` was never applied (trackLast still -1), there is nothing to
    // fade from and the switch is immediate.
    if (entry->mixDuration > 0 && old->trackLast >= 0) {
      entry->mixingFrom = old;
      // Animations set faster than they mix out would nest without end: the oldest go.
      TrackEntry* e = entry.get();
      for (int depth = 0; e->mixingFrom; e = e->mixingFrom.get(), ++depth)
        if (depth == kMaxMixDepth) {
          // Depth 8 is reached at the eighth entry behind the new one; what that one was mixing
          // from ends here with the rest of its chain.
          EndChain(e->mixingFrom);
          e->mixingFrom = nullptr;
          break;
        }
    } else {
      entry->mixDuration = 0;
      EndChain(old);
    }
  }
  Notify(TrackEventType::Start, entry);
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  const Animation* anim = data_->FindAnimation(name);
  if (!anim || track < 0 || track >= kMaxTracks) return nullptr;
  auto e = std::make_shared<TrackEntry>();
  e->animation = anim, e->track = track, e->loop = loop;
  SetCurrent(track, e);
  Drain();
  return e;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, const std::string& name, bool loop,
                                                         float delay) {
  const Animation* anim = data_->FindAnimation(name);
  if (!anim || track < 0 || track >= kMaxTracks) return nullptr;
  std::shared_ptr<TrackEntry> last = GetCurrent(track);
  // On an empty track the animation starts at once and `delay` is not used.
  if (!last) return SetAnimation(track, name, loop);
  while (last->next) last = last->next;
  auto e = std::make_shared<TrackEntry>();
  e->animation = anim, e->track = track, e->loop = loop;
  // The delay counts in the previous entry's track time, from when it becomes current.
  if (delay <= 0) delay = std::max(0.0f, last->Duration() - data_->GetMix(last->animation, anim) + delay);
  // After a 2 second animation with a mix of 0.2, a delay of 0 has become 1.8 here and one of -0.5
  // has become 1.3. No Drain is needed: the Start notice comes when Update promotes the entry.
  e->delay = delay;
  last->next = e;
  return e;
}

void AnimationState::ClearTrack(int track) {
  std::shared_ptr<TrackEntry> e = GetCurrent(track);
  if (!e) return;
  tracks_[size_t(track)] = nullptr;
  EndChain(e);
  Drain();
}

void AnimationState::ClearTracks() {
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (tracks_[i]) {
      EndChain(tracks_[i]);
      tracks_[i] = nullptr;
    }
  // Listeners run after the loop, so an animation they set is not cleared with the rest.
  Drain();
}

// Works from the oldest entry forward. Entries being left keep playing at their own timeScale,
// while mixTime runs on plain dt; once it reaches mixDuration, the chain behind `to` is ended and
// released.
void AnimationState::UpdateMixingFrom(TrackEntry& to, float dt) {
  std::shared_ptr<TrackEntry> from = to.mixingFrom;
  if (!from) return;
  UpdateMixingFrom(*from, dt);
  from->trackTime += dt * from->timeScale;
  to.mixTime += dt;
  if (to.mixTime >= to.mixDuration) {
    to.mixingFrom = nullptr;
    EndChain(from);
  }
}

void AnimationState::Update(float dt) {
  dt *= timeScale;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    std::shared_ptr<TrackEntry> e = tracks_[i];
    if (!e) continue;
    float step = dt * e->timeScale;
    // The overshoot carries into the new entry. With trackTime 1.7, step 0.2 and delay 1.8, 0.1 of
    // track time is left over; at a timeScale of 2 on `e` that is 0.05 seconds, from which the new
    // entry's clock and mix start.
    if (std::shared_ptr<TrackEntry> n = e->next; n && e->trackTime + step >= n->delay) {
      float over = e->trackTime + step - n->delay;
      e->trackTime += step;
      SetCurrent(int(i), n);
      n->trackTime = e->timeScale != 0 ? over / e->timeScale * n->timeScale : 0;
      n->mixTime = e->timeScale != 0 ? over / e->timeScale : 0;
      n->delay = 0;
      // The overshoot alone may outlast the mix, which is then already over.
      if (n->mixingFrom && n->mixTime >= n->mixDuration) {
        n->mixingFrom = nullptr;
        EndChain(e);
      }
      continue;
    }
    e->trackTime += step;
    UpdateMixingFrom(*e, dt);
  }
  Drain();
}

void AnimationState::ApplyEntry(TrackEntry& e, Skeleton& sk, const Animation* next, float next_mix,
                                float alpha) {
  float mix = e.MixWeight();
  if (e.mixingFrom) {
    // The entry being left goes first, at full weight where `e` keys the same properties, and `e`
    // is laid over it: with alpha 1 and mix 0.25, a shared property ends up three quarters old and
    // one quarter new.
    ApplyEntry(*e.mixingFrom, sk, e.animation, mix, 1);
    e.mixingFrom->trackLast = e.mixingFrom->trackTime;
  }
  ApplyAnimation(*e.animation, sk, e.AnimationTime(), alpha * mix, next, next_mix);
}

// Fires what lies after `last` and up to `now`, so an event on the boundary of two steps fires
// once. The initial -1 lets an event at time 0 fire on the first apply. Apply calls this for
// current entries, so those mixing out send no keyed events.
void AnimationState::FireKeyed(const std::shared_ptr<TrackEntry>& e) {
  const Animation& anim = *e->animation;
  float last = e->trackLast, now = e->trackTime, d = anim.duration;
  if (now <= last) return;
  if (!e->loop || d <= 0) {
    for (const Event& ev : anim.events)
      if (ev.time > last && ev.time <= now) Notify(TrackEventType::Event, e, &ev);
    // Only the step that crosses the end completes; trackTime then runs on without a second
    // notice.
    if (last < d && now >= d)
      Notify(TrackEventType::Complete, e);
    else if (d <= 0 && last < 0)
      Notify(TrackEventType::Complete, e);
    return;
  }
  // k numbers the passes the step touches: with d 1, last 0.8 and now 2.1 it runs from 0 to 2,
  // completing at 1 and 2. After a huge step the oldest passes are skipped.
  int64_t k0 = last < 0 ? 0 : int64_t(std::floor(last / d)), k1 = int64_t(std::floor(now / d));
  k0 = std::max(k0, k1 - kMaxLoopsPerFrame);
  for (int64_t k = k0; k <= k1; ++k) {
    if (k > 0 && float(k) * d > last) Notify(TrackEventType::Complete, e);
    for (const Event& ev : anim.events) {
      float t = ev.time + float(k) * d;
      if (t > last && t <= now && ev.time < d) Notify(TrackEventType::Event, e, &ev);
    }
  }
}

void AnimationState::Apply(Skeleton& sk) {
  sk.SetToSetupPose();
  for (size_t i = 0; i < tracks_.size(); ++i) {
    std::shared_ptr<TrackEntry> e = tracks_[i];
    if (!e) continue;
    ApplyEntry(*e, sk, nullptr, 0, i == 0 ? 1 : e->alpha);
    FireKeyed(e);
    // Moved only after FireKeyed, which needs the old value. A second Apply without an Update in
    // between fires no keyed events.
    e->trackLast = e->trackTime;
  }
  Drain();
}

}  // namespace engine::skel
