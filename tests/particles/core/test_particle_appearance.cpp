// The appearance: the size and alpha envelopes, how a new particle starts,
// and the quads it writes, read back from the batch on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>

#include "particles/core/inner_routines.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "tests/particles/particles_test_util.h"
#include "tests/particles/point_system.h"

namespace {

using math::Vec3;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// --- envelopes -------------------------------------------------------------------

struct EnvelopeCase {
  // Printed when a case fails, together with whether size or alpha was being tested.
  const char* what;
  float lifetime;  // 0 with no age routine: lifetime 1
  bool hasAge;
  float age;
  // All five are percentages: rise and fall are points in the life, start and end are levels, and
  // jitter is the largest share taken off by the seed.
  uint32_t rise, fall, start, end, jitter;
  float seed;  // channel 1 or 2
  bool flag;   // the factor is the channel itself
  float expected;
};

const EnvelopeCase kEnvelopeCases[] = {
    {"default: no fade", 2.0f, true, 1.0f, 0, 100, 0, 0, 0, 0.7f, false, 1.0f},
    {"half way up the rise", 2.0f, true, 0.1f, 10, 100, 0, 0, 0, 0.7f, false, 0.5f},
    {"the rise starts at the start level", 2.0f, true, 0.0f, 10, 100, 50, 0, 0, 0.7f, false, 0.5f},
    {"half way down the fall", 2.0f, true, 1.9f, 0, 90, 0, 0, 0, 0.7f, false, 0.5f},
    {"the fall ends at the end level", 2.0f, true, 1.9f, 0, 90, 0, 20, 0, 0.7f, false, 0.6f},
    {"past its life: fully faded, never below", 2.0f, true, 5.0f, 0, 50, 0, 0, 0, 0.7f, false, 0.0f},
    {"past its life with a fall start of 100 %", 2.0f, true, 5.0f, 0, 100, 0, 0, 0, 0.7f, false, 1.0f},
    {"jitter shrinks by the seed", 2.0f, true, 1.0f, 0, 100, 0, 0, 50, 0.5f, false, 0.75f},
    {"the channel itself", 2.0f, true, 1.0f, 10, 90, 0, 0, 50, 0.3f, true, 0.3f},
    {"no age routine: a life of 1 s", 0.0f, false, 0.25f, 50, 100, 0, 0, 0, 0.7f, false, 0.5f},
    {"a lifetime of 0: no envelope", 0.0f, true, 0.0f, 50, 100, 0, 0, 0, 0.7f, false, 1.0f},
    {"an endless life stays at its start", kInf, true, 100.0f, 10, 100, 40, 0, 0, 0.7f, false, 0.4f},
    {"an age that is not a number counts as new", 2.0f, true, kNaN, 10, 100, 40, 0, 0, 0.7f, false, 0.4f},
};

TEST(ParticleAppearance, SizeAndAlphaFollowTheirEnvelopes) {
  // The whole table runs twice, once for size and once for alpha, since both must follow the same
  // rules with their own settings.
  for (int alpha = 0; alpha < 2; ++alpha) {
    for (const EnvelopeCase& c : kEnvelopeCases) {
      ParticleAppearance a;
      AgeEnvelope& e = alpha ? a.AlphaEnvelope() : a.SizeEnvelope();
      e.RiseEnd().SetValue(c.rise);
      e.FallStart().SetValue(c.fall);
      e.StartLevel().SetValue(c.start);
      e.EndLevel().SetValue(c.end);
      (alpha ? a.AlphaJitter() : a.SizeJitter()).SetValue(c.jitter);
      if (c.flag) a.SetFlags(alpha ? ParticleAppearance::kFlagAlphaIsChannel : ParticleAppearance::kFlagSizeIsChannel);
      Particle p(Vec3{});
      if (c.hasAge) p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(c.lifetime));
      // The age is written straight into channel 0. Stepping could not be used for the cases past
      // the lifetime, as Advance would end the particle there.
      p.channels[0] = c.age;
      // Channel 1 is the seed of the size and channel 2 that of the alpha.
      p.channels[alpha ? 2 : 1] = c.seed;
      const float f = alpha ? a.AlphaFactor(p) : a.SizeFactor(p);
      EXPECT_NEAR(f, c.expected, 1e-5f) << (alpha ? "alpha: " : "size: ") << c.what;
      // The other factor is untouched by this envelope.
      EXPECT_FLOAT_EQ(alpha ? a.SizeFactor(p) : a.AlphaFactor(p), 1.0f) << c.what;
    }
  }
}

