// The drifting leaves on the recording device: the record read by class
// name and written back, its direction's vectors, every cut failing; the
// seeded copies and their first step at 1920 x 1080, and the order of a
// copy's transforms; coming back at the opposite edge in each direction;
// the sideways factor's changes, also after a restart; angles kept within
// a turn; the copy cap, also at the triangles of a frame; and what is
// drawn, or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using mesh3d_test::CarriedRecord;
using mesh3d_test::CarryLeaf;
using mesh3d_test::Leaf;
using mesh3d_test::MakeLeaves;
using mesh3d_test::ObjectRecord;
using mesh3d_test::Scope;
using mesh3d_test::SolidTexture;

// Turns degrees into radians: 180 * kDegrees is pi. The angles read from a copy are in degrees,
// while the matrix functions below get radians.
constexpr float kDegrees = math::kPi / 180.0f;
constexpr float kW = 1920, kH = 1080;

// Draws taken from the thread's generator since SRand(seed).
int DrawsSince(unsigned seed) {
  // Takes one number from the thread's generator and looks for it in a fresh sequence of the same
  // seed. The index of the match is the number of draws made before: with none made it is the
  // first number, so 0. The call itself uses up a draw, so a test must seed again before it counts
  // a second time.
  const int next = plat::Rand();
  plat::SeededRand fresh(seed);
  for (int n = 0; n < 1000; ++n)
    if (fresh.Next() == next) return n;
  // No match in the first 1,000 numbers: the seed was another one, or too many draws were made.
  // The -1 fails the lower bounds the callers check.
  return -1;
}

// --- the record ----------------------------------------------------------------------

struct LeavesFields {
  // The six drift values differ from one another, so two of them read in the wrong order would
  // fail the field checks.
  uint32_t count = 40;
  uint32_t size = 40, speed = 60, spread = 10, frequency = 5, tumble = 120, direction = 30;
};

// Writes the bytes in the order the class reads them: its header, name and count, the mesh's
// resource record, the picture's resource record, then the six drift numbers. ObjectRecord adds
// what surrounds an object's own block. A change of order here must go with one in the class, or
// the field checks fail.
Bytes LeavesRecord(const LeavesFields& f) {
  Bytes b;
  b.Header(u"ZQ_3D_in_2D_array_Constructor", 1).Str(u"leaves").U32(f.count);
  // The mesh record has an id, a module name and five bytes of data after their size. The bytes
  // need not form a whole mesh, since the record tests check the size and never load it.
  b.I32(3102).Str(u"common_res.dll").U32(5).Raw({'x', 'o', 'f', ' ', '0'}).Str(u"leaf.x");
  // The picture is the opposite case: id 0, no module and no data, just a path as its name.
  b.I32(0).Str(u"").U32(0).Str(u"C:\\pictures\\leaf.png");
  b.U32(f.size).U32(f.speed).U32(f.spread).U32(f.frequency).U32(f.tumble).U32(f.direction);
  return ObjectRecord(b, u"leaves");
}

struct LeavesRecordTest : ::testing::Test {
  // The device must stay declared before the scope, which is given its address when it is
  // constructed.
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};

  LeavesRecordTest() {
    // Reading finds a class by the name in the record, so both sets of classes must be registered
    // before a test calls Read.
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }

  std::unique_ptr<ZQ_3D_in_2D_array_Constructor> Read(const Bytes& b) {
    return mesh3d_test::ReadAs<ZQ_3D_in_2D_array_Constructor>(b);
  }
};

