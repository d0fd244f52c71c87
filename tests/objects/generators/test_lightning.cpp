// The lightning on the recording device: its records (a round trip, the
// newest version by hand, the first version's random time line from its
// lengths, every cut failing), the exact geometry of a bolt of no
// iterations and its welded strips, the lists and layer counts a seed
// grows, seeded trees point for point as their growing steps give them,
// the end tip's reach, the thread's random sequence left alone, the bounds on what any
// document can make it grow, the brightness of each time-line state with
// one bolt per on-period, nothing drawn without a texture of a size or an
// effect, and the recorded draw through the two glow targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "document/numeric_helpers.h"
#include "objects/generators/lightning.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "scene/render/view_state.h"
#include "tests/common/test_time_line.h"
#include "tests/common/truncation_check.h"

namespace {

using math::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The lightning's own values, then the string generator's two points and
// a textured tail with one picture.
struct LightningFields {
  // Default values of one record. The members stand in the record's order except the legacy
  // lengths, which go between twigs and flicker. A test changes the few it cares about and
  // compares against the same struct afterwards.
  uint32_t boltWidth = 8, iterations = 3, displacement = 50, seed = 1234, branchLength = 50, branchAngle = 50,
           taper = 50, branches = 2, subBranches = 1, twigs = 1, flicker = 20, glowWidth = 32;
  int32_t randomFlag = 0;
  // Seven lengths when version 1 is written. Left empty it adds no bytes, which gives the version
  // 2 layout.
  std::vector<uint32_t> legacy;  // version 1 only
  float points[6] = {100, 540, 0, 1800, 540, 0};
};

// Writes the record by hand in its stream order, independently of Save. The version goes into the
// header only and does not choose the layout, so a caller asking for version 1 must fill in the
// legacy lengths and one asking for version 2 must leave them empty.
Bytes LightningRecord(const LightningFields& f, uint32_t version) {
  Bytes b;
  b.Header(u"ZQ_LightningGN", version).U32(f.boltWidth).U32(f.iterations).U32(f.displacement).U32(f.seed);
  b.U32(f.branchLength).U32(f.branchAngle).U32(f.taper).U32(f.branches).U32(f.subBranches).U32(f.twigs);
  for (uint32_t l : f.legacy) b.U32(l);
  b.U32(f.flicker).U32(f.glowWidth).I32(f.randomFlag);
  b.Header(u"ZQ_StringGenerator", 1);
  for (float v : f.points) b.F32(v);
  return std::move(TexturedTail(b, {{u"bolt.png", 4}}));
}

// Compares an object with the fields its record was written from. Scaled values are checked
// through Result(), so the conversion is tested along with the reading. The two points are left to
// the caller, because a test may write a start point that is not read back as written.
void ExpectFields(const ZQ_LightningGN& g, const LightningFields& f) {
  EXPECT_EQ(g.BoltWidth().Value(), f.boltWidth);
  EXPECT_EQ(g.Iterations().Value(), f.iterations);
  // 50 becomes 0.2, the largest sideways push of a midpoint as a fraction of its segment's length.
  EXPECT_FLOAT_EQ(g.Displacement().Result(), 0.004f * float(f.displacement));
  EXPECT_EQ(g.Seed().Value(), f.seed);
  EXPECT_FLOAT_EQ(g.BranchLength().Result(), 0.01f * float(f.branchLength));
  // The factor is pi / 200: 50 becomes 45 degrees in radians and 100 a right angle.
  EXPECT_FLOAT_EQ(g.BranchAngle().Result(), 0.015707964f * float(f.branchAngle));
  // The taper runs the other way round: 20 gives 0.8, the share of the width left at the far end,
  // and 100 gives 0.
  EXPECT_FLOAT_EQ(g.Taper().Result(), 1.0f - 0.01f * float(f.taper));
  EXPECT_EQ(g.Branches().Value(), f.branches);
  EXPECT_EQ(g.SubBranches().Value(), f.subBranches);
  EXPECT_EQ(g.Twigs().Value(), f.twigs);
  EXPECT_FLOAT_EQ(g.Flicker().Result(), 0.01f * float(f.flicker));
  EXPECT_EQ(g.GlowWidth().Value(), f.glowWidth);
  EXPECT_EQ(g.RandomFlag().Value(), f.randomFlag);
  // Guards the index on the next line. A failure leaves this helper only, and the calling test
  // goes on.
  ASSERT_EQ(g.ImageLinks().size(), 1u);
  EXPECT_EQ(g.ImageLinks()[0].Key(), (FileLinkKey{u"bolt.png", 4}));
}

// The records name their classes in their headers, so the classes are registered before a test
// reads one. The constructor runs anew for each test of this fixture.
struct LightningRecords : ::testing::Test {
  LightningRecords() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
};

TEST_F(LightningRecords, TheNewestRecordReadsEveryFieldAndWritesItBack) {
  LightningFields f;
  f.points[1] = kNaN;  // the start point is no number: it reads as (0, 0, 0)
  const Bytes b = LightningRecord(f, 2);
  auto g = ReadAs<ZQ_LightningGN>(b);
  ASSERT_TRUE(g);
  ExpectFields(*g, f);
  EXPECT_EQ(g->StartPoint().Value(), Vec3(0, 0, 0));
  EXPECT_EQ(g->EndPoint().Value(), Vec3(1800, 540, 0));
  EXPECT_EQ(g->Timing().Kind().Value(), 0) << "the record's line";
  // Run on the version 2 bytes, whose start point is no number, so a cut inside that point has to
  // fail like a cut anywhere else.
  ExpectEveryTruncationFails(b);

  // The byte comparison needs a finite start point: the one read from no number became (0, 0, 0)
  // and would not be written back as the same bytes.
  f.points[1] = 540;
  auto finite = ReadAs<ZQ_LightningGN>(LightningRecord(f, 2));
  ASSERT_TRUE(finite);
  RoundTrip rt;
  ASSERT_TRUE(finite->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), LightningRecord(f, 2).Data()) << "written as the fixture";
}

