#pragma once

#include <string>

#include "platform/SortStorage.hpp"

namespace keldorscan {

// Work files in a directory (the temporary directory of the run): each is an
// unnamed file (openUnnamedFile), so nothing is left behind however the run
// ends.
class PosixSortStorage final : public SortStorage {
 public:
  explicit PosixSortStorage(std::string directory) : directory_(std::move(directory)) {}
  std::unique_ptr<SortWorkFile> createWorkFile() override;
  std::string failure() const override { return failure_; }

 private:
  std::string directory_;
  std::string failure_;
};

// The directory for work files: `temporaryDirectory` (the value of TMPDIR),
// or /tmp when that is missing or empty.
std::string sortWorkDirectory(const char* temporaryDirectory);

}  // namespace keldorscan
