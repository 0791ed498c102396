#pragma once

#include <memory>
#include <span>
#include <string>

#include "format/MapDecoder.hpp"

struct evp_md_st;

namespace keldorscan::keldormap {

// OpenSSL's SHA-256, looked up once for a run, at its first digest: a run
// that makes none never sets the library up. (Named by EVP_sha256(), the
// library looks the algorithm up again for every digest, under a lock that
// every thread shares: a run of thousands of maps on many threads waits on
// it.) The library's set-up and the look-up are checked; where either
// fails (memory running out), the digest that asked fails by
// std::bad_alloc, and the next one tries again.
class Sha256Method {
 public:
  Sha256Method();
  ~Sha256Method();
  Sha256Method(Sha256Method&&) noexcept;
  Sha256Method& operator=(Sha256Method&&) noexcept;

 private:
  friend class Sha256Digest;
  struct Fetched;
  // The algorithm; null when it could not be had.
  const evp_md_st* algorithm() const;
  std::unique_ptr<Fetched> fetched_;
};

// SHA-256 of the bytes observed, by OpenSSL's libcrypto (its EVP interface,
// which takes the processor's SHA instructions where there are some).
class Sha256Digest final : public FileDigest {
 public:
  explicit Sha256Digest(const Sha256Method& method);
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
