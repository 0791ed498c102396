/*
 * Walks a map file tag by tag and runs the handler that belongs to each known tag. Handlers share
 * the SectionContext and its reader, whose position must stand on the tag when a handler starts,
 * because reading the section header skips those four bytes. Bytes between known sections are
 * passed over.
 */
#include "map/SectionTable.hpp"

#include <algorithm>
#include <array>

#include "map/HeaderSections.hpp"
#include "map/PlayerSections.hpp"
#include "map/TileMapSection.hpp"
#include "map/UnitListing.hpp"

namespace keldorscan {

namespace {

constexpr std::array kSectionTable{
    SectionEntry{makeTag("TYPE"), handleTypeSection, false},
    SectionEntry{makeTag("VER "), handleVersionSection, false},
    SectionEntry{makeTag("DIM "), handleMapSizeSection, false},
    SectionEntry{makeTag("ERA "), handleTilesetSection, false},
    SectionEntry{makeTag("SIDE"), handlePlayerSectionOf<PlayerField::kRace>, false},
    SectionEntry{makeTag("OWNR"), handlePlayerSectionOf<PlayerField::kController>, false},
    SectionEntry{makeTag("AIPL"), handlePlayerSectionOf<PlayerField::kAi>, false},
    SectionEntry{makeTag("SGLD"), handlePlayerSectionOf<PlayerField::kGold>, false},
    SectionEntry{makeTag("SLBR"), handlePlayerSectionOf<PlayerField::kLumber>, false},
    SectionEntry{makeTag("SOIL"), handlePlayerSectionOf<PlayerField::kOil>, false},
    SectionEntry{makeTag("MTXM"), handleTileMapSection, false},
    SectionEntry{makeTag("DESC"), handleDescriptionSection, false},
    SectionEntry{makeTag("UNIT"), handleUnitSection, true},
};

// Derived from the table, so a tag the search stops at has an entry to dispatch.
constexpr auto kKnownTags = [] {
  std::array<Tag, kSectionTable.size()> tags{};
  std::transform(kSectionTable.begin(), kSectionTable.end(), tags.begin(),
                 [](const SectionEntry& entry) { return entry.tag; });
  return tags;
}();

const SectionEntry* findEntry(const Tag& tag) {
  const auto* entry = std::find_if(kSectionTable.begin(), kSectionTable.end(),
                                   [&](const SectionEntry& e) { return e.tag == tag; });
  return entry == kSectionTable.end() ? nullptr : entry;
}

}  // namespace

// A three-byte file "VER" still runs a handler: the blank-filled buffer makes its tag "VER ".
void readSections(SectionContext& context) {
  SectionReader& reader = context.reader;
  reader.start();
  // The first tag is dispatched without a test of endOfInput.
  for (;;) {
    if (const SectionEntry* entry = findEntry(reader.tag())) {
      entry->handler(context);
      // Sections after "UNIT" are not read.
      if (entry->endsLoop) return;
      reader.nextTag();
      // The flag stays set once raised, so a failed read inside the handler also ends the pass
      // here.
      if (reader.endOfInput()) return;
      // The search starts one byte further on, so this position must be tested first.
      if (findEntry(reader.tag())) continue;
    }
    // Not a known tag: advance by one and read the next, until one is known.
    reader.findKnownTag(kKnownTags);
    if (reader.endOfInput()) return;
  }
}

}  // namespace keldorscan
