// A frame of the matrix code layer at 1920x1080 headless, cell size 16
// (121 x 68 = 8,228 cells and quads), its rain in full fall: the rain's
// step and the quads written and drawn through the graphics layer; and raw
// GL uploading the same frames' vertex bytes and drawing them in one call.
// Prints both frame times and the layer's ratio over raw GL, each the
// least of five repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <vector>

#include "bench/budget_check.h"
#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "effects/layers/matrix_code.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kWarmFrames = 600;  // ten seconds of rain: the grid is in full fall
constexpr int kLoop = 120;        // frames of bytes the raw program cycles through

// A white 32 x 256 glyph strip and a screen-sized picture; the rain warmed up.
void Prepare(gfx::Device& dev, bench::Scope& scope, ZQ_MatrixCodeLight& layer) {
  using bench::Provide;
  auto strip = dev.CreateTexture(32, 256, 1, 0, gfx::Format::A8R8G8B8);
  std::vector<uint8_t> white(32 * 256 * 4, 0xFF);
  strip->SetData(white);
  Provide(scope.manager, layer.GlyphLink(), strip, 32, 256);
  Provide(scope.manager, layer.ImageLink(), dev.CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
  layer.BackgroundModeParam().SetValue(2);
  layer.GlyphColor().SetValue(0x0000FF00u);
  layer.GlowColor().SetValue(0x00FFFFFFu);
  plat::SRand(1);
  bench::StartLayer(layer, kW, kH);
  for (int f = 0; f < kWarmFrames; ++f) layer.Update(f / 60.0);
}

void BM_Matrix(benchmark::State& state) {
  bench::LayerFrames<ZQ_MatrixCodeLight> frames(state, kW, kH);
  if (!frames) return;
  ZQ_MatrixCodeLight& layer = frames.layer();
  gfx::GlDevice& dev = frames.device();
  Prepare(dev, frames.scope(), layer);
  frames.Run(
      state,
      [&](int n) {
        layer.Update(n / 60.0);
        dev.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
        layer.RenderBackground(false);
      },
      0, kWarmFrames);
  state.counters["quads"] = double(layer.Capacity());
  state.counters["visible"] = double(layer.Cursor().Count());
}

// The vertex bytes of kLoop frames of the same rain; the row fails when
// that document met a budget.
std::vector<std::vector<uint8_t>> FrameBytes(benchmark::State& state) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  ZQ_MatrixCodeLight layer;
  Prepare(device, scope, layer);
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < kLoop; ++f) {
    layer.Update((kWarmFrames + f) / 60.0);
    device.ClearRecords();
    layer.RenderBackground(false);
    if (device.Draws().empty()) break;
    frames.push_back(device.Draws().back().vertices);
  }
  bench::RowMeetsBudget(state, scope.manager);
  return frames;
}

void BM_RawGl(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> frames = FrameBytes(state);
  if (state.error_occurred()) return;
  if (frames.empty()) {
    state.SkipWithError("the layer drew nothing");
    return;
  }
  const size_t stride = sizeof(DX_V::PCT);
  const size_t quads = frames[0].size() / stride / 4;
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const std::vector<uint16_t> idx = bench::QuadIndices(quads);
  const bench::RawQuadStream stream(GLsizeiptr(frames[0].size()), idx);
  const bench::RawQuadTarget target(kW, kH);
  const std::vector<uint32_t> white(32 * 256, 0xFFFFFFFFu);
  const GLuint tex = bench::RawTexture(GL_RGBA8, 32, 256, GL_BGRA, GL_UNSIGNED_BYTE, white.data());
  bench::UseQuadAttributes(GLsizei(stride));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  size_t frame = 0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t>& bytes = frames[frame++ % frames.size()];
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_SHORT, nullptr);
    glFlush();
    glFinish();
  }
  state.counters["quads"] = double(quads);
  glDeleteTextures(1, &tex);
}

BENCHMARK(BM_Matrix)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGl)->Apply(bench::LeastOfFiveFrames);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.real;
  auto& c = reporter.cpu;
  if (t.count("BM_Matrix") && t.count("BM_RawGl")) {
    std::printf("\n%-12s %12s %12s %8s %14s %14s %8s\n", "quads", "layer ms", "raw GL ms", "ratio", "layer cpu ms",
                "raw cpu ms", "ratio");
    std::printf("%-12s %12.3f %12.3f %8.3f %14.3f %14.3f %8.3f\n", "8228 matrix", t["BM_Matrix"], t["BM_RawGl"],
                t["BM_Matrix"] / t["BM_RawGl"], c["BM_Matrix"], c["BM_RawGl"], c["BM_Matrix"] / c["BM_RawGl"]);
  }
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
