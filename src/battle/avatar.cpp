/*
 * Animates a character made of two child objects, sprite and sub_sprite, and changes how they are
 * drawn. AnimationController::Awake finds the children and links the two components to each other,
 * so the other calls rely on it having run. FrameAnimation chooses between two playback paths:
 * named frame clips, or track 0 of a skeleton. Tints go through AvatarController::Turn, which
 * pauses or resumes the linked controller and then switches an effect component on both children.
 */
#include "battle/avatar.h"

#include "battle/avatar_fx.h"
#include "battle/battle_util.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AnimationController, "Kelmora.AnimationController")
ENGINE_DEFINE_TYPE(AvatarController, "Kelmora.AvatarController")

namespace {
engine::SpriteRenderer* RendererOf(const engine::Handle<engine::GameObject>& go) {
  return go ? go->GetComponent<engine::SpriteRenderer>() : nullptr;
}

// Plays a frame clip once or looping; false when the animator lacks it.
bool PlayFrames(engine::Animation* a, const std::string& name, bool loop) {
  if (!a) return false;
  auto* state = a->GetState(name);
  if (!state) return false;
  state->loop = loop;
  // Rewinding makes a repeated request for the same clip start again from the beginning.
  state->time = 0;
  return a->Play(name);
}
}  // namespace

void AnimationController::Awake() {
  auto* sprite = battle::ChildNamed(gameObject(), "sprite");
  auto* sub = battle::ChildNamed(gameObject(), "sub_sprite");
  pivot = battle::ChildNamed(gameObject(), "pivot");
  sprite_ = sprite;
  // Inside this class the field AvatarController hides the type of the same name, hence the
  // Kelmora:: qualifier.
  auto* avatar = GetComponent<Kelmora::AvatarController>();
  if (!avatar) avatar = gameObject()->AddComponent<Kelmora::AvatarController>();
  AvatarController = avatar;
  avatar->AnimationCntroller = this;
  avatar->sprite = sprite;
  avatar->sub_sprite = sub;
  // FrameAnimation must have its final value by now, because only the matching pair of handles is
  // filled in.
  if (FrameAnimation) {
    fa = sprite ? sprite->GetComponent<engine::Animation>() : nullptr;
    sub_fa = sub ? sub->GetComponent<engine::Animation>() : nullptr;
  } else {
    sa = SkeletonComponent(sprite);
    sub_sa = SkeletonComponent(sub);
  }
}

// Looks under the pivot child only; a missing child or name gives null, which HasPivot reports as
// false.
engine::GameObject* AnimationController::GetPivot(const std::string& name) const {
  if (!pivot) return nullptr;
  auto* t = pivot->transform()->Find(name);
  return t ? t->gameObject() : nullptr;
}

engine::Transform* AnimationController::GetBonePivot(const std::string& name) const {
  return sprite_ ? sprite_->transform()->Find(name) : nullptr;
}

void AnimationController::SetTimeScale(float s) {
  // Frame animators keep running: in that mode a pause only blocks new Play calls through
  // PauseFlag.
  if (FrameAnimation) return;
  for (auto* c : {sa.get(), sub_sa.get()})
    if (auto* sk = AsSkeleton(c)) sk->SetTrackTimeScale(0, s);
}

void AnimationController::Pause() {
  PauseFlag = true;
  SetTimeScale(0);
}

void AnimationController::Resume() {
  PauseFlag = false;
  SetTimeScale(1);
}

// Returns the clip's length for a one-shot skeletal animation, but kShortDuration for a looping
// one, which has no end. Frame clips report their length whether or not they loop, and 0 when the
// main animator lacks the clip.
float AnimationController::Play(const std::string& name, bool loop) {
  if (PauseFlag) return kShortDuration;
  if (FrameAnimation) {
    PlayFrames(fa.get(), name, loop);
    PlayFrames(sub_fa.get(), name, loop);
    auto* state = fa ? fa->GetState(name) : nullptr;
    return state ? state->length : 0.0f;
  }
  auto* skeleton = AsSkeleton(sa.get());
  if (!skeleton) return kShortDuration;
  std::string found;
  // When the main skeleton lacks the name, neither skeleton is given a new animation; only the
  // returned length then comes from "wait" (tried first in battle) or "idle". A missing one-shot
  // name with an idle of length 2 returns 2.
  if (skeleton->HasAnimation(name)) {
    skeleton->SetAnimation(0, name, loop);
    if (auto* sub = AsSkeleton(sub_sa.get())) sub->SetAnimation(0, name, loop);
    found = name;
  } else if (IsInBattle && skeleton->HasAnimation("wait")) {
    found = "wait";
  } else if (skeleton->HasAnimation("idle")) {
    found = "idle";
  }
  if (loop || found.empty()) return kShortDuration;
  return skeleton->AnimationDuration(found);
}

