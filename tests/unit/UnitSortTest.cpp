#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "classic/UnitSort.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

// Records with few distinct keys in every digit of the key, so that many are
// equal; the low 16 bits number them in the order they were made.
std::vector<std::uint64_t> recordsWithTies(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t key = 0;
    for (unsigned digit = 0; digit < 4; ++digit) {
      const unsigned bits = digit == 3 ? 10 : 11;
      key |= (random() % 4 == 0 ? random() : random() % 3) % (1u << bits) << (11 * digit);
    }
    records[i] = key << UnitSort::kKeyShift | (i & 0xFFFF);
  }
  return records;
}

std::vector<std::uint64_t> stablyOrdered(std::vector<std::uint64_t> records) {
  std::stable_sort(records.begin(), records.end(), [](std::uint64_t a, std::uint64_t b) {
    return a >> UnitSort::kKeyShift < b >> UnitSort::kKeyShift;
  });
  return records;
}

TEST(RadixSortByKey, OrdersStablyAtEverySize) {
  // Below and above the size from which the top digit is taken first.
  for (const std::size_t count : {0u, 1u, 2u, 1000u, 40'000u, 300'000u}) {
    std::vector<std::uint64_t> records = recordsWithTies(count, static_cast<unsigned>(count));
    const std::vector<std::uint64_t> expected = stablyOrdered(records);
    std::vector<std::uint64_t> scratch(count);
    const std::uint64_t* ordered = radixSortByKey(records.data(), scratch.data(), count);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ordered)) << count;
  }
}

std::vector<std::uint64_t> sortedBy(UnitSort& sort, const std::vector<std::uint64_t>& records) {
  for (const std::uint64_t record : records) sort.add(record);
  sort.finish();
  std::vector<std::uint64_t> out;
  for (auto batch = sort.nextBatch(); !batch.empty(); batch = sort.nextBatch()) {
    out.insert(out.end(), batch.begin(), batch.end());
  }
  return out;
}

TEST(UnitSort, RunsMergeInKeyOrderWithTiesInAddedOrder) {
  const std::vector<std::uint64_t> records = recordsWithTies(100'000, 9);
  const std::vector<std::uint64_t> expected = stablyOrdered(records);
  // Budgets of one run, some runs, many runs (each of at least 512 records);
  // the last run is never written.
  const struct {
    std::size_t budget;
    std::size_t runs;
  } cases[] = {{std::size_t{16} << 20, 0}, {800'000, 1}, {100'000, 15}, {1, 195}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    testing::MemorySortStorage storage;
    UnitSort sort(storage, c.budget, records.size());
    EXPECT_EQ(sortedBy(sort, records), expected);
    EXPECT_EQ(sort.spilledRuns(), c.runs);
    EXPECT_EQ(storage.filesCreated, c.runs > 0 ? 1u : 0u);
  }
}

TEST(UnitSort, NothingAddedGivesNothing) {
  testing::MemorySortStorage storage;
  UnitSort sort(storage, 1, 0);
  EXPECT_TRUE(sortedBy(sort, {}).empty());
}

}  // namespace
}  // namespace keldorscan
