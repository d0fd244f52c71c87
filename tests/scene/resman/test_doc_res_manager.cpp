// The document resource manager: its record at every version, the table
// rules (first duplicate kept, table 1 over table 3, durations only for
// animations), hostile counts, the save side, device loss and reset, the
// per-thread slot and the scene settings.
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "scene/resman/doc_res_manager.h"
#include "document/zq_error.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/log.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"
#include "tests/document/archive_test_util.h"
#include "tests/document/res_test_util.h"

namespace {

using namespace res_test;

// Written straight after a record. A reader that stops early or runs past the end gets some other
// value here, or leaves bytes in the buffer.
constexpr uint32_t kSentinel = 0xFEEDBEEF;
const plat::Guid kGuid = *plat::Guid::Parse(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

// Copies the bits of the float with memcpy, because reading them through a uint32_t pointer would
// break the aliasing rules.
Bytes& F32(Bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return b.U32(u);
}
// The layout of one stored resource: id, module name, byte count, bytes, name. Tables 1 and 3 use
// it, and so does the packed texture set further down.
Bytes& Blob(Bytes& b, uint32_t id, const std::u16string& module, const std::vector<uint8_t>& bytes,
            const std::u16string& name) {
  return b.U32(id).Str(module).U32(uint32_t(bytes.size())).Raw(bytes).Str(name);
}

const std::vector<uint8_t>& SkyPng() {
  static const auto png = Png(8, 4);
  return png;
}
const std::vector<uint8_t>& SparkPng() {
  static const auto png = Png(2, 2, 0xFFFFFFFF);
  return png;
}

// One entry in every table; the version decides which tables are written.
Bytes ManagerRecord(uint32_t version, bool guidImage = true) {
  // Versions 1, 2 and 3 return after tables 2, 3 and 4. Any other number, 0 and 7 included, falls
  // through and gets all five tables, which is what the version test expects the reader to do as
  // well.
  Bytes b;
  b.Str(u"ZQ_DocResManager").U32(version);
  b.U32(1).Str(u"C:\\sky.png").U64(77).U32(1);
  Blob(b, 0, u"", SkyPng(), u"sky.png");
  // Table 2 gives a duration to sky.png, which has a picture in table 1, and to spark.png, which
  // has its picture only in table 5.
  b.U32(2).Str(u"C:\\sky.png").U64(77).U32(1);
  F32(b, 0.5f);
  b.Str(u"C:\\spark.png").U64(5).U32(1);
  F32(b, 0.25f);
  if (version == 1) return b;
  b.U32(1).Str(u"fx.dll").U64(88).U32(1);
  Blob(b, 88, u"fx.dll", Text("compiled"), u"");
  if (version == 2) return b;
  // Without the image the table is still present, as a count of 0; leaving the count out would
  // shift table 5 into its place.
  if (guidImage)
    b.U32(1).Str(kGuid.ToString()).Str(u"glow").U8(1).U32(uint32_t(SkyPng().size())).Raw(SkyPng()).Str(u"g.png");
  else
    b.U32(0);
  if (version == 3) return b;
  // Table 5 holds the particle frames: the link key, a frame count, then for each frame its byte
  // size, bytes and duration among the fields.
  b.U32(1).Str(u"C:\\spark.png").U64(5).U32(1).U32(1).U32(uint32_t(SparkPng().size())).Raw(SparkPng());
  F32(b, 0.25f);
  return b;
}

class ManagerTest : public testing::Test {
 protected:
  // Reads the record, then the value after it.
  void Read(const Bytes& record, uint32_t* after = nullptr) {
    // Works on a copy, so the caller's record stays free of the sentinel. The bytes go into a
    // member and remain in place after Read returns.
    Bytes b = record;
    b.U32(kSentinel);
    bytes_ = b.Data();
    buffer_.SetMemory(bytes_.data(), bytes_.size());
    ArchiveHolder ar = MakeReadingArchive(buffer_);
    manager.LoadRecord(ar);
    uint32_t value = 0;
    ar->ReadULong(value);
    if (after) *after = value;
    EXPECT_EQ(buffer_.BytesLeft(), 0u);
  }

  // The order of these members matters. The device is made current before the manager exists, and
  // slot comes after manager, so on destruction the slot is released while the manager is still
  // alive.
  gfx::RecordingDevice device{64, 64};
  ScopedCurrentDevice current{&device};
  ModuleDir modules;
  ZQ_DocResManager manager;
  ScopedDocResManager slot{&manager};
  std::vector<uint8_t> bytes_;
  ResourceBuffer buffer_;
};

TEST_F(ManagerTest, EachVersionReadsItsTablesAndStopsExactlyAfterThem) {
  // The flags say whether tables 3, 4 and 5 are expected. Versions 0 and 7 expect the same as
  // version 4.
  struct Case {
    uint32_t version;
    bool raw, guid, frames;
  } cases[] = {{1, false, false, false}, {2, true, false, false}, {3, true, true, false},
               {4, true, true, true},    {0, true, true, true},    {7, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // A new manager for each version, put in the thread's slot in place of the fixture's, so
    // tables read for one version cannot satisfy the checks of the next.
    ZQ_DocResManager fresh;
    ScopedDocResManager s(&fresh);
    Bytes b = ManagerRecord(c.version);
    b.U32(kSentinel);
    ResourceBuffer buffer(b.Data().data(), b.Data().size());
    ArchiveHolder ar = MakeReadingArchive(buffer);
    fresh.LoadRecord(ar);
    uint32_t after = 0;
    ar->ReadULong(after);
    EXPECT_EQ(after, kSentinel);
    EXPECT_EQ(buffer.BytesLeft(), 0u);
    const DocResourceTables& t = fresh.Tables();
    // Nothing is decoded while the document loads.
    EXPECT_TRUE(t.textureSets.at({u"C:\\sky.png", 77}).textures.empty());
    EXPECT_TRUE(t.guidTextures.empty());
    EXPECT_TRUE(t.imageSources.empty());
    // The key fx.dll, 88 occurs only in table 3, so finding it in rawRecords shows that table 3 is
    // merged into the live table as well as kept for saving.
    EXPECT_EQ(t.rawRecords.count({u"fx.dll", 88}), c.raw ? 1u : 0u);
    EXPECT_EQ(t.rawRecordsToSave.size(), c.raw ? 1u : 0u);
    EXPECT_TRUE(t.guidImages.empty());
    // The first request decodes, once.
    TextureSet& sky = fresh.GetTextureSet(ZQ_ImageFileLink(FileLinkKey{u"C:\\sky.png", 77}));
    ASSERT_EQ(sky.textures.size(), 1u);
    EXPECT_TRUE(sky.textures.front());
    // The second request returns the same texture object, so the picture was not decoded again.
    EXPECT_EQ(fresh.GetTextureSet(ZQ_ImageFileLink(FileLinkKey{u"C:\\sky.png", 77})).textures.front(), sky.textures.front());
    // This call makes the texture, since guidTextures was still empty after loading. Versions 1
    // and 2 have no table 4, so there it returns null.
    EXPECT_EQ(fresh.GetGuidTexture(kGuid) != nullptr, c.guid);
    // Once its texture is made a picture is no longer waiting; for versions 1 and 2 the list was
    // empty from the start.
    EXPECT_TRUE(t.unmadeGuidPictures.empty());
    EXPECT_EQ(fresh.FrameRecords().count({u"C:\\spark.png", 5}), c.frames ? 1u : 0u);
    EXPECT_TRUE(fresh.FrameRecordsToSave().empty());
  }
}

TEST_F(ManagerTest, AnAnimationTakesTheLastPicturesSizeAndTheDurations) {
  // Three different sizes, so the size of the set shows which picture it was taken from: 30 by 15
  // is the last one.
  const std::vector<std::vector<uint8_t>> pictures = {Png(10, 10), Png(20, 10), Png(30, 15)};
  Bytes b;
  b.Str(u"ZQ_DocResManager").U32(1);
  b.U32(2).Str(u"anim.dll").U64(40).U32(3);
  for (const auto& p : pictures) Blob(b, 0, u"", p, u"frame.png");
  b.Str(u"single.dll").U64(41).U32(1);
  Blob(b, 0, u"", Png(4, 2), u"one.png");
  b.U32(2).Str(u"anim.dll").U64(40).U32(3);
  for (float d : {0.04f, 0.02f, 0.016f}) F32(b, d);
  // One picture but two durations, a mismatch that must leave the set without durations.
  b.Str(u"single.dll").U64(41).U32(2);
  for (float d : {0.1f, 0.2f}) F32(b, d);
  uint32_t after = 0;
  Read(b, &after);
  EXPECT_EQ(after, kSentinel);

  const TextureSet& anim = manager.GetTextureSet(ZQ_ImageFileLink(FileLinkKey{u"anim.dll", 40}));
  ASSERT_EQ(anim.textures.size(), 3u);
  for (const auto& t : anim.textures) EXPECT_TRUE(t);
  EXPECT_EQ(anim.width, 30u);
  EXPECT_EQ(anim.height, 15u);
  // Aspect is height over width: 15 / 30 = 0.5.
  EXPECT_FLOAT_EQ(anim.aspect, 0.5f);
  EXPECT_EQ(anim.durations, (std::vector<float>{0.04f, 0.02f, 0.016f}));
  // Decoding leaves the raw records in place, one for each picture.
  EXPECT_EQ(manager.Tables().rawRecords.at({u"anim.dll", 40}).size(), 3u);

  const TextureSet& single = manager.GetTextureSet(ZQ_ImageFileLink(FileLinkKey{u"single.dll", 41}));
  EXPECT_EQ(single.textures.size(), 1u);
  EXPECT_EQ(single.width, 4u);
  EXPECT_TRUE(single.durations.empty()) << "one picture is no animation";
}

TEST_F(ManagerTest, FirstOfADuplicateKeyStaysAndTableOneBeatsTableThree) {
  Bytes b;
  b.Str(u"ZQ_DocResManager").U32(2);
  // The same key twice, with different picture sizes, so the width of the decoded set tells which
  // entry survived. The dropped entry still has to be read in full, or the tables after it would
  // be read from the wrong position.
  b.U32(2).Str(u"k.png").U64(1).U32(1);
  Blob(b, 0, u"", Png(4, 4), u"first");
  b.Str(u"k.png").U64(1).U32(1);
  Blob(b, 0, u"", Png(8, 8), u"second");
  b.U32(2).Str(u"k.png").U64(1).U32(1);
  F32(b, 0.1f);
  b.Str(u"k.png").U64(1).U32(1);
  F32(b, 0.2f);
  // Table 3 repeats the key with two records. The live table keeps the single record from table 1,
  // while the save table keeps both of these.
  b.U32(1).Str(u"k.png").U64(1).U32(2);
  Blob(b, 0, u"", Text("a"), u"table3");
  Blob(b, 0, u"", Text("b"), u"table3");
  Read(b);
  const FileLinkKey key{u"k.png", 1};
  // Width 4 belongs to the first entry; the second would give 8.
  EXPECT_EQ(manager.GetTextureSet(ZQ_ImageFileLink(key)).width, 4u);
  EXPECT_EQ(manager.Tables().frameDurations.at(key), std::vector<float>{0.1f});
  ASSERT_EQ(manager.Tables().rawRecords.at(key).size(), 1u);
  EXPECT_EQ(manager.Tables().rawRecords.at(key).front().Name(), u"first");
  EXPECT_EQ(manager.Tables().rawRecordsToSave.at(key).size(), 2u) << "table 3 itself is kept for saving";
}

TEST(ManagerRecord, HostileCountsAndSizesFailCleanly) {
  // Version 4, so that the reader goes through all five tables.
  auto head = [] { return Bytes().Str(u"ZQ_DocResManager").U32(4); };
  std::vector<std::vector<uint8_t>> cases;
  // Each of these counts promises far more than the bytes behind it. Sizing a container by the
  // count could end in std::bad_alloc, which fails the test, because only ZQ_Error is accepted.
  cases.push_back(head().U32(0xFFFFFFFF).Data());                                        // table 1 entries
  cases.push_back(head().U32(1).Str(u"a").U64(1).U32(0x7FFFFFFF).Data());               // records of an entry
  cases.push_back(head().U32(1).Str(u"a").U64(1).U32(1).U32(0).Str(u"").U32(0xFFFFFF).Data());  // blob bytes
  cases.push_back(head().U32(0).U32(1).Str(u"a").U64(1).U32(0x40000000).Data());        // durations
  cases.push_back(head().U32(0).U32(0).U32(0).U32(0x10000000).Data());                  // GUID images
  // This frame size lies just below 2^32: adding 16 to it in 32 bits gives 0, so a bounds check
  // written as a 32-bit sum could let it pass.
  cases.push_back(head().U32(0).U32(0).U32(0).U32(0).U32(1).Str(u"p").U64(1).U32(1).U32(1).U32(0xFFFFFFF0).Data());
  cases.push_back(head().U32(0).U32(0).U32(0).Data());                                  // cut before table 4
  cases.push_back(head().U32(0).U32(0).U32(0).U32(0).Data());                           // cut before table 5
  for (size_t i = 0; i < cases.size(); ++i) {
    ZQ_DocResManager manager;
    ResourceBuffer buffer(cases[i].data(), cases[i].size());
    ArchiveHolder ar = MakeReadingArchive(buffer);
    EXPECT_THROW(manager.LoadRecord(ar), ZQ_Error) << i;
  }
}

TEST(ManagerRecord, EveryTruncationFailsCleanly) {
  gfx::RecordingDevice device{64, 64};
  ScopedCurrentDevice current{&device};
  // No sentinel is added here, so the whole record ends with the last byte of table 5 and each
  // shorter prefix lacks something the reader needs.
  const std::vector<uint8_t> whole = ManagerRecord(4).Data();
  // Starts with an empty archive and stops one byte short of the full record; the full length is
  // left out because it must load.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    ZQ_DocResManager manager;
    ResourceBuffer buffer(cut.data(), cut.size());
    ArchiveHolder ar = MakeReadingArchive(buffer);
    EXPECT_THROW(manager.LoadRecord(ar), ZQ_Error) << n;
  }
}

TEST_F(ManagerTest, SavedRecordMatchesTheDocumentItWasReadFrom) {
  // Table 4 is empty after reading (its pictures became textures).
  Bytes fixture = ManagerRecord(4, false);
  // Read without the GUID image, since a loaded one would not be in guidImages for Save to write,
  // and the byte comparison below would then fail.
  Read(fixture);
  ZQ_ImageFileLink sky(FileLinkKey{u"C:\\sky.png", 77}), spark(FileLinkKey{u"C:\\spark.png", 5});
  EXPECT_TRUE(manager.GetTextureFrames(spark, kFrameFilterNone).textures.front());
  WriteBuffer out;
  ArchiveHolder writer = MakeWritingArchive(out);
  // The bytes in out are not looked at. The links are written ahead of Save, whose tables must
  // carry both of them.
  WriteImageFileLinks(writer, {sky, spark});  // what the objects' records do first
  WriteBuffer saved;
  ArchiveHolder w = MakeWritingArchive(saved);
  EXPECT_TRUE(manager.Save(w));
  // A comparison of whole records, so the version number, the table order and each count have to
  // match, not just the pictures.
  EXPECT_EQ(saved.Bytes(), fixture.Data());
  EXPECT_TRUE(manager.FrameRecordsToSave().empty()) << "emptied by the save";

  ZQ_DocResManager again;
  // The new manager takes over the thread's slot before it loads, as the fixture's own manager
  // did.
  ScopedDocResManager s(&again);
  std::vector<uint8_t> copy = saved.Bytes();
  ResourceBuffer buffer(copy.data(), copy.size());
  ArchiveHolder r = MakeReadingArchive(buffer);
  again.LoadRecord(r);
  EXPECT_EQ(buffer.BytesLeft(), 0u);
  EXPECT_EQ(again.Tables().rawRecords.at(sky.Key()).front().Size(), SkyPng().size());
  EXPECT_EQ(again.FrameRecords().at(spark.Key()).front().duration, 0.25f);

  // A stored GUID picture goes out as table 4 and comes back as a texture.
  GuidImage image{GuidLink(kGuid, u"glow", true), NamedBlob(u"g.png")};
  image.picture.SetData(SkyPng().data(), uint32_t(SkyPng().size()));
  // guidImages is empty after a load, so the image is put in by hand to give Save something for
  // table 4.
  again.Tables().guidImages.emplace(kGuid, image);
  WriteBuffer withGuid;
  ArchiveHolder w2 = MakeWritingArchive(withGuid);
  again.Save(w2);
  ZQ_DocResManager third;
  ScopedDocResManager s3(&third);
  std::vector<uint8_t> copy2 = withGuid.Bytes();
  ResourceBuffer buffer2(copy2.data(), copy2.size());
  ArchiveHolder r2 = MakeReadingArchive(buffer2);
  third.LoadRecord(r2);
  EXPECT_EQ(buffer2.BytesLeft(), 0u);
  // The picture went through a save and a load, and is decoded by this first request.
  ASSERT_TRUE(third.GetGuidTexture(kGuid));
  EXPECT_EQ(third.GetGuidTexture(kGuid)->Width(), 8u);
}

TEST(GuidLinkCopy, AssignmentCopiesEveryFieldAndToItselfKeepsThem) {
  // A link made without arguments gets its own GUID, an empty name and created set, the opposite
  // of the link built below in each field.
  const GuidLink made;
  EXPECT_TRUE(made.created);
  EXPECT_TRUE(made.name.empty());
  EXPECT_FALSE(made.guid.IsNull()) << "a new GUID";
  GuidLink link(kGuid, u"title", false);
  // Through the reference both sides of the assignment are the same object. An assignment that
  // cleared its own fields before copying would lose the title.
  GuidLink& self = link;
  link = self;
  EXPECT_EQ(link.guid, kGuid);
  EXPECT_EQ(link.name, u"title");
  EXPECT_FALSE(link.created);
  link = made;
  EXPECT_EQ(link.guid, made.guid);
  EXPECT_TRUE(link.name.empty());
  EXPECT_TRUE(link.created);
  GuidLink other(kGuid, u"other", false);
  other = link;
  // Changing the copy's name must not show in link, so the two cannot share one string.
  other.name = u"changed";
  EXPECT_TRUE(link.name.empty()) << "the name is the copy's own";
}

TEST(TextureSetFrames, AdvanceStepsWhenTheFramesDurationHasPassed) {
  TextureSet set;
  set.textures.resize(3);
  set.durations = {0.04f, 0.04f, 0.04f};
  std::vector<uint32_t> seen;
  // At 0.05 the 0.04 s of frame 0 have passed and the switch time becomes 0.05; at 0.10 another
  // 0.05 s have passed, which gives frame 2.
  for (float t : {0.0f, 0.03f, 0.05f, 0.10f}) {
    set.Advance(t);
    seen.push_back(set.frameIndex);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 0, 1, 2}));
  set.Advance(0.02f);  // earlier than the last switch: only the switch time moves
  EXPECT_EQ(set.frameIndex, 2u);
  EXPECT_FLOAT_EQ(set.switchTime, 0.02f);
  // Counted from the moved switch time: 0.07 - 0.02 = 0.05 exceeds 0.04, so frame 2 steps on and
  // wraps to 0.
  set.Advance(0.07f);
  EXPECT_EQ(set.frameIndex, 0u) << "wraps";

