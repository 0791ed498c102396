#pragma once

#include <nettle/sha2.h>

#include <span>
#include <string>

#include "format/MapDecoder.hpp"

namespace keldorscan::keldormap {

// SHA-256 of the bytes observed, by Nettle (which takes the processor's SHA
// instructions where there are some). Nettle's SHA-256 needs no set-up, no
// look-up and no memory of its own, so nothing of it can fail: a run that
// makes no digest, or one digest, pays only for the library's loading, a
// small part of OpenSSL's libcrypto's, whose loading and set-up took longer
// than keldormap's whole run of a map.
class Sha256Digest final : public FileDigest {
 public:
  Sha256Digest();

  void observe(std::span<const std::uint8_t> bytes) override;
  // 64 lower-case hexadecimal digits.
  std::string hex() override;

 private:
  sha256_ctx context_{};
};

}  // namespace keldorscan::keldormap
