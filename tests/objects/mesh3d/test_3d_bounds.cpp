// The 3D objects against the document's bounds: the instances and the
// triangles of every 3D object of a document share pools (the first object
// keeping its own cap), and what the recording device is asked to draw is
// within the size bound, one draw at a time, and within the frame's drawn
// area, all together; an object that stops gives its shares back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "scene/render/view_state.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using Pool = DocumentBudget::Pool;
using mesh3d_test::CarryButterflyMeshes;
using mesh3d_test::CarryClockMesh;
using mesh3d_test::CarryLeaf;
using mesh3d_test::FixedTime;
using mesh3d_test::MakeArray;
using mesh3d_test::MakeLeaves;
using mesh3d_test::SetClockPictures;
using mesh3d_test::SolidTexture;
using mesh3d_test::TestObject3D;

struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

// Where a recorded draw's vertices land in the scene: its world applied to
// the vertices it draws.
Box DrawnBox(const gfx::RecordedDraw& d) {
  const math::Matrix& world = d.state.Transform(gfx::TransformState::World);
  Box b{1e30f, 1e30f, -1e30f, -1e30f};
  for (uint32_t i : d.indices) {
    const DX_V::PNT v = d.Vertex<DX_V::PNT>(i);
    const math::Vec3 p = math::TransformCoord({v.x, v.y, v.z}, world);
    b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y), b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

struct Bounds3D : ::testing::Test {
  gfx::RecordingDevice device{1280, 720};
  mesh3d_test::Scope scope{&device, 1280, 720};
  ZQ_2D_Light layer;
  FixedTime time;

  Bounds3D() {
    // A screen is the 1280 x 720 output.
    scope.context.SetupView(0, 0, 1280, 720, 1280, 720, 1280, 720, kPictureFit, false);
    layer.OnResetDevice();
    CarryClockMesh(scope.manager);
    CarryButterflyMeshes(scope.manager);
  }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }

  // One frame of the objects, in their order: what they draw.
  std::vector<gfx::RecordedDraw> Frame(const std::vector<ZQ_ABObj*>& objects) {
    Budget().StartFrame();
    for (ZQ_ABObj* o : objects) o->Update(0.1);
    device.ClearRecords();
    for (ZQ_ABObj* o : objects) o->Render(layer, nullptr);
    return device.Draws();
  }

  // Every draw at most the size bound across, and all of them, each box
  // within the screen, at most the frame's drawn area.
  void ExpectBounded(const std::vector<gfx::RecordedDraw>& draws, const char* what) {
    const float bound = DocumentBudget::SizeBound();
    double screens = 0.0;
    for (const gfx::RecordedDraw& d : draws) {
      const Box b = DrawnBox(d);
      EXPECT_LE(b.Width(), bound * 1.001f) << what;
      EXPECT_LE(b.Height(), bound * 1.001f) << what;
      screens += double(std::min(b.Width(), 1280.0f)) * std::min(b.Height(), 720.0f) / (1280.0 * 720.0);
    }
    EXPECT_LE(screens, Budget().DrawnLimit() + 1e-6) << what;
  }
};

TEST_F(Bounds3D, TheObjectsOfADocumentShareThePoolsOfInstancesAndTriangles) {
  const struct {
    const char* what;
    int32_t rootFaces;  // each instance draws them twice
    Pool pool;
    size_t firstTrees;
  } cases[] = {
      {"instances of a mesh of two faces", -1, Pool::Instances, 4096},
      {"2,000 faces an instance", 2000, Pool::Triangles, 1048},
  };
  for (const auto& c : cases) {
    scope.manager.SetBounds(DocumentBudget::Make());
    TestObject3D object;
    object.Count().SetValue(1000000u);
    object.rootFaces = c.rootFaces;
    std::vector<std::unique_ptr<ZQ_3DObjArray>> all;
    uint64_t trees = 0, triangles = 0;
    for (int i = 0; i < 20; ++i) {
      all.push_back(MakeArray(object));
      trees += all.back()->Trees().size();
      triangles += all.back()->Trees().size() * 2 * uint64_t(all.back()->Meshes()[0].indices.triangles);
    }
    EXPECT_EQ(all.front()->Trees().size(), c.firstTrees) << c.what << ": the first keeps its own cap";
    EXPECT_LE(trees, ZQ_3DObjArray::kMaxInstances) << c.what;
    EXPECT_LE(triangles, ZQ_3DObjArray::kMaxTrianglesPerFrame) << c.what;
    EXPECT_TRUE(Budget().Met(c.pool)) << c.what;
    // The first gives its shares back when it stops; the next to start gets them.
    const uint64_t held = Budget().Used(Pool::Instances);
    all.front()->Stop();
    EXPECT_EQ(Budget().Used(Pool::Instances), held - c.firstTrees) << c.what;
    all.back()->Stop();
    all.back()->Restart();
    EXPECT_EQ(all.back()->Trees().size(), c.firstTrees) << c.what;
  }
}

