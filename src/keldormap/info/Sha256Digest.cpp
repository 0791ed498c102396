#include "keldormap/info/Sha256Digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <new>

namespace keldorscan::keldormap {

struct Sha256Method::Fetched {
  std::mutex mutex;  // held while the algorithm is looked up
  std::atomic<EVP_MD*> md = nullptr;
  Fetched() = default;
  ~Fetched() { EVP_MD_free(md.load()); }
  Fetched(const Fetched&) = delete;
  Fetched& operator=(const Fetched&) = delete;
};

Sha256Method::Sha256Method() : fetched_(std::make_unique<Fetched>()) {}
Sha256Method::~Sha256Method() = default;
Sha256Method::Sha256Method(Sha256Method&&) noexcept = default;
Sha256Method& Sha256Method::operator=(Sha256Method&&) noexcept = default;

const EVP_MD* Sha256Method::algorithm() const {
  if (EVP_MD* md = fetched_->md.load(std::memory_order_acquire)) return md;
  const std::lock_guard lock(fetched_->mutex);
  if (EVP_MD* md = fetched_->md.load(std::memory_order_acquire)) return md;
  // The library sets itself up at its first use, but a use after a set-up
  // that failed (memory running out) goes on with locks it could not make:
  // the set-up is made and checked here first.
  if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) != 1) return nullptr;
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  fetched_->md.store(md, std::memory_order_release);
  return md;
}

struct Sha256Digest::Context {
  EVP_MD_CTX* evp = nullptr;
  ~Context() { EVP_MD_CTX_free(evp); }
};

Sha256Digest::Sha256Digest(const Sha256Method& method) : context_(std::make_unique<Context>()) {
  const EVP_MD* md = method.algorithm();
  if (md == nullptr) throw std::bad_alloc();
  context_->evp = EVP_MD_CTX_new();
  if (context_->evp == nullptr || EVP_DigestInit_ex(context_->evp, md, nullptr) != 1) {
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
  if (EVP_DigestFinal_ex(context_->evp, digest.data(), &length) != 1) throw std::bad_alloc();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace keldorscan::keldormap
