#pragma once
// Tracks of animations played on a skeleton: each track has a current entry, entries queued to
// follow it, and the entries it is still mixing out of. Higher tracks are applied over lower ones.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton.h"

namespace engine::skel {

struct TrackEntry {
  const Animation* animation = nullptr;
  int track = 0;
  bool loop = false;
  float delay = 0;       // queued entries: starts when the previous one reaches this track time
  float trackTime = 0;   // seconds played, scaled by timeScale
  float trackLast = -1;  // trackTime at the last apply (-1: never applied)
  float timeScale = 1;
  float alpha = 1;
  float mixTime = 0, mixDuration = 0;
  std::shared_ptr<TrackEntry> mixingFrom, next;
  float AnimationTime() const;  // trackTime within the animation (wrapped when looping)
  float Duration() const { return animation ? animation->duration : 0; }
  // How far the mix into this entry has come, 0 to 1 (1 when not mixing).
  float MixWeight() const;
};

enum class TrackEventType { Start, Interrupt, End, Complete, Event };

struct TrackNotice {
  TrackEventType type;
  std::shared_ptr<TrackEntry> entry;
  const Event* event = nullptr;
};

class AnimationState {
 public:
  static constexpr int kMaxTracks = 64;
  explicit AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

  // Null (and nothing changes) when the skeleton has no such animation or the track is out of range.
  std::shared_ptr<TrackEntry> SetAnimation(int track, const std::string& name, bool loop);
  // Queued after the last entry of the track; `delay` <= 0 counts back from its end, less the mix.
  std::shared_ptr<TrackEntry> AddAnimation(int track, const std::string& name, bool loop, float delay);
  void ClearTrack(int track);
  void ClearTracks();
  std::shared_ptr<TrackEntry> GetCurrent(int track) const;
  const std::vector<std::shared_ptr<TrackEntry>>& tracks() const { return tracks_; }

  void Update(float dt);
  // Sets the skeleton to its setup pose and applies every track; fires events and completions.
  void Apply(Skeleton& skeleton);

  float timeScale = 1;
  // Called for start, interrupt, end, complete and event notices, after the state has changed.
  std::function<void(const TrackNotice&)> listener;

 private:
  void SetCurrent(int track, std::shared_ptr<TrackEntry> entry);
  void EndChain(const std::shared_ptr<TrackEntry>& entry);
  void UpdateMixingFrom(TrackEntry& to, float dt);
  void ApplyEntry(TrackEntry& e, Skeleton& sk, const Animation* next, float next_mix, float alpha);
  void FireKeyed(const std::shared_ptr<TrackEntry>& e);
  void Notify(TrackEventType type, const std::shared_ptr<TrackEntry>& e, const Event* ev = nullptr);
  void Drain();
  std::shared_ptr<const SkeletonData> data_;
  std::vector<std::shared_ptr<TrackEntry>> tracks_;
  std::vector<TrackNotice> queue_;
  bool draining_ = false;
};

}  // namespace engine::skel
