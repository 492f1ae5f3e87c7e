#include "app/display.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/assets/texture.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "render/gl_context.h"
#include "render/renderer.h"
#include "render/text_layout.h"
#include "render/window.h"

namespace app {

void ParseSize(const std::string& text, const std::string& option, int* w, int* h) {
  auto x = text.find('x');
  auto bad = [&] {
    throw std::runtime_error(option + " wants WIDTHxHEIGHT (1 to 16384 each), got '" + text + "'");
  };
  if (x == std::string::npos) bad();
  auto num = [&](std::string_view s, int* out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    if (ec != std::errc() || p != s.data() + s.size() || *out < 1 || *out > 16384) bad();
  };
  num(std::string_view(text).substr(0, x), w);
  num(std::string_view(text).substr(x + 1), h);
}

Display::Display(const DisplayOptions& o) : o_(o) {
  // Texts measure and place their characters through the fonts whether or not anything is drawn,
  // so a headless run lays out (and hit-tests, links included) the screen a drawn run shows.
  render::InstallTextMeasurer();
  render::InstallCharacterLayout();
  if (!o.input_script.empty()) script_ = InputScript::Load(o.input_script);
  engine::Screen::SetSize(o.width, o.height);
  bool want_window = o.mode == "window" || (o.mode == "auto" && render::Window::DisplayAvailable());
  if (want_window) {
    try {
      window_ = std::make_unique<render::Window>("Kelmora", o.width, o.height);
    } catch (const std::exception& e) {
      if (o.mode == "window") throw;
      engine::Log::WarningF("{}; running without a window", e.what());
    }
  }
  bool snapshots = !o.snapshot_file.empty() || o.snapshot_every > 0;
  if (!window_ && !snapshots) return;  // nothing to show: no drawing at all
  if (!window_) headless_ = render::CreateHeadlessContext();
  renderer_ = std::make_unique<render::Renderer>();
  if (o.snapshot_every > 0) std::filesystem::create_directories(o.snapshot_dir);
  engine::Screen::SetSize(o.width, o.height);
}

Display::~Display() {
  renderer_.reset();  // its GL objects go while the context still exists
  headless_.reset();
  window_.reset();
}

bool Display::BeforeFrame(long frame) {
  bool open = window_ ? window_->PumpEvents() : true;
  // A resize counts from this frame on, so what fits itself to the screen does so before the draw.
  if (window_) {
    int w = o_.width, h = o_.height;
    window_->context().DrawableSize(&w, &h);
    engine::Screen::SetSize(w, h);
  }
  script_.Feed(frame, engine::Screen::height());
  return open;
}

void Display::AfterFrame(engine::World& world, long frame) {
  if (renderer_) {
    int w = o_.width, h = o_.height;
    if (window_) window_->context().DrawableSize(&w, &h);
    engine::Screen::SetSize(w, h);
    renderer_->Render(world, w, h);
    drew_ = true;
    if (window_) {
      renderer_->BlitToWindow(w, h);
      window_->context().Present();
    }
    if (o_.snapshot_every > 0 && frame % o_.snapshot_every == 0) {
      char name[32];
      snprintf(name, sizeof name, "frame_%06ld.png", frame);
      WritePng((std::filesystem::path(o_.snapshot_dir) / name).string());
    }
  }
}

void Display::Finish() {
  if (renderer_ && drew_ && !o_.snapshot_file.empty()) WritePng(o_.snapshot_file);
}

void Display::WritePng(const std::string& path) {
  auto png = engine::EncodePng(renderer_->width(), renderer_->height(), renderer_->ReadScreen());
  // Through a temporary name, so a failed write never leaves a half PNG under the real one; a
  // snapshot that cannot be written is reported and the run goes on.
  std::string tmp = path + ".tmp";
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      engine::Log::ErrorF("Failed to write snapshot '{}': cannot write the file", path);
      snapshot_failed_ = true;
      return;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    engine::Log::ErrorF("Failed to write snapshot '{}': {}", path, ec.message());
    snapshot_failed_ = true;
    return;
  }
  engine::Log::InfoF("Snapshot written: {}", path);
}

}  // namespace app