// Sets the twelve unsigned values to twelve different numbers, so two fields swapped in both
// reading and writing order of one side would show as a wrong value.
TEST_F(LightningRecords, EveryValueRoundTrips) {
  ZQ_LightningGN g;
  g.BoltWidth().Store(3);
  g.Iterations().Store(5);
  g.Displacement().SetValue(7u);
  g.Seed().Store(99);
  g.BranchLength().SetValue(11u);
  g.BranchAngle().SetValue(13u);
  g.Taper().SetValue(17u);
  g.Branches().Store(19);
  g.SubBranches().Store(23);
  g.Twigs().Store(29);
  g.Flicker().SetValue(31u);
  g.GlowWidth().Store(37);
  // A negative flag shows that the value keeps its sign through the record.
  g.RandomFlag().Store(-1);
  g.StartPoint().Store(Vec3(1, 2, 3));
  g.EndPoint().Store(Vec3(4, 5, 6));
  g.ImageLinks().push_back(ZQ_ImageFileLink(FileLinkKey{u"x.png", 2}));
  auto back = RoundTripOf(g);
  ASSERT_TRUE(back);
  const unsigned values[] = {back->BoltWidth().Value(),    back->Iterations().Value(),   back->Displacement().Value(),
                             back->Seed().Value(),         back->BranchLength().Value(), back->BranchAngle().Value(),
                             back->Taper().Value(),        back->Branches().Value(),     back->SubBranches().Value(),
                             back->Twigs().Value(),        back->Flicker().Value(),      back->GlowWidth().Value()};
  // In the order of the values array above, which is the order of the record.
  const unsigned want[] = {3, 5, 7, 99, 11, 13, 17, 19, 23, 29, 31, 37};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(values[i], want[i]) << "value " << i;
  EXPECT_EQ(back->RandomFlag().Value(), -1);
  EXPECT_EQ(back->StartPoint().Value(), Vec3(1, 2, 3));
  EXPECT_EQ(back->EndPoint().Value(), Vec3(4, 5, 6));
}

TEST_F(LightningRecords, TheFirstVersionPlaysOnTheRandomLineOfItsLengths) {
  LightningFields f;
  // The fades and ranges checked below are a tenth of these lengths: 300 and 200 become fades of
  // 30 and 20, 1000 becomes both ends of the on range (100 to 100), and 2000 and 5000 become the
  // off range 200 to 500. The last two, 7 and 9, show up in none of the checked values.
  f.legacy = {300, 200, 1000, 2000, 5000, 7, 9};
  Bytes b = LightningRecord(f, 1);
  // The length of the first record alone, taken before the next one is appended, so that it can be
  // cut out again below.
  const size_t own = b.Data().size();
  // The next object of the stream.
  LightningFields next;
  // A seed of its own tells the second object from the first.
  next.seed = 4321;
  b.Raw(LightningRecord(next, 2).Data());

  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> first = r.ar.ReadSceneObject();
  std::unique_ptr<ZQ_ABObj_Constructor> second = r.ar.ReadSceneObject();
  // With both objects read and nothing left over, the first version has consumed its seven extra
  // lengths and not a byte more or less.
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* g = dynamic_cast<ZQ_LightningGN*>(first.get());
  ASSERT_TRUE(g);
  ExpectFields(*g, f);
  EXPECT_EQ(g->Timing().Kind().Value(), 1) << "random";
  const auto* line = dynamic_cast<const TPX_RandomTimeLine*>(g->Timing().Current());
  ASSERT_NE(line, nullptr) << "in place of the record's line";
  EXPECT_EQ(line->FadeIn().Value(), 30u);
  EXPECT_EQ(line->FadeOut().Value(), 20u);
  EXPECT_EQ(line->OnRange().Low().Value(), 100u);
  EXPECT_EQ(line->OnRange().High().Value(), 100u);
  EXPECT_EQ(line->OffRange().Low().Value(), 200u);
  EXPECT_EQ(line->OffRange().High().Value(), 500u);
  auto* after = dynamic_cast<ZQ_LightningGN*>(second.get());
  ASSERT_TRUE(after);
  ExpectFields(*after, next);
  // The random line belongs to the version 1 object alone; the version 2 object after it keeps the
  // line of its record.
  EXPECT_EQ(after->Timing().Kind().Value(), 0);

  // The cuts are tried on the first record by itself. In the joined stream, a cut inside the
  // second record would leave the first one whole and readable.
  Bytes alone;
  alone.Raw(std::vector<uint8_t>(b.Data().begin(), b.Data().begin() + std::ptrdiff_t(own)));
  ExpectEveryTruncationFails(alone);
}

// --- the running bolt ----------------------------------------------------------------

// The lightning of the exact cases: a 64 x 16 texture (aspect 0.25),
// bolt width 8, glow width 32, taper value 50, white, from (100, 540) to
// (1800, 540), no iterations and no branches, on a continuous line.
struct LightningTest : GeneratorDrawTest {
  LightningTest() {
    texture = NamedTexture(device, "bolt");
    lightning.ImageLinks() = {SizedPicture(scope.manager, {u"bolt.png", 1}, {texture}, 64, 16)};
    lightning.BoltWidth().Store(8);
    lightning.GlowWidth().Store(32);
    lightning.Taper().SetValue(50u);
    lightning.StartPoint().Store(Vec3(100, 540, 0));
    lightning.EndPoint().Store(Vec3(1800, 540, 0));
  }

