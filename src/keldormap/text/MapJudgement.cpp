#include "keldormap/text/MapJudgement.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/CodePage437.hpp"
#include "format/MapDecoder.hpp"
#include "keldormap/text/DocumentFields.hpp"

namespace keldorscan::keldormap {

namespace {

// The problems of one pass, as the decoder finds them.
class ProblemList final : public MapSink {
 public:
  void problem(const MapProblem& problem) override {
    ++count;
    if (kept.size() < BuildFaults::kKeptFaults) kept.push_back(problem);
  }

  std::vector<MapProblem> kept;
  std::uint64_t count = 0;
};

bool wholeMap(ProblemCode code) {
  return code == ProblemCode::kFileEmpty || code == ProblemCode::kNotAMapFile;
}

// Where a problem stands in the document, and what the document gives
// there that the problem is of.
struct Place {
  std::string path = "document";
  std::string note;
};

// "sections[4] (MTXM)": the entry that made the map's byte at a problem's
// offset; for a tile count that the map size does not give, the row of
// another length, or the rows the document gives. Entries are walked once
// for all the problems, in the order of their offsets.
std::vector<Place> places(const PlanStore& entries, const std::vector<MapProblem>& problems) {
  std::vector<std::size_t> order(problems.size());
  for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return problems[a].offset < problems[b].offset;
  });
  std::vector<Place> shown(problems.size());
  PlanStore::Cursor cursor(entries);
  EntryPlan plan;
  bool more = cursor.next(plan);
  std::uint64_t index = 0;  // of `plan` among the entries
  std::uint64_t start = 0;  // of `plan` in the map
  // The last entry that has bytes, and its index: a problem at the map's
  // very end belongs to it.
  std::optional<std::pair<EntryPlan, std::uint64_t>> last;
  for (const std::size_t n : order) {
    if (wholeMap(problems[n].code)) continue;
    const std::uint64_t offset = problems[n].offset;
    while (more && start + plan.mapBytes() <= offset) {
      if (plan.mapBytes() > 0) last.emplace(plan, index);
      start += plan.mapBytes();
      more = cursor.next(plan);
      ++index;
    }
    const std::optional<std::pair<EntryPlan, std::uint64_t>> at =
        more ? std::optional(std::pair(plan, index)) : last;
    if (!at) continue;
    const EntryPlan& entry = at->first;
    std::string place = "sections[" + std::to_string(at->second) + "]";
    if (!entry.gap) {
      place +=
          " (" + document::withinOneLine(codePage437ToUtf8(std::span(entry.header).first(4))) + ")";
    }
    std::string note;
    if (problems[n].code == ProblemCode::kTileCountWrong && entry.rowTiles > 0) {
      if (entry.oddRow != EntryPlan::kNoRow) {
        place += ".tiles[" + std::to_string(entry.oddRow) + "]";
        note = ": the row holds " + std::to_string(entry.oddRowTiles);
      } else {
        note = ": the document gives " + std::to_string(entry.tileRows) + " rows";
      }
    }
    if (problems[n].code == ProblemCode::kUnitOutsideMap &&
        entry.firstOutside != EntryPlan::kNoRow) {
      place += ".units[" + std::to_string(entry.firstOutside) + "]";
    }
    shown[n] = {std::move(place), std::move(note)};
  }
  return shown;
}

}  // namespace

Expected<> judgeBuiltMap(MapFile& map, std::uint64_t size, const PlanStore& entries,
                         BuildFaults& problems) {
  ProblemList list;
  MapDecoder decoder(map, size);
  decoder.decode(list, kDecodeProblems);
  for (const MapProblem& problem : list.kept) {
    if (problem.code == ProblemCode::kFileUnreadable || problem.code == ProblemCode::kFileChanged) {
      return failWith({});
    }
  }
  const std::vector<Place> shown = places(entries, list.kept);
  for (std::size_t n = 0; n < list.kept.size(); ++n) {
    problems.add(shown[n].path + ": " + list.kept[n].message + shown[n].note + " (" +
                 std::string(problemCodeName(list.kept[n].code)) + ")");
  }
  problems.count = list.count;
  return {};
}

}  // namespace keldorscan::keldormap