TEST_F(LeavesRecordTest, ReadByNameAndWrittenBackByteForByte) {
  const Bytes b = LeavesRecord({});
  std::unique_ptr<ZQ_3D_in_2D_array_Constructor> leaves = Read(b);
  ASSERT_TRUE(leaves);
  EXPECT_EQ(leaves->Name(), u"leaves");
  EXPECT_EQ(leaves->Count().Value(), 40u);
  EXPECT_EQ(leaves->MeshRecord().ResourceId(), 3102);
  EXPECT_EQ(leaves->MeshRecord().ModuleName(), u"common_res.dll");
  EXPECT_EQ(leaves->MeshRecord().Size(), 5u);
  EXPECT_EQ(leaves->MeshRecord().Name(), u"leaf.x");
  EXPECT_EQ(leaves->ImageRecord().ResourceId(), 0);
  EXPECT_EQ(leaves->ImageRecord().Name(), u"C:\\pictures\\leaf.png");
  const DriftBlock& d = leaves->Drift();
  EXPECT_EQ(d.size.Value(), 40u);
  EXPECT_EQ(d.speed.Value(), 60u);
  EXPECT_EQ(d.spread.Value(), 10u);
  EXPECT_EQ(d.changeFrequency.Value(), 5u);
  EXPECT_EQ(d.tumble.Value(), 120u);
  EXPECT_EQ(d.Direction(), 30u);

  RoundTrip rt;
  ASSERT_TRUE(leaves->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
  ExpectEveryTruncationFails(b);

  // A copy (what plays) has all of it, and no render object yet.
  const ZQ_3D_in_2D_array_Constructor copy(*leaves);
  EXPECT_EQ(copy.MeshRecord().Size(), 5u);
  EXPECT_EQ(copy.Drift().tumble.Value(), 120u);
  EXPECT_EQ(copy.Drift().Side().x, d.Side().x);
  EXPECT_FALSE(copy.RenderObject());
}

// For a direction of d degrees the main vector is (cos d, -sin d), the minus because y grows
// downwards. The side vector is the main vector of d + 90: at 90 the main one is (0, -1), up the
// screen, and the side one is (-1, 0), to the left.
TEST_F(LeavesRecordTest, TheDirectionTurnsBothVectorsWithYDown) {
  const struct {
    uint32_t direction;
    float mainX, mainY, sideX, sideY;
  } cases[] = {
      {0, 1, 0, 0, -1}, {90, 0, -1, -1, 0}, {450, 0, -1, -1, 0}, {180, -1, 0, 0, 1}, {270, 0, 1, 1, 0},
      {4294967295u, -0.2588f, 0.9659f, 0.9659f, 0.2588f},  // 255 degrees, and 345
  };
  // The largest 32-bit value is 360 * 11930464 + 255, so it acts as 255 degrees. Its side needs
  // the reduction before the quarter turn is added: 4294967295 + 90 in 32 bits wraps round to 89,
  // not to 345.
  for (const auto& c : cases) {
    LeavesFields fields;
    fields.direction = c.direction;
    const Bytes b = LeavesRecord(fields);
    std::unique_ptr<ZQ_3D_in_2D_array_Constructor> leaves = Read(b);
    ASSERT_TRUE(leaves);
    const DriftBlock& d = leaves->Drift();
    // The reduction to a turn is for the vectors alone. A direction of 450 is kept as 450, so that
    // saving gives back the number that was read.
    EXPECT_EQ(d.Direction(), c.direction) << "stored as read";
    EXPECT_NEAR(d.Main().x, c.mainX, 1e-4f) << c.direction;
    EXPECT_NEAR(d.Main().y, c.mainY, 1e-4f) << c.direction;
    EXPECT_NEAR(d.Side().x, c.sideX, 1e-4f) << c.direction;
    EXPECT_NEAR(d.Side().y, c.sideY, 1e-4f) << c.direction;
    if (c.direction == 90) ExpectEveryTruncationFails(b);
  }
  const ZQ_3D_in_2D_array_Constructor fresh;
  EXPECT_EQ(fresh.Count().Value(), 0u);
  EXPECT_EQ(fresh.Drift().speed.Value(), 50u);
  EXPECT_EQ(fresh.Drift().tumble.Value(), 100u);
  EXPECT_EQ(fresh.Drift().Side().y, -1.0f);
  EXPECT_EQ(fresh.MeshRecord().ResourceId(), 0);
}

// --- drifting ------------------------------------------------------------------------------

struct LeavesTest : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};
  ZQ_3D_in_2D_array_Constructor leaves;

  LeavesTest() {
    // Seeding comes before a test makes its copies, because the start values are drawn while they
    // are made. Any draw added between here and MakeLeaves shifts the numbers the first test
    // expects.
    plat::SRand(1);
    leaves.Count().Store(1u);
    // Size 40 is the diameter on the scene, so a copy's radius is 20. The wrap tests use that
    // radius as the margin beyond each edge.
    leaves.Drift().size.Store(40u);
  }
};

