#include "objects/generators/lightning_bolt.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace {

// How far along its segment the corner cut moves a point.
constexpr float kCut = 0.67f;

float Unit(BoltDraws& draws) { return float(draws.Next()) / 32767.0f; }
float Sign(BoltDraws& draws) { return (draws.Next() & 1) ? -1.0f : 1.0f; }

// Offsets [0..n] of the ids 0..count-1 grouped by parent, each group in id
// order.
void GroupByParent(const std::vector<int32_t>& parentOf, int32_t parents, std::vector<int32_t>& offsets,
                   std::vector<int32_t>& ids) {
  offsets.assign(size_t(parents) + 1, 0);
  for (int32_t p : parentOf) ++offsets[size_t(p) + 1];
  for (size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
  ids.resize(parentOf.size());
  // Each offset serves as its group's next free place, then moves back.
  for (int32_t id = 0; id < int32_t(parentOf.size()); ++id) ids[size_t(offsets[size_t(parentOf[size_t(id)])]++)] = id;
  for (size_t i = offsets.size() - 1; i > 0; --i) offsets[i] = offsets[i - 1];
  offsets[0] = 0;
}

}  // namespace

void BoltGrower::Release() {
  // Assigning keeps a vector's room: each is swapped out.
  auto drop = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
  for (auto& p : passes_) drop(p);
  drop(top_ids_);
  for (int i = 0; i < 2; ++i) {
    drop(parent_of_[i]);
    drop(child_ids_[i]);
    drop(child_offsets_[i]);
  }
  for (int i = 0; i < 3; ++i) {
    drop(slot_index_[i]);
    drop(first_slot_at_[i]);
  }
  drop(spare_lists_);
  counts_ = BoltCounts();
  quads_used_ = 0;
}

void BoltGrower::Reserve() {
  const size_t mainPoints = size_t(1) << kMaxIterations;
  for (std::vector<math::Vec3>& p : passes_) p.reserve(mainPoints + 1);
  top_ids_.reserve(kMaxSlots);
  for (int i = 0; i < 2; ++i) {
    parent_of_[i].reserve(kMaxSlots);
    child_ids_[i].reserve(kMaxSlots);
    child_offsets_[i].reserve(kMaxSlots + 1);
  }
  for (int i = 0; i < 3; ++i) {
    slot_index_[i].reserve(kMaxSlots);
    first_slot_at_[i].reserve(mainPoints * 2);
  }
  // Every list has at least two quads of layer 0.
  spare_lists_.reserve(size_t(kMaxQuads / 2));
}

void BoltGrower::MakeSlots(const BoltShape& shape, BoltDraws& draws) {
  const int32_t b = int32_t(std::min(shape.branches, kMaxSlots));
  // No first level: no levels below it. No second level: the twigs would
  // have nowhere to hang.
  const int32_t n = b == 0 ? 0 : int32_t(std::min(shape.subBranches, kMaxSlots));
  const int32_t m = n == 0 ? 0 : int32_t(std::min(shape.twigs, kMaxSlots));
  parent_of_[1].resize(size_t(m));
  for (int32_t& p : parent_of_[1]) p = draws.Next() % n;
  parent_of_[0].resize(size_t(n));
  for (int32_t& p : parent_of_[0]) p = draws.Next() % b;
  top_ids_.resize(size_t(b));
  for (int32_t i = 0; i < b; ++i) top_ids_[size_t(i)] = i;
  GroupByParent(parent_of_[0], b, child_offsets_[0], child_ids_[0]);
  GroupByParent(parent_of_[1], n, child_offsets_[1], child_ids_[1]);
  slot_index_[0].assign(size_t(b), -1);
  slot_index_[1].assign(size_t(n), -1);
  slot_index_[2].assign(size_t(m), -1);
}

BoltGrower::SlotRun BoltGrower::ChildrenOf(int32_t level, int32_t id) const {
  if (level > 1) return {level + 1, nullptr, 0};
  const std::vector<int32_t>& offsets = child_offsets_[size_t(level)];
  const int32_t from = offsets[size_t(id)], to = offsets[size_t(id) + 1];
  return {level + 1, child_ids_[size_t(level)].data() + from, to - from};
}

BoltCounts BoltGrower::Grow(const BoltShape& shape, BoltList& tree, BoltDraws draws) {
  shape_ = shape;
  // Above 100 the widths would turn negative.
  shape_.taper = std::isfinite(shape.taper) ? std::clamp(shape.taper, 0.0f, 1.0f) : 1.0f;
  Recycle(tree);
  tree.clear();
  counts_ = {};
  MakeSlots(shape_, draws);
  const int32_t passes = int32_t(std::min(shape_.iterations, kMaxIterations));
  quads_used_ = Layer0QuadsOf(PointsAfter(passes));
  BuildBranch(shape_.start, shape_.end, tree, passes, 1.0f, {0, top_ids_.data(), int32_t(top_ids_.size())}, 1.0f,
              draws);
  return counts_;
}

