#pragma once
// Helpers of the particle-system tests, one per kind of check, each a table
// or a fixture that a new system adds its rows to:
// - the record table: each row's bytes read through the class registry,
//   checked, written as the newest version and read back equal (byte for
//   byte when the row is of the newest version), and every cut of them
//   failing with the document error;
// - a running system: the clone that CreateRenderObject made, as on a
//   slide, on a test time line, drawing from a seeded sequence;
// - the headless-frame table: each row's system placed anew on a small
//   headless GL screen, shown after a few frames in red where it belongs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/archive_holder.h"
#include "particles/core/particle_system.h"
#include "particles/core/particle_system_ctrl.h"
#include "particles/particles_classes.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/objects/scene_object.h"
#include "scene/render/view_state.h"
#include "scene/scene_classes.h"
#include "tests/common/doc_fixtures.h"
#include "tests/common/test_time_line.h"
#include "tests/common/truncation_check.h"
#include "tests/particles/headless_slide.h"
#include "tests/particles/particles_test_util.h"
#include "tests/particles/point_system.h"

// --- record fixtures -------------------------------------------------------------

// The oldest base block: a version 1 system record (one image link, a
// shape index, the effect link, texture clock, size 16, a colour and
// transparency; no envelopes) and the oldest object record named "old".
// The appearance's envelopes keep what the system's own fields set.
inline Bytes& OldBaseBlock(Bytes& b) {
  b.Header(u"TPX_ParticleSystemCtrl", 1).U32(1).Str(u"drop.png").U64(3).I32(1);
  b.Str(u"common_res.dll").U64(201).U32(60).U32(16).U32(0x0000FF00).U32(40);
  return b.Header(u"ZQ_ABObj_Constructor", 1).Str(u"old");
}

// The newest base block as the writer writes it from values' base part
// (version 5, appearance block 10, the object record with its time line).
inline Bytes& NewestBaseBlock(Bytes& b, const TPX_ParticleSystemCtrl& values) {
  RoundTrip rt;
  values.TPX_ParticleSystemCtrl::SaveRecord(rt.writer);
  return b.Raw(rt.out.Bytes());
}

// What OldBaseBlock leaves besides the envelopes.
inline void ExpectOldBase(const TPX_ParticleSystemCtrl& s, const std::string& at) {
  EXPECT_EQ(s.Appearance().TextureName().Value(), u"Particle shape 2") << at;
  EXPECT_EQ(s.Appearance().Size().Value(), 16u) << at;
  EXPECT_EQ(s.Appearance().Colour().Alpha(), 153) << at;
  EXPECT_EQ(s.Speed().Value(), 100u) << at;
  EXPECT_EQ(s.Name(), u"old") << at;
}

// An envelope's rise end and fall start, values and results.
inline void ExpectRiseAndFall(const AgeEnvelope& e, uint32_t rise, uint32_t fall, const std::string& at) {
  EXPECT_EQ(e.RiseEnd().Value(), rise) << at;
  EXPECT_EQ(e.FallStart().Value(), fall) << at;
  EXPECT_FLOAT_EQ(e.RiseEnd().Result(), float(rise) * 0.01f) << at << ": told";
  EXPECT_FLOAT_EQ(e.FallStart().Result(), float(fall) * 0.01f) << at << ": told";
}

// Each coordinate of v within eps of want's.
inline void ExpectVecNear(math::Vec3 v, math::Vec3 want, float eps, const std::string& what) {
  EXPECT_NEAR(v.x, want.x, eps) << what;
  EXPECT_NEAR(v.y, want.y, eps) << what;
  EXPECT_NEAR(v.z, want.z, eps) << what;
}

// --- the record table ------------------------------------------------------------

// One record as a document stores it, whole (class name and version first,
// the base block last), and what reading it must give. A row of the newest
// version must come back byte for byte.
struct RecordRow {
  std::string name;
  Bytes bytes;
  std::function<void(const ZQ_ABObj_Constructor&, const std::string& at)> check;
  bool newest = false;
};

inline std::vector<uint8_t> WrittenRecord(const ZQ_ABObj_Constructor& object) {
  RoundTrip rt;
  EXPECT_TRUE(object.Save(rt.writer));
  return rt.out.Bytes();
}

// Read through the registry and checked, written as the newest version,
// read back, checked again and written again equal; every cut fails.
inline void ExpectRecordRow(const RecordRow& row) {
  RegisterSceneClasses();
  RegisterParticleClasses();
  SCOPED_TRACE(row.name);
  std::unique_ptr<ZQ_ABObj_Constructor> read;
  {
    FixtureReader f(row.bytes);
    ASSERT_NO_THROW(read = f.ar.ReadSceneObject());
    ASSERT_TRUE(read);
    EXPECT_EQ(f.in.BytesLeft(), 0u) << "read to its end";
  }
  row.check(*read, row.name);
  const std::vector<uint8_t> written = WrittenRecord(*read);
  if (row.newest) {
    EXPECT_EQ(written, row.bytes.Data()) << "the newest version comes back byte for byte";
  }
  Bytes again;
  again.Raw(written);
  FixtureReader f(again);
  std::unique_ptr<ZQ_ABObj_Constructor> back = f.ar.ReadSceneObject();
  ASSERT_TRUE(back);
  EXPECT_EQ(f.in.BytesLeft(), 0u);
  row.check(*back, row.name + ", written and read again");
  EXPECT_EQ(WrittenRecord(*back), written);
  ExpectEveryTruncationFails(row.bytes);
}

