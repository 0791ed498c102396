#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/MapBuilder.hpp"

namespace keldorscan::e2e {

// A file's bytes and modification time (in nanoseconds).
struct FileState {
  std::string bytes;
  std::int64_t modified = 0;
  bool operator==(const FileState&) const = default;
};

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  void write(const std::string& name, const fixtures::MapBuilder& map) const;
  // The file's bytes; throws when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The file's bytes and modification time; throws when it cannot be read.
  FileState state(const std::string& name) const;
  // Dates the file back to a fixed time long past, so that any later write
  // shows in its modification time.
  void backdate(const std::string& name) const;
  // The names of the entries in the directory, or in its `folder`, sorted.
  std::vector<std::string> entries(const std::string& folder = {}) const;

 private:
  std::string path_;
};

// One run of a program.
struct Invocation {
  std::vector<std::string> arguments;
  std::string input;  // all of standard input; it ends after these bytes
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
  std::vector<std::string> unsetEnvironment;
  // Words put before the program, e.g. {"setpriv", "--reuid=65534", ...}.
  std::vector<std::string> wrapper;
  std::string program;  // empty: the keldorscan binary under test
  std::chrono::seconds timeout{120};
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + the signal that ended it
};

// Runs `run` with `directory` as its working directory. Every map file (a
// name ending in .pud, in any case) in that directory must keep its bytes
// and its modification time through the run; a change is a test failure.
Outcome runIn(const std::string& directory, const Invocation& run);

// A run of a program that the test can signal while it runs, with
// `directory` as its working directory and `run`'s arguments, environment
// and program (its input and wrapper are not used). Standard input is
// /dev/null; standard output and error output are one pipe, which every
// process the program starts (a spooler client) inherits. The program runs
// in a process group of its own, as a shell's job does.
class StartedRun {
 public:
  StartedRun(const std::string& directory, const Invocation& run);
  // A run not finished is killed, with its process group.
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  std::chrono::steady_clock::time_point started() const { return started_; }
  void signal(int number) const;
  // The signal to the whole process group, as a Ctrl-C at a terminal sends.
  void signalGroup(int number) const;
  // Waits until the program and every process that holds its output have
  // ended: its output in `out`, its status.
  Outcome finish(std::chrono::seconds timeout = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::chrono::steady_clock::time_point started_;
};

// The keldorscan binary that the tests run.
std::string keldorscanBinary();

// What the console shows before the dialogue: the banner (no screen clear,
// since standard output is a pipe).
std::string bannerText();
// A name as the console shows it: cut or padded to 64 characters.
std::string field(const std::string& name);
// The console lines that report one failed read of `inputName`.
std::string readFailure(const std::string& inputName, const std::string& status = "+4610");
// Report lines as written: each followed by CR LF.
std::string reportLines(const std::vector<std::string>& lines);
// The four lines that end every report.
std::string summaryLines(unsigned long long trees = 0, unsigned long long gold = 0,
                         unsigned long long oil = 0);

// Compares `actual` with the golden file tests/e2e/golden/`name`; with
// UPDATE_GOLDEN=1 in the environment the golden file is rewritten instead.
void expectGolden(const std::string& name, const std::string& actual);

// One run on a map file: `map` written as map.pud, the report to out.txt;
// `run` gives the rest of the invocation (its arguments are replaced).
struct MapRun {
  Outcome outcome;
  std::string report;  // the bytes of OUT.TXT
};
MapRun runOnMap(const fixtures::MapBuilder& map, Invocation run = {});

// The console of a run on map.pud into out.txt: the banner, the two names, a
// blank line, `duringSections`, then the completion prompt.
std::string consoleOfMapRun(const std::string& duringSections);

}  // namespace keldorscan::e2e
