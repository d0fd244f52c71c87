/*
 * Checks the platform layer's random numbers, GUIDs, text conversion and row-vector math against
 * fixed values and round trips. The generator behind plat::Rand() is kept per thread and outlives
 * a single test, so each test that checks its draws on the test thread calls SRand first.
 * SeededRand and ReserveRand are held to that same sequence, and GUID creation is checked to leave
 * it alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/guid.h"
#include "platform/math.h"
#include "platform/random.h"
#include "platform/text.h"

TEST(Random, FirstDrawsOfSeedOne) {
  plat::SRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int e : expected) EXPECT_EQ(plat::Rand(), e);
}

TEST(Random, UnseededThreadStartsAsSeedOneAndThreadsAreIndependent) {
  plat::SRand(7);
  plat::Rand();
  int first = -1;
  // A new thread begins at seed one's first draw, though this thread was seeded with 7 and has
  // drawn once. join() orders the write to first before the read below.
  std::thread([&] { first = plat::Rand(); }).join();
  EXPECT_EQ(first, 41);
}

TEST(Random, ASeededGeneratorReplaysTheThreadsSequenceWithoutTouchingIt) {
  for (unsigned seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    plat::SRand(seed);
    int expected[64];
    for (int& e : expected) e = plat::Rand();

    plat::SRand(7);
    plat::SeededRand own(seed);
    for (int e : expected) ASSERT_EQ(own.Next(), e) << seed;
    EXPECT_EQ(plat::Rand(), 61) << seed;  // seed 7's first draw: the thread's state was not advanced
  }
  EXPECT_EQ(plat::SeededRand().Next(), 41);
}

TEST(Random, ReservedDrawsComeLaterInOrderAndTheThreadGoesOnAfterThem) {
  // With count 5, expected holds eight draws: reserved must give indices 0 to 4 and the thread 5
  // to 7. The thread draws before reserved does, so reserving alone has to move it on.
  for (uint64_t count : {uint64_t(0), uint64_t(1), uint64_t(5), uint64_t(1000), uint64_t(65537)}) {
    plat::SRand(3);
    std::vector<int> expected;
    for (uint64_t i = 0; i < count + 3; ++i) expected.push_back(plat::Rand());

    plat::SRand(3);
    plat::SeededRand reserved = plat::ReserveRand(count);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plat::Rand(), expected[count + uint64_t(i)]) << count;
    for (uint64_t i = 0; i < count; ++i) ASSERT_EQ(reserved.Next(), expected[i]) << count << " " << i;
  }
}

TEST(Guid, TextRoundTripUpperCase) {
  const std::u16string text = u"{0123ABCD-4567-89EF-0A1B-2C3D4E5F6071}";
  auto g = plat::Guid::Parse(text);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->data1, 0x0123ABCDu);
  EXPECT_EQ(g->data2, 0x4567);
  EXPECT_EQ(g->data3, 0x89EF);
  // The bytes follow the text: group 0A1B fills data4[0] and data4[1], the last group data4[2] to
  // data4[7].
  EXPECT_EQ(g->data4[0], 0x0A);
  EXPECT_EQ(g->data4[1], 0x1B);
  EXPECT_EQ(g->data4[7], 0x71);
  EXPECT_EQ(g->ToString(), text);
  EXPECT_EQ(plat::Guid::Parse(u"{0123abcd-4567-89ef-0a1b-2c3d4e5f6071}"), g);
}

TEST(Guid, MalformedTextIsRefused) {
  // In order: empty, no braces, a digit short, a digit over, a wrong separator, and G, which is no
  // hex digit.
  const char16_t* bad[] = {
      u"",
      u"0123ABCD-4567-89EF-0A1B-2C3D4E5F6071",
      u"{0123ABCD-4567-89EF-0A1B-2C3D4E5F607}",
      u"{0123ABCD-4567-89EF-0A1B-2C3D4E5F60711}",
      u"{0123ABCD_4567-89EF-0A1B-2C3D4E5F6071}",
      u"{0123ABCG-4567-89EF-0A1B-2C3D4E5F6071}",
  };
  for (const char16_t* t : bad) EXPECT_FALSE(plat::Guid::Parse(t)) << plat::ToUtf8(t);
}

TEST(Guid, CreateGivesDistinctGuidsWithoutTouchingTheSceneGenerator) {
  plat::SRand(1);
  std::set<plat::Guid> seen;
  for (int i = 0; i < 100; ++i) seen.insert(plat::Guid::Create());
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(plat::Rand(), 41);
}

TEST(Guid, RepeatableFromASeedGivesTheSameDistinctVersionFourSequence) {
  // Leaves the program's GUIDs repeatable: distinct still, as the test above wants.
  const auto draw = [](uint64_t seed) {
    plat::Guid::RepeatableFrom(seed);
    std::vector<plat::Guid> v;
    for (int i = 0; i < 64; ++i) v.push_back(plat::Guid::Create());
    return v;
  };
  const std::vector<plat::Guid> a = draw(2);
  EXPECT_EQ(draw(2), a);
  EXPECT_NE(draw(3), a);
  EXPECT_EQ(std::set<plat::Guid>(a.begin(), a.end()).size(), a.size());
  for (const plat::Guid& g : a) {
    // The top four bits of data3 are the version; the top two of data4[0] are the variant, binary
    // 10, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.data3 >> 12, 4);
    EXPECT_EQ(g.data4[0] >> 6, 2);
  }
}

TEST(Text, Utf8RoundTripIncludingSurrogatePairs) {
  // U+1F41F takes two UTF-16 units, D83D DC1F, which UTF-8 writes as one four-byte sequence.
  const std::u16string s = u"Fisch \u00e4\u20ac \U0001F41F";
  EXPECT_EQ(plat::FromUtf8(plat::ToUtf8(s)), s);
  EXPECT_EQ(plat::ToUtf8(u"\u00e4"), "\xC3\xA4");
  // A lone surrogate and a broken sequence become replacement characters.
  EXPECT_EQ(plat::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(plat::FromUtf8("a\xC3"), u"a\uFFFD");
  // A three-byte sequence cut after two bytes gives one replacement character for each byte, not
  // one for the whole.
  EXPECT_EQ(plat::FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
}

TEST(Math, RowVectorConventionAndInverse) {
  using namespace math;
  // Translation then rotation: A * B applies A first.
  Matrix m = Translation(1, 0, 0) * RotationZ(kPi / 2);
  // The origin moves to (1, 0, 0) and a quarter turn takes it to (0, 1, 0); the other order would
  // leave it at (1, 0, 0).
  Vec3 p = TransformCoord(Vec3(0, 0, 0), m);
  EXPECT_NEAR(p.x, 0.0f, 1e-6);
  EXPECT_NEAR(p.y, 1.0f, 1e-6);
  Matrix inv = Inverse(m);
  Vec3 q = TransformCoord(p, inv);
  EXPECT_NEAR(q.x, 0.0f, 1e-6);
  EXPECT_NEAR(q.y, 0.0f, 1e-6);
  // A zero scale has no inverse and yields the identity; a zero vector stays zero instead of
  // dividing by its length.
  EXPECT_EQ(Inverse(Scaling(0, 1, 1)), Matrix::Identity());
  EXPECT_EQ(Normalize(Vec3(0, 0, 0)), Vec3(0, 0, 0));
}

TEST(Math, OrthoOffCenterMapsTheBoxToClipSpaceInBothHandednesses) {
  using namespace math;
  // Corners of the box go to (-1, -1) and (1, 1); near to depth 0, far to 1.
  const Matrix lh = OrthoOffCenterLH(-4, 4, -3, 3, -1, 2000);
  const Matrix rh = OrthoOffCenterRH(-4, 4, -3, 3, -1, 2000);
  struct Case { const Matrix* m; Vec3 in; Vec3 out; };
  // The right-handed view looks down -z, so its near plane at distance -1 lies at z = 1 and its
  // far plane at z = -2000.
  const Case cases[] = {
      {&lh, {-4, -3, -1}, {-1, -1, 0}}, {&lh, {4, 3, 2000}, {1, 1, 1}},
      {&rh, {-4, -3, 1}, {-1, -1, 0}},  {&rh, {4, 3, -2000}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    const Vec3 p = TransformCoord(c.in, *c.m);
    EXPECT_NEAR(p.x, c.out.x, 1e-6);
    EXPECT_NEAR(p.y, c.out.y, 1e-6);
    EXPECT_NEAR(p.z, c.out.z, 1e-5);
  }
}