  // Wraps by the shorter of textures and durations; nothing without either.
  TextureSet two;
  two.textures.resize(2);
  // Zero durations make each call a step. Wrapping by the two textures gives 1, 0, 1; wrapping by
  // the three durations would give 1, 2, 0.
  two.durations = {0.0f, 0.0f, 0.0f};
  for (float t : {0.1f, 0.2f, 0.3f}) two.Advance(t);
  EXPECT_EQ(two.frameIndex, 1u);
  TextureSet empty;
  // A duration without any texture: there is no frame to step to, and the current texture is null.
  empty.durations = {0.01f};
  empty.Advance(5.0f);
  EXPECT_EQ(empty.frameIndex, 0u);
  EXPECT_EQ(empty.CurrentTexture(), nullptr);

  // Ten days into an animation, 30 ms frames seen every 20 ms still change
  // every other time.
  TextureSet late;
  late.textures.resize(3);
  late.durations = {0.03f, 0.03f, 0.03f};
  // At 864000 s neighbouring float values lie 0.0625 s apart, more than the 0.02 s steps used
  // here, so the switch time and the argument need double precision.
  late.switchTime = 864000.0;
  std::vector<uint32_t> lateSeen;
  for (double dt : {0.02, 0.04, 0.06, 0.08, 0.10}) {
    late.Advance(864000.0 + dt);
    lateSeen.push_back(late.frameIndex);
  }
  // The steps fall at 0.04 and 0.08. Each one sets the switch time to the current time, so only
  // 0.02 s have passed at 0.06 and at 0.10.
  EXPECT_EQ(lateSeen, (std::vector<uint32_t>{0, 1, 1, 2, 2}));

