#include "keldormap/cli/OrderedJobs.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace keldorscan::keldormap {

namespace {

// The jobs after the earliest hold at most this many times one job's limit.
constexpr std::size_t kJobsHeldTogether = 32;

// A buffer that has held a job's bytes is kept for another job when it is no
// larger than this (most maps' output fits), so that the pages of a fresh
// one are not faulted in for every map; those kept take at most a quarter of
// what the jobs may hold.
constexpr std::size_t kKeptBufferCapacity = std::size_t{256} << 10;

// The line of a job that ran out of memory where it could not give its own.
constexpr std::string_view kOutOfMemoryLine = "keldormap: out of memory\n";

// No position in a job's error lines.
constexpr std::size_t kNowhere = std::string::npos;

// Whether `buffer` has memory of its own, beyond what a string holds within.
bool hasMemory(const std::string& buffer) {
  return buffer.capacity() > std::string().capacity();
}

// Empties `buffer`, keeping its memory when it is small enough to keep.
void empty(std::string& buffer) {
  if (buffer.capacity() <= kKeptBufferCapacity) {
    buffer.clear();
  } else {
    std::string().swap(buffer);
  }
}

// The jobs' shared state. Its lock guards the order of the jobs (which is
// the earliest, which have ended) and is never held while bytes are written:
// only the writer of the earliest job writes, and the jobs after it gather
// their bytes on their own, taking the lock only to wait and when they end.
class JobQueue {
 public:
  JobQueue(std::size_t count, std::size_t threads, const JobSinks& sinks, std::size_t holdLimit)
      : slots_(count),
        ahead_(16 * threads),
        keptBytes_(kJobsHeldTogether * holdLimit / 4),
        sinks_(sinks),
        holdLimit_(holdLimit),
        heldBudget_(kJobsHeldTogether * holdLimit) {}