// Factor 1 belongs to the size and factor 2 to the alpha. With default envelopes and no jitter the
// rest of the product is 1, so the factors come out unchanged.
TEST(ParticleAppearance, FactorsOfTheStepScaleTheirValues) {
  ParticleAppearance a;
  Particle p(Vec3{});
  p.factors[1] = 0.5f;
  p.factors[2] = 0.25f;
  EXPECT_FLOAT_EQ(a.SizeFactor(p), 0.5f);
  EXPECT_FLOAT_EQ(a.AlphaFactor(p), 0.25f);
}

// --- new particles -------------------------------------------------------------

TEST(ParticleAppearance, InitParticleDrawsInItsOrder) {
  ParticleAppearance a;
  a.SpinJitter().SetValue(40u);  // rates from [0.6, 1]
  // With 2 the sign is drawn as well, which adds a draw to the sequence checked below.
  a.SpinDirection().Store(2);
  a.InitialAngle().Store(370u);  // 10 degrees
  a.AngleSpread().Store(20u);
  a.AlphaOscillation().Mode().Store(1);
  a.SizeOscillation().Mode().Store(1);
  a.SizeOscillation().Amplitude().SetValue(40u);  // 0.2 around 0.8
  a.SetFlags(ParticleAppearance::kFlagPhysics);
  a.GravityDirection().Store(2);
  a.Gravity().SetValue(3u);  // 15 pixels / s²
  a.AirResistance().SetValue(10u);

  plat::SRand(7);
  // Seeded like the global generator, it replays the draws. The calls on r below must stay in the
  // order in which InitParticle draws, or every later value shifts.
  Lcg r(7);
  ZQ_SafePtr<Particle> p = MakeSafe<Particle>(Vec3(1, 2, 0));
  auto age = MakeAgeRoutine<IPR_ConstantAge>(3.0f);
  a.InitParticle(p, age);

  // The size of the spin rate is drawn first but compared further down, after the seeds for size
  // and alpha; its sign comes from a separate draw.
  const float m = r.Unit() * 0.4f + 0.6f;
  EXPECT_FLOAT_EQ(p->channels[1], r.Unit());
  EXPECT_FLOAT_EQ(p->channels[2], r.Unit());
  EXPECT_FLOAT_EQ(p->channels[3], r.Next() % 2 == 0 ? m : -m);
  // 370 degrees wrap to 10, and a spread of 20 allows 20 degrees to either side, so the angle lies
  // between -10 and 30.
  const float angle = 10.0f + (r.Unit() * 40.0f - 20.0f);
  EXPECT_EQ(p->orientation, math::RotationZ(-angle * math::kPi / 180.0f));
  // The alpha oscillation draws its phase first, then the size's; each
  // sets its factor at age 0: cos(phase) x amplitude + 1 - amplitude.
  const float alphaPhase = r.Unit() * 6.2831855f, sizePhase = r.Unit() * 6.2831855f;
  EXPECT_NEAR(p->factors[2], std::cos(alphaPhase) * 0.5f + 0.5f, 1e-6f);
  EXPECT_NEAR(p->factors[1], std::cos(sizePhase) * 0.2f + 0.8f, 1e-6f);
  // Both generators must give the same next number, which fails if InitParticle draws once more or
  // once less than replayed here.
  EXPECT_EQ(plat::Rand(), r.Next()) << "no other draw";
  EXPECT_EQ(p->AgeRoutine().Get(), age.Get());
  EXPECT_EQ(p->acceleration, Vec3(0, -15, 0));
  ASSERT_EQ(p->Routines().size(), 3u);
  EXPECT_EQ(typeid(*p->Routines()[0]), typeid(IPR_Harmonic)) << "the alpha oscillation";
  EXPECT_EQ(typeid(*p->Routines()[1]), typeid(IPR_Harmonic)) << "the size oscillation";
  // The typeid checks compare the exact class, so a derived routine would not pass. Air resistance
  // comes after both oscillations.
  EXPECT_EQ(typeid(*p->Routines()[2]), typeid(IPR_AirResist));
}

