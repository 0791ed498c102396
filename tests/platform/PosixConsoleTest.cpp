#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/PosixConsole.hpp"

namespace keldorscan {
namespace {

// A pseudo-terminal in place of standard output for the life of the object.
class TerminalAsOutput {
 public:
  TerminalAsOutput() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const int terminal = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal < 0) return;
    savedOutput_ = ::dup(STDOUT_FILENO);
    ready_ = savedOutput_ >= 0 && ::dup2(terminal, STDOUT_FILENO) == STDOUT_FILENO;
    ::close(terminal);
  }
  ~TerminalAsOutput() {
    if (savedOutput_ >= 0) {
      ::dup2(savedOutput_, STDOUT_FILENO);
      ::close(savedOutput_);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalAsOutput(const TerminalAsOutput&) = delete;
  TerminalAsOutput& operator=(const TerminalAsOutput&) = delete;

  bool ready() const { return ready_; }

  // What has reached the terminal so far, without waiting for more.
  std::string arrived() const {
    std::string bytes;
    char chunk[256];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int savedOutput_ = -1;
  bool ready_ = false;
};

// A person at a terminal sees each line as soon as it is made, not when the
// run next waits for the keyboard or ends. (The terminal shows a line end as
// CR LF.)
TEST(PosixConsole, OnATerminalEachLineIsWrittenWhenItEnds) {
  std::string first;
  std::string second;
  {
    const TerminalAsOutput terminal;
    ASSERT_TRUE(terminal.ready());
    PosixConsole console;
    console.show("INPUT FILE:  ");
    console.showLine("map.pud");
    first = terminal.arrived();
    console.showLine("TILESET : FOREST");
    second = terminal.arrived();
  }
  EXPECT_EQ(first, "INPUT FILE:  map.pud\r\n");
  EXPECT_EQ(second, "TILESET : FOREST\r\n");
}

}  // namespace
}  // namespace keldorscan
