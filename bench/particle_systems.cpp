// Particle systems of 100,000 live particles (20,000 a second living 5 s,
// 8 pixels wide) at 1920x1080 headless: the test-only point system, the
// fountain and the spray; then a growing line of about 9,900 quads across
// the screen, a vortex, a stream, a particle path and a shooting line with
// its trails. For each, the CPU time of its particle step and of its quad
// fill per frame (the lines' whole update: strip and head), its frame (step,
// fill, and drawing through the graphics layer, the vertices uploaded as the
// fill left them), and raw GL uploading the same vertex bytes of every batch
// and drawing them in the same draws; then, for the first three, the step
// and the fill of the same particles scattered across memory. Prints for
// each the step and the fill (a real system's also over the point system's;
// the lines' per quad, the shooting line's per trail quad, over the point
// system's per particle), both frames' CPU time (the calling thread's) with
// the layer's ratio over raw GL, the CPU time of the drawing alone, both
// frame times, and the scattered step and fill. Then 64 turning static
// objects and 64 texts with their shadow (256 x 64 each): their frame
// against raw GL making the same draws with the same programs, and 64
// objects on two-point paths (64 x 32, turning with the path) against raw GL
// walking and drawing the same quads, one draw each. Then the rain on glass
// (its Update over 8,192 drops, its pair pass over drops spread out and side
// by side in one band, its warm-up and frame in heavy rain) and 4,096 rays
// of light.
// Flight through space (50,000 live, each stepped twice a frame) and 2,000
// fireflies with 100,000 trail particles are timed by their whole update
// and compared per live particle.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/budget_check.h"
#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "document/numeric_helpers.h"
#include "objects/singles/single_object_path.h"
#include "objects/singles/static_object.h"
#include "objects/text/particle_text.h"
#include "particles/core/particle_effect.h"
#include "particles/core/particle_system.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/through_space.h"
#include "particles/systems/vortex.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "tests/particles/count_pairs.h"
#include "tests/particles/point_system.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr float kFrame = 1.0f / 60.0f;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using bench::ThreadCpuMs;

// A white w x h picture, carried by the document.
ZQ_ImageFileLink CarryWhite(ZQ_DocResManager& manager, const tpx_string& name, uint32_t w, uint32_t h) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t(w) * h * 4, 0xFF);
  const std::vector<uint8_t> png = gfx::EncodePng(p);
  ZQ_ImageFileLink link(FileLinkKey{name, 1});
  FrameRecord r;
  r.bytes.Allocate(png.size());
  std::memcpy(r.bytes.Data(), png.data(), png.size());
  r.size = uint32_t(png.size());
  manager.GetFrameRecords(link.Key()).push_back(r);
  return link;
}

// The particle picture.
ZQ_ImageFileLink CarryDot(ZQ_DocResManager& manager) { return CarryWhite(manager, u"dot.png", 8, 8); }

// What every system here looks like: the dot, 8 pixels wide, half
// transparent.
void Dress(TPX_ParticleSystemCtrl& s, ZQ_DocResManager& manager) {
  s.Appearance().Size().Store(8u);
  s.Appearance().Colour().Transparency().SetValue(50u);
  s.Appearance().ImageSet().MutableValue().frames.push_back(CarryDot(manager));
}

using MakeSystem = std::unique_ptr<TPX_ParticleSystemCtrl> (*)(ZQ_DocResManager&);

// The test-only point system: out of the middle at 100 units a second in
// every direction.
std::unique_ptr<TPX_ParticleSystemCtrl> PointSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TestPointSystem>();
  s->emitter.Point().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->counter.Rate().SetValue(100000u);  // 20,000 a second
  s->lifetime = 5.0f;
  s->speed = 100.0f;
  Dress(*s, manager);
  return s;
}

// The fountain doing the same: 100 units a second over 500 units.
std::unique_ptr<TPX_ParticleSystemCtrl> FountainSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_FontainPtclSys>();
  s->Emitter().Point().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Counter().Rate().SetValue(100000u);
  s->ParticleSpeed().SetValue(25u);
  s->Range().Store(500u);
  s->Sector().Width().Store(360u);
  Dress(*s, manager);
  return s;
}

// The spray over the whole screen, its particles living 5 s.
std::unique_ptr<TPX_ParticleSystemCtrl> SpraySystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_SprayPtclSys>();
  s->RectEmitter().Rect().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Counter().Rate().SetValue(100000u);
  s->Lifetime().SetValue(500u);
  s->ParticleSpeed().SetValue(100u);
  s->Direction().Width().Store(180u);
  Dress(*s, manager);
  return s;
}

// A growing line 20 wide through 100 control points across the screen,
// drawn whole: 99 spans of 100 segments.
std::unique_ptr<TPX_ParticleSystemCtrl> GrowingLine(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_GrovingLine>();
  for (int i = 0; i < 100; ++i) {
    const float x = float(i) * (float(kW) - 40.0f) / 99.0f + 20.0f;
    s->Path().AppendPoint(DX_SmartPnt(math::Vec3(x, kH / 2.0f + 300.0f * std::sin(float(i) * 0.5f), 0)), nullptr);
  }
  s->WidthProfile().width.SetValue(20u);
  Dress(*s, manager);
  s->StripAppearance().ImageSet().MutableValue().frames = s->Appearance().ImageSet().Value().frames;
  s->StripAppearance().Colour().Transparency().SetValue(50u);
  return s;
}

// The vortex: 100 units a second outwards over 500 units in three turning
// arms, the cloud turning at 0.2 radians a second.
std::unique_ptr<TPX_ParticleSystemCtrl> VortexSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_VortexPtclSys>();
  s->Emitter().Point().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Counter().Rate().SetValue(100000u);
  s->Radial().SetValue(50u);
  s->Angular().SetValue(20u);
  s->Range().Store(500u);
  s->Arms().Store(3u);
  s->Sector().Width().Store(30u);
  Dress(*s, manager);
  return s;
}

// Flight through space over the whole screen at factor 1: 20,000 a second,
// living 2.5 s since each is stepped twice a frame.
std::unique_ptr<TPX_ParticleSystemCtrl> ThroughSpaceSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_ThroughSpaceCtrl>();
  s->Emitter().Rect().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->VanishingPoint().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Counter().Rate().SetValue(100000u);
  s->FlightSpeed().SetValue(100u);
  s->RotationSpeed().SetValue(25u);
  Dress(*s, manager);
  return s;
}