  // Seed 1234, displacement, branch length and angle 50, seeded.
  void Seeded(uint32_t iterations, uint32_t b, uint32_t n, uint32_t m) {
    // Leaves the random flag, taper, bolt width and end points as they are, so a test that has
    // changed one of those must set it again itself.
    lightning.Seed().Store(1234);
    lightning.Displacement().SetValue(50u);
    lightning.BranchLength().SetValue(50u);
    lightning.BranchAngle().SetValue(50u);
    Shape(iterations, b, n, m);
  }
  void Shape(uint32_t iterations, uint32_t b, uint32_t n, uint32_t m) {
    lightning.Iterations().Store(iterations);
    lightning.Branches().Store(b);
    lightning.SubBranches().Store(n);
    lightning.Twigs().Store(m);
  }

  // A render object after one Update.
  std::unique_ptr<ZQ_ParticlesObj> Running(double t = 0.1) {
    // Builds a new object from the present values of the fixture's lightning, so a test sets these
    // before the call. Two calls with the same values give two independent bolts to compare.
    auto object = RenderObjectOf(lightning);
    object->Update(t);
    return object;
  }

  ZQ_LightningGN lightning;
  TextureRef texture;
};

// The generator inside the render object, which holds the grown bolt, its time line and its
// flicker. Tests that change a bolt while it runs go through this one and not through the
// fixture's lightning.
ZQ_LightningGN& Bolted(ZQ_ParticlesObj& object) { return RunningCopy<ZQ_LightningGN>(object); }

// Every list of the tree, depth first, the main bolt first.
void EachList(const BoltList& list, const std::function<void(const BoltList&)>& f) {
  // The list itself comes before the lists hanging on its points. A point without children adds no
  // call, so the number of calls is the number of lists grown.
  f(list);
  for (const BoltPoint& p : list)
    if (!p.children.empty()) EachList(p.children, f);
}

// Sorting through reverse iterators puts the largest list first, so the expected sizes do not
// depend on which point a branch happened to grow from.
std::vector<size_t> ListSizes(const BoltList& tree) {
  std::vector<size_t> sizes;
  EachList(tree, [&](const BoltList& l) { sizes.push_back(l.size()); });
  std::sort(sizes.rbegin(), sizes.rend());
  return sizes;
}

// The vertex bytes of a layer's quads in use.
std::vector<uint8_t> LayerBytes(ZQ_ParticlesObj& object, int32_t layer) {
  // Four vertices per quad in use. An empty layer returns before it is locked, and the copy is
  // taken between lock and unlock, while the vertex pointer may be read.
  const size_t n = size_t(object.Count(layer)) * 4 * sizeof(DX_V::PCT);
  std::vector<uint8_t> bytes(n);
  if (n == 0 || !object.LockLayer(layer)) return bytes;
  std::memcpy(bytes.data(), object.Layer(layer).vertices.locked, n);
  object.UnlockLayer(layer);
  return bytes;
}

// The layers' bytes one after the other, so one comparison covers tips and cores, glow strips and
// caps.
std::vector<uint8_t> AllLayerBytes(ZQ_ParticlesObj& object) {
  std::vector<uint8_t> all;
  for (int32_t l = 0; l < 3; ++l) {
    const std::vector<uint8_t> b = LayerBytes(object, l);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

// A list of n points gives n - 1 strips in layers 0 and 1 and two caps in layer 2. Layer 0 also
// gets a start tip, and an end tip when there are at least two segments: 4 points give 5, 3 and 2,
// but 2 points give 2, 1 and 2.
void ExpectCounts(const ZQ_ParticlesObj& object, int32_t l0, int32_t l1, int32_t l2) {
  EXPECT_EQ(object.Count(0), l0);
  EXPECT_EQ(object.Count(1), l1);
  EXPECT_EQ(object.Count(2), l2);
}

// Pairs are in vertex order: 0 and 1 are the edge a quad starts from, 2 and 3 its far edge.
void ExpectUvs(const QuadVertices& q, const std::vector<std::pair<float, float>>& uvs) {
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q[i].u, uvs[i].first) << "vertex " << i;
    EXPECT_FLOAT_EQ(q[i].v, uvs[i].second) << "vertex " << i;
  }
}

