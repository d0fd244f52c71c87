#pragma once
// What the pair pass of ParticleList::InteractPairs keeps between calls.
// The pass sorts the list by lower edge, then looks for the partners of
// each box only among the boxes of its own x cell and the two beside it,
// cells as wide as the largest box: a band of boxes side by side costs
// what boxes spread over a pane cost, not the square of their count. It
// makes the calls a plain sweep down the sorted list makes, in its order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "particles/core/particle.h"

class PairScratch {
 public:
  PairScratch() = default;
  // Scratch is never shared: a copy starts empty.
  PairScratch(const PairScratch&) {}
  PairScratch& operator=(const PairScratch&) { return *this; }

  // Room for a pass over that many particles, so that no pass over a list
  // as long allocates.
  void Reserve(size_t particles);
  // The room goes (its list's slide stops).
  void Release();

 private:
  friend class ParticleList;

  struct Key {
    float edge;
    uint32_t index;
  };
  // A box of the sorted list; its holder is the list's own.
  struct Box {
    float lower, upper, left, right;
    ParticleList::Holder* holder;
  };
  struct Member {
    int64_t cell;
    uint32_t box;
  };
  // The members [begin, end) of one cell; cursor: its first member past
  // the box whose partners are looked for.
  struct Cell {
    int64_t id;
    uint32_t begin, end, cursor;
  };
  static constexpr uint32_t kNoCell = UINT32_MAX;

  // The sort by lower edge, as a stable sort would leave the list.
  void SortByLowerEdge(ParticleList& list, float half);
  // Boxes, cells and members of the sorted list.
  void Build(ParticleList& list, float half);
  // The boxes looked at: each box and each partner it is tested with.
  size_t Run(RoutineAction& action);

  std::vector<Key> keys_;
  std::vector<ParticleList::Holder> moved_;
  std::vector<Box> boxes_;
  std::vector<uint32_t> cell_of_;  // by box; kNoCell: in no pair
  std::vector<Member> members_;
  std::vector<Cell> cells_;
};
