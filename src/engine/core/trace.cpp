#include "engine/core/trace.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine::trace {

namespace detail {
bool g_on = false;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Event {
  const std::string* name;
  char phase;  // 'B' or 'E'
  int64_t ts_us;
};

struct Recorder {
  std::FILE* file = nullptr;
  SteadyClock::time_point origin;
  std::vector<Event> pending;
  struct Open {
    const std::string* name;
    bool script;
  };
  std::vector<Open> open;  // spans begun and not yet ended, innermost last
  bool first = true;
};

Recorder& R() {
  static Recorder r;
  return r;
}

// Names outlive the trace: events point at them.
const std::string* Intern(std::string_view name) {
  static std::unordered_set<std::string> names;
  return &*names.emplace(name).first;
}

void AppendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  out += '"';
}

void Flush() {
  Recorder& r = R();
  if (!r.file || r.pending.empty()) return;
  std::string text;
  text.reserve(r.pending.size() * 64);
  for (const Event& e : r.pending) {
    text += r.first ? "\n" : ",\n";
    r.first = false;
    text += "{\"name\":";
    AppendJsonString(text, *e.name);
    text += ",\"ph\":\"";
    text += e.phase;
    text += "\",\"ts\":" + std::to_string(e.ts_us) + ",\"pid\":1,\"tid\":1}";
  }
  std::fwrite(text.data(), 1, text.size(), r.file);
  r.pending.clear();
}

void Record(const std::string* name, char phase) {
  Recorder& r = R();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - r.origin).count();
  r.pending.push_back({name, phase, us});
  if (r.pending.size() >= 8192) Flush();
}

}  // namespace

namespace {
void Open(std::string_view name, bool script) {
  const std::string* n = Intern(name);
  R().open.push_back({n, script});
  Record(n, 'B');
}
void CloseTop() {
  Recorder& r = R();
  const std::string* n = r.open.back().name;
  r.open.pop_back();
  Record(n, 'E');
}
}  // namespace

void Start(const std::string& path) {
  Stop();
  Recorder& r = R();
  r.file = std::fopen(path.c_str(), "wb");
  if (!r.file) throw std::runtime_error("Failed to write the trace '" + path + "': cannot open it");
  // The array form: viewers open it even when a crash left the closing bracket out.
  std::fputs("[", r.file);
  r.origin = SteadyClock::now();
  r.first = true;
  r.open.clear();
  detail::g_on = true;
}

void Stop() {
  Recorder& r = R();
  if (!r.file) return;
  while (!r.open.empty()) CloseTop();
  detail::g_on = false;
  Flush();
  std::fputs("\n]\n", r.file);
  std::fclose(r.file);
  r.file = nullptr;
}

void Begin(std::string_view name) {
  if (detail::g_on) Open(name, false);
}

// Script spans left open inside a host span end with it, so the nesting stays whole.
void End() {
  Recorder& r = R();
  if (!detail::g_on) return;
  while (!r.open.empty() && r.open.back().script) CloseTop();
  if (!r.open.empty()) CloseTop();
}

void BeginScript(std::string_view name) {
  if (detail::g_on) Open(name, true);
}

// A script closes only its own innermost span: never one of the host's.
void EndScript() {
  Recorder& r = R();
  if (detail::g_on && !r.open.empty() && r.open.back().script) CloseTop();
}

}  // namespace engine::trace