// The numbers follow from one segment of 1700 pixels. The end lies at 100 + 0.67 * 1700 = 1239.
// The last width is the taper's 0.5, and the first adds half of the remaining 0.5, giving 0.75.
TEST_F(LightningTest, ABoltOfNoIterationsIsItsTwoPointsAndOneSegment) {
  auto object = Running();
  const BoltList& bolt = Bolted(*object).Bolt();
  ASSERT_EQ(bolt.size(), 2u);
  EXPECT_EQ(bolt[0].position, Vec3(100, 540, 0));
  EXPECT_NEAR(bolt[1].position.x, 1239.0f, 1e-3f) << "pulled to 0.67 of the way";
  EXPECT_EQ(bolt[1].position.y, 540.0f);
  EXPECT_FLOAT_EQ(bolt[0].width, 0.75f);
  EXPECT_FLOAT_EQ(bolt[1].width, 0.5f);
  EXPECT_FLOAT_EQ(bolt[0].ramp, 1.0f);
  EXPECT_FLOAT_EQ(bolt[1].ramp, 0.0f);
  ExpectCounts(*object, 2, 1, 2);

  // Caps are squares of glow width times the point's width: 32 * 0.75 = 24 at the start and 32 *
  // 0.5 = 16 at the end.
  const QuadVertices firstCap = LayerQuad(*object, 2, 0), lastCap = LayerQuad(*object, 2, 1);
  EXPECT_FLOAT_EQ(firstCap[2].x - firstCap[0].x, 24.0f);
  EXPECT_FLOAT_EQ(lastCap[2].x - lastCap[0].x, 16.0f);
  ExpectCorners(firstCap, SquareAround(Vec3(100, 540, 0), 12));

  // The core is 8 * 0.75 = 6 pixels wide here, hence 537 to 543. The tip reaches half of that
  // back, to 97, and covers u up to 0.5 * 0.25 = 0.125.
  const QuadVertices tip = LayerQuad(*object, 0, 0);
  ExpectCorners(tip, {Vec3(100, 537, 0), Vec3(100, 543, 0), Vec3(97, 537, 0), Vec3(97, 543, 0)});
  ExpectUvs(tip, {{0, 0}, {0, 1}, {0.125f, 0}, {0.125f, 1}});
  EXPECT_EQ(tip[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(tip[2].diffuse, 0x00FFFFFFu) << "fading backwards";

  // The strip narrows from 6 pixels to 8 * 0.5 = 4. Its u ends at 1139 / 64 = 17.796875, so the 64
  // pixel texture repeats along the segment instead of being stretched over it.
  const QuadVertices core = LayerQuad(*object, 0, 1);
  ExpectCorners(core, {Vec3(100, 543, 0), Vec3(100, 537, 0), Vec3(1239, 542, 0), Vec3(1239, 538, 0)}, 1e-3f);
  ExpectUvs(core, {{0, 1}, {0, 0}, {17.796875f, 1}, {17.796875f, 0}});
  for (const DX_V::PCT& v : core) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
  // The glow strip has the caps' sizes across: 24 pixels at the start, 16 at the end.
  ExpectCorners(LayerQuad(*object, 1, 0),
                {Vec3(100, 552, 0), Vec3(100, 528, 0), Vec3(1239, 548, 0), Vec3(1239, 532, 0)}, 1e-3f);
}

TEST_F(LightningTest, TheStripsOfConsecutiveSegmentsAreWelded) {
  lightning.Iterations().Store(1);
  lightning.Displacement().SetValue(50u);
  auto object = Running();
  // One pass turns two points into three, and the corner cut replaces the middle one by two.
  ASSERT_EQ(Bolted(*object).Bolt().size(), 4u);
  ExpectCounts(*object, 5, 3, 2);
  // Layer 0: the start tip, core 0, the end tip (written with the core
  // before the last), core 1, core 2.
  const int32_t cores[] = {1, 3, 4};
  // Three cores make two joints. The far edge of one quad, vertices 2 and 3, is compared with the
  // near edge of the next, vertices 0 and 1, and for exact equality: even a small difference would
  // open a seam or an overlap in the strip.
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t l : {0, 1}) {
      const QuadVertices a = LayerQuad(*object, l, l == 0 ? cores[i] : i);
      const QuadVertices b = LayerQuad(*object, l, l == 0 ? cores[i + 1] : i + 1);
      for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(a[2 + k].x, b[k].x) << "layer " << l << " joint " << i;
        EXPECT_EQ(a[2 + k].y, b[k].y) << "layer " << l << " joint " << i;
      }
    }
  }
  // Quad 2 is the one the list of cores above leaves out.
  const QuadVertices end = LayerQuad(*object, 0, 2);
  const BoltPoint& last = Bolted(*object).Bolt().back();
  EXPECT_NEAR(end[0].x, last.position.x, 1e-3f) << "the end tip starts at the last point";
  EXPECT_EQ(end[2].diffuse >> 24, 0u);
}

// A list grown in p passes has 2 to the power p + 1 points, and each level below the main bolt has
// one pass less. Four iterations with 3, 2 and 2 thus give one list of 32, three of 16, two of 8
// and two of 4: 104 points in 8 lists, hence 104 + 8 quads in layer 0, 104 - 8 in layer 1 and 2 *
// 8 in layer 2.
TEST_F(LightningTest, ASeedGrowsItsListsInTheirOrder) {
  const struct {
    uint32_t iterations, b, n, m;
    std::vector<size_t> lists;
    int32_t l0, l1, l2;
  } cases[] = {
      {3, 0, 0, 0, {16}, 17, 15, 2},
      {3, 2, 0, 0, {16, 8, 8}, 35, 29, 6},
      {4, 3, 2, 2, {32, 16, 16, 16, 8, 8, 4, 4}, 112, 96, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.iterations << ", " << c.b << ", " << c.n << ", " << c.m);
    Seeded(c.iterations, c.b, c.n, c.m);
    auto object = Running();
    EXPECT_EQ(ListSizes(Bolted(*object).Bolt()), c.lists);
    ExpectCounts(*object, c.l0, c.l1, c.l2);
    auto again = Running();
    EXPECT_EQ(AllLayerBytes(*again), AllLayerBytes(*object)) << "the same bolt every time";
  }
}

// The bolt read step by step from how it grows, with slot trees copied as
// they are built: what the grower must give, point for point.
struct LiteralBolt {
  // A place for a branch together with the branches that will hang on it. The index is the point
  // it grows from, and stays -1 until the list it belongs to has been built and its length is
  // known.
  struct Slot {
    int32_t index = -1;
    std::vector<Slot> children;
  };

  // Takes the scaled values once. The numbers come from a generator started with the bolt's seed,
  // so the order of the draws below is part of what is compared: one draw more, less or earlier
  // changes everything after it.
  LiteralBolt(const ZQ_LightningGN& g) : rand(g.Seed().Value()) {
    displacement = g.Displacement().Result();
    branchLength = g.BranchLength().Result();
    angle = g.BranchAngle().Result();
    taper = g.Taper().Result();
  }

