/*
 * Drives the platform layer with a simulated channel SDK and checks what the scripts would
 * receive. Calls go in through the platform manager or are fired from the SDK; the answers are
 * queued, pass through an EventHandle in the scene when frames run, and end up in a recorder that
 * stands in for the script dispatcher. A test therefore has to run a frame before it looks at SDK
 * answers. The SDK, the input, the application settings and the event manager are shared by the
 * whole process, so the fixture resets them around its tests.
 */
#include <gtest/gtest.h>

#include "engine/assets/builtin_resources.h"
#include "engine/core/application.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/scene/scene_data.h"
#include "host/event_manager.h"
#include "launch/launch_manager.h"
#include "platform/event_handle.h"
#include "platform/platform_manager.h"
#include "sdk/channel_sdk.h"
#include "support/host_fixture.h"
#include "support/recorder.h"

namespace Kelmora {
namespace {

using engine::Application;
using engine::RuntimePlatform;

// Start has to run before the other helpers are used, and may run again within a test to begin
// anew on another platform.
class PlatformTest : public ::testing::Test {
 protected:
  testsupport::HostFixture host;
  // Holds each dispatched event as its list of arguments, with the event name first.
  std::shared_ptr<testsupport::Recorder> events = std::make_shared<testsupport::Recorder>();
  sdk::ChannelSdk& sdk = sdk::ChannelSdk::Instance();

