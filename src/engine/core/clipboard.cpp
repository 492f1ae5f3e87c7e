/*
 * Holds one text for the process behind a mutex; Get returns a copy, so no reference outlives the
 * lock.
 */
#include "engine/core/clipboard.h"

#include <mutex>

namespace engine {
namespace {
std::mutex g_mutex;
std::string& Text() {
  static std::string text;
  return text;
}
}  // namespace

void Clipboard::Set(std::string text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Text() = std::move(text);
}

std::string Clipboard::Get() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Text();
}

}  // namespace engine