// --- a running system ----------------------------------------------------------------

// A device, a render context of the given visible size and a document
// resource manager carrying our particle effects, for the tests that run
// systems on the recording device.
class SystemTest : public ::testing::Test {
 protected:
  explicit SystemTest(uint32_t w = 320, uint32_t h = 180) : device(w, h), scope(&device) {
    scope.CarryParticleEffects();
    Show(w, h);
  }
  // What the screen shows, as PlaceAtScreenCentre and a new splash see it.
  void Show(uint32_t w, uint32_t h) {
    scope.context.SetupView(0, 0, float(w), float(h), w, h, w, h, kPictureFit, false);
  }

  gfx::RecordingDevice device;
  ParticleScope scope;
};

// A system as a slide runs it: the clone its render object made from a copy
// of the document's object, on a test time line the test moves, its draws
// (the warm-up's too) from the sequence seed starts.
template <class System>
class RunningSystem {
 public:
  explicit RunningSystem(const System& document, uint32_t seed = 1, float value = 1.0f,
                         int32_t state = TPX_Timing::kOn) {
    System copy(document);
    line_ = &InstallTestTimeLine(copy.Timing(), value, state);
    plat::SRand(seed);
    mech_ = MakeMech(copy);
  }

  System& operator*() const { return static_cast<System&>(*mech_->Control()); }
  System* operator->() const { return &**this; }
  TPX_ParticleSystemMech& Mech() const { return *mech_; }
  TestTimeLine& Line() const { return *line_; }

  // The new particles of one emission of dt, already in the system's list.
  ParticleList Emit(float dt = 0.1f) const {
    ParticleList out;
    (*this)->EmitParticles(out, dt);
    return out;
  }
  size_t EmitCount(float dt = 0.1f) const { return Emit(dt).Size(); }

 private:
  TestTimeLine* line_ = nullptr;  // owned by the clone's timing
  std::unique_ptr<TPX_ParticleSystemMech> mech_;
};

// --- the headless-frame table ----------------------------------------------------

// One system class with the values of its row; the table gives it the rest
// (placed anew, a continuous line, a white 8 x 8 picture 8 wide, red).
// Every pixel it changes must lie in region (pixels of the screen).
struct FrameRow {
  std::string name;
  std::function<std::unique_ptr<TPX_ParticleSystemCtrl>()> make;
  BoundsRect region;
};

class HeadlessSystemFrames : public HeadlessParticleScreen {
 public:
  static constexpr uint32_t kW = 320, kH = 180;

 protected:
  static constexpr uint32_t kBackground = 0xFF202020u;
  static constexpr int kFrames = 5;

  void SetUp() override {
    Open(kW, kH);
    if (IsSkipped()) return;
    picture = scope->CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu);
  }

  // The row's system placed anew with the table's looks, on the slide.
  gfx::Pixels Play(const FrameRow& row) {
    std::unique_ptr<TPX_ParticleSystemCtrl> system = row.make();
    system->SetKeepGuid(false);
    ParticleAppearance& a = system->Appearance();
    a.ImageSet().MutableValue().frames.push_back(picture);
    a.Size().Store(8u);
    a.Colour().Color().Store(0x000000FFu);
    return HeadlessParticleScreen::Play(std::move(system), kBackground, kFrames);
  }

  // At least 20 pixels changed, each red above all and within the region.
  void ExpectShows(const FrameRow& row) {
    SCOPED_TRACE(row.name);
    const gfx::Pixels without = HeadlessParticleScreen::Play(nullptr, kBackground, kFrames);
    const gfx::Pixels with = Play(row);
    ASSERT_EQ(with.width, kW);
    ASSERT_EQ(without.At(1, 1) & 0xFFFFFFu, kBackground & 0xFFFFFFu) << "the slide's picture shows";
    int changed = 0, outside = 0, notRed = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const gfx::Color c = with.At(x, y);
        if (c == without.At(x, y)) continue;
        ++changed;
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        if (!(r > g && r > b)) ++notRed;
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        if (px < row.region.left || px > row.region.right || py < row.region.top || py > row.region.bottom) ++outside;
      }
    }
    EXPECT_GE(changed, 20) << "the particles show";
    EXPECT_EQ(notRed, 0) << "in their colour";
    EXPECT_EQ(outside, 0) << "where the class puts them";
  }

  ZQ_ImageFileLink picture;
};

// A square of half side half around (x, y).
inline BoundsRect Around(float x, float y, float half) { return {x - half, y - half, x + half, y + half}; }
