// The particle generators at 1920x1080 headless, one row each: generators
// of 16,384 points (twinkling stars, an aurora), a jittered fan of 16,384
// rays, a font of 1,024 placed glyphs, fireworks of about 13,000 sparks,
// a smoke of 10,000 puffs, a lightning bolt that fills its layer, a
// Brownian animation of 16,384 wanderers, and 64 path animations with 64
// static animations. Measures the CPU time of one Update (its
// clocks, processes, emission and quad fill), and the frame time of
// Update + Render + Finish against raw GL doing the same work: the same
// motion and quads written by hand, one upload a layer and the row's
// passes (its quads into a target, once or twice where the layers are
// joined, then one full-screen composite; two layers into two targets and
// a composite of the background and both; the quads straight onto the
// picture; or, for quads that stay (the glyphs), the quads written once
// and drawn straight onto the picture one draw each with its frame; or,
// for objects of one quad each, their quads written every frame and drawn
// one draw each with its frame). Prints both and the ratio for every row.
//
// A row is one entry of Rows(): how to make its generators, their passes,
// and the raw program's motion of the same particles.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bench/budget_check.h"
#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "document/numeric_helpers.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/aurora.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/particles_obj.h"
#include "objects/generators/radial_rays.h"
#include "objects/generators/smoke.h"
#include "objects/singles/brown_animation.h"
#include "objects/singles/path_animation.h"
#include "objects/singles/static_animation.h"
#include "platform/gfx/gl_context.h"
#include "platform/random.h"
#include "scene/layer/zq_2d_light.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kPoints = int(ZQ_AirBrush::kMaxBrushPoints);
// The quads of one layer.
constexpr int kLayerQuads = kMaxQuadsPerMesh;
constexpr double kFrameTime = 1.0 / 60.0;

struct RawVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// How a row's quads reach the screen, in the generator and in raw GL.
enum class Passes {
  Masked,   // one layer into a target, then the target over the picture
  Joined,   // the same, its colour and its coverage drawn apart
  MaxGlow,  // two layers into two targets, then a composite of the background and both
  Direct,   // one layer alpha-blended straight onto the picture
  // Quads that stay: written once, drawn straight onto the picture one
  // draw each with its current frame, by the fixed stages.
  EachQuad,
  // Objects of one quad each: the quads written every frame, drawn one
  // draw each with its current frame (through the object's effect where
  // it has one of ours).
  EachObject,
};

// Its quads reach the screen without our effect.
bool WithoutEffect(Passes p) { return p == Passes::Direct || p == Passes::EachQuad; }

// The raw program's layers: four vertices a quad, and how many quads of
// each it wrote.
struct RawLayers {
  std::vector<RawVertex> quads[2];
  int count[2] = {0, 0};
};

// The raw program's frame: the quads at time t (seconds, frames of dt
// apart).
using RawFill = std::function<void(double t, float dt, RawLayers& layers)>;

struct Row {
  std::string name;
  std::string population;  // what it plays, for the table
  // The picture of its quads: w x h ARGB.
  uint32_t pictureWidth, pictureHeight;
  std::function<uint32_t(uint32_t x, uint32_t y)> picture;
  // Generator i of the row's `objects`; its image link names the picture.
  std::function<std::unique_ptr<ZQ_TexParticleGenerator>(const ZQ_ImageFileLink& picture, int i)> make;
  // The raw program's own motion of the same particles.
  std::function<RawFill()> raw;
  Passes passes;
  double updateTargetMs;
  // Frames played before the timing: a population that builds up over
  // seconds is measured full.
  int warmFrames = 1;
  // Frames of the picture, each lasting kFrameDuration; frame k is the
  // picture moved k texels to the left.
  int frames = 1;
  double ratioTarget = 1.2;
  int objects = 1;
};

constexpr float kFrameDuration = 0.25f;

// The picture's frame k, w x h ARGB.
std::vector<uint32_t> Texels(const Row& row, int frame) {
  std::vector<uint32_t> px(size_t(row.pictureWidth) * row.pictureHeight);
  for (uint32_t y = 0; y < row.pictureHeight; ++y)
    for (uint32_t x = 0; x < row.pictureWidth; ++x)
      px[size_t(y) * row.pictureWidth + x] = row.picture((x + uint32_t(frame)) % row.pictureWidth, y);
  return px;
}

// Point i of a row, spread over the screen.
math::Vec3 PointOf(int i) {
  const uint32_t h = uint32_t(i) * 2654435761u;
  return {float(h % kW), float((h >> 11) % kH), 0.0f};
}

template <class G>
void Paint(G& g, unsigned size) {
  g.BrushSize().Store(size);
  for (int i = 0; i < kPoints; ++i) {
    g.BrushPoints().emplace_back(PointOf(i));
    g.BrushPoints().back().channels[ParticleState::kLife] = 0.05f * float(i % 200);
  }
}

void Corners(RawVertex* v, float x, float y, float hw, float hh, uint32_t c) {
  v[0] = {x - hw, y + hh, 0, c, 0, 1};
  v[1] = {x - hw, y - hh, 0, c, 0, 0};
  v[2] = {x + hw, y + hh, 0, c, 1, 1};
  v[3] = {x + hw, y - hh, 0, c, 1, 0};
}

uint32_t Disc(uint32_t x, uint32_t y) {
  const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
  const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 8.0f);
  return uint32_t(a * 255.0f) << 24 | 0xFFFFF0u;
}

float Unit() { return float(plat::Rand()) / 32767.0f; }

// A square of side `side` at (x, y) into four vertices.
void Square(RawVertex* v, float x, float y, float side, uint32_t c) { Corners(v, x, y, 0.5f * side, 0.5f * side, c); }

// Fireworks: continuous, a shell at most every frame and 1 / 40 s apart,
// each living 0.5 s; sparks along each shell's way at 2 x 199 + 1 a second,
// living 2.5 s, fading, growing and drifting. Shells and sparks together
// fill at most one layer.
constexpr unsigned kShellCount = 20, kShellSpeed = 50, kSparkSize = 8, kSparkGlow = 50, kSparkRate = 199,
                   kSparkLife = 250, kSparkSpeed = 30, kSparkGrowth = 10;

