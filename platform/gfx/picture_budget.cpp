/*
 * Counts the bytes held against a fixed limit, using atomics instead of a lock. Reserve adds to
 * the count and returns a Charge, which gives the bytes back when it shrinks, is reset or is
 * destroyed.
 */
#include "platform/gfx/picture_budget.h"

#include <algorithm>
#include <utility>

namespace gfx {

PictureBudget::Charge::Charge(Charge&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}

PictureBudget::Charge& PictureBudget::Charge::operator=(Charge&& other) noexcept {
  if (this != &other) {
    // Gives back what this charge holds before it takes over the other's bytes.
    Reset();
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void PictureBudget::Charge::ShrinkTo(uint64_t keep) {
  if (!budget_ || keep >= bytes_) return;
  budget_->Release(bytes_ - keep);
  bytes_ = keep;
  if (bytes_ == 0) budget_.reset();
}

std::shared_ptr<PictureBudget> PictureBudget::Make(uint64_t limit) {
  return std::shared_ptr<PictureBudget>(new PictureBudget(limit));
}

PictureBudget::Charge PictureBudget::Reserve(uint64_t bytes) {
  uint64_t used = used_.load();
  do {
    // Subtracting from the limit keeps the sum from overflowing. With a limit of 100 and 30 bytes
    // asked, more than 70 in use means refusal.
    if (bytes > limit_ || used > limit_ - bytes) {
      refusals_.fetch_add(1);
      return {};
    }
  } while (!used_.compare_exchange_weak(used, used + bytes));
  uint64_t peak = peak_.load();
  // A failed exchange reloads `peak`, so the loop ends once another thread has stored a higher
  // one.
  while (used + bytes > peak && !peak_.compare_exchange_weak(peak, used + bytes)) {
  }
  return Charge(shared_from_this(), bytes);
}

}  // namespace gfx
