// Every script-facing member of the host's classes, with the form the scripts use: a later
// change cannot drop or reshape one silently.
#include <gtest/gtest.h>

#include "engine/core/reflection.h"
#include "engine/scene/scene_data.h"
#include "host/crand_utility.h"
#include "host/lua_host_fixture.h"
#include "host/types.h"

namespace {

// Each row of kSurface claims one of these forms, and Actual works out the one the registry really
// has. For a field the form rests on two facts, whether it is static and whether it has a setter.
// Methods are told apart by static and arity, and constants sit in a list of their own.
enum class Form { kMethod, kStatic, kField, kReadOnly, kStaticField, kStaticReadOnly, kConstant };

// One expected member. Type and name are compared as whole strings, so they must match the
// registered spelling exactly, including forms such as GetDviceInfo. A name may take several rows:
// Timer.Cancel is listed as an instance method without arguments and as a static method with one.
struct Member {
  const char* type;
  const char* name;
  Form form;
  // Compared as a plain number, so a row with -1 is met only by a method registered with -1, as
  // for EventManager.SendEvent. Rows for fields and constants leave it at 0, and Actual does not
  // look at it for them.
  int arity = 0;  // methods; -1: any
};

using F = Form;
// clang-format off
const Member kSurface[] = {
    // Registry, start-up settings, entry.
    {"Kelmora.GameFacade", "Instance", F::kStaticReadOnly},
    {"Kelmora.GameFacade", "AddManager", F::kMethod, 1},
    {"Kelmora.GameFacade", "GetManager", F::kMethod, 1},
    {"Kelmora.GameFacade", "InitManagers", F::kMethod, 0},
    {"Kelmora.GameFacade", "InitConst", F::kMethod, 1},
    {"Kelmora.GameFacade", "Entry", F::kField},
    {"Kelmora.GameFacade", "Reboot", F::kField},
    {"Kelmora.GameFacade", "ResourceManager", F::kReadOnly},
    {"Kelmora.GameFacade", "GameLogicManager", F::kReadOnly}, {"Kelmora.GameFacade", "LevelManager", F::kReadOnly},
    {"Kelmora.GameFacade", "ConstManager", F::kReadOnly}, {"Kelmora.GameFacade", "TrackManager", F::kReadOnly},
    {"Kelmora.GameFacade", "AssetManager", F::kReadOnly}, {"Kelmora.GameFacade", "DisplayManager", F::kReadOnly},
    {"Kelmora.GameFacade", "NetManager", F::kReadOnly}, {"Kelmora.GameFacade", "PlayerManager", F::kReadOnly},
    {"Kelmora.GameFacade", "PlatformManager", F::kReadOnly},
    {"Kelmora.ConstManager", "Init", F::kMethod, 1},
    {"Kelmora.ConstManager", "CrashReportVersion", F::kField},
    {"Kelmora.GameConst", "Version", F::kField},
    // Event bus and timers.
    {"Kelmora.EventManager", "instance", F::kStaticReadOnly},
    {"Kelmora.EventManager", "SendEvent", F::kMethod, -1},
    {"Kelmora.EventManager", "EventHandler", F::kStatic, 1},
    {"Kelmora.EventData", "handler", F::kField}, {"Kelmora.EventData", "instance", F::kField},
    {"Kelmora.EventData", "parmSelf", F::kField}, {"Kelmora.EventData", "priority", F::kField},
    {"Kelmora.EventData", "Name", F::kField}, {"Kelmora.EventData", "Clear", F::kMethod, 0},
    {"Kelmora.Timer", "duration", F::kReadOnly}, {"Kelmora.Timer", "isLooped", F::kField},
    {"Kelmora.Timer", "isCompleted", F::kReadOnly}, {"Kelmora.Timer", "usesRealTime", F::kReadOnly},
    {"Kelmora.Timer", "isPaused", F::kReadOnly}, {"Kelmora.Timer", "isCancelled", F::kReadOnly},
    {"Kelmora.Timer", "isDone", F::kReadOnly},
    {"Kelmora.Timer", "Register", F::kStatic, 6},
    {"Kelmora.Timer", "Cancel", F::kMethod, 0}, {"Kelmora.Timer", "Pause", F::kMethod, 0},
    {"Kelmora.Timer", "Resume", F::kMethod, 0},
    {"Kelmora.Timer", "Cancel", F::kStatic, 1}, {"Kelmora.Timer", "Pause", F::kStatic, 1},
    {"Kelmora.Timer", "Resume", F::kStatic, 1},
    {"Kelmora.Timer", "CancelAllRegisteredTimers", F::kStatic, 0},
    {"Kelmora.Timer", "PauseAllRegisteredTimers", F::kStatic, 0},
    {"Kelmora.Timer", "ResumeAllRegisteredTimers", F::kStatic, 0},
    {"Kelmora.Timer", "GetTimeElapsed", F::kMethod, 0}, {"Kelmora.Timer", "GetTimeRemaining", F::kMethod, 0},
    {"Kelmora.Timer", "GetRatioComplete", F::kMethod, 0}, {"Kelmora.Timer", "GetRatioRemaining", F::kMethod, 0},
    {"Kelmora.TimerExtensions", "AttachTimer", F::kStatic, 6},
    // Script-bound behaviours.
    {"Kelmora.LuaWindow", "ItemList", F::kField}, {"Kelmora.LuaWindow", "TypeList", F::kField},
    {"Kelmora.LuaWindow", "ScriptPath", F::kField}, {"Kelmora.LuaWindow", "ScriptName", F::kField},
    {"Kelmora.LuaItems", "ItemList", F::kField}, {"Kelmora.LuaItems", "TypeList", F::kField},
    {"Kelmora.LuaItems", "ScriptPath", F::kField}, {"Kelmora.LuaItems", "ScriptName", F::kField},
    {"Kelmora.LuaItems", "LuaTable", F::kReadOnly},
    {"Kelmora.LuaUIState", "IsNormal", F::kMethod, 0},
    // Settings store.
    {"Kelmora.PlayerPrefsManager", "ServerID", F::kField}, {"Kelmora.PlayerPrefsManager", "MusicSwitch", F::kField},
    {"Kelmora.PlayerPrefsManager", "MusicValue", F::kField}, {"Kelmora.PlayerPrefsManager", "SoundSwitch", F::kField},
    {"Kelmora.PlayerPrefsManager", "SoundValue", F::kField}, {"Kelmora.PlayerPrefsManager", "VoiceSwitch", F::kField},
    {"Kelmora.PlayerPrefsManager", "VoiceValue", F::kField}, {"Kelmora.PlayerPrefsManager", "SwitchSpeed", F::kField},
    {"Kelmora.PlayerPrefsManager", "SwitchEffect", F::kField}, {"Kelmora.PlayerPrefsManager", "SwitchClick", F::kField},
    {"Kelmora.PlayerPrefsManager", "SwitchNotification", F::kField},
    {"Kelmora.PlayerPrefsManager", "SwitchKey", F::kField}, {"Kelmora.PlayerPrefsManager", "SwitchConsle", F::kField},
    {"Kelmora.PlayerPrefsManager", "SwitchToolBar", F::kField},
    {"Kelmora.PlayerPrefsManager", "FirstIntoEndless", F::kField},
    {"Kelmora.PlayerPrefsManager", "FirstEnterEndless", F::kField},
    {"Kelmora.PlayerPrefsManager", "OriginValue", F::kConstant}, {"Kelmora.PlayerPrefsManager", "KEY_CONSLE", F::kConstant},
    {"Kelmora.PlayerPrefsManager", "KEY_SERVERID", F::kConstant},
    {"Kelmora.PlayerPrefsManager", "KEY_FIRST_ENTER_ENDLESS", F::kConstant},
    {"Kelmora.PlayerPrefsManager", "SetServerID", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetMusicSwitch", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetMusicValue", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSoundSwitch", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSoundValue", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetVoiceSwitch", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetVoiceValue", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchSpeed", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchEffect", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchClick", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchNotification", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchKey", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchConsle", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetSwitchToolBar", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetFirstIntoEndless", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "SetFirstEnterEndless", F::kMethod, 1},
    {"Kelmora.PlayerPrefsManager", "GetOriginValue", F::kMethod, 0},
    {"Kelmora.PlayerPrefsManager", "SetFloatKey", F::kMethod, 2},
    {"Kelmora.PlayerPrefsManager", "GetFloatByKey", F::kMethod, 2},
    {"Kelmora.PlayerPrefsManager", "SetIntKey", F::kMethod, 2},
    {"Kelmora.PlayerPrefsManager", "GetIntByKey", F::kMethod, 2},
    // Tracking and utilities.
    {"Kelmora.TrackManager", "Container", F::kReadOnly},
    {"Kelmora.TrackManager", "Add_Dictionary", F::kMethod, 2}, {"Kelmora.TrackManager", "Clear_Dictionary", F::kMethod, 0},
    {"Kelmora.TrackManager", "TrackEvent", F::kMethod, 1}, {"Kelmora.TrackManager", "SetUser", F::kMethod, 1},
    {"Kelmora.TrackManager", "ClearUser", F::kMethod, 0}, {"Kelmora.TrackManager", "SetName", F::kMethod, 1},
    {"Kelmora.TrackManager", "SetLevel", F::kMethod, 1}, {"Kelmora.TrackManager", "SetServer", F::kMethod, 1},
    {"Kelmora.TrackManager", "GetList", F::kMethod, 0}, {"Kelmora.TrackManager", "GetDeviceID", F::kMethod, 0},
    {"Kelmora.QuitGame", "Quit", F::kStatic, 0},
    {"Kelmora.AppUtility", "GetVersion", F::kStatic, 0}, {"Kelmora.AppUtility", "GetVersionCode", F::kStatic, 0},
    {"Kelmora.AppUtility", "GetGameChannelName", F::kStatic, 0},
    {"Kelmora.AppUtility", "GetGameChannelVersion", F::kStatic, 0},
    {"Kelmora.AppUtility", "GetGameChannelType", F::kStatic, 0},
    {"Kelmora.AppUtility", "GetConfigValue", F::kStatic, 1},
    {"Kelmora.AppUtility", "SetCrashReportAccount", F::kStatic, 1},
    {"Kelmora.AppUtility", "IsIosPlatform", F::kStatic, 0}, {"Kelmora.AppUtility", "BeginSample", F::kStatic, 1},
    {"Kelmora.AppUtility", "EndSample", F::kStatic, 0},
    {"Kelmora.CRandUtility", "Rand", F::kStaticReadOnly},
    {"Kelmora.CRandUtility", "NewRand", F::kStatic, 1}, {"Kelmora.CRandUtility", "Range", F::kStatic, 2},
    {"Kelmora.BezierUtility", "BezierBy", F::kStatic, 4},
    {"Kelmora.AnimationUtility", "PlayAnimationInFrame", F::kStatic, 3},
    {"Kelmora.AnimationUtility", "SplitSpecificDescription", F::kStatic, 1},
    {"Kelmora.UIUtility", "SetCanvasOrder", F::kStatic, 3}, {"Kelmora.UIUtility", "CancelCanvasOrder", F::kStatic, 1},
    // Files.
    {"Kelmora.FileUtility", "CreateDirectory", F::kStatic, 1}, {"Kelmora.FileUtility", "IsDirectoryExist", F::kStatic, 1},
    {"Kelmora.FileUtility", "DeleteFile", F::kStatic, 1}, {"Kelmora.FileUtility", "IsFileExist", F::kStatic, 1},
    {"Kelmora.FileUtility", "CopyWord", F::kStatic, 1}, {"Kelmora.FileUtility", "GetJsonFiles", F::kStatic, 1},
    {"Kelmora.FileUtility", "StreamingPath", F::kStatic, 0}, {"Kelmora.FileUtility", "SetFileContent", F::kStatic, 2},
    {"Kelmora.FileUtility", "GetFileContent", F::kStatic, 1}, {"Kelmora.FileUtility", "GetDeviceID", F::kStatic, 0},
    {"Kelmora.FileUtility", "GetDviceInfo", F::kStatic, 0}, {"Kelmora.FileUtility", "GetCurrentTimeStamp", F::kStatic, 0},
    {"Kelmora.FileUtility", "SetPlayerPrefsValue", F::kStatic, 2},
    {"Kelmora.FileUtility", "GetPlayerPrefsValue", F::kStatic, 1},
    {"Kelmora.FileUtility", "BuildFileMd5", F::kStatic, 1}, {"Kelmora.FileUtility", "GetFileMD5", F::kStatic, 1},
    {"Kelmora.FileUtility", "Is64bit", F::kStatic, 0},
    // Network.
    {"Kelmora.NetManager", "PORT", F::kConstant}, {"Kelmora.NetManager", "BACKGROUND_MAX", F::kConstant},
    {"Kelmora.NetManager", "HEART_BEAT_MAX", F::kConstant}, {"Kelmora.NetManager", "RECONNECT_MAX", F::kConstant},
    {"Kelmora.NetManager", "HTTPProgress", F::kMethod, 1}, {"Kelmora.NetManager", "SendHTTPRequest", F::kMethod, 5},
    {"Kelmora.NetManager", "ConnectSocket", F::kMethod, 3}, {"Kelmora.NetManager", "SendRequest", F::kMethod, 3},
    {"Kelmora.NetManager", "ReSendRequest", F::kMethod, 0}, {"Kelmora.NetManager", "DisconnectSocket", F::kMethod, 3},
    {"Kelmora.NetManager", "SocketAlive", F::kMethod, 0}, {"Kelmora.NetManager", "EnqueueNetLog", F::kMethod, 1},
    {"Kelmora.NetManager", "ReceiveResponse", F::kMethod, 6},
    {"Kelmora.NetManager", "ProcessRawResponse", F::kMethod, 1},
    {"Kelmora.NetManager", "SocketEventProcess", F::kMethod, 1}, {"Kelmora.NetManager", "FakeSend", F::kMethod, 3},
    {"Kelmora.NetManager", "FakeReceive", F::kMethod, 3}, {"Kelmora.NetManager", "RetryReconnect", F::kMethod, 0},
    {"Kelmora.NetManager", "FinishReconnect", F::kMethod, 0}, {"Kelmora.NetManager", "FinishConnect", F::kMethod, 0},
    {"Kelmora.NetManager", "BackToBeginning", F::kMethod, 0}, {"Kelmora.NetManager", "ResetHeartBeat", F::kMethod, 0},
    {"Kelmora.NetManager", "State", F::kField}, {"Kelmora.NetManager", "IP", F::kReadOnly},
    {"Kelmora.NetManager", "ReceivedSN", F::kReadOnly}, {"Kelmora.NetManager", "BeforeConnecting", F::kField},
    {"Kelmora.NetManager", "GameEntered", F::kField}, {"Kelmora.NetManager", "PeekNeedDisconnect", F::kReadOnly},
    {"Kelmora.NetManager", "IsInBackGround", F::kReadOnly},
    {"Kelmora.SocketEvent", "CONNECT", F::kConstant}, {"Kelmora.SocketEvent", "RE_CONECT_FAIL", F::kConstant},
    {"Kelmora.ResponseType", "RESPONSE_CODE_SUCCESS", F::kConstant},
    // The engine's object lifetime, as scripts expect of an engine.
    {"engine.Object", "Destroy", F::kStatic, 1},
};
// clang-format on

const char* FormName(Form f) {
  // These texts are also what the surface test compares, so each form needs a wording of its own;
  // two forms sharing one text would pass for each other.
  switch (f) {
    case F::kMethod:
      return "instance method";
    case F::kStatic:
      return "static method";
    case F::kField:
      return "read-write member";
    case F::kReadOnly:
      return "read-only member";
    case F::kStaticField:
      return "static read-write member";
    case F::kStaticReadOnly:
      return "static read-only member";
    case F::kConstant:
      return "constant";
  }
  // Reached only by a value outside the enum, as the switch returns for every form.
  return "?";
}

// The form the registry gives the member, or "missing".
std::string Actual(const engine::TypeInfo& t, const Member& m) {
  // Name, static and arity have to agree in one and the same method. Matching by name alone would
  // let the static Timer.Cancel with one argument stand in for the instance Timer.Cancel with
  // none, and losing either would go unnoticed.
  if (m.form == F::kMethod || m.form == F::kStatic) {
    bool want_static = m.form == F::kStatic;
    // Walks from the type up through its bases, so a method inherited from a base class satisfies
    // the row as well. The walk ends when base() gives null.
    for (const engine::TypeInfo* c = &t; c; c = c->base())
      for (const auto& method : c->methods)
        if (method.name == m.name && method.is_static == want_static && method.arity == m.arity)
          return FormName(m.form);
    // Also the answer for a method that exists with another arity or the other static flag. A
    // changed parameter count therefore shows up as "missing", and the arity in the failure
    // message helps to tell the two apart.
    return "missing";
  }
  if (m.form == F::kConstant) {
    // Unlike methods, constants are looked for on the type itself only; one declared on a base
    // class would read as "missing".
    for (const auto& [name, v] : t.constants)
      if (name == m.name) return FormName(F::kConstant);
    return "missing";
  }
  const engine::FieldInfo* f = t.FindField(m.name);
  if (!f) return "missing";
  // The presence of a setter decides between read-write and read-only. GameFacade.Instance is
  // static without a setter and gives "static read-only member"; if it gained one, the result
  // would become "static read-write member" and its row would fail.
  if (f->is_static) return FormName(f->set ? F::kStaticField : F::kStaticReadOnly);
  return FormName(f->set ? F::kField : F::kReadOnly);
}

// Checks in one direction only: the loop runs over kSurface, so a member that is registered but
// has no row is not noticed. A new script-facing member needs its own row here to be guarded.
TEST(ScriptSurface, EveryMemberHasTheFormTheScriptsUse) {
  // The registry has to be filled before the first Find. Both registry tests do this themselves,
  // so either can run alone, and registering again within one process has to work.
  Kelmora::RegisterAllTypes();
  for (const Member& m : kSurface) {
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(m.type);
    // A missing type ends the test, because the next line dereferences t. A wrong member below
    // only records a failure, so one run reports all the members that differ.
    ASSERT_NE(t, nullptr) << m.type;
    // A failure prints both forms and the member as type, name and arity, for example
    // Kelmora.Timer.Register/6. For fields and constants the trailing 0 carries no meaning.
    EXPECT_EQ(Actual(*t, m), FormName(m.form)) << m.type << "." << m.name << "/" << m.arity;
  }
}

// The managers that stay host-only: no registry property names them, and the classes have no
// script-facing member of their own, so a script holding one has only a plain component.
TEST(ScriptSurface, HostOnlyManagersAreNotScriptFacing) {
  Kelmora::RegisterAllTypes();
  const engine::TypeInfo* facade = engine::TypeRegistry::Instance().Find("Kelmora.GameFacade");
  ASSERT_NE(facade, nullptr);
  // Each name is used twice: as a property that GameFacade must not have, and with "Kelmora." in
  // front as a type that must still be registered. Dropping the type altogether would fail the
  // test too.
  for (const char* name : {"LuaManager", "BundleManager", "LaunchManager", "HttpTestManager"}) {
    EXPECT_EQ(facade->FindField(name), nullptr) << name;
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(std::string("Kelmora.") + name);
    ASSERT_NE(t, nullptr) << name;
    // Looks at the type's own lists only. Members that come from a base class do not count, which
    // is why a script can still treat such a manager as a component.
    EXPECT_TRUE(t->fields.empty() && t->methods.empty() && t->constants.empty()) << name;
  }
}

// The members the scripts could not reach before, used as scripts use them.
constexpr const char* kSurfaceScript = R"lua(
S = {}
function S.Registry()
  local f = Kelmora.GameFacade.Instance
  local net = f:GetManager("NetManager")
  return tostring(net == f.NetManager) .. "," .. tostring(f:AddManager("NetManager") == net) .. "," ..
         tostring(f:GetManager("NoSuchManager"))
end
function S.Values()
  local prefs = Kelmora.GameFacade.Instance.PlayerManager
  local track = Kelmora.GameFacade.Instance.TrackManager
  track:Clear_Dictionary()
  track:Add_Dictionary("stage", 3)
  local c = track.Container
  local handler = Kelmora.EventManager.EventHandler(function(_, t) return t end)
  local before = tostring(Kelmora.CRandUtility.Rand)
  Kelmora.CRandUtility.NewRand(0)
  return prefs:GetOriginValue() .. "," .. tostring(c:ContainsKey("stage")) .. "," .. c.Count .. "," ..
         c:Get("stage") .. "," .. handler(nil, "E") .. "," .. before .. "," .. Kelmora.CRandUtility.Rand:Next()
end
function S.HostOnly()
  local f = Kelmora.GameFacade.Instance
  local launch = f:GetManager("LaunchManager")
  local wrote = pcall(function() launch.NeedRetry = true end)
  local disposed = pcall(function() launch:Dispose() end)
  return tostring(launch ~= nil) .. "," .. tostring(wrote) .. "," .. tostring(disposed) .. "," ..
         tostring(f.LaunchManager) .. "," .. tostring(f.LuaManager)
end
function S.Destroy(obj) Engine.Object.Destroy(obj) end
function S.Progress()
  S.steps = 0
  Kelmora.GameFacade.Instance.NetManager:HTTPProgress(function()
    S.steps = 1
    Engine.Task.NextFrame()
    S.steps = 2
  end)
end
function S.Steps() return S.steps end
)lua";

