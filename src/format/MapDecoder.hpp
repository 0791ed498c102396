#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/MapBytes.hpp"
#include "format/MapFormat.hpp"
#include "format/ProblemCodes.hpp"
#include "format/SizeCheckedFile.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan {

// The truthful reading of a map file, for programs that report what a file
// holds as data. Unlike the classic report's pass it walks every section by
// its declared length to the end of the file, takes values only from bytes
// the file holds (never from blanks or an earlier read), and names every
// problem it meets, with its offset.
//
// Where the bytes at a section's start are not a plausible header (a tag of
// four printable ASCII characters and a length that fits in the file), the
// walk searches on for the next known tag and reports the bytes passed
// over. A known section whose length runs past the end of the file, or past
// the next known tag, is cut short there: it gives the whole fields and
// records it holds, and a problem.
//
// What the decoder finds goes to a sink as it is met, in file order, so a
// map of any size streams through in bounded memory; the facts of the whole
// map (MapFacts) come back at the end of the pass.
//
// Every read is checked against the file's size at open: a file that
// another program truncates, rewrites or appends to while a pass reads it
// gets the problem kFileChanged in that pass and every later one.

// (MapDimensions, the "DIM " payload's values, is in MapFormat.hpp.)

// A section as the walk met it.
struct SectionSpan {
  Tag tag{};
  std::uint64_t offset = 0;  // of the tag
  std::uint32_t length = 0;  // as the length field declares it
  // The payload bytes taken as the section's: the declared length, or fewer
  // when the file ends or the next known section starts first.
  std::uint64_t heldLength = 0;
  bool known = false;  // one of kKnownTags
};

// Something the file does not hold as the format has it.
struct MapProblem {
  std::uint64_t offset = 0;
  std::optional<Tag> section;                  // the section concerned, if any
  std::string message;                         // plain ASCII, one sentence, no period
  ProblemCode code = ProblemCode::kFileEmpty;  // its kind, by a stable name
};

// An "MTXM" section about to give its rows.
struct TileMapStart {
  std::uint64_t offset = 0;  // of the section's tag
  MapDimensions size;        // from the "DIM " section before it
  // Tiles the file holds, row after row from row 0: at most
  // size.rows x size.columns; fewer when the section is cut short.
  std::uint64_t heldTiles = 0;
};

// What the six player sections say of one player; a field is empty when its
// section is missing or does not hold its entry.
struct PlayerFacts {
  std::optional<std::uint8_t> race;
  std::optional<std::uint8_t> controller;
  std::optional<std::uint8_t> ai;
  std::optional<std::uint16_t> gold;
  std::optional<std::uint16_t> lumber;
  std::optional<std::uint16_t> oil;
};

// Exact totals (never reduced to a number of digits).
struct MapTotals {
  std::uint64_t trees = 0;  // tree tiles of every tile map, by their class
  std::uint64_t gold = 0;   // value x 2500 of every gold mine
  std::uint64_t oil = 0;    // value x 2500 of every oil patch
};

// The facts of a whole map. Header fields hold the last section of their
// kind; each is empty when the file holds no whole value for it. Texts are
// UTF-8: up to their first NUL byte, trailing blanks dropped, at most
// kMaxTextBytes bytes of the file, bytes 0x80 to 0xFF read as code page 437.
struct MapFacts {
  static constexpr std::size_t kMaxTextBytes = 4096;

  std::uint64_t bytes = 0;  // the file's size
  // The file's modification time, in whole seconds since 1970-01-01 UTC,
  // as its status gave it when it was opened; none for bytes held from a
  // pipe, which have no time of their own.
  std::optional<std::int64_t> modified;
  std::optional<std::string> type;
  std::optional<std::uint16_t> version;
  std::optional<std::string> description;
  std::optional<std::uint16_t> tileset;
  std::optional<MapDimensions> size;
  std::array<PlayerFacts, kPlayerCount> players{};
  MapTotals totals;
  std::uint64_t units = 0;
  std::uint64_t sections = 0;
  std::uint64_t problems = 0;
  // A read of the file failed (counted in `problems` too): the file could
  // not be read whole, which is not damage of the map's own.
  bool readFailed = false;
  // With a digest (MapDecoder::digestWith): the digest of the file's bytes,
  // when every one of them up to its size could be read; empty otherwise.
  std::optional<std::string> digest;