// The stream down 80 % of the screen at 150 units a second, its particles
// living 5 s.
std::unique_ptr<TPX_ParticleSystemCtrl> StreamSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<ZQ_StreamPtclSys>();
  s->Quad().SetCentered(kW * 0.8f, kH * 0.8f, math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Counter().Rate().SetValue(100000u);
  s->Lifetime().SetValue(500u);
  s->ParticleSpeed().SetValue(75u);
  s->ParticleSpeed().Jitter().SetValue(30u);
  s->Deviation().SetValue(50u);
  Dress(*s, manager);
  return s;
}

// Particles travelling a straight path of 500 units across the middle at
// 100 units a second (5 s), 40 beside it by a harmonic between their ramps.
std::unique_ptr<TPX_ParticleSystemCtrl> ParticlePathSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_ParticlePath>();
  s->Path().AppendPoint(DX_SmartPnt(math::Vec3(kW / 2.0f - 250.0f, kH / 2.0f, 0)), nullptr);
  s->Path().AppendPoint(DX_SmartPnt(math::Vec3(kW / 2.0f + 250.0f, kH / 2.0f, 0)), nullptr);
  s->Counter().Rate().SetValue(100000u);
  s->TravelSpeed().SetValue(100u);
  s->LateralAmplitude().Store(40u);
  s->Frequency().SetValue(50u);
  s->RampInEnd().SetValue(20u);
  s->RampOutStart().SetValue(80u);
  Dress(*s, manager);
  return s;
}

// A shooting line across 1,800 units: about 66 sparks a second at 100 units
// a second, their trails 300 long and 20 wide.
std::unique_ptr<TPX_ParticleSystemCtrl> ShootingLineSystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_ShootingLine>();
  s->Path().AppendPoint(DX_SmartPnt(math::Vec3(60.0f, kH / 2.0f, 0)), nullptr);
  s->Path().AppendPoint(DX_SmartPnt(math::Vec3(1860.0f, kH / 2.0f, 0)), nullptr);
  s->Counter().Lower().Store(0.01f);
  s->Counter().Upper().Store(0.02f);
  s->LineSpeed().SetValue(100u);
  s->LateralAmplitude().Store(20u);
  s->WobbleFrequency().SetValue(100u);
  s->TrailLength().Store(300u);
  s->TrailWidth().width.SetValue(20u);
  s->SparkSwitch().Store(1);
  Dress(*s, manager);
  s->TrailAppearance().ImageSet().MutableValue().frames = s->Appearance().ImageSet().Value().frames;
  s->TrailAppearance().Colour().Transparency().SetValue(50u);
  return s;
}

// 2,000 fireflies over the screen, each trailing 20 particles a second that
// live 2.5 s.
std::unique_ptr<TPX_ParticleSystemCtrl> FireflySystem(ZQ_DocResManager& manager) {
  auto s = std::make_unique<TPX_Firefly>();
  s->Count().Store(2000u);
  s->Emitter().Rect().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Displacement().SetValue(25u);
  Dress(*s, manager);
  ParticleAppearance& trail = s->Tracer().Appearance();
  trail.Size().Store(8u);
  trail.Colour().Transparency().SetValue(50u);
  trail.ImageSet().MutableValue().frames.push_back(CarryDot(manager));
  s->Tracer().Lifetime().SetValue(250u);
  s->Tracer().SizeFactor().SetValue(100u);
  return s;
}

// Every particle a system draws: the fireflies' trails too.
double LiveParticles(const TPX_ParticleSystemCtrl& c) {
  const auto* flies = dynamic_cast<const TPX_Firefly*>(&c);
  return double(c.Particles().Size() + (flies ? flies->Tracer().Trail().Size() : 0));
}

// A warm-up ends once it has stepped about a million particles, so that a
// crowded document starts at once; a system timed here is timed full (its
// 100,000 live), so it warms up again, untimed, past that bound.
void FillUp(TPX_ParticleSystemMech& mech) {
  TPX_ParticleSystemCtrl& c = *mech.Control();
  constexpr float kStep = TPX_ParticleSystemCtrl::kWarmUpStep;
  for (float e = 0; e < c.GetWarmUpTime(); e += kStep) c.WarmUpStep(kStep);
}

// One frame of the system's own update, with the CPU time of its two parts.
using StepFn = void (*)(TPX_ParticleSystemMech& mech, float t, double& stepMs, double& fillMs);
void Step(TPX_ParticleSystemMech& mech, float t, double& stepMs, double& fillMs) {
  TPX_ParticleSystemCtrl& c = *mech.Control();
  const float dt = c.Speed().Advance(t);
  c.Appearance().AdvanceTime(t);
  const double t0 = ThreadCpuMs();
  c.StepParticles(dt);
  const double t1 = ThreadCpuMs();
  c.Appearance().FillBatch(c.Particles(), &mech, c.Appearance().Size().Value(), 0);
  const double t2 = ThreadCpuMs();
  stepMs += t1 - t0;
  fillMs += t2 - t1;
}

// A line's update is one part: the strip and the head.
void LineStep(TPX_ParticleSystemMech& mech, float t, double& updateMs, double&) {
  const double t0 = ThreadCpuMs();
  mech.Update(t);
  updateMs += ThreadCpuMs() - t0;
}

// One frame of a system's whole update (its fill with it), timed as its
// step. The first frame of a run comes after 2.5 s of frames untimed: the
// flight, which warms up stepping once, and the trails, which warm up not
// at all, are then as full as they stay.
void WholeUpdate(TPX_ParticleSystemMech& mech, float t, double& updateMs, double&) {
  constexpr double kSettle = 2.5;
  if (t <= kFrame) {
    for (double settle = -kSettle; settle < 0.0; settle += kFrame) mech.Update(settle);
  }
  const double t0 = ThreadCpuMs();
  mech.Update(t);
  updateMs += ThreadCpuMs() - t0;
}