  // Hands out the slots before any point exists. Twigs go to sub-branches first and sub-branches
  // to branches second; since a slot is copied with its children, a twig added after the copy
  // would be lost. With 3, 2 and 2 this takes two draws modulo 2, then two modulo 3. Without
  // branches nothing is drawn, and without sub-branches the twigs draw nothing.
  BoltList Grow(const ZQ_LightningGN& g) {
    const uint32_t b = g.Branches().Value(), n = g.SubBranches().Value(), m = g.Twigs().Value();
    std::vector<Slot> top;
    if (b > 0) {
      std::vector<Slot> second(n);
      if (n > 0)
        for (uint32_t i = 0; i < m; ++i) second[size_t(rand.Next()) % n].children.push_back(Slot{});
      top.resize(b);
      for (const Slot& s : second) top[size_t(rand.Next()) % b].children.push_back(s);
    }
    BoltList tree;
    Build(g.StartPoint().Value(), g.EndPoint().Value(), tree, int32_t(g.Iterations().Value()), 1.0f, top, 1.0f);
    return tree;
  }

  // Grows one list from s towards e, then its branches by recursion. f is the width and g the ramp
  // of the point it grows from, both 1 for the main bolt. With passes at 0 or below no midpoint is
  // added and the list has two points.
  void Build(Vec3 s, Vec3 e, BoltList& list, int32_t passes, float f, std::vector<Slot>& slots, float g) {
    std::vector<Vec3> at = {s, e};
    for (int32_t pass = 0; pass < passes; ++pass) {
      std::vector<Vec3> next;
      for (size_t i = 0; i + 1 < at.size(); ++i) {
        const Vec3 a = at[i], b = at[i + 1];
        // Two draws per segment, first the size and then the side. The offset is the segment
        // turned by a right angle, so the push scales with its length: at 0.2, a segment of 1700
        // pixels is bent by at most 340, and its halves by about half as much.
        const float j = float(rand.Next()) / 32767.0f * displacement;
        const float l = (rand.Next() & 1) ? -1.0f : 1.0f;
        next.push_back(a);
        next.push_back((a + b) / 2.0f + Vec3(b.y - a.y, -(b.x - a.x), 0.0f) * (j * l));
      }
      next.push_back(at.back());
      at = next;
    }
    // The corner cut, walking from the second point.
    std::vector<Vec3> cut = {at[0]};
    // Each inner point becomes two, 0.67 of the way to it from either neighbour. The first point
    // stays, while the last is only approached, so a list ends short of its target.
    for (size_t i = 1; i < at.size(); ++i) {
      const Vec3 a = at[i - 1], p = at[i];
      cut.push_back(a + (p - a) * 0.67f);
      if (i + 1 < at.size()) cut.push_back(at[i + 1] + (p - at[i + 1]) * 0.67f);
    }
    const int32_t h = int32_t(cut.size());
    list.assign(size_t(h), BoltPoint{});
    for (int32_t k = 0; k < h; ++k) list[size_t(k)].position = cut[size_t(k)];
    // Every slot draws its point before the walk begins, in slot order. Two slots may draw the
    // same one.
    for (Slot& slot : slots) slot.index = rand.Next() % h;
    // The unit vector at right angles to the line from s to e, which needs the two points to
    // differ.
    const Vec3 across = Vec3(s.y - e.y, e.x - s.x, 0.0f) / math::Length(s - e);
    // From the last point back to the first: a width builds on that of the point after it, and
    // branches take their draws in this order, the one nearest the end first.
    for (int32_t k = h - 1; k >= 0; --k) {
      BoltPoint& p = list[size_t(k)];
      // Starts at taper * f and grows by an equal step towards the start, at most to 1. With h =
      // 2, taper 0.5 and f = 1 the widths are 0.5 and 0.75.
      p.width = k == h - 1 ? taper * f : std::min(list[size_t(k) + 1].width + (1.0f - taper) * f / float(h), 1.0f);
      // Falls evenly from g at the first point to 0 at the last. A list has at least two points,
      // so the divisor is not zero.
      p.ramp = g * float(h - 1 - k) / float(h - 1);
      // The first slot with this index is taken. Another slot on the same point is not grown and
      // draws nothing, nor do the slots below it.
      auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& x) { return x.index == k; });
      if (slot == slots.end()) continue;
      // Branches aim at the target e of their list, not at its last point, which lies short of it.
      const Vec3 d = e - p.position;
      // The side is drawn before the length factor, which lies between 0.5 and 1. Separate
      // statements fix that order.
      const float sign = (rand.Next() & 1) ? -1.0f : 1.0f;
      const float w = float(rand.Next()) / 32767.0f * 0.5f + 0.5f;
      // Turns d by the branch angle to the drawn side. The unit vector is scaled by the length of
      // d, so the turned direction is as long as d.
      const Vec3 direction = d * std::cos(angle) + across * (std::sin(angle) * sign * math::Length(d));
      // The branch starts with the width and ramp of its point and one pass less. Its whole
      // subtree takes its draws before the walk goes on to the next point.
      Build(p.position, p.position + direction * (branchLength * w), p.children, passes - 1, p.width, slot->children,
            p.ramp);
    }
  }

  plat::SeededRand rand;
  float displacement, branchLength, angle, taper;
};

// Walks both trees together; the path, such as bolt.5.0, names the point that differs. Lists of
// different lengths end this call before an index can run past the shorter one, and two empty
// lists end the recursion.
void ExpectSameTree(const BoltList& grown, const BoltList& literal, const std::string& where) {
  ASSERT_EQ(grown.size(), literal.size()) << where;
  for (size_t k = 0; k < grown.size(); ++k) {
    const BoltPoint &a = grown[k], &b = literal[k];
    const std::string at = where + "." + std::to_string(k);
    EXPECT_NEAR(a.position.x, b.position.x, 1e-2f) << at;
    EXPECT_NEAR(a.position.y, b.position.y, 1e-2f) << at;
    EXPECT_NEAR(a.width, b.width, 1e-5f) << at;
    EXPECT_NEAR(a.ramp, b.ramp, 1e-5f) << at;
    ExpectSameTree(a.children, b.children, at);
  }
}

