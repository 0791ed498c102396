#include "platform/TerminationCleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PosixIo.hpp"

namespace keldorscan {

void TerminationCleanup::arm() {
  std::call_once(armed_, [this] {
    sigemptyset(&blocked_);
    for (const int signal : kSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&blocked_, signal);
    }
    // Blocked here, before any thread that may register is made, so that
    // every such thread blocks them too and the signalfd alone takes them.
    ::pthread_sigmask(SIG_BLOCK, &blocked_, nullptr);
    signals_ = ::signalfd(-1, &blocked_, SFD_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    try {
      if (signals_ >= 0 && stop_ >= 0) waiter_ = std::thread([this] { wait(); });
    } catch (const std::exception&) {
      // No thread can be made (a process limit, or no memory for it): the
      // signals keep their default action.
    }
    if (!waiter_.joinable()) {
      ::pthread_sigmask(SIG_UNBLOCK, &blocked_, nullptr);
      sigemptyset(&blocked_);
    }
  });
}

TerminationCleanup::~TerminationCleanup() {
  if (waiter_.joinable()) {
    const std::uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) == sizeof one)
      waiter_.join();
    else
      waiter_.detach();
  }
  if (signals_ >= 0) ::close(signals_);
  if (stop_ >= 0) ::close(stop_);
  ::pthread_sigmask(SIG_UNBLOCK, &blocked_, nullptr);
}

std::uint64_t TerminationCleanup::removeOnSignal(std::string path) {
  arm();
  const std::lock_guard lock(mutex_);
  paths_.emplace(next_, std::move(path));
  return next_++;
}

void TerminationCleanup::forget(std::uint64_t registration) {
  const std::lock_guard lock(mutex_);
  paths_.erase(registration);
  stops_.erase(registration);
}

void TerminationCleanup::onSignal(std::uint64_t registration, std::function<void()> stop,
                                  std::string message) {
  const std::lock_guard lock(mutex_);
  stops_[registration] = Stop{std::move(stop), std::move(message)};
}

void TerminationCleanup::writeUnlessStopping(int fd, std::string_view text) {
  const std::lock_guard lock(output_);
  if (!stopping_) writeAll(fd, text);
}

namespace {

// How long a signal's end of the run waits for the error output.
constexpr std::chrono::seconds kOutputWait{1};

// Writes `text` to `fd` as far as it takes it within kOutputWait at a time:
// a full pipe that nobody reads gets what fits.
void writeWithin(int fd, std::string_view text) {
  while (!text.empty()) {
    pollfd ready{fd, POLLOUT, 0};
    const int polled =
        ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kOutputWait).count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || (ready.revents & POLLOUT) == 0) return;
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void TerminationCleanup::wait() {
  std::array<pollfd, 2> watched{pollfd{signals_, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;  // EINTR
    if ((watched[1].revents & POLLIN) != 0) return;
    signalfd_siginfo taken{};
    if ((watched[0].revents & POLLIN) == 0 ||
        ::read(signals_, &taken, sizeof taken) != sizeof taken) {
      continue;
    }
    const int signal = static_cast<int>(taken.ssi_signo);
    // Held to the end: no commit may move what is being removed.
    mutex_.lock();
    // No line after this but the messages below: the threads whose work
    // fails from now on say nothing. A line being written is waited for,
    // but not for ever: an error output that nobody reads must not keep
    // the run from ending.
    stopping_ = true;
    const bool quiet = output_.try_lock_for(kOutputWait);
    // The threads stop making files first, then what they made goes.
    for (const auto& [registration, stop] : stops_) {
      if (stop.stop) stop.stop();
    }
    removeAll();
    for (const auto& [registration, stop] : stops_) writeWithin(STDERR_FILENO, stop.message);
    if (quiet) output_.unlock();
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // should the default action not end the process
  }
}

namespace {

// Removes `name` in the folder open as `parent`, and all it holds, never
// following a link; what cannot be removed, or is gone already (the run's
// own removal of an old site may be at it too), is passed over.
void removeWhatCan(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name, 0);
    return;
  }
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  for (const std::string& entryName : names) removeWhatCan(::dirfd(listing), entryName.c_str());
  ::closedir(listing);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void TerminationCleanup::removeAll() {
  for (const auto& [registration, path] : paths_) {
    // A few passes, should another thread's removal of the same folder
    // have left a folder half listed.
    for (int pass = 0; pass < 16; ++pass) {
      removeWhatCan(AT_FDCWD, path.c_str());
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) break;
    }
  }
}

}  // namespace keldorscan
