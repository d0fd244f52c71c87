// The vertices seeded systems write, before and after a step, against values
// recorded from the framework as it was first built: however the step and
// the fill are made faster, what is drawn stays the same. Each case turns on
// a different part of the fill (envelopes, jitters, the three rotation
// modes, flips, oscillations, physics, texture transforms, age routines of
// other kinds and routines of the systems' own).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "particles/core/inner_routines.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "tests/particles/particles_test_util.h"
#include "tests/particles/point_system.h"

namespace {

// One vertex as recorded: position, texture coordinates and colour.
struct Vertex {
  // The tables give up to nine significant digits, enough to name one float exactly, so the
  // recording itself adds no rounding to the comparison.
  float x, y, z, u, v;
  // Alpha in the top byte, then red, green and blue: 0x9D99CC33 is alpha 0x9D over 99CC33.
  uint32_t diffuse;
};

// One seeded run. The test builds a system, lets configure change it, makes the mech, lets touch
// change the live particles and compares two fills with the two tables. A change to the seed, the
// settings or the order of random draws needs tables recorded anew.
struct Case {
  const char* name;
  uint32_t seed;
  // Runs on the system the mech is made from, so its settings already count in the warm-up.
  std::function<void(TestPointSystem&)> configure;
  // Applied to the particles after the warm-up, before the first fill.
  std::function<void(ParticleList&)> touch;
  // Views only: they stay valid because the tables are constants of namespace scope.
  std::span<const Vertex> before, after;
};

// The quads of each case's four to five particles, recorded by the first
// framework: after the warm-up and a frame at 0.25 s, then after the step
// of the frame at 0.4 s (the new particle of that step comes last).
const Vertex kFixedBefore[] = {
    {23.5865707f, 27.96698f, 0.0f, 0.0f, 0.0f, 0x9D99CC33u},
    {22.5556335f, 24.9025574f, 0.0f, 0.0f, 0.75f, 0x9D99CC33u},
    {29.715416f, 25.9051094f, 0.0f, 0.75f, 0.0f, 0x9D99CC33u},
    {28.6844788f, 22.8406868f, 0.0f, 0.75f, 0.75f, 0x9D99CC33u},
    {46.721611f, 21.8742256f, 0.0f, 0.0f, 0.0f, 0xAB99CC33u},
    {45.8227234f, 20.9652405f, 0.0f, 0.0f, 0.75f, 0xAB99CC33u},
    {48.5395813f, 20.0764503f, 0.0f, 0.75f, 0.0f, 0xAB99CC33u},
    {47.6406937f, 19.1674652f, 0.0f, 0.75f, 0.75f, 0xAB99CC33u},
    {37.9188385f, 26.8313885f, 0.0f, 0.0f, 0.0f, 0x9D99CC33u},
    {37.7121887f, 26.4575977f, 0.0f, 0.0f, 0.75f, 0x9D99CC33u},
    {38.66642f, 26.4180889f, 0.0f, 0.75f, 0.0f, 0x9D99CC33u},
    {38.4597702f, 26.0442982f, 0.0f, 0.75f, 0.75f, 0x9D99CC33u},
    {37.567028f, 27.4885921f, 0.0f, 0.0f, 0.0f, 0x9F99CC33u},
    {37.44627f, 27.3062725f, 0.0f, 0.0f, 0.75f, 0x9F99CC33u},
    {37.9316673f, 27.2470722f, 0.0f, 0.75f, 0.0f, 0x9F99CC33u},
    {37.8109093f, 27.0647526f, 0.0f, 0.75f, 0.75f, 0x9F99CC33u},
};
// Twenty vertices against sixteen: four lines a quad, the same four particles in the same order,
// then the new one. The first four keep their alphas 9D, AB, 9D and 9F; the new one has 0x31.
const Vertex kFixedAfter[] = {
    {22.8356304f, 27.3970261f, 0.0f, 0.0f, 0.0f, 0x9D99CC33u},
    {22.3564014f, 25.9725304f, 0.0f, 0.0f, 0.75f, 0x9D99CC33u},
    {25.6846256f, 26.4385643f, 0.0f, 0.75f, 0.0f, 0x9D99CC33u},
    {25.2053967f, 25.0140686f, 0.0f, 0.75f, 0.75f, 0x9D99CC33u},
    {46.9068642f, 22.0212059f, 0.0f, 0.0f, 0.0f, 0xAB99CC33u},
    {46.7979012f, 21.9110184f, 0.0f, 0.0f, 0.75f, 0xAB99CC33u},
    {47.1272392f, 21.8032837f, 0.0f, 0.75f, 0.0f, 0xAB99CC33u},
    {47.0182762f, 21.6930962f, 0.0f, 0.75f, 0.75f, 0xAB99CC33u},
    {37.3434143f, 23.043766f, 0.0f, 0.0f, 0.0f, 0x9D99CC33u},
    {37.3379822f, 23.0339355f, 0.0f, 0.0f, 0.75f, 0x9D99CC33u},
    {37.3630753f, 23.0328941f, 0.0f, 0.75f, 0.0f, 0x9D99CC33u},
    {37.3576431f, 23.0230637f, 0.0f, 0.75f, 0.75f, 0x9D99CC33u},
    {32.9079666f, 31.0592728f, 0.0f, 0.0f, 0.0f, 0x9F99CC33u},
    {31.9809189f, 29.6596527f, 0.0f, 0.0f, 0.75f, 0x9F99CC33u},
    {35.7072067f, 29.2051735f, 0.0f, 0.75f, 0.0f, 0x9F99CC33u},
    {34.780159f, 27.8055534f, 0.0f, 0.75f, 0.75f, 0x9F99CC33u},
    {39.3969154f, 27.5775566f, 0.0f, 0.0f, 0.0f, 0x3199CC33u},
    {39.2096062f, 27.1685715f, 0.0f, 0.0f, 0.75f, 0x3199CC33u},
    {40.2148857f, 27.2029343f, 0.0f, 0.75f, 0.0f, 0x3199CC33u},
    {40.0275764f, 26.7939491f, 0.0f, 0.75f, 0.75f, 0x3199CC33u},
};
// The texture coordinates show each particle's own transform, applied to a picture that covers 0
// to 0.75. The second quad has scales 1.25 and 0.75 and offsets 0.0625 and 0.125, so u ends at
// 0.75 x 1.25 + 0.0625 = 1.0 and v at 0.75 x 0.75 + 0.125 = 0.6875.
const Vertex kAlongVelocityBefore[] = {
    {30.758255f, 41.9473953f, 0.0f, 1.125f, 0.5f, 0x734080FFu},
    {34.5551987f, 43.7864609f, 0.0f, 1.125f, 0.125f, 0x734080FFu},
    {27.0801277f, 49.5412827f, 0.0f, 0.0f, 0.5f, 0x734080FFu},
    {30.8770714f, 51.3803482f, 0.0f, 0.0f, 0.125f, 0x734080FFu},
    {49.6976318f, 41.4708328f, 0.0f, 1.0f, 0.6875f, 0xA44080FFu},
    {49.706955f, 41.4618149f, 0.0f, 1.0f, 0.125f, 0xA44080FFu},
    {49.7156677f, 41.4894791f, 0.0f, 0.0625f, 0.6875f, 0xA44080FFu},
    {49.7249908f, 41.4804611f, 0.0f, 0.0625f, 0.125f, 0xA44080FFu},
    {45.9748116f, 32.8893967f, 0.0f, 0.875f, 0.875f, 0x494080FFu},
    {46.1975365f, 30.0828876f, 0.0f, 0.875f, 0.125f, 0x494080FFu},
    {51.5878258f, 33.3348465f, 0.0f, 0.125f, 0.875f, 0x494080FFu},
    {51.8105507f, 30.5283375f, 0.0f, 0.125f, 0.125f, 0x494080FFu},
    {43.4755783f, 28.5463219f, 0.0f, 0.75f, 1.0625f, 0x254080FFu},
    {42.1098862f, 27.4919167f, 0.0f, 0.75f, 0.125f, 0x254080FFu},
    {45.5843887f, 25.8149414f, 0.0f, 0.1875f, 1.0625f, 0x254080FFu},
    {44.2186966f, 24.7605362f, 0.0f, 0.1875f, 0.125f, 0x254080FFu},
};
// The last quad was born after touch ran, so it has no transform of its own and keeps the plain 0
// to 0.75 in u and v.
const Vertex kAlongVelocityAfter[] = {
    {29.4505177f, 44.6473618f, 0.0f, 1.125f, 0.5f, 0x374080FFu},
    {33.2474632f, 46.4864273f, 0.0f, 1.125f, 0.125f, 0x374080FFu},
    {25.7723904f, 52.2412491f, 0.0f, 0.0f, 0.5f, 0x374080FFu},
    {29.569334f, 54.0803146f, 0.0f, 0.0f, 0.125f, 0x374080FFu},
    {51.7836304f, 43.6268959f, 0.0f, 1.0f, 0.6875f, 0x884080FFu},
    {51.7929535f, 43.617878f, 0.0f, 1.0f, 0.125f, 0x884080FFu},
    {51.8016663f, 43.6455421f, 0.0f, 0.0625f, 0.6875f, 0x884080FFu},
    {51.8109894f, 43.6365242f, 0.0f, 0.0625f, 0.125f, 0x884080FFu},
    {48.9654083f, 33.1267281f, 0.0f, 0.875f, 0.875f, 0x754080FFu},
    {49.1881332f, 30.3202209f, 0.0f, 0.875f, 0.125f, 0x754080FFu},
    {54.5784225f, 33.5721779f, 0.0f, 0.125f, 0.875f, 0x754080FFu},
    {54.8011475f, 30.7656689f, 0.0f, 0.125f, 0.125f, 0x754080FFu},
    {45.3089371f, 26.1717072f, 0.0f, 0.75f, 1.0625f, 0x6D4080FFu},
    {43.9432449f, 25.1173019f, 0.0f, 0.75f, 0.125f, 0x6D4080FFu},
    {47.4177475f, 23.4403267f, 0.0f, 0.1875f, 1.0625f, 0x6D4080FFu},
    {46.0520554f, 22.3859215f, 0.0f, 0.1875f, 0.125f, 0x6D4080FFu},
    {36.155056f, 28.9232178f, 0.0f, 0.75f, 0.75f, 0x0C4080FFu},
    {39.4733772f, 27.1472244f, 0.0f, 0.75f, 0.0f, 0x0C4080FFu},
    {39.7070427f, 35.5598564f, 0.0f, 0.0f, 0.75f, 0x0C4080FFu},
    {43.0253639f, 33.7838631f, 0.0f, 0.0f, 0.0f, 0x0C4080FFu},
};
const Vertex kSpinningBefore[] = {
    {50.8616753f, 21.1736164f, 0.0f, 0.0f, 0.75f, 0x79806040u},
    {49.9646187f, 16.7639332f, 0.0f, 0.0f, 0.0f, 0x79806040u},
    {59.6810417f, 19.3795109f, 0.0f, 0.75f, 0.75f, 0x79806040u},
    {58.7839851f, 14.9698286f, 0.0f, 0.75f, 0.0f, 0x79806040u},
    {49.0346107f, 40.7507553f, 0.0f, 0.0f, 0.75f, 0xBF806040u},
    {49.4961433f, 39.1926727f, 0.0f, 0.0f, 0.0f, 0xBF806040u},
    {52.1507683f, 41.6738205f, 0.0f, 0.75f, 0.75f, 0xBF806040u},
    {52.6123009f, 40.1157379f, 0.0f, 0.75f, 0.0f, 0xBF806040u},
    {36.5607719f, 40.4351654f, 0.0f, 0.0f, 0.75f, 0x59806040u},
    {35.941433f, 38.5334778f, 0.0f, 0.0f, 0.0f, 0x59806040u},
    {40.3641472f, 39.1964798f, 0.0f, 0.75f, 0.75f, 0x59806040u},
    {39.7448082f, 37.2947922f, 0.0f, 0.75f, 0.0f, 0x59806040u},
    {36.2624016f, 34.9649391f, 0.0f, 0.0f, 0.75f, 0x4D806040u},
    {36.6701393f, 33.5214195f, 0.0f, 0.0f, 0.0f, 0x4D806040u},
    {39.1494408f, 35.7804146f, 0.0f, 0.75f, 0.75f, 0x4D806040u},
    {39.5571785f, 34.336895f, 0.0f, 0.75f, 0.0f, 0x4D806040u},
};
// The last four vertices coincide: the new particle has no extent yet, but its quad is still
// written and counted, with a colour and texture coordinates.
const Vertex kSpinningAfter[] = {
    {53.60672f, 19.7314701f, 0.0f, 0.0f, 0.75f, 0x83806040u},
    {52.0585785f, 15.5061588f, 0.0f, 0.0f, 0.0f, 0x83806040u},
    {62.0573425f, 16.6351871f, 0.0f, 0.75f, 0.75f, 0x83806040u},
    {60.509201f, 12.4098759f, 0.0f, 0.75f, 0.0f, 0x83806040u},
    {50.0449638f, 42.2430382f, 0.0f, 0.0f, 0.75f, 0xBF806040u},
    {51.3729668f, 39.8349419f, 0.0f, 0.0f, 0.0f, 0xBF806040u},
    {54.8611565f, 44.8990364f, 0.0f, 0.75f, 0.75f, 0xBF806040u},
    {56.1891594f, 42.4909401f, 0.0f, 0.75f, 0.0f, 0xBF806040u},
    {36.2457085f, 44.4627228f, 0.0f, 0.0f, 0.75f, 0x63806040u},
    {34.8060188f, 42.1196976f, 0.0f, 0.0f, 0.0f, 0x63806040u},
    {40.9317665f, 41.5833359f, 0.0f, 0.75f, 0.75f, 0x63806040u},
    {39.4920769f, 39.2403107f, 0.0f, 0.75f, 0.0f, 0x63806040u},
    {34.3061867f, 37.5221748f, 0.0f, 0.0f, 0.75f, 0x56806040u},
    {35.5224419f, 35.1959419f, 0.0f, 0.0f, 0.0f, 0x56806040u},
    {38.9586449f, 39.9546928f, 0.0f, 0.75f, 0.75f, 0x56806040u},
    {40.1749001f, 37.6284599f, 0.0f, 0.75f, 0.0f, 0x56806040u},
    {40.6934509f, 28.7674732f, 0.0f, 0.0f, 0.75f, 0xD6806040u},
    {40.6934509f, 28.7674732f, 0.0f, 0.0f, 0.0f, 0xD6806040u},
    {40.6934509f, 28.7674732f, 0.0f, 0.75f, 0.75f, 0xD6806040u},
    {40.6934509f, 28.7674732f, 0.0f, 0.75f, 0.0f, 0xD6806040u},
};

// A lifetime kept by a routine that is not IPR_ConstantAge itself.
class LongerLife : public IPR_ConstantAge {
 public:
  explicit LongerLife(float lifetime) : IPR_ConstantAge(lifetime) {}
  // Half as long again as the base's value: a lifetime_ of 2.0 reports 3.0. Code that reads the
  // stored lifetime instead of calling this would age the particle too fast.
  float GetLifetime() const override { return lifetime_ * 1.5f; }
};

// The third case captures distanceSpeed by reference and hands it to age routines, so it must
// outlive both the returned cases and the particles they touch.
std::vector<Case> Cases(UINTSclaleTo<float>& distanceSpeed) {
  return {
      {"fixed: envelopes, jitters, angle, vertical flip, size and offset oscillations, physics", 7,
       [](TestPointSystem& s) {
         ParticleAppearance& a = s.Appearance();
         a.Size().Store(12u);
         // Red is in the low byte here and blue in the third, the reverse of the vertex colour:
         // 0x0033CC99 is drawn as 99CC33.
         a.Colour().Color().Store(0x0033CC99u);
         a.Colour().Transparency().SetValue(30u);
         a.SizeEnvelope().RiseEnd().SetValue(20u);
         a.SizeEnvelope().FallStart().SetValue(70u);
         a.SizeEnvelope().StartLevel().SetValue(10u);
         a.SizeEnvelope().EndLevel().SetValue(20u);
         a.SizeJitter().SetValue(40u);
         a.AlphaEnvelope().RiseEnd().SetValue(10u);
         a.AlphaEnvelope().FallStart().SetValue(60u);
         a.AlphaEnvelope().StartLevel().SetValue(30u);
         a.AlphaJitter().SetValue(25u);
         a.InitialAngle().Store(30u);
         a.AngleSpread().Store(20u);
         // Seen in the table as v = 0 on the first vertex of each quad. The strip starts at
         // left-bottom, where an unflipped picture has v = 0.75, as in the spinning tables.
         a.VerticalFlip().Store(1);
         a.SizeOscillation().Mode().Store(1);
         a.SetFlags(ParticleAppearance::kFlagPhysics | ParticleAppearance::kFlagPositionOscillations);
         a.GravityDirection().Store(1);
         a.Gravity().SetValue(4u);
         a.AirResistance().SetValue(10u);
         a.DirectionOffsetOscillation().Mode().Store(1);
         a.DirectionOffsetOscillation().Amplitude().SetValue(3u);
         a.NormalOffsetOscillation().Mode().Store(2);
         a.NormalOffsetOscillation().Amplitude().SetValue(2u);
       },
       [](ParticleList&) {}, kFixedBefore, kFixedAfter},
      {"along the velocity: horizontal flip, alpha noise, size from channel 1, texture transforms", 11,
       [](TestPointSystem& s) {
         ParticleAppearance& a = s.Appearance();
         a.Size().Store(10u);
         a.Colour().Color().Store(0x00FF8040u);
         a.Colour().Transparency().SetValue(10u);
         // The first quad moves by about (-1.31, 2.70) between the tables, which is 20 units a
         // second for 0.15 s, and its edge from vertex 0 to vertex 2, about (-3.68, 7.59), points
         // the same way.
         a.RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
         a.HorizontalFlip().Store(1);
         // The alpha may go either way between the fills: 0x73 to 0x37 on the first quad, but 0x25
         // to 0x6D on the fourth.
         a.AlphaOscillation().Mode().Store(2);
         a.AlphaEnvelope().FallStart().SetValue(50u);
         // The size comes from the particle and not from its age: the first quad is about 8.44 by
         // 4.22 in both tables, the second only 0.026 by 0.013.
         a.SetFlags(ParticleAppearance::kFlagSizeIsChannel);
       },
       [](ParticleList& list) {
         // Steps of a quarter give every particle a different transform, and all the products are
         // exact in binary, so the expected texture coordinates carry no rounding.
         float k = 0.0f;
         for (const ParticleList::Holder& p : list) {
           // The first two entries scale u and v, the last two shift them. With k = 0 u reaches
           // 0.75 x 1.5 = 1.125 and v runs from 0.125 to 0.75 x 0.5 + 0.125 = 0.5. The horizontal
           // flip puts the larger u on the left vertices.
           p->texTransform[0] = 1.5f - k;
           p->texTransform[1] = 0.5f + k;
           p->texTransform[2] = 0.25f * k;
           p->texTransform[3] = 0.125f;
           k += 0.25f;
         }
       },
       kAlongVelocityBefore, kAlongVelocityAfter},
      {"spinning: random spin signs, alpha from channel 2, other age routines, routines of its own", 23,
       [](TestPointSystem& s) {
         ParticleAppearance& a = s.Appearance();
         a.Size().Store(9u);
         a.Colour().Color().Store(0x00406080u);
         a.RotationMode().Store(ParticleAppearance::kRotationSpinning);
         a.RotationClock().SetValue(40u);
         // Between the tables the first quad's lower edge turns from about -11.5 to -20.1 degrees
         // and the second's from 16.5 to 28.9. The signs and amounts differ by particle, so they
         // depend on the order of the random draws.
         a.SpinDirection().Store(2);
         a.SpinJitter().SetValue(50u);
         a.SizeEnvelope().RiseEnd().SetValue(30u);
         a.SetFlags(ParticleAppearance::kFlagAlphaIsChannel);
       },
       [&distanceSpeed](ParticleList& list) {
         int i = 0;
         for (const ParticleList::Holder& p : list) {
           // Set before the frame at 0.25 s, so the first fill reads what the channel holds after
           // that frame's step, not necessarily 0.25.
           p->channels[2] = 0.25f;
           // Made inside the loop, so each particle has routine objects of its own.
           p->AddRoutine(MakeRoutine<IPR_Increment>(0.5f, 0.0f, 2.0f));
           p->AddRoutine(MakeRoutine<IPR_IncrementM>(1.0f, 0.5f, 0.5f, 1.5f));
           // Of the four particles, numbers 0 and 3 keep the age routine they were born with, 1
           // gets this one and 2 the longer life, so one list mixes three kinds.
           if (i % 3 == 1) p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstDistance>(60.0f, ParamRef(distanceSpeed)));
           if (i % 3 == 2) p->SetAgeRoutine(MakeAgeRoutine<LongerLife>(2.0f));
           ++i;
         }
       },
       kSpinningBefore, kSpinningAfter},
  };
}

