/*
 * Feeds the bytes, in the order observed, to Nettle's running SHA-256 state and spells the final
 * digest as text.
 */
#include "keldormap/info/Sha256Digest.hpp"

#include <array>

namespace keldorscan::keldormap {

Sha256Digest::Sha256Digest() {
  sha256_init(&context_);
}

void Sha256Digest::observe(std::span<const std::uint8_t> bytes) {
  sha256_update(&context_, bytes.size(), bytes.data());
}

// Nettle's sha256_digest also restarts the context, so a second call covers only what was observed
// since the first.
std::string Sha256Digest::hex() {
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context_, digest.size(), digest.data());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace keldorscan::keldormap
