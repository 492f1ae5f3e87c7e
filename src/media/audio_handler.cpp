/*
 * Turns an object's appearance, press or click into a sound loaded by name. The triggers all end
 * in Play, which checks the settings and asks the asset manager for the template. The loaded
 * instance comes back through StoreInstance into _audio_ins, possibly after Play has returned, and
 * OnDestroy can remove it from there.
 */
#include "media/audio_handler.h"

#include "assets/asset_manager.h"
#include "engine/core/value_conv.h"
#include "engine/core/world.h"
#include "host/game_facade.h"
#include "host/player_prefs_manager.h"
#include "media/volume_rules.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AudioHandler, "Kelmora.AudioHandler")

namespace {
// Keeps the instance a load delivers, while the handler is alive.
class StoreInstance : public engine::Callable {
 public:
  explicit StoreInstance(AudioHandler* h) : handler_(h) {}
  engine::Value Call(std::span<const engine::Value> args) override {
    if (auto* h = handler_.get(); h && !args.empty())
      h->_audio_ins = engine::FromValue<engine::GameObject*>(args[0]);
    return {};
  }

 private:
  // A handle and not a raw pointer, since the load can outlive the handler.
  engine::Handle<AudioHandler> handler_;
};
}  // namespace

// Arms Update again, so an object that is disabled and then enabled plays once more.
void AudioHandler::OnEnable() { _NotPlayed = true; }

void AudioHandler::Update() {
  if (PlayOnAwake && _NotPlayed) Play();
}

void AudioHandler::OnPointerDown(engine::PointerEventData&) {
  if (!PlayOnAwake) Play();
}

void AudioHandler::OnPointerClick(engine::PointerEventData&) {
  // World objects are clicked through their collider; UI elements play on the press instead.
  if (SpriteReact && GetComponent<engine::Collider2D>()) Play();
}

void AudioHandler::Play() {
  // Cleared before the checks, so an attempt counts even when it is turned down. With the sound
  // switched off, Update would otherwise try again every frame and the sound would start late,
  // whenever the player switched it on.
  _NotPlayed = false;
  auto* prefs = CurrentPrefs();
  auto* facade = GameFacade::Instance();
  auto* assets = facade ? facade->GetAssetManager() : nullptr;
  if (!prefs || !prefs->SoundSwitch || !Audio || !assets) return;
  assets->LoadAsync(kRoute + Audio->name(), std::make_shared<StoreInstance>(this));
}

void AudioHandler::OnDestroy() {
  // The handle is empty when no load has delivered an instance.
  if (CloseWhenDestroy && _audio_ins) world().Destroy(_audio_ins.get());
}

void AudioHandler::Reflect(engine::ClassBuilder<AudioHandler>& c) {
  c.Field("PlayOnAwake", &AudioHandler::PlayOnAwake);
  c.Field("SpriteReact", &AudioHandler::SpriteReact);
  c.Field("UIReact", &AudioHandler::UIReact);
  c.Field("Audio", &AudioHandler::Audio);
  c.Field("_audio_ins", &AudioHandler::_audio_ins);
  c.Field("CloseWhenDestroy", &AudioHandler::CloseWhenDestroy);
  c.Field("MarkedAsInPool", &AudioHandler::MarkedAsInPool);
  c.Field("_NotPlayed", &AudioHandler::_NotPlayed);
  c.Method("Play", &AudioHandler::Play);
}

}  // namespace Kelmora
