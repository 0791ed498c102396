#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// What one job writes: its output, and lines for the error output. Both
// reach their destination in job order, whatever order the jobs end in.
// Once the output has failed, a write answers false (the job should then
// end: every other does too); the output's own failure() says why.
class JobOutput : public ByteSink {
 public:
  // One line for the error output, without its line end.
  virtual void errorLine(std::string_view line) = 0;
  // The line "keldormap: out of memory", for a job that has run out where
  // it could not give its own line. It takes no memory; of a run's jobs,
  // the first to be written out says it, once.
  virtual void outOfMemory() noexcept = 0;
};

// Where the jobs' error lines go, whole lines at a time: the error output,
// or a writer that keeps a progress line apart from them.
using ErrorWriter = std::function<void(std::string_view text)>;

// Where the jobs' bytes go. One thread at a time calls them, in job order,
// and never while a lock that another job needs is held: a slow reader of
// the output holds back only the writer of the earliest job.
struct JobSinks {
  Output& output;
  ErrorWriter errors;
  // Once a job's output and error lines have all been handed on; may be
  // empty.
  std::function<void()> jobWritten = {};
  // When a job has ended by memory running out where it could not say so
  // itself: its error lines end with "keldormap: out of memory" (unless a
  // job before has said it), and the run is to end with trouble. May be
  // empty; it must take no memory.
  std::function<void()> jobFailed = {};
  // On the calling thread, before the first thread is made for the jobs
  // (none is for a single job); may be empty.
  std::function<void()> beforeThreads = {};
};

// Runs jobs 0 to count - 1 on up to `workers` threads, at most `workers` at
// a time, taken in order: on as many as can be made, down to the calling
// thread alone. What a job writes goes to `sinks.output` in job
// order: the earliest job that has not ended writes straight through, and
// each later one gathers its bytes on its own, at most `holdLimit` of them
// before it waits for its turn, all of them together at most 32 x
// holdLimit, and hands them over whole when it ends. No job starts more
// than 16 x workers jobs after the earliest that has not been written out,
// nor while the jobs hold all they may, so memory stays bounded however much
// they write (the buffers kept for the next jobs take at most a quarter of
// that budget again). False when the output failed (the jobs then stop early). The
// jobs' error lines go to `sinks.errors`, in job order too.
bool runJobsInOrder(std::size_t count, unsigned workers, const JobSinks& sinks,
                    std::size_t holdLimit,
                    const std::function<void(std::size_t job, JobOutput& out)>& job);

}  // namespace keldorscan::keldormap
