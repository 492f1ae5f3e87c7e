/*
 * Answers requests for Android objects with handles that carry nothing but a class name.
 * AndroidRuntime checks the platform and keeps the set of installed packages; JavaBridge takes its
 * two handles from it once, when the instance is first asked for, and does not refresh them.
 */
#include "platform/java_bridge.h"

#include "engine/core/application.h"
#include "engine/core/clipboard.h"
#include "engine/core/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(JavaBridge, "Kelmora.JavaBridge")

namespace {
constexpr const char* kPlayerClass = "com.kelmora.player.PlayerActivity";
constexpr const char* kClipboardHelper = "com.game.ClipboardHelper";
bool OnAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }
}  // namespace

AndroidRuntime& AndroidRuntime::Instance() {
  static AndroidRuntime runtime;
  return runtime;
}

AndroidObject AndroidRuntime::PlayerClass() const {
  return OnAndroid() ? AndroidObject{kPlayerClass} : AndroidObject{};
}

AndroidObject AndroidRuntime::CurrentActivity() const {
  return OnAndroid() ? AndroidObject{"android.app.Activity"} : AndroidObject{};
}

std::optional<AndroidObject> AndroidRuntime::GetPackageInfo(const AndroidObject& activity,
                                                            const std::string& name) const {
  // The platform is not checked here: off Android, CurrentActivity gives an empty handle, and that
  // alone makes the lookup return nothing, even for a package in the set.
  if (!activity.valid() || !installed_.count(name)) return std::nullopt;
  return AndroidObject{"android.content.pm.PackageInfo"};
}

std::optional<AndroidObject> AndroidRuntime::NewObject(const std::string& class_name) const {
  if (!OnAndroid() || class_name != kClipboardHelper) return std::nullopt;
  return AndroidObject{class_name};
}

void AndroidRuntime::CopyTextToClipboard(const AndroidObject& helper, const AndroidObject& activity,
                                         const std::string& text) {
  // If either handle is empty the text is dropped without an error, and the clipboard keeps its
  // content.
  if (helper.valid() && activity.valid()) engine::Clipboard::Set(text);
}

void AndroidRuntime::SetInstalled(const std::string& package, bool installed) {
  if (installed)
    installed_.insert(package);
  else
    installed_.erase(package);
}

void AndroidRuntime::Reset() { installed_.clear(); }

JavaBridge::JavaBridge() {
  auto& rt = AndroidRuntime::Instance();
  playerClass = rt.PlayerClass();
  currentActivity = rt.CurrentActivity();
}

// The constructor is private, so std::make_shared could not reach it; this struct is the friend
// that may call it.
struct JavaBridgeMaker {
  static std::shared_ptr<JavaBridge> Make() { return std::shared_ptr<JavaBridge>(new JavaBridge()); }
};

JavaBridge* JavaBridge::Instance() {
  // The static shared pointer owns the object, so callers must not delete the raw pointer they
  // get.
  static std::shared_ptr<JavaBridge> instance = JavaBridgeMaker::Make();
  return instance.get();
}

void JavaBridge::Reflect(engine::ClassBuilder<JavaBridge>& c) {
  c.StaticProperty("Instance", &JavaBridge::Instance);
}

}  // namespace Kelmora