TEST_F(LightningTest, ASeededBoltIsTheTreeItsGrowingStepsGive) {
  const struct {
    uint32_t seed, iterations, b, n, m;
    uint32_t displacement, length, angle, taper;
    Vec3 start, end;
  } cases[] = {
      {1234, 3, 2, 0, 0, 50, 50, 50, 50, Vec3(100, 540, 0), Vec3(1800, 540, 0)},
      {7, 4, 3, 2, 2, 50, 50, 50, 50, Vec3(100, 540, 0), Vec3(1800, 540, 0)},
      {99, 5, 4, 3, 5, 80, 120, 30, 20, Vec3(200, 900, 0), Vec3(1500, 150, 0)},   // slanting
      {5, 3, 6, 6, 9, 40, 90, 70, 0, Vec3(1700, 100, 0), Vec3(300, 800, 0)},      // slots sharing points
      {31337, 6, 2, 1, 3, 120, 60, 100, 100, Vec3(960, 50, 0), Vec3(960, 1000, 0)},  // pointed ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    lightning.Seed().Store(c.seed);
    Shape(c.iterations, c.b, c.n, c.m);
    lightning.Displacement().SetValue(c.displacement);
    lightning.BranchLength().SetValue(c.length);
    lightning.BranchAngle().SetValue(c.angle);
    lightning.Taper().SetValue(c.taper);
    lightning.StartPoint().Store(c.start);
    lightning.EndPoint().Store(c.end);
    auto object = Running();
    // Both sides start from the same seed and the same document values, but share none of the
    // growing code.
    const BoltList literal = LiteralBolt(lightning).Grow(lightning);
    ExpectSameTree(Bolted(*object).Bolt(), literal, "bolt");
    // Keeps a case from passing on the main bolt alone.
    EXPECT_GT(ListSizes(literal).size(), 1u) << "branches grown";
  }
}

TEST_F(LightningTest, TheEndTipReachesSevenTenthsOfItsWidthPastTheLastPoint) {
  lightning.Iterations().Store(1);
  lightning.Displacement().SetValue(50u);
  auto object = Running();
  const BoltList& bolt = Bolted(*object).Bolt();
  ASSERT_EQ(bolt.size(), 4u);
  const BoltPoint &j = bolt[2], &k = bolt[3];
  // The texture aspect of 0.25 turns the reach of 0.7 widths into a span of 0.175 in u, whatever
  // the width is.
  const float w = 8.0f * k.width;
  const Vec3 along = math::Normalize(k.position - j.position);
  const Vec3 side = Vec3(-along.y, along.x, 0.0f) * (w / 2.0f);
  const Vec3 end = k.position + along * (0.7f * w);
  // Layer 0: the start tip, core 0, then the end tip.
  const QuadVertices tip = LayerQuad(*object, 0, 2);
  ExpectCorners(tip, {k.position + side, k.position - side, end + side, end - side}, 1e-3f);
  // Where the texture starts along the tip is taken from the quad itself; only the span from there
  // is checked.
  const float u = tip[0].u;
  ExpectUvs(tip, {{u, 1}, {u, 0}, {u + 0.7f * 0.25f, 1}, {u + 0.7f * 0.25f, 0}});
}

TEST_F(LightningTest, ASeededBoltLeavesTheThreadsSequenceAlone) {
  Seeded(4, 3, 2, 2);
  // The first number after seed 77 is noted, the sequence is restarted, and the bolt is run in
  // between. Getting the same number again means that growing it drew nothing from the thread.
  plat::SRand(77);
  const int without = plat::Rand();
  plat::SRand(77);
  auto object = Running();
  EXPECT_EQ(plat::Rand(), without);

  // Unseeded, the thread's sequence decides.
  lightning.RandomFlag().Store(1);
  plat::SRand(1);
  auto first = Running();
  plat::SRand(2);
  auto second = Running();
  EXPECT_NE(LayerBytes(*first, 0), LayerBytes(*second, 0));
}

// At angle 0 a branch points straight at its target, and at length 100 it covers 0.5 to 1 times
// the way there. No point may therefore leave the stretch from 100 to 1800.
TEST_F(LightningTest, WithoutDisplacementOrAngleEveryBranchLiesOnTheLine) {
  Seeded(4, 3, 2, 2);
  lightning.Displacement().SetValue(0u);
  lightning.BranchAngle().SetValue(0u);
  lightning.BranchLength().SetValue(100u);
  auto object = Running();
  int lists = 0;
  EachList(Bolted(*object).Bolt(), [&](const BoltList& l) {
    ++lists;
    for (const BoltPoint& p : l) {
      EXPECT_NEAR(p.position.y, 540.0f, 1e-3f);
      EXPECT_GE(p.position.x, 100.0f - 1e-3f);
      EXPECT_LE(p.position.x, 1800.0f + 1e-3f);
    }
  });
  // Without this the bounds could hold just because no branch had grown.
  EXPECT_GT(lists, 1);
}

