#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/SortStorage.hpp"

namespace keldorscan {

// What the unit sort may use: where its work files go, and how many bytes it
// may hold in memory at once, all in all.
inline constexpr std::size_t kUnitSortMemoryBudget = std::size_t{192} << 20;

struct UnitSortSettings {
  SortStorage& storage;
  std::size_t memoryBudget = kUnitSortMemoryBudget;
};

// The sort of the unit listing. It takes 64-bit records whose bits 16 to 58
// are the sort key (bits 59 to 63 are zero) and gives them back ordered by
// key; records with equal keys keep the order in which they were added.
//
// Records are held in memory up to the memory budget, which counts every
// byte the sort holds at once; the memory grows with the records added, not
// with how many are expected. A run of records that fills it is ordered
// and written to a work file; once all records are in, the runs are merged,
// the last of them from memory.
// A failure of the work storage or of the memory is the fatal stop.
class UnitSort {
 public:
  static constexpr unsigned kKeyShift = 16;
  static constexpr unsigned kKeyBits = 43;

  // A run holds at least this many records, however small the budget.
  static constexpr std::size_t kMinimumRunRecords = 512;

  // `expectedRecords` bounds how many records will be added.
  UnitSort(SortStorage& storage, std::size_t memoryBudget, std::uint64_t expectedRecords);
  ~UnitSort();
  UnitSort(const UnitSort&) = delete;
  UnitSort& operator=(const UnitSort&) = delete;

  void add(std::uint64_t record) {
    if (runSize_ == runCapacity_) makeRoom();
    run_[runSize_++] = record;
  }

  // Ends collecting and orders what was added.
  void finish();

  // The next records in key order; empty when none is left.
  std::span<const std::uint64_t> nextBatch();

  // How many sorted runs went to the work file.
  std::size_t spilledRuns() const { return runs_.size(); }

 private:
  // A sorted run in the work file.
  struct Run {
    std::uint64_t offset;  // in bytes
    std::uint64_t count;   // records
  };
  class Merge;

  // Grows the run, or, once it has reached its limit, spills it.
  void makeRoom();
  void spillRun();
  // Orders run_[0, runSize_); returns where the ordered records stand.
  std::uint64_t* orderRun();

  SortStorage& storage_;
  std::size_t memoryBudget_;
  // The first run holds this many records before it grows.
  static constexpr std::size_t kFirstRunCapacity = 4096;

  std::size_t runLimit_ = 0;  // the largest run: the budget's, or all expected records
  std::size_t runCapacity_ = 0;
  std::size_t runSize_ = 0;
  std::unique_ptr<std::uint64_t[]> run_;
  std::unique_ptr<std::uint64_t[]> scratch_;

  std::unique_ptr<SortWorkFile> workFile_;
  std::uint64_t workFileSize_ = 0;
  std::vector<Run> runs_;
  std::unique_ptr<Merge> merge_;

  // In-memory delivery: the ordered records, given out in one batch.
  std::span<const std::uint64_t> ordered_;
};

// Orders `count` records of `data` stably by their key bits, using `scratch`
// (room for `count` records). Returns data or scratch, whichever ends up
// holding the ordered records.
std::uint64_t* radixSortByKey(std::uint64_t* data, std::uint64_t* scratch, std::size_t count);

}  // namespace keldorscan