// Runs the functions of kSurfaceScript in the Lua host. They sit in the global table S, so a test
// calls them by names such as "S.Values", and most of them join their results with commas into one
// string that a single comparison can check.
class ScriptSurfaceLuaTest : public testsupport::LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    // SetUp runs before each test and the script begins with S = {}, so nothing kept in S, such as
    // S.steps, carries over from one test to the next.
    Load("surface_fixture", kSurfaceScript);
  }
};

TEST_F(ScriptSurfaceLuaTest, ScriptsHoldTheLaunchManagerOnlyAsAPlainComponent) {
  // In order: GetManager does return the launch manager, writing NeedRetry raises an error,
  // calling Dispose raises an error, and the LaunchManager and LuaManager properties both read as
  // nil. The two errors are caught by pcall in the script, so they arrive here as false.
  EXPECT_EQ(Call("S.HostOnly").AsString(), "true,false,false,nil,nil");
}

TEST_F(ScriptSurfaceLuaTest, RegistryDictionaryRandomAndHandlerFromScripts) {
  // The manager fetched by name is the one the NetManager property gives, adding it a second time
  // returns the existing one, and an unknown name gives nil instead of an error.
  EXPECT_EQ(Call("S.Registry").AsString(), "true,true,nil");
  // Rand is static and outlives a test. Without the reset, a generator left by an earlier test
  // would take the place of the expected "nil", which the script reads before it calls NewRand.
  Kelmora::CRandUtility::Rand.reset();
  // The first draw of seed 0 is the generator's published first value.
  EXPECT_EQ(Call("S.Values").AsString(), "0.5,true,1,3,E,nil,1559595546");
}

