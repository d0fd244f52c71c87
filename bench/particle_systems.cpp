// Particle systems of 100,000 live particles (20,000 a second living 5 s,
// 8 pixels wide) at 1920x1080 headless: the test-only point system, the
// fountain and the spray, the vortex, the stream and the particle path; a
// growing line of about 9,900 quads across the screen and a shooting line
// with its trails. For each, the CPU time of its particle step and of its quad
// fill per frame (the line's whole update: strip and head), its frame time
// (drawing through the graphics layer, the vertices uploaded as the fill
// left them), and raw GL uploading the same vertex bytes and drawing them
// in the same draws. Prints the frame times, the layer's ratio over raw GL,
// and each real system's CPU time over the point system's (the lines' per
// quad over the point system's per particle).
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
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "particles/core/particle_effect.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "particles/systems/burst.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/vortex.h"
#include "tests/particles/point_system.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr float kFrame = 1.0f / 60.0f;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread: the machine may be busy with other work.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The particle picture, carried by the document.
ZQ_ImageFileLink CarryDot(ZQ_DocResManager& manager) {
  gfx::Pixels p;
  p.width = p.height = 8;
  p.rgba.assign(8 * 8 * 4, 0xFF);
  const std::vector<uint8_t> png = gfx::EncodePng(p);
  ZQ_ImageFileLink link(FileLinkKey{u"dot.png", 1});
  FrameRecord r;
  r.bytes.Allocate(png.size());
  std::memcpy(r.bytes.Data(), png.data(), png.size());
  r.size = uint32_t(png.size());
  manager.GetFrameRecords(link.Key()).push_back(r);
  return link;
}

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

// One frame of the system's own update, with the CPU time of its two parts.
using StepFn = void (*)(TPX_ParticleSystemMech&, float, double&, double&);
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
    if (!mech->Control()->Appearance().CanDraw()) {
      state.SkipWithError("no particle effect (common_res.dll beside the benchmark?)");
    } else {
      float t = 0.0f;
      double stepMs = 0, fillMs = 0;
      int64_t frames = 0;
      for (auto _ : state) {
        t += kFrame;
        step(*mech, t, stepMs, fillMs);
        ++frames;
        const Clock::time_point t0 = Clock::now();
        dev->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
        int32_t users = 0;
        mech->Render(layer, &users);
        dev->Present();
        dev->Finish();
        state.SetIterationTime(Ms(Clock::now() - t0) / 1000.0);
      }
      state.counters["particles"] = double(mech->Control()->Particles().Size());
      state.counters["quads"] = double(mech->Batch(0)->QuadCount());
      if (mech->BatchCount() > 1) state.counters["quads_1"] = double(mech->Batch(1)->QuadCount());
      state.counters["step_ms"] = stepMs / double(frames);
      state.counters["fill_ms"] = fillMs / double(frames);
    }
    mech.reset();
  }
}

// The vertex bytes of a frame of the same system, mesh by mesh of its
// first batches, in drawing order.
std::vector<std::vector<uint8_t>> FrameBytes(MakeSystem make, StepFn step, int32_t batches) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  // The recording device compiles any effect: the fill needs one.
  scope.manager.Tables().effects[FileLinkKey{tpx_string(particle_fx::kModule), particle_fx::kEffectId}].effect =
      device.CreateEffect("technique BlendNormal { pass { fragment { void main() { dp_Color = v_Diffuse; } } } }",
                          "stand-in");
  std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*make(scope.manager));
  double a = 0, b = 0;
  for (int i = 1; i <= 10; ++i) step(*mech, float(i) * kFrame, a, b);
  std::vector<std::vector<uint8_t>> bytes;
  for (int32_t b = batches - 1; b >= 0; --b) {
    const ParticleBatch& batch = *mech->Batch(b);
    int32_t left = batch.QuadCount();
    for (const ParticleBatch::Mesh& m : batch.Meshes()) {
      if (left <= 0) break;
      const int32_t quads = std::min(left, m.VertexCount() / 4);
      left -= quads;
      const uint8_t* data = m.vertices.buffer->Data();
      bytes.emplace_back(data, data + size_t(quads) * 4 * sizeof(DX_V::PCT));
    }
  }
  return bytes;
}

