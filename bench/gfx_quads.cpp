// Frame time of N textured, blended quads at 1920x1080 headless: through the
// graphics layer (GlDevice, the way quad batches draw) and through raw GL
// doing the same work. Prints both and the layer's ratio over raw GL, each
// the least of five repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/interleaved.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

struct Pct {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// Quad q of the frame: a 64-pixel square moving with the frame number.
void FillQuads(Pct* v, int n, int frame) {
  for (int q = 0; q < n; ++q) {
    float cx = float((q * 97 + frame * 3) % kW), cy = float((q * 53 + frame) % kH);
    float s = 32;
    uint32_t c = 0x80FFFFFFu;
    v[q * 4 + 0] = {cx - s, cy + s, 0, c, 0, 1};
    v[q * 4 + 1] = {cx - s, cy - s, 0, c, 0, 0};
    v[q * 4 + 2] = {cx + s, cy + s, 0, c, 1, 1};
    v[q * 4 + 3] = {cx + s, cy - s, 0, c, 1, 0};
  }
}

std::vector<uint32_t> Picture() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) px[size_t(y * 64 + x)] = ((x / 8 + y / 8) & 1) ? 0xFFFF8040u : 0x80FFFFFFu;
  return px;
}

// Arguments: quad count, and 1 to draw each quad with its own call and states
// (as separate scene objects do) instead of one batch.
void BM_Layer(benchmark::State& state) {
  int n = int(state.range(0));
  bool perQuad = state.range(1) != 0;
  std::string err;
  auto dev = gfx::GlDevice::CreateHeadless(kW, kH, &err);
  if (!dev) {
    state.SkipWithError(("no GL: " + err).c_str());
    return;
  }
  using namespace gfx;
  auto tex = dev->CreateTexture(64, 64, 1, 0, Format::A8R8G8B8);
  auto pic = Picture();
  std::memcpy(tex->LockRect(0).bits, pic.data(), pic.size() * 4);
  tex->UnlockRect(0);
  auto vb = dev->CreateVertexBuffer(uint32_t(n * 4 * sizeof(Pct)), UsageWriteOnly | UsageDynamic, 0x142);
  auto ib = dev->CreateIndexBuffer(uint32_t(n * 12), UsageWriteOnly, IndexFormat::Index16);
  auto idx = bench::QuadIndices(size_t(n));
  std::memcpy(ib->Lock(0, 0), idx.data(), idx.size() * 2);
  ib->Unlock();
  dev->SetRenderState(RenderState::ZEnable, false);
  dev->SetRenderState(RenderState::Lighting, false);
  dev->SetRenderState(RenderState::CullMode, Cull::None);
  dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(0, kW, kH, 0, -5000, 5000));
  int frame = 0;
  for (auto _ : state) {
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    FillQuads(static_cast<Pct*>(vb->Lock(0, 0, LockDiscard)), n, frame++);
    vb->Unlock();
    // The states a sprite batch sets before its draw.
    for (int q = 0; q < (perQuad ? n : 1); ++q) {
      dev->SetRenderState(RenderState::AlphaBlendEnable, true);
      dev->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
      dev->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
      dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
      dev->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
      dev->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
      dev->SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
      dev->SetTransform(TransformState::World, math::Matrix::Identity());
      dev->SetTexture(0, tex);
      dev->SetIndices(ib);
      dev->SetFVF(0x142);
      dev->SetStreamSource(0, vb, 0, sizeof(Pct));
      if (perQuad)
        dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, uint32_t(n * 4), uint32_t(q * 6), 2);
      else
        dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, uint32_t(n * 4), 0, uint32_t(n * 2));
    }
    dev->Present();
    dev->Finish();
  }
}

void BM_RawGl(benchmark::State& state) {
  int n = int(state.range(0));
  bool perQuad = state.range(1) != 0;
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  std::vector<Pct> verts(size_t(n) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(verts.size() * sizeof(Pct)), bench::QuadIndices(size_t(n)));
  const bench::RawQuadTarget target(kW, kH);
  const auto pic = Picture();
  const GLuint tex = bench::RawTexture(GL_RGBA8, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, pic.data(), GL_NEAREST);
  bench::UseQuadAttributes(sizeof(Pct));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  int frame = 0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FillQuads(verts.data(), n, frame++);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Pct)), verts.data(), GL_STREAM_DRAW);
    if (perQuad) {
      for (int q = 0; q < n; ++q) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(uintptr_t(q) * 12));
      }
    } else {
      glDrawElements(GL_TRIANGLES, GLsizei(n * 6), GL_UNSIGNED_SHORT, nullptr);
    }
    glFlush();
    glFinish();
  }
  glDeleteTextures(1, &tex);
}

BENCHMARK(BM_Layer)
    ->Args({100, 0})->Args({1000, 0})->Args({10000, 0})->Args({100, 1})->Args({1000, 1})
    ->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGl)
    ->Args({100, 0})->Args({1000, 0})->Args({10000, 0})->Args({100, 1})->Args({1000, 1})
    ->Apply(bench::LeastOfFiveFrames);

// Keeps the frame times to print the comparison at the end.
class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "least") continue;
      std::string name = r.benchmark_name();
      double ms = r.GetAdjustedRealTime();  // in the benchmark's unit (ms)
      double cpu = r.GetAdjustedCPUTime();
      // "BM_Layer/1000/1/repeats:5/real_time_least": kind, quads, one call per quad.
      size_t a = name.find('/'), b = name.find('/', a + 1), c = name.find('/', b + 1);
      if (c == std::string::npos) continue;
      std::string key = name.substr(a + 1, b - a - 1) + (name.substr(b + 1, c - b - 1) == "1" ? " calls" : " batch");
      times[key][name.substr(0, a)] = ms;
      cpuTimes[key][name.substr(0, a)] = cpu;
    }
  }
  std::map<std::string, std::map<std::string, double>> times, cpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
  CompareReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  // Frame time is wall time (the software rasteriser runs on its own threads);
  // the calling thread's CPU time shows the layer's own overhead more steadily.
  std::printf("\n%-12s %12s %12s %8s %14s %14s %8s\n", "quads", "layer ms", "raw GL ms", "ratio", "layer cpu ms",
              "raw cpu ms", "ratio");
  for (auto& [n, t] : reporter.times) {
    if (!t.count("BM_Layer") || !t.count("BM_RawGl")) continue;
    auto& c = reporter.cpuTimes[n];
    std::printf("%-12s %12.3f %12.3f %8.3f %14.3f %14.3f %8.3f\n", n.c_str(), t["BM_Layer"], t["BM_RawGl"],
                t["BM_Layer"] / t["BM_RawGl"], c["BM_Layer"], c["BM_RawGl"], c["BM_Layer"] / c["BM_RawGl"]);
  }
  benchmark::Shutdown();
  return 0;
}
