// A program built with the flags of every other program of the project, that
// gives hardening-check something to find in each of its checks: a read into
// a buffer of known size with a length known only at run time (a fortified
// call), and a frame larger than a page (stack clash probes). The programs
// themselves may have neither, so that hardening-check cannot tell from them
// whether these flags were used; it can from this one.
#include <unistd.h>

#include <cstddef>

int main(int argc, char**) {
  char buffer[1 << 16];
  const ssize_t got = ::read(STDIN_FILENO, buffer, static_cast<std::size_t>(argc) * 4096);
  return got > 0 && buffer[0] == 'x' ? 1 : 0;
}