  // With `own_listener` the test places the SDK listener itself; otherwise the scenes bring it.
  void Start(RuntimePlatform platform, bool use_sdk, bool own_listener = true) {
    // Clears what an earlier test or loop pass left in the shared SDK, such as recorded calls and
    // prepared answers.
    sdk.Reset();
    engine::Input::Reset();
    // Set before the host starts, because the platform variant is chosen once and then kept.
    Application::set_platform(platform);
    Application::set_device("Desk Model", "uuid-1");
    engine::ScopedLogCapture quiet;  // the development start finds no scripts
    host.Start({{"UseSDK", use_sdk}});
    // Sends script events to the recorder instead of a real script dispatcher.
    EventManager::instance().SetDispatcherLookup([this]() -> engine::Callback { return events; });
    if (own_listener) host.world->CreateGameObject("SDK")->AddComponent<EventHandle>();
    // Lets the start-up finish. The events it caused are dropped below, so a test sees only what
    // it triggers itself.
    host.Frames(2);
    quiet->Clear();
    events->calls.clear();
  }
  ~PlatformTest() override {
    // The lookup captures this fixture, while the event manager outlives it. It has to be removed
    // here, before the members are destroyed.
    EventManager::instance().SetDispatcherLookup(nullptr);
    Application::set_platform(RuntimePlatform::LinuxPlayer);
    sdk.Reset();
  }
  PlatformManager* pm() { return host.facade()->GetPlatformManager(); }
  // Event names, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& c : events->calls) out.push_back(c[0].AsString());
    return out;
  }
  using V = std::vector<std::string>;
};

// Four calls give three events: entering the game sends none. The SDK's call list must hold no
// Login, so the default login is shown without asking the channel.
TEST_F(PlatformTest, WithoutTheSdkEveryPlatformUsesTheEditorVariant) {
  for (auto platform :
       {RuntimePlatform::LinuxPlayer, RuntimePlatform::Android, RuntimePlatform::IPhonePlayer}) {
    Start(platform, false);
    EXPECT_NE(dynamic_cast<EditorPlatformManager*>(pm()->CurrentPlatform()), nullptr);
    pm()->OnAccountLogin();
    pm()->OnAccountLogout();
    pm()->OnGameExit();
    pm()->OnEnterGame("r", "n", "s", "sn", "0", "1", "t");
    EXPECT_EQ(Names(), (V{"SHOW_DEFAULT_LOGIN", "ACCOUNT_SDKLOGOUT", "GAME_EXIT"}));
    EXPECT_EQ(pm()->GetDeviceID(), "Desk Model");
    EXPECT_EQ(std::count(sdk.calls().begin(), sdk.calls().end(), "Login"), 0);
  }
}

TEST_F(PlatformTest, PhonesWithTheSdkPickTheirVariantAndAndroidAsksForRealNameFirst) {
  struct Case {
    RuntimePlatform platform;
    bool real_name_first;
  } cases[] = {{RuntimePlatform::Android, true}, {RuntimePlatform::IPhonePlayer, false}};
  for (const auto& c : cases) {
    Start(c.platform, true);
    ISDKApi* api = pm()->CurrentPlatform();
    EXPECT_EQ(pm()->CurrentPlatform(), api) << "chosen once";
    if (c.platform == RuntimePlatform::Android)
      EXPECT_NE(dynamic_cast<AndroidPlatformManager*>(api), nullptr);
    else
      EXPECT_NE(dynamic_cast<IosPlatformNanager*>(api), nullptr);
    pm()->OnEnterGame("r1", "n", "s", "sn", "50", "7", "t");
    pm()->OpenToolBar(true);
    EXPECT_TRUE(sdk.toolbar_shown());
    auto& calls = sdk.calls();
    // The list is in call order, so the entry just before the game entry shows whether the other
    // request came first.
    auto entered = std::find(calls.begin(), calls.end(), "GameEntered r1");
    ASSERT_NE(entered, calls.end());
    // The test against begin() has to come first, since there is no entry before the first one.
    bool asked = entered != calls.begin() && *(entered - 1) == "CallFunction 105";
    EXPECT_EQ(asked, c.real_name_first);
    EXPECT_EQ(pm()->GetDeviceID(), "Desk Model");
  }
}

// Follows each kind of SDK answer to its script event, including the number and place of the
// arguments the scripts rely on.
TEST_F(PlatformTest, LoginSwitchAndLogoutBecomeScriptEvents) {
  Start(RuntimePlatform::Android, true);
  engine::ScopedLogCapture log;
  sdk.set_login_user({"u7", "Ann", "secret-token", "hello"});
  pm()->OnAccountLogin();
  host.Frames(1);
  ASSERT_EQ(Names(), (V{"ACCOUNT_SDKLOGIN"}));
  // (event, sender, uid, token, channel, device id)
  ASSERT_EQ(events->calls[0].size(), 6u);
  EXPECT_EQ(events->calls[0][2].AsString(), "u7");
  EXPECT_EQ(events->calls[0][3].AsString(), "secret-token");
  // Only the type of the channel is checked, not its value.
  EXPECT_EQ(events->calls[0][4].kind(), engine::Value::Int);
  EXPECT_EQ(events->calls[0][5].AsString(), "uuid-1");
  EXPECT_TRUE(log->Contains(
      "测试输出 === SDK === title: onLoginSuccess, message: uid: u7 ,username: Ann, msg: hello"));
  EXPECT_TRUE(log->Contains("=== SEND ON LOGIN SUCCESS ===", engine::LogLevel::Error));
  // The token must reach the scripts through the event above but may not show up in any log line.
  for (const auto& e : log->Entries())
    EXPECT_EQ(e.message.find("secret-token"), std::string::npos) << e.message;

  events->calls.clear();
  // Switching accounts is one SDK answer but two events, the logout of the old user and then the
  // login of the new one. The logout carries true as its third value, and this login has five
  // values where the direct one has six.
  sdk.FireSwitchAccount({"u8", "Bob", "t8", ""});
  host.Frames(1);
  ASSERT_EQ(Names(), (V{"ACCOUNT_SDKLOGOUT", "ACCOUNT_SDKLOGIN"}));
  ASSERT_EQ(events->calls[0].size(), 3u);
  EXPECT_TRUE(events->calls[0][2].AsBool());
  EXPECT_EQ(events->calls[1].size(), 5u);

  events->calls.clear();
  // Four different answers are queued before a single frame runs, so the check covers both their
  // names and that their order is kept.
  sdk.set_login_failure("cancelled");
  pm()->OnAccountLogin();
  pm()->OnAccountLogout();
  sdk.set_realname_answer(false, "no id");
  pm()->GetRealnameInfo();
  sdk.FireSucceed("info");
  host.Frames(1);
  EXPECT_EQ(Names(), (V{"ACCOUNT_SDKLOGIN_FAILED", "ACCOUNT_SDKLOGOUT", "ACCOUNT_REALNAME_FAIL",
                        "ACCOUNT_SDK_CALL_INFO"}));
}

TEST_F(PlatformTest, TheStartScenesListenerAnswersLoginsAfterSceneChangesAndLaunchRestarts) {
  // The last argument keeps Start from adding a listener, so the one found below has to come from
  // a scene.
  Start(RuntimePlatform::Android, true, false);
  const nlohmann::json& check = *engine::BuiltinResources::Find("Check");
  const nlohmann::json game = nlohmann::json::parse(R"({"scene": "Town", "objects": [{"name": "Map"}]})");
  engine::SceneData::LoadScene(*host.world, check);  // what the launch does first
  host.Frames(2);
  // This pointer is compared after each step: the same listener has to survive the scene changes,
  // not be replaced by an equal one.
  EventHandle* listener = EventHandle::Current();
  ASSERT_NE(listener, nullptr);
  events->calls.clear();
  struct Step {
    const char* what;
    const nlohmann::json* scene;
    bool login_before_load;  // the answer is still queued when the scene goes
  } steps[] = {{"the scripts' first scene", &game, false},
               {"a login answered across a scene change", &game, true},
               {"a restarted launch", &check, false},
               {"the scripts' scene after the restart", &game, true}};
  for (const auto& step : steps) {
    // Asking before the load leaves the answer waiting while the old scene is torn down. It must
    // still arrive exactly once.
    if (step.login_before_load) pm()->OnAccountLogin();
    engine::SceneData::LoadScene(*host.world, *step.scene);
    if (!step.login_before_load) pm()->OnAccountLogin();
    host.Frames(2);
    EXPECT_EQ(Names(), (V{"ACCOUNT_SDKLOGIN"})) << step.what;
    EXPECT_EQ(EventHandle::Current(), listener) << step.what;
    events->calls.clear();
  }
  // The "Check" scene is loaded twice and brings a listener, so a second one could remain after
  // the restart. That would answer every login twice.
  int handlers = 0;
  for (engine::GameObject* root : host.world->roots())
    if (root->GetComponent<EventHandle>()) ++handlers;
  EXPECT_EQ(handlers, 1);
}

// Two presses before one frame count as a single request, and a press in a later frame counts
// again. Running two frames after the last press shows that it is not repeated.
TEST_F(PlatformTest, BackKeyIsOneExitRequestPerFrameAndTheChannelDialogEndsTheGame) {
  Start(RuntimePlatform::Android, true);
  engine::Input::PressKey(engine::KeyCode::Escape);
  engine::Input::PressKey(engine::KeyCode::Escape);
  host.Frames(1);
  engine::Input::PressKey(engine::KeyCode::Escape);
  host.Frames(2);
  EXPECT_EQ(Names(), (V{"GAME_EXIT", "GAME_EXIT"}));

  // With an exit dialog the channel ends the game itself. The recorder was not cleared, so a count
  // still at two means that no further GAME_EXIT was sent.
  sdk.set_exit_dialog(true);
  pm()->OnGameExit();
  host.Frames(1);
  EXPECT_TRUE(sdk.game_ended());
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(PlatformTest, InitAnswersReachTheLaunchAndOnlySomeChannelsRetry) {
  sdk.Reset();
  auto launch_probe = [&] { return host.facade() ? host.facade()->GetLaunchManager() : nullptr; };
  Start(RuntimePlatform::Android, true);
  EXPECT_TRUE(launch_probe()->isSDKInited);

  struct Case {
    int channel;
    bool retries;
  } cases[] = {{15, true}, {17, true}, {24, true}, {16, false}};
  // All cases run on the one host started above, with a new log capture for each, so the messages
  // of one channel are not counted for the next.
  for (const auto& c : cases) {
    engine::ScopedLogCapture log;
    sdk.set_channel_type(c.channel);
    sdk.FireInitFailed("boom");
    host.Frames(1);
    EXPECT_TRUE(log->Contains("title: onInitFailed, message: msg: boom"));
    EXPECT_EQ(log->Contains("重新初始化 start"), c.retries) << c.channel;
    // Holds for the retrying channels too: a retry may not add a second SDK line to the one for
    // the failure.
    EXPECT_EQ(log->Count("=== SDK ==="), 1u) << c.channel;
  }
  sdk.set_permissions(true);
  // The answer comes back through the queue like the others, so the flag is read only after a
  // frame.
  EventHandle::GrandPermissions();
  host.Frames(1);
  EXPECT_TRUE(launch_probe()->IsPrivacyAgree);
}

// Options are name=value pairs separated by commas.
TEST(ChannelSdkOptions, ConfigureReadsEveryAnswerAndRefusesUnknownOnes) {
  auto& sdk = sdk::ChannelSdk::Instance();
  sdk.Reset();
  sdk.Configure("init=none,channel=1286,uid=42,token=t,exit-dialog=yes");
  EXPECT_EQ(sdk.ChannelType(), 1286);
  EXPECT_TRUE(sdk.HasExitDialog());
  // In order: an unknown value, a channel that is not a number, an unknown name, a name without a
  // value, and a value that is not one of the accepted words.
  for (const char* bad : {"init=maybe", "channel=x", "color=red", "login", "permissions=1"})
    EXPECT_THROW(sdk.Configure(bad), std::invalid_argument) << bad;
  // The SDK is shared by the process, so the settings made here must not reach a later test.
  sdk.Reset();
}

}  // namespace
}  // namespace Kelmora