  // The next job to run, or `count` when none is left. A job starts only
  // while it is fewer than `ahead` jobs after the earliest that has not been
  // written out and the jobs hold less than their budget, so that a job slow
  // to end (or a thread the system has set aside) holds back the others only
  // once they are far ahead. A `buffer` without memory of its own gets that
  // of one a job before has used, where there is one.
  std::size_t take(std::string& buffer) {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] {
      return next_ >= slots_.size() || failed() ||
             (next_ < head_ + ahead_ && heldTotal_ < heldBudget_);
    });
    if (failed() || next_ >= slots_.size()) return slots_.size();
    if (!hasMemory(buffer) && !spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
      spareBytes_ -= buffer.capacity();
    }
    return next_++;
  }

  // Whether `job` is the earliest that has not been written out: every job
  // before it is, and it is the one to write now.
  bool isEarliest(std::size_t job) const { return head_.load(std::memory_order_acquire) == job; }
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // Why the output failed; empty while it has not. Once it has, nothing
  // more is written to it.
  std::string failure() const { return failed() ? sinks_.output.failure() : std::string(); }

  // Takes `bytes` more of the budget for a job that already holds `held`:
  // false, taking nothing, when they do not fit.
  bool reserve(std::size_t held, std::size_t bytes) {
    if (bytes > holdLimit_ - held) return false;
    std::size_t total = heldTotal_.load(std::memory_order_relaxed);
    do {
      if (bytes > heldBudget_ - total) return false;
    } while (!heldTotal_.compare_exchange_weak(total, total + bytes, std::memory_order_relaxed));
    return true;
  }

  enum class Room { kReserved, kEarliest, kStopped };

  // Waits until `job` may hold `bytes` more (then reserved), is the
  // earliest, or the output has failed.
  Room waitForRoom(std::size_t job, std::size_t held, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    Room room = Room::kStopped;
    turn_.wait(lock, [&] {
      if (failed()) {
        room = Room::kStopped;
      } else if (head_ == job) {
        room = Room::kEarliest;
      } else if (reserve(held, bytes)) {
        room = Room::kReserved;
      } else {
        return false;
      }
      return true;
    });
    return room;
  }

  // Waits until `job` is the earliest (true) or the output has failed.
  bool waitForTurn(std::size_t job) {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return failed() || head_ == job; });
    return !failed();
  }

  // Gives back what a job held, once it has been written out.
  void giveBack(std::size_t bytes) {
    if (bytes == 0) return;
    {
      const std::lock_guard lock(mutex_);
      heldTotal_ -= bytes;
    }
    turn_.notify_all();
  }

  // The writer of the earliest job only, outside the lock.
  bool pass(std::span<const char> bytes) {
    if (failed()) return false;
    if (bytes.empty() || sinks_.output.write(bytes)) return true;
    {
      const std::lock_guard lock(mutex_);
      failed_ = true;
    }
    turn_.notify_all();
    return false;
  }
  // A job's error lines, kOutOfMemoryLine among them at `outOfMemoryAt`
  // (kNowhere for none).
  void passErrors(std::string_view text, std::size_t outOfMemoryAt = kNowhere) {
    if (outOfMemoryAt == kNowhere) {
      if (!text.empty()) sinks_.errors(text);
      return;
    }
    passErrors(text.substr(0, outOfMemoryAt));
    tellOutOfMemory();
    passErrors(text.substr(outOfMemoryAt));
  }
  // kOutOfMemoryLine, the first time only: it names no job, and once is
  // enough to say why the run failed. It takes no memory.
  void tellOutOfMemory() {
    if (!outOfMemoryTold_.exchange(true)) sinks_.errors(kOutOfMemoryLine);
  }
  void passed() {
    if (sinks_.jobWritten) sinks_.jobWritten();
  }

  // A job after the earliest has ended: its bytes are kept until its turn.
  // False when it has become the earliest meanwhile and is to write them
  // itself.
  bool handOver(std::size_t job, std::string& held, std::string& errors, std::size_t reserved,
                std::size_t outOfMemoryAt) {
    const std::lock_guard lock(mutex_);
    if (head_ == job) return false;
    Slot& slot = slots_[job];
    slot.held = std::move(held);
    held = std::string();
    slot.errors = std::move(errors);
    slot.reserved = reserved;
    slot.outOfMemoryAt = outOfMemoryAt;
    slot.done = true;
    return true;
  }

  // The earliest job has been written out: writes out the jobs after it
  // that have ended, as many at a time as have ended, and makes the first
  // that has not the earliest. It takes no memory (it comes after a job
  // that ran out): a job that has ended is left alone by every other
  // thread, so its slot is written out where it is, outside the lock.
  void advance() {
    std::unique_lock lock(mutex_);
    std::size_t head = head_ + 1;
    for (;;) {
      std::size_t end = head;
      while (end < slots_.size() && slots_[end].done) ++end;
      if (end == head) break;
      lock.unlock();
      std::size_t given = 0;
      for (std::size_t ended = head; ended < end; ++ended) {
        Slot& slot = slots_[ended];
        pass(slot.held);
        passErrors(slot.errors, slot.outOfMemoryAt);
        passed();
        given += slot.reserved;
        empty(slot.held);
        std::string().swap(slot.errors);
      }
      lock.lock();
      heldTotal_ -= given;
      for (std::size_t ended = head; ended < end; ++ended) keep(slots_[ended].held);
      head = end;
      // The window moves on as soon as these are out.
      head_.store(head - 1, std::memory_order_release);
      turn_.notify_all();
    }
    head_.store(head, std::memory_order_release);
    lock.unlock();
    turn_.notify_all();
  }

 private:
  struct Slot {
    std::string held;
    std::string errors;
    std::size_t reserved = 0;              // of the budget, for `held`
    std::size_t outOfMemoryAt = kNowhere;  // in `errors`
    bool done = false;
  };

  // Keeps `buffer`'s memory for a job to come where the kept buffers have
  // room for it; under the lock. A buffer that cannot be listed is freed.
  void keep(std::string& buffer) {
    if (!hasMemory(buffer) || buffer.capacity() > keptBytes_ - spareBytes_) return;
    try {
      spare_.push_back(std::move(buffer));
      spareBytes_ += spare_.back().capacity();
    } catch (const std::bad_alloc&) {
      std::string().swap(buffer);
    }
  }

  std::vector<Slot> slots_;
  std::size_t ahead_;
  std::size_t keptBytes_;
  std::vector<std::string> spare_;  // buffers to be used again
  std::size_t spareBytes_ = 0;      // their capacity
  const JobSinks& sinks_;
  std::size_t holdLimit_;
  std::size_t heldBudget_;
  // Bytes that the jobs after the earliest hold. Taken without the lock;
  // given back, like every change that a waiting job waits for, under it.
  std::atomic<std::size_t> heldTotal_ = 0;
  std::atomic<std::size_t> head_ = 0;  // the earliest job not written out
  std::atomic<bool> failed_ = false;
  std::atomic<bool> outOfMemoryTold_ = false;
  std::size_t next_ = 0;  // the next job to start
  std::mutex mutex_;
  std::condition_variable turn_;
};

// One job's output: gathered while an earlier job is being written, and
// written straight through once it is the earliest.
class JobWriter final : public JobOutput {
 public:
  // The job's bytes are gathered in `buffer`, empty, which keeps its memory
  // for the thread's next job unless the job hands it over.
  JobWriter(JobQueue& queue, std::size_t job, std::string& buffer)
      : queue_(queue), job_(job), held_(buffer) {}

