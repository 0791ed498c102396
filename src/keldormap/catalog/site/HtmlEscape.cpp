#include "keldormap/catalog/site/HtmlEscape.hpp"

#include <array>

namespace keldorscan::keldormap {

namespace {

// The UTF-8 form of the control picture for a control byte: U+2400 + byte for
// 0x00 to 0x1F, U+2421 for 0x7F (all three bytes long, E2 90 xx).
void appendControlPicture(std::string& out, unsigned char byte) {
  const unsigned picture = byte == 0x7F ? 0x21 : byte;
  out += '\xE2';
  out += static_cast<char>(0x90 + (picture >> 6));
  out += static_cast<char>(0x80 + (picture & 0x3F));
}

bool isShownControl(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
}

template <bool kAttribute>
void appendEscaped(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    switch (character) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        if (kAttribute) {
          out += "&quot;";
          continue;
        }
        break;
      case '\'':
        if (kAttribute) {
          out += "&#39;";
          continue;
        }
        break;
      default:
        break;
    }
    if (isShownControl(byte)) {
      appendControlPicture(out, byte);
    } else {
      out += character;
    }
  }
}

}  // namespace

void appendHtmlText(std::string& out, std::string_view text) {
  appendEscaped<false>(out, text);
}

void appendHtmlAttribute(std::string& out, std::string_view text) {
  appendEscaped<true>(out, text);
}

void appendUrlSegment(std::string& out, std::string_view segment) {
  static constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                      '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  for (const char character : segment) {
    const auto byte = static_cast<unsigned char>(character);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += character;
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    }
  }
}

}  // namespace keldorscan::keldormap