TEST(ParticleAppearance, SpinRatesComeFromTheJitterRangeWithTheirSign) {
  const struct {
    uint32_t jitter;
    int32_t direction;
    // Jitter 30 takes up to 0.3 off a rate of 1, giving 0.7 to 1. Direction 0 leaves the rate
    // positive, 1 makes it negative and 2 draws the sign; 5 is none of these and gives no spin.
    float low, high;  // the range of |rate|
    float negative;   // the share of negative rates
  } cases[] = {{100, 0, 0.0f, 1.0f, 0.0f},
               {0, 0, 1.0f, 1.0f, 0.0f},
               {100, 1, 0.0f, 1.0f, 1.0f},
               {30, 2, 0.7f, 1.0f, 0.5f},
               {0, 5, 0.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    ParticleAppearance a;
    a.SpinJitter().SetValue(c.jitter);
    a.SpinDirection().Store(c.direction);
    plat::SRand(11);
    // Both start outside the possible range of 0 to 1, so the first rate replaces them.
    float lo = 2, hi = -1;
    int negative = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
      ZQ_SafePtr<Particle> p = MakeSafe<Particle>(Vec3{});
      a.InitParticle(p, {});
      const float rate = p->channels[3];
      lo = std::min(lo, std::fabs(rate));
      hi = std::max(hi, std::fabs(rate));
      negative += rate < 0 ? 1 : 0;
    }
    EXPECT_GE(lo, c.low) << c.jitter << " " << c.direction;
    EXPECT_LE(hi, c.high);
    EXPECT_NEAR(lo, c.low, 0.01f) << "the range is used to its ends";
    EXPECT_NEAR(hi, c.high, 0.01f);
    // For a drawn sign the share of 2000 rates strays by about 0.011 in a standard deviation, so
    // 0.05 leaves ample room. The fixed seed makes each run the same.
    EXPECT_NEAR(float(negative) / n, c.negative, 0.05f);
  }
}

TEST(ParticleAppearance, CopiesTakeValuesNotRunTimeState) {
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  scope.CarryParticleEffects();
  ParticleAppearance a;
  a.ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"a.png", 4, 4, 0xFFFFFFFFu));
  a.Size().Store(33u);
  a.GlowReduction().Store(70u);
  a.TextureClock().SetValue(40u);
  a.ReloadTextureFrames();
  a.LoadEffects();
  // The original has its frames and effect at this point, so the empty ones in the copies are a
  // real difference and not just a source that had nothing.
  ASSERT_TRUE(a.CanDraw());

  ParticleAppearance copy(a);
  EXPECT_EQ(copy.Size().Value(), 33u);
  EXPECT_EQ(copy.GlowReduction().Value(), 70u);
  EXPECT_FLOAT_EQ(copy.TextureClock().Result(), 0.4f);
  EXPECT_TRUE(copy.TextureFrames().empty());
  EXPECT_FALSE(copy.Effect());
  EXPECT_FALSE(copy.BlurSurface().TargetA());

  // Assign is checked apart from the copy constructor: settings arrive in an object that already
  // exists, and its effect must stay unset.
  ParticleAppearance other;
  other.Assign(a);
  EXPECT_EQ(other.Size().Value(), 33u);
  EXPECT_EQ(other.ImageSet().Value(), a.ImageSet().Value());
  EXPECT_FLOAT_EQ(other.TextureClock().Result(), 0.4f) << "told, so its factor follows";
  EXPECT_FALSE(other.Effect());
}

TEST(ParticleAppearance, ScaledImagesAskForStretchedFrames) {
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  ZQ_ImageFileLink link = scope.CarryPicture(u"wide.png", 100, 60, 0xFFFFFFFFu);
  ParticleAppearance a;
  a.ImageSet().MutableValue().frames.push_back(link);
  a.ReloadTextureFrames();
  ASSERT_EQ(a.TextureFrames().size(), 1u);
  // 100 of the 128 texels across are used: 100 / 128 = 0.78125.
  EXPECT_FLOAT_EQ(a.TextureFrames()[0].uScale, 0.78125f) << "kept at its size in a 128 x 64 texture";
  a.SetFlags(ParticleAppearance::kFlagScaleToTexture);
  a.ReloadTextureFrames();
  ASSERT_EQ(a.TextureFrames().size(), 1u);
  // The stretched image fills the texture, so the whole width is used. The aspect still comes from
  // the picture, 60 / 100 = 0.6, and keeps the quad's shape.
  EXPECT_FLOAT_EQ(a.TextureFrames()[0].uScale, 1.0f);
  EXPECT_FLOAT_EQ(a.TextureFrames()[0].aspect, 0.6f);
}

