/*
 * Creates the ISDKApi implementation when it is first needed and drives the SDK once per frame.
 * The choice rests on the UseSDK constant and the running platform, so the facade's constants have
 * to be in place before the first request.
 */
#include "platform/platform_manager.h"

#include "engine/core/application.h"
#include "engine/core/input.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "sdk/channel_sdk.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(PlatformManager, "Kelmora.PlatformManager")

bool PlatformManager::UseSDK() const {
  // A missing facade or missing constants count as "no SDK" and are not an error.
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  return consts && consts->UseSDK;
}

ISDKApi* PlatformManager::CurrentPlatform() {
  if (_platform) return _platform.get();
  auto platform = engine::Application::platform();
  // Android with UseSDK false gets the editor variant, and keeps it even if the flag turns true
  // later, because _platform is not chosen again.
  if (UseSDK() && platform == engine::RuntimePlatform::IPhonePlayer)
    _platform = std::make_unique<IosPlatformNanager>();
  else if (UseSDK() && platform == engine::RuntimePlatform::Android)
    _platform = std::make_unique<AndroidPlatformManager>();
  else
    _platform = std::make_unique<EditorPlatformManager>();
  return _platform.get();
}

void PlatformManager::ForceExit() { engine::Application::Quit(); }

void PlatformManager::Update() {
  // Delivery comes before the key check, so an exit request already sees what this frame's
  // callbacks changed.
  sdk::ChannelSdk::Instance().Deliver();
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) CurrentPlatform()->OnGameExit();
}

void PlatformManager::Reflect(engine::ClassBuilder<PlatformManager>& c) {
  c.Method("UseSDK", &PlatformManager::UseSDK);
  c.Method("OnAccountLogin", &PlatformManager::OnAccountLogin);
  c.Method("OnAccountLogout", &PlatformManager::OnAccountLogout);
  c.Method("OnGameExit", &PlatformManager::OnGameExit);
  c.Method("GetRealnameInfo", &PlatformManager::GetRealnameInfo);
  c.Method("EnterRealName", &PlatformManager::EnterRealName);
  c.Method("OnCreateRole", &PlatformManager::OnCreateRole);
  c.Method("OnEnterGame", &PlatformManager::OnEnterGame);
  c.Method("OnUpdateRole", &PlatformManager::OnUpdateRole);
  c.Method("OpenToolBar", &PlatformManager::OpenToolBar);
  c.Method("GetDeviceID", &PlatformManager::GetDeviceID);
  c.Method("ForceExit", &PlatformManager::ForceExit);
  c.Method("OnReponseGameExit", &PlatformManager::OnReponseGameExit);
  c.Method("OnIOSInit", &PlatformManager::OnIOSInit);
}

}  // namespace Kelmora
