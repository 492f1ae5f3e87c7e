/*
 * Sends each log message to the console and to a shared list of sinks. Log::Write renders colour
 * tags for the console only, then passes the raw message to every sink, even while the console is
 * off. File sinks append lines, and capture sinks keep entries in memory for later queries.
 * ScopedLogCapture combines a capture sink with a silenced console for its lifetime.
 */
#include "engine/core/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace engine {
namespace {

// Guards the sink list and also the console output, so that lines from different threads don't
// mix.
std::mutex g_sinks_mutex;
std::vector<std::shared_ptr<LogSink>>& Sinks() {
  static std::vector<std::shared_ptr<LogSink>> sinks;
  return sinks;
}
// A count rather than a flag, so that captures can nest: two of them raise it to 2, and the
// console returns when it is back at 0.
std::atomic<int> g_console_disabled{0};

const char* AnsiFor(std::string_view colour) {
  struct Named {
    std::string_view name;
    const char* code;
  };
  static const Named table[] = {{"red", "\x1b[31m"},    {"green", "\x1b[32m"},   {"yellow", "\x1b[33m"},
                                {"blue", "\x1b[34m"},   {"magenta", "\x1b[35m"}, {"cyan", "\x1b[36m"},
                                {"white", "\x1b[37m"},  {"grey", "\x1b[90m"},    {"gray", "\x1b[90m"},
                                {"orange", "\x1b[33m"}, {"black", "\x1b[30m"}};
  for (const auto& n : table)
    if (n.name == colour) return n.code;
  // An unknown colour name selects the terminal's default foreground.
  return "\x1b[39m";
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

std::string RenderColorTags(std::string_view m, bool ansi) {
  std::string out;
  out.reserve(m.size());
  size_t i = 0;
  while (i < m.size()) {
    if (m[i] == '<') {
      if (m.compare(i, 7, "<color=") == 0) {
        size_t end = m.find('>', i);
        if (end != std::string_view::npos) {
          // The name lies between the equals sign and the closing bracket. With a quoted red at
          // the start of the message, the bracket is at 12, so 12 - 0 - 7 = 5 characters are taken
          // and the quotes trimmed below.
          std::string_view colour = m.substr(i + 7, end - i - 7);
          if (!colour.empty() && (colour.front() == '"' || colour.front() == '\'')) colour.remove_prefix(1);
          if (!colour.empty() && (colour.back() == '"' || colour.back() == '\'')) colour.remove_suffix(1);
          if (ansi) out += AnsiFor(colour);
          i = end + 1;
          continue;
        }
      } else if (m.compare(i, 8, "</color>") == 0) {
        if (ansi) out += "\x1b[0m";
        i += 8;
        continue;
      }
    }
    // An opening tag with no closing bracket falls through to here and is copied as ordinary text.
    out += m[i++];
  }
  return out;
}

void Log::Write(LogLevel level, std::string_view message) {
  if (g_console_disabled.load() == 0) {
    // Checked once per process; when output goes to a file or pipe, tags are removed without
    // adding escape codes.
    static const bool tty = isatty(STDOUT_FILENO) != 0;
    std::string text = RenderColorTags(message, tty);
    const char* prefix = level == LogLevel::Error     ? "[error] "
                         : level == LogLevel::Warning ? "[warning] "
                                                      : "";
    std::lock_guard<std::mutex> lock(g_sinks_mutex);
    std::fprintf(stdout, "%s%s\n", prefix, text.c_str());
    std::fflush(stdout);
  }
  std::vector<std::shared_ptr<LogSink>> sinks;
  {
    std::lock_guard<std::mutex> lock(g_sinks_mutex);
    // Copying the list lets sinks run without the lock, so a sink may itself log or change the
    // list. The shared pointers keep a sink alive if it is removed meanwhile, though it may still
    // get this message.
    sinks = Sinks();
  }
  for (auto& s : sinks) s->Write(level, message);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard<std::mutex> lock(g_sinks_mutex);
  Sinks().push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard<std::mutex> lock(g_sinks_mutex);
  auto& s = Sinks();
  s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}

void Log::SetConsoleEnabled(bool enabled) {
  if (enabled)
    g_console_disabled.fetch_sub(1);
  else
    g_console_disabled.fetch_add(1);
}

FileLogSink::FileLogSink(const std::string& path) {
  file_ = std::fopen(path.c_str(), "a");
  // Throwing here means Write can rely on an open file.
  if (!file_) throw std::runtime_error("Failed to open log file '" + path + "'");
}

FileLogSink::~FileLogSink() {
  if (file_) std::fclose(file_);
}

void FileLogSink::Write(LogLevel level, std::string_view message) {
  // The explicit length is needed because a string_view need not end in a null character.
  std::fprintf(file_, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()), message.data());
  std::fflush(file_);
}

void CaptureLogSink::Write(LogLevel level, std::string_view message) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({level, std::string(message)});
}

std::vector<CaptureLogSink::Entry> CaptureLogSink::Entries() const {
  // The lock covers the copy, so callers can walk the result while other threads log.
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

bool CaptureLogSink::Contains(std::string_view text, LogLevel level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.level == level && e.message.find(text) != std::string::npos;
  });
}

// Takes no lock itself, because Count locks the same non-recursive mutex.
bool CaptureLogSink::Contains(std::string_view text) const { return Count(text) > 0; }

size_t CaptureLogSink::Count(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.message.find(text) != std::string::npos;
  }));
}

void CaptureLogSink::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureLogSink>()) {
  // The sink is added before the console goes quiet, and the destructor restores the console
  // before removing it, so no message falls between the two.
  Log::AddSink(sink_);
  Log::SetConsoleEnabled(false);
}

ScopedLogCapture::~ScopedLogCapture() {
  Log::SetConsoleEnabled(true);
  Log::RemoveSink(sink_);
}

}  // namespace engine