// --- quads ---------------------------------------------------------------------

class ParticleFill : public ::testing::Test {
 protected:
  ParticleFill() {
    scope.CarryParticleEffects();
    system.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"sq.png", 8, 8, 0xFFFFFFFFu));
    // With a rate and a warm-up of 0 the quads can be counted against the test's own list. These
    // settings are made before the mech is built from system.
    system.counter.Rate().SetValue(0u);
    system.warmUp = 0.0f;
    mech = MakeMech(system);
  }
  // Members are destroyed in reverse order of declaration, which would take list before mech. The
  // reset in the body makes mech go first, while everything declared around it still exists.
  ~ParticleFill() override { mech.reset(); }

  // Reaches the appearance through the current mech, so a reference taken from it must not be used
  // after a test builds a new mech.
  ParticleAppearance& Look() { return PointSystemOf(*mech).Appearance(); }
  // One particle at (100, 100, 0) moving down the screen, stepped by 0.
  ParticleList::Holder OneParticle() {
    list.Clear();
    ParticleList::Holder p = list.SpawnAt(Vec3(100, 100, 0));
    p->velocity = {0, 50, 0};
    // Derives the direction (0, 1) and the normal (-1, 0) without moving the particle. It resets
    // the factors too, so tests that need their own factors set them afterwards.
    p->Advance(0.0f);
    return p;
  }
  // Quad k as written by a fill of size 20.
  std::vector<DX_V::PCT> Fill(int32_t k = 0) {
    Look().FillBatch(list, mech.get(), 20, 0);
    ParticleBatch& b = *mech->Batch(0);
    std::vector<DX_V::PCT> q;
    // If the lock fails or there is no quad k, the result stays empty, and ExpectCorners catches
    // that by its size. The vertices are copied out because they are read after Unlock.
    if (b.Lock() && b.Quad(k)) q.assign(b.Quad(k), b.Quad(k) + 4);
    b.Unlock();
    return q;
  }

  // The order of the members matters: scope is given the address of device, and the constructor
  // builds mech from system.
  gfx::RecordingDevice device;
  ParticleScope scope{&device};
  TestPointSystem system;
  std::unique_ptr<TPX_ParticleSystemMech> mech;
  ParticleList list;
};

// An unturned quad lists its corners as left with the larger y, left with the smaller y, then the
// same two on the right.
void ExpectCorners(const std::vector<DX_V::PCT>& q, const float (&xy)[4][2], const char* what) {
  ASSERT_EQ(q.size(), 4u) << what;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[size_t(i)].x, xy[i][0], 1e-4f) << what << " vertex " << i;
    EXPECT_NEAR(q[size_t(i)].y, xy[i][1], 1e-4f) << what << " vertex " << i;
    EXPECT_EQ(q[size_t(i)].z, 0.0f);
  }
}

TEST_F(ParticleFill, QuadsLieAroundTheDrawnCentreTurnedByTheRotationMode) {
  OneParticle();
  // Drawn one unit along the direction (0, 1) and one along the normal (-1, 0): (99, 101).
  Look().RotationMode().Store(0);
  // Size 20 reaches 10 to each side of (99, 101), so x is 89 or 109 and y is 91 or 111.
  ExpectCorners(Fill(), {{89, 111}, {89, 91}, {109, 111}, {109, 91}}, "fixed");
  Look().RotationMode().Store(1);
  // A turn by +90 degrees takes an offset (x, y) to (-y, x): vertex 0 goes from (-10, 10) to (-10,
  // -10), which is (89, 91).
  ExpectCorners(Fill(), {{89, 91}, {109, 91}, {89, 111}, {109, 111}}, "along the velocity: +90 degrees");
  EXPECT_EQ(mech->Batch(0)->QuadCount(), 1);
}