  bool write(std::span<const char> bytes) override {
    if (queue_.failed()) return false;
    if (!earliest_ && !queue_.isEarliest(job_)) {
      if (!queue_.reserve(held_.size(), bytes.size())) {
        const JobQueue::Room room = queue_.waitForRoom(job_, held_.size(), bytes.size());
        if (room == JobQueue::Room::kStopped) return false;
        if (room == JobQueue::Room::kEarliest) return writeAsEarliest(bytes);
      }
      try {
        held_.append(bytes.data(), bytes.size());
      } catch (const std::bad_alloc&) {
        // No memory to hold them: they wait for the job's turn and go
        // straight through then, which takes none, so that the job's
        // output is never cut (its bytes before are held whole).
        queue_.giveBack(bytes.size());
        if (!queue_.waitForTurn(job_)) return false;
        return writeAsEarliest(bytes);
      }
      reserved_ += bytes.size();
      return true;
    }
    return writeAsEarliest(bytes);
  }
  std::string failure() const override { return queue_.failure(); }

  void errorLine(std::string_view line) override {
    if (earliest_ || queue_.isEarliest(job_)) {
      becomeEarliest();
      queue_.passErrors(std::string(line) + "\n");
    } else {
      // Room first: a line is gathered whole or not at all.
      errors_.reserve(errors_.size() + line.size() + 1);
      errors_.append(line).push_back('\n');
    }
  }

  void outOfMemory() noexcept override {
    if (earliest_ || queue_.isEarliest(job_)) {
      becomeEarliest();
      queue_.tellOutOfMemory();
    } else if (outOfMemoryAt_ == kNowhere) {
      outOfMemoryAt_ = errors_.size();
    }
  }

  // The job has ended: its bytes are handed over whole, or written out when
  // it is the earliest, and then the jobs after it that have ended too.
  // Nothing here takes memory.
  void finish() {
    if (!earliest_ && queue_.handOver(job_, held_, errors_, reserved_, outOfMemoryAt_)) return;
    becomeEarliest();
    queue_.passed();
    queue_.advance();
  }

 private:
  bool writeAsEarliest(std::span<const char> bytes) {
    becomeEarliest();
    return queue_.pass(bytes);
  }

  // What the job gathered before its turn goes out first.
  void becomeEarliest() {
    if (earliest_) return;
    earliest_ = true;
    queue_.pass(held_);
    queue_.passErrors(errors_, outOfMemoryAt_);
    outOfMemoryAt_ = kNowhere;
    empty(held_);
    std::string().swap(errors_);
    queue_.giveBack(reserved_);
    reserved_ = 0;
  }

  JobQueue& queue_;
  std::size_t job_;
  std::string& held_;
  std::string errors_;
  std::size_t reserved_ = 0;  // of the budget, for `held_`
  // Where kOutOfMemoryLine goes among the lines of `errors_`; kNowhere
  // while the job has not run out.
  std::size_t outOfMemoryAt_ = kNowhere;
  bool earliest_ = false;
};

void work(JobQueue& queue, std::size_t count, const std::function<void()>& failed,
          const std::function<void(std::size_t, JobOutput&)>& job) {
  std::string buffer;
  for (std::size_t next = queue.take(buffer); next < count; next = queue.take(buffer)) {
    JobWriter out(queue, next, buffer);
    try {
      job(next, out);
    } catch (const std::bad_alloc&) {
      out.outOfMemory();
      if (failed) failed();
    }
    out.finish();
  }
}

}  // namespace

bool runJobsInOrder(std::size_t count, unsigned workers, const JobSinks& sinks,
                    std::size_t holdLimit,
                    const std::function<void(std::size_t job, JobOutput& out)>& job) {
  const std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), count);
  JobQueue queue(count, std::max<std::size_t>(threads, 1), sinks, holdLimit);
  if (threads > 1) {
    if (sinks.beforeThreads) sinks.beforeThreads();
    std::vector<std::jthread> pool;
    try {
      pool.reserve(threads);
      for (std::size_t i = 0; i < threads; ++i) {
        pool.emplace_back([&] { work(queue, count, sinks.jobFailed, job); });
      }
    } catch (const std::system_error&) {
      // No more threads may be made (a process limit): the ones made do
      // the jobs.
    } catch (const std::bad_alloc&) {
    }
    if (!pool.empty()) {
      pool.clear();  // joins them, once every job is done
      return !queue.failed();
    }
  }
  // No thread could be made, or none was to be: this one does every job.
  work(queue, count, sinks.jobFailed, job);
  return !queue.failed();
}

}  // namespace keldorscan::keldormap
