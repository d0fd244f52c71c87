// A frame of the water-ring layer at 1920x1080 headless with the default
// grid (128 x 72 cells): the surface's four passes and its vertices, then
// the picture drawn through the lit water and the bands; against a frame
// of the plain layer drawing the same picture, and raw GL uploading the
// same frames' vertex bytes and drawing the strip in one call. Also the
// surface's step alone (no device work) at 128 x 72 and at the largest
// grid, 170 x 384. Prints the frame times and the ratios, each the least
// of five repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/budget_check.h"
#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "effects/layers/water_ring.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kWarmFrames = 300;  // five seconds of drops: rings everywhere
constexpr int kLoop = 120;        // frames of bytes the raw program cycles through
constexpr uint32_t kPictureSide = 512;

// A checked picture shown at 1920 x 1080.
void ProvidePicture(gfx::Device& dev, bench::Scope& scope, const ZQ_ImageFileLink& link) {
  auto t = dev.CreateTexture(kPictureSide, kPictureSide, 1, 0, gfx::Format::A8R8G8B8);
  std::vector<uint8_t> texels(size_t(kPictureSide) * kPictureSide * 4);
  for (uint32_t y = 0; y < kPictureSide; ++y)
    for (uint32_t x = 0; x < kPictureSide; ++x) {
      uint8_t* p = &texels[(size_t(y) * kPictureSide + x) * 4];
      const uint8_t v = ((x / 16 + y / 16) & 1) ? 200 : 60;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  t->SetData(texels);
  bench::Provide(scope.manager, link, std::move(t), kW, kH);
}

template <class Layer>
void Prepare(gfx::Device& dev, bench::Scope& scope, Layer& layer) {
  ProvidePicture(dev, scope, layer.ImageLink());
  plat::SRand(1);
  bench::StartLayer(layer, kW, kH);
  for (int f = 0; f < kWarmFrames; ++f) layer.Update(f / 60.0);
}

template <class Layer>
void Frames(benchmark::State& state) {
  bench::LayerFrames<Layer> frames(state, kW, kH);
  if (!frames) return;
  Layer& layer = frames.layer();
  gfx::GlDevice& dev = frames.device();
  Prepare(dev, frames.scope(), layer);
  frames.Run(
      state,
      [&](int n) {
        layer.Update(n / 60.0);
        dev.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
        layer.RenderBackground(false);
        layer.RenderForeground(false);
      },
      0, kWarmFrames);
}

void BM_WaterRing(benchmark::State& state) { Frames<ZQ_WaterRingLight>(state); }
void BM_Plain(benchmark::State& state) { Frames<ZQ_2D_Light>(state); }

// What raw GL draws: kLoop frames of the water's vertex bytes, its strip
// and the matrix that takes it to the screen.
struct WaterFrames {
  std::vector<std::vector<uint8_t>> vertices;
  std::vector<uint16_t> indices;
  math::Matrix transform;
};

// Recorded from a document of its own; the row fails when it met a budget.
WaterFrames RecordWater(benchmark::State& state) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  ZQ_WaterRingLight layer;
  Prepare(device, scope, layer);
  WaterFrames out;
  for (int f = 0; f < kLoop; ++f) {
    layer.Update((kWarmFrames + f) / 60.0);
    device.ClearRecords();
    layer.RenderBackground(false);
    if (device.Draws().empty()) break;
    const gfx::RecordedDraw& d = device.Draws().front();
    out.vertices.push_back(d.vertices);
    if (out.indices.empty()) {
      for (uint32_t i : d.indices) out.indices.push_back(uint16_t(i));
      out.transform = d.state.Transform(gfx::TransformState::World) * d.state.Transform(gfx::TransformState::View) *
                      d.state.Transform(gfx::TransformState::Projection);
    }
  }
  bench::RowMeetsBudget(state, scope.manager);
  return out;
}