void SystemFrames(benchmark::State& state, MakeSystem make, StepFn step = Step) {
  std::string err;
  auto dev = gfx::GlDevice::CreateHeadless(kW, kH, &err);
  if (!dev) {
    state.SkipWithError(("no GL: " + err).c_str());
    return;
  }
  {
    bench::Scope scope(dev.get(), {kW, kH, 1});
    // Scene pixels are screen pixels: a picture of the screen's size.
    ZQ_2D_Light layer;
    layer.OnResetDevice();
    layer.CreateResources();
    TextureInfo picture;
    picture.Set(dev->CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
    layer.SetImage(picture);
    QuadVertexSet view;
    view.SetRect(float(kW), float(kH));
    layer.SetViewRect(view);
    std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*make(scope.manager));
    if (step == Step) FillUp(*mech);
    if (!mech->Control()->Appearance().CanDraw()) {
      state.SkipWithError("no particle effect (common_res.dll beside the benchmark?)");
    } else {
      float t = 0.0f;
      double stepMs = 0, fillMs = 0, drawMs = 0;
      int64_t frames = 0;
      for (auto _ : state) {
        t += kFrame;
        step(*mech, t, stepMs, fillMs);
        ++frames;
        const Clock::time_point t0 = Clock::now();
        const double c0 = ThreadCpuMs();
        dev->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
        int32_t users = 0;
        mech->Render(layer, &users);
        drawMs += ThreadCpuMs() - c0;
        dev->Present();
        dev->Finish();
        state.SetIterationTime(Ms(Clock::now() - t0) / 1000.0);
      }
      state.counters["particles"] = LiveParticles(*mech->Control());
      state.counters["quads"] = double(mech->Batch(0)->QuadCount());
      if (mech->BatchCount() > 1) state.counters["quads_1"] = double(mech->Batch(1)->QuadCount());
      state.counters["step_ms"] = stepMs / double(frames);
      state.counters["fill_ms"] = fillMs / double(frames);
      state.counters["draw_ms"] = drawMs / double(frames);
    }
    bench::RowMeetsBudget(state, scope.manager);
    mech.reset();
  }
}

// The recording device compiles any effect: the fill needs one.
void GiveStandInEffect(gfx::RecordingDevice& device, ZQ_DocResManager& manager) {
  manager.Tables().effects[FileLinkKey{tpx_string(particle_fx::kModule), particle_fx::kEffectId}].effect =
      device.CreateEffect("technique BlendNormal { pass { fragment { void main() { dp_Color = v_Diffuse; } } } }",
                          "stand-in");
}

// The same system with its list shuffled after the warm-up, as the lists of
// systems whose particles die in other orders than they were born come to
// lie across memory: the step and the fill alone, on the recording device.
void StepAndFillScattered(benchmark::State& state, MakeSystem make) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  GiveStandInEffect(device, scope.manager);
  std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*make(scope.manager));
  FillUp(*mech);
  ParticleList& list = mech->Control()->Particles();
  std::shuffle(list.begin(), list.end(), std::mt19937(7));
  float t = 0.0f;
  double stepMs = 0, fillMs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    t += kFrame;
    Step(*mech, t, stepMs, fillMs);
    ++frames;
  }
  state.counters["step_ms"] = stepMs / double(frames);
  state.counters["fill_ms"] = fillMs / double(frames);
  bench::RowMeetsBudget(state, scope.manager);
}

// The vertex bytes of a frame of the same system, mesh by mesh; the row
// fails when that document met a budget.
std::vector<std::vector<uint8_t>> FrameBytes(benchmark::State& state, MakeSystem make, StepFn step) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  GiveStandInEffect(device, scope.manager);
  std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*make(scope.manager));
  if (step == Step) FillUp(*mech);
  double a = 0, b = 0;
  for (int i = 1; i <= 10; ++i) step(*mech, float(i) * kFrame, a, b);
  std::vector<std::vector<uint8_t>> bytes;
  for (int32_t i = 0; i < mech->BatchCount(); ++i) {
    const ParticleBatch& batch = *mech->Batch(i);
    int32_t left = batch.QuadCount();
    for (const ParticleBatch::Mesh& m : batch.Meshes()) {
      if (left <= 0) break;
      const int32_t quads = std::min(left, m.VertexCount() / 4);
      left -= quads;
      const uint8_t* data = m.vertices.buffer->Data();
      bytes.emplace_back(data, data + size_t(quads) * 4 * sizeof(DX_V::PCT));
    }
  }
  bench::RowMeetsBudget(state, scope.manager);
  return bytes;
}

void RawGlFrames(benchmark::State& state, MakeSystem make, StepFn step = Step) {
  const std::vector<std::vector<uint8_t>> meshes = FrameBytes(state, make, step);
  if (state.error_occurred()) return;
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  GLuint ibo;
  const bench::RawQuadTarget target(kW, kH);
  const std::vector<uint32_t> white(8 * 8, 0xFFFFFFFFu);
  const GLuint tex = bench::RawTexture(GL_RGBA8, 8, 8, GL_BGRA, GL_UNSIGNED_BYTE, white.data());
  // One index buffer serves every mesh: they are all quads from 0.
  const std::vector<uint16_t> idx = bench::QuadIndices(ParticleBatch::kMaxQuadsPerMesh);
  glGenBuffers(1, &ibo);
  std::vector<GLuint> vaos(meshes.size()), vbos(meshes.size());
  glGenVertexArrays(GLsizei(meshes.size()), vaos.data());
  glGenBuffers(GLsizei(meshes.size()), vbos.data());
  for (size_t i = 0; i < meshes.size(); ++i) {
    glBindVertexArray(vaos[i]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    if (i == 0) glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, vbos[i]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(meshes[i].size()), nullptr, GL_STREAM_DRAW);
    bench::UseQuadAttributes(sizeof(DX_V::PCT));
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  double drawMs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < meshes.size(); ++i) {
      glBindVertexArray(vaos[i]);
      glBindBuffer(GL_ARRAY_BUFFER, vbos[i]);
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(meshes[i].size()), meshes[i].data());
      glDrawElements(GL_TRIANGLES, GLsizei(meshes[i].size() / sizeof(DX_V::PCT) / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    }
    drawMs += ThreadCpuMs() - c0;
    ++frames;
    glFlush();
    glFinish();
    state.SetIterationTime(Ms(Clock::now() - t0) / 1000.0);
  }
  state.counters["draw_ms"] = frames ? drawMs / double(frames) : 0.0;
  glDeleteBuffers(GLsizei(vbos.size()), vbos.data());
  glDeleteVertexArrays(GLsizei(vaos.size()), vaos.data());
  glDeleteBuffers(1, &ibo);
  glDeleteTextures(1, &tex);
}

