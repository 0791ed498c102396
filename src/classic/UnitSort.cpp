#include "classic/UnitSort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>

#include "common/FatalError.hpp"

namespace keldorscan {

namespace {

// The digits of a key, of `bits` bits each, from the lowest.
template <unsigned bits>
struct KeyDigits {
  static constexpr std::size_t kValues = std::size_t{1} << bits;
  static constexpr unsigned kPasses = (UnitSort::kKeyBits + bits - 1) / bits;
  using Counts = std::array<std::size_t, kValues>;

  static std::size_t of(std::uint64_t record, unsigned pass) {
    return static_cast<std::size_t>((record >> (UnitSort::kKeyShift + pass * bits)) &
                                    (kValues - 1));
  }
};

// Wide digits take few passes over many records. A small listing takes
// narrow ones: clearing and summing their counts costs less than the extra
// passes over its few records.
using WideDigits = KeyDigits<11>;
using NarrowDigits = KeyDigits<8>;
constexpr std::size_t kNarrowDigitRecords = std::size_t{1} << 12;

// Work-file runs are merged on the key followed by the run's index, so that
// equal keys come out in run order, which is the order they were added in.
constexpr unsigned kRunIndexBits = 21;
static_assert(UnitSort::kKeyBits + kRunIndexBits <= 64);
// Records never number more than 2^30 (a section length of up to 2^32 - 1
// gives fewer than 2^29 records, plus the few failed reads), so runs of at
// least kMinimumRunRecords can always be told apart by their index.
static_assert((std::uint64_t{1} << 30) / UnitSort::kMinimumRunRecords <=
              (std::uint64_t{1} << kRunIndexBits));

// Above every merge key: run indices stay far below the largest the field
// holds, so no record's key and index come to all ones.
constexpr std::uint64_t kExhausted = std::numeric_limits<std::uint64_t>::max();

template <typename T>
std::unique_ptr<T[]> allocateRecords(std::size_t count) {
  try {
    return std::make_unique_for_overwrite<T[]>(count);
  } catch (const std::bad_alloc&) {
    fatalFileError(FatalError::kMemoryExhausted);
  }
}

// Turns counts into the first position of each digit's records.
template <typename Counts>
void countsToOffsets(Counts& counts) {
  std::size_t offset = 0;
  for (std::size_t& bucket : counts) {
    const std::size_t size = bucket;
    bucket = offset;
    offset += size;
  }
}

// Least significant digit first over the digits below `passes`, stable.
// Returns data or scratch, whichever holds the ordered records.
template <typename Digits, unsigned passes>
std::uint64_t* sortLowDigits(std::uint64_t* data, std::uint64_t* scratch, std::size_t count) {
  std::array<typename Digits::Counts, passes> counts{};
  for (std::size_t i = 0; i < count; ++i) {
    for (unsigned pass = 0; pass < passes; ++pass) ++counts[pass][Digits::of(data[i], pass)];
  }
  std::uint64_t* from = data;
  std::uint64_t* to = scratch;
  for (unsigned pass = 0; pass < passes; ++pass) {
    typename Digits::Counts& offsets = counts[pass];
    // A digit that is the same in every record changes nothing.
    if (std::find(offsets.begin(), offsets.end(), count) != offsets.end()) continue;
    countsToOffsets(offsets);
    for (std::size_t i = 0; i < count; ++i) to[offsets[Digits::of(from[i], pass)]++] = from[i];
    std::swap(from, to);
  }
  return from;
}

}  // namespace

std::uint64_t* radixSortByKey(std::uint64_t* data, std::uint64_t* scratch, std::size_t count) {
  // Small inputs: plain least-significant-digit passes.
  if (count <= kNarrowDigitRecords) {
    return sortLowDigits<NarrowDigits, NarrowDigits::kPasses>(data, scratch, count);
  }
  constexpr std::size_t kCacheRecords = std::size_t{1} << 15;
  constexpr unsigned kTopPass = WideDigits::kPasses - 1;
  if (count <= kCacheRecords) {
    return sortLowDigits<WideDigits, WideDigits::kPasses>(data, scratch, count);
  }

  // Otherwise one stable pass on the top digit first, which parts the records
  // into buckets that mostly fit the cache; each bucket is then ordered on
  // the lower digits where it stands.
  WideDigits::Counts starts{};
  for (std::size_t i = 0; i < count; ++i) ++starts[WideDigits::of(data[i], kTopPass)];
  const WideDigits::Counts sizes = starts;
  countsToOffsets(starts);
  WideDigits::Counts next = starts;
  for (std::size_t i = 0; i < count; ++i) {
    scratch[next[WideDigits::of(data[i], kTopPass)]++] = data[i];
  }
  for (std::size_t digit = 0; digit < WideDigits::kValues; ++digit) {
    const std::size_t size = sizes[digit];
    if (size == 0) continue;
    std::uint64_t* bucket = scratch + starts[digit];
    std::uint64_t* room = data + starts[digit];
    const std::uint64_t* ordered = sortLowDigits<WideDigits, kTopPass>(bucket, room, size);
    if (ordered != room) std::copy_n(ordered, size, room);
  }
  return data;
}

// The k-way merge of the runs in the work file. Each run is read through a
// buffer of its own; a winner tree over the runs' next records (each as key
// and run index in one number) picks the next record in a few comparisons.
class UnitSort::Merge {
 public:
  // `lastRun` holds the records added last, ordered, still in memory (it may
  // be empty); it is merged after the runs of the work file.
  Merge(SortWorkFile& file, const std::vector<Run>& runs, std::span<std::uint64_t> lastRun,
        std::size_t memoryBudget)
      : file_(file) {
    const std::size_t fileRuns = runs.size();
    const std::size_t k = fileRuns + (lastRun.empty() ? 0 : 1);
    leaves_ = std::bit_ceil(k);
    // The buffers of the work-file runs and the output batch share what the
    // last run leaves of the budget.
    bufferRecords_ = std::clamp<std::size_t>(
        memoryBudget / 2 / sizeof(std::uint64_t) / (fileRuns + 1), 16, std::size_t{1} << 16);
    buffers_ = allocateRecords<std::uint64_t>(bufferRecords_ * (fileRuns + 1));
    output_ = buffers_.get() + bufferRecords_ * fileRuns;
    sources_.resize(k);
    tree_.assign(2 * leaves_, kExhausted);
    for (std::size_t r = 0; r < fileRuns; ++r) {
      Source& source = sources_[r];
      source.nextOffset = runs[r].offset;
      source.left = runs[r].count;
      source.buffer = buffers_.get() + bufferRecords_ * r;
      refill(source);
    }
    if (!lastRun.empty()) {
      // Nothing of it is left to read: once its records are taken it is done.
      Source& source = sources_[fileRuns];
      source.buffer = lastRun.data();
      source.end = lastRun.size();
    }
    for (std::size_t r = 0; r < k; ++r) tree_[leaves_ + r] = headOf(r);
    for (std::size_t node = leaves_ - 1; node >= 1; --node) {
      tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  std::span<const std::uint64_t> nextBatch() {
    std::size_t filled = 0;
    while (filled < bufferRecords_ && tree_[1] != kExhausted) {
      const std::size_t r = static_cast<std::size_t>(tree_[1] & ((1u << kRunIndexBits) - 1));
      Source& source = sources_[r];
      output_[filled++] = source.buffer[source.next++];
      if (source.next == source.end) refill(source);
      std::size_t node = leaves_ + r;
      tree_[node] = headOf(r);
      for (node /= 2; node >= 1; node /= 2) {
        tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
      }
    }
    return {output_, filled};
  }

 private:
  struct Source {
    std::uint64_t* buffer = nullptr;
    std::size_t next = 0;
    std::size_t end = 0;
    std::uint64_t nextOffset = 0;  // of the records not yet read, in bytes
    std::uint64_t left = 0;        // records not yet read
  };

  std::uint64_t headOf(std::size_t r) const {
    const Source& source = sources_[r];
    if (source.next == source.end) return kExhausted;
    return (source.buffer[source.next] >> kKeyShift) << kRunIndexBits | r;
  }

  void refill(Source& source) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(source.left, bufferRecords_));
    source.next = 0;
    source.end = count;
    if (count == 0) return;
    // The work file holds the records as this process stored them.
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(source.buffer),
                                        count * sizeof(std::uint64_t));
    if (!file_.readAt(source.nextOffset, bytes)) fatalFileError(FatalError::kSortStorageRead);
    source.nextOffset += bytes.size();
    source.left -= count;
  }

