#pragma once
// Films read with FFmpeg: any container and codec the libraries know, from a package location
// (a path, "file://" or "jar:file://" form). The picture comes out as RGBA, the first audio track
// as 16-bit stereo at the mixer's rate.
#include <memory>
#include <string>

#include "engine/media/film.h"

namespace video {

inline constexpr int kAudioRate = 44100;
// Films whose sound runs longer are refused (their sound is decoded whole before they start).
inline constexpr double kMaxSoundSeconds = 15 * 60;

std::unique_ptr<engine::FilmDecoder> OpenFilm(const std::string& location);
// Makes OpenFilm the decoder of every film stream.
void InstallFilmDecoder();

}  // namespace video
