#pragma once

#include <cstdint>
#include <string>

#include "platform/PosixIo.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan {

class TerminationCleanup;

// An output written as it is, through a descriptor: standard output, a
// descriptor named as /dev/fd/N, a device or a pipe. Nothing is replaced
// or truncated; a descriptor opened for appending appends.
class PosixStreamOutput final : public Output {
 public:
  // Owns `fd` when `owned`. A descriptor that was closed when the program
  // started is given as -1: every write fails, and so does the commit, with
  // "Bad file descriptor".
  PosixStreamOutput(int fd, bool owned);
  ~PosixStreamOutput() override;
  PosixStreamOutput(const PosixStreamOutput&) = delete;
  PosixStreamOutput& operator=(const PosixStreamOutput&) = delete;

  bool write(std::span<const char> bytes) override;
  bool commit() override;
  std::string failure() const override;
  bool isTerminal() const override { return terminal_; }

 private:
  int fd_;
  bool owned_;
  bool terminal_;
  int error_ = 0;
};

// A regular file written beside its final name and given that name on
// commit, so that the name holds the old file or the whole new one, never a
// part. It is unnamed while it is written where the file system allows it;
// where not, its temporary name is removed when it goes uncommitted.
class PosixReplacingFile final : public Output {
 public:
  // `fd` is the new file, unnamed when `temporaryName` is empty; it takes
  // the name `path` in `directory` on commit. With `cleanup`, a temporary
  // name is removed should a terminating signal end the run: the name given
  // here under `registration`, made so by makeRemovedOnSignal.
  PosixReplacingFile(int fd, std::string path, std::string directory, std::string temporaryName,
                     TerminationCleanup* cleanup, std::uint64_t registration);
  ~PosixReplacingFile() override;
  PosixReplacingFile(const PosixReplacingFile&) = delete;
  PosixReplacingFile& operator=(const PosixReplacingFile&) = delete;

  bool write(std::span<const char> bytes) override;
  bool commit() override;
  std::string failure() const override { return errorText(error_); }

 private:
  bool fail(int error);
  // Links the unnamed file into its directory under a name of its own.
  bool giveName();

  OwnedDescriptor fd_;
  std::string path_;
  std::string directory_;
  std::string temporaryName_;  // empty while the file has no name
  TerminationCleanup* cleanup_;
  std::uint64_t registration_ = 0;
  bool committed_ = false;
  int error_ = 0;
};

// A new file in `directory` that only this process can open, under a free
// name of the form .keldormap-NUMBER, made with `mode` (less the umask);
// -1 on failure. `name` is set to its path.
int createTemporaryFile(const std::string& directory, mode_t mode, std::string& name);

}  // namespace keldorscan
