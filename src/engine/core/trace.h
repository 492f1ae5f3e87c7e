#pragma once
// A profiler trace of the main thread: named, nested spans written as a trace-event JSON file
// (the format trace viewers open). While no trace runs, a span costs one test of a plain flag;
// building with KELMORA_NO_TRACE removes the spans altogether.
#include <string>
#include <string_view>

namespace engine::trace {

namespace detail {
extern bool g_on;
}

inline bool On() { return detail::g_on; }

// Starts recording into `path` (throws when the file cannot be written); stops any trace first.
void Start(const std::string& path);
// Closes the spans still open, writes the rest of the file and stops. Nothing while none runs.
void Stop();

// Names are copied once and kept for the process.
void Begin(std::string_view name);
void End();

// Script-opened spans (BeginSample/EndSample): an end without an open script span is ignored,
// so scripts cannot close the host's own spans.
void BeginScript(std::string_view name);
void EndScript();

class Scope {
 public:
  explicit Scope(const char* name) : on_(detail::g_on) {
    if (on_) Begin(name);
  }
  ~Scope() {
    if (on_) End();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  bool on_;
};

}  // namespace engine::trace

#define ENGINE_TRACE_CAT2(a, b) a##b
#define ENGINE_TRACE_CAT(a, b) ENGINE_TRACE_CAT2(a, b)
#ifdef KELMORA_NO_TRACE
#define ENGINE_TRACE_SCOPE(name) \
  do {                           \
  } while (false)
#else
#define ENGINE_TRACE_SCOPE(name) ::engine::trace::Scope ENGINE_TRACE_CAT(engine_trace_scope_, __LINE__)(name)
#endif
