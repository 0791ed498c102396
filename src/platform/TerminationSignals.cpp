#include "platform/TerminationSignals.hpp"

#include <unistd.h>

#include <csignal>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

// What the signal handler reaches: the outputs it writes out, in the order
// they were watched, and a signal held back while one of them changes.
// Everything here is written by the program's one thread and read by the
// handler, which runs on that thread.
struct WatchedOutputs {
  std::array<std::atomic<PendingOutput*>, 4> outputs{};
  volatile std::sig_atomic_t heldBack = 0;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
WatchedOutputs watched;

sigset_t terminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : TerminationSignals::kSignals) sigaddset(&set, number);
  return set;
}

bool anyOutputChanging() {
  for (const std::atomic<PendingOutput*>& slot : watched.outputs) {
    const PendingOutput* output = slot.load(std::memory_order_acquire);
    if (output != nullptr && output->changing()) return true;
  }
  return false;
}

// Writes out every watched output's finished bytes, then ends the process
// by `number`'s default action. Only async-signal-safe calls: it runs in
// the signal handler, or at the end of a change that held the signal back.
[[noreturn]] void writeOutAndEnd(int number) {
  // No other terminating signal breaks in while the bytes go out.
  const sigset_t terminating = terminatingSignals();
  ::sigprocmask(SIG_BLOCK, &terminating, nullptr);
  for (const std::atomic<PendingOutput*>& slot : watched.outputs) {
    const PendingOutput* output = slot.load(std::memory_order_acquire);
    if (output == nullptr) continue;
    const std::span<const char> bytes = output->finished();
    // An output that cannot be written any more loses its bytes, as it
    // would have at its next write.
    if (!bytes.empty()) writeAll(output->descriptor(), bytes);
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(number, &defaultAction, nullptr);
  // Raised while blocked, the signal is taken as soon as it is unblocked.
  ::raise(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the default action of each of these signals ends the
  // process.
  ::_exit(128 + number);
}

// The end of a watched output's change: a signal held back meanwhile is
// taken now, unless a change that encloses this one still holds it back.
void takeSignalHeldBack() noexcept {
  const int number = watched.heldBack;
  if (number == 0 || anyOutputChanging()) return;
  writeOutAndEnd(number);
}

void forget(PendingOutput& output) noexcept {
  for (std::atomic<PendingOutput*>& slot : watched.outputs) {
    if (slot.load(std::memory_order_relaxed) == &output) {
      slot.store(nullptr, std::memory_order_release);
    }
  }
}

extern "C" void onTerminationSignal(int number) {
  if (anyOutputChanging()) {
    // Taken at the end of the change.
    if (watched.heldBack == 0) watched.heldBack = number;
    return;
  }
  writeOutAndEnd(number);
}

}  // namespace

TerminationSignals::TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  // The handler runs with every one of them blocked: one signal's bytes go
  // out, once.
  action.sa_mask = terminatingSignals();
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
    if (previous_[i].sa_handler == SIG_IGN) continue;
    handled_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

TerminationSignals::~TerminationSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (handled_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

void TerminationSignals::watch(PendingOutput& output, int descriptor) {
  output.descriptor_ = descriptor;
  output.changeEnded_ = takeSignalHeldBack;
  output.forget_ = forget;
  for (std::atomic<PendingOutput*>& slot : watched.outputs) {
    if (slot.load(std::memory_order_relaxed) == nullptr) {
      slot.store(&output, std::memory_order_release);
      return;
    }
  }
}

}  // namespace keldorscan
