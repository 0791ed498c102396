#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace keldorscan {

// A work file of the unit sort: written front to back, read back by offset,
// seen by no one else and gone once it is destroyed.
class SortWorkFile {
 public:
  virtual ~SortWorkFile() = default;
  // Appends all of `bytes`; false when they could not all be written.
  virtual bool append(std::span<const std::uint8_t> bytes) = 0;
  // Fills `into` from byte `offset`; false unless every byte arrived.
  virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// Where the unit sort keeps the sorted runs that do not fit its memory.
class SortStorage {
 public:
  virtual ~SortStorage() = default;
  // A new, empty work file; empty when none can be made.
  virtual std::unique_ptr<SortWorkFile> createWorkFile() = 0;
  // What failed last, naming where the work files go and the system's
  // reason; empty when nothing has failed, or when the storage cannot say.
  virtual std::string failure() const { return {}; }
};

}  // namespace keldorscan
