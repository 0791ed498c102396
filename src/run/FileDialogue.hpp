#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/Platform.hpp"

namespace keldorscan::run {

// Settles which map file is read and where the report goes, from the
// command-line arguments or from the keyboard, and opens the map file.
class FileDialogue {
 public:
  FileDialogue(Platform& platform, std::span<const std::string> arguments);

  // Each returns false when standard input ended before the name was settled.
  bool obtainInputName();
  bool obtainOutputName();
  // Opens the map file. On failure shows the open error and returns empty;
  // the run then ends with exit status 255.
  std::unique_ptr<MapFile> openInputFile();

  // The 64-character name fields.
  const std::string& inputName() const { return inputName_; }
  const std::string& outputName() const { return outputName_; }

 private:
  // The keyboard entry: reads one line into a field of `width` characters.
  bool readField(std::string& field, std::size_t width);
  bool readOutputName();

  Platform& platform_;
  Console& console_;
  std::span<const std::string> arguments_;
  std::string inputName_;
  std::string outputName_;
};

// Reads one line of keyboard input into a field of `width` characters: the
// field is blanked, filled from the left with the line's characters (carriage
// returns dropped, characters past the width dropped). False at end of input.
bool readKeyboardField(Console& console, std::string& field, std::size_t width);

}  // namespace keldorscan::run
