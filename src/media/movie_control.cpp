/*
 * Plays one film on a UI image and reports its progress through two flags. The first OnEnable
 * starts Playback, a coroutine that adds the player and its sound source, prepares the film, plays
 * it and waits for the end. Update counts down to the skip button once _IsPrepared is set. A
 * refused name, a failed preparation, a skip and a normal end all leave _IsDone set, so a script
 * polling it is not kept waiting.
 */
#include "media/movie_control.h"

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(MovieControl, "Kelmora.MovieControl")

std::string MovieControl::MoviePath(const std::string& name) {
  std::string path = engine::Application::streamingAssetsPath();
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += "/Movie";
  // Rebuilds the path part by part, taking both slashes as separators, dropping empty and "."
  // parts and refusing "..". For example, "a//./b\c.mp4" ends in "/Movie/a/b/c.mp4", while
  // "a/../b" gives an empty string.
  size_t at = 0;
  bool any = false;
  while (at <= name.size()) {
    // With no separator left, npos is cut down to the size; the last part then ends there and at
    // becomes size + 1, which ends the loop.
    size_t end = std::min(name.find_first_of("/\\", at), name.size());
    std::string part = name.substr(at, end - at);
    if (part == "..") return "";
    if (!part.empty() && part != ".") {
      path += "/" + part;
      any = true;
    }
    at = end + 1;
  }
  // A name without a real part, such as "./", would otherwise yield the folder itself.
  return any ? path : "";
}

void MovieControl::OnEnable() {
  // Enabling the object again must not add a second player or a second listener.
  if (started_) return;
  started_ = true;
  engine::Application::set_runInBackground(true);
  StartCoroutine(Playback());
  if (ForwardBtn) {
    ForwardBtn->gameObject()->SetActive(false);
    ForwardBtn->AddListener([h = engine::Handle<MovieControl>(this)] {
      if (h) h->Skip();
    });
  }
}

void MovieControl::Skip() {
  // Set before Stop, because during preparation it is this flag that ends the wait in Playback and
  // keeps the film from starting.
  _IsDone = true;
  if (videoPlayer) videoPlayer->Stop();
}

void MovieControl::Update() {
  // Preparation time does not count towards the 3.5 seconds before the button appears.
  if (!_IsPrepared) return;
  _ShowSkipTime -= static_cast<float>(world().time().deltaTime);
  if (_ShowSkipTime <= 0 && ForwardBtn && !ForwardBtn->gameObject()->activeSelf())
    ForwardBtn->gameObject()->SetActive(true);
}

engine::Task MovieControl::Playback() {
  auto* player = gameObject()->AddComponent<engine::VideoPlayer>();
  player->playOnAwake = false;
  auto* sound = gameObject()->AddComponent<engine::AudioSource>();
  sound->playOnAwake = false;
  videoPlayer = player;
  audioSource = sound;
  std::string path = MoviePath(VideoURL);
  engine::Log::Error("VIDEO URL " + path);
  if (path.empty()) {
    engine::Log::ErrorF("MovieControl: '{}' is not a film below the \"Movie\" folder", VideoURL);
    _IsDone = true;
    co_return;
  }
  player->url = path;
  player->controlledAudioTrackCount = 1;
  player->EnableAudioTrack(0, true);
  player->SetTargetAudioSource(0, sound);
  player->Prepare();
  // Ends when the film is ready, an error is reported, Skip was called or the player is gone. The
  // handle is tested again after each frame, as the player may be destroyed while the coroutine is
  // suspended.
  while (!_IsDone && videoPlayer && !videoPlayer->isPrepared() && videoPlayer->error().empty())
    co_await engine::NextFrame();
  if (videoPlayer && videoPlayer->isPrepared() && !_IsDone) {
    _IsPrepared = true;
    if (image) image->texture = videoPlayer->texture();
    // The player starts the source its sound track is routed to.
    videoPlayer->Play();
    engine::Log::Info("Playing Video");
    while (videoPlayer && videoPlayer->isPlaying()) co_await engine::NextFrame();
  }
  engine::Log::Info("Done Playing Video");
  _IsDone = true;
}

void MovieControl::Reflect(engine::ClassBuilder<MovieControl>& c) {
  c.Field("VideoURL", &MovieControl::VideoURL);
  c.Field("image", &MovieControl::image);
  c.Field("ForwardBtn", &MovieControl::ForwardBtn);
  c.Field("videoToPlay", &MovieControl::videoToPlay);
  c.Field("videoSource", &MovieControl::videoSource);
  c.Field("videoPlayer", &MovieControl::videoPlayer);
  c.Field("audioSource", &MovieControl::audioSource);
  c.Field("_IsPrepared", &MovieControl::_IsPrepared);
  c.Field("_IsDone", &MovieControl::_IsDone);
  c.Field("_ShowSkipTime", &MovieControl::_ShowSkipTime);
  c.Property("IsPrepared", &MovieControl::IsPrepared);
  c.Property("IsDone", &MovieControl::IsDone);
}

}  // namespace Kelmora