void BM_RawGl(benchmark::State& state) {
  const WaterFrames water = RecordWater(state);
  if (state.error_occurred()) return;
  if (water.vertices.empty()) {
    state.SkipWithError("the layer drew nothing");
    return;
  }
  const size_t stride = sizeof(DX_V::PNCT);
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const bench::RawQuadStream stream(GLsizeiptr(water.vertices[0].size()), water.indices);
  const bench::RawQuadTarget target(kW, kH);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUniformMatrix4fv(glGetUniformLocation(GLuint(program), "u_Proj"), 1, GL_FALSE, water.transform.Data());
  const std::vector<uint32_t> texels(size_t(kPictureSide) * kPictureSide, 0xFF808080u);
  const GLuint tex = bench::RawTexture(GL_RGBA8, kPictureSide, kPictureSide, GL_BGRA, GL_UNSIGNED_BYTE, texels.data(),
                                       GL_LINEAR, GL_MIRRORED_REPEAT);
  bench::UseQuadAttributes(GLsizei(stride), 24, 28);
  size_t frame = 0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t>& bytes = water.vertices[frame++ % water.vertices.size()];
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLE_STRIP, GLsizei(water.indices.size()), GL_UNSIGNED_SHORT, nullptr);
    glFlush();
    glFinish();
  }
  glDeleteTextures(1, &tex);
}

// The surface's step alone: four passes and the vertices, into a buffer
// of the recording device (plain memory). Argument 0: the default grid of a
// 16:9 picture (128 x 72); 1: the largest grid, a square picture at
// resolution 3 (170 x 384).
void BM_Step(benchmark::State& state) {
  gfx::RecordingDevice device(64, 64);
  ScopedCurrentDevice scoped(&device);
  const bool largest = state.range(0) == 1;
  RippleSurface surface;
  surface.BuildRefractionTable();
  if (surface.Initialize(largest ? 30.0f : 30.0f * 16 / 9, 30.0f, largest ? 3.0f : 1.0f, 1.0f) != 0) {
    state.SkipWithError("no surface");
    return;
  }
  surface.SetDropStrength(0.45f);
  plat::SRand(1);
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 120 == 0) surface.AddDrop();
    surface.Step({0.0f, 120.0f, 0.0f});
  }
  state.counters["columns"] = surface.Columns();
  state.counters["rows"] = surface.Rows();
}

BENCHMARK(BM_WaterRing)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_Plain)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGl)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_Step)->Arg(0)->Arg(1)->Apply(bench::LeastOfFive);

class CompareReporter : public bench::TimesReporter {
 public:
  // "BM_Plain/repeats:5/...", "BM_Step/1/repeats:5...": the kind, with the step's grid.
  std::string Key(const std::string& name) const override {
    size_t end = name.find('/');
    if (name.starts_with("BM_Step")) end = name.find('/', end + 1);
    return name.substr(0, end);
  }
};

}  // namespace

int main(int argc, char** argv) {
  CompareReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.real;
  if (t.count("BM_WaterRing") && t.count("BM_Plain") && t.count("BM_RawGl")) {
    std::printf("\n%-14s %12s %12s %12s %14s %14s\n", "1920x1080", "water ms", "plain ms", "raw GL ms", "water/plain",
                "water/raw GL");
    std::printf("%-14s %12.3f %12.3f %12.3f %14.3f %14.3f\n", "128x72 grid", t["BM_WaterRing"], t["BM_Plain"],
                t["BM_RawGl"], t["BM_WaterRing"] / t["BM_Plain"], t["BM_WaterRing"] / t["BM_RawGl"]);
  }
  if (t.count("BM_Step/0")) std::printf("%-14s %12.3f ms a step\n", "step 128x72", t["BM_Step/0"]);
  if (t.count("BM_Step/1")) std::printf("%-14s %12.3f ms a step\n", "step 170x384", t["BM_Step/1"]);
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