void BoltGrower::BuildBranch(math::Vec3 start, math::Vec3 end, BoltList& list, int32_t passes, float width,
                             SlotRun slots, float ramp, BoltDraws& draws) {
  std::vector<math::Vec3>& a = passes_[0];
  std::vector<math::Vec3>& b = passes_[1];
  a.clear();
  a.push_back(start);
  a.push_back(end);
  // Midpoint displacement, in proportion to each segment's length.
  for (int32_t pass = 0; pass < passes; ++pass) {
    b.clear();
    for (size_t i = 0; i + 1 < a.size(); ++i) {
      const math::Vec3 p = a[i], q = a[i + 1];
      const float j = Unit(draws) * shape_.displacement;
      const float l = Sign(draws);
      b.push_back(p);
      b.push_back((p + q) / 2.0f + math::Vec3(q.y - p.y, -(q.x - p.x), 0.0f) * (j * l));
    }
    b.push_back(a.back());
    a.swap(b);
  }
  // One corner cut: every point moves to 0.67 of the way along the segment
  // before it, and a point at 0.67 back from the next one follows it.
  const size_t n = a.size() - 1;
  const int32_t h = int32_t(2 * n);
  list.resize(size_t(h));
  list[0].position = a[0];
  size_t o = 1;
  for (size_t i = 1; i <= n; ++i) {
    const math::Vec3 prev = a[i - 1], p = a[i];
    list[o++].position = prev + (p - prev) * kCut;
    if (i < n) list[o++].position = a[i + 1] + (p - a[i + 1]) * kCut;
  }
  ++counts_.lists;
  counts_.segments += h - 1;
  if (h >= 3) ++counts_.endTips;

  std::vector<int32_t>& index = slot_index_[size_t(std::min(slots.level, 2))];
  for (int32_t s = 0; s < slots.count; ++s) index[size_t(slots.ids[s])] = draws.Next() % h;
  std::vector<int32_t>& firstSlot = first_slot_at_[size_t(std::min(slots.level, 2))];
  if (slots.count > 0) {
    firstSlot.assign(size_t(h), -1);
    for (int32_t s = 0; s < slots.count; ++s) {
      int32_t& at = firstSlot[size_t(index[size_t(slots.ids[s])])];
      if (at < 0) at = s;
    }
  }

  // The branch's own perpendicular; none when it has no length.
  const float span = math::Length(start - end);
  const math::Vec3 across =
      span > 0.0f ? math::Vec3(start.y - end.y, end.x - start.x, 0.0f) / span : math::Vec3{};
  const float cosA = std::cos(shape_.branchAngle), sinA = std::sin(shape_.branchAngle);
  const int32_t childPasses = passes - 1;
  const int32_t childQuads = Layer0QuadsOf(PointsAfter(childPasses));
  const float taper = shape_.taper;
  float w = 0.0f;
  // From the end back: widths rise towards the start, branches grow at once.
  for (int32_t k = h - 1; k >= 0; --k) {
    BoltPoint& point = list[size_t(k)];
    w = k == h - 1 ? taper * width : std::min(w + (1.0f - taper) * width / float(h), 1.0f);
    point.width = w;
    point.ramp = ramp * float(h - 1 - k) / float(h - 1);
    if (slots.count == 0) continue;
    const int32_t s = firstSlot[size_t(k)];
    // A branch past the budget is not grown, and draws nothing.
    if (s < 0 || quads_used_ + childQuads > kMaxQuads) continue;
    quads_used_ += childQuads;
    const math::Vec3 p = point.position;
    const math::Vec3 toEnd = end - p;
    const float d = math::Length(toEnd);
    const float sign = Sign(draws);
    const float reach = Unit(draws) * 0.5f + 0.5f;
    const math::Vec3 direction = toEnd * cosA + across * (sinA * sign * d);
    const math::Vec3 childEnd = p + direction * (shape_.branchLength * reach);
    point.children = TakeList();
    BuildBranch(p, childEnd, point.children, childPasses, point.width, ChildrenOf(slots.level, slots.ids[s]),
                point.ramp, draws);
  }
}

void BoltGrower::Recycle(BoltList& list) {
  for (BoltPoint& p : list) {
    if (p.children.capacity() == 0) continue;
    Recycle(p.children);
    p.children.clear();
    spare_lists_.push_back(std::move(p.children));
    p.children = BoltList();
  }
}

BoltList BoltGrower::TakeList() {
  if (spare_lists_.empty()) return {};
  BoltList list = std::move(spare_lists_.back());
  spare_lists_.pop_back();
  return list;
}