  bool complete() const { return problems == 0; }
};

// A digest of a file's bytes, fed as the decoder first reads them, so that
// the file is read once for both.
class FileDigest : public MapBytes::ByteObserver {
 public:
  // The digest of every byte seen, as lower-case hexadecimal.
  virtual std::string hex() = 0;

 protected:
  ~FileDigest() = default;
};

// Receives what a pass finds, in file order. Every call has a default that
// ignores it; a sink overrides what it uses.
class MapSink {
 public:
  virtual ~MapSink() = default;
  virtual void section(const SectionSpan& /*section*/) {}
  virtual void problem(const MapProblem& /*problem*/) {}
  virtual void tileMap(const TileMapStart& /*start*/) {}
  // The tiles of map row `row` that the file holds, from column 0: every
  // column, or fewer in the last row of a section cut short. Rows the file
  // does not hold are not given. `tiles` is valid during the call only.
  virtual void tileRow(std::uint32_t /*row*/, std::span<const std::uint16_t> /*tiles*/) {}
  virtual void unit(const UnitRecordFields& /*record*/) {}
};

// Which of the sink's calls a pass makes. The facts are gathered whatever
// is asked; a pass that asks for less only makes fewer calls.
enum DecodeParts : unsigned {
  kDecodeSections = 1u << 0,
  kDecodeProblems = 1u << 1,
  kDecodeTiles = 1u << 2,  // tileMap and tileRow
  kDecodeUnits = 1u << 3,
  kDecodeEverything = kDecodeSections | kDecodeProblems | kDecodeTiles | kDecodeUnits,
};

// The problem of a file found changed while it was read.
inline constexpr std::string_view kFileChanged = "the file changed while it was read";

class MapDecoder {
 public:
  // `fileSize` is the size of the open file, `modified` its modification
  // time (MapFacts::modified). The file is only read, in large blocks, and
  // no read starts past fileSize.
  MapDecoder(MapFile& file, std::uint64_t fileSize,
             std::optional<std::int64_t> modified = std::nullopt);

  // One pass over the whole file. Passes may be repeated, and each gives
  // the same unless the file changes meanwhile; a small file is read from
  // the system once.
  MapFacts decode(MapSink& sink, unsigned parts = kDecodeEverything);

  // Whether a pass so far has found that the file changed while it was
  // read. A command that makes several passes asks this after the last, so
  // that a change that only a later pass met still counts.
  bool fileChanged() const { return file_.changed(); }
  // Feeds `digest` every byte of the file, once, as the first pass reads it
  // (and, at its end, any that it passed over unread); the facts of that
  // pass and every later one hold the digest. Called before the first pass.
  void digestWith(FileDigest& digest);
  // The digest of the file's bytes, as the facts of a pass hold it, made
  // now if no pass has made it yet (reading the bytes no pass has read):
  // for a caller that needs it before, or instead of, a pass.
  const std::optional<std::string>& digest();

 private:
  class Pass;

  SizeCheckedFile file_;
  MapBytes bytes_;
  std::uint64_t fileSize_;
  std::optional<std::int64_t> modified_;
  FileDigest* digest_ = nullptr;
  bool digestDone_ = false;
  std::optional<std::string> digestHex_;
};

// A text of the file as MapFacts holds it: up to its first NUL byte,
// trailing blanks dropped, at most kMaxTextBytes bytes, as UTF-8.
std::string decodeMapText(std::span<const std::uint8_t> bytes);

// The class of a tile value (TileClasses.hpp), the data name of a code
// (FormatCodes.hpp) and the name of a unit type (UnitTypeNames.hpp) are the
// format's tables, used as they are.

}  // namespace keldorscan
