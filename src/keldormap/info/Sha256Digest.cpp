/*
 * Computes SHA-256 through OpenSSL's EVP interface. One Sha256Method can serve many digests, while
 * each digest feeds its own context through observe and finishes it in hex. A failing library call
 * in a digest is thrown as std::bad_alloc.
 */
#include "keldormap/info/Sha256Digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>

namespace keldorscan::keldormap {

// Owns the fetched algorithm; a copy would free it twice.
struct Sha256Method::Fetched {
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  ~Fetched() { EVP_MD_free(md); }
  Fetched() = default;
  Fetched(const Fetched&) = delete;
  Fetched& operator=(const Fetched&) = delete;
};

Sha256Method::Sha256Method() : fetched_(std::make_unique<Fetched>()) {}
Sha256Method::~Sha256Method() = default;
Sha256Method::Sha256Method(Sha256Method&&) noexcept = default;
Sha256Method& Sha256Method::operator=(Sha256Method&&) noexcept = default;

struct Sha256Digest::Context {
  EVP_MD_CTX* evp = nullptr;
  ~Context() { EVP_MD_CTX_free(evp); }
};

Sha256Digest::Sha256Digest(const Sha256Method& method) : context_(std::make_unique<Context>()) {
  // The pointer is null in a moved-from method, and `md` is null after a failed fetch.
  const EVP_MD* md = method.fetched_ != nullptr && method.fetched_->md != nullptr
                         ? method.fetched_->md
                         : EVP_sha256();
  context_->evp = EVP_MD_CTX_new();
  if (context_->evp == nullptr || EVP_DigestInit_ex(context_->evp, md, nullptr) != 1) {
    // context_ is already built here, so its destructor frees the EVP context.
    throw std::bad_alloc();
  }
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::observe(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_->evp, bytes.data(), bytes.size()) != 1) throw std::bad_alloc();
}

std::string Sha256Digest::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Finalizing ends the context: no observe or second hex may follow.
  if (EVP_DigestFinal_ex(context_->evp, digest.data(), &length) != 1) throw std::bad_alloc();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xA5 becomes "a5".
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace keldorscan::keldormap
