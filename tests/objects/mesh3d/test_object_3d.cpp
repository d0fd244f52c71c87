// The 3D object base on the recording device, with a class of the tests'
// own: a loaded mesh takes the document's buffers and the picture's current
// frame; the trees follow the count (the oldest go first, children before
// their root) within the instance caps; the object clock and then every
// tree move in Update; each mesh with a picture is drawn at its nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using gfx::RenderState;
using mesh3d_test::CarryClockMesh;
using mesh3d_test::MakeArray;
using mesh3d_test::SolidTexture;
using mesh3d_test::Scope;
using mesh3d_test::TestObject3D;

struct Object3DFixture : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};
  ZQ_2D_Light layer;
  TestObject3D object;
  // The two pictures differ in colour and are separate textures, so a draw's texture tells whether
  // it came from the roots' mesh or the children's.
  TextureRef rootPicture = SolidTexture(device, 0xFFFF0000u);
  TextureRef childPicture = SolidTexture(device, 0xFF00FF00u);
  std::vector<std::string> log;

  Object3DFixture() {
    CarryClockMesh(scope.manager);
    scope.Set(object.Image()).textures = {rootPicture};
    scope.Set(object.childImage).textures = {childPicture};
    // The playing copy made from this object writes to the same log, which is how the tests see
    // trees come and go after MakeArray.
    object.log = &log;
  }

  // The roots in the order of the trees, oldest first. The pointers serve as identities: a tree
  // that stays keeps its root at the same address while others are removed.
  std::vector<const ZQ_Frame*> Roots(const ZQ_3DObjArray& a) const {
    std::vector<const ZQ_Frame*> roots;
    for (const FrameTree& t : a.Trees()) roots.push_back(&t.Root());
    return roots;
  }
};

