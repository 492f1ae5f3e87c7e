/*
 * Mirrors the launcher's windows as text and turns typed keys back into button clicks. Frame runs
 * after each world step: it reads the texts and visibility of the windows, prints what differs
 * from the copies kept in State, and then handles the keys waiting on stdin. On a terminal it
 * redraws one status line in place; otherwise it writes log lines. The constructor switches the
 * terminal to unbuffered keys and the destructor restores it, with the version prompt switching
 * back for its one line.
 */
#include "app/terminal_launcher.h"

#include <fmt/format.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "launch/hot_fix_downloader.h"
#include "launch/launch_manager.h"
#include "launch/launcher_window.h"

namespace app {
namespace {

// Null counts as hidden, so callers can pass a window or handle that may not exist.
bool Visible(const engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
bool Visible(const engine::GameObject* g) { return g && g->activeInHierarchy(); }
std::string TextOf(const engine::Handle<engine::Text>& t) { return t ? t->text : ""; }

}  // namespace

struct TerminalLauncher::State {
  bool tty = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  bool raw = false;
  termios saved{};
  std::string last_status, last_version, last_panel, last_hard, last_consent;
  // Starts at -1, which no fill from 0 to 1 produces, so the first status is logged.
  int last_decile = -1;
  bool prompted = false;
  // Download rate over the last second.
  double rate_kb = 0, mark_kb = 0;
  std::chrono::steady_clock::time_point mark = std::chrono::steady_clock::now();

