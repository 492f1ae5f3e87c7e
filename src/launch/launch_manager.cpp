/*
 * Picks one of three starts and carries the release start from the Check scene through consent to
 * NORMAL_HOT_FIX. The release steps are coroutines awaited in turn, so each begins only after the
 * one before it has finished. They wait on IsUserAgree, IsPrivacyAgree and isSDKInited, which
 * other code sets between frames; nothing here clears them, so a rerun passes at once through
 * waits already met. A restart asked for through NeedRetry begins in the next Update.
 */
#include "launch/launch_manager.h"

#include "assets/bundle_manager.h"
#include "engine/assets/builtin_resources.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "engine/store/prefs_store.h"
#include "host/build_settings.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"
#include "host/start_options.h"
#include "launch/channel_info.h"
#include "launch/hot_fix_downloader.h"
#include "launch/launcher_window.h"
#include "platform/event_handle.h"
#include "sdk/analytics_sdk.h"
#include "sdk/channel_sdk.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LaunchManager, "Kelmora.LaunchManager")

namespace {

constexpr const char* kUserAgreed = "USER_AGREED";
constexpr const char* kPrivacyAgreed = "PRIVACY_AGREED";

bool OnAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

ConstManager* Consts() {
  auto* facade = GameFacade::Instance();
  return facade ? facade->GetConstManager() : nullptr;
}

}  // namespace

LaunchManager::LaunchManager()
    : _BundleDownloader(std::make_unique<HotFixDownloader>()),
      _LuaFileDownloader(std::make_unique<HotFixDownloader>()) {}
// Defaulted here because unique_ptr needs the full HotFixDownloader to delete it, and the header
// only forward-declares that class.
LaunchManager::~LaunchManager() = default;

// bundles_dir counts only together with LoadFromBundle. With both set, the bundles are loaded and
// the development start follows; with LoadFromBundle alone, the release sequence runs; with
// LoadFromBundle off, a given folder is ignored.
void LaunchManager::Launch() {
  auto* consts = Consts();
  if (consts && consts->LoadFromBundle && !StartOptions::Current().bundles_dir.empty())
    StartCoroutine(BundleDevelopmentStart());
  else if (consts && consts->LoadFromBundle)
    StartCoroutine(LaunchProcess());
  else
    DevelopmentStart();
}

void LaunchManager::DevelopmentStart() {
  auto* facade = GameFacade::Instance();
  auto* consts = facade->GetConstManager();
  sdk::AnalyticsSdk::Instance().Init(BuildSettings::Current().analytics_client_id, "editor",
                                     consts ? consts->Version : "", true);
  if (auto* lua = facade->GetLuaManager()) lua->InitStart();
}

engine::Task LaunchManager::BundleDevelopmentStart() {
  auto* bundles = GameFacade::Instance()->GetBundleManager();
  engine::Log::Info("Development start with bundles from " + StartOptions::Current().bundles_dir);
  co_await bundles->LoadSearcher();
  bundles->Init();
  DevelopmentStart();
}

void LaunchManager::Retry() {
  auto* facade = GameFacade::Instance();
  LaunchManager* launch = facade ? facade->GetLaunchManager() : this;
  (launch ? launch : this)->StartCoroutine(LaunchProcess());
}

void LaunchManager::Update() {
  if (!NeedRetry) return;
  // Cleared before the restart, so one request starts one run and a request raised by that run is
  // kept for the next frame.
  NeedRetry = false;
  Retry();
}

LauncherWindow* LaunchManager::launcher() const { return _LauncherUI.get(); }
InitUserAgreeWindow* LaunchManager::user_window() const { return _UserUI.get(); }
InitPrivacyWindow* LaunchManager::privacy_window() const { return _PrivacyUI.get(); }

void LaunchManager::HardUpdate() {
  int channel = sdk::ChannelSdk::Instance().ChannelType();
  if (auto url = ChannelInfo::Instance().MarketURL(channel)) ExternalLinkUtility::OpenUrl(*url);
  engine::Log::Info("== HARD UPDATE ==");
}

