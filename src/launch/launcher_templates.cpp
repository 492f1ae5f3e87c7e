// The launch's own templates and its start scene, built into the executable. The texts of the
// agreement and the policy are sample texts; a game team ships its own.
#include "engine/assets/builtin_resources.h"
#include "launch/launcher_window.h"

namespace Kelmora {
namespace {

// Each ref is a path that starts with the root's own name, so renaming or moving a child means
// changing its ref in the fields as well. The refs of Retry, Panel and HardUpdatePanel name no
// component, unlike the others, although the Retry object does carry a button. Both panels start
// inactive, which hides the error text and the update buttons until a panel is switched on.
// ErrorInfo is inactive in its own right inside HardUpdatePanel, so showing that panel does not
// show it; it has to be activated separately. Progress starts with a fillAmount of 0.
constexpr const char* kLauncherWindow = R"json({
  "name": "LauncherWindow",
  "components": [ { "type": "Kelmora.LauncherWindow", "fields": {
    "Info": {"ref": "LauncherWindow/Info", "component": "engine.Text"},
    "Progress": {"ref": "LauncherWindow/Progress", "component": "engine.Image"},
    "Version": {"ref": "LauncherWindow/Version", "component": "engine.Text"},
    "Field": {"ref": "LauncherWindow/Console/Field", "component": "engine.InputField"},
    "OK": {"ref": "LauncherWindow/Console/OK", "component": "engine.Button"},
    "Retry": {"ref": "LauncherWindow/Retry"},
    "Panel": {"ref": "LauncherWindow/Panel"},
    "Error": {"ref": "LauncherWindow/Panel/Error", "component": "engine.Text"},
    "Reboot": {"ref": "LauncherWindow/Panel/Reboot", "component": "engine.Button"},
    "HardUpdatePanel": {"ref": "LauncherWindow/HardUpdatePanel"},
    "UpdateInfo": {"ref": "LauncherWindow/HardUpdatePanel/UpdateInfo", "component": "engine.Text"},
    "GoUpdate": {"ref": "LauncherWindow/HardUpdatePanel/GoUpdate", "component": "engine.Button"},
    "JustOK": {"ref": "LauncherWindow/HardUpdatePanel/JustOK", "component": "engine.Button"},
    "ErrorInfo": {"ref": "LauncherWindow/HardUpdatePanel/ErrorInfo", "component": "engine.Text"} } } ],
  "children": [
    { "name": "Info", "components": [ { "type": "engine.Text", "fields": { "text": "" } } ] },
    { "name": "Progress", "components": [ { "type": "engine.Image", "fields": { "type": 3, "fillMethod": 0, "fillAmount": 0 } } ] },
    { "name": "Version", "components": [ { "type": "engine.Text", "fields": { "text": "" } } ] },
    { "name": "Console", "children": [
      { "name": "Field", "components": [ { "type": "engine.InputField" } ] },
      { "name": "OK", "components": [ { "type": "engine.Button" },
                                      { "type": "engine.Text", "fields": { "text": "确定" } } ] } ] },
    { "name": "Retry", "components": [ { "type": "engine.Button" } ] },
    { "name": "Panel", "active": false, "children": [
      { "name": "Error", "components": [ { "type": "engine.Text" } ] },
      { "name": "Reboot", "components": [ { "type": "engine.Button" },
                                          { "type": "engine.Text", "fields": { "text": "重新启动" } } ] } ] },
    { "name": "HardUpdatePanel", "active": false, "children": [
      { "name": "UpdateInfo", "components": [ { "type": "engine.Text" } ] },
      { "name": "GoUpdate", "components": [ { "type": "engine.Button" },
                                            { "type": "engine.Text", "fields": { "text": "前往更新" } } ] },
      { "name": "JustOK", "components": [ { "type": "engine.Button" },
                                          { "type": "engine.Text", "fields": { "text": "确定" } } ] },
      { "name": "ErrorInfo", "active": false,
        "components": [ { "type": "engine.Text", "fields": { "text": "请前往应用商店下载最新版本" } } ] } ] }
  ]
})json";

// CheckUser fetches the InitUserAgreeWindow component from the root of the instantiated template,
// so that component has to stay on the root object and not move to a child. ShortAgree and Close
// both start inactive: until they are switched on, the player sees the agreement text and has no
// button to answer with. The Text child has no ref in the fields, so its wording is changed here.
constexpr const char* kUserAgreeWindow = R"json({
  "name": "InitUserAgreeWindow",
  "components": [ { "type": "Kelmora.InitUserAgreeWindow", "fields": {
    "ShortAgree": {"ref": "InitUserAgreeWindow/ShortAgree", "component": "engine.Button"},
    "Close": {"ref": "InitUserAgreeWindow/Close", "component": "engine.Button"} } } ],
  "children": [
    { "name": "Text", "components": [ { "type": "engine.Text", "fields": { "text": "用户协议：请阅读并同意本游戏的用户协议后开始游戏。" } } ] },
    { "name": "ShortAgree", "active": false, "components": [ { "type": "engine.Button" },
                                      { "type": "engine.Text", "fields": { "text": "同意" } } ] },
    { "name": "Close", "active": false, "components": [ { "type": "engine.Button" },
                                 { "type": "engine.Text", "fields": { "text": "不同意并退出" } } ] }
  ]
})json";