// --- single quads --------------------------------------------------------------

constexpr int kSingles = 64;
constexpr float kQuadW = 256.0f, kQuadH = 64.0f;
// The static objects' turn: speed 225, 90 degrees a second.
constexpr unsigned kTurnSpeed = 225;

// The middle of the i-th quad of a set: 8 x 8 over the screen.
math::Vec3 QuadMiddle(int i) {
  return {kQuadW / 2 + float(i % 8) * (float(kW) - kQuadW) / 7, kQuadH / 2 + float(i / 8) * (float(kH) - kQuadH) / 7, 0};
}

// The static objects, then the texts with their shadow, on the dot.
std::vector<std::unique_ptr<TPX_ParticleSystemMech>> SingleQuads(ZQ_DocResManager& manager) {
  const ZQ_ImageFileLink dot = CarryDot(manager);
  std::vector<std::unique_ptr<TPX_ParticleSystemMech>> mechs;
  for (int i = 0; i < kSingles; ++i) {
    TPX_StaticObject o;
    o.Appearance().ImageSet().MutableValue().frames.push_back(dot);
    o.Quad().SetCentered(kQuadW, kQuadH, QuadMiddle(i));
    o.TurnSpeed().SetValue(kTurnSpeed);
    mechs.push_back(MakeMech(o));
  }
  for (int i = 0; i < kSingles; ++i) {
    ZQ_StaticText t;
    t.Appearance().ImageSet().MutableValue().frames.push_back(dot);
    t.Quad().SetCentered(kQuadW, kQuadH, QuadMiddle(i));
    t.Shadow().SetValue(1);
    t.ShadowDistance().SetValue(4u);
    t.ShadowColour().Color().SetValue(0x000000FFu);
    mechs.push_back(MakeMech(t));
  }
  return mechs;
}

using Mechs = std::vector<std::unique_ptr<TPX_ParticleSystemMech>>;

// Update, Render and Finish of every one of make's objects; none when
// ready says the objects cannot draw (missing names what is missing).
void QuadFrames(benchmark::State& state, Mechs (*make)(ZQ_DocResManager&), bool (*ready)(const Mechs&),
                const char* missing) {
  bench::LayerFrames<ZQ_2D_Light> frames(state, kW, kH, {kW, kH, 1});
  if (!frames) return;
  frames.scope().context.SetupView(0, 0, float(kW), float(kH), kW, kH, kW, kH, kPictureFit, false);
  frames.layer().OnResetDevice();
  Mechs mechs = make(frames.scope().manager);
  if (!ready(mechs)) {
    state.SkipWithError(missing);
    return;
  }
  frames.Run(
      state,
      [&](int n) {
        const double t = kFrame * (n + 1);
        for (auto& m : mechs) m->Update(t);
        frames.device().Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
        int32_t users = 0;
        for (auto& m : mechs) m->Render(frames.layer(), &users);
      },
      2);
}

// The frames of every single quad.
void BM_SingleQuads(benchmark::State& state) {
  QuadFrames(
      state, SingleQuads,
      [](const Mechs& mechs) {
        const auto& text = static_cast<const ZQ_StaticText&>(*mechs.back()->Control());
        return mechs.front()->Control()->Appearance().CanDraw() && text.TextEffect() != nullptr;
      },
      "no particle or text effect (common_res.dll beside the benchmark?)");
}

constexpr const char* kRawWorldVs = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec4 a_Diffuse;
layout(location = 3) in vec2 a_TexCoord;
uniform mat4 u_Proj;
uniform mat4 u_World;
out vec4 v_Diffuse;
out vec2 v_TexCoord;
void main() {
  vec4 p = u_Proj * (u_World * vec4(a_Position, 1.0));
  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  v_Diffuse = a_Diffuse;
  v_TexCoord = a_TexCoord;
}
)";

// Our text effect's two programs: the picture moved by the shift, clear
// outside it, in the vertex colour or as the shadow's coverage.
constexpr const char* kRawMovedFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
uniform vec2 u_Shift;
uniform vec4 u_Color;
out vec4 o_Color;
vec4 Moved() {
  vec2 p = v_TexCoord - u_Shift;
  bool inside = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
  return inside ? texture(u_Tex, p) : vec4(0.0);
}
)";
const std::string kRawTextFs = std::string(kRawMovedFs) + "void main() { o_Color = Moved() * v_Diffuse; }\n";
const std::string kRawShadowFs =
    std::string(kRawMovedFs) + "void main() { o_Color = vec4(u_Color.rgb, u_Color.a * Moved().a * v_Diffuse.a); }\n";

// One of the raw programs with its uniforms' places.
struct RawSingleProgram {
  explicit RawSingleProgram(const char* fs) : id(bench::LinkProgram(kRawWorldVs, fs)) {
    glUseProgram(id);
    const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_Proj"), 1, GL_FALSE, proj.Data());
    glUniform1i(glGetUniformLocation(id, "u_Tex"), 0);
    world = glGetUniformLocation(id, "u_World");
    shift = glGetUniformLocation(id, "u_Shift");
    color = glGetUniformLocation(id, "u_Color");
  }
  ~RawSingleProgram() { glDeleteProgram(id); }
  RawSingleProgram(const RawSingleProgram&) = delete;
  RawSingleProgram& operator=(const RawSingleProgram&) = delete;

  GLuint id;
  GLint world, shift, color;
};

