#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace keldorscan {

// Map texts come from the DOS era: bytes 0x80 to 0xFF are the characters of
// code page 437. These append them as UTF-8; bytes below 0x80 are kept as
// they are, so what comes out is always valid UTF-8.
void appendCodePage437(std::string& out, std::uint8_t byte);
std::string codePage437ToUtf8(std::span<const std::uint8_t> bytes);
// The byte of code page 437 whose character is `point`: code points below
// 0x80 are their own bytes. Empty when the code page has no such character.
std::optional<std::uint8_t> codePage437Byte(char32_t point);

}  // namespace keldorscan