void AnimationController::Stop() {
  // A skeletal animation is not affected by Stop; it is held with Pause or replaced by another
  // Play.
  if (!FrameAnimation) return;
  if (fa) fa->Stop();
  if (sub_fa) sub_fa->Stop();
}

void AnimationController::Reflect(engine::ClassBuilder<AnimationController>& c) {
  c.Field("pivot", &AnimationController::pivot);
  c.Field("sa", &AnimationController::sa);
  c.Field("sub_sa", &AnimationController::sub_sa);
  c.Field("fa", &AnimationController::fa);
  c.Field("sub_fa", &AnimationController::sub_fa);
  c.Field("FrameAnimation", &AnimationController::FrameAnimation);
  c.Field("AvatarController", &AnimationController::AvatarController);
  c.Field("PauseFlag", &AnimationController::PauseFlag);
  c.Field("IsInBattle", &AnimationController::IsInBattle);
  c.Method("GetPivot", &AnimationController::GetPivot);
  c.Method("HasPivot", &AnimationController::HasPivot);
  c.Method("Pause", &AnimationController::Pause);
  c.Method("Resume", &AnimationController::Resume);
  c.Method("GetBonePivot", &AnimationController::GetBonePivot);
  c.Method("Play", &AnimationController::Play);
  c.Method("Stop", &AnimationController::Stop);
}

void AvatarController::Pause(bool flag) {
  if (!AnimationCntroller) return;
  if (flag)
    AnimationCntroller->Pause();
  else
    AnimationCntroller->Resume();
}

// An order set during a highlight lasts only until HighLight(false), which writes
// origin_layer_order back.
void AvatarController::SetOrder(int order) {
  for (auto* r : {RendererOf(sprite), RendererOf(sub_sprite)})
    if (r) r->sortingOrder = order;
}

void AvatarController::HighLight(bool flag) {
  for (auto* r : {RendererOf(sprite), RendererOf(sub_sprite)}) {
    if (!r) continue;
    if (flag) {
      // Both values are read before the assignments below replace them; the else branch depends on
      // the saved order.
      origin_layer_id = r->sortingLayerID();
      origin_layer_order = r->sortingOrder;
      r->sortingLayerName = "Card";
      r->sortingOrder = kHighlightOrder;
    } else {
      r->sortingLayerName = "Default";
      r->sortingOrder = origin_layer_order;
    }
  }
}

// Shared body of the tints; Fx needs Activate and DeActivate taking a duration. The template can
// be defined here because the calls that instantiate it follow in the same file.
template <typename Fx>
void AvatarController::Turn(bool flag, float duration) {
  // Turning a tint on freezes the animation and turning it off resumes it, so Play starts nothing
  // in between.
  Pause(flag);
  for (engine::GameObject* go : {sprite.get(), sub_sprite.get()}) {
    if (!go) continue;
    auto* fx = go->template GetComponent<Fx>();
    // The effect is added on first use, even for a request to turn it off. The calls below write
    // through a block created in the effect's Awake, so Awake must have run by the time
    // AddComponent returns.
    if (!fx) fx = go->template AddComponent<Fx>();
    if (flag)
      fx->Activate(duration);
    else
      fx->DeActivate(duration);
  }
}

void AvatarController::TurnGold(bool flag, float duration) { Turn<AvatarGoldFX>(flag, duration); }
void AvatarController::TurnUnreal(bool flag, float duration) { Turn<AvatarUnrealFX>(flag, duration); }
void AvatarController::TurnWhite(bool flag, float duration) { Turn<AvatarWhiteFX>(flag, duration); }

void AvatarController::Reflect(engine::ClassBuilder<AvatarController>& c) {
  c.Field("sprite", &AvatarController::sprite);
  c.Field("sub_sprite", &AvatarController::sub_sprite);
  c.Field("AnimationCntroller", &AvatarController::AnimationCntroller);
  c.Field("origin_layer_id", &AvatarController::origin_layer_id);
  c.Field("origin_layer_order", &AvatarController::origin_layer_order);
  c.Method("Pause", &AvatarController::Pause);
  c.Method("SetOrder", &AvatarController::SetOrder);
  c.Method("HighLight", &AvatarController::HighLight);
  c.Method("TurnGold", &AvatarController::TurnGold);
  c.Method("TurnUnreal", &AvatarController::TurnUnreal);
  c.Method("TurnWhite", &AvatarController::TurnWhite);
}

}  // namespace Kelmora
