#pragma once

#include "classic/SectionContext.hpp"
#include "classic/SectionReader.hpp"

namespace keldorscan {

// A section handler: entered with the read position on its section's tag.
using SectionHandler = void (*)(SectionContext&);

struct SectionEntry {
  Tag tag;
  SectionHandler handler;
  bool endsLoop;  // the section loop ends once this entry has run
};

// The section loop: from the first tag of the file, each known tag runs its
// handler and anything else is passed over a byte at a time, until an entry
// that ends the loop has run or a read has failed.
void readSections(SectionContext& context);

}  // namespace keldorscan
