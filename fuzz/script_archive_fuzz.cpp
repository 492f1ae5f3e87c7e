// The packaged script archive and its extraction: either the input as the archive's bytes, or
// an archive built from entries (names and contents) the input gives. Unpacking refuses what it
// cannot read with an exception and never writes outside the output folder; names that climb
// out are refused.
#include <stdlib.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/core/log.h"
#include "files/zip_utility.h"
#include "fuzz_input.h"

namespace {

namespace fs = std::filesystem;
using fuzzsupport::Broken;

fs::path g_root;

// Entries from the parts: name, content, name, content... (directory names end in "/").
void BuildArchive(const std::string& path, const std::vector<std::string>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) Broken("cannot create an archive");
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string& name = parts[i];
    if (name.empty()) continue;
    if (name.ends_with('/')) {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, parts[i + 1].data(), parts[i + 1].size(), 0);
    if (source && zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) zip_source_free(source);
  }
  if (zip_close(archive) != 0) zip_discard(archive);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  char dir[] = "/tmp/kelmora-zip-fuzz-XXXXXX";
  if (!mkdtemp(dir)) Broken("no temporary folder");
  g_root = dir;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  return 0;
}

// The first byte: bit 0 set, the rest is the archive; clear, the rest is NUL-separated entries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::error_code ec;
  fs::remove_all(g_root, ec);
  fs::create_directories(g_root / "box" / "out");
  const std::string zip = (g_root / "scripts.zip").string();
  if (data[0] & 1) {
    std::ofstream(zip, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  } else {
    BuildArchive(zip, fuzzsupport::Parts(data + 1, size - 1, 16));
  }
  try {
    Kelmora::ZipUtility::UnZipFile(zip, (g_root / "box" / "out").string(), "");
  } catch (const std::exception&) {
    // A damaged archive or an entry that cannot be written: refused.
  }
  // Only the archive and the output folder may exist beside each other.
  for (const auto& e : fs::recursive_directory_iterator(g_root, ec)) {
    const fs::path rel = e.path().lexically_relative(g_root);
    const std::string r = rel.generic_string();
    if (r == "scripts.zip" || r == "box" || r == "box/out" || r.starts_with("box/out/")) {
      if (e.is_symlink()) Broken("the extraction made a symbolic link: " + r);
      continue;
    }
    Broken("the extraction wrote outside its folder: " + r);
  }
  return 0;
}
