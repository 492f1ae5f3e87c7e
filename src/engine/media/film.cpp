/*
 * Decodes a film on a worker thread and hands its frames over through a bounded queue. The worker
 * opens the decoder, queues the first frame, marks the stream prepared and keeps pushing, waiting
 * whenever the queue is full. The consumer calls PopDue with its clock, which frees room for the
 * worker. Errors from either thread end in Fail.
 */
#include "engine/media/film.h"

#include <stdexcept>

namespace engine {

namespace {
FilmDecoder::Factory& InstalledFilmFactory() {
  static FilmDecoder::Factory factory;  // set on the main thread before films open
  return factory;
}
}  // namespace

void FilmDecoder::SetFactory(Factory factory) { InstalledFilmFactory() = std::move(factory); }
const FilmDecoder::Factory& FilmDecoder::factory() { return InstalledFilmFactory(); }

bool FrameQueue::Push(FilmFrame frame) {
  std::unique_lock lock(mutex_);
  // Waits for room or for Close; without the closed_ test a full queue would hold the worker
  // forever at shutdown.
  room_.wait(lock, [&] { return closed_ || frames_.size() < capacity_; });
  if (closed_) return false;
  frames_.push_back(std::move(frame));
  return true;
}

std::optional<FilmFrame> FrameQueue::PopDue(double clock, int* dropped) {
  std::optional<FilmFrame> due;
  {
    std::lock_guard lock(mutex_);
    // Takes every frame that is due and keeps the latest. With frames at 0.00, 0.04 and 0.08 and a
    // clock of 0.05, it returns 0.04, adds 1 to dropped and leaves 0.08 queued.
    while (!frames_.empty() && frames_.front().time <= clock) {
      if (due && dropped) ++*dropped;
      due = std::move(frames_.front());
      frames_.pop_front();
    }
  }
  if (due) room_.notify_one();
  return due;
}

void FrameQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

size_t FrameQueue::size() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

FilmStream::FilmStream(const std::string& location, size_t queued) : frames_(queued), location_(location) {
  const auto& make = FilmDecoder::factory();
  if (!make) {
    Fail("cannot play '" + location + "': no film decoder in this build");
    return;
  }
  std::unique_ptr<FilmDecoder> decoder;
  try {
    decoder = make(location);
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  }
  worker_ = std::thread([this, d = std::move(decoder)]() mutable { Run(std::move(d)); });
}

FilmStream::~FilmStream() {
  // The order matters: stop_ reaches a decoder still in Open, Close wakes a worker blocked in
  // Push, and then join can finish before the members it uses are destroyed.
  stop_.store(true, std::memory_order_relaxed);
  frames_.Close();
  if (worker_.joinable()) worker_.join();
}

std::string FilmStream::error() const {
  std::lock_guard lock(error_mutex_);
  return error_;
}

void FilmStream::Fail(std::string why) {
  {
    std::lock_guard lock(error_mutex_);
    error_ = std::move(why);
  }
  // The error text and decoded_ are set before the state, so a thread that acquires Failed also
  // sees both.
  decoded_.store(true, std::memory_order_release);
  state_.store(State::Failed, std::memory_order_release);
}

void FilmStream::Run(std::unique_ptr<FilmDecoder> decoder) {
  try {
    info_ = decoder->Open(stop_);
    if (stop_.load(std::memory_order_relaxed)) return;
    // The first frame is in the queue before the film counts as prepared.
    FilmFrame frame;
    bool more = decoder->Next(&frame);
    if (!more) throw std::runtime_error(location_ + ": no video frames");
    if (!frames_.Push(std::move(frame))) return;
    // The release store publishes info_, which has no lock: a thread may read it after it has
    // acquired Prepared.
    state_.store(State::Prepared, std::memory_order_release);
    while (decoder->Next(&frame))
      if (!frames_.Push(std::move(frame))) return;
    decoded_.store(true, std::memory_order_release);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

}  // namespace engine
