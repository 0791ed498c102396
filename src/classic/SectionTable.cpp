/*
 * Drives the classic report by matching the reader's current tag against a fixed table and running
 * the handler found there. Handlers share one context and its reader, so each must leave the
 * position where the next tag is to be read. The unit entry ends the loop, so sections after it
 * are not processed.
 */
#include "classic/SectionTable.hpp"

#include <algorithm>
#include <array>

#include "classic/HeaderSections.hpp"
#include "classic/PlayerSections.hpp"
#include "classic/TileMapSection.hpp"
#include "classic/UnitListing.hpp"

namespace keldorscan {

namespace {

constexpr std::array kSectionTable{
    SectionEntry{kTypeTag, handleTypeSection, false},
    SectionEntry{kVersionTag, handleVersionSection, false},
    SectionEntry{kMapSizeTag, handleMapSizeSection, false},
    SectionEntry{kTilesetTag, handleTilesetSection, false},
    SectionEntry{kRaceTag, handlePlayerSectionOf<PlayerField::kRace>, false},
    SectionEntry{kControllerTag, handlePlayerSectionOf<PlayerField::kController>, false},
    SectionEntry{kAiTag, handlePlayerSectionOf<PlayerField::kAi>, false},
    SectionEntry{kGoldTag, handlePlayerSectionOf<PlayerField::kGold>, false},
    SectionEntry{kLumberTag, handlePlayerSectionOf<PlayerField::kLumber>, false},
    SectionEntry{kOilTag, handlePlayerSectionOf<PlayerField::kOil>, false},
    SectionEntry{kTileMapTag, handleTileMapSection, false},
    SectionEntry{kDescriptionTag, handleDescriptionSection, false},
    SectionEntry{kUnitTag, handleUnitSection, true},
};

// Equal sizes and only known tags make a one-to-one match, provided no tag is entered twice. A new
// tag therefore needs adding to both lists.
constexpr bool tableHoldsEveryKnownTag() {
  if (kSectionTable.size() != kKnownTags.size()) return false;
  return std::all_of(kSectionTable.begin(), kSectionTable.end(),
                     [](const SectionEntry& entry) { return isKnownTag(entry.tag); });
}
static_assert(tableHoldsEveryKnownTag(), "every known tag has its handler, and only those");

// Null means the tag starts no known section.
const SectionEntry* findEntry(const Tag& tag) {
  const auto* entry = std::find_if(kSectionTable.begin(), kSectionTable.end(),
                                   [&](const SectionEntry& e) { return e.tag == tag; });
  return entry == kSectionTable.end() ? nullptr : entry;
}

}  // namespace

void readSections(SectionContext& context) {
  SectionReader& reader = context.reader;
  reader.start();
  // The first tag is dispatched without a test of endOfInput.
  for (;;) {
    if (const SectionEntry* entry = findEntry(reader.tag())) {
      entry->handler(context);
      if (entry->endsLoop) return;
      reader.nextTag();
      // A failed read keeps the old tag, so without this test the handler just run would run
      // again.
      if (reader.endOfInput()) return;
      // The search below advances before it looks, and would step past a tag that is already
      // known.
      if (findEntry(reader.tag())) continue;
    }
    // Not a known tag: advance by one and read the next, until one is known.
    reader.findKnownTag(kKnownTags);
    if (reader.endOfInput()) return;
  }
}

}  // namespace keldorscan