TEST_F(LeavesTest, ASeededCopyStartsAndTakesItsFirstStepAsDrawn) {
  CarryLeaf(leaves);
  auto a = MakeLeaves(leaves);
  EXPECT_EQ(a->Control().RenderObject(), a.get()) << "the playing copy knows its render object";
  ASSERT_EQ(a->Copies().size(), 1u);
  const ZQ_LeafFallAnim& leaf = Leaf(*a);
  EXPECT_NEAR(leaf.X(), 2.4024f, 1e-4f);
  EXPECT_NEAR(leaf.Y(), 608.6721f, 1e-3f);
  EXPECT_NEAR(leaf.SideFactor(), -0.61339f, 1e-5f);
  EXPECT_NEAR(leaf.PersonalSpeed(), 0.118524f, 1e-6f);
  using A = ZQ_LeafFallAnim;
  const float rates[] = {-8.4396f, 9.6879f, 9.2398f, -5.8420f, -3.0599f};
  for (int i = 0; i < A::kAxes; ++i) {
    EXPECT_NEAR(leaf.Rate(A::Axis(i)), rates[i], 1e-4f) << i;
    // The angles start at the value of their rates, not at 0, so copies are already turned
    // differently before the first step.
    EXPECT_EQ(leaf.Angle(A::Axis(i)), leaf.Rate(A::Axis(i))) << i;
  }
  // The count is taken before the first Update, so it covers the making of the copy alone. The
  // order of these draws fixes the values above, so drawing one value earlier or later changes
  // them even if the total stays 16.
  EXPECT_EQ(DrawsSince(1), 16) << "a copy's draws";

  a->Update(0.1);
  // The step is 29.631, which is 5 * 50 * 0.118524: the default speed of 50 scaled by the copy's
  // personal speed.
  EXPECT_NEAR(leaf.X(), 32.0335f, 1e-3f);
  EXPECT_NEAR(leaf.Y(), 608.6721f, 1e-3f) << "straight along the main direction";
  // The three tumbling angles are now five times their start, as in -8.4396 to -42.1981. The last
  // two, which swing the leaf, have not moved in this step.
  const float angles[] = {-42.1981f, 48.4394f, 46.1991f, -5.8420f, -3.0599f};
  for (int i = 0; i < A::kAxes; ++i) EXPECT_NEAR(leaf.Angle(A::Axis(i)), angles[i], 1e-3f) << i;

  // The world: centred, scaled to the size, turned about X, Z and Y, swung
  // about a point 50 behind, then placed.
  const ZQ_Frame& copy = *a->Copies().front();
  const ZQ_LitTexturedMesh& mesh = a->Mesh();
  ASSERT_GT(mesh.boundRadius, 50.0f);
  EXPECT_EQ(copy.boundRadius, mesh.boundRadius);
  // Half the size over the mesh's bounding radius makes the scaled leaf's radius 20. With a radius
  // above 50, checked above, the factor is below 0.4, so a world without the scaling could not
  // pass.
  const float s = 20.0f / mesh.boundRadius;
  // The leftmost matrix acts first. Centring must come before scaling and turning, or the leaf
  // would circle its mesh's origin instead of turning in place. The shift by 50 stands between the
  // two groups of rotations, so the first group spins the leaf and the second swings it on an arm.
  // Note that angles[2], about Z, goes before angles[1], about Y.
  const math::Matrix want =
      math::Translation(-mesh.boundCentreX, -mesh.boundCentreY, -mesh.boundCentreZ) * math::Scaling(s, s, s) *
      math::RotationX(angles[0] * kDegrees) * math::RotationZ(angles[2] * kDegrees) *
      math::RotationY(angles[1] * kDegrees) * math::Translation(0, 0, 50) * math::RotationY(angles[3] * kDegrees) *
      math::RotationX(angles[4] * kDegrees) * math::Translation(leaf.X(), leaf.Y(), 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(copy.world.m[r][c], want.m[r][c], 2e-3f) << r << "," << c;
}

TEST_F(LeavesTest, ACopyLeavingTheSceneComesBackAtTheOppositeEdge) {
  // Without spread there is no sideways motion, so the coordinate across the direction stays put
  // and can be compared with a fixed value.
  leaves.Drift().spread.Store(0u);
  const float r = 20.0f;
  const struct {
    unsigned direction;
    float x, y;            // where it stands, past the edge it leaves by
    bool newX;             // the coordinate drawn anew: x (else y)
    float fixed;           // the other one
  } cases[] = {
      {0, kW + r + 1, 500, false, -r},
      {90, 700, -r - 1, true, kH + r},
      {180, -r - 1, 500, false, kW + r},
      {270, 700, kH + r + 1, true, -r},
  };
  for (const auto& c : cases) {
    leaves.Drift().SetDirection(c.direction);
    auto a = MakeLeaves(leaves);
    ZQ_LeafFallAnim& leaf = Leaf(*a);
    leaf.SetPosition(c.x, c.y);
    // Seeded after the copy is made, so that the wrap's draw is the first number of the sequence
    // and can be repeated below.
    plat::SRand(5);
    a->Update(0.1);
    // The generator's numbers go up to 32767, so this lies between 0 and 1 and covers the whole
    // edge when multiplied by the width or height.
    const float drawn = float(plat::SeededRand(5).Next()) / 32767.0f;
    if (c.newX) {
      EXPECT_NEAR(leaf.X(), drawn * kW, 1e-3f) << c.direction;
      // Exact equality holds because the step that brings a copy back does not move it as well.
      // For direction 90 it left above -20 and stands at 1080 + 20 = 1100.
      EXPECT_EQ(leaf.Y(), c.fixed) << c.direction;
    } else {
      EXPECT_EQ(leaf.X(), c.fixed) << c.direction;
      EXPECT_NEAR(leaf.Y(), drawn * kH, 1e-3f) << c.direction;
    }
  }

  // Exactly on the edge it is moved, and wraps only on the next step.
  leaves.Drift().SetDirection(270);
  auto a = MakeLeaves(leaves);
  ZQ_LeafFallAnim& leaf = Leaf(*a);
  leaf.SetPosition(700, kH + r);
  // The edge is checked before the move and must be passed, not just reached. At y = 1100 the copy
  // still moves, and the second step finds it beyond and puts it at -20.
  a->Update(0.1);
  EXPECT_GT(leaf.Y(), kH + r);
  EXPECT_NEAR(leaf.X(), 700.0f, 1e-3f);
  a->Update(0.2);
  EXPECT_EQ(leaf.Y(), -r);
}

TEST_F(LeavesTest, TheSidewaysFactorChangesOnlyWithAFrequency) {
  leaves.Drift().spread.Store(50u);
  {
    auto a = MakeLeaves(leaves);
    const float side = Leaf(*a).SideFactor();
    // Update takes the time since the start, not the length of a step, so these calls cover 1,000
    // seconds in steps of 0.1.
    for (int k = 1; k <= 10000; ++k) a->Update(0.1 * k);
    EXPECT_EQ(Leaf(*a).SideFactor(), side) << "frequency 0: never";
  }
  // 100 at speed 50: a look every 0.2 s, a new factor for about half of them.
  leaves.Drift().changeFrequency.Store(100u);
  auto a = MakeLeaves(leaves);
  plat::SRand(3);
  for (int k = 1; k <= 1000; ++k) a->Update(0.1 * k);
  // This counts draws, not looks alone: 100 seconds hold about 500 looks, and new factors and
  // wraps draw more. The bounds are therefore wide, and the upper one is also where DrawsSince
  // stops searching.
  const int looks = DrawsSince(3);
  EXPECT_GT(looks, 400);
  EXPECT_LT(looks, 1000);
  // After a restart the time starts again from 0: looks resume at once
  // (in the middle of the scene, where no wrap draws).
  Leaf(*a).SetPosition(960, 540);
  plat::SRand(3);
  // A time below the last one is how the restart shows here. If the time of the last look stayed
  // near 100 seconds, no look would come until the clock had passed it again. At 0.05 and 0.15 the
  // interval of 0.2 is not yet over, at 0.3 it is.
  a->Update(0.05);
  a->Update(0.15);
  EXPECT_EQ(DrawsSince(3), 0);
  // The check above used up a draw of its own, so the sequence has to start again before the next
  // count.
  plat::SRand(3);
  a->Update(0.3);
  EXPECT_GE(DrawsSince(3), 1);
}

TEST_F(LeavesTest, AnglesStayWithinATurnAfterDaysOfTumbling) {
  leaves.Drift().tumble.Store(1000u);
  leaves.Drift().spread.Store(1000u);
  leaves.Drift().speed.Store(400u);
  CarryLeaf(leaves);
  auto a = MakeLeaves(leaves);
  const ZQ_LeafFallAnim& leaf = Leaf(*a);
  // The first seeded step at tumble 100 turns the leaf by about 34 degrees about X, so at that
  // pace a plain sum would pass 360 in eleven steps. Here the tumble is ten times that, over
  // 100,000 steps.
  for (int k = 1; k <= 100000; ++k) a->Update(0.1 * k);
  for (int i = 0; i < ZQ_LeafFallAnim::kAxes; ++i) {
    EXPECT_GT(leaf.Angle(ZQ_LeafFallAnim::Axis(i)), -360.0f) << i;
    EXPECT_LT(leaf.Angle(ZQ_LeafFallAnim::Axis(i)), 360.0f) << i;
  }
  EXPECT_TRUE(IsFiniteMatrix(a->Copies().front()->world));
  EXPECT_GE(leaf.X(), -20.0f);
  // A copy is brought back one step after it passes the edge, so it may be seen beyond kW + 20,
  // and 400 is the room left for that step. The lower bound needs none, as direction 0 moves it
  // right from -20.
  EXPECT_LE(leaf.X(), kW + 20.0f + 400.0f);
}

// A strip of `faces` triangles (an even number) in the text form of a mesh.
std::string StripMesh(int faces) {
  // Two triangles make a quad, and neighbouring quads share a column of two corners. Four faces
  // give 2 quads and 6 corners. An odd number would announce one face more than is written.
  const int quads = faces / 2;
  std::string x = "xof 0303txt 0032\nMesh Strip {\n " + std::to_string(2 * (quads + 1)) + ";\n";
  for (int i = 0; i <= quads; ++i) {
    // A column's lower corner gets the even index 2 * i and its upper one the odd index after it,
    // which the faces below count on.
    x += " " + std::to_string(i) + ".0;0.0;0.0;,\n " + std::to_string(i) + ".0;1.0;0.0;";
    x += i == quads ? ";\n" : ",\n";
  }
  x += " " + std::to_string(faces) + ";\n";
  for (int i = 0; i < quads; ++i) {
    const int a = 2 * i;
    // The first quad gives the triangles 0, 1, 2 and 1, 3, 2. Both go round the same way, so the
    // whole strip faces one side.
    x += " 3;" + std::to_string(a) + "," + std::to_string(a + 1) + "," + std::to_string(a + 2) + ";,\n";
    x += " 3;" + std::to_string(a + 1) + "," + std::to_string(a + 3) + "," + std::to_string(a + 2) + ";";
    x += i + 1 == quads ? ";\n" : ",\n";
  }
  return x + "}\n";
}

TEST_F(LeavesTest, CopiesFollowTheInstanceCap) {
  const struct {
    uint32_t count;
    int32_t faces;  // 40: our leaf
    size_t copies;
  } cases[] = {
      {0, 40, 0},
      {3, 40, 3},
      {5000, 40, 4096},
      // Both cull passes of 1,024 faces: 2,048 copies are the 2^22
      // triangles of a frame exactly.
      {2048, 1024, 2048},
      {5000, 1024, 2048},
  };
  CarryLeaf(leaves);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.faces);
    // The strip replaces the carried leaf and is not taken out again, so the cases with 40 faces
    // must stay ahead of the others in the table.
    if (c.faces != 40)
      leaves.MeshRecord() = CarriedRecord(ZQ_3D_in_2D_array_Constructor::kLeafMeshId, StripMesh(c.faces));
    leaves.Count().Store(c.count);
    auto a = MakeLeaves(leaves);
    EXPECT_EQ(a->Copies().size(), c.copies);
    EXPECT_EQ(a->Mesh().Children().size(), c.copies);
    EXPECT_EQ(a->Mesh().TriangleCount(), c.faces);
  }
}

