// A frame of the glass-ball layer at 1920x1080 headless (the slide captured,
// the background, the refraction through the bump map, two highlights, the
// mask pass and the stand), against a frame of the plain 2D layer drawing
// the same picture, and against raw GL drawing the same passes: the picture
// into a screen-sized texture, a full-screen background, the ball quad
// sampling the capture shifted by the bump map, three blended quads over
// it. Prints the frame times and the ratios, each the least of five
// repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/interleaved.h"
#include "bench/raw_gl.h"
#include "document/resman/doc_res_manager.h"
#include "document/resman/doc_res_slot.h"
#include "effects/layers/glass_ball.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "scene/render/current_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

struct Scope {
  explicit Scope(gfx::Device* device) : scoped_device(device), scoped_context(&context) {
    ViewRectStack::Clear();
    SetCaptureSizeRequest({kW, kH, 1});
  }
  ~Scope() {
    SetCaptureSizeRequest({});
    ViewRectStack::Clear();
  }
  ScopedCurrentDevice scoped_device;
  RenderContext context;
  ScopedRenderContext scoped_context;
  ZQ_DocResManager manager;
  ScopedDocResManager scoped_manager{&manager};
};

TextureRef Filled(gfx::Device& dev, uint32_t w, uint32_t h, uint32_t argb) {
  auto t = dev.CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8);
  t->SetData(std::vector<uint8_t>(size_t(w) * h * 4, uint8_t(argb & 0xFF)));
  return t;
}

void Provide(ZQ_DocResManager& manager, const ZQ_ImageFileLink& link, TextureRef t, uint32_t w, uint32_t h) {
  TextureSet& set = manager.GetTextureSet(link);
  set.textures = {t};
  TextureInfo info;
  info.Set(std::move(t), w, h);
  set.TakeSize(info);
}

// The layer's picture and the ball's pictures, as the slide starts it.
template <class Layer>
void Prepare(gfx::Device& dev, Scope& scope, Layer& layer) {
  Provide(scope.manager, layer.ImageLink(), Filled(dev, 256, 256, 0xFF808080u), kW, kH);
  if constexpr (std::is_same_v<Layer, ZQ_GlassBallLight>) {
    Provide(scope.manager, layer.HighlightA(), Filled(dev, 256, 256, 0x40FFFFFFu), 256, 256);
    Provide(scope.manager, layer.HighlightB(), Filled(dev, 256, 256, 0x40FFFFFFu), 256, 256);
    Provide(scope.manager, layer.StandImage(), Filled(dev, 512, 256, 0x80FFFFFFu), 640, 256);
    layer.ShowStand().SetValue(1);
    layer.GradientTop().SetValue(0x00FF0000u);
    layer.GradientBottom().SetValue(0x000000FFu);
  }
  layer.OnResetDevice();
  layer.CreateResources();
  QuadVertexSet view;
  view.SetRect(float(kW), float(kH));
  layer.SetViewRect(view);
}

template <class Layer>
void BM_Layer(benchmark::State& state) {
  std::string err;
  auto dev = gfx::GlDevice::CreateHeadless(kW, kH, &err);
  if (!dev) {
    state.SkipWithError(("no GL: " + err).c_str());
    return;
  }
  {
    Scope scope(dev.get());
    Layer layer;
    Prepare(*dev, scope, layer);
    int frame = 0;
    const std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
    for (auto _ : state) {
      layer.Update(frame++ / 60.0);
      const int32_t users = layer.NeedsSceneCapture() ? 1 : 0;
      if (users > 0) layer.BeginSceneCapture();
      layer.RenderBackground(false);
      layer.RenderObjects(none, users);
      layer.RenderForeground(false);
      dev->Present();
      dev->Finish();
    }
  }
  ZQ_GlassBallLight::ResetSharedMotion();
}

void BM_GlassBall(benchmark::State& state) { BM_Layer<ZQ_GlassBallLight>(state); }
void BM_PlainLayer(benchmark::State& state) { BM_Layer<ZQ_2D_Light>(state); }

// --- raw GL ---------------------------------------------------------------------

constexpr const char* kBumpFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Bump;
uniform sampler2D u_Tex;
out vec4 o_Color;
void main() {
  vec2 shift = texture(u_Bump, v_TexCoord).rg;
  o_Color = texture(u_Tex, v_TexCoord + vec2(0.2, 0.25) * shift);
}
)";

GLuint BumpProgram() {
  GLuint prog = glCreateProgram();
  for (auto [type, src] : {std::pair{GLenum(GL_VERTEX_SHADER), bench::kRawVs}, std::pair{GLenum(GL_FRAGMENT_SHADER), kBumpFs}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(prog, s);
    glDeleteShader(s);
  }
  glLinkProgram(prog);
  return prog;
}

GLuint Texture(GLint internal, GLenum format, GLenum type, int w, int h, const void* data) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return t;
}

