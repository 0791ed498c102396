#pragma once

#include <memory>
#include <string_view>

#include "classic/ReportWriter.hpp"
#include "platform/Platform.hpp"

namespace keldorscan::run {

// True when the 64-character output name field is one of the printer device
// names followed only by blanks; `device` then names it.
bool isPrinterName(std::string_view outputNameField, PrinterDevice& device);

// Opens the report destination named by the (upper-case) output name field:
// a printer device, or else the file named by the field up to its first blank.
std::unique_ptr<ReportWriter> openReport(Platform& platform, std::string_view outputNameField);

}  // namespace keldorscan::run
