#include "platform/StandardDescriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace keldorscan {

bool openClosedStandardDescriptors(ClosedStandardDescriptors* closed) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (closed != nullptr) {
      (fd == STDIN_FILENO    ? closed->input
       : fd == STDOUT_FILENO ? closed->output
                             : closed->error) = true;
    }
    // An open takes the lowest free number, which is `fd`: those below it
    // are open by now. Not closed on exec: the print spooler client
    // inherits the standard descriptors.
    const int opened = ::open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    return false;
  }
  return true;
}

}  // namespace keldorscan