// The same frames in raw GL: each quad's vertices written and uploaded,
// its turn about its middle, and its draws (one for a static object, main,
// shadow and main for a text), each with its program, uniforms and world.
void BM_RawGlSingleQuads(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const bench::RawQuadTarget target(kW, kH);
  const RawSingleProgram plain(bench::kRawFs), main(kRawTextFs.c_str()), shadow(kRawShadowFs.c_str());
  const std::vector<uint32_t> white(8 * 8, 0xFFFFFFFFu);
  const GLuint tex = bench::RawTexture(GL_RGBA8, 8, 8, GL_BGRA, GL_UNSIGNED_BYTE, white.data(), GL_LINEAR, GL_CLAMP_TO_EDGE);
  const std::vector<uint16_t> idx = bench::QuadIndices(1);
  std::vector<std::unique_ptr<bench::RawQuadStream>> quads;
  for (int i = 0; i < 2 * kSingles; ++i) {
    quads.push_back(std::make_unique<bench::RawQuadStream>(GLsizeiptr(4 * sizeof(DX_V::PCT)), idx));
    bench::UseQuadAttributes(sizeof(DX_V::PCT));
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float none[2] = {0.0f, 0.0f}, offset[2] = {4.0f / 8.0f, 0.0f}, red[4] = {1, 0, 0, 1};
  std::vector<float> angles(quads.size(), 0.0f);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < quads.size(); ++i) {
      const bool isText = i >= size_t(kSingles);
      const math::Vec3 c = QuadMiddle(int(i % kSingles));
      DX_V::PCT v[4];
      const float xs[4] = {-1, -1, 1, 1}, ys[4] = {1, -1, 1, -1};
      for (int k = 0; k < 4; ++k) {
        v[k].x = c.x + xs[k] * kQuadW / 2;
        v[k].y = c.y + ys[k] * kQuadH / 2;
        v[k].z = 0;
        v[k].diffuse = 0xFFFFFFFFu;
        v[k].u = xs[k] > 0 ? 1.0f : 0.0f;
        v[k].v = ys[k] > 0 ? 1.0f : 0.0f;
      }
      angles[i] = std::fmod(angles[i] + kFrame * (isText ? 0.4f : 0.4f * float(kTurnSpeed)), 360.0f);
      math::Matrix world;
      BuildRotationAboutPoint(world, c, math::Vec3(0, 0, 1), angles[i]);
      quads[i]->Bind();
      glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v, v);
      auto draw = [&](const RawSingleProgram& p, const float* shift) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.world, 1, GL_FALSE, world.Data());
        if (shift) glUniform2fv(p.shift, 1, shift);
        if (p.color >= 0) glUniform4fv(p.color, 1, red);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
      };
      if (isText) {
        draw(main, none);
        draw(shadow, offset);
        draw(main, none);
      } else {
        draw(plain, nullptr);
      }
    }
    glFlush();
    glFinish();
  }
  glDeleteTextures(1, &tex);
}

// --- objects on a path ----------------------------------------------------------

// 64 x 32 pictures, each on a path of 200 pixels across its place of the
// 8 x 8 grid, 3 pixels a frame, turning with the path.
constexpr float kPathPictureW = 64.0f, kPathPictureH = 32.0f, kPathLength = 200.0f;
constexpr unsigned kPathSpeed = 30;
constexpr float kPathStep = 0.1f * float(kPathSpeed);

math::Vec3 PathStart(int i) { return QuadMiddle(i) - math::Vec3(kPathLength / 2, 0, 0); }

Mechs PathObjects(ZQ_DocResManager& manager) {
  const ZQ_ImageFileLink picture = CarryWhite(manager, u"path.png", uint32_t(kPathPictureW), uint32_t(kPathPictureH));
  std::vector<std::unique_ptr<TPX_ParticleSystemMech>> mechs;
  for (int i = 0; i < kSingles; ++i) {
    TPX_SigleObjectPath o;
    o.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    o.Appearance().Size().Store(100u);
    o.Path().AppendPoint(DX_SmartPnt(PathStart(i)), nullptr);
    o.Path().AppendPoint(DX_SmartPnt(PathStart(i) + math::Vec3(kPathLength, 0, 0)), nullptr);
    o.TravelSpeed().SetValue(kPathSpeed);
    o.Orientation().SetValue(TPX_SigleObjectPath::kAlongPath);
    mechs.push_back(MakeMech(o));
  }
  return mechs;
}

// The frames of every object on its path.
void BM_PathObjects(benchmark::State& state) {
  QuadFrames(
      state, PathObjects, [](const Mechs& mechs) { return mechs.front()->Control()->Appearance().CanDraw(); },
      "no particle effect (common_res.dll beside the benchmark?)");
}

// The same frames in raw GL: each quad's walk back and forth, its corners
// on the axes of its direction, uploaded and drawn, one draw each.
void BM_RawGlPathObjects(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const bench::RawQuadTarget target(kW, kH);
  const RawSingleProgram plain(bench::kRawFs);
  const std::vector<uint32_t> white(64 * 32, 0xFFFFFFFFu);
  const GLuint tex = bench::RawTexture(GL_RGBA8, 64, 32, GL_BGRA, GL_UNSIGNED_BYTE, white.data(), GL_LINEAR, GL_CLAMP_TO_EDGE);
  const std::vector<uint16_t> idx = bench::QuadIndices(1);
  std::vector<std::unique_ptr<bench::RawQuadStream>> quads;
  for (int i = 0; i < kSingles; ++i) {
    quads.push_back(std::make_unique<bench::RawQuadStream>(GLsizeiptr(4 * sizeof(DX_V::PCT)), idx));
    bench::UseQuadAttributes(sizeof(DX_V::PCT));
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(plain.id);
  const math::Matrix identity;
  std::vector<float> distance(quads.size(), 0.0f);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < quads.size(); ++i) {
      distance[i] = std::fmod(distance[i] + kPathStep, 2 * kPathLength);
      const bool forward = distance[i] < kPathLength;
      const float along = forward ? distance[i] : 2 * kPathLength - distance[i];
      const math::Vec3 p = PathStart(int(i)) + math::Vec3(along, 0, 0);
      const math::Vec3 d(forward ? 1.0f : -1.0f, 0, 0);
      const math::Vec3 a = d * (kPathPictureW / 2), s = math::Vec3(d.y, -d.x, 0) * (kPathPictureH / 2);
      const math::Vec3 corners[4] = {p - a + s, p - a - s, p + a + s, p + a - s};
      DX_V::PCT v[4];
      for (int k = 0; k < 4; ++k) {
        v[k].x = corners[k].x;
        v[k].y = corners[k].y;
        v[k].z = corners[k].z;
        v[k].diffuse = 0xFFFFFFFFu;
        v[k].u = k < 2 ? 0.0f : 1.0f;
        v[k].v = k % 2 == 0 ? 1.0f : 0.0f;
      }
      quads[i]->Bind();
      glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v, v);
      glUniformMatrix4fv(plain.world, 1, GL_FALSE, identity.Data());
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFlush();
    glFinish();
  }
  glDeleteTextures(1, &tex);
}

