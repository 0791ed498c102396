/*
 * Stores the entry plans of a document in order and gives them back in that order. PlanStore::add
 * fills a block in memory and, where there is a spill storage, appends each full block to a work
 * file. A Cursor reads the file back block by block, then the plans still in memory.
 */
#include "keldormap/text/BuildPlan.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

namespace keldorscan::keldormap {

// (A plan is written to the work file and read back by the same process,
// as its bytes.)
static_assert(std::is_trivially_copyable_v<EntryPlan>);

bool PlanStore::add(const EntryPlan& plan) {
  if (failed_) return false;
  // A full block is spilled only by the next add, so back() has a plan after each add that
  // succeeded.
  if (held_.size() == kHeldPlans && spill_ != nullptr) {
    if (!file_) file_ = spill_->createWorkFile();
    if (!file_ || !file_->append({reinterpret_cast<const std::uint8_t*>(held_.data()),
                                  held_.size() * sizeof(EntryPlan)})) {
      failed_ = true;
      return false;
    }
    spilled_ += held_.size();
    held_.clear();
  }
  held_.push_back(plan);
  return true;
}

bool PlanStore::Cursor::next(EntryPlan& plan) {
  if (at_ >= store_.size()) return false;
  // With 16384 plans spilled, plan 16384 is held_[0].
  if (at_ >= store_.spilled_) {
    plan = store_.held_[static_cast<std::size_t>(at_ - store_.spilled_)];
    ++at_;
    return true;
  }
  if (inBlock_ == block_.size()) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kHeldPlans, store_.spilled_ - at_));
    block_.resize(count);
    if (!store_.file_->readAt(
            at_ * sizeof(EntryPlan),
            {reinterpret_cast<std::uint8_t*>(block_.data()), count * sizeof(EntryPlan)})) {
      return false;
    }
    inBlock_ = 0;
  }
  plan = block_[inBlock_++];
  ++at_;
  return true;
}

}  // namespace keldorscan::keldormap
