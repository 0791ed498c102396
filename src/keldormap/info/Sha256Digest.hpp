#pragma once

#include <memory>
#include <span>
#include <string>

#include "format/MapDecoder.hpp"

namespace keldorscan::keldormap {

// SHA-256 of the bytes observed, by OpenSSL's libcrypto (its EVP interface,
// which takes the processor's SHA instructions where there are some).
class Sha256Digest final : public FileDigest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  void observe(std::span<const std::uint8_t> bytes) override;
  // 64 lower-case hexadecimal digits; empty if the library failed (it
  // fails only when memory runs out, which std::bad_alloc then says).
  std::string hex() override;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace keldorscan::keldormap
