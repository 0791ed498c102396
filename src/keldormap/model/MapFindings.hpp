#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/MapDecoder.hpp"

namespace keldorscan::keldormap {

// The three lists a file can make as long as it likes (its units, sections
// and problems), kept from a decoder's pass up to one bound each (a few MiB
// in all), for every listing of the map made after the pass: the info
// object, which reads a longer list again as it writes it, and a catalog
// page, which shows the first of each. Kept because the facts that come
// before the lists (the header) are known only once the whole file has been
// read: the last section of a kind counts.
class MapFindings final : public MapSink {
 public:
  static constexpr std::size_t kKeptFindings = 4096;  // sections, and problems
  static constexpr std::size_t kKeptUnits = 65536;
  // The parts of a pass that it takes.
  static constexpr unsigned kParts = kDecodeSections | kDecodeProblems | kDecodeUnits;

  void section(const SectionSpan& section) override {
    if (sections_.size() < kKeptFindings) sections_.push_back(section);
    // Room for the records the file holds, made once rather than as they come.
    if (section.known && section.tag == kUnitTag) {
      units_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
          kKeptUnits, units_.size() + section.heldLength / kUnitRecordSize)));
    }
  }
  void problem(const MapProblem& problem) override {
    if (problems_.size() < kKeptFindings) problems_.push_back(problem);
  }
  void unit(const UnitRecordFields& record) override {
    if (units_.size() < kKeptUnits) units_.push_back(record);
  }

  const std::vector<SectionSpan>& sections() const { return sections_; }
  const std::vector<MapProblem>& problems() const { return problems_; }
  const std::vector<UnitRecordFields>& units() const { return units_; }

 private:
  std::vector<SectionSpan> sections_;
  std::vector<MapProblem> problems_;
  std::vector<UnitRecordFields> units_;
};

}  // namespace keldorscan::keldormap