// The drawn quads of batch 0, vertex by vertex.
std::vector<Vertex> DrawnVertices(TPX_ParticleSystemMech& mech) {
  ParticleBatch& b = *mech.Batch(0);
  std::vector<Vertex> out;
  // A failed lock gives an empty list, which the size check in ExpectRecorded then reports.
  if (!b.Lock()) return out;
  for (int32_t k = 0; k < b.QuadCount(); ++k) {
    const DX_V::PCT* q = b.Quad(k);
    // Copied out while the batch is locked, so the result outlasts the unlock, the next fill and
    // the mech itself.
    for (int i = 0; i < 4; ++i) out.push_back({q[i].x, q[i].y, q[i].z, q[i].u, q[i].v, q[i].diffuse});
  }
  b.Unlock();
  return out;
}

bool Same(const Vertex& d, const Vertex& r) {
  const float got[5] = {d.x, d.y, d.z, d.u, d.v}, want[5] = {r.x, r.y, r.z, r.u, r.v};
  // Written as a negated <= so that a NaN counts as different. Near 50 neighbouring floats are
  // about 3.8e-6 apart, so the tolerance allows two steps of rounding there and no more.
  for (int c = 0; c < 5; ++c)
    if (!(std::fabs(got[c] - want[c]) <= 1e-5f)) return false;
  return d.diffuse == r.diffuse;
}

