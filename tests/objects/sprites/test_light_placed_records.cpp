// The records of the god rays, sparkles, fog, lightning, placed objects,
// flowers, discharges and grass: byte fixtures of every version that reads
// differently, read through the class registry, written back (byte for byte
// where the version is the newest), read again, and cut at every byte; the
// lightning's switch to a random time line; values that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/sprites/sprite_record_bytes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::SpriteBaseRecord;
using sprite_test::SpriteFields;
using sprite_test::SpriteScope;

// Checks the stored form of the sprite controls that are lights or are placed in the scene. Bytes
// built by hand go through Read, which finds the class by its name, a check looks at the values,
// and Written turns the control back into bytes that can be compared or read again. Registration
// has to come first, since Read depends on it. The scope points at the device, so the device is
// declared before it.
struct LightPlacedRecords : ::testing::Test {
  gfx::RecordingDevice device{1000, 1000};
  SpriteScope scope{&device, 1000, 1000};

  LightPlacedRecords() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
};

std::unique_ptr<ZQ_ABObj_Constructor> Read(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = r.ar.ReadSceneObject();
  // A record with bytes to spare was read by the wrong layout, even if the values happen to look
  // right.
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return read;
}

std::vector<uint8_t> Written(const ZQ_ABObj_Constructor& c) {
  RoundTrip trip;
  c.Save(trip.writer);
  return trip.out.Bytes();
}

template <class T>
const T& As(const ZQ_ABObj_Constructor& c) {
  // A cast to a reference throws on the wrong class, so the checks need no test for null.
  return dynamic_cast<const T&>(c);
}

// A placed object's record: the box (10, 90, 20, 80, centre 50, 60), the
// angle; version 1 with the flips (vertical flipV, horizontal 1) before a
// version 4 sprite record (which has no flips of its own).
Bytes PlacedRecord(uint32_t version, uint32_t angle, int32_t flipV = 1) {
  // The box is written as left, right, top, bottom, then the centre and the angle. Version 2
  // leaves the flips to the sprite record, so flipV has no effect there and the vertical flip
  // reads as 0.
  Bytes b;
  b.Header(u"ZQ_StatObjConstructor", version).I32(10).I32(90).I32(20).I32(80).I32(50).I32(60).U32(angle);
  SpriteFields f;
  f.atlasFrames = 4;
  f.animateAtlas = true;
  if (version < 2) {
    b.I32(flipV).I32(1);
    f.version = 4;
  } else {
    f.flipH = 1;
  }
  return std::move(SpriteBaseRecord(b, f));
}

// Puts a record inside another one: the outer name at version 1, then the outer class's own
// fields, then the whole inner record with its header. Without a writer for the fields nothing
// goes between, and the test for it is needed because calling an empty std::function throws.
Bytes Around(const char16_t* name, const Bytes& inner, const std::function<void(Bytes&)>& fields = {}) {
  Bytes b;
  b.Header(name, 1);
  if (fields) fields(b);
  return std::move(b.Raw(inner.Data()));
}

void ExpectPlaced(const ZQ_ABObj_Constructor& c, unsigned angle, int flipV) {
  const auto& placed = As<ZQ_StatObjConstructor>(c);
  const MediaRectangle& box = placed.Box();
  EXPECT_EQ(box.Left().Value(), 10);
  EXPECT_EQ(box.Right().Value(), 90);
  EXPECT_EQ(box.Top().Value(), 20);
  EXPECT_EQ(box.Bottom().Value(), 80);
  // The record holds two numbers for the centre, so the depth is 0.
  EXPECT_EQ(placed.Centre(), (math::Vec3{50, 60, 0}));
  // The angle is expected as stored: 450 is not brought below 360 on reading.
  EXPECT_EQ(placed.Angle().Value(), angle);
  EXPECT_EQ(placed.FlipVertical().Value(), flipV);
  // The horizontal flip is 1 for both versions, whether it came from the placed record or from the
  // sprite record.
  EXPECT_EQ(placed.FlipHorizontal().Value(), 1);
  EXPECT_EQ(placed.AtlasFrameCount(), 4u);
  EXPECT_TRUE(placed.AnimateAtlas());
}

