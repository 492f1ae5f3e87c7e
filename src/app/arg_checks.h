#pragma once
// Validators of the command line's arguments: each refuses nonsense with a message that names
// the option's value and what is wrong with it.
#include <CLI/CLI.hpp>

namespace app {

// An existing file (not a folder, not an empty name).
const CLI::Validator& ExistingFileArg();
// A finite number of seconds, zero or more.
const CLI::Validator& SecondsArg();
// A whole number, zero or more.
const CLI::Validator& CountArg();
// A TCP port: 0 (any free port) to 65535.
const CLI::Validator& PortArg();

}  // namespace app
