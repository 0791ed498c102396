/*
 * Replaces malformed bytes in text and keeps a table, built on first use, of the JSON object for
 * each unit type code.
 */
#include "keldormap/model/JsonPrinter.hpp"

#include "common/Utf8.hpp"

namespace keldorscan::keldormap {

std::string validUtf8(std::string_view text, bool& changed) {
  changed = false;
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = utf8CharacterAt(text, i);
    if (character.length > 0) {
      valid.append(text.substr(i, character.length));
      i += character.length;
    } else {
      // Only one byte is passed over, so a good character straight after a bad byte survives: FF
      // 41 becomes U+FFFD and "A".
      valid.append("\xEF\xBF\xBD");
      changed = true;
      ++i;
    }
  }
  return valid;
}

const std::array<std::string, 256>& unitTypeObjects() {
  static const std::array<std::string, 256> objects = [] {
    std::array<std::string, 256> made;
    for (std::size_t type = 0; type < made.size(); ++type) {
      JsonBuffer buffer;
      LineWriter json(buffer);
      StringSink nowhere;
      BlockStream stream(nowhere);
      const auto code = static_cast<std::uint8_t>(type);
      // Calls codeObject, not unitType, which with this writer would ask for the very table being
      // made. Nothing is handed on to the sink, so the whole object stays in the buffer.
      JsonPrinter<LineWriter>(json, stream)
          .codeObject({code, nameOfCode(NamedField::kUnitType, code)});
      made[type].assign(buffer.GetString(), buffer.GetSize());
    }
    return made;
  }();
  return objects;
}

}  // namespace keldorscan::keldormap
