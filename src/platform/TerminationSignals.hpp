#pragma once

#include <signal.h>

#include <array>

#include "platform/PendingOutput.hpp"

namespace keldorscan {

// The signals whose default action ends the process, and which a user or a
// supervisor sends to stop a run: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM,
// SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF and SIGXCPU. On such a signal the
// watched outputs' finished bytes are written to their descriptors, each in
// the order it was watched, and then the signal's default action is taken,
// so that the exit status (and a core dump, for SIGQUIT) is as without this.
// A signal that arrives while a watched output is changing is held back to
// the end of the change. The fatal faults (SIGSEGV and its kin) and
// SIGKILL are left alone.
//
// One object of this kind exists, made by main before any output is
// buffered; it is the one thing of the program that a signal handler
// reaches. A signal that is ignored when it is made stays ignored, as a
// shell's nohup or '&' expects. Its end gives every signal back its action
// from before.
class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // A terminating signal writes out `output`'s finished bytes to
  // `descriptor`, after those of the outputs watched before it, until
  // `output` goes. Up to four outputs are watched; the program has two.
  void watch(PendingOutput& output, int descriptor);

  static constexpr std::array kSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM,
                                          SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

 private:
  std::array<struct sigaction, kSignals.size()> previous_{};
  std::array<bool, kSignals.size()> handled_{};
};

}  // namespace keldorscan
