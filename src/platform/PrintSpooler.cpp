#include "platform/PrintSpooler.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/PosixIo.hpp"

extern char** environ;

namespace keldorscan {

namespace {

// Waits for `child` to end; true when it exited with status 0.
bool reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Spawn settings owned for the length of one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    haveActions_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    haveAttributes_ = ::posix_spawnattr_init(&attributes_) == 0;
    // The client gets the default actions for SIGPIPE and SIGXFSZ, not the
    // ignoring that it would otherwise inherit from this program.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    ready_ = haveActions_ && haveAttributes_ &&
             ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
             ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnSetup() {
    if (haveActions_) ::posix_spawn_file_actions_destroy(&actions_);
    if (haveAttributes_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Makes `fd` the child's standard input.
  bool useAsInput(int fd) {
    ready_ = ready_ && ::posix_spawn_file_actions_adddup2(&actions_, fd, STDIN_FILENO) == 0;
    return ready_;
  }

  // Starts `program` (found on PATH unless it holds a slash) with `argv`
  // (null-terminated); -1 when it cannot be started.
  pid_t spawn(const char* program, char* const* argv) {
    pid_t child = -1;
    if (!ready_ || ::posix_spawnp(&child, program, &actions_, &attributes_, argv, environ) != 0) {
      return -1;
    }
    return child;
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool haveActions_ = false;
  bool haveAttributes_ = false;
  bool ready_ = false;
};

// The words of a command as the null-terminated array that a start takes.
// The pointers point into `words`.
std::vector<char*> argumentArray(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name, const char* searchPath) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return std::nullopt;
  }
  const std::string_view directories = searchPath != nullptr ? searchPath : "/bin:/usr/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string_view directory = directories.substr(start, end - start);
    // An empty entry is the working directory.
    std::string path = directory.empty() ? "." : std::string(directory);
    path += '/';
    path += name;
    if (isExecutableFile(path)) return path;
    if (end == directories.size()) return std::nullopt;
    start = end + 1;
  }
}

const std::string& PrinterQueues::queueFor(PrinterDevice device) const {
  switch (device) {
    case PrinterDevice::kLpt1:
      return lpt1;
    case PrinterDevice::kLpt2:
      return lpt2;
    case PrinterDevice::kPrn:
      break;
  }
  return prn;
}

std::vector<std::string> spoolerCommand(const std::string& queue) {
  std::vector<std::string> command = {"lp", "-s"};
  if (!queue.empty()) {
    command.push_back("-d");
    command.push_back(queue);
  }
  return command;
}

std::unique_ptr<PrintSpooler> PrintSpooler::start(const std::vector<std::string>& command) {
  if (command.empty()) return nullptr;
  std::vector<std::string> words = command;
  const std::vector<char*> argv = argumentArray(words);

  // Both ends close on exec: the child gets the read end only as its
  // standard input, and no other child of this program holds the write end.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
  SpawnSetup setup;
  const pid_t child = setup.useAsInput(pipeEnds[0]) ? setup.spawn(argv[0], argv.data()) : -1;
  ::close(pipeEnds[0]);
  if (child < 0) {
    ::close(pipeEnds[1]);
    return nullptr;
  }
  return std::unique_ptr<PrintSpooler>(new PrintSpooler(child, pipeEnds[1]));
}

std::unique_ptr<PrintSpooler> PrintSpooler::startAtClose(std::string program,
                                                         std::vector<std::string> command,
                                                         int reportFile,
                                                         TerminationSignals* signals) {
  auto job = std::unique_ptr<PrintSpooler>(new PrintSpooler(-1, reportFile));
  job->program_ = std::move(program);
  job->command_ = std::move(command);
  job->startsAtClose_ = true;
  job->signals_ = signals;
  return job;
}

void PrintSpooler::keepOnTermination(PendingOutput& pending) {
  if (startsAtClose_ && signals_ != nullptr) signals_->watch(pending, input_);
}

PrintSpooler::~PrintSpooler() {
  // Ended before its input is closed, the client submits nothing.
  if (child_ >= 0) ::kill(child_, SIGTERM);
  // A job whose client was never started is dropped with its file.
  if (input_ >= 0) ::close(input_);
  if (child_ >= 0) reap(child_);
}

bool PrintSpooler::write(std::span<const char> bytes) {
  // Into the report file, or into the pipe, where a failed write is EPIPE
  // once the client has gone.
  return input_ >= 0 && writeAll(input_, bytes);
}

bool PrintSpooler::close() {
  if (startsAtClose_) return startWithTheWholeReport();
  if (child_ < 0) return false;
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  const pid_t child = child_;
  child_ = -1;
  return reap(child);
}

bool PrintSpooler::startWithTheWholeReport() {
  startsAtClose_ = false;
  const int report = std::exchange(input_, -1);
  // The report's last byte is in the file: a run stopped before the start
  // leaves no job, and one stopped after it leaves the client reading the
  // whole report from its own descriptor of the file.
  pid_t child = -1;
  if (::lseek(report, 0, SEEK_SET) == 0) {
    SpawnSetup setup;
    const std::vector<char*> argv = argumentArray(command_);
    if (setup.useAsInput(report)) child = setup.spawn(program_.c_str(), argv.data());
  }
  ::close(report);
  return child >= 0 && reap(child);
}

}  // namespace keldorscan
