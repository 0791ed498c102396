#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/MapFile.hpp"

namespace keldorscan {

// The system's words for an error number ("No such file or directory");
// safe to call from any thread.
std::string errorText(int error);

// Writes all of `bytes` to `fd`, going on after interruptions and partial
// writes; false when they could not all be written.
bool writeAll(int fd, std::span<const char> bytes);

// Reads into.size() bytes of `fd` at `offset`, going on after interruptions
// and partial reads. Fewer bytes arrive only where the file ends or, with
// `failed`, where it cannot be read further.
ByteRead readAllAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into);

// A new, empty file in `directory`, open for reading and writing, that only
// this process can reach and that goes when its descriptor is closed, however
// the program ends: made without a name where the file system allows it,
// otherwise made exclusively with mode 0600 and its name removed at once.
// -1 when none can be made, and then no file of it is left in `directory`.
int openUnnamedFile(const std::string& directory);

// An open file descriptor, closed once: by close(), which tells whether the
// close succeeded (an interrupted close did), or else when it goes.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor();
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

  int get() const { return fd_; }
  bool close();
  // Gives the descriptor up to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace keldorscan