RawFill FireworkFill() {
  struct Shell {
    float x, y, sx, sy, vx, vy, life;
  };
  struct Spark {
    float x, y, vx, vy, life, alpha, size;
  };
  struct State {
    std::vector<Shell> shells;
    std::vector<Spark> sparks;
    double now = 0.0, next = 0.0, lastCount = 0.0;
  };
  auto s = std::make_shared<State>();
  s->sparks.reserve(size_t(kLayerQuads));
  return [s](double, float dt, RawLayers& layers) {
    State& st = *s;
    const float k = 1.0f / (kSparkLife * 0.01f), growth = kSparkGrowth * 0.1f * k;
    std::erase_if(st.shells, [dt](Shell& h) {
      h.life += 2.0f * dt;
      h.x += h.vx * dt;
      h.y += h.vy * dt;
      return h.life >= 1.0f;
    });
    std::erase_if(st.sparks, [&](Spark& p) {
      p.life += k * dt;
      if (p.life > 0.0f && p.life < 1.0f) {
        p.alpha -= k * dt;
        p.size += growth * dt;
      }
      p.x += p.vx * dt;
      p.y += p.vy * dt;
      return p.life >= 1.0f;
    });
    st.now += dt;
    const int64_t n = int64_t((kSparkRate * 2.0 + 1.0) * (st.now - st.lastCount));
    if (n != 0) st.lastCount = st.now;
    for (Shell& h : st.shells) {
      for (int64_t i = 1; i <= n && st.shells.size() + st.sparks.size() < size_t(kLayerQuads); ++i) {
        const float f = float(i) / float(n + 1);
        math::Vec3 v;
        RandomDirectionInCone(v, Unit() * kSparkSpeed, 0.0f, 360.0f);
        st.sparks.push_back({h.sx + (h.x - h.sx) * f, h.sy + (h.y - h.sy) * f, v.x, v.y, 0.0f, 1.0f, 1.0f});
      }
      h.sx = h.x;
      h.sy = h.y;
    }
    if (st.now > st.next) {
      math::Vec3 v;
      RandomDirectionInCone(v, kShellSpeed * 4.0f, 0.0f, 360.0f);
      st.shells.push_back({kW / 2.0f, kH / 2.0f, kW / 2.0f, kH / 2.0f, v.x, v.y, 0.0f});
      st.next = st.now + 0.5 / kShellCount;
    }
    const float glow = kSparkGlow * 0.04f + 1.0f;
    RawVertex* a = layers.quads[0].data();
    RawVertex* b = layers.quads[1].data();
    int count = 0;
    auto put = [&](float x, float y, float size, float alpha) {
      const uint32_t c = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24 | 0xFFFFFFu;
      Square(a + 4 * count, x, y, kSparkSize * size, c);
      Square(b + 4 * count, x, y, kSparkSize * size * glow, c);
      ++count;
    };
    for (const Shell& h : st.shells) put(h.x, h.y, 1.0f, 1.0f);
    for (const Spark& p : st.sparks) put(p.x, p.y, p.size, p.alpha);
    layers.count[0] = layers.count[1] = count;
  };
}

// Lightning: a bolt of 12 iterations from its seed with one branch, one
// sub-branch and the most twigs, so that every level grows as far as the
// budget of layer 0 lets it (a bolt of 12 iterations has no smaller
// branch than a twig of 1,024 points);
// its strips and tips written again every frame in the flicker of the on
// state, the strips welded at their joints. (The generator also fills
// layer 2, the end caps, which neither side draws.)
constexpr unsigned kBoltWidth = 4, kBoltGlow = 16, kBoltDisplacement = 30, kBoltBranchLength = 60, kBoltAngle = 30,
                   kBoltTaper = 50, kBoltFlicker = 40, kBoltSeed = 1234;
const math::Vec3 kBoltFrom(100.0f, kH / 2.0f, 0.0f), kBoltTo(kW - 100.0f, kH / 2.0f, 0.0f);

// The row's bolt, grown as the generator grows it; its counts.
BoltCounts GrowBenchBolt(BoltList& tree) {
  BoltShape shape;
  shape.start = kBoltFrom;
  shape.end = kBoltTo;
  shape.iterations = BoltGrower::kMaxIterations;
  shape.displacement = 0.004f * kBoltDisplacement;
  shape.branchLength = 0.01f * kBoltBranchLength;
  shape.branchAngle = 0.015707964f * kBoltAngle;
  shape.taper = 1.0f - 0.01f * kBoltTaper;
  shape.branches = shape.subBranches = 1;
  shape.twigs = BoltGrower::kMaxSlots;
  BoltGrower grower;
  plat::SeededRand seeded(kBoltSeed);
  return grower.Grow(shape, tree, {&seeded});
}

