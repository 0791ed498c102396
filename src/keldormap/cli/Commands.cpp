#include "keldormap/cli/Commands.hpp"

#include <array>

namespace keldorscan::keldormap {

namespace {

// In the order keldormap --help lists them.
const std::array kCommands{
    &kInfoCommand, &kReportCommand, &kPictureCommand, &kCatalogCommand,
    &kDumpCommand, &kBuildCommand,  &kNewCommand,     &kDiffCommand,
};

}  // namespace

std::span<const CommandEntry* const> keldormapCommands() {
  return kCommands;
}

}  // namespace keldorscan::keldormap
