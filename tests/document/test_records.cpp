// Record framing, class registries and damaged documents, on a small family
// of test classes (the real families register themselves elsewhere).
#include <gtest/gtest.h>

#include "document/class_registry.h"
#include "document/safe_ptr.h"
#include "document/zq_error.h"
#include "tests/document/archive_test_util.h"

namespace {

class TestItem : public ZQ_IOF_Item {
 public:
  virtual std::u16string ClassName() const = 0;
};

// A function-local static is built on first use, so registration and lookup share one registry
// whatever the initialization order.
ReaderIIRegistry<TestItem>& TestRegistry() {
  static ReaderIIRegistry<TestItem> registry;
  return registry;
}

// The current layout is version 2: class name, version, value, blob. Save writes the name and
// version itself, while LoadFields starts after them and is given the version.
class TestLeaf : public TestItem {
 public:
  static constexpr std::u16string_view kName = u"TPX_TestLeaf";
  std::u16string ClassName() const override { return std::u16string(kName); }
  bool Save(ArchiveHolder& ar) const override {
    ar->WriteWString(ClassName());
    ar->WriteULong(2);
    ar->WriteInt(value);
    ar->WriteBlob(blob);
    return true;
  }
  void LoadFields(ArchiveHolder& ar, uint32_t version) {
    ar->ReadInt(value);
    if (version >= 2) ar->ReadBlob(blob);  // version 1 had no blob
  }
  int32_t value = 0;
  NamedBlob blob;
};

// Nests whole records, each with its own name and version, so reading a group goes back through
// the registry for each child and a group may contain groups.
class TestGroup : public TestItem {
 public:
  static constexpr std::u16string_view kName = u"TPX_TestGroup";
  std::u16string ClassName() const override { return std::u16string(kName); }
  bool Save(ArchiveHolder& ar) const override {
    ar->WriteWString(ClassName());
    ar->WriteULong(1);
    ar->WriteWString(name);
    ar->WriteULong(static_cast<uint32_t>(children.size()));
    for (const auto& c : children) c->Save(ar);
    ar.WriteGlyphLinkMap(glyphs);
    return true;
  }
  void LoadFields(ArchiveHolder& ar, uint32_t) {
    ar->ReadWString(name);
    // The least size of a record lets a count be checked against the bytes left, so a damaged
    // count fails here and not after a huge loop.
    uint32_t n = ar.ReadCount(kMinRecordBytes);
    for (uint32_t i = 0; i < n; ++i)
      children.emplace_back(ReadPolymorphicRecord(ar, TestRegistry()));
    ar.ReadGlyphLinkMap(glyphs);
  }
  tpx_string name;
  std::vector<ZQ_SafePtr<TestItem>> children;
  std::map<uint16_t, FileLinkKey> glyphs;
};

// May be called repeatedly: SetUp runs it before each test of the fixture, and RegisterOnce adds a
// class just the first time.
void RegisterTestClasses() {
  RegisterOnce<TestLeaf, ReaderIIRegistry<TestItem>, IOF_Virtual_ReaderT_II<TestLeaf, TestItem>>(
      TestRegistry(), TestLeaf::kName);
  RegisterOnce<TestGroup, ReaderIIRegistry<TestItem>, IOF_Virtual_ReaderT_II<TestGroup, TestItem>>(
      TestRegistry(), TestGroup::kName);
}

// The buffer and archive end with this call, so the returned item must not refer to them.
std::unique_ptr<TestItem> ReadItem(const std::vector<uint8_t>& bytes) {
  ResourceBuffer buffer(bytes.data(), bytes.size());
  ArchiveHolder ar = MakeReadingArchive(buffer);
  return ReadPolymorphicRecord(ar, TestRegistry());
}

// The sample fills every kind of field: a negative value, a blob with eight bytes, a nested group
// with no children and one glyph link. The truncation test depends on this variety, since each
// field is a place to cut.
std::vector<uint8_t> SampleDocument() {
  TestGroup g;
  g.name = u"Slide 0";
  auto leaf = std::make_unique<TestLeaf>();
  leaf->value = -3;
  leaf->blob = NamedBlob(u"fish.png");
  const uint8_t px[] = {1, 2, 3, 4, 5, 6, 7, 8};
  leaf->blob.SetData(px, sizeof px);
  g.children.emplace_back(std::move(leaf));
  auto inner = std::make_unique<TestGroup>();
  inner->name = u"inner";
  g.children.emplace_back(std::move(inner));
  g.glyphs[u'a'] = {u"common_res.dll", 300};
  WriteBuffer out;
  ArchiveHolder w = MakeWritingArchive(out);
  g.Save(w);
  return out.Take();
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

TEST_F(Records, WrittenRecordsReadBackThroughTheRegistry) {
  auto item = ReadItem(SampleDocument());
  auto* g = dynamic_cast<TestGroup*>(item.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, u"Slide 0");
  ASSERT_EQ(g->children.size(), 2u);
  auto* leaf = dynamic_cast<TestLeaf*>(g->children[0].Get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->value, -3);
  EXPECT_EQ(leaf->blob.Name(), u"fish.png");
  EXPECT_EQ(leaf->blob.Size(), 8u);
  EXPECT_NE(dynamic_cast<TestGroup*>(g->children[1].Get()), nullptr);
  EXPECT_EQ(g->glyphs.at(u'a').id, 300);
}

TEST_F(Records, OlderVersionUsesItsOwnLayout) {
  // The record ends right after the value 9. Reading it with the version 2 layout would look for a
  // blob where no bytes are left and throw.
  auto item = ReadItem(Bytes().Str(u"TPX_TestLeaf").U32(1).U32(9).Data());
  auto* leaf = dynamic_cast<TestLeaf*>(item.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->value, 9);
  EXPECT_EQ(leaf->blob.Size(), 0u);
}

TEST_F(Records, LookupIsExactAndRegistrationHappensOnce) {
  // Names must match exactly: another letter case or a trailing space finds nothing.
  EXPECT_NE(TestRegistry().Find(u"TPX_TestLeaf"), nullptr);
  EXPECT_EQ(TestRegistry().Find(u"TPX_Testleaf"), nullptr);
  EXPECT_EQ(TestRegistry().Find(u"TPX_TestLeaf "), nullptr);
  size_t before = TestRegistry().Size();
  RegisterTestClasses();
  EXPECT_EQ(TestRegistry().Size(), before);
}

TEST_F(Records, UnknownClassFailsTheOpeningNamingTheClass) {
  try {
    ReadItem(Bytes().Str(u"TPX_Testleaf").U32(1).U32(9).Data());
    FAIL() << "no error";
  } catch (const ZQ_Error& e) {
    // rfind with position 0 returns 0 just when the message begins with the general text; the
    // class name may follow anywhere.
    EXPECT_EQ(e.Message().rfind(kWrongFileFormat, 0), 0u);
    EXPECT_NE(e.Message().find(u"TPX_Testleaf"), std::u16string::npos);
  }
}

TEST_F(Records, EveryTruncationFailsCleanly) {
  const std::vector<uint8_t> doc = SampleDocument();
  // The whole document has to read first, or every cut could fail for a reason unrelated to its
  // length.
  ASSERT_NO_THROW(ReadItem(doc));
  // Starts at 0, the empty document, and stops one byte short of the whole. The glyph map comes
  // last, so even the longest cut lacks part of a field.
  for (size_t cut = 0; cut < doc.size(); ++cut) {
    std::vector<uint8_t> part(doc.begin(), doc.begin() + cut);
    EXPECT_THROW(ReadItem(part), ZQ_Error) << "cut at " << cut;
  }
}

TEST_F(Records, HugeCountsAndLengthsFailBeforeAllocating) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each case announces far more than the bytes that follow. The class name, for instance, claims
  // 200 units, or 400 bytes, and has none. 0xFFFE is still a 16-bit length, while 0xFFFF passes on
  // to the 32-bit one, so both paths are tried.
  const std::vector<Case> cases = {
      {"child count", Bytes().Str(u"TPX_TestGroup").U32(1).Str(u"g").U32(0xFFFFFFFF).Data()},
      {"blob size", Bytes().Str(u"TPX_TestLeaf").U32(2).U32(1).U32(0xFFFFFFF0).Data()},
      {"string length 32",
       Bytes().Str(u"TPX_TestGroup").U32(1).U8(0xFF).U8(0xFE).U8(0xFF).U8(0xFF).U16(0xFFFF)
           .U32(0x7FFFFFFF).Data()},
      {"string length 16",
       Bytes().Str(u"TPX_TestGroup").U32(1).U8(0xFF).U8(0xFE).U8(0xFF).U8(0xFF).U16(0xFFFE).Data()},
      {"glyph count",
       Bytes().Str(u"TPX_TestGroup").U32(1).Str(u"g").U32(0).U32(0x40000000).Data()},
      {"class name length", Bytes().U8(0xFF).U8(0xFE).U8(0xFF).U8(200).Data()},
  };
  for (const Case& c : cases) EXPECT_THROW(ReadItem(c.bytes), ZQ_Error) << c.what;
}

TEST(SafePtr, CountsAndSelfAssignment) {
  // Static because a local struct cannot use the automatic variables of the enclosing function.
  static int destroyed = 0;
  struct Probe {
    ~Probe() { ++destroyed; }
  };
  {
    // No Probe exists in this block: pointers copied from an empty one still share a count, which
    // reaches 3. Self-assignment must leave it there, and Release takes c out, giving 2 for the
    // others and 0 for c.
    ZQ_SafePtr<Probe> a;
    ZQ_SafePtr<Probe> b = a;
    ZQ_SafePtr<Probe> c(b);
    EXPECT_EQ(a.Count(), 3);
    a = a;
    EXPECT_EQ(a.Count(), 3);
    c.Release();
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(c.Count(), 0);
  }
  {
    ZQ_SafePtr<Probe> p = MakeSafe<Probe>();
    ZQ_SafePtr<Probe> q;
    q = p;
    EXPECT_EQ(q.Count(), 2);
    // q still holds the object, so nothing is destroyed until q leaves the block. The total of 1
    // afterwards rules out both a leak and a double delete.
    p.Release();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