RawFill LightningFill() {
  auto tree = std::make_shared<BoltList>();
  GrowBenchBolt(*tree);
  return [tree](double t, float, RawLayers& layers) {
    const double n = OctaveNoise1D(4, t * 1000.0, 75.0, 0.5);
    const double f = std::clamp(1.0 - (n + 1.0) * kBoltFlicker * 0.01 * 0.5, 0.0, 1.0);
    const uint32_t lit = uint32_t(f * 255.0 + 0.5) << 24 | 0xFFFFFFu, clear = 0x00FFFFFFu;
    RawVertex* core = layers.quads[0].data();
    RawVertex* glow = layers.quads[1].data();
    int cores = 0, glows = 0;
    // A band from p to p + d, w0 wide at p and w1 at its end.
    auto band = [](RawVertex* v, math::Vec3 p, math::Vec3 d, float w0, float w1, float u0, float u1, uint32_t c0,
                   uint32_t c1) {
      const float len = math::Length(d);
      const float sx = len > 0.0f ? -d.y / len * 0.5f : 0.0f, sy = len > 0.0f ? d.x / len * 0.5f : 0.0f;
      const float ex = p.x + d.x, ey = p.y + d.y;
      v[0] = {p.x + sx * w0, p.y + sy * w0, 0, c0, u0, 1};
      v[1] = {p.x - sx * w0, p.y - sy * w0, 0, c0, u0, 0};
      v[2] = {ex + sx * w1, ey + sy * w1, 0, c1, u1, 1};
      v[3] = {ex - sx * w1, ey - sy * w1, 0, c1, u1, 0};
    };
    auto meet = [](RawVertex* a, RawVertex* b) {
      for (int k = 0; k < 2; ++k) {
        a[2 + k].x = b[k].x = (a[2 + k].x + b[k].x) * 0.5f;
        a[2 + k].y = b[k].y = (a[2 + k].y + b[k].y) * 0.5f;
      }
    };
    std::function<void(const BoltList&)> branch = [&](const BoltList& l) {
      if (!l.front().children.empty()) branch(l.front().children);
      const float w0 = kBoltWidth * l[0].width;
      const math::Vec3 back = math::Normalize(l[0].position - l[1].position) * (0.5f * w0);
      band(core + 4 * cores++, l[0].position, back, w0, w0, 0.0f, 0.5f, lit, clear);
      float u = 0.0f;
      RawVertex *lastCore = nullptr, *lastGlow = nullptr;
      for (size_t i = 0; i + 1 < l.size(); ++i) {
        const BoltPoint& a = l[i];
        const BoltPoint& b = l[i + 1];
        if (!b.children.empty()) branch(b.children);
        const math::Vec3 d = b.position - a.position;
        const float adv = math::Length(d) / float(kBoltWidth) * b.width;
        RawVertex* c = core + 4 * cores++;
        RawVertex* g = glow + 4 * glows++;
        band(c, a.position, d, kBoltWidth * a.width, kBoltWidth * b.width, u, u + adv, lit, lit);
        band(g, a.position, d, kBoltGlow * a.width, kBoltGlow * b.width, u, u + adv, lit, lit);
        if (lastCore) {
          meet(lastCore, c);
          meet(lastGlow, g);
        }
        lastCore = c;
        lastGlow = g;
        u += adv;
      }
      if (l.size() < 3) return;
      const BoltPoint& k = l.back();
      const float wk = kBoltWidth * k.width;
      const math::Vec3 on = math::Normalize(k.position - l[l.size() - 2].position) * (0.7f * wk);
      band(core + 4 * cores++, k.position, on, wk, wk, u, u + 0.7f, lit, clear);
    };
    branch(*tree);
    layers.count[0] = cores;
    layers.count[1] = glows;
  };
}

// Smoke: 5,000 puffs a second living 2 s, after the same five seconds of
// warm-up; each rises into a sector, is pushed by the wind, grows, fades
// in and out and turns.
constexpr unsigned kPuffRate = 5000, kPuffLife = 50, kPuffSize = 32, kPuffSector = 30, kPuffWind = 55;

RawFill SmokeFill() {
  struct Puff {
    float life, x, y, vx, vy, size, alpha, turn, ax, ay, bx, by;
  };
  struct State {
    std::vector<Puff> puffs;
    double acc = 0.0;
  };
  auto s = std::make_shared<State>();
  constexpr float kRad = math::kPi / 180.0f;
  auto step = [s](float dt) {
    State& st = *s;
    const float life = kPuffLife * 0.04f, wind = kPuffWind * 2.0f - 100.0f;
    std::erase_if(st.puffs, [&](Puff& p) {
      p.life -= dt;
      p.x += p.vx * dt + wind * dt * dt / 2.0f;
      p.y += p.vy * dt;
      p.vx += wind * dt;
      p.size += dt / life;
      if (p.life > 0.8f * life) p.alpha += 5.0f * dt;
      if (life > p.life) p.alpha -= dt;
      const float c = std::cos(p.turn * dt * kRad), sn = std::sin(p.turn * dt * kRad);
      const float ax = p.ax * c - p.ay * sn, ay = p.ax * sn + p.ay * c;
      const float bx = p.bx * c - p.by * sn, by = p.bx * sn + p.by * c;
      const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
      p.ax = ax / la;
      p.ay = ay / la;
      p.bx = bx / lb;
      p.by = by / lb;
      return p.life < 0.0f;
    });
    st.acc += dt;
    const double interval = 1.0 / kPuffRate;
    while (st.acc > interval && st.puffs.size() < size_t(kLayerQuads)) {
      st.acc -= interval;
      const float phi = (360.0f - (90.0f + Unit() * 2.0f * kPuffSector - kPuffSector)) * kRad;
      const float turn = Unit() * 100.0f - 50.0f, axes = Unit() * 360.0f * kRad;
      st.puffs.push_back({life, kW / 2.0f, kH - 40.0f, std::cos(phi) * 100.0f, std::sin(phi) * 100.0f, 0.5f, 0.0f,
                          turn, std::cos(axes), std::sin(axes), -std::sin(axes), std::cos(axes)});
    }
    if (st.acc > interval) st.acc = std::fmod(st.acc, interval);
  };
  for (int i = 0; i < ZQ_Smoke::kWarmUpSteps; ++i) step(ZQ_Smoke::kWarmUpStep);
  return [s, step](double, float dt, RawLayers& layers) {
    step(dt);
    RawVertex* v = layers.quads[0].data();
    for (const Puff& p : s->puffs) {
      const float h = 0.5f * kPuffSize * p.size;
      const uint32_t c = uint32_t(std::clamp(p.alpha, 0.0f, 1.0f) * 255.0f) << 24 | 0xFFFFFFu;
      const float ax = p.ax * h, ay = p.ay * h, bx = p.bx * h, by = p.by * h;
      v[0] = {p.x - ax + bx, p.y - ay + by, 0, c, 0, 1};
      v[1] = {p.x - ax - bx, p.y - ay - by, 0, c, 0, 0};
      v[2] = {p.x + ax + bx, p.y + ay + by, 0, c, 1, 1};
      v[3] = {p.x + ax - bx, p.y + ay - by, 0, c, 1, 0};
      v += 4;
    }
    layers.count[0] = int(s->puffs.size());
  };
}

