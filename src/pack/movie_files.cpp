/*
 * Mirrors one folder tree into the output. The old target goes first, so films dropped from the
 * content do not linger, and the first failed step ends the copy with an exception.
 */
#include "pack/movie_files.h"

#include <filesystem>
#include <stdexcept>

namespace pack {

namespace fs = std::filesystem;

void CopyMovies(const std::string& content_dir, const std::string& out_dir) {
  const fs::path from = fs::path(content_dir) / kMovieFolder;
  if (!fs::is_directory(from)) return;
  const fs::path to = fs::path(out_dir) / kMovieFolder;
  std::error_code ec;
  fs::remove_all(to, ec);
  if (ec) throw std::runtime_error("cannot replace " + to.string() + ": " + ec.message());
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().starts_with(".")) {
      // Skipping the entry alone would still walk into a dot folder and copy what lies under it.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const fs::path target = to / fs::relative(it->path(), from);
    fs::create_directories(target.parent_path(), ec);
    // Copies only once the folder exists; either failure is left in ec for the throw below.
    if (!ec) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    if (ec)
      throw std::runtime_error("cannot copy " + it->path().string() + " to " + target.string() + ": " +
                               ec.message());
  }
}

}  // namespace pack
