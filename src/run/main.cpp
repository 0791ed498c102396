#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/FatalError.hpp"
#include "platform/PosixIo.hpp"
#include "platform/PosixPlatform.hpp"
#include "platform/StandardDescriptors.hpp"
#include "platform/TerminationSignals.hpp"
#include "run/RunDriver.hpp"

namespace {

// The value of an environment variable; empty when it is not set.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// A build for the tests may give the unit sort a small memory budget, so
// that its work files are used on small maps.
#ifndef KELDORSCAN_SORT_MEMORY_BUDGET
#define KELDORSCAN_SORT_MEMORY_BUDGET keldorscan::kUnitSortMemoryBudget
#endif

int main(int argc, char** argv) {
  // Before anything is opened: no file may take a standard descriptor.
  const bool standardDescriptorsOpen = keldorscan::openClosedStandardDescriptors();

  // A print spooler that has gone, or a report that reaches the file-size
  // limit, makes the report write fail, which is the fatal stop, rather than
  // ending the program by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // A run stopped by a signal (SIGTERM, a Ctrl-C, a hang-up) holds on the
  // console and in the report every line written before it.
  keldorscan::TerminationSignals terminationSignals;

  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    keldorscan::PosixPlatform platform(terminationSignals,
                                       keldorscan::PrinterQueues{
                                           .prn = environmentValue("KELDORSCAN_PRN"),
                                           .lpt1 = environmentValue("KELDORSCAN_LPT1"),
                                           .lpt2 = environmentValue("KELDORSCAN_LPT2"),
                                       },
                                       keldorscan::sortWorkDirectory(std::getenv("TMPDIR")));
    if (!standardDescriptorsOpen) {
      platform.console().showError(
          "keldorscan: a standard descriptor is closed and /dev/null cannot be opened in its "
          "place\n");
      return keldorscan::run::kExitInputFailed;
    }
    return keldorscan::run::runKeldorscan(platform, arguments, KELDORSCAN_SORT_MEMORY_BUDGET);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the run began: nothing has been shown or opened.
    const keldorscan::FatalStopMessage message(keldorscan::FatalError::kMemoryExhausted);
    keldorscan::writeAll(STDERR_FILENO, message.text());
    return keldorscan::run::kExitFatal;
  }
}