// Brownian wanderers over the whole screen, 16 x 16 at wander factor 1, a
// new target every 0.125 to 0.375 s eased over 0.02 s, as PBrownian moves
// them.
constexpr unsigned kWanderSize = 100, kWanderSpeed = 25;
constexpr float kWanderPause = 0.25f, kWanderRamp = 0.02f, kWanderSide = 16.0f;

RawFill BrownianFill() {
  struct Mote {
    float x, y, vx, vy, ax = 0, ay = 0, ramp = 0, pause;
    bool inside = true;
  };
  auto motes = std::make_shared<std::vector<Mote>>();
  return [motes](double, float dt, RawLayers& layers) {
    auto rampTo = [dt](Mote& m, float tx, float ty) {
      if (kWanderRamp < dt) {
        m.vx = tx;
        m.vy = ty;
        m.ax = m.ay = m.ramp = 0.0f;
        return;
      }
      m.ax = (tx - m.vx) / kWanderRamp;
      m.ay = (ty - m.vy) / kWanderRamp;
      m.ramp = kWanderRamp;
    };
    for (Mote& m : *motes) {
      const bool outside = m.y > kH || m.y < 0 || m.x < 0 || m.x > kW;
      if (!outside) {
        m.inside = true;
      } else {
        if (m.inside || (m.ax == 0 && m.ay == 0)) {
          const float dx = kW / 2.0f - m.x, dy = kH / 2.0f - m.y, l = std::sqrt(dx * dx + dy * dy);
          rampTo(m, dx / l * 100.0f, dy / l * 100.0f);
        }
        m.inside = false;
      }
      m.pause -= dt;
      if (m.pause < 0.0f) {
        m.pause = Unit() * kWanderPause + 0.5f * kWanderPause;
        if (m.inside) {
          const float r1 = Unit() * 200.0f - 100.0f, r2 = Unit() * 200.0f - 100.0f;
          rampTo(m, r2, r1);
        }
      }
      m.ramp -= dt;
      if (m.ramp < 0.0f) m.ax = m.ay = m.ramp = 0.0f;
      m.x += m.ax * 0.5f * dt * dt + m.vx * dt;
      m.y += m.ay * 0.5f * dt * dt + m.vy * dt;
      m.vx += m.ax * dt;
      m.vy += m.ay * dt;
    }
    while (motes->size() < size_t(kLayerQuads)) {
      const float y = Unit() * kH, x = Unit() * kW;
      const float r1 = Unit() * 200.0f - 100.0f, r2 = Unit() * 200.0f - 100.0f;
      motes->push_back({x, y, r2, r1, 0, 0, 0, Unit() * 4.0f + 1.0f});
    }
    RawVertex* v = layers.quads[0].data();
    for (const Mote& m : *motes) {
      Square(v, m.x, m.y, kWanderSide, 0xFFFFFFFFu);
      v += 4;
    }
    layers.count[0] = int(motes->size());
  };
}

// 64 path animations, each back and forth on 300 across then 100 down at
// 150 pixels a second, its quad 32 x 32; then 64 static animations of
// 48 x 48, all playing the picture's frames.
constexpr int kPathObjects = 64, kStillObjects = 64;
constexpr unsigned kPathSpeed = 50, kPathQuadSize = 200;
constexpr float kPathAcross = 300.0f, kPathDown = 100.0f, kStillSide = 48.0f;
math::Vec3 PathStart(int i) { return {100.0f + float(i % 8) * 200.0f, 80.0f + float(i / 8) * 100.0f, 0.0f}; }
math::Vec3 StillCentre(int i) { return {40.0f + float(i % 16) * 115.0f, 900.0f + float(i / 16) * 45.0f, 0.0f}; }

RawFill PathStillFill() {
  auto travelled = std::make_shared<double>(0.0);
  return [travelled](double, float dt, RawLayers& layers) {
    *travelled += double(dt) * kPathSpeed * 3.0;
    // There and back is one trip; the way back passes where the way out did.
    double d = std::fmod(*travelled, 2.0 * double(kPathAcross + kPathDown));
    if (d > kPathAcross + kPathDown) d = 2.0 * double(kPathAcross + kPathDown) - d;
    const float along = float(std::min(d, double(kPathAcross))), down = float(std::max(0.0, d - kPathAcross));
    RawVertex* v = layers.quads[0].data();
    for (int i = 0; i < kPathObjects; ++i, v += 4) {
      const math::Vec3 s = PathStart(i);
      Square(v, s.x + along, s.y + down, 32.0f, 0xFFFFFFFFu);
    }
    for (int i = 0; i < kStillObjects; ++i, v += 4) {
      const math::Vec3 c = StillCentre(i);
      Square(v, c.x, c.y, kStillSide, 0xFFFFFFFFu);
    }
    layers.count[0] = kPathObjects + kStillObjects;
  };
}

// --- the rows ----------------------------------------------------------------------

constexpr unsigned kStarSize = 6;
constexpr unsigned kRayWidth = 6, kRayHeight = 60;
// A fan turning at 1 rad/s, rebuilt every frame from its seed.
constexpr int kFanRays = int(ZQ_RadialRays::kMaxRays);
constexpr unsigned kFanLength = 150, kFanWidth = 2, kFanSeed = 77, kFanJitter = 50;
const math::Vec3 kFanCentre(kW / 2.0f, kH / 2.0f, 0.0f);
// 32 lines of 32 glyphs of 24 x 32 over the screen.
constexpr int kGlyphs = 1024, kGlyphColumns = 32;
constexpr uint32_t kGlyphWidth = 24, kGlyphHeight = 32;
math::Vec3 GlyphCorner(int i) { return {60.0f * float(i % kGlyphColumns), 33.0f * float(i / kGlyphColumns), 0.0f}; }