void BM_ParticleSystem(benchmark::State& state) { SystemFrames(state, PointSystem); }
void BM_RawGl(benchmark::State& state) { RawGlFrames(state, PointSystem); }
void BM_Fountain(benchmark::State& state) { SystemFrames(state, FountainSystem); }
void BM_RawGlFountain(benchmark::State& state) { RawGlFrames(state, FountainSystem); }
void BM_Spray(benchmark::State& state) { SystemFrames(state, SpraySystem); }
void BM_RawGlSpray(benchmark::State& state) { RawGlFrames(state, SpraySystem); }
void BM_GrowingLine(benchmark::State& state) { SystemFrames(state, GrowingLine, LineStep); }
void BM_RawGlGrowingLine(benchmark::State& state) { RawGlFrames(state, GrowingLine, LineStep); }
void BM_Vortex(benchmark::State& state) { SystemFrames(state, VortexSystem); }
void BM_RawGlVortex(benchmark::State& state) { RawGlFrames(state, VortexSystem); }
void BM_Stream(benchmark::State& state) { SystemFrames(state, StreamSystem); }
void BM_RawGlStream(benchmark::State& state) { RawGlFrames(state, StreamSystem); }
void BM_ParticlePath(benchmark::State& state) { SystemFrames(state, ParticlePathSystem); }
void BM_RawGlParticlePath(benchmark::State& state) { RawGlFrames(state, ParticlePathSystem); }
void BM_ShootingLine(benchmark::State& state) { SystemFrames(state, ShootingLineSystem, LineStep); }
void BM_RawGlShootingLine(benchmark::State& state) { RawGlFrames(state, ShootingLineSystem, LineStep); }
void BM_ScatteredParticleSystem(benchmark::State& state) { StepAndFillScattered(state, PointSystem); }
void BM_ScatteredFountain(benchmark::State& state) { StepAndFillScattered(state, FountainSystem); }
void BM_ScatteredSpray(benchmark::State& state) { StepAndFillScattered(state, SpraySystem); }
void BM_ThroughSpace(benchmark::State& state) { SystemFrames(state, ThroughSpaceSystem, WholeUpdate); }
void BM_RawGlThroughSpace(benchmark::State& state) { RawGlFrames(state, ThroughSpaceSystem, WholeUpdate); }
void BM_Fireflies(benchmark::State& state) { SystemFrames(state, FireflySystem, WholeUpdate); }
void BM_RawGlFireflies(benchmark::State& state) { RawGlFrames(state, FireflySystem, WholeUpdate); }

// Repeated, and the repetitions of all take turns, so that a machine busy
// with other work slows all alike; the medians are compared.
BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGl)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Fountain)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlFountain)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Spray)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlSpray)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_GrowingLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlGrowingLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Vortex)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlVortex)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Stream)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlStream)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ParticlePath)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlParticlePath)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ShootingLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlShootingLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ScatteredParticleSystem)->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(5);
BENCHMARK(BM_ScatteredFountain)->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(5);
BENCHMARK(BM_ScatteredSpray)->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(5);
BENCHMARK(BM_SingleQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlSingleQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_PathObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlPathObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

BENCHMARK(BM_ThroughSpace)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlThroughSpace)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Fireflies)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlFireflies)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);

// --- the rain on glass and the ray of light ------------------------------------------------

// The frame's Update alone, as the slide calls it, into the first counter.
void UpdateOnly(TPX_ParticleSystemMech& mech, float t, double& updateMs, double&) {
  const double t0 = ThreadCpuMs();
  mech.Update(t);
  updateMs += ThreadCpuMs() - t0;
}

// Drops the system sets up, each moved onto its place and landed there, in
// the document's list, which its clone shares; the document gets the border
// routine its clone gets.
void PlaceDrops(ZQ_RainOnGlass& rain, const std::vector<math::Vec3>& places) {
  rain.AttachRenderObject(nullptr);
  for (const math::Vec3& at : places) {
    ParticleList::Holder d = rain.Particles().SpawnAt(at);
    rain.InitDrop(*d);
    d->position = at;
    d->flags &= ~rain::kLanding;
    d->channels[2] = 1.0f;
  }
}

// 8,192 landed drops of size 4 anywhere on the screen; no new ones, none running.
std::unique_ptr<TPX_ParticleSystemCtrl> UniformRain(ZQ_DocResManager& manager) {
  auto r = std::make_unique<ZQ_RainOnGlass>();
  Dress(*r, manager);
  r->Appearance().Size().Store(4u);
  r->Counter().Rate().SetValue(0u);
  r->Glass().Rect().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  plat::SRand(7);
  std::vector<math::Vec3> places;
  for (int i = 0; i < ZQ_RainOnGlass::kMaxDrops; ++i) {
    const float y = float(plat::Rand()) / 32767.0f * kH, x = float(plat::Rand()) / 32767.0f * kW;
    places.emplace_back(x, y, 0.0f);
  }
  PlaceDrops(*r, places);
  return r;
}

// 8,192 drops of size 1 one unit apart in a row, on a glass of no height:
// boxes side by side in one band, none touching.
std::unique_ptr<TPX_ParticleSystemCtrl> BandRain(ZQ_DocResManager& manager) {
  auto r = std::make_unique<ZQ_RainOnGlass>();
  Dress(*r, manager);
  r->Appearance().Size().Store(1u);
  r->Counter().Rate().SetValue(0u);
  const float n = float(ZQ_RainOnGlass::kMaxDrops);
  r->Glass().Rect().SetCentered(n, 0.0f, math::Vec3(n / 2.0f, kH / 2.0f, 0));
  std::vector<math::Vec3> places;
  for (int i = 0; i < ZQ_RainOnGlass::kMaxDrops; ++i) places.emplace_back(float(i) + 0.5f, kH / 2.0f, 0.0f);
  PlaceDrops(*r, places);
  return r;
}

