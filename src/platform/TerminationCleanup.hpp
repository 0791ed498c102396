#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace keldorscan {

// What keldormap removes when SIGHUP, SIGINT or SIGTERM ends a run: the
// folders and files it is making (a catalog's new site, an output's named
// temporary file), each registered while it exists. On such a signal they
// are removed, with all they hold, and then the signal's default action is
// taken, so that the exit status is as without this.
//
// No work is done in a signal handler: once armed, every thread blocks the
// signals, and a thread of this object's own takes them from a signalfd.
// One object of this kind exists, made by main; it is handed to the
// platform, which registers what it makes. It is armed by the first
// registration, or by arm() before threads are made that may register:
// either while no other thread runs, so that every thread made later
// blocks the signals too. Until then, and in a run that never registers
// anything, the signals keep their default action, and no thread waits for
// them. Where the waiting thread cannot be made, they keep it too, and
// nothing is removed. A signal that is ignored when it is armed stays
// ignored, as a shell's nohup or '&' expects.
class TerminationCleanup {
 public:
  TerminationCleanup() = default;
  // Stops the waiting thread and unblocks the signals (one that came in
  // between then takes its default action).
  ~TerminationCleanup();
  TerminationCleanup(const TerminationCleanup&) = delete;
  TerminationCleanup& operator=(const TerminationCleanup&) = delete;

  // Blocks the signals and starts the thread that takes them, once; on the
  // thread that made this object, while it is the only one, or before a
  // registration can come from another.
  void arm();

  // `path`, a folder or a file, is removed should a signal end the run
  // before `forget` is called with the number returned.
  std::uint64_t removeOnSignal(std::string path);
  // Runs `make`, which makes a file or folder and gives its path (empty
  // when it made none), and has that path removed as removeOnSignal has it,
  // with no signal's removal between the making and the registration: a
  // signal that comes meanwhile removes it too. Returns the registration,
  // 0 when nothing was made. `cleanup` may be null: then `make` only runs.
  template <typename Make>
  static std::uint64_t makeRemovedOnSignal(TerminationCleanup* cleanup, Make make) {
    if (cleanup == nullptr) {
      make();
      return 0;
    }
    cleanup->arm();
    const std::lock_guard lock(cleanup->mutex_);
    std::string path = make();
    if (path.empty()) return 0;
    cleanup->paths_.emplace(cleanup->next_, std::move(path));
    return cleanup->next_++;
  }
  void forget(std::uint64_t registration);
  // For the registration `registration`: on a signal, `stop` is called
  // before anything is removed (it has the threads that make files in the
  // registered folder stop, and returns once none is at it), and `message`
  // (whole lines) is written to the error output after all is removed.
  void onSignal(std::uint64_t registration, std::function<void()> stop, std::string message);
  // Writes `text` to the descriptor `fd` (the error output) unless a signal
  // is ending the run: from then on, no line reaches it but the messages
  // given to onSignal, and none is cut by another.
  void writeUnlessStopping(int fd, std::string_view text);
  // Runs `change` (a rename, say) so that no signal's removal starts while
  // it runs; it may call the functions above.
  template <typename Change>
  auto whileHeld(Change change) {
    const std::lock_guard lock(mutex_);
    return change();
  }

  static constexpr std::array kSignals = {SIGHUP, SIGINT, SIGTERM};

 private:
  void wait();
  void removeAll();

  sigset_t blocked_{};
  int signals_ = -1;  // the signalfd
  int stop_ = -1;     // an eventfd that ends the wait
  // Recursive: a change made while held may register, or change what a
  // signal does.
  std::recursive_mutex mutex_;
  std::map<std::uint64_t, std::string> paths_;
  struct Stop {
    std::function<void()> stop;
    std::string message;
  };
  std::map<std::uint64_t, Stop> stops_;
  // Held while a line goes to the error output; timed, since a reader that
  // does not read may hold a writer for ever.
  std::timed_mutex output_;
  std::atomic<bool> stopping_ = false;
  std::uint64_t next_ = 1;  // 0 is no registration
  std::once_flag armed_;
  std::thread waiter_;
};

}  // namespace keldorscan