// Three signs of the switch: the kind is 1, the line in use is a random one, and bit 0 of the
// flags is off.
void ExpectOnRandomLine(const ZQ_ABObj_Constructor& c) {
  EXPECT_EQ(c.Timing().Kind().Value(), 1);
  EXPECT_NE(dynamic_cast<const TPX_RandomTimeLine*>(c.Timing().Current()), nullptr);
  EXPECT_EQ(c.Timing().Flags() & 1u, 0u);
}

struct RecordCase {
  const char* name;
  Bytes bytes;
  // A reference is enough, since type_info objects last until the program ends.
  const std::type_info& type;
  // The newest version: written back byte for byte.
  bool writtenAsRead;
  // Run twice for each row, on the control as read and on the one read back after saving.
  std::function<void(const ZQ_ABObj_Constructor&)> check;
};

TEST_F(LightPlacedRecords, EveryVersionFromBytesWrittenBackReadAgainAndCut) {
  // Values picked to differ from one another, so that two fields read in the wrong order would
  // show.
  SpriteFields pulse;
  pulse.alphaRate = 0.5f;
  pulse.minAlpha = 0.25f;
  pulse.maxAlpha = 0.75f;
  pulse.transparency = 50;
  Bytes godRay, sparkle, fog, lightning1, lightning2, grass;
  // Header and the writers after it return the same Bytes, so the sprite record is added to the
  // end of the named variable.
  SpriteBaseRecord(godRay.Header(u"ZQ_GodRayConstructor", 1).U32(100), pulse);
  SpriteBaseRecord(sparkle.Header(u"ZQ_SparkleConstructor", 1), pulse);
  SpriteBaseRecord(fog.Header(u"ZQ_FogConstructor", 1).F32(12.5f).F32(7.25f), pulse);
  SpriteBaseRecord(lightning1.Header(u"ZQ_LightingConstructor", 1));
  SpriteBaseRecord(lightning2.Header(u"ZQ_LightingConstructor", 2).U32(300).U32(700));
  SpriteBaseRecord(grass.Header(u"ZQ_GrassConstructor", 1).F32(4.5f));
  // Angle 450 goes beyond a full turn, and the third record turns off one flip, which shows that
  // the two flips of version 1 are not mixed up.
  const Bytes placed1 = PlacedRecord(1, 30), placed2 = PlacedRecord(2, 450), placedAcross = PlacedRecord(1, 30, 0);
  auto amplitude = [](Bytes& b) { b.F32(2.5f); };

  auto pulsing = [](const ZQ_ABObj_Constructor& c) {
    const auto& s = As<ZQ_BaseSpriteProp>(c);
    EXPECT_EQ(s.AlphaRate(), 0.5f);
    EXPECT_EQ(s.MinAlpha(), 0.25f);
    EXPECT_EQ(s.MaxAlpha(), 0.75f);
    // Half transparent: 255 * 0.5 = 127.5, truncated to 127.
    EXPECT_EQ(s.OpacityByte(), 127);
    EXPECT_EQ(s.SpriteCount().Value(), 3u);
    EXPECT_EQ(s.Size().Value(), 40u);
  };
  const RecordCase cases[] = {
      {"god ray v1", godRay, typeid(ZQ_GodRayConstructor), true,
       [&](const ZQ_ABObj_Constructor& c) {
         EXPECT_EQ(As<ZQ_GodRayConstructor>(c).Tilt().Value(), 100u);
         pulsing(c);
       }},
      {"sparkle v1", sparkle, typeid(ZQ_SparkleConstructor), true, pulsing},
      {"fog v1", fog, typeid(ZQ_FogConstructor), true,
       [&](const ZQ_ABObj_Constructor& c) {
         EXPECT_EQ(As<ZQ_FogConstructor>(c).MaxDriftX(), 12.5f);
         EXPECT_EQ(As<ZQ_FogConstructor>(c).MaxDriftY(), 7.25f);
         pulsing(c);
       }},
      {"lightning v1, without a pause range", lightning1, typeid(ZQ_LightingConstructor), false,
       [](const ZQ_ABObj_Constructor& c) {
         // Version 1 has no range, so the control keeps its own 100 to 500.
         EXPECT_EQ(As<ZQ_LightingConstructor>(c).Pause().Low().Value(), 100u);
         EXPECT_EQ(As<ZQ_LightingConstructor>(c).Pause().High().Value(), 500u);
         ExpectOnRandomLine(c);
       }},
      {"lightning v2", lightning2, typeid(ZQ_LightingConstructor), false,
       [](const ZQ_ABObj_Constructor& c) {
         // The range is read from the record, yet the row does not ask for equal bytes: reading
         // puts the control on a random time line, and saving writes that line.
         EXPECT_EQ(As<ZQ_LightingConstructor>(c).Pause().Low().Value(), 300u);
         EXPECT_EQ(As<ZQ_LightingConstructor>(c).Pause().High().Value(), 700u);
         ExpectOnRandomLine(c);
       }},
      {"placed v1, with both flips", placed1, typeid(ZQ_StatObjConstructor), false,
       [](const ZQ_ABObj_Constructor& c) { ExpectPlaced(c, 30, 1); }},
      {"placed v1, flipped left to right only", placedAcross, typeid(ZQ_StatObjConstructor), false,
       [](const ZQ_ABObj_Constructor& c) { ExpectPlaced(c, 30, 0); }},
      {"placed v2", placed2, typeid(ZQ_StatObjConstructor), true,
       [](const ZQ_ABObj_Constructor& c) { ExpectPlaced(c, 450, 0); }},
      {"flower v1 around placed v1", Around(u"ZQ_FlowerConstructor", placed1, amplitude),
       typeid(ZQ_FlowerConstructor), false,
       [](const ZQ_ABObj_Constructor& c) {
         // The flower's own version is the same in both flower rows. The bytes differ here because
         // the placed record inside is saved in its newer layout, with the flips moved into the
         // sprite record.
         EXPECT_EQ(As<ZQ_FlowerConstructor>(c).Amplitude(), 2.5f);
         ExpectPlaced(c, 30, 1);
       }},
      {"flower v1 around placed v2", Around(u"ZQ_FlowerConstructor", placed2, amplitude),
       typeid(ZQ_FlowerConstructor), true,
       [](const ZQ_ABObj_Constructor& c) {
         EXPECT_EQ(As<ZQ_FlowerConstructor>(c).Amplitude(), 2.5f);
         ExpectPlaced(c, 450, 0);
       }},
      {"discharge v1", Around(u"ZQ_DischargeConstructor", placed2), typeid(ZQ_DischargeConstructor), true,
       [](const ZQ_ABObj_Constructor& c) { ExpectPlaced(c, 450, 0); }},
      {"grass v1", grass, typeid(ZQ_GrassConstructor), true,
       [](const ZQ_ABObj_Constructor& c) { EXPECT_EQ(As<ZQ_GrassConstructor>(c).Amplitude(), 4.5f); }},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ZQ_ABObj_Constructor> read = Read(c.bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(typeid(*read), c.type);
    c.check(*read);
    const std::vector<uint8_t> written = Written(*read);
    if (c.writtenAsRead) {
      // Only for rows in the newest layout; the others are saved in a newer form than they were
      // read in.
      EXPECT_EQ(written, c.bytes.Data());
    }
    Bytes again;
    again.Raw(written);
    std::unique_ptr<ZQ_ABObj_Constructor> reread = Read(again);
    ASSERT_NE(reread, nullptr);
    // The same check again, so nothing may be lost when an older record is saved in the new
    // layout.
    c.check(*reread);
    // A second save has to give the same bytes as the first, so that repeated loading and saving
    // does not change a document.
    EXPECT_EQ(Written(*reread), written);
    // The cuts are made in the original bytes, which covers the older layouts as well.
    ExpectEveryTruncationFails(c.bytes);
  }
}

TEST_F(LightPlacedRecords, LightningPlaysOnARandomTimeLineOnceRead) {
  ZQ_LightingConstructor flashes;
  // Bits 0 and 5. Reading takes away bit 0, so 0x21 becomes 0x20, and bit 5 shows that the others
  // are left alone.
  flashes.Timing().SetFlags(0x21u);
  Bytes bytes;
  bytes.Raw(Written(flashes));
  {
    std::unique_ptr<ZQ_ABObj_Constructor> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    ExpectOnRandomLine(*read);
    EXPECT_EQ(read->Timing().Flags(), 0x20u) << "only bit 0 is cleared";
    // The line in use is the very object stored for kind 1, not a separate copy of it.
    EXPECT_EQ(read->Timing().Stored(1).Get(), read->Timing().Current()) << "the kind's own line";
  }
  {
    // A record already of the random kind keeps its own line.
    ZQ_LightingConstructor own;
    auto line = std::make_unique<TPX_RandomTimeLine>();
    // A mark on the line: if reading put a fresh random line in its place, the 700 would be gone.
    line->OnRange().Low().Assign(700u);
    own.Timing().Kind().Store(1);
    own.Timing().SetTimeLine(std::move(line));
    Bytes b;
    b.Raw(Written(own));
    std::unique_ptr<ZQ_ABObj_Constructor> read = Read(b);
    ASSERT_NE(read, nullptr);
    const auto* kept = dynamic_cast<const TPX_RandomTimeLine*>(read->Timing().Current());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->OnRange().Low().Value(), 700u);
  }
  {
    // Without the random line's class nothing changes but the flag.
    auto& registry = TimeLineReaderRegistry();
    // The registry is shared by the whole program, so the entry is remembered, taken out for one
    // read and put back. It goes back before the first ASSERT, which leaves the function on
    // failure and would leave later tests without the class.
    const auto* entry = registry.Find(TPX_RandomTimeLine::kClassName);
    registry.Insert(TPX_RandomTimeLine::kClassName, nullptr);
    std::unique_ptr<ZQ_ABObj_Constructor> read = Read(bytes);
    registry.Insert(TPX_RandomTimeLine::kClassName, entry);
    ASSERT_NE(read, nullptr);
    // With no random line to be had, the control stays on kind 0 and its continuous line, so it
    // can still be played.
    EXPECT_EQ(read->Timing().Kind().Value(), 0);
    EXPECT_EQ(typeid(*read->Timing().Current()), typeid(TPX_ContinuesTimeLine));
    EXPECT_EQ(read->Timing().Flags(), 0x20u);
  }
}