// The object is called InitPrivacyPolicyWindow but its component type is
// Kelmora.InitPrivacyWindow. The refs follow the object name, while CheckPrivacy looks the window
// up by the component type, so the two names must not be merged by changing only one of them.
// NormalText and Vexor4Text are alternative policy texts and both start inactive, so no policy is
// visible until one of them is switched on. Agree is the only button active from the start;
// ShortAgree and Close have to be activated first. HeroContent is an active object with no
// components or children of its own.
constexpr const char* kPrivacyWindow = R"json({
  "name": "InitPrivacyPolicyWindow",
  "components": [ { "type": "Kelmora.InitPrivacyWindow", "fields": {
    "Agree": {"ref": "InitPrivacyPolicyWindow/Agree", "component": "engine.Button"},
    "ShortAgree": {"ref": "InitPrivacyPolicyWindow/ShortAgree", "component": "engine.Button"},
    "Close": {"ref": "InitPrivacyPolicyWindow/Close", "component": "engine.Button"},
    "NormalText": {"ref": "InitPrivacyPolicyWindow/NormalText"},
    "Vexor4Text": {"ref": "InitPrivacyPolicyWindow/Vexor4Text"},
    "HeroContent": {"ref": "InitPrivacyPolicyWindow/HeroContent"} } } ],
  "children": [
    { "name": "HeroContent" },
    { "name": "NormalText", "active": false, "components": [ { "type": "engine.Text", "fields": { "text": "隐私政策：我们只为游戏服务收集必要的信息。" } } ] },
    { "name": "Vexor4Text", "active": false, "components": [ { "type": "engine.Text", "fields": { "text": "隐私政策（渠道版）：我们只为游戏服务收集必要的信息。" } } ] },
    { "name": "Agree", "components": [ { "type": "engine.Button" },
                                 { "type": "engine.Text", "fields": { "text": "同意并继续" } } ] },
    { "name": "ShortAgree", "active": false, "components": [ { "type": "engine.Button" },
                                      { "type": "engine.Text", "fields": { "text": "同意" } } ] },
    { "name": "Close", "active": false, "components": [ { "type": "engine.Button" },
                                 { "type": "engine.Text", "fields": { "text": "不同意并退出" } } ] }
  ]
})json";

// Three labelled buttons and one text field, all of them active from the start. Content is given
// no text here, so whatever it shows has to be set through its ref at run time.
constexpr const char* kHttpTestWindow = R"json({
  "name": "HttpTestWindow",
  "components": [ { "type": "Kelmora.HttpTestWindow", "fields": {
    "SendNew": {"ref": "HttpTestWindow/SendNew", "component": "engine.Button"},
    "SendSDK": {"ref": "HttpTestWindow/SendSDK", "component": "engine.Button"},
    "SendLot": {"ref": "HttpTestWindow/SendLot", "component": "engine.Button"},
    "Content": {"ref": "HttpTestWindow/Content", "component": "engine.Text"} } } ],
  "children": [
    { "name": "SendNew", "components": [ { "type": "engine.Button" }, { "type": "engine.Text", "fields": { "text": "版本号" } } ] },
    { "name": "SendSDK", "components": [ { "type": "engine.Button" }, { "type": "engine.Text", "fields": { "text": "第二地址" } } ] },
    { "name": "SendLot", "components": [ { "type": "engine.Button" }, { "type": "engine.Text", "fields": { "text": "一百次" } } ] },
    { "name": "Content", "components": [ { "type": "engine.Text" } ] }
  ]
})json";

// The start scene of a release start: where the windows go, and the SDK listener, which must
// be active before the launch waits for the SDK.
constexpr const char* kCheckScene = R"json({
  "scene": "Check",
  "objects": [
    { "name": "BOTTOM" },
    { "name": "SDK", "components": [ { "type": "Kelmora.EventHandle" } ] }
  ]
})json";

}  // namespace

// Has to run before the release start: LaunchProcess dereferences the result of Find("Check")
// without testing it, and the consent steps instantiate their windows by the paths given here. The
// keys must therefore match those strings letter for letter. The templates are string literals, so
// the pointers passed on stay valid for the whole run of the program.
void RegisterLauncherTemplates() {
  engine::BuiltinResources::Register("Static/LauncherWindow", kLauncherWindow);
  engine::BuiltinResources::Register("Static/InitUserAgreeWindow", kUserAgreeWindow);
  // The path follows the object name with "Policy" in it, as CheckPrivacy spells it, and not the
  // component type.
  engine::BuiltinResources::Register("Static/InitPrivacyPolicyWindow", kPrivacyWindow);
  engine::BuiltinResources::Register("Static/HttpTestWindow", kHttpTestWindow);
  // The scene shares the registry with the windows but is keyed by its bare name, without the
  // "Static/" prefix. Its "BOTTOM" object is the one AttachUnderBottom searches for by name, so
  // renaming it would leave the consent windows at the root.
  engine::BuiltinResources::Register("Check", kCheckScene);
}

}  // namespace Kelmora
