#pragma once

#include <cstdint>

namespace keldorscan {

// The three twelve-digit decimal counters of the resource summary. A carry
// out of the twelfth digit is lost, so each counts modulo 10^12.
struct ResourceTotals {
  static constexpr std::uint64_t kModulus = 1'000'000'000'000;

  std::uint64_t treeCount = 0;
  std::uint64_t goldCount = 0;
  std::uint64_t oilCount = 0;

  static void addTo(std::uint64_t& counter, std::uint64_t amount) {
    counter = (counter + amount % kModulus) % kModulus;
  }
};

}  // namespace keldorscan