std::vector<Row> Rows() {
  std::vector<Row> rows;
  rows.push_back({"TwinklingStars", std::to_string(kPoints) + " points", 16, 16, Disc,
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_TwinklingStars>();
                    g->ImageLinks() = {link};
                    g->TwinkleSpeed().SetValue(100u);
                    Paint(*g, kStarSize);
                    return g;
                  },
                  []() -> RawFill {
                    struct Star {
                      float size, timer, hold;
                    };
                    auto stars = std::make_shared<std::vector<Star>>(size_t(kPoints), Star{1.0f, 0.0f, 0.0f});
                    return [stars](double, float dt, RawLayers& layers) {
                      const float step = dt * 2.0f;
                      layers.count[0] = kPoints;
                      RawVertex* v = layers.quads[0].data();
                      for (int i = 0; i < kPoints; ++i, v += 4) {
                        Star& s = (*stars)[size_t(i)];
                        s.timer += step;
                        if (s.timer > s.hold) {
                          const bool flash = plat::Rand() % 3 == 0;
                          const float r = float(plat::Rand()) / 32767.0f;
                          s.size = flash ? r * 0.5f + 1.0f : 1.0f;
                          s.hold = flash ? 0.2f : r * 2.3f + 0.2f;
                          s.timer = 0.0f;
                        }
                        const math::Vec3 p = PointOf(i);
                        const float half = 0.5f * float(kStarSize) * s.size;
                        Corners(v, p.x, p.y, half, half, 0xFFFFFFFFu);
                      }
                    };
                  },
                  Passes::Masked, 2.0});
  rows.push_back({"Aurora", std::to_string(kPoints) + " points", 8, 32, [](uint32_t, uint32_t y) { return (y * 8) << 24 | 0x40FF90u; },
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_Aurora>();
                    g->ImageLinks() = {link};
                    g->RayHeight().Store(kRayHeight);
                    g->Waves(ZQ_Aurora::kHeightWave).speed.SetValue(40u);  // 1.2
                    g->Waves(ZQ_Aurora::kBrightnessWave).speed.SetValue(30u);  // 0.9
                    g->Waves(ZQ_Aurora::kSwayWave).speed.SetValue(50u);  // 1.5
                    g->Waves(ZQ_Aurora::kHeightWave).amplitude.SetValue(30u);
                    g->Waves(ZQ_Aurora::kBrightnessWave).amplitude.SetValue(40u);
                    g->Waves(ZQ_Aurora::kSwayWave).amplitude.SetValue(12u);
                    g->BlendMode().Store(3);
                    Paint(*g, kRayWidth);
                    return g;
                  },
                  []() -> RawFill {
                    return [](double t, float, RawLayers& layers) {
                      layers.count[0] = kPoints;
                      RawVertex* v = layers.quads[0].data();
                      for (int i = 0; i < kPoints; ++i, v += 4) {
                        const double g = 0.05 * double(i % 200);
                        const double sway = std::sin(g + t * 1.5) * 12.0;
                        const double height = (std::sin(g + t * 1.2) * 0.3 + 1.0) * kRayHeight;
                        const double bright = std::sin(g + t * 0.9) * 0.4 + 1.0;
                        const uint32_t a = uint32_t(std::min(1.0, bright) * 255.0);
                        const math::Vec3 p = PointOf(i);
                        Corners(v, p.x + float(sway), p.y, 0.5f * kRayWidth, float(0.5 * height), a << 24 | 0xFFFFFFu);
                      }
                    };
                  },
                  Passes::Joined, 2.0});
  rows.push_back({"RadialRays", std::to_string(kFanRays) + " rays", 16, 16,
                  [](uint32_t x, uint32_t) { return (255 - x * 16) << 24 | 0xFFF0C0u; },
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_RadialRays>();
                    g->SetKeepGuid(true);
                    g->ImageLinks() = {link};
                    g->Position().Store(kFanCentre);
                    g->RayLength().Store(kFanLength);
                    g->RayWidth().Store(kFanWidth);
                    g->RayCount().Store(unsigned(kFanRays));
                    g->JitterSwitch().Store(1);
                    g->Seed().Store(kFanSeed);
                    g->Jitter().SetValue(kFanJitter);
                    g->RotationSpeed().SetValue(50u);  // 1 rad/s
                    return g;
                  },
                  []() -> RawFill {
                    return [](double t, float, RawLayers& layers) {
                      const float least = 1.0f - 0.01f * float(kFanJitter);
                      const float s = float(2.0 * std::numbers::pi / kFanRays);
                      const double a = std::fmod(t, 2.0 * std::numbers::pi);
                      float dx = float(std::cos(a)) * kFanLength, dy = float(std::sin(a)) * kFanLength;
                      plat::SeededRand draws(kFanSeed);
                      auto unit = [&draws] { return float(draws.Next()) / 32767.0f; };
                      layers.count[0] = kFanRays;
                      RawVertex* v = layers.quads[0].data();
                      for (int i = 0; i < kFanRays; ++i, v += 4) {
                        const float b = unit() * (1.0f - least) + least;
                        const float px = -dy / kFanLength * 0.5f * kFanWidth * b;
                        const float py = dx / kFanLength * 0.5f * kFanWidth * b;
                        const float sx = kFanCentre.x, sy = kFanCentre.y, ex = sx + dx * b, ey = sy + dy * b;
                        v[0] = {sx + px, sy + py, 0, 0xFFFFFFFFu, 0.01f, 0.99f};
                        v[1] = {sx - px, sy - py, 0, 0xFFFFFFFFu, 0.01f, 0.01f};
                        v[2] = {ex + px, ey + py, 0, 0xFFFFFFFFu, 0.99f, 0.99f};
                        v[3] = {ex - px, ey - py, 0, 0xFFFFFFFFu, 0.99f, 0.01f};
                        const float turn = unit() * ((2.0f - least) * s - least * s) + least * s;
                        const float c = std::cos(turn), sn = std::sin(turn);
                        const float nx = dx * c - dy * sn;
                        dy = dx * sn + dy * c;
                        dx = nx;
                      }
                    };
                  },
                  Passes::Masked, 2.0});
  rows.push_back({"AnimatedFont", std::to_string(kGlyphs) + " glyphs", kGlyphWidth, kGlyphHeight,
                  [](uint32_t x, uint32_t y) { return (x / 6 + y / 8) % 2 ? 0xFFFFFFFFu : 0x40FF8040u; },
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_AnimatedFont>();
                    g->SetKeepGuid(true);
                    g->FontScale().SetValue(100u);
                    g->FrameSpeed().SetValue(100u);
                    for (int i = 0; i < kGlyphs; ++i) {
                      g->GlyphImages().push_back(link);
                      g->Origins().emplace_back(GlyphCorner(i));
                    }
                    return g;
                  },
                  []() -> RawFill {
                    return [](double, float, RawLayers& layers) {
                      layers.count[0] = kGlyphs;
                      RawVertex* v = layers.quads[0].data();
                      for (int i = 0; i < kGlyphs; ++i, v += 4) {
                        const math::Vec3 p = GlyphCorner(i);
                        Corners(v, p.x + kGlyphWidth / 2.0f, p.y + kGlyphHeight / 2.0f, kGlyphWidth / 2.0f,
                                kGlyphHeight / 2.0f, 0xFFFFFFFFu);
                      }
                    };
                  },
                  // One warm-up frame, two picture frames, its own ratio target.
                  Passes::EachQuad, 2.0, 1, 2, 1.5});
  rows.push_back({"Fireworks", "about 13,000 sparks", 16, 16, Disc,
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_FireworkSimple>();
                    g->ImageLinks() = {link};
                    g->Position().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0.0f));
                    g->OriginSpeed().SetValue(50u);
                    g->ShellCount().Store(kShellCount);
                    g->ShellSpeed().SetValue(kShellSpeed);
                    g->ParticleSize().Store(kSparkSize);
                    g->GlowSize().SetValue(kSparkGlow);
                    g->EmissionSwitch().Store(1);
                    g->EmissionRate().SetValue(kSparkRate);
                    g->Lifetime().SetValue(kSparkLife);
                    g->StartSpeed().SetValue(kSparkSpeed);
                    g->Size().SetValue(kSparkGrowth);
                    return g;
                  },
                  FireworkFill, Passes::MaxGlow, 3.0, 180});
  BoltList bolt;
  const BoltCounts boltCounts = GrowBenchBolt(bolt);
  rows.push_back({"Lightning",
                  "12 iterations and a branch at each level: " + std::to_string(boltCounts.Layer0()) + " and " +
                      std::to_string(boltCounts.Layer1()) + " quads drawn (no further branch fits the 16,384)",
                  16, 16,
                  [](uint32_t, uint32_t y) {
                    const uint32_t edge = std::min(y, 15 - y);  // soft across the strip
                    return (edge * 32 + 15) << 24 | 0xFFFFFFu;
                  },
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_LightningGN>();
                    g->ImageLinks() = {link};
                    g->StartPoint().Store(kBoltFrom);
                    g->EndPoint().Store(kBoltTo);
                    g->BoltWidth().Store(kBoltWidth);
                    g->GlowWidth().Store(kBoltGlow);
                    g->Iterations().Store(BoltGrower::kMaxIterations);
                    g->Displacement().SetValue(kBoltDisplacement);
                    g->Seed().Store(kBoltSeed);
                    g->BranchLength().SetValue(kBoltBranchLength);
                    g->BranchAngle().SetValue(kBoltAngle);
                    g->Taper().SetValue(kBoltTaper);
                    g->Branches().Store(1);
                    g->SubBranches().Store(1);
                    g->Twigs().Store(BoltGrower::kMaxSlots);
                    g->Flicker().SetValue(kBoltFlicker);
                    return g;
                  },
                  LightningFill, Passes::MaxGlow, 3.0, 1, 1, 1.5});
  rows.push_back({"Smoke", "10,000 puffs", 16, 16, Disc,
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_Smoke>();
                    g->ImageLinks() = {link};
                    g->Position().Store(math::Vec3(kW / 2.0f, kH - 40.0f, 0.0f));
                    g->OriginSpeed().SetValue(50u);
                    g->OriginRate().Store(kPuffRate);
                    g->OriginLifetime().SetValue(kPuffLife);
                    g->OriginSize().Store(kPuffSize);
                    g->Sector().Store(90);
                    g->Sector().Width().Store(kPuffSector);
                    g->Wind().SetValue(kPuffWind);
                    return g;
                  },
                  SmokeFill, Passes::Direct, 3.0});
  rows.push_back({"BrownAnimation", std::to_string(kLayerQuads) + " wanderers", 16, 16, Disc,
                  [](const ZQ_ImageFileLink& link, int) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_BrownAnimation>();
                    g->ImageLinks() = {link};
                    g->Region().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0.0f));
                    g->Count().Store(unsigned(kLayerQuads));
                    g->QuadSize().SetValue(kWanderSize);
                    g->WanderSpeed().SetValue(kWanderSpeed);
                    return g;
                  },
                  BrownianFill, Passes::Direct, 3.0, 1, 2});
  rows.push_back({"Animations", std::to_string(kPathObjects) + " path and " + std::to_string(kStillObjects) +
                                    " static animations",
                  16, 16, Disc,
                  [](const ZQ_ImageFileLink& link, int i) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    if (i < kPathObjects) {
                      auto g = std::make_unique<ZQ_PathAnimtion>();
                      g->ImageLinks() = {link};
                      const math::Vec3 s = PathStart(i);
                      for (math::Vec3 p : {s, s + math::Vec3(kPathAcross, 0, 0), s + math::Vec3(kPathAcross, kPathDown, 0)})
                        g->Path().AppendPoint(DX_SmartPnt(p), nullptr);
                      g->MotionSpeed().SetValue(kPathSpeed);
                      g->QuadSize().SetValue(kPathQuadSize);
                      return g;
                    }
                    auto g = std::make_unique<ZQ_StaticAnimation>();
                    g->ImageLinks() = {link};
                    g->Rectangle().SetCentered(kStillSide, kStillSide, StillCentre(i - kPathObjects));
                    g->FrameSpeed().SetValue(100u);
                    return g;
                  },
                  PathStillFill, Passes::EachObject, 0.5, 1, 2, 1.5, kPathObjects + kStillObjects});
  return rows;
}

