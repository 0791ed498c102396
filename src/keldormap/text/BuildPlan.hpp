#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "format/MapFormat.hpp"
#include "platform/SortStorage.hpp"

namespace keldorscan::keldormap {

// What a map document's entry needs before its payload is written: for a
// section, its header and the fixed fields at the payload's start, found by
// the first reading of the document; for either kind, the bytes its payload
// takes in the map.
struct EntryPlan {
  bool gap = false;
  bool hasBulk = false;  // a text, tiles or units, before which "hex" waits
  SectionHeaderBytes header{};
  std::uint8_t fixedSize = 0;
  std::array<std::uint8_t, 2 * kPlayerCount> fixed{};
  std::uint64_t payload = 0;
  // For a tile map, to place a problem of its tile count: the rows the
  // document gives, the columns of the map size before it, and the first
  // row of another length (kNoRow for none) with its length.
  static constexpr std::uint32_t kNoRow = 0xFFFFFFFF;
  std::uint32_t tileRows = 0;
  std::uint16_t rowTiles = 0;
  std::uint32_t oddRow = kNoRow;
  std::uint32_t oddRowTiles = 0;
  // For units: the first that stands off the map of the map size before
  // them (kNoRow for none).
  std::uint32_t firstOutside = kNoRow;

  // The bytes the entry takes in the map: a section's header and payload, a
  // gap's bytes.
  std::uint64_t mapBytes() const { return gap ? payload : kSectionHeaderSize + payload; }
};

// The plans of a document's entries, in order, in bounded memory: up to
// kHeldPlans in memory, and the rest in a work file of `spill` (without
// one, all in memory). They are read back in order, as often as asked.
class PlanStore {
 public:
  static constexpr std::size_t kHeldPlans = 16384;

  explicit PlanStore(SortStorage* spill) : spill_(spill) { held_.reserve(kHeldPlans); }

  // False when the work file could not be made or written.
  bool add(const EntryPlan& plan);
  std::uint64_t size() const { return spilled_ + held_.size(); }
  const EntryPlan& back() const { return held_.back(); }
  bool failed() const { return failed_; }

  // The plans from the first on.
  class Cursor {
   public:
    explicit Cursor(const PlanStore& store) : store_(store) {}
    // The next plan, into `plan`; false after the last, or when the work
    // file could not be read.
    bool next(EntryPlan& plan);

   private:
    const PlanStore& store_;
    std::uint64_t at_ = 0;
    std::vector<EntryPlan> block_;
    std::size_t inBlock_ = 0;
  };

 private:
  SortStorage* spill_;
  std::unique_ptr<SortWorkFile> file_;
  std::vector<EntryPlan> held_;  // the plans after the spilled ones
  std::uint64_t spilled_ = 0;
  bool failed_ = false;
};

}  // namespace keldorscan::keldormap
