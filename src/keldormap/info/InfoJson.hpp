#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "platform/ByteSink.hpp"

namespace keldorscan::keldormap {

enum class JsonLayout {
  kLine,      // the object on one line: JSON Lines
  kIndented,  // indented by two blanks, for a person
};

// What the info object keeps of a decoder's pass, to write after it: the
// units, sections and problems, each up to a bound (a few MiB in all). A
// map with more has that list read again as it is written, so that it
// streams out in bounded memory, and in the order of the object's keys:
// the header facts that come first in the object are known only once the
// whole file has been read (the last section of a kind counts).
class InfoFindings final : public MapSink {
 public:
  static constexpr std::size_t kKeptFindings = 4096;
  static constexpr std::size_t kKeptUnits = 65536;

  void section(const SectionSpan& section) override {
    if (sections_.size() < kKeptFindings) sections_.push_back(section);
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

// The parts of a pass that an InfoFindings takes.
inline constexpr unsigned kInfoParts = kDecodeSections | kDecodeProblems | kDecodeUnits;

// The error of a map whose handling ran out of memory.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// The outcome of writing an info object: the facts of the map, and whether
// the object went to the sink whole. Once the sink refuses bytes the
// writing ends (the sink says why).
//
// An object that cannot be written whole is still valid JSON: where a
// later pass finds the file changed (decoder.fileChanged()), or memory runs
// out (std::bad_alloc, which goes on to the caller), what is open is closed
// and the object ends with "error" (kFileChanged, kOutOfMemory); where
// nothing of it had been written yet, it is the error object.
struct InfoOutcome {
  MapFacts facts;
  bool written = true;
};

// The info object of an open map, then a line end, its keys in a fixed
// order (MapDescription.hpp).
InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            JsonLayout layout);

// The same, after a pass of `decoder` (kInfoParts at least) that gave
// `facts` and fed `findings`.
InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            const MapFacts& facts, const InfoFindings& findings, JsonLayout layout);

// The object of a map that could not be opened or read: {"path", "error"}.
// False when the sink refused it.
bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    JsonLayout layout);

}  // namespace keldorscan::keldormap