// --- the generator's side ----------------------------------------------------------

using Frames = bench::LayerFrames<ZQ_2D_Light>;

using Objects = std::vector<std::unique_ptr<ZQ_ABObj>>;

// The row's generators as the slide makes them, over a layer showing the
// screen, their picture carried by the document; none (and the benchmark
// skipped) without our effect.
Objects Start(benchmark::State& state, Frames& frames, const Row& row) {
  ZQ_DocResManager& manager = frames.scope().manager;
  manager.Settings().sceneWidth = kW;
  manager.Settings().sceneHeight = kH;
  ZQ_2D_Light& layer = frames.layer();
  bench::StartLayer(layer, kW, kH);
  layer.GetScreenQuad().CreateQuad();
  TextureInfo screen;
  screen.Set(frames.device().CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
  layer.SetImage(screen);  // scene pixels are screen pixels
  // The view again, now that the picture is known: quads drawn straight
  // onto the picture use it.
  QuadVertexSet view;
  view.SetRect(float(kW), float(kH));
  layer.SetViewRect(view);

  const ZQ_ImageFileLink link(FileLinkKey{u"picture.png", 1});
  for (int f = 0; f < row.frames; ++f) {
    TextureRef picture =
        frames.device().CreateTexture(row.pictureWidth, row.pictureHeight, 1, 0, gfx::Format::A8R8G8B8);
    const std::vector<uint32_t> texels = Texels(row, f);
    gfx::LockedRect r = picture->LockRect(0);
    for (uint32_t y = 0; y < row.pictureHeight; ++y)
      std::memcpy(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch, &texels[size_t(y) * row.pictureWidth],
                  row.pictureWidth * 4u);
    picture->UnlockRect(0);
    if (f == 0) {
      bench::Provide(manager, link, picture, row.pictureWidth, row.pictureHeight);
    } else {
      manager.GetTextureSet(link).textures.push_back(picture);
    }
  }
  if (row.frames > 1) manager.GetTextureSet(link).durations.assign(size_t(row.frames), kFrameDuration);
  plat::SRand(1);
  Objects objects;
  for (int i = 0; i < row.objects; ++i) {
    objects.push_back(row.make(link, i)->CreateRenderObject());
    // A row drawn straight onto the picture draws without one, and so does
    // a generator with no effect of ours.
    const auto* g =
        static_cast<const ZQ_TexParticleGenerator*>(static_cast<ZQ_ParticlesObj&>(*objects.back()).Generator());
    if (!g || (!WithoutEffect(row.passes) && g->OwnEffectId() != 0 && !g->Effect())) {
      state.SkipWithError("no generator effect (common_res.dll beside the benchmark?)");
      return {};
    }
  }
  return objects;
}

void Update(benchmark::State& state, const Row& row) {
  Frames frames(state, kW, kH, {kW, kH, 1});
  if (!frames) return;
  const Objects objects = Start(state, frames, row);
  if (objects.empty()) return;
  double t = 0.0;
  for (int i = 0; i < row.warmFrames; ++i) {
    t += kFrameTime;
    for (const auto& o : objects) o->Update(t);
  }
  for (auto _ : state) {
    t += kFrameTime;
    for (const auto& o : objects) o->Update(t);
  }
  bench::RowMeetsBudget(state, frames.scope().manager);
}

void Frame(benchmark::State& state, const Row& row) {
  Frames frames(state, kW, kH, {kW, kH, 1});
  if (!frames) return;
  const Objects objects = Start(state, frames, row);
  if (objects.empty()) return;
  gfx::GlDevice& d = frames.device();
  // The first frame makes the device's programs and the target.
  frames.Run(state, [&](int n) {
    d.Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    for (const auto& o : objects) o->Update(kFrameTime * (n + 1));
    for (const auto& o : objects) o->Render(frames.layer(), nullptr);
  }, row.warmFrames);
}

// --- raw GL ------------------------------------------------------------------------

// The max-glow passes: quads premultiplied by their alpha
// (bench::kRawPremultipliedFs), then the background screened by the glows
// with the particles over that.
constexpr const char* kRawMaxGlowFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex, u_Glow, u_Over;
out vec4 o_Color;
void main() {
  vec3 b = texture(u_Tex, v_TexCoord).rgb, g = texture(u_Glow, v_TexCoord).rgb;
  vec4 over = texture(u_Over, v_TexCoord);
  o_Color = vec4(over.rgb + (1.0 - over.a) * (1.0 - (1.0 - b) * (1.0 - g)), 1.0);
}
)";