void LaunchManager::Dispose() {
  if (_LauncherUI) world().Destroy(_LauncherUI->gameObject());
  // An emptied handle makes launcher() return null and tells a later LaunchProcess that there is
  // no window to keep.
  _LauncherUI = {};
}

namespace {

// Builds a window template under "BOTTOM" (or at the root when the scene has none).
template <typename W>
W* AttachUnderBottom(engine::World& world, const char* template_path) {
  engine::GameObject* bottom = world.Find("BOTTOM");
  engine::GameObject* go = engine::BuiltinResources::Instantiate(world, template_path);
  if (bottom) go->transform()->SetParent(bottom->transform(), false);
  return go->GetComponent<W>();
}

}  // namespace

engine::Task LaunchManager::LaunchProcess() {
  co_await engine::NextFrame();
  // A restart keeps the launcher window across the new start scene.
  engine::GameObject* kept = _LauncherUI ? _LauncherUI->gameObject() : nullptr;
  if (kept) {
    // Detached first, since a window still under a scene object would go down with that object
    // when the scene is replaced.
    kept->transform()->SetParent(nullptr, false);
    kept->set_dont_destroy_on_load(true);
  }
  engine::SceneData::LoadScene(world(), *engine::BuiltinResources::Find("Check"));
  // The handle is tested again because kept is a raw pointer, which would dangle if the load had
  // destroyed the window.
  if (kept && _LauncherUI) kept->set_dont_destroy_on_load(false);
  co_await engine::NextFrame();
  engine::Log::Info("INTO CHECK USER BEGINs");
  co_await CheckUser();
  engine::Log::Info("INTO CHECK PRIVACY BEGINs");
  co_await CheckPrivacy();
  engine::Log::Info("INTO CHECK PRIVACY FINISH");
  co_await NORMAL_HOT_FIX();
}

engine::Task LaunchManager::CheckUser() {
  // Off Android the step passes after one frame and leaves both IsUserAgree and the stored key
  // untouched.
  if (!OnAndroid()) {
    co_await engine::NextFrame();
    co_return;
  }
  if (engine::PlayerPrefs::GetInt(kUserAgreed) == 1) {
    IsUserAgree = true;
    co_await engine::NextFrame();
    co_return;
  }
  if (!_UserUI) _UserUI = AttachUnderBottom<InitUserAgreeWindow>(world(), "Static/InitUserAgreeWindow");
  // CheckUserAgree(false) changes nothing, so after a refusal the window stays and the launch goes
  // on waiting here.
  co_await engine::WaitUntil([this] { return IsUserAgree; });
  if (_UserUI) world().Destroy(_UserUI->gameObject());
  _UserUI = {};
  // Stored only after the wait, so quitting with the window open means the question comes again at
  // the next launch.
  engine::PlayerPrefs::SetInt(kUserAgreed, 1);
}

engine::Task LaunchManager::CheckPrivacy() {
  if (OnAndroid()) {
    if (engine::PlayerPrefs::GetInt(kPrivacyAgreed) != 1) {
      if (!_PrivacyUI)
        _PrivacyUI = AttachUnderBottom<InitPrivacyWindow>(world(), "Static/InitPrivacyPolicyWindow");
      co_await engine::WaitUntil([this] { return IsPrivacyAgree; });
      if (_PrivacyUI) world().Destroy(_PrivacyUI->gameObject());
      _PrivacyUI = {};
      engine::PlayerPrefs::SetInt(kPrivacyAgreed, 1);
    } else {
      // Reached only when the consent is already stored, never while it is still being asked for.
      EventHandle::GrandPermissions();
    }
  }
  // Stands outside the Android branch, so on every platform the hot fix waits for the SDK.
  co_await engine::WaitUntil([this] { return isSDKInited; });
}

void LaunchManager::OnApplicationQuit() {
  _BundleDownloader->Clear();
  _LuaFileDownloader->Clear();
}

}  // namespace Kelmora