// What any document can make of a bolt.
TEST_F(LightningTest, WhatADocumentGrowsIsBounded) {
  // Sets the shape, taper and bolt width again before each change, so that what one comparison
  // alters does not carry over into the next.
  auto bytesOf = [&](const std::function<void()>& setUp) {
    Seeded(3, 3, 2, 2);
    lightning.Taper().SetValue(50u);
    lightning.BoltWidth().Store(8);
    setUp();
    auto object = Running();
    return AllLayerBytes(*object);
  };
  // Looks at positions and texture coordinates, where a division by a zero length or width would
  // show as infinity or no number.
  auto finite = [](ZQ_ParticlesObj& object) {
    for (int32_t l = 0; l < 3; ++l)
      for (int32_t i = 0; i < object.Count(l); ++i)
        for (const DX_V::PCT& v : LayerQuad(object, l, i))
          if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) return false;
    return true;
  };
  {
    SCOPED_TRACE("iterations 99 acts as 12");
    Seeded(99, 0, 0, 0);
    auto object = Running();
    // 2 to the power 13 points for twelve passes, hence 8191 segments and, with the two tips, 8193
    // quads in layer 0.
    EXPECT_EQ(Bolted(*object).Bolt().size(), 8192u);
    ExpectCounts(*object, 8193, 8191, 2);
    const std::vector<uint8_t> capped = AllLayerBytes(*object);
    Seeded(12, 0, 0, 0);
    EXPECT_EQ(AllLayerBytes(*Running()), capped);
  }
  {
    SCOPED_TRACE("every branch count 100000");
    Seeded(12, 100000, 100000, 100000);
    auto object = Running();
    EXPECT_LE(object->Count(0), BoltGrower::kMaxQuads);
    // 8193 is what the main bolt takes by itself in the case above, so a larger count means that
    // branches were added.
    EXPECT_GT(object->Count(0), 8193) << "branches grow as far as the budget";
    EXPECT_EQ(object->Count(0), Bolted(*object).Counts().Layer0()) << "every quad written is counted";
    EXPECT_TRUE(finite(*object));
  }
  {
    SCOPED_TRACE("start = end, bolt width 0");
    Seeded(4, 3, 2, 2);
    // With no distance between the points there is no direction to build strips and branches on,
    // and with width 0 nothing to scale the tips' texture by. Quads still have to come out, with
    // finite values.
    lightning.EndPoint().Store(lightning.StartPoint().Value());
    lightning.BoltWidth().Store(0);
    auto object = Running();
    EXPECT_GT(object->Count(0), 0);
    EXPECT_TRUE(finite(*object));
  }
  // Twigs hang on sub-branches, so without any they must not even draw a random number: one extra
  // draw would shift the whole bolt and change the bytes.
  EXPECT_EQ(bytesOf([&] { lightning.Twigs().Store(5), lightning.SubBranches().Store(0); }),
            bytesOf([&] { lightning.Twigs().Store(0), lightning.SubBranches().Store(0); }))
      << "twigs without sub-branches";
  EXPECT_EQ(bytesOf([&] { Shape(3, 0, 5, 5); }), bytesOf([&] { Shape(3, 0, 0, 0); })) << "nothing without branches";
  // Taken literally, 150 would give an end width of 1 - 1.5 = -0.5.
  EXPECT_EQ(bytesOf([&] { lightning.Taper().SetValue(150u); }), bytesOf([&] { lightning.Taper().SetValue(100u); }))
      << "a taper past 100 as 100";

  Seeded(4, 3, 2, 2);
  // A taper of 100 leaves a factor of 0, so the last width of any list is exactly 0, whatever
  // width it started from.
  lightning.Taper().SetValue(100u);
  auto pointed = Running();
  EachList(Bolted(*pointed).Bolt(), [](const BoltList& l) { EXPECT_EQ(l.back().width, 0.0f); });
  // A taper of 0 leaves a factor of 1 and no step between points, so a branch keeps the width of
  // the point it grows from over its whole length.
  lightning.Taper().SetValue(0u);
  auto even = Running();
  std::function<void(const BoltList&)> keep = [&](const BoltList& l) {
    for (const BoltPoint& p : l) {
      for (const BoltPoint& c : p.children) EXPECT_EQ(c.width, p.width);
      if (!p.children.empty()) keep(p.children);
    }
  };
  keep(Bolted(*even).Bolt());
}

TEST_F(LightningTest, TheTimeLineSetsTheBrightness) {
  auto object = Running();
  ZQ_LightningGN& run = Bolted(*object);
  TestTimeLine& line = InstallTestTimeLine(run.Timing(), 0.5f, TPX_Timing::kFadingOut);
  // The noise takes milliseconds: 0.1234 seconds are the 123.4 of the next line.
  run.SetLastTime(0.1234);
  const double noise = OctaveNoise1D(4, 123.4, 75.0, 0.5);
  const struct {
    int32_t state;
    float value;
    unsigned flicker;
    float ramp;
    double want;
  } cases[] = {
      {TPX_Timing::kFadingOut, 0.5f, 0, 0.5f, 0.25},
      {TPX_Timing::kFadingIn, 0.5f, 0, 0.6f, 1.0},
      {TPX_Timing::kFadingIn, 0.5f, 0, 0.3f, 0.402},
      {TPX_Timing::kOn, 0.5f, 0, 0.5f, 1.0},
      {TPX_Timing::kOn, 0.5f, 100, 0.5f, 1.0 - (noise + 1.0) * 0.5},
      {TPX_Timing::kOff, 0.3f, 100, 0.5f, 0.3},
  };
  // Fading out multiplies the line's value by the ramp, 0.5 * 0.5 = 0.25. Fading in lights the
  // start first: at the same value, ramp 0.6 is already full and ramp 0.3 is not. Flicker takes
  // its share off while the line is on; while it is off the value passes through unchanged, even
  // at flicker 100.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << ", ramp " << c.ramp);
    line.SetState(c.state);
    line.SetValue(c.value);
    run.Flicker().SetValue(c.flicker);
    EXPECT_NEAR(run.Intensity(c.ramp), c.want, 1e-6);
  }
  // Fading in at 0.5: the end of the bolt (ramp 0) falls below nothing.
  line.SetState(TPX_Timing::kFadingIn);
  // The last case above left the flicker at 100, which would keep the start from reaching a full
  // 255.
  run.Flicker().SetValue(0u);
  object->Update(0.2);
  EXPECT_EQ(LayerQuad(*object, 2, 0)[0].diffuse >> 24, 255u) << "the start is lit";
  EXPECT_EQ(LayerQuad(*object, 2, 1)[0].diffuse >> 24, 0u) << "the end is dark";
}

