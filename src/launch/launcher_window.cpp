/*
 * Wires the buttons of the launch windows to handlers in Awake and turns presses into calls or
 * flags on the launch manager. Reflect ties each element handle to a name, and the helpers below
 * test a handle before using it, so a missing element is skipped. The manager is looked up anew at
 * each press. Results leave through LaunchManager: a version text, a retry, a hard update or one
 * of the two consent flags.
 */
#include "launch/launcher_window.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "launch/launch_manager.h"
#include "platform/event_handle.h"
#include "sdk/channel_sdk.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LauncherWindow, "Kelmora.LauncherWindow")
ENGINE_DEFINE_TYPE(InitUserAgreeWindow, "Kelmora.InitUserAgreeWindow")
ENGINE_DEFINE_TYPE(InitPrivacyWindow, "Kelmora.InitPrivacyWindow")

namespace {

LaunchManager* Launch() {
  auto* facade = GameFacade::Instance();
  return facade ? facade->GetLaunchManager() : nullptr;
}

// For a GameObject handle this overload wins over the template below, which reaches the object
// through its component.
void Show(const engine::Handle<engine::GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
template <typename C>
void Show(const engine::Handle<C>& c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}
// The handlers passed in mostly capture `this`, so a window must outlive the presses its buttons
// can deliver.
template <typename C, typename F>
void Wire(const engine::Handle<C>& button, F f) {
  if (button) button->AddListener(f);
}

// One digit after the point, thousands grouped with ","; a midpoint rounds away from zero
// ("1.25" gives "1.3"), where printf's rounding would go to the even digit.
std::string GroupedOneDecimal(double v) {
  // The sign is taken off first, so that the grouping loop counts digits only.
  std::string s = fmt::format("{:.1f}", std::round(std::fabs(v) * 10) / 10);
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: "2048" gets one at i = 1,
    // giving "2,048"; i > 0 keeps "512" from starting with one.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(whole[i]);
  }
  // A small negative such as -0.04 rounds to "0.0" and gets no minus sign.
  return (v < 0 && s != "0.0" ? "-" : "") + grouped + s.substr(dot);
}

}  // namespace

void LauncherWindow::Awake() {
  Wire(OK, [this] { OnClick(); });
  Wire(Reboot, [this] { OnRetry(); });
  Wire(GoUpdate, [this] { OnGoUpdate(); });
  Wire(JustOK, [this] { OnJustOK(); });
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  // A missing facade or const manager counts as the console being off.
  if (!consts || !consts->Console) {
    Show(Field, false);
    Show(OK, false);
  }
}

// Exactly one of the two buttons is offered, chosen by goUpdate.
void LauncherWindow::ShowHardUpdatePanel(const std::string& text, bool goUpdate) {
  if (UpdateInfo) UpdateInfo->text = text;
  Show(HardUpdatePanel, true);
  Show(GoUpdate, goUpdate);
  Show(JustOK, !goUpdate);
}

void LauncherWindow::ShowPanel(const std::string& error) {
  Show(Panel, true);
  if (Error) Error->text = error;
}

void LauncherWindow::ShowRetry(bool flag) { Show(Retry, flag); }
void LauncherWindow::SetVersion(const std::string& version) {
  if (Version) Version->text = version;
}
void LauncherWindow::SetInfo(const std::string& text) {
  if (Info) Info->text = text;
}
// Both amounts are in kilobytes and pick their unit separately: 500 of 2500 ends in "500.0k/2.5m".
void LauncherWindow::SetSizeInfo(float current, float total) {
  SetInfo("下载资源中... " + Organize(current) + "/" + Organize(total));
}
void LauncherWindow::SetProgress(float progress) {
  if (Progress) Progress->fillAmount = progress;
}

std::string LauncherWindow::Organize(float value) {
  // The step is 1000, not 1024, so 1500 gives "1.5m".
  if (value >= 1000) return GroupedOneDecimal(value / 1000.0) + "m";
  return GroupedOneDecimal(value) + "k";
}