TEST_F(ScriptSurfaceLuaTest, HttpProgressRunsAScriptTaskOnTheNetworkManager) {
  Call("S.Progress");
  // S.Progress sets steps to 0 and hands over a function that sets it to 1 before waiting. Reading
  // 1 with no step taken shows that the task started inside the HTTPProgress call and was not
  // queued for the next frame.
  EXPECT_EQ(Call("S.Steps").AsInt(), 1);  // ran up to its first wait
  // A single frame is enough to resume the task, since it waits for the next frame and not for a
  // length of time.
  world.Step(*clock, 0.02);
  EXPECT_EQ(Call("S.Steps").AsInt(), 2);
}

TEST_F(ScriptSurfaceLuaTest, DestroyFromScriptsEndsAnItemThroughItsScript) {
  // Loaded before the item is instantiated, because the item binds to its script during
  // instantiation.
  lua->Require("ui.UIFramework");
  // Both lists are empty, so the item has no parts to bind and ScriptName alone ties it to
  // SampleItem, the script whose log line the test waits for.
  auto tree = nlohmann::json::parse(R"({ "name": "Item", "components": [ { "type": "Kelmora.LuaItems",
      "fields": { "ItemList": [], "TypeList": [], "ScriptName": "SampleItem" } } ] })");
  engine::GameObject* item = engine::SceneData::Instantiate(world, tree);
  ASSERT_NE(item, nullptr);
  // Passed as its engine::Object base, the type whose static Destroy the script calls. Destruction
  // is deferred, so the call returns with the item still in the world.
  Call("S.Destroy", {engine::Value(static_cast<engine::Object*>(item))});
  // Finding no message yet matters for the last check: it proves that the line seen later was
  // written during the step and not by the Destroy call itself.
  EXPECT_FALSE(log->Contains("SampleItem destroyed"));  // at the end of the frame
  // The step carries out the pending destruction, so item must not be used after it.
  world.Step(*clock, 0.02);
  EXPECT_TRUE(log->Contains("SampleItem destroyed"));
}

}  // namespace
