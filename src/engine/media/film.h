#pragma once
// Films: a backend decodes a file on a worker thread into a small queue of RGBA frames; the main
// thread takes the frame due at its clock (dropping older ones) and uploads it. The app installs
// the backend (src/video/); without one every film fails to open, saying so.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct FilmFrame {
  int64_t number = 0;  // 0-based, in decoding order
  double time = 0;     // seconds from the film's start
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom
};

struct FilmInfo {
  int width = 0, height = 0;
  double frameRate = 0;  // 0 when the file does not say
  double length = 0;     // seconds, 0 when unknown
  // The first audio track as a 16-bit stereo WAV file; null without one.
  std::shared_ptr<const std::vector<uint8_t>> audio;
};

// What a backend does on the decoding thread; each call throws std::runtime_error naming the
// file when it cannot go on.
class FilmDecoder {
 public:
  virtual ~FilmDecoder() = default;
  // Opens the file, reads its facts and decodes its first audio track; gives up early (with any
  // result) once `stop` is set.
  virtual FilmInfo Open(const std::atomic<bool>& stop) = 0;
  // The next video frame; false at the end of the film.
  virtual bool Next(FilmFrame* out) = 0;

  // Makes the decoder for a location (a path, "file://" or "jar:file://" form).
  using Factory = std::function<std::unique_ptr<FilmDecoder>(const std::string& location)>;
  static void SetFactory(Factory factory);  // main thread
  static const Factory& factory();
};

// Frames between the decoding thread and the main thread, at most `capacity` of them.
class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity) : capacity_(capacity) {}
  // Decoding thread: waits for room; false once closed (the frame is dropped).
  bool Push(FilmFrame frame);
  // Main thread, never waits: the latest queued frame whose time is at most `clock`; the earlier
  // ones are dropped and counted in `dropped`.
  std::optional<FilmFrame> PopDue(double clock, int* dropped);
  // Ends waiting pushes and refuses later ones.
  void Close();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<FilmFrame> frames_;
  size_t capacity_;
  bool closed_ = false;
};

// One film being decoded by a worker thread that the stream owns.
class FilmStream {
 public:
  static constexpr size_t kQueuedFrames = 8;
  enum class State { Preparing, Prepared, Failed };

  // Starts decoding at once; without an installed backend the stream fails.
  explicit FilmStream(const std::string& location, size_t queued = kQueuedFrames);
  ~FilmStream();  // stops and joins the worker
  FilmStream(const FilmStream&) = delete;
  FilmStream& operator=(const FilmStream&) = delete;

  State state() const { return state_.load(std::memory_order_acquire); }
  // Set once when the state turns Failed.
  std::string error() const;
  // Valid once Prepared.
  const FilmInfo& info() const { return info_; }
  // Every frame has been queued (or decoding failed after the start).
  bool decoded() const { return decoded_.load(std::memory_order_acquire); }
  FrameQueue& frames() { return frames_; }

 private:
  void Run(std::unique_ptr<FilmDecoder> decoder);
  void Fail(std::string why);
  FrameQueue frames_;
  std::string location_;
  FilmInfo info_;  // written by the worker before state_ turns Prepared
  std::atomic<State> state_{State::Preparing};
  std::atomic<bool> decoded_{false};
  std::atomic<bool> stop_{false};
  mutable std::mutex error_mutex_;
  std::string error_;
  std::thread worker_;
};

}  // namespace engine
