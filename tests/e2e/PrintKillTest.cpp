// A printing run killed at any moment, by SIGKILL, SIGTERM or SIGINT, as a
// user or a timeout does: every job the spooler submits is the whole report.
// A stand-in spooler client on PATH behaves as lp does, submitting what it
// has read once its input ends, and records the moment it has its first
// byte, which is one of the moments the program is killed at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fixtures::MapBuilder;

// Submits its input as spool/job.PID once the input ends; spool/first-byte
// appears once it has read one byte.
constexpr const char* kStandInClient = R"(#!/bin/sh
spool="$(dirname "$0")/../spool"
incoming="$spool/incoming.$$"
dd bs=1 count=1 of="$incoming" 2>/dev/null
: >"$spool/first-byte"
cat >>"$incoming"
mv "$incoming" "$spool/job.$$"
)";

// How the program is stopped.
struct Kill {
  int signal;
  bool toTheGroup;  // a Ctrl-C at the terminal: the client gets it too
  // When: with the client's first byte, or this fraction of a whole run.
  bool atFirstByte;
  double fractionOfARun;
};

std::string describe(const Kill& kill) {
  std::string text = strsignal(kill.signal);
  text += kill.toTheGroup ? " to the process group" : " to the program";
  if (kill.atFirstByte) return text + " once the client has its first byte";
  return text + " after " + std::to_string(kill.fractionOfARun) + " of a run";
}

class KilledWhilePrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    // A listing of 200,000 units: the report takes many of the blocks in
    // which it is handed over.
    dir_.write("map.pud", MapBuilder().units(fixtures::randomUnitRecords(200'000, 3)));
    const Outcome toFile = runIn(dir_.path(), Invocation{.arguments = {"map.pud", "out.txt"}});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    report_ = dir_.read("OUT.TXT");
    fs::remove(dir_ / "OUT.TXT");
    ASSERT_GT(report_.size(), std::size_t{4} << 20);

    dir_.write("bin/lp", kStandInClient);
    ASSERT_EQ(::chmod((dir_ / "bin/lp").c_str(), 0755), 0);
    fs::create_directory(dir_ / "spool");
  }

  // The program printing map.pud on PRN, with the stand-in client first on
  // PATH.
  StartedRun startPrinting() const {
    return StartedRun(dir_.path(),
                      Invocation{.arguments = {"map.pud", "PRN"},
                                 .environment = {{"PATH", (dir_ / "bin") + ":/usr/bin:/bin"}},
                                 .unsetEnvironment = {"KELDORSCAN_PRN"}});
  }

  // The jobs submitted since the spool was last emptied, which it then is.
  std::vector<std::string> takeJobs() const {
    std::vector<std::string> jobs;
    for (const auto& entry : fs::directory_iterator(dir_ / "spool")) {
      if (entry.path().filename().string().starts_with("job.")) {
        jobs.push_back(dir_.read("spool/" + entry.path().filename().string()));
      }
    }
    fs::remove_all(dir_ / "spool");
    fs::create_directory(dir_ / "spool");
    return jobs;
  }
  bool clientHasFirstByte() const { return fs::exists(dir_ / "spool/first-byte"); }

  ScratchDir dir_;
  std::string report_;
};

TEST_F(KilledWhilePrinting, LeavesNoJobOrTheWholeReport) {
  // An undisturbed run prints the report, and gives the length of a run.
  StartedRun whole = startPrinting();
  const Outcome undisturbed = whole.finish();
  ASSERT_EQ(undisturbed.status, 0) << undisturbed.out;
  const auto runTime = Clock::now() - whole.started();
  const std::vector<std::string> printed = takeJobs();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0] == report_) << printed[0].size() << " bytes printed of " << report_.size();

  const Kill kills[] = {
      {SIGKILL, false, true, 0},   {SIGTERM, false, true, 0},    {SIGINT, false, true, 0},
      {SIGINT, true, true, 0},     {SIGKILL, false, false, 0.1}, {SIGTERM, false, false, 0.3},
      {SIGINT, false, false, 0.5}, {SIGKILL, false, false, 0.7}, {SIGTERM, false, false, 0.9},
      {SIGINT, true, false, 0.6},
  };
  for (const Kill& kill : kills) {
    SCOPED_TRACE(describe(kill));
    StartedRun run = startPrinting();
    const auto moment =
        run.started() + std::chrono::duration_cast<Clock::duration>(runTime * kill.fractionOfARun);
    const auto deadline = run.started() + std::chrono::seconds(60);
    while (kill.atFirstByte ? !clientHasFirstByte() : Clock::now() < moment) {
      ASSERT_LT(Clock::now(), deadline) << "the client never had a byte";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill.toTheGroup ? run.signalGroup(kill.signal) : run.signal(kill.signal);
    const int status = run.finish().status;
    const std::vector<std::string> jobs = takeJobs();
    ASSERT_LE(jobs.size(), 1u);
    if (!jobs.empty()) {
      EXPECT_TRUE(jobs[0] == report_)
          << "a job of " << jobs[0].size() << " bytes of " << report_.size() << " was printed";
    }
    // A run that ended by itself printed its report.
    if (status == 0) {
      EXPECT_EQ(jobs.size(), 1u);
    }
  }
}

TEST_F(KilledWhilePrinting, WithoutATemporaryFileAFatalStopEndsTheClientBeforeItSubmits) {
  // Without a temporary directory the report goes to the client as it is
  // written. The terrain pictures fill more than one block, so the client
  // already holds part of the report when the unit sort, with a small
  // memory budget and no place for its work files, stops the run.
  MapBuilder map = MapBuilder().dimensions(128, 128);
  for (int i = 0; i < 5; ++i) map.tiles(std::vector<std::uint16_t>(128 * 128, 0x0010));
  dir_.write("cut.pud", map.units(fixtures::randomUnitRecords(2'000, 5)));
  const Outcome outcome =
      runIn(dir_.path(), Invocation{.arguments = {"cut.pud", "PRN"},
                                    .environment = {{"PATH", (dir_ / "bin") + ":/usr/bin:/bin"},
                                                    {"TMPDIR", dir_ / "missing"}},
                                    .unsetEnvironment = {"KELDORSCAN_PRN"},
                                    .program = KELDORSCAN_SMALL_SORT_BINARY_PATH});
  EXPECT_EQ(outcome.err,
            "keldorscan: no temporary file for the print job (TMPDIR): the report goes to lp as "
            "it is written, and a run stopped early may print part of it\n"
            "\nRun time error number: 010 \n");
  EXPECT_EQ(outcome.status, 32);
  EXPECT_TRUE(clientHasFirstByte());
  EXPECT_EQ(takeJobs(), std::vector<std::string>{});
}

}  // namespace
}  // namespace keldorscan::e2e