// --- drawing -----------------------------------------------------------------------------

struct LeavesDrawTest : LeavesTest {
  ZQ_2D_Light layer;

  // The layer is rendered into directly, without a slide show to prepare it, so it gets its device
  // reset here.
  LeavesDrawTest() { layer.OnResetDevice(); }
  std::vector<gfx::RecordedDraw> Frame(ZQ_3D_in_2D_array& a) {
    a.Update(0.1);
    // Cleared after the update, so the result holds just the draws of this one Render.
    device.ClearRecords();
    a.Render(layer, nullptr);
    return device.Draws();
  }
};

TEST_F(LeavesDrawTest, EachCopyIsDrawnInBothCullPasses) {
  CarryLeaf(leaves);
  leaves.Count().Store(3u);
  auto a = MakeLeaves(leaves);
  ASSERT_TRUE(a->Mesh().texture);
  const std::vector<gfx::RecordedDraw> d = Frame(*a);
  ASSERT_EQ(d.size(), 6u);
  for (size_t i = 0; i < d.size(); ++i) {
    const gfx::DeviceState& s = d[i].state;
    // Both passes of a copy follow each other before the next copy is drawn: draws 0 and 1 belong
    // to copy 0, draws 2 and 3 to copy 1. The odd draw is the CW pass.
    EXPECT_EQ(s.Transform(gfx::TransformState::World), a->Copies()[i / 2]->world) << i;
    EXPECT_EQ(s.Render(gfx::RenderState::CullMode), uint32_t(i % 2 ? gfx::Cull::CW : gfx::Cull::CCW)) << i;
    EXPECT_EQ(s.Render(gfx::RenderState::AlphaBlendEnable), 1u) << i;
    EXPECT_EQ(s.textures[0], a->Mesh().texture) << i;
    EXPECT_EQ(d[i].primitiveCount, 40u) << i;
    EXPECT_TRUE(IsFiniteMatrix(s.Transform(gfx::TransformState::World))) << i;
  }
}