  // Backwards: the same test, from the first frame to the last, wrapping
  // by the shorter list, and nothing without durations.
  TextureSet back;
  back.textures.resize(4);
  back.durations = {0.01f, 0.01f, 0.01f};
  std::vector<uint32_t> backSeen;
  // The first time, 0.005, is below the 0.01 duration and changes nothing. The next step goes from
  // frame 0 to 2, not 3, because only three of the four textures have a duration.
  for (double t : {0.005, 0.02, 0.04, 0.06, 0.08}) {
    back.StepBackward(t);
    backSeen.push_back(back.frameIndex);
  }
  EXPECT_EQ(backSeen, (std::vector<uint32_t>{0, 2, 1, 0, 2}));
  TextureSet still;
  still.textures.resize(2);
  still.StepBackward(3.0);
  EXPECT_EQ(still.frameIndex, 0u);

  ParticleTextureFrames frames;
  frames.textures.resize(3);
  frames.durations = {0.01f, 0.01f, 0.01f};
  // Starts at frame 0 with switch time 0, so a whole second is more than enough for one step, and
  // a single call makes only one.
  frames.StepBackward(1.0f);
  EXPECT_EQ(frames.frameIndex, 2u) << "from the first frame back to the last";
  frames.StepForward(2.0f);
  EXPECT_EQ(frames.frameIndex, 0u);
}

