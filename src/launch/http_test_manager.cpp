/*
 * Ties the buttons of a test window to GETs of version.txt and writes what comes back into the
 * window's text. A click looks the manager up through the facade, and the manager sends the
 * request and returns; the answer arrives later in a callback. Awake() has to read the two URL
 * heads before a button is used, and Begin() has to create the window before Show() has anywhere
 * to write. Both callbacks hold the manager by handle and drop the answer when it is gone.
 */
#include "launch/http_test_manager.h"

#include "engine/assets/builtin_resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/file_utility.h"
#include "host/build_settings.h"
#include "host/game_facade.h"
#include "launch/http_local_request.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(HttpTestWindow, "Kelmora.HttpTestWindow")
ENGINE_DEFINE_TYPE(HttpTestManager, "Kelmora.HttpTestManager")

namespace {
// Null while there is no facade; the click handler checks for that.
HttpTestManager* Manager() {
  auto* facade = GameFacade::Instance();
  return facade ? facade->GetHttpTestManager() : nullptr;
}
std::string Stamp() { return std::to_string(FileUtility::GetCurrentTimeStamp()); }
}  // namespace

void HttpTestWindow::Awake() {
  // One lambda serves the three buttons; f is captured by value because the listener outlives this
  // call. An unset button is skipped.
  auto wire = [](const engine::Handle<engine::Button>& b, void (HttpTestManager::*f)()) {
    if (b)
      b->AddListener([f] {
        if (auto* m = Manager()) (m->*f)();
      });
  };
  wire(SendNew, &HttpTestManager::SendMessage);
  wire(SendSDK, &HttpTestManager::SendNewMessage);
  wire(SendLot, &HttpTestManager::SendLot);
}

void HttpTestWindow::Reflect(engine::ClassBuilder<HttpTestWindow>& c) {
  c.Field("SendNew", &HttpTestWindow::SendNew);
  c.Field("SendSDK", &HttpTestWindow::SendSDK);
  c.Field("SendLot", &HttpTestWindow::SendLot);
  c.Field("Content", &HttpTestWindow::Content);
}

void HttpTestManager::Awake() {
  URLHead = BuildSettings::Current().http_test_url_head;
  URLHead_NEW = BuildSettings::Current().http_test_url_head_new;
}

void HttpTestManager::Begin() {
  // A second call keeps the window that is already there.
  if (_Window) return;
  engine::GameObject* go = engine::BuiltinResources::Instantiate(world(), "Static/HttpTestWindow");
  if (engine::GameObject* bottom = world().Find("BOTTOM"))
    go->transform()->SetParent(bottom->transform(), false);
  _Window = go->GetComponent<HttpTestWindow>();
}

void HttpTestManager::Show(const std::string& text) {
  if (_Window && _Window->Content) _Window->Content->text = text;
}

void HttpTestManager::Fetch(const std::string& head) {
  engine::Handle<HttpTestManager> self(this);
  HTTPLocalRequest::Create(head + "version.txt?t=" + Stamp(), "", false, 10,
                           [self](bool is_error, const std::string& text) {
                             if (!self) return;
                             self->Show(is_error ? " 获取版本号错误: " + text : "输出 version_text：" + text);
                           });
}

void HttpTestManager::SendMessage() { Fetch(URLHead); }
void HttpTestManager::SendNewMessage() { Fetch(URLHead_NEW); }

void HttpTestManager::SendLot() {
  lot_answers_ = lot_failures_ = 0;
  lot_errors_.clear();
  engine::Handle<HttpTestManager> self(this);
  for (int i = 0; i < kLot; ++i)
    HTTPLocalRequest::Create(
        URLHead + "version.txt?t=" + Stamp(), "", false, 10, [self](bool is_error, const std::string& text) {
          if (!self) return;
          HttpTestManager& m = *self;
          ++m.lot_answers_;
          engine::Log::Info("=== FINISH ===" + std::to_string(m.lot_answers_) + " " + text);
          if (is_error) {
            ++m.lot_failures_;
            m.lot_errors_ += " 获取版本号错误: " + text + "\n";
            m.Show("错误次数: " + std::to_string(m.lot_failures_) + "\n " + m.lot_errors_);
          }
          // Failed answers count too: 97 good and 3 failed ones make 100, and the closing text
          // then replaces the error list.
          if (m.lot_answers_ == kLot) m.Show("完成");
        });
}

}  // namespace Kelmora