TEST_F(ParticleFill, SpinningTurnsByRateTimesTheRotationClockWhileItRuns) {
  ParticleList::Holder p = OneParticle();
  p->channels[3] = 0.5f;
  ParticleAppearance& a = Look();
  a.RotationMode().Store(2);
  a.RotationClock().SetValue(20u);  // factor 1
  a.AdvanceTime(0.0f);
  // The first call gives the clock its starting time, the second moves it on by 0.2 s. At rate 0.5
  // that is a turn of 0.1 radians.
  a.AdvanceTime(0.2f);
  ASSERT_FLOAT_EQ(a.RotationClock().Elapsed(), 0.2f);
  std::vector<DX_V::PCT> q = Fill();
  const Vec3 x = math::TransformCoord(Vec3(20, 0, 0), math::RotationZ(0.1f));
  // The difference of vertices 2 and 0 is the quad's width as a vector, so the check does not
  // depend on where the centre is drawn.
  EXPECT_NEAR(q[2].x - q[0].x, x.x, 1e-4f);
  EXPECT_NEAR(q[2].y - q[0].y, x.y, 1e-4f);
  // A stopped rotation clock turns nothing, whatever it ran before.
  a.RotationClock().SetValue(0u);
  q = Fill();
  EXPECT_FLOAT_EQ(q[2].x - q[0].x, 20.0f);
  EXPECT_FLOAT_EQ(q[2].y - q[0].y, 0.0f);
}

TEST_F(ParticleFill, TextureCoordinatesFollowFlipsAndTheParticlesTransform) {
  ParticleList::Holder p = OneParticle();
  ParticleTextureFrames& frames = Look().TextureFrames()[0];
  frames.uScale = 0.75f;
  frames.vScale = 0.5f;
  std::vector<DX_V::PCT> q = Fill();
  // Vertex 1 carries the texture's origin and vertex 2 the opposite corner, where u and v equal
  // the two scales.
  EXPECT_EQ(std::make_pair(q[1].u, q[1].v), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(std::make_pair(q[2].u, q[2].v), std::make_pair(0.75f, 0.5f));
  Look().HorizontalFlip().Store(1);
  q = Fill();
  EXPECT_EQ(std::make_pair(q[1].u, q[1].v), std::make_pair(0.75f, 0.0f));
  Look().HorizontalFlip().Store(0);
  p->texTransform[0] = 2.0f;
  p->texTransform[1] = 3.0f;
  p->texTransform[2] = 0.25f;
  p->texTransform[3] = 0.5f;
  q = Fill();
  // The first two entries scale and the last two shift: u = 0.75 x 2 + 0.25 = 1.75 and v = 0.5 x 3
  // + 0.5 = 2. At vertex 1 only the shift is left.
  EXPECT_EQ(std::make_pair(q[2].u, q[2].v), std::make_pair(1.75f, 2.0f));
  EXPECT_EQ(std::make_pair(q[1].u, q[1].v), std::make_pair(0.25f, 0.5f));
  // Fills again without a change: had the transform been applied to the frame's own scales, it
  // would add up from one fill to the next.
  q = Fill();
  EXPECT_EQ(std::make_pair(q[2].u, q[2].v), std::make_pair(1.75f, 2.0f)) << "fresh every frame";
}

TEST_F(ParticleFill, ColourCarriesTheAlphaFactorAndHeightTheAspect) {
  ParticleList::Holder p = OneParticle();
  Look().Colour().Color().Store(0x000000FFu);
  Look().AlphaJitter().SetValue(50u);
  p->channels[2] = 1.0f;  // alpha factor 0.5
  Look().TextureFrames()[0].aspect = 0.5f;
  std::vector<DX_V::PCT> q = Fill();
  // The low byte of the stored colour lands in bits 16 to 23 of the vertex colour, and the alpha
  // 0.5 x 255 = 127.5 is rounded up to 0x80.
  for (const DX_V::PCT& v : q) EXPECT_EQ(v.diffuse, 0x80FF0000u);
  EXPECT_FLOAT_EQ(q[0].y - q[1].y, 10.0f) << "height = size x aspect";
  // Rise end 10 %: at 5 % of its life the quad is half its size.
  p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(2.0f));
  // 0.1 s of a 2 s life is 5 %, half of the rise that ends at 10 %, so the width is 20 x 0.5 = 10.
  p->channels[0] = 0.1f;
  Look().SizeEnvelope().RiseEnd().SetValue(10u);
  q = Fill();
  EXPECT_FLOAT_EQ(q[2].x - q[0].x, 10.0f);
}