  SortWorkFile& file_;
  std::size_t leaves_ = 1;
  std::size_t bufferRecords_ = 0;
  std::unique_ptr<std::uint64_t[]> buffers_;
  std::uint64_t* output_ = nullptr;
  std::vector<Source> sources_;
  // tree_[1] is the root; the leaves start at tree_[leaves_].
  std::vector<std::uint64_t> tree_;
};

UnitSort::UnitSort(SortStorage& storage, std::size_t memoryBudget, std::uint64_t expectedRecords)
    : storage_(storage), memoryBudget_(memoryBudget) {
  // A record and its place in the scratch array: 16 bytes each.
  const std::size_t budgetRecords =
      std::max(memoryBudget / (2 * sizeof(std::uint64_t)), kMinimumRunRecords);
  runLimit_ = static_cast<std::size_t>(std::min<std::uint64_t>(expectedRecords, budgetRecords));
  // What a section claims is only a bound: the run grows with the records
  // that actually arrive.
  runCapacity_ = std::min(runLimit_, kFirstRunCapacity);
  run_ = allocateRecords<std::uint64_t>(runCapacity_);
}

UnitSort::~UnitSort() = default;

void UnitSort::makeRoom() {
  if (runCapacity_ == runLimit_) {
    spillRun();
    return;
  }
  // Doubled: while both are held, the old run and the new one take at most
  // 12 bytes for each record of the largest run, within its 16.
  const std::size_t capacity = std::min(runCapacity_ * 2, runLimit_);
  std::unique_ptr<std::uint64_t[]> grown = allocateRecords<std::uint64_t>(capacity);
  std::copy_n(run_.get(), runSize_, grown.get());
  run_ = std::move(grown);
  runCapacity_ = capacity;
}

