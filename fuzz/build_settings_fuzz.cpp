// The build settings file: any text is either settings or one std::runtime_error that names the
// file; nothing else may escape, and settings read from a text read the same from it again.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "fuzz_input.h"
#include "host/build_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const Kelmora::BuildSettings a = Kelmora::BuildSettings::FromJsonText(text, "fuzz.json");
    const Kelmora::BuildSettings b = Kelmora::BuildSettings::FromJsonText(text, "fuzz.json");
    if (a.update_public_key != b.update_public_key || a.update_server_host != b.update_server_host)
      fuzzsupport::Broken("the same text read twice differs");
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("Failed to read build settings 'fuzz.json'", 0) != 0)
      fuzzsupport::Broken(std::string("an error that does not name the file: ") + e.what());
  } catch (const std::exception& e) {
    fuzzsupport::Broken(std::string("an error of another kind: ") + e.what());
  }
  return 0;
}
