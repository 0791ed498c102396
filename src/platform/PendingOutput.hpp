#pragma once

#include <atomic>
#include <cstddef>
#include <span>

namespace keldorscan {

// The record of output that its owner holds in memory and has not yet handed
// to its descriptor. Once it is watched (TerminationSignals::watch), a
// signal that ends the process writes the finished bytes out first, so the
// owner keeps the record true at every moment, with plain stores only:
// setFinished() after every finished line, and every change that the signal
// must not see half done (the bytes being handed over, the buffer growing)
// inside a Change. A record that is not watched costs these stores and
// nothing else.
class PendingOutput {
 public:
  // While one exists, a terminating signal that arrives is taken only when
  // it ends: the bytes are in a state that cannot be written out.
  class Change {
   public:
    explicit Change(PendingOutput& output) noexcept : output_(output) { output_.beginChange(); }
    ~Change() { output_.endChange(); }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    PendingOutput& output_;
  };

  PendingOutput() = default;
  // A watched record is given up before its buffer goes.
  ~PendingOutput() {
    if (forget_ != nullptr) forget_(*this);
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // The first `size` bytes at `data` are finished and not yet handed over.
  void setFinished(const char* data, std::size_t size) noexcept {
    data_.store(data, std::memory_order_relaxed);
    size_.store(size, std::memory_order_release);
  }
  // As setFinished(), the buffer where it was.
  void setFinished(std::size_t size) noexcept { size_.store(size, std::memory_order_release); }

  // For the signal handler: where the bytes go, whether a Change is under
  // way, and the finished bytes.
  int descriptor() const noexcept { return descriptor_; }
  bool changing() const noexcept { return changing_.load(std::memory_order_relaxed); }
  std::span<const char> finished() const noexcept {
    const std::size_t size = size_.load(std::memory_order_acquire);
    return {data_.load(std::memory_order_relaxed), size};
  }

 private:
  friend class TerminationSignals;

  void beginChange() noexcept {
    changing_.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  // A terminating signal that arrived during the change is taken here, and
  // then this does not return.
  void endChange() noexcept {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    changing_.store(false, std::memory_order_relaxed);
    if (changeEnded_ != nullptr) changeEnded_();
  }

  static_assert(std::atomic<std::size_t>::is_always_lock_free);
  static_assert(std::atomic<const char*>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);

  std::atomic<const char*> data_{nullptr};
  std::atomic<std::size_t> size_{0};
  std::atomic<bool> changing_{false};
  // Set by TerminationSignals::watch(), which keeps this header free of its
  // workings: what the end of a change and the end of the record do.
  void (*changeEnded_)() noexcept = nullptr;
  void (*forget_)(PendingOutput& output) noexcept = nullptr;
  int descriptor_ = -1;
};

}  // namespace keldorscan