// The raw quad vertex stage with this fragment stage and the layers'
// projection, in use.
GLuint RawProgram(const char* fs) {
  const GLuint prog = bench::UseRawProgram(fs, int(kW), int(kH));
  glUniform1i(glGetUniformLocation(prog, "u_Tex"), 0);
  return prog;
}

void RawGl(benchmark::State& state, const Row& row) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const bool maxGlow = row.passes == Passes::MaxGlow;
  RawLayers layers;
  for (std::vector<RawVertex>& q : layers.quads) q.resize(size_t(kLayerQuads) * 4);
  const GLsizeiptr bytes = GLsizeiptr(layers.quads[0].size() * sizeof(RawVertex));
  const std::vector<uint16_t> indices = bench::QuadIndices(size_t(kLayerQuads));
  std::optional<bench::RawQuadStream> streams[2];
  for (int l = 0; l < (maxGlow ? 2 : 1); ++l) {
    streams[l].emplace(bytes, indices);
    bench::UseQuadAttributes(sizeof(RawVertex));
  }
  const bench::RawQuadTarget output(kW, kH);
  const bench::RawTextureTarget target(kW, kH);
  std::optional<bench::RawTextureTarget> glows;
  if (maxGlow) glows.emplace(kW, kH);
  std::vector<GLuint> pictures;
  for (int f = 0; f < row.frames; ++f) {
    const std::vector<uint32_t> px = Texels(row, f);
    pictures.push_back(bench::RawTexture(GL_RGBA8, GLsizei(row.pictureWidth), GLsizei(row.pictureHeight), GL_BGRA,
                                         GL_UNSIGNED_BYTE, px.data()));
  }
  // The max-glow composite's background: the layer's 4 x 4 screen picture.
  const std::vector<uint32_t> screenTexels(16, 0xFF203040u);
  const GLuint background = maxGlow ? bench::RawTexture(GL_RGBA8, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, screenTexels.data()) : 0;
  GLuint premultiplied = 0, composite = 0;
  if (maxGlow) {
    premultiplied = RawProgram(bench::kRawPremultipliedFs);
    composite = RawProgram(kRawMaxGlowFs);
    glUniform1i(glGetUniformLocation(composite, "u_Glow"), 1);
    glUniform1i(glGetUniformLocation(composite, "u_Over"), 2);
    glUseProgram(output.Program());
  }
  // The composite's quad over the whole screen, after the points' quads.
  GLuint screen = 0, screenVao = 0;
  glGenVertexArrays(1, &screenVao);
  glBindVertexArray(screenVao);
  glGenBuffers(1, &screen);
  glBindBuffer(GL_ARRAY_BUFFER, screen);
  RawVertex whole[4];
  Corners(whole, kW / 2.0f, kH / 2.0f, kW / 2.0f, kH / 2.0f, 0xFFFFFFFFu);
  glBufferData(GL_ARRAY_BUFFER, sizeof whole, whole, GL_STATIC_DRAW);
  bench::UseQuadAttributes(sizeof(RawVertex));
  glEnable(GL_BLEND);

  auto draw = [&](int l) {
    streams[l]->Bind();
    glDrawElements(GL_TRIANGLES, GLsizei(layers.count[l] * 6), GL_UNSIGNED_SHORT, nullptr);
  };
  auto into = [](GLuint framebuffer, float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  const RawFill fill = row.raw();
  auto upload = [&](double at) {
    fill(at, float(kFrameTime), layers);
    for (int l = 0; l < 2; ++l) {
      if (!streams[l]) continue;
      streams[l]->Bind();
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size_t(layers.count[l]) * 4 * sizeof(RawVertex)),
                      layers.quads[l].data());
    }
  };
  // Quads that stay are written once.
  const bool still = row.passes == Passes::EachQuad;
  if (still) upload(0.0);
  double t = 0.0;
  plat::SRand(1);
  int warm = row.warmFrames;
  auto frame = [&] {
    t += kFrameTime;
    if (!still) upload(t);
    const GLuint picture = pictures[size_t(t / kFrameDuration) % pictures.size()];
    glBindTexture(GL_TEXTURE_2D, picture);
    switch (row.passes) {
      case Passes::Direct:
        into(output.Framebuffer(), 0, 0, 0, 1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        draw(0);
        break;
      case Passes::EachQuad:
      case Passes::EachObject:
        into(output.Framebuffer(), 0, 0, 0, 1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        streams[0]->Bind();
        for (int q = 0; q < layers.count[0]; ++q) {
          glBindTexture(GL_TEXTURE_2D, picture);
          glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(uintptr_t(q) * 12));
        }
        break;
      case Passes::MaxGlow:
        glUseProgram(premultiplied);
        glBlendEquation(GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);
        into(target.Framebuffer(), 0, 0, 0, 0);
        draw(0);
        into(glows->Framebuffer(), 0, 0, 0, 0);
        draw(1);
        glBlendEquation(GL_FUNC_ADD);
        into(output.Framebuffer(), 0, 0, 0, 1);
        glDisable(GL_BLEND);
        glUseProgram(composite);
        glBindTexture(GL_TEXTURE_2D, background);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, glows->Texture());
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, target.Texture());
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(screenVao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glEnable(GL_BLEND);
        glUseProgram(output.Program());
        break;
      case Passes::Masked:
      case Passes::Joined: {
        const bool joined = row.passes == Passes::Joined;
        into(target.Framebuffer(), joined ? 1 : 0, joined ? 1 : 0, joined ? 1 : 0, 0);
        if (joined) {
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
          draw(0);
          glBlendEquation(GL_MAX);
          glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
          draw(0);
          glBlendEquation(GL_FUNC_ADD);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        } else {
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          draw(0);
        }
        into(output.Framebuffer(), 0, 0, 0, 1);
        glBindVertexArray(screenVao);
        glBindTexture(GL_TEXTURE_2D, target.Texture());
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        break;
      }
    }
    glFlush();
    glFinish();
  };
  while (warm-- > 0) frame();
  for (auto _ : state) frame();
  if (maxGlow) {
    glDeleteProgram(premultiplied);
    glDeleteProgram(composite);
    glDeleteTextures(1, &background);
  }
  glDeleteBuffers(1, &screen);
  glDeleteVertexArrays(1, &screenVao);
  glDeleteTextures(GLsizei(pictures.size()), pictures.data());
}

