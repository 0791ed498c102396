#include "keldormap/cli/OrderedJobs.hpp"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace keldorscan::keldormap {

namespace {

// The jobs after the earliest hold at most this many times one job's limit.
constexpr std::size_t kJobsHeldTogether = 32;

class JobQueue {
 public:
  JobQueue(std::size_t count, std::size_t ahead, Output& output, const ErrorWriter& errors,
           std::size_t holdLimit)
      : slots_(count),
        ahead_(ahead),
        output_(output),
        errors_(errors),
        holdLimit_(holdLimit),
        heldBudget_(kJobsHeldTogether * holdLimit) {}

  // The next job to run, or `count` when none is left. A job starts only
  // while it is fewer than `ahead` jobs after the earliest that has not
  // ended and the jobs hold less than their budget, so that a job slow to
  // end (or a thread the system has set aside) holds back the others only
  // once they are far ahead.
  std::size_t take() {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] {
      return next_ >= slots_.size() || failed_ ||
             (next_ < head_ + ahead_ && heldTotal_ < heldBudget_);
    });
    if (failed_) return slots_.size();
    return next_ < slots_.size() ? next_++ : slots_.size();
  }

  bool write(std::size_t job, std::span<const char> bytes) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[job];
    const auto mayHold = [&] {
      return slot.held.size() + bytes.size() <= holdLimit_ &&
             heldTotal_ + bytes.size() <= heldBudget_;
    };
    if (job != head_ && !mayHold()) {
      turn_.wait(lock, [&] { return job == head_ || failed_ || mayHold(); });
    }
    if (failed_) return false;
    if (job == head_) {
      pass(bytes);
    } else {
      slot.held.append(bytes.data(), bytes.size());
      heldTotal_ += bytes.size();
    }
    return !failed_;
  }

  void errorLine(std::size_t job, std::string_view line) {
    const std::lock_guard lock(mutex_);
    if (job == head_) {
      errors_(std::string(line) + "\n");
    } else {
      slots_[job].errors.append(line).push_back('\n');
    }
  }

  // The job has ended: when it was the earliest, hand the turn on, passing
  // out what the jobs after it hold.
  void finish(std::size_t job) {
    const std::lock_guard lock(mutex_);
    slots_[job].done = true;
    if (job != head_) return;
    while (head_ < slots_.size() && slots_[head_].done) advance();
    if (head_ < slots_.size()) release(slots_[head_]);
    turn_.notify_all();
  }

  bool failed() {
    const std::lock_guard lock(mutex_);
    return failed_;
  }

  std::string failure() {
    const std::lock_guard lock(mutex_);
    return failed_ ? output_.failure() : std::string();
  }

 private:
  struct Slot {
    std::string held;
    std::string errors;
    bool done = false;
  };

  void pass(std::span<const char> bytes) {
    if (failed_ || bytes.empty()) return;
    if (!output_.write(bytes)) {
      failed_ = true;
      turn_.notify_all();
    }
  }

  void release(Slot& slot) {
    pass(slot.held);
    heldTotal_ -= slot.held.size();
    std::string().swap(slot.held);
    if (!slot.errors.empty()) errors_(slot.errors);
    std::string().swap(slot.errors);
  }

  void advance() {
    release(slots_[head_]);
    ++head_;
  }

  std::vector<Slot> slots_;
  std::size_t ahead_;
  Output& output_;
  const ErrorWriter& errors_;
  std::size_t holdLimit_;
  std::size_t heldBudget_;
  std::size_t heldTotal_ = 0;  // bytes that the jobs after the earliest hold
  std::size_t next_ = 0;       // the next job to start
  std::mutex mutex_;
  std::condition_variable turn_;
  std::size_t head_ = 0;  // the earliest job that has not ended
  bool failed_ = false;
};

class QueuedJobOutput final : public JobOutput {
 public:
  QueuedJobOutput(JobQueue& queue, std::size_t job) : queue_(queue), job_(job) {}
  bool write(std::span<const char> bytes) override { return queue_.write(job_, bytes); }
  std::string failure() const override { return queue_.failure(); }
  void errorLine(std::string_view line) override { queue_.errorLine(job_, line); }

 private:
  JobQueue& queue_;
  std::size_t job_;
};

void work(JobQueue& queue, std::size_t count,
          const std::function<void(std::size_t, JobOutput&)>& job) {
  for (std::size_t next = queue.take(); next < count; next = queue.take()) {
    QueuedJobOutput out(queue, next);
    try {
      job(next, out);
    } catch (const std::bad_alloc&) {
      out.errorLine("keldormap: out of memory");
    }
    queue.finish(next);
  }
}

}  // namespace

bool runJobsInOrder(std::size_t count, unsigned workers, Output& output, const ErrorWriter& errors,
                    std::size_t holdLimit,
                    const std::function<void(std::size_t job, JobOutput& out)>& job) {
  const std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), count);
  JobQueue queue(count, 16 * std::max<std::size_t>(threads, 1), output, errors, holdLimit);
  if (threads <= 1) {
    work(queue, count, job);
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      pool.emplace_back([&] { work(queue, count, job); });
    }
  }
  return !queue.failed();
}

}  // namespace keldorscan::keldormap
