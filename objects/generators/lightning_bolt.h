#pragma once
// The lightning's bolt: a tree of jagged lines grown from a start point to
// an end point by midpoint displacement and one pass of corner cutting,
// with up to three levels of branches at points drawn at random. A bolt
// grows as 2^iterations, so everything it may hold is budgeted by the
// quads of one layer, and its working arrays are kept between bolts.
#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/random.h"
#include "scene/render/mesh.h"

// One point of a branch; `children` is the branch that starts here.
struct BoltPoint {
  math::Vec3 position;
  // Multiplies the bolt and glow widths here.
  float width = 0.0f;
  // 1 at the start of the main bolt, falling to 0 at every branch's end.
  float ramp = 0.0f;
  std::vector<BoltPoint> children;
};
using BoltList = std::vector<BoltPoint>;

// What a bolt grows from: the parameters' results.
struct BoltShape {
  math::Vec3 start, end;
  uint32_t iterations = 0;
  float displacement = 0.0f;
  float branchLength = 0.0f;
  float branchAngle = 0.0f;  // radians
  float taper = 1.0f;        // clamped to 0..1 here
  uint32_t branches = 0, subBranches = 0, twigs = 0;
};

// Where the draws come from: the object's own generator, or the thread's.
struct BoltDraws {
  plat::SeededRand* own = nullptr;
  int Next() { return own ? own->Next() : plat::Rand(); }
};

// The quads a tree needs in each layer of the render object.
struct BoltCounts {
  int32_t lists = 0;
  int32_t segments = 0;
  // Lists of three or more points: those end in a tip.
  int32_t endTips = 0;
  // Start tips, segments and end tips.
  int32_t Layer0() const { return lists + segments + endTips; }
  int32_t Layer1() const { return segments; }
  // Two caps a list.
  int32_t Layer2() const { return 2 * lists; }
};

class BoltGrower {
 public:
  // Midpoint passes of the main bolt: it then has 8,192 points.
  static constexpr uint32_t kMaxIterations = 12;
  // Branch slots of each level.
  static constexpr uint32_t kMaxSlots = 8192;
  // The whole tree's quads of layer 0, one layer's room.
  static constexpr int32_t kMaxQuads = kMaxQuadsPerMesh;

  // The points of a list grown with `passes` midpoint passes and the cut.
  static int32_t PointsAfter(int32_t passes) { return int32_t(2) << (passes > 0 ? passes : 0); }
  // Its quads of layer 0: a start tip, the segments, an end tip from
  // three points on.
  static int32_t Layer0QuadsOf(int32_t points) { return points < 3 ? points : points + 1; }

  BoltGrower() = default;
  BoltGrower(const BoltGrower&) = default;
  BoltGrower& operator=(const BoltGrower&) = default;

  // Room for the largest bolt, so that growing one allocates no working
  // array.
  void Reserve();
  // The working arrays and their room go (the bolt's slide stops).
  void Release();
  // The tree again from the shape, every draw from `draws` in the order
  // the bolt has always been grown in. Returns its counts.
  BoltCounts Grow(const BoltShape& shape, BoltList& tree, BoltDraws draws);

 private:
  // The slots a list's points may carry: a level and a run of slot ids.
  struct SlotRun {
    int32_t level;
    const int32_t* ids;
    int32_t count;
  };

  void MakeSlots(const BoltShape& shape, BoltDraws& draws);
  // The slots below slot `id` of `level`.
  SlotRun ChildrenOf(int32_t level, int32_t id) const;
  void BuildBranch(math::Vec3 start, math::Vec3 end, BoltList& list, int32_t passes, float width, SlotRun slots,
                   float ramp, BoltDraws& draws);
  // The child lists of a tree go back to the pool, keeping their room.
  void Recycle(BoltList& list);
  BoltList TakeList();

  BoltShape shape_;
  BoltCounts counts_;
  // Quads of layer 0 of the lists grown or about to grow.
  int32_t quads_used_ = 0;
  // Working positions of one list's passes.
  std::vector<math::Vec3> passes_[2];
  // Slot ids of the top level (0..B-1); of the second level by top slot
  // and of the third by second-level slot, each with its offsets.
  std::vector<int32_t> top_ids_;
  std::vector<int32_t> parent_of_[2];
  std::vector<int32_t> child_ids_[2];
  std::vector<int32_t> child_offsets_[2];
  // The point index each slot of a level was given.
  std::vector<int32_t> slot_index_[3];
  // Per level: the first slot (in slot order) at each point, or -1.
  std::vector<int32_t> first_slot_at_[3];
  std::vector<BoltList> spare_lists_;
};
