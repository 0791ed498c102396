#include "keldormap/Commands.hpp"

#include <array>

namespace keldorscan {

namespace {

// In the order keldormap --help lists them.
const std::array kCommands{
    &kInfoCommand,
    &kReportCommand,
    &kPictureCommand,
    &kCatalogCommand,
};

}  // namespace

std::span<const CommandEntry* const> keldormapCommands() {
  return kCommands;
}

}  // namespace keldorscan