// Benchmark names: the measure, then the row.
std::string Name(const char* measure, const Row& row) { return std::string(measure) + "_" + row.name; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Row> rows = Rows();
  for (const Row& row : rows) {
    benchmark::RegisterBenchmark(Name("Update", row).c_str(), Update, row)->Apply(bench::LeastOfFive);
    benchmark::RegisterBenchmark(Name("Frame", row).c_str(), Frame, row)->Apply(bench::LeastOfFiveFrames);
    benchmark::RegisterBenchmark(Name("RawGl", row).c_str(), RawGl, row)->Apply(bench::LeastOfFiveFrames);
  }
  bench::TimesReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  std::printf("\n");
  for (const Row& row : rows) {
    const std::string update = Name("Update", row), frame = Name("Frame", row), raw = Name("RawGl", row);
    if (reporter.cpu.count(update))
      std::printf("%s, %s: Update %.3f ms CPU per frame (least) (target: under %g ms)\n", row.name.c_str(),
                  row.population.c_str(), reporter.cpu[update], row.updateTargetMs);
    if (reporter.real.count(frame) && reporter.real.count(raw)) {
      const double a = reporter.real[frame], b = reporter.real[raw];
      std::printf("%s: frame (Update + Render + Finish) %.3f ms (least), raw GL %.3f ms, ratio %.3f (target: at most %.1f)\n",
                  row.name.c_str(), a, b, a / b, row.ratioTarget);
    }
  }
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
