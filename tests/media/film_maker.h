#pragma once
// Films and clips made with FFmpeg's encoders at test time: frames of known colours (the frame's
// number is read back from its colour) and a sine tone.
#include <cstdint>
#include <string>

namespace mediatest {

struct MediaSpec {
  int frames = 12;  // 0: sound only
  int fps = 10;
  int width = 32, height = 24;
  std::string format = "matroska";  // muxer name
  std::string video = "ffv1";       // encoder names
  std::string audio;                // empty: no sound
  double seconds = 0;               // sound length; 0: as long as the picture
  double hz = 440, amplitude = 0.5;
  int rate = 44100;
  // Frames of moving gradients instead of one colour each (for realistic decoding costs; the
  // frame number is then not readable from the colour).
  bool textured = false;
};

// Writes the file; throws std::runtime_error when an encoder or muxer is missing or fails.
void WriteMedia(const std::string& path, const MediaSpec& spec);
bool HasEncoder(const std::string& name);

struct Rgb {
  int r, g, b;
};
// The colour of frame n (n < 100), and the frame number a decoded pixel shows (-1: none).
Rgb FrameColour(int n);
int FrameOfColour(const uint8_t* rgba);

}  // namespace mediatest