  // The status line is printed without a newline, so the cursor still stands on it. Going back to
  // column 0 and clearing the row lets the message take its place.
  void Line(const std::string& text) {
    if (tty) {
      std::printf("\r\033[K%s\n", text.c_str());
      std::fflush(stdout);
    } else {
      engine::Log::Info("launcher: " + text);
    }
  }
};

TerminalLauncher::TerminalLauncher() : s_(std::make_unique<State>()) {
  if (s_->tty && tcgetattr(STDIN_FILENO, &s_->saved) == 0) {
    termios raw = s_->saved;
    // Without ICANON keys arrive before Enter, and without ECHO they do not print over the status
    // line. ISIG is left as it was, so this change does not stop Ctrl-C from raising SIGINT. VMIN
    // and VTIME of 0 make read return at once.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    s_->raw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

TerminalLauncher::~TerminalLauncher() {
  if (s_->raw) tcsetattr(STDIN_FILENO, TCSANOW, &s_->saved);
  if (s_->tty) std::printf("\n");
}

void TerminalLauncher::Frame(engine::World& world) {
  auto* facade = Kelmora::GameFacade::Instance();
  auto* launch = facade ? facade->GetLaunchManager() : nullptr;
  if (!launch) return;
  State& s = *s_;
  Kelmora::LauncherWindow* w = launch->launcher();
  auto* user = launch->user_window();
  auto* privacy = launch->privacy_window();

  // What the windows show.
  std::string consent;
  if (Visible(user)) consent = "用户协议 — [y] 同意  [n] 不同意并退出";
  if (Visible(privacy)) consent = "隐私政策 — [y] 同意  [n] 不同意并退出";
  if (consent != s.last_consent && !consent.empty()) s.Line(consent);
  // Stored even when empty, so a window that closes and opens again with the same text is
  // announced again. The version, error and update texts below work the same way.
  s.last_consent = consent;

  if (w) {
    std::string version = TextOf(w->Version);
    if (version != s.last_version && !version.empty()) s.Line("版本 " + version);
    s.last_version = version;

    std::string panel = Visible(w->Panel.get()) ? TextOf(w->Error) : "";
    if (panel != s.last_panel && !panel.empty()) s.Line("错误: " + panel + "  — [r] 重新启动  [q] 退出");
    s.last_panel = panel;

    std::string hard;
    if (Visible(w->HardUpdatePanel.get())) {
      hard = TextOf(w->UpdateInfo) + (Visible(w->GoUpdate.get()) ? "  — [g] 前往更新" : "  — [o] 确定");
      if (Visible(w->ErrorInfo.get())) hard += "  " + TextOf(w->ErrorInfo);
    }
    if (hard != s.last_hard && !hard.empty()) s.Line(hard);
    s.last_hard = hard;

    // Status line and progress bar; the bytes and rate come from the bundle downloader.
    float fill = w->Progress ? w->Progress->fillAmount : 0;
    auto& dl = launch->bundle_downloader();
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - s.mark).count();
    // The rate is renewed once at least a second has passed: progress from 300 to 800 in 1.25 s
    // gives 400 per second. The floor of 0 covers a counter that starts over.
    if (dt >= 1.0) {
      s.rate_kb = std::max(0.0, (dl.Progress() - s.mark_kb) / dt);
      s.mark_kb = dl.Progress();
      s.mark = now;
    }
    std::string info = TextOf(w->Info);
    // Rounds to the nearest of 20 cells: a fill of 0.52 gives 10.9, cut to 10 marks. The clamp
    // below matters because a negative count would become a huge string length.
    int filled = static_cast<int>(fill * 20 + 0.5f);
    std::string bar = "[" + std::string(std::clamp(filled, 0, 20), '#') +
                      std::string(20 - std::clamp(filled, 0, 20), '-') + "]";
    std::string status = fmt::format("{} {:3.0f}% {}", bar, fill * 100, info);
    if (dl.Total() > 0)
      status += fmt::format("  {}/{} {}/s", Kelmora::LauncherWindow::Organize(dl.Progress()),
                            Kelmora::LauncherWindow::Organize(dl.Total()),
                            Kelmora::LauncherWindow::Organize(static_cast<float>(s.rate_kb)));
    if (s.tty) {
      if (status != s.last_status) {
        std::printf("\r\033[K%s", status.c_str());
        std::fflush(stdout);
      }
    } else {
      // Logs only on a new text or a new tenth, not on each percent: moving from 0.42 to 0.47
      // stays at 4 and adds no line. That is why last_status holds just the text in this mode.
      int decile = static_cast<int>(fill * 10);
      if (info != s.last_status || decile != s.last_decile) engine::Log::Info("launcher: " + status);
      s.last_decile = decile;
    }
    s.last_status = s.tty ? status : info;

    // Console mode: the version to update to.
    if (!s.prompted && Visible(w->Field.get()) && !Kelmora::LaunchManager::tmp_version) {
      // Set before reading, so the question is asked once even if stdin is closed. The getline
      // below holds up the whole frame until a line arrives; the saved terminal settings are put
      // back for it so that typing echoes and can be edited.
      s.prompted = true;
      if (s.raw) tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
      std::printf("%s版本号> ", s.tty ? "\r\033[K" : "");
      std::fflush(stdout);
      std::string line;
      if (std::getline(std::cin, line)) {
        w->Field->text = line;
        if (w->OK) w->OK->Click();
      } else {
        engine::Log::Error("launcher: no version typed (stdin closed)");
      }
      if (s.raw) {
        termios raw = s.saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      }
    }
  }

  // Keys press the buttons that are showing; in console mode the version line comes first.
  auto* consts = facade->GetConstManager();
  // Until the prompt has been shown, waiting keys stay unread, so text typed ahead goes into the
  // version line and presses no buttons.
  if (consts && consts->Console && !s.prompted && !Kelmora::LaunchManager::tmp_version) return;
  // What is waiting now, one read a frame: input that never ends (`yes y | kelmora ...`) must not
  // hold the frame, or nothing else (Ctrl-C, SIGTERM, the download) gets its turn.
  char keys[256];
  ssize_t got = 0;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  // The zero timeout makes poll return at once. At the end of input read gives 0, and on an error
  // -1; the loop below then does nothing.
  if (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) got = read(STDIN_FILENO, keys, sizeof keys);
  auto press = [](const engine::Handle<engine::Button>& b) {
    if (b) b->Click();
  };
  for (ssize_t i = 0; i < got; ++i) {
    switch (keys[i]) {
      case 'y':
        // Visibility is checked again for each byte, so "yy" read together can answer both windows
        // if the first click brings up the second.
        if (Visible(user))
          press(user->ShortAgree);
        else if (Visible(privacy))
          press(privacy->ShortAgree);
        break;
      case 'n':
        if (Visible(user))
          press(user->Close);
        else if (Visible(privacy))
          press(privacy->Close);
        break;
      case 'r':
        if (w && Visible(w->Panel.get())) press(w->Reboot);
        break;
      case 'g':
        if (w) press(w->GoUpdate);
        break;
      case 'o':
        if (w) press(w->JustOK);
        break;
      case 'q':
        // Only requests the quit: the remaining keys are still handled, and the run loop draws
        // this frame before it stops.
        world.RequestQuit();
        break;
      case 27:
        engine::Input::PressKey(engine::KeyCode::Escape);
        break;
      default:
        break;
    }
  }
}

}  // namespace app