void LauncherWindow::OnClick() {
  // tmp_version is static, so the text is stored even when no manager exists yet.
  if (Field) LaunchManager::tmp_version = Field->text;
}

void LauncherWindow::OnRetry() {
  // Hidden before the retry, so a ShowPanel call made during Retry() stays visible.
  Show(Panel, false);
  if (auto* launch = Launch()) launch->Retry();
}

void LauncherWindow::OnGoUpdate() {
  if (auto* launch = Launch()) launch->HardUpdate();
}

void LauncherWindow::OnJustOK() { Show(ErrorInfo, true); }

void LauncherWindow::Reflect(engine::ClassBuilder<LauncherWindow>& c) {
  c.Field("Info", &LauncherWindow::Info);
  c.Field("Progress", &LauncherWindow::Progress);
  c.Field("Version", &LauncherWindow::Version);
  c.Field("Field", &LauncherWindow::Field);
  c.Field("OK", &LauncherWindow::OK);
  c.Field("Retry", &LauncherWindow::Retry);
  c.Field("Panel", &LauncherWindow::Panel);
  c.Field("Error", &LauncherWindow::Error);
  c.Field("Reboot", &LauncherWindow::Reboot);
  c.Field("HardUpdatePanel", &LauncherWindow::HardUpdatePanel);
  c.Field("UpdateInfo", &LauncherWindow::UpdateInfo);
  c.Field("GoUpdate", &LauncherWindow::GoUpdate);
  c.Field("JustOK", &LauncherWindow::JustOK);
  c.Field("ErrorInfo", &LauncherWindow::ErrorInfo);
}

void InitUserAgreeWindow::Awake() {
  Show(ShortAgree, true);
  Show(Close, true);
  Wire(ShortAgree, [this] { OnClick(); });
  Wire(Close, [] { engine::Application::Quit(); });
}

// Only raises the flag; the window itself stays as it is.
void InitUserAgreeWindow::OnClick() {
  if (auto* launch = Launch()) launch->IsUserAgree = true;
}

void InitUserAgreeWindow::OnCancelClick() { engine::Application::Quit(); }

void InitUserAgreeWindow::Reflect(engine::ClassBuilder<InitUserAgreeWindow>& c) {
  c.Field("ShortAgree", &InitUserAgreeWindow::ShortAgree);
  c.Field("Close", &InitUserAgreeWindow::Close);
}

void InitPrivacyWindow::Awake() {
  Show(Agree, false);
  Show(ShortAgree, true);
  Show(Close, true);
  // One channel type gets its own text, and every other value the normal one.
  bool vexor4 = sdk::ChannelSdk::Instance().ChannelType() == 1286;
  Show(NormalText, !vexor4);
  Show(Vexor4Text, vexor4);
  Wire(Agree, [this] { OnClick(); });
  Wire(ShortAgree, [this] { OnClick(); });
  Wire(Close, [] { engine::Application::Quit(); });
}

void InitPrivacyWindow::OnClick() {
  // The permission call comes before the flag, so code that sees the flag set knows the call was
  // made.
  EventHandle::GrandPermissions();
  if (auto* launch = Launch()) launch->IsPrivacyAgree = true;
}

void InitPrivacyWindow::OnCancelClick() { engine::Application::Quit(); }

void InitPrivacyWindow::Reflect(engine::ClassBuilder<InitPrivacyWindow>& c) {
  c.Field("Agree", &InitPrivacyWindow::Agree);
  c.Field("ShortAgree", &InitPrivacyWindow::ShortAgree);
  c.Field("Close", &InitPrivacyWindow::Close);
  c.Field("NormalText", &InitPrivacyWindow::NormalText);
  c.Field("Vexor4Text", &InitPrivacyWindow::Vexor4Text);
  c.Field("HeroContent", &InitPrivacyWindow::HeroContent);
  c.Field("IsAgree", &InitPrivacyWindow::IsAgree);
}

}  // namespace Kelmora
