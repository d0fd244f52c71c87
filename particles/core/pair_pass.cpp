#include "particles/core/pair_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr float kNoEdge = std::numeric_limits<float>::quiet_NaN();

// The key order of ParticleList::LowerEdgeLess, ties by place, so an
// unstable sort leaves what a stable one would.
bool KeyLess(float a, uint32_t ia, float b, uint32_t ib) {
  const bool an = std::isnan(a), bn = std::isnan(b);
  if (an != bn) return bn;
  if (!an && a != b) return a < b;
  return ia < ib;
}

// Far cells share the last one: the cell of a finite box never overflows.
int64_t CellOf(float x, double width) {
  constexpr double kLimit = 0x1p62;
  return static_cast<int64_t>(std::clamp(std::floor(static_cast<double>(x) / width), -kLimit, kLimit));
}

}  // namespace

void PairScratch::Reserve(size_t particles) {
  keys_.reserve(particles);
  moved_.reserve(particles);
  boxes_.reserve(particles);
  cell_of_.reserve(particles);
  members_.reserve(particles);
  cells_.reserve(particles);
}

void PairScratch::Release() {
  // Assignment copies nothing: each array is swapped out.
  decltype(keys_)().swap(keys_);
  decltype(moved_)().swap(moved_);
  decltype(boxes_)().swap(boxes_);
  decltype(cell_of_)().swap(cell_of_);
  decltype(members_)().swap(members_);
  decltype(cells_)().swap(cells_);
}

void PairScratch::SortByLowerEdge(ParticleList& list, float half) {
  const ParticleList::iterator first = list.begin();
  const uint32_t n = static_cast<uint32_t>(list.Size());
  keys_.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const ParticleList::Holder& h = first[i];
    keys_.push_back({h ? h->position.y - h->channels[1] * half : kNoEdge, i});
  }
  const auto less = [](const Key& a, const Key& b) { return KeyLess(a.edge, a.index, b.edge, b.index); };
  // The order of the last pass mostly holds.
  if (std::is_sorted(keys_.begin(), keys_.end(), less)) return;
  std::sort(keys_.begin(), keys_.end(), less);
  moved_.clear();
  for (const Key& k : keys_) moved_.push_back(std::move(first[k.index]));
  for (uint32_t i = 0; i < n; ++i) first[i] = std::move(moved_[i]);
  moved_.clear();
}

void PairScratch::Build(ParticleList& list, float half) {
  const ParticleList::iterator first = list.begin();
  const uint32_t n = static_cast<uint32_t>(list.Size());
  boxes_.clear();
  cell_of_.clear();
  members_.clear();
  cells_.clear();
  float largest = 0.0f;  // half-size
  double reach = 0.0;    // |x| + |half-size|
  for (uint32_t i = 0; i < n; ++i) {
    ParticleList::Holder& h = first[i];
    Box b{kNoEdge, kNoEdge, kNoEdge, kNoEdge, &h};
    bool finite = false;
    if (h) {
      const Particle& p = *h;
      const float e = p.channels[1] * half;
      b.lower = p.position.y - e;
      b.upper = p.position.y + e;
      b.left = p.position.x - e;
      b.right = p.position.x + e;
      finite = std::isfinite(b.lower) && std::isfinite(b.upper) && std::isfinite(b.left) && std::isfinite(b.right);
      if (finite) {
        largest = std::max(largest, e);
        reach = std::max(reach, std::fabs(static_cast<double>(p.position.x)) + std::fabs(static_cast<double>(e)));
      }
    }
    boxes_.push_back(b);
    cell_of_.push_back(finite ? 0 : kNoCell);
  }
  // Two of the largest half-sizes, and what the rounding of a float overlap
  // test can add to them: boxes that overlap are never two cells apart.
  // Boxes of no size overlap only at one x.
  const double width = largest > 0.0f ? 2.0 * largest * (1.0 + 0x1p-20) + 8.0 * reach * 0x1p-24 : 1.0;
  for (uint32_t i = 0; i < n; ++i) {
    if (cell_of_[i] != kNoCell) members_.push_back({CellOf((*first[i]).position.x, width), i});
  }
  std::sort(members_.begin(), members_.end(),
            [](const Member& a, const Member& b) { return a.cell != b.cell ? a.cell < b.cell : a.box < b.box; });
  for (uint32_t k = 0; k < members_.size(); ++k) {
    if (k == 0 || members_[k].cell != members_[k - 1].cell) cells_.push_back({members_[k].cell, k, k, k});
    cells_.back().end = k + 1;
    cell_of_[members_[k].box] = static_cast<uint32_t>(cells_.size() - 1);
  }
}

size_t PairScratch::Run(RoutineAction& action) {
  const uint32_t n = static_cast<uint32_t>(boxes_.size());
  const size_t cellCount = cells_.size();
  size_t looked = n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t slot = cell_of_[i];
    if (slot == kNoCell) continue;
    const Box& p = boxes_[i];
    if (!*p.holder) continue;  // an action emptied it
    // The members after p of its cell and of the cells beside it, each in
    // place order: three streams merged into one.
    uint32_t pos[3], end[3];
    int streams = 0;
    const auto open = [&](uint32_t s) {
      Cell& c = cells_[s];
      while (c.cursor < c.end && members_[c.cursor].box <= i) ++c.cursor;
      if (c.cursor < c.end) {
        pos[streams] = c.cursor;
        end[streams] = c.end;
        ++streams;
      }
    };
    const int64_t id = cells_[slot].id;
    if (slot > 0 && cells_[slot - 1].id == id - 1) open(slot - 1);
    open(slot);
    if (slot + 1 < cellCount && cells_[slot + 1].id == id + 1) open(slot + 1);
    Particle& pp = **p.holder;
    while (streams > 0) {
      int s = 0;
      for (int t = 1; t < streams; ++t) {
        if (members_[pos[t]].box < members_[pos[s]].box) s = t;
      }
      const Box& q = boxes_[members_[pos[s]].box];
      ++looked;
      // Sorted by lower edge: the rest of this cell starts above p too.
      const bool above = !(q.lower <= p.upper);
      if (above || ++pos[s] == end[s]) {
        --streams;
        pos[s] = pos[streams];
        end[s] = end[streams];
      }
      if (above || !*q.holder) continue;
      if (q.left <= p.right && p.left <= q.right && !action.Execute(pp, *q.holder)) break;
    }
  }
  return looked;
}

// --- the list's pass ------------------------------------------------------------

size_t ParticleList::InteractPairs(float size, RoutineAction& action) {
  thread_local PairScratch scratch;
  return InteractPairs(size, action, scratch);
}

size_t ParticleList::InteractPairs(float size, RoutineAction& action, PairScratch& scratch) {
  const float half = size * 0.5f;
  scratch.SortByLowerEdge(*this, half);
  if (Size() < 2) return Size();
  scratch.Build(*this, half);
  return scratch.Run(action);
}