// Six quads of x, y, z, colour, u, v: the picture, the background, the ball
// (refraction, two highlights, mask) and the stand, in screen pixels.
std::vector<float> QuadVertices() {
  // The ball quad: 512 units seen from 600 away with a 45-degree field.
  const float half = 256.0f / 600.0f / std::tan(math::kPi / 8) * float(kH) / 2.0f;
  const float cx = float(kW) / 2, cy = float(kH) / 2;
  const float rects[3][4] = {{0, 0, float(kW), float(kH)},
                             {cx - half, cy - half, cx + half, cy + half},
                             {cx - 0.9f * half, cy + 0.72f * half, cx + 0.9f * half, cy + 1.45f * half}};
  std::vector<float> out;
  auto quad = [&](const float* r) {
    const float corners[4][4] = {{r[0], r[3], 0, 1}, {r[0], r[1], 0, 0}, {r[2], r[3], 1, 1}, {r[2], r[1], 1, 0}};
    for (const auto& c : corners) {
      out.insert(out.end(), {c[0], c[1], 0.0f});
      uint32_t white = 0xFFFFFFFFu;
      float f;
      std::memcpy(&f, &white, 4);
      out.push_back(f);
      out.insert(out.end(), {c[2], c[3]});
    }
  };
  quad(rects[0]);  // picture, then background
  quad(rects[1]);  // ball
  quad(rects[2]);  // stand
  return out;
}

void BM_RawGl(benchmark::State& state) {
  std::string err;
  auto ctx = gfx::EglContext::CreateHeadless(&err);
  if (!ctx) {
    state.SkipWithError(("no GL: " + err).c_str());
    return;
  }
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  const bench::RawQuadTarget target(kW, kH);
  GLint out = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &out);
  GLint quadProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &quadProgram);
  const GLuint bump = BumpProgram();
  glUseProgram(bump);
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  glUniformMatrix4fv(glGetUniformLocation(bump, "u_Proj"), 1, GL_FALSE, proj.Data());
  glUniform1i(glGetUniformLocation(bump, "u_Bump"), 0);
  glUniform1i(glGetUniformLocation(bump, "u_Tex"), 1);

  const std::vector<uint32_t> grey(256 * 256, 0xFF808080u);
  const std::vector<uint32_t> light(256 * 256, 0x40FFFFFFu);
  const std::vector<int16_t> slopes(256 * 256 * 2, 1000);
  const std::vector<uint8_t> ring(1024 * 1024, 128);
  const GLuint picture = Texture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 256, 256, grey.data());
  const GLuint gradient = Texture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 256, 256, grey.data());
  const GLuint highlight = Texture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 256, 256, light.data());
  const GLuint bumpMap = Texture(GL_RG16_SNORM, GL_RG, GL_SHORT, 256, 256, slopes.data());
  const GLuint mask = Texture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1024, 1024, ring.data());
  const GLuint capture = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, int(kW), int(kH), nullptr);
  GLuint captureFbo;
  glGenFramebuffers(1, &captureFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, captureFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, capture, 0);

  const std::vector<float> vertices = QuadVertices();
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
  constexpr GLsizei stride = 24;
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
  for (GLuint a : {0u, 2u, 3u}) glEnableVertexAttribArray(a);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  auto draw = [](GLuint program, GLuint t0, GLint first) {
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t0);
    glDrawArrays(GL_TRIANGLE_STRIP, first, 4);
  };
  for (auto _ : state) {
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, captureFbo);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(GLuint(quadProgram), picture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(out));
    draw(GLuint(quadProgram), gradient, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, capture);
    draw(bump, bumpMap, 4);
    glEnable(GL_BLEND);
    draw(GLuint(quadProgram), highlight, 4);
    draw(GLuint(quadProgram), highlight, 4);
    draw(GLuint(quadProgram), mask, 4);
    draw(GLuint(quadProgram), highlight, 8);
    glFlush();
    glFinish();
  }
  glDeleteFramebuffers(1, &captureFbo);
  for (GLuint t : {picture, gradient, highlight, bumpMap, mask, capture}) glDeleteTextures(1, &t);
  glDeleteProgram(bump);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

double Least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_GlassBall)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("least", Least)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("least", Least)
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
      times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  CompareReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.times;
  if (t.count("BM_GlassBall") && t.count("BM_PlainLayer") && t.count("BM_RawGl")) {
    std::printf("\n%-12s %10s %10s %10s %16s %14s\n", "frame", "ball ms", "plain ms", "raw GL ms", "ball / plain",
                "ball / raw GL");
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f (<= 5) %14.3f\n", "1920x1080", t["BM_GlassBall"],
                t["BM_PlainLayer"], t["BM_RawGl"], t["BM_GlassBall"] / t["BM_PlainLayer"],
                t["BM_GlassBall"] / t["BM_RawGl"]);
  }
  benchmark::Shutdown();
  return 0;
}
