#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandLine.hpp"
#include "platform/PosixIo.hpp"
#include "platform/PosixSortStorage.hpp"
#include "platform/PosixToolPlatform.hpp"
#include "platform/StandardDescriptors.hpp"
#include "platform/TerminationCleanup.hpp"

// A build for the tests may hold less of standard input, so that the limit
// is met by a small input.
#ifndef KELDORMAP_HELD_INPUT_LIMIT
#define KELDORMAP_HELD_INPUT_LIMIT keldorscan::HeldInput::kLimit
#endif

int main(int argc, char** argv) {
  // Before any file is opened: no map or output may take a standard number.
  keldorscan::ClosedStandardDescriptors closed;
  if (!keldorscan::openClosedStandardDescriptors(&closed)) {
    return keldorscan::keldormap::kExitTrouble;
  }
  // A reader of standard output that has gone makes the next write fail,
  // which ends the run, rather than ending the program by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails (EFBIG) and says so.
  std::signal(SIGXFSZ, SIG_IGN);

  // Memory that runs out where no command gives a map its error ends the
  // run: what it was making is dropped on the way here.
  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Before any other thread starts: a terminating signal removes what the
    // run was making.
    keldorscan::TerminationCleanup cleanup;
    keldorscan::PosixToolPlatform platform(keldorscan::sortWorkDirectory(std::getenv("TMPDIR")),
                                           closed, &cleanup, KELDORMAP_HELD_INPUT_LIMIT);
    return keldorscan::keldormap::runKeldormap(platform, arguments);
  } catch (const std::bad_alloc&) {
    keldorscan::writeAll(STDERR_FILENO, std::string_view("keldormap: out of memory\n"));
    return keldorscan::keldormap::kExitTrouble;
  }
}
