/*
 * Builds a complete map file from a plan without holding its tiles in memory. The constructor
 * encodes everything up to and including the tile map's header into one buffer and the unit
 * section into another, and keeps just the byte count and the encoded value of the tiles between
 * them. readAt then presents the first buffer, the generated tiles and the second buffer as one
 * continuous run of bytes, so the order in which the constructor appends sections is their order
 * in the file.
 */
#include "keldormap/new/NewMap.hpp"

#include <algorithm>
#include <string_view>

namespace keldorscan::keldormap {

namespace {

constexpr std::string_view kFileType = "KELDOR MAP";
constexpr std::uint16_t kVersion = 17;
constexpr std::string_view kDescription = "A new map";

// The controller of a player not in play: nobody.
constexpr std::uint8_t kNobody = 3;
constexpr std::uint8_t kLandAttack = 0;
constexpr std::uint16_t kGold = 2000;
constexpr std::uint16_t kLumber = 1000;
constexpr std::uint16_t kOil = 1000;

// The start location of each race, by its code: human, orc (a race of
// another code gets the last).

void append(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> part) {
  bytes.insert(bytes.end(), part.begin(), part.end());
}

void appendSection(std::vector<std::uint8_t>& bytes, const Tag& tag,
                   std::span<const std::uint8_t> payload) {
  append(bytes, sectionHeaderBytes(tag, static_cast<std::uint32_t>(payload.size())));
  append(bytes, payload);
}

// A view of the characters, with no terminator and no copy, so the text must outlive the span.
std::span<const std::uint8_t> textBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A player section: each player's entry, from `entry` for a player in play
// and `otherwise` for the rest, then the entries after the players'.
template <typename Entry>
void appendPlayerSection(std::vector<std::uint8_t>& bytes, const NewMapPlan& plan,
                         PlayerField field, const Entry& entry, std::uint16_t otherwise) {
  const PlayerSectionLayout& layout = playerSectionLayout(field);
  std::vector<std::uint8_t> payload(std::size_t{layout.entries} * layout.entrySize);
  for (std::size_t index = 0; index < layout.entries; ++index) {
    std::uint16_t value = otherwise;
    for (const NewPlayer& player : plan.players) {
      // Players are matched by number, not by their position in the plan: number 1 fills entry 0.
      // Entries after the players' match no number and keep `otherwise`.
      if (player.number == index + 1) value = entry(player);
    }
    putPlayerEntry(layout.entrySize, payload.data() + index * layout.entrySize, value);
  }
  appendSection(bytes, layout.tag, payload);
}

}  // namespace

NewMapFile::NewMapFile(const NewMapPlan& plan)
    : tileBytes_(std::uint64_t{plan.size.rows} * plan.size.columns * kTileSize) {
  putWord(tile_.data(), plan.tile);
  std::array<std::uint8_t, 2> word{};
  appendSection(head_, kTypeTag, textBytes(kFileType));
  putWord(word.data(), kVersion);
  appendSection(head_, kVersionTag, word);
  appendSection(head_, kDescriptionTag, textBytes(kDescription));
  putWord(word.data(), plan.tileset);
  appendSection(head_, kTilesetTag, word);
  appendSection(head_, kMapSizeTag, mapSizeBytes(plan.size));
  appendPlayerSection(
      head_, plan, PlayerField::kRace, [](const NewPlayer& p) { return p.race; }, 0);
  appendPlayerSection(
      head_, plan, PlayerField::kController, [](const NewPlayer& p) { return p.controller; },
      kNobody);
  appendPlayerSection(
      head_, plan, PlayerField::kAi, [](const NewPlayer&) { return kLandAttack; }, kLandAttack);
  appendPlayerSection(
      head_, plan, PlayerField::kGold, [](const NewPlayer&) { return kGold; }, 0);
  appendPlayerSection(
      head_, plan, PlayerField::kLumber, [](const NewPlayer&) { return kLumber; }, 0);
  appendPlayerSection(
      head_, plan, PlayerField::kOil, [](const NewPlayer&) { return kOil; }, 0);
  // Just the header goes in here, announcing bytes that readAt makes up later. The cast to 32 bits
  // loses nothing as long as the plan keeps to kMostTiles.
  append(head_, sectionHeaderBytes(kTileMapTag, static_cast<std::uint32_t>(tileBytes_)));

  // The k-th of n players at ((2k + 1) / 2n) of the way along each side.
  std::vector<std::uint8_t> units;
  const std::uint64_t count = plan.players.size();
  for (std::uint64_t k = 0; k < count; ++k) {
    const NewPlayer& player = plan.players[static_cast<std::size_t>(k)];
    const auto along = [&](std::uint16_t side) {
      // With two players on a side of 64 this gives 1 * 64 / 4 = 16 and 3 * 64 / 4 = 48. The
      // factor 2k + 1 stays below 2n, so the result is less than any side above 0. With no players
      // the loop does not run, so there is no division by zero.
      return static_cast<std::uint16_t>((2 * k + 1) * side / (2 * count));
    };
    append(units, unitRecordBytes(
                      {.x = along(plan.size.columns),
                       .y = along(plan.size.rows),
                       .type = player.race == 0 ? kHumanStartLocationType : kOrcStartLocationType,
                       .owner = static_cast<std::uint8_t>(player.number - 1)}));
  }
  appendSection(tail_, kUnitTag, units);
}

// `done` carries the position from one part to the next, so head, tiles and tail must be visited
// in file order. A read that reaches the end returns fewer bytes than asked, down to none.
ByteRead NewMapFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t done = 0;
  const auto copy = [&](std::span<const std::uint8_t> part, std::uint64_t partStart) {
    if (done == into.size() || offset + done < partStart) return;
    const std::uint64_t from = offset + done - partStart;
    if (from >= part.size()) return;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(part.size() - from, into.size() - done));
    std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(from), count, into.begin() + done);
    done += count;
  };
  copy(head_, 0);
  // The tiles, each the same two bytes.
  const std::uint64_t tilesStart = head_.size();
  while (done < into.size() && offset + done >= tilesStart &&
         offset + done < tilesStart + tileBytes_) {
    // The remainder keeps the two bytes in step when a read starts in the middle of a tile: 5
    // bytes into the tiles, 5 % 2 = 1 picks the second byte.
    into[done] = tile_[(offset + done - tilesStart) % kTileSize];
    ++done;
  }
  copy(tail_, tilesStart + tileBytes_);
  return {done, false};
}

}  // namespace keldorscan::keldormap