TEST_F(Bounds3D, HugeClocksAndButterfliesDrawWithinTheSizeBoundAndTheDrawnArea) {
  ZQ_ClockConstructor clock;
  SetClockPictures(scope.manager, clock, SolidTexture(device, 0xFFFFFFFFu), SolidTexture(device, 0xFFFF0000u));
  ZQ_ButterflyConstructor butterfly;
  scope.Set(butterfly.Image()).textures = {SolidTexture(device, 0xFF00FF00u)};
  const struct {
    const char* what;
    unsigned count, size;
    bool clock;
  } cases[] = {
      {"4,096 clocks of 2^31 pixels", 4096u, 1u << 31, true},
      {"4,096 clocks of 1,000 pixels", 4096u, 1000u, true},
      {"4,096 butterflies of 2,000 percent", 4096u, 2000u, false},
      {"4,096 butterflies of 2^31 percent", 4096u, 1u << 31, false},
  };
  for (const auto& c : cases) {
    scope.manager.SetBounds(DocumentBudget::Make());
    ZQ_3D_Obj_Ctrl& control = c.clock ? static_cast<ZQ_3D_Obj_Ctrl&>(clock) : butterfly;
    control.Count().SetValue(c.count);
    control.Size().SetValue(c.size);
    auto a = MakeArray(control);
    const std::vector<gfx::RecordedDraw> draws = Frame({a.get()});
    EXPECT_FALSE(draws.empty()) << c.what << ": the first instances are drawn";
    ExpectBounded(draws, c.what);
  }
}

TEST_F(Bounds3D, HugeLeavesDrawWithinTheSizeBoundAndTheDrawnArea) {
  ZQ_3D_in_2D_array_Constructor leaves;
  CarryLeaf(leaves);
  leaves.Count().SetValue(1000000u);
  leaves.Drift().size.SetValue(1u << 30);
  auto a = MakeLeaves(leaves);
  const std::vector<gfx::RecordedDraw> draws = Frame({a.get()});
  EXPECT_FALSE(draws.empty()) << "the first leaves are drawn";
  ExpectBounded(draws, "a million leaves of size 2^30");
}

TEST_F(Bounds3D, ClocksAnAuthorPlacesAreAllDrawn) {
  ZQ_ClockConstructor clock;
  SetClockPictures(scope.manager, clock, SolidTexture(device, 0xFFFFFFFFu), SolidTexture(device, 0xFFFF0000u));
  clock.Count().SetValue(20u);
  auto a = MakeArray(clock);
  const std::vector<gfx::RecordedDraw> draws = Frame({a.get()});
  EXPECT_EQ(draws.size(), 20u * 6u) << "every face and hand, both sides";
  EXPECT_FALSE(Budget().Met(Pool::Instances));
}

// Leaves take their copies from the same pool of instances as the other
// 3D objects: after an object that holds the whole pool, none is drawn;
// when that one stops, they all are.
TEST_F(Bounds3D, LeavesShareThePoolOfInstancesWithTheObjectsBeforeThem) {
  scope.manager.SetBounds(DocumentBudget::Make());
  TestObject3D object;
  object.Count().SetValue(1000000u);
  object.rootFaces = -1;
  auto first = MakeArray(object);
  ASSERT_EQ(first->Trees().size(), ZQ_3DObjArray::kMaxInstances);
  ZQ_3D_in_2D_array_Constructor leaves;
  CarryLeaf(leaves);
  leaves.Count().SetValue(100u);
  auto later = MakeLeaves(leaves);
  const auto drawn = [&] {
    Budget().StartFrame();
    later->Update(0.1);
    size_t n = 0;
    for (const auto& copy : later->Copies()) n += copy->drawn ? 1 : 0;
    return n;
  };
  EXPECT_EQ(drawn(), 0u) << "the pool is the first object's";
  EXPECT_TRUE(Budget().Met(Pool::Instances));
  first->Stop();
  EXPECT_EQ(drawn(), 100u) << "the first gave its share back";
}

}  // namespace