// Spoils one input at a time and then reads the whole batch. A bad particle must still yield a
// quad of finite numbers, as the count has to stay at 5.
TEST_F(ParticleFill, DegenerateInputsGiveFiniteVerticesInsideTheBatch) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing and get the appearance
    // and the particle as arguments.
    void (*setup)(ParticleAppearance&, Particle&);
  } cases[] = {
      {"size 0", [](ParticleAppearance& a, Particle&) { a.Size().Store(0u); }},
      {"lifetime 0", [](ParticleAppearance&, Particle& p) { p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(0.0f)); }},
      {"endless life",
       [](ParticleAppearance& a, Particle& p) {
         p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(kInf));
         a.AlphaEnvelope().FallStart().SetValue(50u);
       }},
      {"fall start 100 % past its life",
       [](ParticleAppearance& a, Particle& p) {
         p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(1.0f));
         p.channels[0] = 3.0f;
         a.SizeEnvelope().FallStart().SetValue(100u);
       }},
      {"aspect 0", [](ParticleAppearance& a, Particle&) { a.TextureFrames()[0].aspect = 0.0f; }},
      {"aspect not a number", [](ParticleAppearance& a, Particle&) { a.TextureFrames()[0].aspect = kNaN; }},
      {"a size factor not a number", [](ParticleAppearance&, Particle& p) { p.factors[1] = kNaN; }},
      {"an endless position", [](ParticleAppearance&, Particle& p) { p.position.x = kInf; }},
      {"a velocity not a number",
       [](ParticleAppearance& a, Particle& p) {
         a.RotationMode().Store(1);
         p.velocity = {kNaN, 0, 0};
       }},
      {"a spin for ever",
       [](ParticleAppearance& a, Particle& p) {
         a.RotationMode().Store(2);
         a.RotationClock().SetValue(1000u);
         // Puts the clock at a huge time, so the turning angle is far beyond the range in which a
         // float can tell one turn from the next.
         a.RotationClock().SetClock(0, 1e30f, 0);
         p.channels[3] = 1.0f;
       }},
      {"a texture transform not a number", [](ParticleAppearance&, Particle& p) { p.texTransform[0] = kNaN; }},
      {"an alpha factor not a number", [](ParticleAppearance&, Particle& p) { p.factors[2] = kNaN; }},
  };
  for (const Case& c : cases) {
    // Each case builds its mech anew and clears the list, so it does not work on the particles of
    // the case before it.
    mech = MakeMech(system);
    list.Clear();
    for (int i = 0; i < 5; ++i) list.SpawnAt(Vec3(float(i), 1, 0));
    Look().Size().Store(20u);
    // Only the front particle is handed over; the four others are ordinary. It runs after the size
    // is set to 20, so the case with size 0 can override it.
    c.setup(Look(), *list.Front());
    Look().FillBatch(list, mech.get(), Look().Size().Value(), 0);
    ParticleBatch& b = *mech->Batch(0);
    EXPECT_EQ(b.QuadCount(), 5) << c.what;
    ASSERT_LE(b.QuadCount(), b.Capacity());
    ASSERT_TRUE(b.Lock());
    // Runs to the capacity and not just to the quad count, so the unused places behind the five
    // quads must hold finite numbers too.
    for (int32_t k = 0; k < b.Capacity(); ++k) {
      for (int i = 0; i < 4; ++i) {
        const DX_V::PCT& v = b.Quad(k)[i];
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.what << " quad " << k;
        EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v)) << c.what << " quad " << k;
      }
    }
    b.Unlock();
  }
}

TEST_F(ParticleFill, NothingToDrawWithLeavesTheBatchEmpty) {
  struct Case {
    const char* what;
    void (*setup)(ParticleAppearance&);
  } cases[] = {
      {"empty image links",
       [](ParticleAppearance& a) {
         // One link that names no picture, as opposed to the next case, which has no links at all.
         a.ImageSet().MutableValue().frames.assign(1, ZQ_ImageFileLink());
         a.ReloadTextureFrames();
       }},
      {"no image links",
       [](ParticleAppearance& a) {
         a.ImageSet().MutableValue().frames.clear();
         a.ReloadTextureFrames();
       }},
      {"no effect", [](ParticleAppearance& a) { a.SetEffect(nullptr); }},
  };
  for (const Case& c : cases) {
    mech = MakeMech(system);
    OneParticle();
    // A normal fill first leaves one quad in the batch. The 0 expected later then shows that a
    // fill with nothing to draw empties the batch and does not leave the old quad standing.
    Fill();
    ASSERT_EQ(mech->Batch(0)->QuadCount(), 1);
    c.setup(Look());
    Fill();
    EXPECT_EQ(mech->Batch(0)->QuadCount(), 0) << c.what;
  }
}

}  // namespace