void RawGlFrames(benchmark::State& state, MakeSystem make, StepFn step = Step, int32_t batches = 1) {
  const std::vector<std::vector<uint8_t>> meshes = FrameBytes(make, step, batches);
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
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < meshes.size(); ++i) {
      glBindVertexArray(vaos[i]);
      glBindBuffer(GL_ARRAY_BUFFER, vbos[i]);
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(meshes[i].size()), meshes[i].data());
      glDrawElements(GL_TRIANGLES, GLsizei(meshes[i].size() / sizeof(DX_V::PCT) / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    }
    glFlush();
    glFinish();
    state.SetIterationTime(Ms(Clock::now() - t0) / 1000.0);
  }
  glDeleteBuffers(GLsizei(vbos.size()), vbos.data());
  glDeleteVertexArrays(GLsizei(vaos.size()), vaos.data());
  glDeleteBuffers(1, &ibo);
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
void BM_RawGlShootingLine(benchmark::State& state) { RawGlFrames(state, ShootingLineSystem, LineStep, 2); }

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

// A real system's CPU time a frame against the point system's, and its
// frame time against raw GL drawing its vertices.
void PrintSystemRow(CompareReporter& reporter, const char* title, const std::string& system, const std::string& raw,
                    double within = 1.3) {
  auto& f = reporter.real;
  auto& c = reporter.counters;
  if (!f.count(system)) return;
  const double cpu = c[system]["step_ms"] + c[system]["fill_ms"];
  const double point = c["BM_ParticleSystem"]["step_ms"] + c["BM_ParticleSystem"]["fill_ms"];
  std::printf("\n%s, %.0f particles, medians: step %.3f ms + fill %.3f ms = %.3f ms of CPU a frame", title,
              c[system]["particles"], c[system]["step_ms"], c[system]["fill_ms"], cpu);
  if (f.count("BM_ParticleSystem") && point > 0) {
    std::printf(", %.3f x the point system's (to reach: within %.1f)", cpu / point, within);
  }
  std::printf("\n");
  if (f.count(raw)) {
    std::printf("frame (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f (to reach: within 1.2)\n", f[system],
                f[raw], f[system] / f[raw]);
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

}  // namespace

int main(int argc, char** argv) {
  CompareReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& f = reporter.real;
  auto& c = reporter.counters["BM_ParticleSystem"];
  if (f.count("BM_ParticleSystem")) {
    std::printf(
        "\n%.0f particles, medians: step %.3f ms + fill %.3f ms = %.3f ms of CPU a frame (to reach: under 10)\n",
        c["particles"], c["step_ms"], c["fill_ms"], c["step_ms"] + c["fill_ms"]);
  }
  if (f.count("BM_ParticleSystem") && f.count("BM_RawGl")) {
    std::printf("frame (median): layer %.3f ms, raw GL %.3f ms, ratio %.3f (to reach: within 1.2)\n",
                f["BM_ParticleSystem"], f["BM_RawGl"], f["BM_ParticleSystem"] / f["BM_RawGl"]);
  }
  PrintSystemRow(reporter, "TPX_FontainPtclSys", "BM_Fountain", "BM_RawGlFountain");
  PrintSystemRow(reporter, "TPX_SprayPtclSys", "BM_Spray", "BM_RawGlSpray");
  PrintLineRow(reporter, "TPX_GrovingLine", "BM_GrowingLine", "BM_RawGlGrowingLine");
  PrintSystemRow(reporter, "TPX_VortexPtclSys", "BM_Vortex", "BM_RawGlVortex");
  PrintSystemRow(reporter, "ZQ_StreamPtclSys", "BM_Stream", "BM_RawGlStream");
  PrintSystemRow(reporter, "TPX_ParticlePath", "BM_ParticlePath", "BM_RawGlParticlePath", 2.0);
  PrintLineRow(reporter, "TPX_ShootingLine (trail quads)", "BM_ShootingLine", "BM_RawGlShootingLine", "quads_1");
  benchmark::Shutdown();
  return 0;
}