// Positions and texture coordinates within 1e-5, colours exactly; the first
// vertex that differs is reported.
void ExpectRecorded(const std::vector<Vertex>& drawn, std::span<const Vertex> recorded, const char* when) {
  // Stops this function only, before the loop could read past the shorter list. The caller still
  // goes on to its next comparison.
  ASSERT_EQ(drawn.size(), recorded.size()) << when;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Vertex& d = drawn[i];
    const Vertex& r = recorded[i];
    if (Same(d, r)) continue;
    // Four vertices a quad: vertex 17 is in quad 4, the particle born in the last step.
    ADD_FAILURE() << when << ", vertex " << i << " (quad " << i / 4 << "): drawn " << d.x << ", " << d.y << ", " << d.z
                  << ", uv " << d.u << ", " << d.v << ", colour " << std::hex << d.diffuse << std::dec << "; recorded "
                  << r.x << ", " << r.y << ", " << r.z << ", uv " << r.u << ", " << r.v << ", colour " << std::hex
                  << r.diffuse;
    // One early difference usually shifts everything after it, so the rest would only repeat the
    // failure.
    return;
  }
}

TEST(RecordedVertices, SeededSystemsFillWhatWasRecorded) {
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  // Needed before any fill: an appearance without an effect writes no quads.
  scope.CarryParticleEffects();
  UINTSclaleTo<float> distanceSpeed;
  // Scale 1 and offset 0 leave the 30 below as 30.0.
  distanceSpeed.SetScaleOffset(1.0f, 0.0f);
  distanceSpeed.SetValue(30u);
  for (const Case& c : Cases(distanceSpeed)) {
    SCOPED_TRACE(c.name);
    // Seeded anew for each case, before anything random is drawn, so no case depends on those run
    // before it.
    plat::SRand(c.seed);
    TestPointSystem system;
    system.emitter.Point().Store(math::Vec3(40, 30, 0));
    system.counter.Rate().SetValue(20u);  // 4 a second
    system.lifetime = 2.0f;
    system.speed = 20.0f;
    system.warmUp = 1.0f;
    // 12 x 6 pixels lie in a 16 x 8 texture, hence the 0.75 in the tables: 12 / 16 and 6 / 8.
    system.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"dot.png", 12, 6, 0xFFFFFFFFu));
    // After the common settings, so a case may override them, and before MakeMech, which clones
    // the system and warms the clone up.
    c.configure(system);
    std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(system);
    // Must be the clone's particles: the mech draws those, not the ones of the local system.
    c.touch(PointSystemOf(*mech).Particles());
    mech->Update(0.25);
    const std::vector<Vertex> before = DrawnVertices(*mech);
    // A step of 0.15 s, below the clock's cap of 0.2 s. At 4 particles a second it adds 0.6 of one
    // to what is carried over, enough here for exactly one birth.
    mech->Update(0.4);
    const std::vector<Vertex> after = DrawnVertices(*mech);
    mech.reset();
    ExpectRecorded(before, c.before, "before the step");
    ExpectRecorded(after, c.after, "after the step");
  }
}

}  // namespace
