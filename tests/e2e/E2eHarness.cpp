/*
 * Runs a command-line program as a child process inside a temporary directory and hands its output
 * and exit status to GoogleTest tests, along with builders for the text to expect. runOnMap shows
 * the whole path: fill a ScratchDir, call runIn with its path, read the report back before the
 * directory is removed. runIn blocks until the child has ended and also checks that the map files
 * in the directory are untouched. StartedRun splits a run in two, so that a test can send signals
 * between the constructor and finish. After the first runIn, SIGPIPE stays ignored in the test
 * process.
 */
#include "e2e/E2eHarness.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace keldorscan::e2e {

namespace fs = std::filesystem;

namespace {
// 2001-09-09, a time no file of a test run has.
constexpr time_t kBackdatedSeconds = 1'000'000'000;
// Declared ahead of its definition because ScratchDir::backdate needs it first; both unnamed
// namespace blocks in this file are the same namespace.
void backdateFile(const std::string& path);
}  // namespace

ScratchDir::ScratchDir() {
  // An empty TMPDIR counts as unset; otherwise the directory would be made directly under the
  // root.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/keldorscan-e2e-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
  // and holds the real path only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Errors are dropped throughout, since an exception leaving a destructor would end the test
  // program.
  std::error_code ignored;
  // Restore write access first, for tests that took it away.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so the second test keeps a link from changing the permissions of
    // a directory outside the tree. A folder is opened up here before the increment descends into
    // it.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // The iterator yields only what lies below path_, so the root needs a step of its own.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

// The name may contain folders, which are created as needed: "a/b.txt" makes "a" first. An
// existing file is replaced.
void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  fs::create_directories(fs::path(*this / name).parent_path());
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + name);
}

void ScratchDir::write(const std::string& name, const fixtures::MapBuilder& map) const {
  fs::create_directories(fs::path(*this / name).parent_path());
  map.writeTo(*this / name);
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchDir::exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link whose target is missing still counts as
  // existing.
  return fs::exists(fs::symlink_status(*this / name, ignored));
}

FileState ScratchDir::state(const std::string& name) const {
  struct stat status {};
  if (::stat((*this / name).c_str(), &status) != 0) throw std::runtime_error("cannot stat " + name);
  // The modification time becomes one count of nanoseconds, widened to 64 bits before the
  // multiplication. A backdated file gives 1,000,000,000 * 1,000,000,000 = 10^18, within the
  // signed limit of about 9.2 * 10^18.
  return FileState{read(name),
                   std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void ScratchDir::backdate(const std::string& name) const {
  backdateFile(*this / name);
}

// Lists the names directly in the folder, subfolders included but not entered. The order of a
// directory iterator is unspecified, so the names are sorted to make comparisons stable. A folder
// that cannot be opened throws.
std::vector<std::string> ScratchDir::entries(const std::string& folder) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? path_ : *this / folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Inherited variables that the run sets or unsets are left out first, so no name appears twice
// because of an override: with A=1 inherited and A set to 2, only A=2 remains. A name both set and
// unset ends up set.
std::vector<std::string> environmentFor(const Invocation& run) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const bool replaced = std::any_of(run.environment.begin(), run.environment.end(),
                                      [&](const auto& pair) { return pair.first == name; }) ||
                          std::find(run.unsetEnvironment.begin(), run.unsetEnvironment.end(),
                                    name) != run.unsetEnvironment.end();
    if (!replaced) result.push_back(text);
  }
  for (const auto& [name, value] : run.environment) {
    result.push_back(name + '=');
    result.back() += value;
  }
  return result;
}

// The pointers lead into the strings' own buffers, so `words` must outlive the result and stay
// unmodified. The closing null is how exec finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A map file as it stood before a run: the program only ever reads it, so
// its bytes and its modification time must be the same afterwards.
struct MapFileSnapshot {
  std::string name;
  std::string bytes;
  timespec modified{};
};

void backdateFile(const std::string& path) {
  // The first entry is the access time, the second the modification time.
  const timespec past[2] = {{kBackdatedSeconds, 0}, {kBackdatedSeconds, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), past, 0) != 0) {
    throw std::runtime_error("cannot set the times of " + path);
  }
}

bool isMapFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values. "MAP.PUD"
  // and "map.pud" both match.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".pud";
}

