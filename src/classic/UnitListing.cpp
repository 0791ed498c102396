#include "classic/UnitListing.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "classic/PlayerReport.hpp"
#include "classic/SectionContext.hpp"
#include "classic/UnitSort.hpp"
#include "common/NumberForms.hpp"
#include "format/DerivedValues.hpp"
#include "format/UnitTypeNames.hpp"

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

template <std::size_t width, std::size_t count>
using Forms = std::array<std::array<char, width>, count>;

// The blank-padded forms of the numbers 0 to count - 1, made by the
// compiler.
template <std::size_t width, std::size_t count>
constexpr Forms<width, count> blankPaddedForms() {
  Forms<width, count> forms{};
  for (std::size_t n = 0; n < count; ++n) writeBlankPadded(forms[n].data(), n, width);
  return forms;
}

// The blank-padded form of the amount of each value byte.
constexpr Forms<6, 256> amountForms() {
  Forms<6, 256> forms{};
  for (std::size_t n = 0; n < forms.size(); ++n) {
    writeBlankPadded(forms[n].data(), resourceAmountOf(static_cast<std::uint8_t>(n)), 6);
  }
  return forms;
}

constexpr auto kCoordinates = blankPaddedForms<4, kCoordinateModulus>();
constexpr auto kTwoDigits = blankPaddedForms<2, 256>();
constexpr auto kValues = blankPaddedForms<3, 256>();
constexpr auto kAmounts = amountForms();

}  // namespace

std::uint64_t UnitLineLayout::pack(const UnitRecordFields& record) const {
  const std::uint64_t player = playerNumber(record.owner) % kPlayerModulus;
  return player << kPlayerShift | std::uint64_t{unitTypeNameRank(record.type)} << kRankShift |
         (record.x % kCoordinateModulus) << kXShift | (record.y % kCoordinateModulus) << kYShift |
         std::uint64_t{record.value} << kValueShift | std::uint64_t{record.extra} << kExtraShift;
}

void UnitLineLayout::place(ReportLine& line, std::uint64_t packed) const {
  const auto field = [packed](unsigned shift, unsigned bits) {
    return static_cast<std::size_t>((packed >> shift) & ((std::uint64_t{1} << bits) - 1));
  };
  const auto type = unitTypeWithNameRank(static_cast<std::uint8_t>(field(kRankShift, 8)));
  const std::size_t value = field(kValueShift, 8);

  // Written straight into the report line, which is written for every unit:
  // the 51 columns are all set here, the rest stay blank.
  UnitLineText text{&line.column(1)};
  text.place(1, kTwoDigits[field(kPlayerShift, 7)]);
  text.place(3, " - ");
  text.place(6, unitTypeName(type));
  text.place(26, " - ");
  text.place(29, kCoordinates[field(kXShift, 14)]);
  text.place(33, ",");
  text.place(34, kCoordinates[field(kYShift, 14)]);
  text.place(38, " - ");
  if (isResourceType(type)) {
    text.place(41, kAmounts[value]);
  } else {
    text.place(41, "   ");
    text.place(44, kValues[value]);
  }
  text.place(47, " - ");
  text.place(50, kTwoDigits[field(kExtraShift, 8)]);
}

namespace {

// Reads `count` records of the section, each handed to `take`, until a
// read has failed kMaxFailedUnitReads times.
template <typename Take>
void readUnitRecords(SectionReader& reader, std::uint64_t count, const Take& take) {
  unsigned failedReads = 0;
  for (std::uint64_t i = 0; i < count && failedReads < kMaxFailedUnitReads;) {
    // The records the file holds, while no read has failed, many at a time.
    const std::span<const std::uint8_t> held = reader.endOfInput()
                                                   ? std::span<const std::uint8_t>()
                                                   : reader.heldEntries(kUnitRecordSize, count - i);
    if (!held.empty()) {
      for (std::size_t at = 0; at < held.size(); at += kUnitRecordSize) {
        take(held.subspan(at).first<kUnitRecordSize>());
      }
      reader.passEntries(kUnitRecordSize, held.size() / kUnitRecordSize, BufferPolicy::kClearFirst);
      i += held.size() / kUnitRecordSize;
      continue;
    }
    reader.readBytes(kUnitRecordSize, BufferPolicy::kClearFirst);
    reader.advance(kUnitRecordSize);
    // Once a read has failed every later one fails as well (the position
    // only grows), so the end-of-input flag counts this record's read. A
    // failed read leaves the bytes that arrived, then the blanks of the
    // cleared buffer: such a record is listed as it stands.
    if (reader.endOfInput()) ++failedReads;
    take(reader.buffer().first<kUnitRecordSize>());
    ++i;
  }
}

// The sorted unit lines, one report line each.
void writeUnitLines(ReportWriter& report, UnitSort& sort, const UnitLineLayout& layout) {
  ReportLine& line = report.line();
  // Columns 52 to 132 stay blank for every unit line.
  line.clear();
  for (auto batch = sort.nextBatch(); !batch.empty(); batch = sort.nextBatch()) {
    for (const std::uint64_t packed : batch) {
      layout.place(line, packed);
      report.writeReportLine();
    }
  }
}

}  // namespace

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

  const UnitLineLayout layout;
  UnitSort sort(context.sortSettings.storage, context.sortSettings.memoryBudget, count);
  ResourceTotals& totals = context.totals;
  readUnitRecords(reader, count, [&](std::span<const std::uint8_t, kUnitRecordSize> bytes) {
    const UnitRecordFields record = unitRecordFrom(bytes);
    if (record.type == kGoldMineType) {
      ResourceTotals::addTo(totals.goldCount, resourceAmountOf(record.value));
    } else if (record.type == kOilPatchType) {
      ResourceTotals::addTo(totals.oilCount, resourceAmountOf(record.value));
    }
    sort.add(layout.pack(record));
  });
  // Ordering a long listing takes a while: the player block and the console
  // are out before it starts.
  context.console.flush();
  sort.finish();
  writeUnitLines(context.report, sort, layout);
}

}  // namespace keldorscan
