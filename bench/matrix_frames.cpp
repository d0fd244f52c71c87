// A frame of the matrix code layer at 1920x1080 headless, cell size 16
// (121 x 68 = 8,228 cells and quads), its rain in full fall: the rain's
// step and the quads written and drawn through the graphics layer; and raw
// GL uploading the same frames' vertex bytes and drawing them in one call.
// Prints both frame times and the layer's ratio over raw GL, each the
// least of five repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/interleaved.h"
#include "bench/raw_gl.h"
#include "document/resman/doc_res_manager.h"
#include "document/resman/doc_res_slot.h"
#include "effects/layers/matrix_code.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/render/current_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_context.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kWarmFrames = 600;  // ten seconds of rain: the grid is in full fall
constexpr int kLoop = 120;        // frames of bytes the raw program cycles through

struct Scope {
  explicit Scope(gfx::Device* device) : scoped_device(device), scoped_context(&context) { ViewRectStack::Clear(); }
  ~Scope() { ViewRectStack::Clear(); }
  ScopedCurrentDevice scoped_device;
  RenderContext context;
  ScopedRenderContext scoped_context;
  ZQ_DocResManager manager;
  ScopedDocResManager scoped_manager{&manager};
};

void Provide(ZQ_DocResManager& manager, const ZQ_ImageFileLink& link, TextureRef t, uint32_t w, uint32_t h) {
  TextureSet& set = manager.GetTextureSet(link);
  set.textures = {t};
  TextureInfo info;
  info.Set(std::move(t), w, h);
  set.TakeSize(info);
}

// A white 32 x 256 glyph strip and a screen-sized picture; the rain warmed up.
void Prepare(gfx::Device& dev, Scope& scope, ZQ_MatrixCodeLight& layer) {
  auto strip = dev.CreateTexture(32, 256, 1, 0, gfx::Format::A8R8G8B8);
  std::vector<uint8_t> white(32 * 256 * 4, 0xFF);
  strip->SetData(white);
  Provide(scope.manager, layer.GlyphLink(), strip, 32, 256);
  Provide(scope.manager, layer.ImageLink(), dev.CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
  layer.BackgroundModeParam().SetValue(2);
  layer.GlyphColor().SetValue(0x0000FF00u);
  layer.GlowColor().SetValue(0x00FFFFFFu);
  plat::SRand(1);
  layer.OnResetDevice();
  layer.CreateResources();
  QuadVertexSet view;
  view.SetRect(float(kW), float(kH));
  layer.SetViewRect(view);
  for (int f = 0; f < kWarmFrames; ++f) layer.Update(f / 60.0);
}

void BM_Matrix(benchmark::State& state) {
  std::string err;
  auto dev = gfx::GlDevice::CreateHeadless(kW, kH, &err);
  if (!dev) {
    state.SkipWithError(("no GL: " + err).c_str());
    return;
  }
  {
    Scope scope(dev.get());
    ZQ_MatrixCodeLight layer;
    Prepare(*dev, scope, layer);
    int frame = kWarmFrames;
    for (auto _ : state) {
      layer.Update(frame++ / 60.0);
      dev->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
      layer.RenderBackground(false);
      dev->Present();
      dev->Finish();
    }
    state.counters["quads"] = double(layer.Capacity());
    state.counters["visible"] = double(layer.Cursor().Count());
  }
}

// The vertex bytes of kLoop frames of the same rain.
std::vector<std::vector<uint8_t>> FrameBytes() {
  gfx::RecordingDevice device(kW, kH);
  Scope scope(&device);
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
  return frames;
}

void BM_RawGl(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> frames = FrameBytes();
  if (frames.empty()) {
    state.SkipWithError("the layer drew nothing");
    return;
  }
  const size_t stride = sizeof(DX_V::PCT);
  const size_t quads = frames[0].size() / stride / 4;
  std::string err;
  auto ctx = gfx::EglContext::CreateHeadless(&err);
  if (!ctx) {
    state.SkipWithError(("no GL: " + err).c_str());
    return;
  }
  GLuint vao, vbo, ibo, tex;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  const bench::RawQuadTarget target(kW, kH);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  std::vector<uint32_t> white(32 * 256, 0xFFFFFFFFu);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, white.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(frames[0].size()), nullptr, GL_STREAM_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), nullptr);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), reinterpret_cast<void*>(12));
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), reinterpret_cast<void*>(16));
  for (GLuint a : {0u, 2u, 3u}) glEnableVertexAttribArray(a);
  std::vector<uint16_t> idx;
  for (size_t q = 0; q < quads; ++q)
    for (int k : {0, 1, 2, 2, 1, 3}) idx.push_back(uint16_t(q * 4 + size_t(k)));
  glGenBuffers(1, &ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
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
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  glDeleteTextures(1, &tex);
  glDeleteVertexArrays(1, &vao);
}

double Least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Matrix)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("least", Least)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("least", Least)
    ->ReportAggregatesOnly(true);

class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "least") continue;
      const std::string name = r.benchmark_name();
      const std::string kind = name.substr(0, name.find('/'));
      times[kind] = r.GetAdjustedRealTime();
      cpu[kind] = r.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times, cpu;
};

}  // namespace

int main(int argc, char** argv) {
  CompareReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.times;
  auto& c = reporter.cpu;
  if (t.count("BM_Matrix") && t.count("BM_RawGl")) {
    std::printf("\n%-12s %12s %12s %8s %14s %14s %8s\n", "quads", "layer ms", "raw GL ms", "ratio", "layer cpu ms",
                "raw cpu ms", "ratio");
    std::printf("%-12s %12.3f %12.3f %8.3f %14.3f %14.3f %8.3f\n", "8228 matrix", t["BM_Matrix"], t["BM_RawGl"],
                t["BM_Matrix"] / t["BM_RawGl"], c["BM_Matrix"], c["BM_RawGl"], c["BM_Matrix"] / c["BM_RawGl"]);
  }
  benchmark::Shutdown();
  return 0;
}