TEST_F(LightPlacedRecords, ValuesThatAreNotNumbersTakeTheirDefaults) {
  Bytes fogBytes, grassBytes;
  // NaN and both infinities are covered here, as a simple test for NaN would let the infinities
  // through.
  SpriteBaseRecord(fogBytes.Header(u"ZQ_FogConstructor", 1).F32(std::nanf("")).F32(-INFINITY));
  SpriteBaseRecord(grassBytes.Header(u"ZQ_GrassConstructor", 1).F32(std::nanf("")));
  const Bytes flowerBytes = Around(u"ZQ_FlowerConstructor", PlacedRecord(2, 0), [](Bytes& b) { b.F32(INFINITY); });
  std::unique_ptr<ZQ_ABObj_Constructor> fog = Read(fogBytes), grass = Read(grassBytes), flower = Read(flowerBytes);
  ASSERT_TRUE(fog && grass && flower);
  // Each class falls back to its own number: 40 for both drifts, 3 for the grass and 1.5 for the
  // flower.
  EXPECT_EQ(As<ZQ_FogConstructor>(*fog).MaxDriftX(), 40.0f);
  EXPECT_EQ(As<ZQ_FogConstructor>(*fog).MaxDriftY(), 40.0f);
  EXPECT_EQ(As<ZQ_GrassConstructor>(*grass).Amplitude(), 3.0f);
  EXPECT_EQ(As<ZQ_FlowerConstructor>(*flower).Amplitude(), 1.5f);
  // Set in code, and then cloned for play.
  ZQ_FogConstructor drifting;
  drifting.SetMaxDrifts(INFINITY, std::nanf(""));
  // Copying has to replace bad values as reading does, because a value set in code does not pass
  // through a record before it is played.
  const ZQ_FogConstructor fogClone(drifting);
  EXPECT_EQ(fogClone.MaxDriftX(), 40.0f);
  EXPECT_EQ(fogClone.MaxDriftY(), 40.0f);
  ZQ_GrassConstructor swaying;
  swaying.SetAmplitude(std::nanf(""));
  EXPECT_EQ(ZQ_GrassConstructor(swaying).Amplitude(), 3.0f);
  ZQ_FlowerConstructor flowering;
  flowering.SetAmplitude(-INFINITY);
  EXPECT_EQ(ZQ_FlowerConstructor(flowering).Amplitude(), 1.5f);
}

}  // namespace
