/*
 * Carries the scripts' requests to the channel SDK on phones and answers them with script events
 * elsewhere. The phone variants share MobilePlatformManager; each role report there passes through
 * Role(), which packs loose strings into the one record the SDK calls take. EditorPlatformManager
 * does not touch the SDK: login, logout and exit each become an event at once.
 */
#include "platform/sdk_api.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "host/event_manager.h"
#include "sdk/channel_sdk.h"

namespace Kelmora {
namespace {

sdk::ChannelSdk& ChannelSdkOfProcess() { return sdk::ChannelSdk::Instance(); }

// All seven parameters are strings, so a swapped pair still compiles; keep the order of role id
// and name, server id and name, balance, level, creation time. Fields the scripts give no value
// for get fixed fillers below: "1" for ids and numbers, "无" (none) for names and lists.
sdk::RoleRecord Role(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                     const std::string& serverName, const std::string& balance, const std::string& level,
                     const std::string& createtime) {
  sdk::RoleRecord r;
  r.serverName = serverName;
  r.serverId = serverID;
  r.roleName = roleName;
  r.roleId = roleID;
  r.balance = balance;
  r.roleLevel = level;
  r.createTime = createtime;
  r.vipLevel = "1";
  r.partyName = "无";
  r.gender = "男";
  r.power = r.partyId = r.professionId = r.partyRoleId = "1";
  r.profession = r.partyRoleName = r.friendList = "无";
  return r;
}

void GameExit() {
  // Either the SDK's own dialog opens or the scripts get GAME_EXIT, not both, so the player is not
  // asked twice.
  if (ChannelSdkOfProcess().HasExitDialog())
    ChannelSdkOfProcess().ShowExitDialog();
  else
    EventManager::Send("GAME_EXIT");
}

}  // namespace

void MobilePlatformManager::OnAccountLogin() { ChannelSdkOfProcess().Login(); }
void MobilePlatformManager::OnAccountLogout() { ChannelSdkOfProcess().Logout(); }
void MobilePlatformManager::OnGameExit() { GameExit(); }

void MobilePlatformManager::OnCreateRole(const std::string& roleID, const std::string& roleName,
                                         const std::string& serverID, const std::string& serverName,
                                         const std::string& createtime) {
  // Scripts pass no balance or level for a new role, so it is reported with balance "0" and level
  // "1".
  ChannelSdkOfProcess().RoleCreated(Role(roleID, roleName, serverID, serverName, "0", "1", createtime));
}

void MobilePlatformManager::OnUpdateRole(const std::string& roleID, const std::string& roleName,
                                         const std::string& serverID, const std::string& serverName,
                                         const std::string& roleBalance, const std::string& roleLevel,
                                         const std::string& createtime) {
  ChannelSdkOfProcess().RoleUpdated(Role(roleID, roleName, serverID, serverName, roleBalance, roleLevel, createtime));
}

void MobilePlatformManager::ReportEnterGame(const std::string& roleID, const std::string& roleName,
                                            const std::string& serverID, const std::string& serverName,
                                            const std::string& roleBalance, const std::string& roleLevel,
                                            const std::string& createtime) {
  // The common last step of both phones' OnEnterGame.
  ChannelSdkOfProcess().GameEntered(Role(roleID, roleName, serverID, serverName, roleBalance, roleLevel, createtime));
}

std::string MobilePlatformManager::GetDeviceUUID() { return engine::Application::deviceModel(); }

void MobilePlatformManager::OpenToolBar(bool flag) {
  if (flag)
    ChannelSdkOfProcess().ShowToolbar(sdk::ChannelSdk::kToolbarBottomLeft);
  else
    ChannelSdkOfProcess().HideToolbar();
}

// Nothing is returned to the caller. The real-name events scripts can wait for,
// ACCOUNT_REALNAME_SUC and ACCOUNT_REALNAME_FAIL, are sent by EventHandle when the SDK calls its
// listener.
void MobilePlatformManager::GetRealnameInfo() {
  engine::Log::Info("测试输出 GetRealnameInfo");
  ChannelSdkOfProcess().RealNameInfo();
}

void MobilePlatformManager::EnterRealName() {
  engine::Log::Info("测试输出 EnterRealName");
  ChannelSdkOfProcess().RealNameEntry();
}

void AndroidPlatformManager::OnEnterGame(const std::string& roleID, const std::string& roleName,
                                         const std::string& serverID, const std::string& serverName,
                                         const std::string& roleBalance, const std::string& roleLevel,
                                         const std::string& createtime) {
  engine::Log::Info("测试输出 OnEnterGame");
  // The real-name registration is called before the role is reported as entered; the iOS variant
  // sends the report alone.
  ChannelSdkOfProcess().CallFunction(sdk::ChannelSdk::kFunctionRealNameRegister);
  ReportEnterGame(roleID, roleName, serverID, serverName, roleBalance, roleLevel, createtime);
}

void IosPlatformNanager::OnEnterGame(const std::string& roleID, const std::string& roleName,
                                     const std::string& serverID, const std::string& serverName,
                                     const std::string& roleBalance, const std::string& roleLevel,
                                     const std::string& createtime) {
  ReportEnterGame(roleID, roleName, serverID, serverName, roleBalance, roleLevel, createtime);
}

void EditorPlatformManager::OnAccountLogin() { EventManager::Send("SHOW_DEFAULT_LOGIN"); }
// The same event that EventHandle sends after an SDK logout, so one script handler serves both
// cases. GAME_EXIT below likewise matches what phones send when the SDK has no exit dialog.
void EditorPlatformManager::OnAccountLogout() { EventManager::Send("ACCOUNT_SDKLOGOUT"); }
void EditorPlatformManager::OnGameExit() { EventManager::Send("GAME_EXIT"); }
std::string EditorPlatformManager::GetDeviceUUID() { return engine::Application::deviceModel(); }

}  // namespace Kelmora
