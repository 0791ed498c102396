#include "platform/PrintSpooler.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

  // Starts `argv` (null-terminated); -1 when it cannot be started.
  pid_t spawn(char* const* argv) {
    pid_t child = -1;
    if (!ready_ || ::posix_spawnp(&child, argv[0], &actions_, &attributes_, argv, environ) != 0) {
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

}  // namespace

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
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Both ends close on exec: the child gets the read end only as its
  // standard input, and no other child of this program holds the write end.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
  SpawnSetup setup;
  const pid_t child = setup.useAsInput(pipeEnds[0]) ? setup.spawn(argv.data()) : -1;
  ::close(pipeEnds[0]);
  if (child < 0) {
    ::close(pipeEnds[1]);
    return nullptr;
  }
  return std::unique_ptr<PrintSpooler>(new PrintSpooler(child, pipeEnds[1]));
}

PrintSpooler::~PrintSpooler() {
  if (child_ < 0) return;
  // Ended before its input is closed, the client submits nothing.
  ::kill(child_, SIGTERM);
  if (input_ >= 0) ::close(input_);
  reap(child_);
}

bool PrintSpooler::write(std::span<const char> bytes) {
  // A failed write is EPIPE once the client has gone.
  return input_ >= 0 && writeAll(input_, bytes);
}

bool PrintSpooler::close() {
  if (child_ < 0) return false;
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  const pid_t child = child_;
  child_ = -1;
  return reap(child);
}

}  // namespace keldorscan
