#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "keldormap/cli/OrderedJobs.hpp"

namespace keldorscan::keldormap {
namespace {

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

// Job k writes its number's line k % 7 * 3 + 1 times, in blocks, taking a
// while that varies, and says it ended on the error output.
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
    std::mutex errorsMutex;
    std::string errors;
    const bool written = runJobsInOrder(
        kJobs, workers, output,
        [&](std::string_view text) {
          const std::lock_guard lock(errorsMutex);
          errors.append(text);
        },
        // A hold limit smaller than some jobs' output: they wait for their turn.
        64,
        [](std::size_t job, JobOutput& out) {
          std::mt19937 random(static_cast<unsigned>(job));
          const std::string text = jobText(job);
          for (std::size_t at = 0; at < text.size(); at += 10) {
            out.write(std::span(text).subspan(at, std::min<std::size_t>(10, text.size() - at)));
            if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
          out.errorLine("ended " + std::to_string(job));
        });
    EXPECT_TRUE(written);
    EXPECT_EQ(output.text, expected) << workers << " workers";
    EXPECT_EQ(errors, expectedErrors) << workers << " workers";
  }
}

TEST(OrderedJobs, AFailedOutputStopsEveryJob) {
  RecordingOutput output(100);
  std::size_t started = 0;
  std::mutex startedMutex;
  const bool written = runJobsInOrder(
      1000, 4, output, [](std::string_view) {}, 1 << 20,
      [&](std::size_t, JobOutput& out) {
        {
          const std::lock_guard lock(startedMutex);
          ++started;
        }
        out.write(std::string(30, 'x'));
      });
  EXPECT_FALSE(written);
  EXPECT_LE(output.text.size(), 100u);
  EXPECT_LT(started, 1000u);  // the jobs after the failure were not run
}

}  // namespace
}  // namespace keldorscan::keldormap