TEST_F(LeavesDrawTest, WhatCannotBeDrawnIsNot) {
  // Three corners in one point: a bounding radius of 0.
  const std::string point =
      "xof 0303txt 0032\nMesh Point {\n 3;\n 5.0;5.0;5.0;,\n 5.0;5.0;5.0;,\n 5.0;5.0;5.0;;\n 1;\n 3;0,1,2;;\n}\n";
  const struct {
    const char* what;
    bool mesh, image;
    std::string meshBytes;
  } cases[] = {
      {"no picture", true, false, ""},
      {"no mesh", false, true, ""},
      {"a mesh of radius 0", true, true, point},
  };
  for (const auto& c : cases) {
    ZQ_3D_in_2D_array_Constructor l;
    l.Count().Store(2u);
    l.Drift().size.Store(40u);
    CarryLeaf(l);
    // CarryLeaf supplies both mesh and picture, so each case takes one away or replaces it
    // afterwards.
    if (!c.mesh) l.MeshRecord() = ResourceRecord();
    if (!c.image) l.ImageRecord() = ResourceRecord();
    if (!c.meshBytes.empty()) l.MeshRecord() = CarriedRecord(77, c.meshBytes);
    auto a = MakeLeaves(l);
    ASSERT_EQ(a->Copies().size(), 2u) << c.what;
    // The mesh of one point does get its buffers, so in that case it is the radius that keeps it
    // from being drawn.
    EXPECT_EQ(bool(a->Mesh().vertices.buffer), c.mesh) << c.what;
    EXPECT_EQ(bool(a->Mesh().texture), c.image) << c.what;
    EXPECT_TRUE(Frame(*a).empty()) << c.what;
    // The scale divides by the bounding radius, so a radius of 0 could put infinities into the
    // world. Frame has already run an update, so the matrices checked here are the ones after a
    // step.
    for (const auto& copy : a->Copies()) EXPECT_TRUE(IsFiniteMatrix(copy->world)) << c.what;
  }
}

}  // namespace
