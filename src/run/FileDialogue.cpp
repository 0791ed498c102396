/*
 * Settles both file names from the arguments or the keyboard, then opens the map file. The names
 * are kept in blank-padded fields, which fileSystemName cuts at the first blank before the
 * platform sees them. openInputFile uses the field that obtainInputName settled, so it has to be
 * called after it.
 */
#include "run/FileDialogue.hpp"

#include "common/FileStatus.hpp"
#include "run/NameField.hpp"
#include "run/ReportOpening.hpp"

namespace keldorscan::run {

bool readKeyboardField(Console& console, std::string& field, std::size_t width) {
  // Blanked before the read, so the old contents are lost even at end of input; an empty line
  // leaves the same blank field but returns true.
  field.assign(width, ' ');
  const std::optional<std::string> line = console.readLine();
  if (!line) return false;
  std::size_t filled = 0;
  for (const char c : *line) {
    if (c == '\r') continue;
    if (filled == width) break;
    field[filled++] = c;
  }
  return true;
}

FileDialogue::FileDialogue(Platform& platform, std::span<const std::string> arguments)
    : platform_(platform),
      console_(platform.console()),
      arguments_(arguments),
      inputName_(kNameWidth, ' '),
      outputName_(kNameWidth, ' ') {}

bool FileDialogue::readField(std::string& field, std::size_t width) {
  return readKeyboardField(console_, field, width);
}

bool FileDialogue::obtainInputName() {
  if (!arguments_.empty()) {
    inputName_ = makeNameField(arguments_[0]);
    console_.show("INPUT FILE:  ");
    console_.showLine(inputName_);
  } else {
    console_.showLine("ENTER PUD FILE");
    if (!readField(inputName_, kNameWidth)) return false;
  }
  // A name from the command line is checked here too, and a missing file is then asked for at the
  // keyboard.
  while (!platform_.isExistingFile(std::string(fileSystemName(inputName_)))) {
    console_.showLine("PUD FILE DOES NOT EXIST");
    console_.showLine("ENTER PUD FILE");
    if (!readField(inputName_, kNameWidth)) return false;
  }
  return true;
}

bool FileDialogue::readOutputName() {
  console_.showLine("ENTER OUTFILE (PRN=PRINTER)");
  return readField(outputName_, kNameWidth);
}

bool FileDialogue::obtainOutputName() {
  if (arguments_.size() >= 2) {
    outputName_ = makeNameField(arguments_[1]);
    console_.show("OUTPUT FILE: ");
    console_.showLine(outputName_);
  } else if (!readOutputName()) {
    return false;
  }
  for (;;) {
    // Done on every pass because a retyped name comes in its own case. The printer test knows only
    // upper case: prn becomes PRN and matches, while out/report.txt becomes out/REPORT.TXT.
    upperCaseLastComponent(outputName_);
    PrinterDevice device{};
    if (isPrinterName(outputName_, device)) return true;
    if (!platform_.isExistingFile(std::string(fileSystemName(outputName_)))) return true;
    console_.showLine("OUTPUT FILE EXISTS, OVERWRITE? (Y OR N)");
    std::string answer;
    if (!readField(answer, 1)) return false;
    // Only one column was read, so "yes" arrives as "y" and is accepted; an empty line arrives as
    // a blank and leads to a new name.
    if (answer == "Y" || answer == "y") return true;
    if (!readOutputName()) return false;
  }
}

std::unique_ptr<MapFile> FileDialogue::openInputFile() {
  MapFileOpening opening = platform_.openMapFile(std::string(fileSystemName(inputName_)));
  if (opening.file) return std::move(opening.file);
  console_.show("ERROR OPENING FILE ");
  console_.showLine(inputName_);
  console_.show("FILE STATUS IS: ");
  console_.showLine(formatFileStatus(fileStatus(static_cast<std::uint8_t>(opening.error))));
  return nullptr;
}

}  // namespace keldorscan::run
