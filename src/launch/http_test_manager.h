#pragma once
// The HTTP test tool: a window with three buttons that fetch the test server's version file
// once, once from the second endpoint, or a hundred times at once, and show what came back.
// Nothing in a launch uses it; Begin() shows it.
#include <string>

#include "engine/core/component.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

class HttpTestWindow : public engine::Component {
  ENGINE_OBJECT(HttpTestWindow, engine::Component)

 public:
  engine::Handle<engine::Button> SendNew;
  engine::Handle<engine::Button> SendSDK;
  engine::Handle<engine::Button> SendLot;
  engine::Handle<engine::Text> Content;

  void Awake() override;
  static void Reflect(engine::ClassBuilder<HttpTestWindow>& c);
};

class HttpTestManager : public engine::Component {
  ENGINE_OBJECT(HttpTestManager, engine::Component)

 public:
  static constexpr int kLot = 100;

  std::string URLHead;
  std::string URLHead_NEW;

  void Awake() override;
  // Shows the window under "BOTTOM".
  void Begin();
  void SendMessage();
  void SendNewMessage();
  void SendLot();

  HttpTestWindow* window() const { return _Window.get(); }
  // Host-only: no member is script-facing (the scripts see a plain component).

 private:
  void Show(const std::string& text);
  void Fetch(const std::string& head);
  engine::Handle<HttpTestWindow> _Window;
  int lot_answers_ = 0;
  int lot_failures_ = 0;
  std::string lot_errors_;
};

}  // namespace Kelmora