// 2,000 new drops a second of size 16 over the screen, running down at 300.
std::unique_ptr<TPX_ParticleSystemCtrl> HeavyRain(ZQ_DocResManager& manager) {
  auto r = std::make_unique<ZQ_RainOnGlass>();
  Dress(*r, manager);
  r->Appearance().Size().Store(16u);
  r->Counter().Rate().SetValue(10000u);
  r->RunSpeed().SetValue(300u);
  r->RunDirection().SetValue(270u);
  r->Glass().Rect().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  return r;
}

// 4,096 rays of 5 s over 80 % of the screen, 2 wide at the top and 4 at the
// bottom (wider rays would make the frame the rasterizer's fill alone):
// 12,288 quads.
std::unique_ptr<TPX_ParticleSystemCtrl> Rays(ZQ_DocResManager& manager) {
  auto r = std::make_unique<ZQ_RayOfLight>();
  Dress(*r, manager);
  r->Quad().SetCentered(0.8f * kW, 0.8f * kH, math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  r->RayCount().Store(4096u);
  r->Lifetime().SetValue(50u);
  r->Width().SetValue(2u);
  r->Widening().SetValue(20u);
  r->TopFade().SetValue(20u);
  r->BottomFade().SetValue(20u);
  r->EdgeFade().SetValue(20u);
  return r;
}

// The pair pass alone over the drops of the document, the CPU time of each.
void PairPasses(benchmark::State& state, MakeSystem make) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  std::unique_ptr<TPX_ParticleSystemCtrl> rain = make(scope.manager);
  const float size = float(rain->Appearance().Size().Value()) * ZQ_RainOnGlass::kOverlap;
  CountPairs pairs;
  int64_t passes = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuMs();
    rain->Particles().InteractPairs(size, pairs);
    state.SetIterationTime((ThreadCpuMs() - t0) / 1000.0);
    ++passes;
  }
  state.counters["drops"] = double(rain->Particles().Size());
  state.counters["pairs"] = double(pairs.calls) / double(std::max<int64_t>(passes, 1));
  bench::RowMeetsBudget(state, scope.manager);
}

// The heavy rain's first steps: its 15 s warm-up, then its drops.
void WarmUps(benchmark::State& state) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  double drops = 0;
  for (auto _ : state) {
    std::unique_ptr<TPX_ParticleSystemCtrl> rain = HeavyRain(scope.manager);
    const double t0 = ThreadCpuMs();
    std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*rain);
    state.SetIterationTime((ThreadCpuMs() - t0) / 1000.0);
    drops = double(mech->Control()->Particles().Size());
  }
  state.counters["drops"] = drops;
  bench::RowMeetsBudget(state, scope.manager);
}

void BM_RainUniform(benchmark::State& state) { SystemFrames(state, UniformRain, UpdateOnly); }
void BM_RainUniformPass(benchmark::State& state) { PairPasses(state, UniformRain); }
void BM_RainBandPass(benchmark::State& state) { PairPasses(state, BandRain); }
void BM_RainHeavy(benchmark::State& state) { SystemFrames(state, HeavyRain, UpdateOnly); }
void BM_RawGlRainHeavy(benchmark::State& state) { RawGlFrames(state, HeavyRain, UpdateOnly); }
void BM_RainHeavyWarmUp(benchmark::State& state) { WarmUps(state); }
void BM_Rays(benchmark::State& state) { SystemFrames(state, Rays, UpdateOnly); }
void BM_RawGlRays(benchmark::State& state) { RawGlFrames(state, Rays, UpdateOnly); }

BENCHMARK(BM_RainUniform)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RainUniformPass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RainBandPass)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RainHeavy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlRainHeavy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RainHeavyWarmUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Rays)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawGlRays)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5);

// The medians' frame times, and each benchmark's counters of its median.
class CompareReporter : public bench::TimesReporter {
 public:
  CompareReporter() : TimesReporter("median") {}
  void ReportRuns(const std::vector<Run>& runs) override {
    TimesReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      for (const auto& [k, c] : r.counters) counters[Key(r.benchmark_name())][k] = c.value;
    }
  }
  std::map<std::string, std::map<std::string, double>> counters;
};

// A system's step and fill (a real system's against the point system's;
// per live particle when perParticle: a system of another size, timed
// whole), its frame's CPU time against raw GL's drawing its vertices, the
// drawing's CPU time and both frame times, and its step and fill scattered.
void PrintSystemRow(CompareReporter& reporter, const char* title, const std::string& system, const std::string& raw,
                    const std::string& scattered = "", bool perParticle = false,
                    double within = 1.3) {
  constexpr const char* kPoint = "BM_ParticleSystem";
  auto& f = reporter.real;
  auto& cpu = reporter.cpu;
  auto& c = reporter.counters;
  if (!f.count(system)) return;
  const double own = c[system]["step_ms"] + c[system]["fill_ms"];
  const double point = c[kPoint]["step_ms"] + c[kPoint]["fill_ms"];
  const double pointParticles = c[kPoint]["particles"], particles = c[system]["particles"];
  if (perParticle) {
    std::printf("\n%s, %.0f particles, medians: update %.3f ms of CPU a frame, %.1f ns a particle", title, particles,
                own, particles > 0 ? own * 1e6 / particles : 0.0);
  } else {
    std::printf("\n%s, %.0f particles, medians: step %.3f ms + fill %.3f ms = %.3f ms of CPU a frame", title,
                particles, c[system]["step_ms"], c[system]["fill_ms"], own);
  }
  if (system == kPoint) {
    std::printf(" (to reach: under 6)");
  } else if (perParticle && f.count(kPoint) && point > 0 && particles > 0 && pointParticles > 0) {
    std::printf(", %.3f x the point system's step and fill a particle (to reach: within 1.3)",
                (own / particles) / (point / pointParticles));
  } else if (f.count(kPoint) && point > 0) {
    std::printf(", %.3f x the point system's (to reach: within %.1f)", own / point, within);
  }
  std::printf("\n");
  if (f.count(raw)) {
    std::printf("frame CPU (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f (to reach: within 1.3)\n", cpu[system],
                cpu[raw], cpu[system] / cpu[raw]);
    std::printf("of which drawing (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f\n", c[system]["draw_ms"],
                c[raw]["draw_ms"], c[system]["draw_ms"] / c[raw]["draw_ms"]);
    std::printf("frame time (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f\n", f[system], f[raw],
                f[system] / f[raw]);
  }
  if (f.count(scattered)) {
    std::printf("scattered in memory (median): step %.3f ms + fill %.3f ms = %.3f ms of CPU a frame\n",
                c[scattered]["step_ms"], c[scattered]["fill_ms"], c[scattered]["step_ms"] + c[scattered]["fill_ms"]);
  }
}

