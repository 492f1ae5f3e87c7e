#pragma once
// The bridge to Android objects. A desktop build has no Java runtime, so the bridge stands in
// for the few objects the host asks for: the player class with its current activity, the
// package manager's answer whether a package is installed, and the application's clipboard
// helper class. Tests set which packages count as installed.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/core/reflection.h"

namespace Kelmora {

// A handle to an object on the Android side; empty when there is none.
struct AndroidObject {
  std::string class_name;
  bool valid() const { return !class_name.empty(); }
};

class AndroidRuntime {
 public:
  static AndroidRuntime& Instance();

  // The engine's player class and its static field "currentActivity" (only on Android).
  AndroidObject PlayerClass() const;
  AndroidObject CurrentActivity() const;
  // activity.getPackageManager().getPackageInfo(name, 0): nothing when the package is not installed.
  std::optional<AndroidObject> GetPackageInfo(const AndroidObject& activity, const std::string& name) const;
  // new <class_name>(): nothing when the application has no such class.
  std::optional<AndroidObject> NewObject(const std::string& class_name) const;
  // helper.copyTextToClipboard(activity, text).
  void CopyTextToClipboard(const AndroidObject& helper, const AndroidObject& activity,
                           const std::string& text);

  void SetInstalled(const std::string& package, bool installed);
  void Reset();

 private:
  std::set<std::string> installed_;
};

// Process-wide holder of the player class and activity handles (empty off Android).
class JavaBridge : public engine::Object {
  ENGINE_OBJECT(JavaBridge, engine::Object)

 public:
  static JavaBridge* Instance();
  AndroidObject playerClass;
  AndroidObject currentActivity;

  static void Reflect(engine::ClassBuilder<JavaBridge>& c);

 private:
  friend struct JavaBridgeMaker;
  JavaBridge();
};

}  // namespace Kelmora