TEST_F(ManagerTest, ParticleFramesKeepOrStretchThePicture) {
  // The 100 by 60 picture lands in a 128 by 64 texture. Kept at its size it fills 100 / 128 =
  // 0.78125 by 60 / 64 = 0.9375 of it; stretched it fills all of it.
  struct Case {
    const char16_t* name;
    int32_t filter;
    float u, v;
  } cases[] = {{u"keep.png", kFrameFilterNone, 0.78125f, 0.9375f}, {u"stretch.png", kFrameFilterDefault, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    ZQ_ImageFileLink link(FileLinkKey{c.name, 3});
    FrameRecord r;
    auto png = Png(100, 60);
    r.bytes.Allocate(png.size());
    std::memcpy(r.bytes.Data(), png.data(), png.size());
    r.size = uint32_t(png.size());
    r.duration = 0.5f;
    // GetFrameRecords returns a reference to the manager's own list, so the record pushed here is
    // the one that GetTextureFrames decodes.
    manager.GetFrameRecords(link.Key()).push_back(r);
    const ParticleTextureFrames& f = manager.GetTextureFrames(link, c.filter);
    ASSERT_EQ(f.textures.size(), 1u);
    EXPECT_EQ(f.textureWidth, 128u);
    EXPECT_EQ(f.textureHeight, 64u);
    EXPECT_FLOAT_EQ(f.uScale, c.u);
    EXPECT_FLOAT_EQ(f.vScale, c.v);
    // Taken from the picture, 60 / 100 = 0.6, and not from the texture, where 64 / 128 would be
    // 0.5.
    EXPECT_FLOAT_EQ(f.aspect, 0.6f);
    EXPECT_EQ(f.durations, std::vector<float>{0.5f});
  }
}

TEST_F(ManagerTest, ParticleFramesAreKeptForEachFilter) {
  ZQ_ImageFileLink link(FileLinkKey{u"both.png", 4});
  FrameRecord r;
  auto png = Png(100, 60);
  r.bytes.Allocate(png.size());
  std::memcpy(r.bytes.Data(), png.data(), png.size());
  r.size = uint32_t(png.size());
  manager.GetFrameRecords(link.Key()).push_back(r);
  // This reference is used again after the stretched set has been made, so adding a set must not
  // move those already handed out.
  const ParticleTextureFrames& kept = manager.GetTextureFrames(link, kFrameFilterNone);
  const ParticleTextureFrames& stretched = manager.GetTextureFrames(link, kFrameFilterDefault);
  EXPECT_NE(&kept, &stretched);
  EXPECT_FLOAT_EQ(kept.uScale, 0.78125f);
  EXPECT_FLOAT_EQ(stretched.uScale, 1.0f);
  EXPECT_EQ(&manager.GetTextureFrames(link, kFrameFilterNone), &kept) << "made once";
  // Filter 7 gets the very set made for the default filter, not a third copy.
  EXPECT_EQ(&manager.GetTextureFrames(link, 7), &stretched) << "any other filter stretches";
  // Saving the link keeps its frames whichever filter made them.
  manager.AddImageToSave(link);
  // The frames to save are stored by link key without the filter, so one entry serves both sets.
  EXPECT_EQ(manager.FrameRecordsToSave().count(link.Key()), 1u);
}

TEST_F(ManagerTest, GifFilesOnDiskAreNeverReadOtherFilesAre) {
  fs::path gif = modules.Path() / "anim.gif", png = modules.Path() / "still.png";
  // The file named .gif holds a valid PNG, so an empty result comes from its extension and not
  // from a failed decode.
  WriteFile(gif, Png(4, 4));
  WriteFile(png, Png(4, 4));
  ZQ_ImageFileLink gifLink(plat::FromUtf8(gif.string())), pngLink(plat::FromUtf8(png.string()));
  EXPECT_TRUE(manager.GetTextureFrames(gifLink, kFrameFilterDefault).textures.empty());
  EXPECT_TRUE(manager.GetFrameRecords(gifLink.Key()).empty());
  EXPECT_EQ(manager.GetTextureFrames(pngLink, kFrameFilterDefault).textures.size(), 1u);
  // The record carries the bare file name, without its directory.
  EXPECT_EQ(manager.GetFrameRecords(pngLink.Key()).front().name, u"still.png");
}

TEST_F(ManagerTest, ParticleFramesOfAModuleLinkComeFromItsResource) {
  modules.Write("frames_m.dll", {{u"DZQ", 21, 0, Png(16, 8)}});
  ZQ_ImageFileLink link(21, u"frames_m.dll");
  const ParticleTextureFrames& f = manager.GetTextureFrames(link, kFrameFilterDefault);
  ASSERT_EQ(f.textures.size(), 1u);
  EXPECT_FLOAT_EQ(f.aspect, 0.5f);
  // A frame taken from a module is named after the module, where one from disk is named after its
  // file.
  EXPECT_EQ(manager.GetFrameRecords(link.Key()).front().name, u"frames_m.dll");
  // An id that the module lacks gives a set without textures, not an exception.
  EXPECT_TRUE(manager.GetTextureFrames(ZQ_ImageFileLink(22, u"frames_m.dll"), kFrameFilterDefault).textures.empty());
}

TEST_F(ManagerTest, ModuleLinksResolveOnceDiskLinksNeedStoredData) {
  modules.Write("pics_m.dll", {{u"DZQ", 3, 0, Png(10, 5)}});
  ZQ_ImageFileLink link(3, u"pics_m.dll");
  TextureSet& first = manager.GetTextureSet(link);
  TextureSet& second = manager.GetTextureSet(link);
  // Both calls return the same object, so callers can keep the reference between requests.
  EXPECT_EQ(&first, &second);
  ASSERT_EQ(first.textures.size(), 1u);
  EXPECT_TRUE(first.textures[0]);
  EXPECT_FLOAT_EQ(first.aspect, 0.5f);
  // One record after two requests: the second call did not append the module's data again.
  EXPECT_EQ(manager.GetRawRecords(link.Key()).size(), 1u);

  ZQ_ImageFileLink disk(FileLinkKey{u"C:\\not carried.png", 9});
  EXPECT_TRUE(manager.GetTextureSet(disk).textures.empty());
  // The failed request still leaves an entry for the key in rawRecords.
  EXPECT_TRUE(manager.Tables().rawRecords.count(disk.Key()));

  // A module that is missing: the picture the document carried is used.
  ZQ_ImageFileLink gone(8, u"gone_pics.dll");
  // Plays the part of a picture that was stored in the document: its module does not exist, so
  // these bytes are the only source. The 2 by 6 size shows that they were used.
  manager.GetRawRecords(gone.Key()).push_back([] {
    ResourceRecord r(8, u"gone_pics.dll");
    auto png = Png(2, 6);
    r.SetData(png.data(), uint32_t(png.size()));
    return r;
  }());
  EXPECT_EQ(manager.GetTextureSet(gone).height, 6u);
  // Ids that no resource has never wrap into range.
  ZQ_ImageFileLink wrapped(FileLinkKey{u"pics_m.dll", (int64_t(1) << 32) + 3});
  // 2^32 + 3 cut to 32 bits is 3, an id the module does have. The set gets one null texture here,
  // unlike the disk link above, whose list stays empty.
  EXPECT_FALSE(manager.GetTextureSet(wrapped).textures.front());
}

TEST_F(ManagerTest, PackedTextureSetsAndTheirDamagedForm) {
  // The packed form is a duration count, the durations, a picture count, then the pictures as
  // blobs. Resource 31 is the damaged one: it claims 16777215 durations and ends there.
  Bytes packed;
  packed.U32(2);
  F32(packed, 0.1f);
  F32(packed, 0.3f);
  packed.U32(2);
  Blob(packed, 0, u"", Png(4, 4), u"a.png");
  Blob(packed, 0, u"", Png(6, 3), u"b.png");
  modules.Write("packed_m.dll", {{u"DZQ", 30, 0, packed.Data()}, {u"DZQ", 31, 0, Bytes().U32(0xFFFFFF).Data()}});
  TextureSet& set = manager.GetPackedTextureSet(ZQ_ImageFileLink(30, u"packed_m.dll"));
  ASSERT_EQ(set.textures.size(), 2u);
  EXPECT_EQ(set.durations, (std::vector<float>{0.1f, 0.3f}));
  EXPECT_EQ(set.width, 6u);
  // A damaged resource and a missing one look the same to the caller: an empty set.
  EXPECT_TRUE(manager.GetPackedTextureSet(ZQ_ImageFileLink(31, u"packed_m.dll")).textures.empty());
  EXPECT_TRUE(manager.GetPackedTextureSet(ZQ_ImageFileLink(32, u"packed_m.dll")).textures.empty());
}

TEST_F(ManagerTest, TheModulesEffectWinsAndAFailedOneIsRememberedAsMissing) {
  std::ifstream in(std::string(DP_TEST_DATA_DIR) + "/../../resources/common_res/blur.fx");
  std::string blur((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops here when the shader source could not be read, since the technique checks below would
  // otherwise fail for a misleading reason.
  ASSERT_FALSE(blur.empty());
  modules.Write("fx_m.dll", {{res::kRtRcData, 202, 0, Text(blur)}});
  ZQ_HLSLEffectFile link(202, u"fx_m.dll");
  ResourceRecord carried(202, u"fx_m.dll");
  // These 32 bytes are plain text and no effect, so a working effect below can only have come from
  // the module.
  carried.SetData("compiled bytes of another device", 32);
  manager.GetRawRecords(link.Key()).push_back(carried);
  EffectRef fx = manager.GetEffect(link);
  ASSERT_TRUE(fx);
  EXPECT_TRUE(fx->SetTechnique("GaussianBlurVFirst"));
  EXPECT_TRUE(fx->SetTechnique("GaussianBlurH"));
  EXPECT_TRUE(fx->SetTechnique("GaussianBlurV"));
  // The same object again: the effect is compiled once and kept.
  EXPECT_EQ(manager.GetEffect(link), fx);

  int lines = 0;
  // The sink captures a local counter, so the old sink has to be put back before this function
  // ends.
  gfx::LogSink old = gfx::SetLogSink([&](std::string_view) { ++lines; });
  ZQ_HLSLEffectFile broken(5, u"no_fx_module.dll");
  // The module does not exist, so these three carried bytes are what gets compiled, and they fail.
  ResourceRecord junk(5, u"no_fx_module.dll");
  junk.SetData("\x01\x02\xFE", 3);
  manager.GetRawRecords(broken.Key()).push_back(junk);
  // The first failure sets the missing flag. The later requests return null from it without
  // compiling, hence a single log line for three calls.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(manager.GetEffect(broken));
  gfx::SetLogSink(old);
  EXPECT_EQ(lines, 1) << "compiled once, said once";
  EXPECT_TRUE(manager.Tables().effects.at(broken.Key()).missing);
}

TEST_F(ManagerTest, AnEffectIncludesFromWhereItCameFrom) {
  const std::string technique = "technique T { pass { fragment { void main() { dp_Color = Tint; } } } }\n";
  const std::string tint = "float4 Tint = {0, 1, 0, 1};\n";
  // From its module; the module's file wins over one the document carries.
  modules.Write("inc_m.dll", {{res::kRtRcData, 40, 0, Text("include 41;\n" + technique)},
                              {res::kRtRcData, 41, 0, Text(tint)},
                              {res::kRtRcData, 42, 0, Text("include 43;\n" + technique)}});
  // Declares a different parameter under the same module and id 41, so the parameter list of the
  // effect tells which of the two files was included.
  ResourceRecord other(41, u"inc_m.dll");
  other.SetData("float4 Other;\n", 14);
  manager.GetRawRecords({u"inc_m.dll", 41}).push_back(other);
  EffectRef fx = manager.GetEffect(ZQ_HLSLEffectFile(40, u"inc_m.dll"));
  ASSERT_TRUE(fx);
  // FindParam gives an index of 0 or more when the parameter exists and a negative number when it
  // does not.
  EXPECT_GE(fx->Desc().FindParam("Tint"), 0);
  EXPECT_LT(fx->Desc().FindParam("Other"), 0);

  // From what the document carries under the module's name, when the
  // module lacks it (or is not there at all).
  for (const char16_t* module : {u"inc_m.dll", u"gone_m.dll"}) {
    ResourceRecord effect(42, module);
    const std::string text = "include 43;\n" + technique;
    effect.SetData(text.data(), uint32_t(text.size()));
    // For inc_m.dll the module has 42 but lacks the included 43; for gone_m.dll there is no
    // module, so the effect and its include both come from these records.
    manager.GetRawRecords({module, 42}).push_back(effect);
    ResourceRecord carried(43, module);
    carried.SetData(tint.data(), uint32_t(tint.size()));
    manager.GetRawRecords({module, 43}).push_back(carried);
    EXPECT_TRUE(manager.GetEffect(ZQ_HLSLEffectFile(42, module))) << plat::ToUtf8(module);
  }

  // Never from elsewhere: another module, or an id the module lacks.
  modules.Write("lone_m.dll", {{res::kRtRcData, 44, 0, Text("include 41;\n" + technique)}});
  std::vector<std::string> lines;
  gfx::LogSink old = gfx::SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  // File 41 exists in inc_m.dll and is also carried under that name, but an include is looked up
  // only under the effect's own module.
  EXPECT_FALSE(manager.GetEffect(ZQ_HLSLEffectFile(44, u"lone_m.dll")));
  gfx::SetLogSink(old);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "effect lone_m.dll:44 line 1: include 41 not found");
}

TEST_F(ManagerTest, MeshesAndRawDataComeFromTheModuleWhenNotCarried) {
  modules.Write("data_m.dll", {{u"DZQ", 9, 0, XMesh(2)}, {u"DZQ", 10, 0, Text("RIFF....WAVE")}});
  MeshBuffers& mesh = manager.GetMesh(ZQ_MeshFile(9, u"data_m.dll"), 32);
  EXPECT_EQ(mesh.faceCount, 2u);
  // The second request returns the mesh already built, at the same address.
  EXPECT_EQ(&manager.GetMesh(ZQ_MeshFile(9, u"data_m.dll"), 32), &mesh);
  const ResourceRecord* wav = manager.GetResourceData(ZQ_FileLink3(10, u"data_m.dll"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->Size(), 12u);
  // A disk link whose data is not carried gives null, so callers have to test the pointer.
  EXPECT_EQ(manager.GetResourceData(ZQ_FileLink3(FileLinkKey{u"C:\\sound.wav", 1})), nullptr);
}

TEST_F(ManagerTest, ImageRecordsAndPathsBecomeLinks) {
  auto record = [](const char16_t* name, uint32_t w, uint32_t h) {
    ResourceRecord r(name);
    auto png = Png(w, h);
    r.SetData(png.data(), uint32_t(png.size()));
    return r;
  };
  // The pictures have no file or module of their own; the manager hands back a link with a key
  // under which they are stored. Width 8 is again that of the last picture.
  ZQ_ImageFileLink anim = manager.AddImageRecords({record(u"f0.png", 4, 4), record(u"f1.png", 8, 2)}, {0.1f, 0.2f});
  const TextureSet& set = manager.GetTextureSet(anim);
  EXPECT_EQ(set.textures.size(), 2u);
  EXPECT_EQ(set.width, 8u);
  EXPECT_EQ(set.durations, (std::vector<float>{0.1f, 0.2f}));
  ZQ_ImageFileLink one = manager.AddImageRecord(record(u"one.png", 3, 9));
  EXPECT_EQ(manager.GetTextureSet(one).height, 9u);
  EXPECT_NE(one.Id(), anim.Id());

  // The link is rebuilt from the key alone, which is enough to find the record and enter it for
  // saving.
  manager.AddResourceToSave(ZQ_FileLink3(one.Key()));
  EXPECT_EQ(manager.Tables().rawRecordsToSave.at(one.Key()).size(), 1u);
  manager.AddResourceToSave(ZQ_FileLink3());
  EXPECT_EQ(manager.Tables().rawRecordsToSave.count(FileLinkKey{}), 0u) << "an empty link stores nothing";

  // The file need not exist for the link to be made; its duration is stored all the same.
  ZQ_ImageFileLink path = manager.LinkImageFile(0.1f, u"/no/such/file.png");
  EXPECT_EQ(manager.GetTextureSet(path).durations, std::vector<float>{0.1f});
  // The set for this path was already made by the request above, so the new duration has to reach
  // it and not just sets made later.
  manager.LinkImageFile(0.3f, u"/no/such/file.png");
  EXPECT_EQ(manager.GetTextureSet(path).durations, std::vector<float>{0.3f}) << "the only entry is replaced";
}

// A losable object that logs what reaches it.
class LoggingLosable final : public TPX_LosableObj {
 public:
  explicit LoggingLosable(std::vector<std::string>* log) : log_(log) {}
  void OnLostDevice() override { log_->push_back("lost " + plat::ToUtf8(LosableId().name)); }
  void OnResetDevice() override { log_->push_back("reset " + plat::ToUtf8(LosableId().name)); }

 private:
  // Not owned. The vector has to outlive the object; the test below declares its log before the
  // two objects.
  std::vector<std::string>* log_;
};

TEST_F(ManagerTest, DeviceLossAndResetReachObjectsEffectsAndGuidTargets) {
  std::ifstream in(std::string(DP_TEST_DATA_DIR) + "/../../resources/common_res/blur.fx");
  std::string blur((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  modules.Write("loss_m.dll", {{res::kRtRcData, 202, 0, Text(blur)}});
  std::vector<std::string> log;
  // Neither object is handed to the manager, yet both must receive its calls: being constructed as
  // a losable object is enough to be found.
  LoggingLosable a(&log), b(&log);
  EffectRef fx = manager.GetEffect(ZQ_HLSLEffectFile(202, u"loss_m.dll"));
  ASSERT_TRUE(fx);
  RenderTargetPair* target = manager.GetRenderTarget(kGuid);
  ASSERT_TRUE(target->Current());
  EXPECT_EQ(target->Width(), 512);
  // The effect now holds a reference of its own to the target, which would keep it alive after the
  // manager has let go.
  fx->SetTexture("Texture", target->Current());  // an effect still naming a target

  device.SimulateLoss();
  // The order is loss, OnLostDevice, Reset, OnResetDevice. Reset succeeds only when no render
  // target is left, so both the targets and the effect's reference must be gone first.
  manager.OnLostDevice();
  EXPECT_FALSE(target->Current());
  EXPECT_FALSE(fx->TextureValue(fx->Desc().FindParam("Texture"))) << "the effect let go of the target";
  EXPECT_TRUE(device.Reset()) << "no render target is left";
  manager.OnResetDevice();
  // The pointer to the pair stays valid through the loss; only the textures inside it are released
  // and made again at the same size.
  ASSERT_TRUE(target->Current());
  EXPECT_EQ(target->Width(), 512);
  // The calls come in the order of the objects' names, not of their construction, so the expected
  // log is built from the smaller and the larger name. Both are told of the loss before either is
  // told of the reset.
  const std::string first = std::min(plat::ToUtf8(a.LosableId().name), plat::ToUtf8(b.LosableId().name));
  const std::string second = std::max(plat::ToUtf8(a.LosableId().name), plat::ToUtf8(b.LosableId().name));
  EXPECT_EQ(log, (std::vector<std::string>{"lost " + first, "lost " + second, "reset " + first, "reset " + second}));
}

TEST(ManagerSlot, SettingsFollowTheSlotAndTheSlotIsPerThread) {
  // With no manager in the slot, the settings come from a default object, and repeated calls
  // return the same one.
  SceneSettings& defaults = ZQ_DocResManager::GetSceneSettings();
  EXPECT_EQ(&ZQ_DocResManager::GetSceneSettings(), &defaults);
  EXPECT_EQ(defaults.xScale, 0.0f);
  EXPECT_EQ(defaults.sceneWidth, 0);
  EXPECT_EQ(defaults.pictureQuad, QuadVertexSet());
  auto manager = std::make_unique<ZQ_DocResManager>();
  DocResManagerSlot::Set(manager.get());
  EXPECT_EQ(&ZQ_DocResManager::GetSceneSettings(), &manager->Settings());
  EXPECT_EQ(ZQ_DocResManager::Current(), manager.get());
  // Starts as a non-null value that is not dereferenced, so the null found after the join must
  // have been written by the thread, whose own slot is empty.
  TPX_DocResManager* other = reinterpret_cast<TPX_DocResManager*>(1);
  std::thread([&] { other = DocResManagerSlot::Get(); }).join();
  EXPECT_EQ(other, nullptr);
  // The slot still points at this manager, so destroying it has to clear the slot as well.
  manager.reset();
  EXPECT_EQ(DocResManagerSlot::Get(), nullptr) << "a destroyed manager leaves no pointer in the slot";
}

TEST(ManagerSlot, WindowToSceneWithDegenerateValuesStaysFinite) {
  SceneSettings s;
  s.sceneWidth = 800;
  s.sceneHeight = 600;
  // The picture covers 1600 by 1200 window units for a scene of 800 by 600, so positions are
  // halved: (800, 600) becomes (400, 300), and z passes through.
  s.pictureQuad.SetRect(1600, 1200);
  SceneViewFactors view;
  math::Vec3 p = s.WindowToScene(800, 600, 3, view);
  EXPECT_FLOAT_EQ(p.x, 400);
  EXPECT_FLOAT_EQ(p.y, 300);
  EXPECT_FLOAT_EQ(p.z, 3);
  // The thread's view state: zoom 2 halves, the offset and translation move.
  ViewState& state = CurrentRenderContext().GetViewState();
  // The state belongs to the thread and outlives the test, so it is copied here and put back
  // straight after the call.
  ViewState saved = state;
  state.zoom = 2;
  state.offsetX = 10;
  state.zoomTranslationX = 5;
  // Without a view argument the call uses the thread's view state.
  math::Vec3 zoomed = s.WindowToScene(800, 600, 0);
  state = saved;
  // Halving for the picture gives 400, zoom 2 makes it 200, and the offset takes off 10 / 2 + 5 =
  // 10, leaving 190. In y there is no offset, so 300 / 2 = 150.
  EXPECT_FLOAT_EQ(zoomed.x, 400 / 2.0f - (10 / 2.0f + 5));
  EXPECT_FLOAT_EQ(zoomed.y, 150);
  // Scene size, picture quad and zoom are all at zero or their defaults, so the divisors that the
  // earlier cases relied on are gone.
  SceneSettings flat;
  view.zoom = 0;
  math::Vec3 q = flat.WindowToScene(5, 5, 0, view);
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

}  // namespace
