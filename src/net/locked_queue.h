#pragma once
// A FIFO shared between threads, guarded by its own lock. `Weigh` gives each item a weight (its
// bytes, say) and the queue keeps the total of what it holds; the default weighs nothing.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace Kelmora {

struct WeighNothing {
  template <typename T>
  size_t operator()(const T&) const {
    return 0;
  }
};

template <typename T, typename Weigh = WeighNothing>
class LockedQueue {
 public:
  void Push(T item) {
    std::lock_guard lock(mutex_);
    Add(std::move(item));
  }
  void PushAll(std::vector<T>& items) {
    std::lock_guard lock(mutex_);
    for (auto& item : items) Add(std::move(item));
    items.clear();
  }
  // Appends, then drops the oldest items beyond `most`; returns how many were dropped.
  size_t PushKeepingNewest(T item, size_t most) {
    std::lock_guard lock(mutex_);
    Add(std::move(item));
    size_t dropped = 0;
    for (; items_.size() > most; ++dropped) Take();
    return dropped;
  }
  std::optional<T> TryPop() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    return Take();
  }
  // Everything queued so far, oldest first.
  std::vector<T> PopAll() {
    std::lock_guard lock(mutex_);
    std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    items_.clear();
    weight_ = 0;
    return out;
  }
  size_t Size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  size_t Weight() const {
    std::lock_guard lock(mutex_);
    return weight_;
  }
  bool Empty() const { return Size() == 0; }
  void Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    weight_ = 0;
  }

 private:
  void Add(T item) {
    weight_ += Weigh{}(item);
    items_.push_back(std::move(item));
  }
  T Take() {
    T item = std::move(items_.front());
    items_.pop_front();
    weight_ -= Weigh{}(item);
    return item;
  }

  mutable std::mutex mutex_;
  std::deque<T> items_;
  size_t weight_ = 0;
};

}  // namespace Kelmora
