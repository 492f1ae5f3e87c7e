#pragma once
// Files addressed as the platforms address their package data: a plain path, "file://" + path, or
// "jar:file://" + archive + "!/" + entry (the entry is read from the ZIP archive, or from the folder
// of that name when the package is unpacked, as on a desktop).
#include <memory>
#include <string>

#include "engine/assets/bundle_file.h"

namespace engine {

// Null when the file cannot be opened; `error` says why.
std::unique_ptr<ByteSource> OpenPackageFile(const std::string& location, std::string* error);
bool PackageFileExists(const std::string& location);

}  // namespace engine
