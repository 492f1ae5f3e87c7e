#pragma once
// Process-wide application and device facts. The platform is a setting, so the mobile code
// paths can run (and be tested) on a desktop.
#include <string>

namespace engine {

enum class RuntimePlatform { LinuxPlayer = 13, Android = 11, IPhonePlayer = 8 };

class Application {
 public:
  static RuntimePlatform platform();
  static void set_platform(RuntimePlatform p);
  static bool isMobilePlatform();
  // Parses "desktop", "android" or "iphone"; false when the text names none of them.
  static bool ParsePlatform(const std::string& text, RuntimePlatform* out);
  static const char* PlatformName(RuntimePlatform p);

  // Writable per-user directory.
  static const std::string& persistentDataPath();
  static void set_persistentDataPath(std::string path);
  // The application's own (read-only) data.
  static const std::string& dataPath();
  static void set_dataPath(std::string path);
  // The package data directory, without a trailing "/": dataPath + "/StreamingAssets" on a desktop,
  // dataPath + "/Raw" on iOS, "jar:file://" + dataPath + "!/assets" on Android, unless set to a
  // folder of its own (a development start with bundles from a build folder). Empty: the default.
  static std::string streamingAssetsPath();
  static void set_streamingAssetsPath(std::string path);

  static const std::string& deviceModel();
  static const std::string& deviceUniqueIdentifier();
  static void set_device(std::string model, std::string unique_id);

  static bool isFocused();
  static void set_focused(bool f);
  // Whether the game keeps running while it has no focus (films set it).
  static bool runInBackground();
  static void set_runInBackground(bool v);
  static bool multiTouchEnabled();
  static void set_multiTouchEnabled(bool v);
  static int sleepTimeout();  // -1: never sleep
  static void set_sleepTimeout(int v);

  // Asks the running world to quit at the end of the frame; the process ends with `exit_code`.
  static void Quit(int exit_code = 0);

  // The machine's default persistent directory: $XDG_DATA_HOME/kelmora or ~/.local/share/kelmora.
  static std::string DefaultPersistentDataPath();
  // Reads /etc/machine-id (hashed) so the identifier is stable per machine and reveals nothing.
  static std::string MachineIdentifier();
};

}  // namespace engine
