#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "keldormap/cli/OrderedJobs.hpp"

namespace keldorscan::keldormap {
namespace {

using namespace std::chrono_literals;

// Keeps what reaches it; fails once it holds `failAfter` bytes.
class RecordingOutput final : public Output {
 public:
  explicit RecordingOutput(std::size_t failAfter = SIZE_MAX) : failAfter_(failAfter) {}
  bool write(std::span<const char> bytes) override {
    if (text.size() + bytes.size() > failAfter_) return false;
    text.append(bytes.data(), bytes.size());
    return true;
  }
  bool commit() override { return true; }
  std::string failure() const override { return "refused"; }
  std::string text;

 private:
  std::size_t failAfter_;
};

// Closed until opened; waiting on it blocks, as a write to a reader that
// does not read does.
class Gate {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Waits up to ten seconds for `done`: whether it came.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Job k writes its number's line k % 7 * 3 + 1 times.
std::string jobText(std::size_t job) {
  std::string text;
  for (std::size_t i = 0; i < job % 7 * 3 + 1; ++i) text += "job " + std::to_string(job) + "\n";
  return text;
}

TEST(OrderedJobs, OutputAndErrorsComeInJobOrderWhateverTheThreads) {
  constexpr std::size_t kJobs = 200;
  std::string expected;
  std::string expectedErrors;
  for (std::size_t job = 0; job < kJobs; ++job) {
    expected += jobText(job);
    expectedErrors += "ended " + std::to_string(job) + "\n";
  }
  for (const unsigned workers : {1u, 3u, 16u}) {
    RecordingOutput output;
    std::string errors;
    // What the output held each time a job was said to be written out.
    std::vector<std::size_t> writtenAt;
    const JobSinks sinks{output, [&](std::string_view text) { errors.append(text); },
                         [&] { writtenAt.push_back(output.text.size()); }};
    const bool written = runJobsInOrder(
        kJobs, workers, sinks,
        // A hold limit smaller than some jobs' output: they wait for their turn.
        64, [](std::size_t job, JobOutput& out) {
          std::mt19937 random(static_cast<unsigned>(job));
          const std::string text = jobText(job);
          // Blocks of 10 bytes, with lines for the error output among them.
          for (std::size_t at = 0; at < text.size(); at += 10) {
            out.write(std::span(text).subspan(at, std::min<std::size_t>(10, text.size() - at)));
            if (at == 20) out.errorLine("ended");
            if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
          if (text.size() <= 20) out.errorLine("ended");
          out.errorLine(std::to_string(job));
        });
    EXPECT_TRUE(written);
    EXPECT_EQ(output.text, expected) << workers << " workers";
    std::string joined;
    for (std::size_t job = 0; job < kJobs; ++job) {
      joined += "ended\n" + std::to_string(job) + "\n";
    }
    EXPECT_EQ(errors, joined) << workers << " workers";
    std::vector<std::size_t> expectedAt;
    std::size_t end = 0;
    for (std::size_t job = 0; job < kJobs; ++job) expectedAt.push_back(end += jobText(job).size());
    EXPECT_EQ(writtenAt, expectedAt) << workers << " workers";
  }
}

// With a hold limit of a few bytes, the jobs after the earliest take their
// room and give it back again and again, whether they end before their turn
// or become the earliest half way: room that a job does not give back would
// leave the others none, and the run would never end.
TEST(OrderedJobs, RoomGivenBackUnderASmallHoldLimitLetsEveryJobEnd) {
  constexpr std::size_t kJobs = 2000;
  for (const unsigned workers : {2u, 8u}) {
    RecordingOutput output;
    std::atomic<bool> ended = false;
    std::thread run([&] {
      const JobSinks sinks{output, [](std::string_view /*text*/) {}};
      runJobsInOrder(kJobs, workers, sinks, 8, [](std::size_t job, JobOutput& out) {
        // One piece of four bytes, which a job may hold until its turn, or
        // three, the third of which waits for it.
        for (std::size_t piece = 0; piece < (job % 3 == 0 ? 1 : 3); ++piece) {
          out.write(std::string_view("abcd"));
          if (job % 5 == piece) std::this_thread::sleep_for(20us);
        }
      });
      ended = true;
    });
    if (!eventually([&] { return ended.load(); })) {
      // The jobs wait for room that nobody gives back: nothing to join.
      ADD_FAILURE() << workers << " workers: the run never ended";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    run.join();
    std::size_t bytes = 0;
    for (std::size_t job = 0; job < kJobs; ++job) bytes += job % 3 == 0 ? 4 : 12;
    EXPECT_EQ(output.text.size(), bytes) << workers << " workers";
  }
}

// A reader that stops reading the output, or the error output, holds back
// the writer of the earliest job only: the others end their jobs meanwhile,
// whether the stalled write is the earliest job's own or that of the bytes a
// later job handed over.
TEST(OrderedJobs, AStalledOutputHoldsBackOnlyTheEarliestJob) {
  for (const bool stallErrors : {false, true}) {
    for (const bool stallHandOver : {false, true}) {
      constexpr std::size_t kJobs = 40;
      Gate gate;
      class StalledOutput final : public Output {
       public:
        StalledOutput(Gate& gate, bool stall) : gate_(gate), stall_(stall) {}
        bool write(std::span<const char> bytes) override {
          if (stall_) gate_.wait();
          text.append(bytes.data(), bytes.size());
          return true;
        }
        bool commit() override { return true; }
        std::string failure() const override { return {}; }
        std::string text;

       private:
        Gate& gate_;
        bool stall_;
      } output(gate, !stallErrors);
      std::string errors;
      const JobSinks sinks{output, [&](std::string_view text) {
                             if (stallErrors) gate.wait();
                             errors.append(text);
                           }};
      std::atomic<std::size_t> ended = 0;
      std::atomic<bool> firstEnded = false;
      std::thread run([&] {
        EXPECT_TRUE(runJobsInOrder(kJobs, 4, sinks, 1 << 20, [&](std::size_t job, JobOutput& out) {
          if (stallHandOver && job == 0) {
            // Ends without a byte of its own once the next jobs have handed
            // theirs over: its writer's first write is theirs.
            EXPECT_TRUE(eventually([&] { return ended >= 3; }));
            std::this_thread::sleep_for(20ms);
            ++ended;
            firstEnded = true;
            return;
          }
          // The jobs after those still run while that write stalls.
          if (stallHandOver && job > 3) {
            EXPECT_TRUE(eventually([&] { return firstEnded.load(); }));
          }
          out.errorLine(std::to_string(job));
          out.write(jobText(job));
          out.write(jobText(job));
          ++ended;
        }));
      });
      EXPECT_TRUE(eventually([&] { return ended >= kJobs - (stallHandOver ? 0 : 1); }))
          << ended << " jobs ended, stalled " << (stallErrors ? "errors" : "output")
          << (stallHandOver ? " in a hand-over" : "");
      gate.open();
      run.join();
      std::string expected;
      std::string expectedErrors;
      for (std::size_t job = stallHandOver ? 1 : 0; job < kJobs; ++job) {
        expected += jobText(job) + jobText(job);
        expectedErrors += std::to_string(job) + "\n";
      }
      EXPECT_EQ(output.text, expected);
      EXPECT_EQ(errors, expectedErrors);
    }
  }
}

// While the earliest job runs, the others start at most 16 x workers jobs
// after it, and stop sooner once what they hold reaches 32 hold limits.
TEST(OrderedJobs, JobsStartAtMostSoFarAheadOfTheEarliest) {
  struct Case {
    std::size_t bytesEach;  // that every job after the first writes
    std::size_t fewest;     // jobs started once the others have stopped
    std::size_t most;
  };
  constexpr unsigned kWorkers = 4;
  constexpr std::size_t kHoldLimit = 100;
  for (const Case& c : {
           // Bound by the distance: jobs 0 to 63 start.
           Case{0, 16 * kWorkers, 16 * kWorkers},
           Case{10, 16 * kWorkers, 16 * kWorkers},
           // Bound by the bytes held: jobs 1 to 32 hold all they may; the
           // other workers may have started a job each, waiting to write.
           Case{kHoldLimit, 1 + 32, 1 + 32 + kWorkers - 1},
       }) {
    RecordingOutput output;
    Gate gate;
    std::atomic<std::size_t> started = 0;
    std::thread run([&] {
      runJobsInOrder(1000, kWorkers, JobSinks{output, [](std::string_view) {}}, kHoldLimit,
                     [&](std::size_t job, JobOutput& out) {
                       ++started;
                       if (job == 0) gate.wait();
                       out.write(std::string(job == 0 ? 1 : c.bytesEach, 'x'));
                     });
    });
    EXPECT_TRUE(eventually([&] { return started >= c.fewest; })) << started;
    std::this_thread::sleep_for(50ms);
    EXPECT_GE(started, c.fewest) << c.bytesEach << " bytes each";
    EXPECT_LE(started, c.most) << c.bytesEach << " bytes each";
    gate.open();
    run.join();
    EXPECT_EQ(started, 1000u);
    EXPECT_EQ(output.text.size(), 1 + 999 * c.bytesEach);
  }
}

TEST(OrderedJobs, AFailedOutputStopsEveryJob) {
  // Jobs that hold their bytes, and jobs that wait for their turn to write
  // them, are stopped alike.
  for (const std::size_t holdLimit : {std::size_t{1} << 20, std::size_t{10}}) {
    constexpr unsigned kWorkers = 4;
    RecordingOutput output(100);
    std::atomic<std::size_t> started = 0;
    std::string errors;
    const bool written = runJobsInOrder(
        1000, kWorkers, JobSinks{output, [&](std::string_view text) { errors.append(text); }},
        holdLimit, [&](std::size_t job, JobOutput& out) {
          ++started;
          out.write(std::string(30, 'x'));
          out.errorLine(std::to_string(job));
        });
    EXPECT_FALSE(written);
    // Jobs 0 to 2 are written whole; job 3's write fails, and no job after
    // it started later than 16 x workers jobs after it.
    EXPECT_EQ(output.text, std::string(90, 'x'));
    EXPECT_LE(started, 3 + 16 * kWorkers) << holdLimit;
    EXPECT_TRUE(errors.starts_with("0\n1\n2\n")) << errors;
  }
}

// A job that runs out of memory where it cannot say so itself: its line
// says it, in its turn, the run is told, and the other jobs go on.
TEST(OrderedJobs, AJobThatRunsOutOfMemoryIsToldAndTheOthersGoOn) {
  for (const unsigned workers : {1u, 3u}) {
    RecordingOutput output(1000);
    std::string errors;
    std::atomic<int> failed = 0;
    const bool written =
        runJobsInOrder(5, workers,
                       JobSinks{.output = output,
                                .errors = [&](std::string_view text) { errors.append(text); },
                                .jobFailed = [&] { ++failed; }},
                       16, [&](std::size_t job, JobOutput& out) {
                         out.write(std::to_string(job));
                         if (job == 2) throw std::bad_alloc();
                         out.errorLine("done " + std::to_string(job));
                       });
    EXPECT_TRUE(written);
    EXPECT_EQ(failed, 1) << workers;
    EXPECT_EQ(output.text, "01234") << workers;
    EXPECT_EQ(errors, "done 0\ndone 1\nkeldormap: out of memory\ndone 3\ndone 4\n") << workers;
  }
}

// Memory running out is told in its place among a job's lines, whether the
// job writes straight through or hands its lines over, and once a run: the
// line names no job. A job that tells it itself and goes on (a job of
// several maps) is not counted as failed; one that throws is.
TEST(OrderedJobs, MemoryRunningOutIsToldOnceInItsPlaceAmongTheLines) {
  constexpr std::size_t kJobs = 6;
  struct Case {
    unsigned workers;
    bool earliestWaits;  // job 0 ends last: the others hand their lines over
  };
  for (const Case& c : {Case{1, false}, Case{3, false}, Case{3, true}}) {
    RecordingOutput output;
    std::string errors;
    std::atomic<int> failed = 0;
    std::atomic<std::size_t> ended = 0;
    const bool written =
        runJobsInOrder(kJobs, c.workers,
                       JobSinks{.output = output,
                                .errors = [&](std::string_view text) { errors.append(text); },
                                .jobFailed = [&] { ++failed; }},
                       1 << 10, [&](std::size_t job, JobOutput& out) {
                         if (job == 0 && c.earliestWaits) {
                           EXPECT_TRUE(eventually([&] { return ended == kJobs - 1; }));
                         }
                         ++ended;
                         out.errorLine("before " + std::to_string(job));
                         if (job == 2) out.outOfMemory();
                         if (job == 4) throw std::bad_alloc();
                         out.errorLine("after " + std::to_string(job));
                       });
    EXPECT_TRUE(written);
    EXPECT_EQ(failed, 1) << c.workers;
    EXPECT_EQ(errors,
              "before 0\nafter 0\nbefore 1\nafter 1\nbefore 2\nkeldormap: out of memory\n"
              "after 2\nbefore 3\nafter 3\nbefore 4\nbefore 5\nafter 5\n")
        << c.workers << " workers" << (c.earliestWaits ? ", job 0 last" : "");
  }
}

}  // namespace
}  // namespace keldorscan::keldormap