// The map files (by their extension) that stand in `directory` itself. With
// `backdate`, each is first dated back to a fixed time long past, so that a
// write in the run shows in its modification time even within the clock's
// granularity.
std::vector<MapFileSnapshot> snapshotMapFiles(const std::string& directory, bool backdate) {
  std::vector<MapFileSnapshot> snapshots;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list here instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (!isMapFileName(entry.path()) || !entry.is_regular_file(error)) continue;
    if (backdate) backdateFile(entry.path().string());
    MapFileSnapshot snapshot{.name = entry.path().filename().string()};
    struct stat status {};
    std::ifstream in(entry.path(), std::ios::binary);
    if (::stat(entry.path().c_str(), &status) != 0 || !in) {
      throw std::runtime_error("cannot read map file " + entry.path().string());
    }
    snapshot.bytes.assign(std::istreambuf_iterator<char>(in), {});
    snapshot.modified = status.st_mtim;
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

void expectMapFilesUnchanged(const std::string& directory,
                             const std::vector<MapFileSnapshot>& before) {
  // Taken without backdating, which would overwrite the very times to be compared.
  const std::vector<MapFileSnapshot> after = snapshotMapFiles(directory, false);
  // Goes by the files known before the run, so map files the run adds are not reported. Each old
  // file yields at most one failure, and a change of bytes hides a change of time.
  for (const MapFileSnapshot& old : before) {
    const auto now = std::find_if(after.begin(), after.end(),
                                  [&](const MapFileSnapshot& s) { return s.name == old.name; });
    if (now == after.end()) {
      ADD_FAILURE() << "the run removed the map file " << old.name;
    } else if (now->bytes != old.bytes) {
      ADD_FAILURE() << "the run changed the bytes of the map file " << old.name;
    } else if (now->modified.tv_sec != old.modified.tv_sec ||
               now->modified.tv_nsec != old.modified.tv_nsec) {
      ADD_FAILURE() << "the run changed the modification time of the map file " << old.name;
    }
  }
}

}  // namespace

Outcome runIn(const std::string& directory, const Invocation& run) {
  const std::vector<MapFileSnapshot> mapFiles = snapshotMapFiles(directory, true);
  // Wrapper words come first, so a wrapper becomes the program executed and receives the real
  // binary as an argument: wrapper {"w"} with argument "map.pud" gives w, binary, map.pud.
  std::vector<std::string> argv = run.wrapper;
  argv.push_back(run.program.empty() ? keldorscanBinary() : run.program);
  argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
  std::vector<std::string> envp = environmentFor(run);
  std::vector<char*> argPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(envp);

  // A program that ends before it has read all of its input (a usage
  // error) makes the write of the rest fail with EPIPE, which is handled
  // below; the signal would end the test program itself. (The child takes
  // the default back.)
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // The copies dup2 makes lose the close-on-exec flag, so the program keeps just its three
  // standard streams. Without the flag it would also hold the write end of its own input pipe and
  // never see the end of input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // The exec follows this change of directory, so a relative program path is resolved from
    // `directory`. _exit skips the exit handlers and buffered output copied from the test process;
    // 126 marks failed setup, 127 a failed exec.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(argPointers[0], argPointers.data(), envPointers.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // A blocking write to a full pipe could deadlock: the parent would wait for the child to read
  // while the child waits for its output to be drained.
  setNonBlocking(in[1]);

  Outcome outcome;
  std::size_t written = 0;
  int inFd = in[1];
  if (run.input.empty()) {
    ::close(inFd);
    // poll skips negative descriptors and reports no events for them, so -1 marks a closed stream
    // in the loop below.
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  const auto deadline = std::chrono::steady_clock::now() + run.timeout;
  bool timedOut = false;
  // Only the two outputs keep the loop going, so a program may end without reading its input. A
  // descendant that still holds an output pipe open prolongs the loop.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    // The one-second limit makes the loop check the deadline even while the program is silent.
    const int ready = ::poll(fds, 3, 1000);
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (ready < 0 && errno != EINTR) break;
    char chunk[65536];
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? outFd : errFd;
      // End of output can arrive as POLLHUP without POLLIN; the read that follows then returns 0
      // and the descriptor is closed.
      if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? outcome.out : outcome.err).append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EAGAIN) {
        ::close(fd);
        fd = -1;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      // Continues where the last write stopped: if 65,536 of 100,000 bytes were taken, the next
      // call offers the remaining 34,464.
      const ssize_t put = ::write(inFd, run.input.data() + written, run.input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // An error other than a full pipe, such as EPIPE, counts as everything written, so that the
      // input is closed just below.
      if (put < 0 && errno != EAGAIN) written = run.input.size();
      if (written == run.input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  // Closed before the wait, so that a child still reading its input sees the end of it instead of
  // blocking forever.
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) ADD_FAILURE() << "the program did not finish within the time allowed";
  // Death by signal is reported the way shells do: SIGKILL, number 9, gives 137.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  expectMapFilesUnchanged(directory, mapFiles);
  return outcome;
}

// Uses the program, arguments and environment of the Invocation, but not its wrapper, input or
// timeout. Input comes from /dev/null, and both outputs share one pipe, so finish returns them
// interleaved in Outcome::out and leaves err empty. The child leads its own process group, which
// lets signals reach its descendants without hitting the test program.
StartedRun::StartedRun(const std::string& directory, const Invocation& run) {
  std::vector<std::string> argv = {run.program.empty() ? keldorscanBinary() : run.program};
  argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
  std::vector<std::string> envp = environmentFor(run);
  std::vector<char*> argPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(envp);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
        ::dup2(out[1], STDERR_FILENO) < 0 || ::chdir(directory.c_str()) != 0 ||
        ::setpgid(0, 0) != 0) {
      ::_exit(126);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(argPointers[0], argPointers.data(), envPointers.data());
    ::_exit(127);
  }
  // Set here as well, so that the group exists before any signal is sent.
  ::setpgid(pid_, pid_);
  ::close(out[1]);
  output_ = out[0];
  started_ = std::chrono::steady_clock::now();
}