std::uint64_t* UnitSort::orderRun() {
  if (!scratch_) scratch_ = allocateRecords<std::uint64_t>(runCapacity_);
  return radixSortByKey(run_.get(), scratch_.get(), runSize_);
}

void UnitSort::spillRun() {
  if (!workFile_) {
    workFile_ = storage_.createWorkFile();
    if (!workFile_) fatalFileError(FatalError::kSortStorageCreate);
  }
  const std::uint64_t* ordered = orderRun();
  // The work file holds the records as this process stores them.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(ordered),
                                            runSize_ * sizeof(std::uint64_t));
  if (!workFile_->append(bytes)) fatalFileError(FatalError::kSortStorageWrite);
  try {
    runs_.push_back(Run{workFileSize_, runSize_});
  } catch (const std::bad_alloc&) {
    fatalFileError(FatalError::kMemoryExhausted);
  }
  workFileSize_ += bytes.size();
  runSize_ = 0;
}

void UnitSort::finish() {
  if (runs_.empty()) {
    ordered_ = {orderRun(), runSize_};
    return;
  }
  // The last run is merged from memory rather than written and read back.
  std::span<std::uint64_t> lastRun;
  if (runSize_ > 0) {
    if (orderRun() != run_.get()) std::swap(run_, scratch_);
    lastRun = {run_.get(), runSize_};
  } else {
    run_.reset();
  }
  scratch_.reset();
  try {
    merge_ = std::make_unique<Merge>(*workFile_, runs_, lastRun, memoryBudget_);
  } catch (const std::bad_alloc&) {
    fatalFileError(FatalError::kMemoryExhausted);
  }
}

std::span<const std::uint64_t> UnitSort::nextBatch() {
  if (merge_) return merge_->nextBatch();
  const std::span<const std::uint64_t> batch = ordered_;
  ordered_ = {};
  return batch;
}

}  // namespace keldorscan
