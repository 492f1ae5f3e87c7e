#pragma once
// Films ship beside the bundles, not in them: the content's "Movie" folder is copied as it is.
#include <string>

namespace pack {

inline constexpr const char* kMovieFolder = "Movie";

// Replaces out_dir/Movie with a copy of content_dir/Movie (regular files; dot files left out).
// Does nothing when the content has no such folder. Throws std::runtime_error on a failed copy.
void CopyMovies(const std::string& content_dir, const std::string& out_dir);

}  // namespace pack
