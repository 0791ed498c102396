#include "classic/HeaderSections.hpp"

#include <algorithm>

#include "classic/SectionContext.hpp"
#include "common/NumberForms.hpp"
#include "format/FormatCodes.hpp"

namespace keldorscan {

namespace {

// The first `count` bytes of the read buffer, as they are.
std::string_view bufferText(const SectionReader& reader, std::size_t count) {
  return {reinterpret_cast<const char*>(reader.buffer().data()), count};
}

// Columns 1-10: the file type bytes.
void placeTypeLine(ReportLine& line, std::string_view type) {
  line.clear();
  line.placeField(1, 10, type);
}

// Columns 1-9 "VERSION: ", 10-11 the two low-order digits of the version.
void placeVersionLine(ReportLine& line, std::uint16_t version) {
  line.clear();
  line.placeText(1, "VERSION: ");
  line.placeText(10, zeroPadded(version, 2));
}

// Columns 1 to the description's length (at most 132): its bytes.
void placeDescriptionLine(ReportLine& line, std::string_view description) {
  line.clear();
  line.placeText(1, description);
}

// Columns 1-9 "TILESET :", 10 a blank, 11 on the tileset name.
void placeTilesetLine(ReportLine& line, std::uint16_t code) {
  line.clear();
  line.placeText(1, "TILESET :");
  line.placeText(11, tilesetName(code));
}

// Columns 1-9 "MAP SIZE:", 11-13 the rows, 15 "x", 17-19 the tiles per row.
void placeMapSizeLine(ReportLine& line, const MapSize& size) {
  line.clear();
  line.placeText(1, "MAP SIZE:");
  line.placeText(11, zeroPadded(size.rows, 3));
  line.placeText(15, "x");
  line.placeText(17, zeroPadded(size.tilesPerRow, 3));
}

// A whole-payload section: the header, the payload read at once, the line
// laid out from the buffer and written, then past the declared length.
template <typename PlaceLine>
void reportWholePayload(SectionContext& context, PlaceLine placeLine) {
  SectionReader& reader = context.reader;
  reader.readSectionHeader();
  reader.readPayload();
  placeLine(context.report.line(), reader);
  context.report.writeReportLine();
  reader.skipPayload();
}

// Shows the current report line on the console, all 132 columns.
void showLine(SectionContext& context) {
  context.console.showLine(context.report.line().text());
}

// One dimension of "DIM ": two bytes at the position, then past them. The
// buffer is cleared before the read, so a value that could not be read is
// 8224 (two blanks), kept as 224.
std::uint16_t readDimension(SectionReader& reader) {
  reader.readBytes(2, BufferPolicy::kClearFirst);
  const auto value = static_cast<std::uint16_t>(reader.bufferWord(0) % MapSize::kModulus);
  reader.advance(2);
  return value;
}

}  // namespace

std::string_view tilesetName(std::uint16_t code) {
  const CodeNames* tileset = findCode(kTilesetCodes, code);
  return tileset == nullptr ? "OTHER" : tileset->reportText;
}

// "TYPE" payload: bytes 0-9 the file type, any byte values; the rest unused.
// A shorter payload leaves blanks from the cleared buffer in its place.
void handleTypeSection(SectionContext& context) {
  reportWholePayload(context, [](ReportLine& line, const SectionReader& reader) {
    placeTypeLine(line, bufferText(reader, 10));
  });
}

// "VER " payload: bytes 0-1 the version, unsigned little-endian. Bytes that
// did not arrive are blanks from the cleared buffer: an empty payload reads
// as 8224, a one-byte payload as that byte + 8192.
void handleVersionSection(SectionContext& context) {
  reportWholePayload(context, [](ReportLine& line, const SectionReader& reader) {
    placeVersionLine(line, reader.bufferWord(0));
  });
}

// "DESC" payload: free text, any byte values; as many of its bytes as the
// low 16 bits of the length field say, at most 132, are printed. Bytes the
// file did not deliver are blanks from the cleared buffer.
void handleDescriptionSection(SectionContext& context) {
  reportWholePayload(context, [](ReportLine& line, const SectionReader& reader) {
    const std::size_t length = std::min<std::size_t>(reader.sectionLength() & 0xFFFF, kReportWidth);
    placeDescriptionLine(line, bufferText(reader, length));
  });
}

// "ERA " payload: bytes 0-1 the tileset code, unsigned little-endian. A code
// read from the cleared buffer is 8224, an "OTHER" tileset.
void handleTilesetSection(SectionContext& context) {
  reportWholePayload(context, [](ReportLine& line, const SectionReader& reader) {
    placeTilesetLine(line, reader.bufferWord(0));
  });
  showLine(context);
}

// "DIM " payload: bytes 0-1 the first dimension (rows), bytes 2-3 the second
// (tiles per row), unsigned little-endian. Exactly these four bytes are read,
// in two reads, whatever the length field says; the position ends right
// after them, which is the section's end only when its length is 4.
void handleMapSizeSection(SectionContext& context) {
  SectionReader& reader = context.reader;
  MapSize& size = context.mapSize;
  reader.readSectionHeader();
  size.rows = readDimension(reader);
  size.tilesPerRow = readDimension(reader);
  placeMapSizeLine(context.report.line(), size);
  context.report.writeReportLine();
  showLine(context);
}

}  // namespace keldorscan