TEST_F(LightningTest, EachOnPeriodGrowsOneBolt) {
  // With random bolts each growth moves the second point, which is how the loop below notices one.
  Seeded(3, 2, 1, 1);
  lightning.RandomFlag().Store(1);
  plat::SRand(9);
  auto object = RenderObjectOf(lightning);
  ZQ_LightningGN& run = Bolted(*object);
  TestTimeLine& line = InstallTestTimeLine(run.Timing());
  // State 1 is off, in frames 3, 4 and 8. Changes between the other states, such as 0 to 3 in
  // frame 2, stay within one period and must not grow a new bolt.
  const int32_t states[] = {0, 0, 3, 1, 1, 2, 0, 0, 1, 0};
  std::vector<int> grown;
  std::vector<uint8_t> before;
  for (int f = 0; f < int(std::size(states)); ++f) {
    line.SetState(states[f]);
    // A copy, since Update may replace the list it comes from.
    const Vec3 was = run.Bolt()[1].position;
    object->Update(0.05 * (f + 1));
    if (!(run.Bolt()[1].position == was)) grown.push_back(f);
    // The bolt stays armed through a period and is disarmed by an off frame, which lets the next
    // frame that is not off grow again.
    EXPECT_EQ(run.Armed(), states[f] != TPX_Timing::kOff);
  }
  EXPECT_EQ(grown, (std::vector<int>{0, 5, 9})) << "the first frame of each period that is not off";

  // Seeded, two on-periods show the same bolt.
  lightning.RandomFlag().Store(0);
  auto seeded = RenderObjectOf(lightning);
  TestTimeLine& seededLine = InstallTestTimeLine(Bolted(*seeded).Timing());
  seeded->Update(0.1);
  const std::vector<uint8_t> first = LayerBytes(*seeded, 0);
  // One off frame ends the period, so the frame after it grows the bolt anew from the same seed.
  seededLine.SetState(TPX_Timing::kOff);
  seeded->Update(0.2);
  seededLine.SetState(TPX_Timing::kOn);
  seeded->Update(0.3);
  EXPECT_EQ(LayerBytes(*seeded, 0), first);
}

TEST_F(LightningTest, ItAsksForTheBackgroundWheneverItDraws) {
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    lightning.BlendMode().Store(mode);
    auto object = Running();
    EXPECT_EQ(object->NeedsBackground(), 1);
    // A disabled object draws nothing and so has no use for the background.
    object->SetEnabled(false);
    EXPECT_EQ(object->NeedsBackground(), 0);
  }
  const struct {
    const char* name;
    std::function<void()> take;
  } missing[] = {
      {"without texture set 0", [&] { lightning.ImageLinks().clear(); }},
      {"with a texture of no width",
       [&] { lightning.ImageLinks() = {SizedPicture(scope.manager, {u"flat.png", 1}, {texture}, 0, 16)}; }},
  };
  for (const auto& m : missing) {
    SCOPED_TRACE(m.name);
    m.take();
    auto object = Running();
    EXPECT_EQ(object->NeedsBackground(), 0);
    ExpectCounts(*object, 0, 0, 0);
    // Drops what building and updating recorded, so that the check below sees the calls of Draw
    // alone.
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_TRUE(device.Calls().empty());
  }
}

TEST_F(LightningTest, WithoutAnyEffectItDrawsNothing) {
  // Neither the document's link (none) nor ours can be had.
  scope.manager.GetRawRecords(FileLinkKey{u"common_res.dll", ZQ_LightningGN::kEffectId}).clear();
  auto object = Running();
  // Its picture is in order here, so the missing effect is the one reason for drawing nothing.
  EXPECT_FALSE(Bolted(*object).Effect());
  EXPECT_EQ(object->NeedsBackground(), 0);
  device.ClearRecords();
  int32_t users = 1;
  object->Render(layer, &users);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(LightningTest, DrawsTheCoreThenTheGlowsThenTheComposite) {
  Seeded(3, 2, 0, 0);
  auto object = Running();
  ExpectMaxGlowRenders(*object, texture, ZQ_LightningGN::kEffectId, [&] {
    // Pushed and cleared before the core, cleared again before the glows,
    // popped before the composite.
    ASSERT_EQ(layer.events.size(), 2u);
    EXPECT_EQ(layer.events[0].what, "Push(640, 360, " + std::to_string(kPictureCapture) + ")");
    EXPECT_EQ(layer.events[1].what, "Pop");
    // Each search starts from the call found before it, so finding them all proves their order:
    // clear, core, clear, glows. The search after the core starts one further on, and the one for
    // the composite likewise, so that no draw is found twice.
    const size_t firstClear = FindCall("Clear(1, 0x0, 1.000000)", layer.events[0].call);
    const size_t core = FindCall("DrawIndexedPrimitive(", firstClear);
    const size_t secondClear = FindCall("Clear(1, 0x0, 1.000000)", core + 1);
    const size_t glows = FindCall("DrawIndexedPrimitive(", secondClear);
    EXPECT_LT(glows, layer.events[1].call);
    EXPECT_LT(layer.events[1].call, FindCall("DrawIndexedPrimitive(", glows + 1)) << "the composite after the pop";
  });
}

}  // namespace
