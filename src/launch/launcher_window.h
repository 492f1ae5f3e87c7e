#pragma once
// The windows the host shows before the scripts take over: the launcher window (status line,
// progress bar, version label, error and hard-update panels, the console's version field) and
// the two consent windows. They only switch elements, set texts and forward button presses to
// the launch manager; layout and texts live in their templates.
#include <string>

#include "engine/core/component.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

class LauncherWindow : public engine::Component {
  ENGINE_OBJECT(LauncherWindow, engine::Component)

 public:
  engine::Handle<engine::Text> Info;
  engine::Handle<engine::Image> Progress;
  engine::Handle<engine::Text> Version;
  engine::Handle<engine::InputField> Field;
  engine::Handle<engine::Button> OK;
  engine::Handle<engine::GameObject> Retry;
  engine::Handle<engine::GameObject> Panel;
  engine::Handle<engine::Text> Error;
  engine::Handle<engine::Button> Reboot;
  engine::Handle<engine::GameObject> HardUpdatePanel;
  engine::Handle<engine::Text> UpdateInfo;
  engine::Handle<engine::Button> GoUpdate;
  engine::Handle<engine::Button> JustOK;
  engine::Handle<engine::Text> ErrorInfo;

  void Awake() override;

  void ShowHardUpdatePanel(const std::string& text, bool goUpdate);
  void ShowPanel(const std::string& error);
  void ShowRetry(bool flag);
  void SetVersion(const std::string& version);
  void SetInfo(const std::string& text);
  void SetSizeInfo(float current, float total);
  void SetProgress(float progress);
  // A kilobyte count as "512.0k", "1.5m", "2,048.0m".
  static std::string Organize(float value);

  void OnClick();
  void OnRetry();
  void OnGoUpdate();
  void OnJustOK();
  void OnNotGoUpdate() {}

  static void Reflect(engine::ClassBuilder<LauncherWindow>& c);
};

class InitUserAgreeWindow : public engine::Component {
  ENGINE_OBJECT(InitUserAgreeWindow, engine::Component)

 public:
  engine::Handle<engine::Button> ShortAgree;
  engine::Handle<engine::Button> Close;

  void Awake() override;
  void OnClick();
  void OnCancelClick();

  static void Reflect(engine::ClassBuilder<InitUserAgreeWindow>& c);
};

class InitPrivacyWindow : public engine::Component {
  ENGINE_OBJECT(InitPrivacyWindow, engine::Component)

 public:
  engine::Handle<engine::Button> Agree;
  engine::Handle<engine::Button> ShortAgree;
  engine::Handle<engine::Button> Close;
  engine::Handle<engine::GameObject> NormalText;
  engine::Handle<engine::GameObject> Vexor4Text;
  engine::Handle<engine::GameObject> HeroContent;
  bool IsAgree = false;

  void Awake() override;
  void OnClick();
  void OnCancelClick();

  static void Reflect(engine::ClassBuilder<InitPrivacyWindow>& c);
};

// Registers the launch's templates and its scene "Check" as built-in resources.
void RegisterLauncherTemplates();

}  // namespace Kelmora
