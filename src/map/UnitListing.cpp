#include "map/UnitListing.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "common/NumberForms.hpp"
#include "map/PlayerReport.hpp"
#include "map/SectionContext.hpp"
#include "map/UnitSort.hpp"
#include "map/UnitTypeNames.hpp"

namespace keldorscan {

namespace {

// Where the fields stand in a packed record. The key fields, from the
// lowest: y, x, name rank, player number.
constexpr unsigned kExtraShift = 0;
constexpr unsigned kValueShift = 8;
constexpr unsigned kYShift = UnitSort::kKeyShift;
constexpr unsigned kXShift = kYShift + 14;
constexpr unsigned kRankShift = kXShift + 14;
constexpr unsigned kPlayerShift = kRankShift + 8;
static_assert(kPlayerShift + 7 == UnitSort::kKeyShift + UnitSort::kKeyBits);

constexpr std::uint64_t kCoordinateModulus = 10000;  // four columns
constexpr std::uint64_t kPlayerModulus = 100;        // two columns

// The unit line, columns counted from 1:
//   1-2 player (owner + 1)   3-5 " - "   6-25 type name   26-28 " - "
//   29-32 x   33 ","   34-37 y   38-40 " - "   41-46 amount or value
//   47-49 " - "   50-51 extra
struct UnitLineText {
  // Column 1 of the report line: the line is placed where it stands.
  char* columns;

  char* at(std::size_t column) const { return columns + column - 1; }
  void place(std::size_t column, std::string_view text) const {
    std::memcpy(at(column), text.data(), text.size());
  }
  template <std::size_t width>
  void place(std::size_t column, const std::array<char, width>& text) const {
    std::memcpy(at(column), text.data(), width);
  }
};

}  // namespace

UnitLineLayout::UnitLineLayout() {
  std::array<std::uint8_t, 256> types{};
  std::iota(types.begin(), types.end(), std::uint8_t{0});
  // string_view compares by unsigned byte value, as the key columns are.
  std::stable_sort(types.begin(), types.end(), [](std::uint8_t a, std::uint8_t b) {
    return unitTypeName(a) < unitTypeName(b);
  });
  std::uint8_t rank = 0;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0 && unitTypeName(types[i]) != unitTypeName(types[i - 1])) ++rank;
    rankOf_[types[i]] = rank;
    typeOfRank_[rank] = types[i];
  }
  for (std::size_t n = 0; n < coordinates_.size(); ++n) {
    writeBlankPadded(coordinates_[n].data(), n, 4);
  }
  for (std::size_t n = 0; n < 256; ++n) {
    writeBlankPadded(twoDigits_[n].data(), n, 2);
    writeBlankPadded(values_[n].data(), n, 3);
    writeBlankPadded(amounts_[n].data(), n * kAmountPerValue, 6);
  }
}

std::uint64_t UnitLineLayout::pack(const UnitRecordFields& record) const {
  const std::uint64_t player = (record.owner + 1u) % kPlayerModulus;
  return player << kPlayerShift | std::uint64_t{rankOf_[record.type]} << kRankShift |
         (record.x % kCoordinateModulus) << kXShift | (record.y % kCoordinateModulus) << kYShift |
         std::uint64_t{record.value} << kValueShift | std::uint64_t{record.extra} << kExtraShift;
}

void UnitLineLayout::place(ReportLine& line, std::uint64_t packed) const {
  const auto field = [packed](unsigned shift, unsigned bits) {
    return static_cast<std::size_t>((packed >> shift) & ((std::uint64_t{1} << bits) - 1));
  };
  const std::uint8_t type = typeOfRank_[field(kRankShift, 8)];
  const std::size_t value = field(kValueShift, 8);

  // Written straight into the report line, which is written for every unit:
  // the 51 columns are all set here, the rest stay blank.
  UnitLineText text{&line.column(1)};
  text.place(1, twoDigits_[field(kPlayerShift, 7)]);
  text.place(3, " - ");
  text.place(6, unitTypeName(type));
  text.place(26, " - ");
  text.place(29, coordinates_[field(kXShift, 14)]);
  text.place(33, ",");
  text.place(34, coordinates_[field(kYShift, 14)]);
  text.place(38, " - ");
  if (isResourceType(type)) {
    text.place(41, amounts_[value]);
  } else {
    text.place(41, "   ");
    text.place(44, values_[value]);
  }
  text.place(47, " - ");
  text.place(50, twoDigits_[field(kExtraShift, 8)]);
}

// The "UNIT" payload: sectionLength / 8 records of 8 bytes, one per unit,
// laid out as MapFormat.hpp gives; any bytes after the last whole record
// are not read.
void handleUnitSection(SectionContext& context) {
  writePlayerReport(context.report, context.players);

  SectionReader& reader = context.reader;
  reader.readSectionHeader();
  // When the length field itself could not be read, it holds what the
  // buffer did: the bytes that arrived, then blanks.
  const std::uint64_t count = reader.sectionLength() / kUnitRecordSize;

  const auto layout = std::make_unique<const UnitLineLayout>();
  UnitSort sort(context.sortSettings.storage, context.sortSettings.memoryBudget, count);
  ResourceTotals& totals = context.totals;
  unsigned failedReads = 0;
  for (std::uint64_t i = 0; i < count && failedReads < kMaxFailedUnitReads; ++i) {
    reader.readBytes(kUnitRecordSize, BufferPolicy::kClearFirst);
    reader.advance(kUnitRecordSize);
    // Once a read has failed every later one fails as well (the position
    // only grows), so the end-of-input flag counts this record's read. A
    // failed read leaves the bytes that arrived, then the blanks of the
    // cleared buffer: such a record is listed as it stands.
    if (reader.endOfInput()) ++failedReads;
    const UnitRecordFields record = unitRecordFrom(reader.buffer().first<kUnitRecordSize>());
    if (record.type == kGoldMineType) {
      ResourceTotals::addTo(totals.goldCount, record.value * kAmountPerValue);
    } else if (record.type == kOilPatchType) {
      ResourceTotals::addTo(totals.oilCount, record.value * kAmountPerValue);
    }
    sort.add(layout->pack(record));
  }
  // Ordering a long listing takes a while: the player block and the console
  // are out before it starts.
  context.console.flush();
  sort.finish();

  ReportWriter& report = context.report;
  ReportLine& line = report.line();
  // Columns 52 to 132 stay blank for every unit line.
  line.clear();
  for (auto batch = sort.nextBatch(); !batch.empty(); batch = sort.nextBatch()) {
    for (const std::uint64_t packed : batch) {
      layout->place(line, packed);
      report.writeReportLine();
    }
  }
}

}  // namespace keldorscan