StartedRun::~StartedRun() {
  // Still positive only if finish has not reaped the child. The group is then killed and the child
  // waited for, so that no zombie stays behind.
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(output_);
}

void StartedRun::signal(int number) const {
  ::kill(pid_, number);
}

// A negative number addresses the process group, so processes the program started receive the
// signal too.
void StartedRun::signalGroup(int number) const {
  ::kill(-pid_, number);
}

// Reads until the pipe ends, which happens once every process holding its write end has closed it,
// not just the program itself. The timeout counts from this call, not from the start of the run.
Outcome StartedRun::finish(std::chrono::seconds timeout) {
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[65536];
  for (;;) {
    pollfd ready{output_, POLLIN, 0};
    ::poll(&ready, 1, 100);
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program, or a process it started, did not end in time";
      ::kill(-pid_, SIGKILL);
      break;
    }
    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got > 0) {
      outcome.out.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may be given to another process, so the destructor must not signal it.
  pid_ = -1;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

std::string keldorscanBinary() {
  // The environment variable takes precedence over the path fixed at compile time.
  if (const char* fromEnvironment = std::getenv("KELDORSCAN_BINARY")) return fromEnvironment;
  return KELDORSCAN_BINARY_PATH;
}

std::string bannerText() {
  const std::string stars(48, '*');
  return stars + "\n" +
         "                   KELDORSCAN \n"
         "                  Version  1.0\n"
         " \n"
         "Reports on map files: free to use and to share.\n"
         " \n"
         "Questions, bug reports, ideas:\n"
         "the keldorscan project tracker\n"
         "or mail the keldorscan maintainers.\n"
         " \n"
         " Thank you for your support.\n" +
         stars + "\n \n";
}

// Gives exactly 64 characters: "map.pud" gets 57 trailing spaces, while a name of 70 characters
// loses its last 6.
std::string field(const std::string& name) {
  std::string padded = name.substr(0, 64);
  padded.resize(64, ' ');
  return padded;
}

std::string readFailure(const std::string& inputName, const std::string& status) {
  return "ERROR READING FILE " + field(inputName) + "\nFILE STATUS IS: " + status + "\n";
}

// The last line gets its CR LF as well: {"", "A"} becomes an empty line followed by A, both
// terminated.
std::string reportLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string summaryLines(unsigned long long trees, unsigned long long gold,
                         unsigned long long oil) {
  auto count = [](unsigned long long value) {
    std::string digits = std::to_string(value);
    // Pads to 12 digits, so 1500 becomes 000000001500. The min keeps the unsigned subtraction from
    // wrapping; a longer number is left whole.
    return std::string(12 - std::min<std::size_t>(12, digits.size()), '0') + digits;
  };
  return reportLines({"", "TREE COUNT: " + count(trees), "GOLD COUNT: " + count(gold),
                      "OIL  COUNT: " + count(oil)});
}

// With UPDATE_GOLDEN set to exactly 1, the file is rewritten and nothing is compared. ASSERT_TRUE
// leaves only this function, so the calling test carries on after a missing file.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(KELDORSCAN_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path << " (run with UPDATE_GOLDEN=1 to make it)";
  const std::string expected(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(actual, expected) << "differs from golden file " << path;
}

// Takes `run` by value because its arguments are replaced here; its other settings are kept.
MapRun runOnMap(const fixtures::MapBuilder& map, Invocation run) {
  ScratchDir dir;
  dir.write("map.pud", map);
  run.arguments = {"map.pud", "out.txt"};
  MapRun result;
  result.outcome = runIn(dir.path(), run);
  // The argument is "out.txt", but the report is read under the upper-case name. If the run made
  // no such file, read throws and the outcome is lost to the caller.
  result.report = dir.read("OUT.TXT");
  return result;
}

// The console text of a completed runOnMap run; the file names must match the arguments set there.
std::string consoleOfMapRun(const std::string& duringSections) {
  return bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
         "OUTPUT FILE: " + field("out.txt") + "\n \n" + duringSections +
         "COMPLETED. PRESS ENTER TO EXIT\n";
}

}  // namespace keldorscan::e2e