TEST_F(Object3DFixture, AMeshTakesTheDocumentsBuffersAndThePicturesCurrentFrame) {
  TextureSet& set = scope.Set(object.Image());
  set.textures = {rootPicture, childPicture};
  // The cursor is off 0 on purpose, since a mesh that always took the first frame would otherwise
  // pass.
  set.frameIndex = 1;
  MeshInstance m;
  m.Load(object.Mesh(), object.Image());
  const MeshBuffers& shared = scope.manager.GetMesh(object.Mesh(), 32);
  EXPECT_EQ(m.texture, childPicture) << "the frame at the cursor";
  EXPECT_EQ(m.vertices.buffer, shared.vertices);
  EXPECT_EQ(m.indices.buffer, shared.indices);
  EXPECT_EQ(m.VertexCount(), 4);
  EXPECT_EQ(m.TriangleCount(), 2);
  EXPECT_EQ(m.primitiveCount, 2);
  EXPECT_EQ(m.primitiveType, gfx::PrimitiveType::TriangleList);
  // About 70.71, half the diagonal of a square of side 100, with the centre at the origin.
  EXPECT_NEAR(m.boundRadius, 50.0f * std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(m.boundCentreX, 0.0f, 1e-5f);
  EXPECT_NEAR(m.boundCentreZ, 0.0f, 1e-5f);

  // Loaded again from links with nothing behind them: neither is kept.
  m.Load(ZQ_MeshFile(99, u"test.dll"), ZQ_ImageFileLink(99, u"test.dll"));
  EXPECT_FALSE(m.texture);
  EXPECT_FALSE(m.vertices.buffer);
  EXPECT_FALSE(m.indices.buffer);
  EXPECT_EQ(m.TriangleCount(), 0);
}

TEST_F(Object3DFixture, TheTreesFollowTheCountAndTheOldestGoFirst) {
  object.Count().SetValue(3u);
  auto a = MakeArray(object);
  ASSERT_EQ(a->Trees().size(), 3u);
  ASSERT_EQ(a->Meshes().size(), 2u);
  const std::vector<const ZQ_Frame*> roots = Roots(*a);
  std::vector<const ZQ_Frame*> children;
  for (const ZQ_Frame* r : roots) children.push_back(r->Children().at(0));
  // Mesh 0 lists the roots and mesh 1 the children, both in tree order. Rendering goes through
  // these lists, so they have to change together with the trees.
  EXPECT_EQ(std::vector<const ZQ_Frame*>(a->Meshes()[0].Nodes().begin(), a->Meshes()[0].Nodes().end()), roots);
  EXPECT_EQ(std::vector<const ZQ_Frame*>(a->Meshes()[1].Nodes().begin(), a->Meshes()[1].Nodes().end()), children);

  // Forgets the lines written while the three trees were made, so the log shows the removals
  // alone.
  log.clear();
  // The count is set on the playing copy's control and takes effect at once, without an Update in
  // between. Going from 3 to 1 removes trees 0 and 1, and within each the child goes before its
  // root.
  a->Control().Count().SetValue(1u);
  EXPECT_EQ(Roots(*a), std::vector<const ZQ_Frame*>{roots[2]}) << "the newest stays";
  EXPECT_EQ(log, (std::vector<std::string>{"-child 0", "-root 0", "-child 1", "-root 1"}));
  // The lists of nodes have shrunk as well. An entry left behind would point to a destroyed frame.
  EXPECT_EQ(a->Meshes()[0].Nodes(), std::vector<ZQ_Frame*>{&a->Trees().front().Root()});
  EXPECT_EQ(a->Meshes()[1].Nodes().size(), 1u);

  log.clear();
  a->Control().Count().SetValue(2u);
  EXPECT_EQ(Roots(*a).front(), roots[2]);
  // Numbers are not used again: the new tree is 3 although 0 and 1 are gone. It is built the other
  // way round from its removal, root first.
  EXPECT_EQ(log, (std::vector<std::string>{"+root 3", "+child 3"})) << "a new tree at the back";
}

// Loading the meshes does not wait for a tree, so a count raised later finds buffers and pictures
// in place.
TEST_F(Object3DFixture, CountZeroMakesNoTreeButLoadsTheMeshes) {
  object.Count().SetValue(0u);
  auto a = MakeArray(object);
  EXPECT_TRUE(a->Trees().empty());
  ASSERT_EQ(a->Meshes().size(), 2u);
  EXPECT_EQ(a->Meshes()[0].texture, rootPicture);
  EXPECT_EQ(a->Meshes()[1].texture, childPicture);
  EXPECT_TRUE(a->Meshes()[0].vertices.buffer);
  EXPECT_TRUE(log.empty());
  device.ClearRecords();
  a->Render(layer, nullptr);
  EXPECT_TRUE(device.Draws().empty());
}

// The clock advances by the absolute difference of the two times, at most 0.2, times speed / 50.
// From 1.0 to 0.95 gives 0.05, and a pause of 5 seconds gives 0.2. The cap comes before the speed,
// so speed 100 gives 0.4.
TEST_F(Object3DFixture, UpdateMovesTheObjectClockByTheAbsoluteCappedStepThenTheTrees) {
  const struct {
    const char* what;
    double first, second;
    unsigned speed;
    double advance;
  } cases[] = {
      {"a time that goes back a little", 1.0, 0.95, 50, 0.05},
      {"a pause of five seconds", 0.0, 5.0, 50, 0.2},
      {"at speed 100", 0.0, 5.0, 100, 0.4},
  };
  for (const auto& c : cases) {
    object.Speed().SetValue(c.speed);
    auto a = MakeArray(object);
    ZQ_3D_Obj_Ctrl& clone = a->Control();
    a->Update(c.first);
    // Measured after the first update, so that only the step between the two times counts.
    const double before = clone.ClockTotal();
    a->Update(c.second);
    EXPECT_NEAR(clone.ClockTotal() - before, c.advance, 1e-6) << c.what;
    // The animators ran after the clock, each child with its root's world.
    const ZQ_Frame& root = a->Trees().front().Root();
    // The root's x is the clock's total, so the clock must have moved before the trees did. The
    // child has the same x plus its own y of 10, which needs the root's world to be worked out
    // first.
    EXPECT_FLOAT_EQ(root.world.m[3][0], float(clone.ClockTotal())) << c.what;
    EXPECT_FLOAT_EQ(root.Children()[0]->world.m[3][0], float(clone.ClockTotal())) << c.what;
    EXPECT_FLOAT_EQ(root.Children()[0]->world.m[3][1], 10.0f) << c.what;
    a->Restart();
    EXPECT_EQ(clone.ClockTotal(), 0.0) << c.what << ": a restart stops the clock";
  }
}

// A frame may hold 2^22 = 4,194,304 triangles, and a mesh drawn in two passes counts twice. With
// 2,000 faces that is 4,194,304 / 4,000 = 1048.6, rounded down to 1,048 trees, or 2,097 when drawn
// once. Small meshes reach the limit of 4,096 trees first.
TEST_F(Object3DFixture, InstancesAreCappedByCountAndByTrianglesAFrame) {
  const struct {
    const char* what;
    unsigned count;
    int32_t rootFaces, childFaces;
    bool twoSided;
    size_t trees;
  } cases[] = {
      {"a huge count", 1000000000u, -1, -1, true, 4096},
      {"2,000 faces drawn twice at one node", 1000000000u, 2000, 0, true, 1048},
      {"2,000 faces drawn once", 1000000000u, 2000, 0, false, 2097},
      {"a count under the cap", 5u, 2000, 0, true, 5},
  };
  for (const auto& c : cases) {
    object.Count().SetValue(c.count);
    object.rootFaces = c.rootFaces;
    object.childFaces = c.childFaces;
    object.twoSided = c.twoSided;
    // No log here, or the thousands of trees would each write their lines to it.
    object.log = nullptr;
    auto a = MakeArray(object);
    EXPECT_EQ(a->Trees().size(), c.trees) << c.what;
    EXPECT_EQ(a->Meshes()[0].Nodes().size(), c.trees) << c.what;
  }
}

TEST_F(Object3DFixture, EachMeshWithAPictureIsDrawnAtItsNodes) {
  object.Count().SetValue(2u);
  object.twoSided = true;
  auto a = MakeArray(object);
  a->Update(0.0);
  device.ClearRecords();
  a->Render(layer, nullptr);
  // The roots' mesh two-sided (every node once per cull), the children's once.
  ASSERT_EQ(device.Draws().size(), 6u);
  const auto& d = device.Draws();
  // The order is mesh by mesh, then pass by pass, then node by node: both roots with CCW, both
  // again with CW, and then the two children in their single pass.
  const std::vector<const ZQ_Frame*> nodes = {&a->Trees()[0].Root(), &a->Trees()[1].Root(), &a->Trees()[0].Root(),
                                              &a->Trees()[1].Root(), a->Trees()[0].Root().Children()[0],
                                              a->Trees()[1].Root().Children()[0]};
  using gfx::Cull;
  const Cull culls[] = {Cull::CCW, Cull::CCW, Cull::CW, Cull::CW, Cull::CCW, Cull::CCW};
  for (size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].state.textures[0], i < 4 ? rootPicture : childPicture) << i;
    EXPECT_EQ(d[i].state.Transform(gfx::TransformState::World), nodes[i]->world) << i;
    EXPECT_EQ(d[i].state.Render(RenderState::CullMode), uint32_t(culls[i])) << i;
    // Blending is on for the two-sided roots and off for the children, so the second mesh must not
    // inherit the state the first one left.
    EXPECT_EQ(d[i].state.Render(RenderState::AlphaBlendEnable), i < 4 ? 1u : 0u) << i;
    EXPECT_EQ(d[i].primitiveCount, 2u) << i;
  }
  EXPECT_FALSE(a->HitTest(10.0f, 10.0f)) << "the base has no shape";

  // Without its picture, the children's mesh draws nothing.
  scope.Set(object.childImage).textures.clear();
  auto without = MakeArray(object);
  without->Update(0.0);
  device.ClearRecords();
  without->Render(layer, nullptr);
  // What remains is the roots' mesh: 2 nodes in 2 passes.
  EXPECT_EQ(device.Draws().size(), 4u);
  for (const auto& draw : device.Draws()) EXPECT_EQ(draw.state.textures[0], rootPicture);
}

}  // namespace