// The line's update per quad against the point system's update and fill
// per particle, and its frame time against raw GL drawing its vertices.
void PrintLineRow(CompareReporter& reporter, const char* title, const std::string& line, const std::string& raw,
                  const char* quads = "quads") {
  auto& f = reporter.real;
  auto& c = reporter.counters;
  if (!f.count(line) || !(c[line][quads] > 0)) return;
  const double cpu = c[line]["step_ms"];
  std::printf("\n%s, %.0f quads, median: update %.3f ms of CPU a frame", title, c[line][quads], cpu);
  const double particles = c["BM_ParticleSystem"]["particles"];
  const double point = c["BM_ParticleSystem"]["step_ms"] + c["BM_ParticleSystem"]["fill_ms"];
  if (f.count("BM_ParticleSystem") && point > 0 && particles > 0) {
    std::printf(", %.3f x the point system's per particle (to reach: within 1.3)",
                (cpu / c[line][quads]) / (point / particles));
  }
  std::printf("\n");
  if (f.count(raw)) {
    std::printf("frame (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f (to reach: within 1.2)\n", f[line], f[raw],
                f[line] / f[raw]);
  }
}


// The rain's and the rays' figures against what they are to reach.
void PrintRainAndRays(CompareReporter& reporter) {
  auto& f = reporter.real;
  auto& c = reporter.counters;
  if (f.count("BM_RainUniform")) {
    std::printf("\nrain/uniform: %.0f drops, Update %.3f ms of CPU a frame (to reach: under 12)\n",
                c["BM_RainUniform"]["particles"], c["BM_RainUniform"]["step_ms"]);
  }
  if (f.count("BM_RainUniformPass") && f.count("BM_RainBandPass")) {
    const double uniform = f["BM_RainUniformPass"], band = f["BM_RainBandPass"];
    std::printf("pair pass: uniform %.3f ms (%.0f pairs), band %.3f ms (%.0f pairs), band / uniform %.2f (to reach: "
                "within 2)\n",
                uniform, c["BM_RainUniformPass"]["pairs"], band, c["BM_RainBandPass"]["pairs"], band / uniform);
  }
  if (f.count("BM_RainHeavyWarmUp")) {
    std::printf("rain/heavy: warm-up of %.0f s in %.0f ms of CPU (to reach: under 2000), %.0f drops after it\n",
                double(ZQ_RainOnGlass().GetWarmUpTime()), f["BM_RainHeavyWarmUp"], c["BM_RainHeavyWarmUp"]["drops"]);
  }
  const auto frames = [&](const char* title, const std::string& system, const std::string& raw) {
    if (!f.count(system)) return;
    std::printf("%s: %.0f particles, Update %.3f ms of CPU a frame", title, c[system]["particles"], c[system]["step_ms"]);
    if (f.count(raw)) {
      std::printf("; frame (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f (to reach: within 1.2)", f[system],
                  f[raw], f[system] / f[raw]);
    }
    std::printf("\n");
  };
  frames("rain/heavy", "BM_RainHeavy", "BM_RawGlRainHeavy");
  frames("rays (3 quads each)", "BM_Rays", "BM_RawGlRays");
}
}  // namespace

int main(int argc, char** argv) {
  CompareReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  PrintSystemRow(reporter, "TestPointSystem", "BM_ParticleSystem", "BM_RawGl", "BM_ScatteredParticleSystem");
  PrintSystemRow(reporter, "TPX_FontainPtclSys", "BM_Fountain", "BM_RawGlFountain", "BM_ScatteredFountain");
  PrintSystemRow(reporter, "TPX_SprayPtclSys", "BM_Spray", "BM_RawGlSpray", "BM_ScatteredSpray");
  PrintLineRow(reporter, "TPX_GrovingLine", "BM_GrowingLine", "BM_RawGlGrowingLine");
  PrintSystemRow(reporter, "TPX_VortexPtclSys", "BM_Vortex", "BM_RawGlVortex", "");
  PrintSystemRow(reporter, "ZQ_StreamPtclSys", "BM_Stream", "BM_RawGlStream", "");
  auto& f = reporter.real;
  if (f.count("BM_SingleQuads") && f.count("BM_RawGlSingleQuads")) {
    std::printf("\n%d turning TPX_StaticObject and %d ZQ_StaticText with shadow, frame (median): layer %.3f ms, "
                "raw GL %.3f ms, ratio %.3f (to reach: within 1.3)\n",
                kSingles, kSingles, f["BM_SingleQuads"], f["BM_RawGlSingleQuads"],
                f["BM_SingleQuads"] / f["BM_RawGlSingleQuads"]);
  }
  if (f.count("BM_PathObjects") && f.count("BM_RawGlPathObjects")) {
    std::printf("%d TPX_SigleObjectPath turning with their paths (%.0f x %.0f), frame (median): layer %.3f ms, raw GL "
                "%.3f ms, ratio %.3f (to reach: within 1.3)\n",
                kSingles, double(kPathPictureW), double(kPathPictureH), f["BM_PathObjects"], f["BM_RawGlPathObjects"],
                f["BM_PathObjects"] / f["BM_RawGlPathObjects"]);
  }
  PrintRainAndRays(reporter);
  PrintSystemRow(reporter, "TPX_ThroughSpaceCtrl", "BM_ThroughSpace", "BM_RawGlThroughSpace", "", true);
  PrintSystemRow(reporter, "TPX_Firefly", "BM_Fireflies", "BM_RawGlFireflies", "", true);
  PrintSystemRow(reporter, "TPX_ParticlePath", "BM_ParticlePath", "BM_RawGlParticlePath", "", false, 2.0);
  PrintLineRow(reporter, "TPX_ShootingLine (trail quads)", "BM_ShootingLine", "BM_RawGlShootingLine", "quads_1");
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
