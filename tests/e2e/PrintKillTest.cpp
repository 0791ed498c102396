// A printing run killed at any moment, by SIGKILL, SIGTERM or SIGINT, as a
// user or a timeout does: every job the spooler submits is the whole report.
// A stand-in spooler client on PATH behaves as lp does, submitting what it
// has read once its input ends, and records the moment it has its first
// byte, which is one of the moments the program is killed at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/E2eHarness.hpp"

extern char** environ;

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

// The program printing map.pud on PRN, started so that the test can signal
// it while it runs. Its standard output and error output are one pipe,
// which the spooler client inherits: the pipe ends once both have ended.
class PrintingRun {
 public:
  explicit PrintingRun(const ScratchDir& dir) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    output_ = ends[0];
    std::vector<std::string> words = {keldorscanBinary(), "map.pud", "PRN"};
    std::vector<std::string> environment = {"PATH=" + (dir / "bin") + ":/usr/bin:/bin"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      if (!text.starts_with("PATH=") && !text.starts_with("KELDORSCAN_PRN=")) {
        environment.emplace_back(text);
      }
    }
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    ::posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    // A process group of its own, as a shell's job has: a Ctrl-C reaches
    // the program and the client it started.
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const int failed =
        ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) throw std::runtime_error("cannot start the program");
    started_ = Clock::now();
  }
  ~PrintingRun() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
  }
  PrintingRun(const PrintingRun&) = delete;
  PrintingRun& operator=(const PrintingRun&) = delete;

  Clock::time_point started() const { return started_; }
  void signal(int number) const { ::kill(pid_, number); }
  void signalGroup(int number) const { ::kill(-pid_, number); }

  // Waits until the program and the client have ended; the program's exit
  // status, or 128 + the signal that ended it.
  int finish() {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    char chunk[4096];
    for (;;) {
      pollfd ready{output_, POLLIN, 0};
      ::poll(&ready, 1, 100);
      const ssize_t got = ::read(output_, chunk, sizeof chunk);
      if (got > 0) {
        console_.append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        break;
      }
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "the run or its client did not end";
        ::kill(-pid_, SIGKILL);
        break;
      }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& console() const { return console_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  Clock::time_point started_;
  std::string console_;
};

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
  PrintingRun whole(dir_);
  ASSERT_EQ(whole.finish(), 0) << whole.console();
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
    PrintingRun run(dir_);
    const auto moment =
        run.started() + std::chrono::duration_cast<Clock::duration>(runTime * kill.fractionOfARun);
    const auto deadline = run.started() + std::chrono::seconds(60);
    while (kill.atFirstByte ? !clientHasFirstByte() : Clock::now() < moment) {
      ASSERT_LT(Clock::now(), deadline) << "the client never had a byte";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill.toTheGroup ? run.signalGroup(kill.signal) : run.signal(kill.signal);
    const int status = run.finish();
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

}  // namespace
}  // namespace keldorscan::e2e
