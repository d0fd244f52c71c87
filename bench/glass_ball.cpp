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

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "effects/layers/glass_ball.h"
#include "scene/render/render_surfaces.h"

namespace {

// Both layer benchmarks share one template: bench::LayerFrames supplies the device and the layer,
// Prepare hands over the pictures and starts the layer, and the timed callback makes the layer's
// calls in the order a capture needs. The raw GL run builds its textures, a capture framebuffer
// and one static vertex buffer up front, then repeats a fixed list of draws that pick their quad
// by first vertex. main looks the times up by benchmark function name, so renaming a benchmark
// means changing main too.
constexpr uint32_t kW = 1920, kH = 1080;

// w is widened before the product, so the byte count is worked out in size_t: 256 x 256 x 4 gives
// 262,144 bytes.
TextureRef Filled(gfx::Device& dev, uint32_t w, uint32_t h, uint32_t argb) {
  auto t = dev.CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8);
  t->SetData(std::vector<uint8_t>(size_t(w) * h * 4, uint8_t(argb & 0xFF)));
  return t;
}

// The layer's picture and the ball's pictures, as the slide starts it.
template <class Layer>
void Prepare(gfx::Device& dev, bench::Scope& scope, Layer& layer) {
  using bench::Provide;
  Provide(scope.manager, layer.ImageLink(), Filled(dev, 256, 256, 0xFF808080u), kW, kH);
  // The branch is not instantiated for the plain layer, which therefore need not have the
  // highlight, stand and gradient members.
  if constexpr (std::is_same_v<Layer, ZQ_GlassBallLight>) {
    Provide(scope.manager, layer.HighlightA(), Filled(dev, 256, 256, 0x40FFFFFFu), 256, 256);
    Provide(scope.manager, layer.HighlightB(), Filled(dev, 256, 256, 0x40FFFFFFu), 256, 256);
    Provide(scope.manager, layer.StandImage(), Filled(dev, 512, 256, 0x80FFFFFFu), 640, 256);
    layer.ShowStand().SetValue(1);
    layer.GradientTop().SetValue(0x00FF0000u);
    layer.GradientBottom().SetValue(0x000000FFu);
  }
  // Comes last, so that the layer starts with its pictures and values in place.
  bench::StartLayer(layer, kW, kH);
}

// The inner braces end the life of the frames object before the shared motion is reset, so no
// layer of this run is still using it.
template <class Layer>
void BM_Layer(benchmark::State& state) {
  {
    bench::LayerFrames<Layer> frames(state, kW, kH, {kW, kH, 1});
    if (!frames) return;
    Layer& layer = frames.layer();
    Prepare(frames.device(), frames.scope(), layer);
    const std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
    frames.Run(state, [&](int n) {
      layer.Update(n / 60.0);
      // A layer that asks for a capture must have it begun before its background is drawn; the
      // same count then tells RenderObjects whether there is a user of it. With 0 the capture step
      // is skipped.
      const int32_t users = layer.NeedsSceneCapture() ? 1 : 0;
      if (users > 0) layer.BeginSceneCapture();
      layer.RenderBackground(false);
      layer.RenderObjects(none, users);
      layer.RenderForeground(false);
    });
  }
  // This state belongs to the class, not to a layer, so it outlives the run; the reset lets the
  // next repetition start alike.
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

// Six quads of x, y, z, colour, u, v: the picture, the background, the ball
// (refraction, two highlights, mask) and the stand, in screen pixels.
std::vector<float> QuadVertices() {
  // The ball quad: 512 units seen from 600 away with a 45-degree field.
  const float half = 256.0f / 600.0f / std::tan(math::kPi / 8) * float(kH) / 2.0f;
  // half comes to about 556 pixels (256 / 600 / tan 22.5 degrees x 540), so the ball quad is about
  // 1112 high and reaches some 16 pixels past the top and bottom of the screen.
  const float cx = float(kW) / 2, cy = float(kH) / 2;
  const float rects[3][4] = {{0, 0, float(kW), float(kH)},
                             {cx - half, cy - half, cx + half, cy + half},
                             {cx - 0.9f * half, cy + 0.72f * half, cx + 0.9f * half, cy + 1.45f * half}};
  std::vector<float> out;
  auto quad = [&](const float* r) {
    // Left-bottom, left-top, right-bottom, right-top: the order a four-vertex triangle strip
    // needs. Screen y grows downwards, so v is 1 at the larger y.
    const float corners[4][4] = {{r[0], r[3], 0, 1}, {r[0], r[1], 0, 0}, {r[2], r[3], 1, 1}, {r[2], r[1], 1, 0}};
    for (const auto& c : corners) {
      out.insert(out.end(), {c[0], c[1], 0.0f});
      // The colour's four bytes travel unconverted in a float-sized slot, which keeps a vertex at
      // six floats; the value is not meant to be read as a number.
      uint32_t white = 0xFFFFFFFFu;
      float f;
      std::memcpy(&f, &white, 4);
      out.push_back(f);
      out.insert(out.end(), {c[2], c[3]});
    }
  };
  // The order fixes the first-vertex numbers used by the draws: 0 for the full screen, 4 for the
  // ball, 8 for the stand.
  quad(rects[0]);  // picture, then background
  quad(rects[1]);  // ball
  quad(rects[2]);  // stand
  return out;
}

void BM_RawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  const bench::RawQuadTarget target(kW, kH);
  // The target leaves its framebuffer and program bound; both names are read back here, before the
  // bump program and the capture framebuffer replace them.
  GLint out = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &out);
  GLint quadProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &quadProgram);
  const GLuint bump = bench::LinkProgram(bench::kRawVs, kBumpFs);
  glUseProgram(bump);
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  glUniformMatrix4fv(glGetUniformLocation(bump, "u_Proj"), 1, GL_FALSE, proj.Data());
  // Unit 0 is the one draw() binds its texture to, so the bump map arrives there and the capture
  // has to sit on unit 1.
  glUniform1i(glGetUniformLocation(bump, "u_Bump"), 0);
  glUniform1i(glGetUniformLocation(bump, "u_Tex"), 1);

  const std::vector<uint32_t> grey(256 * 256, 0xFF808080u);
  const std::vector<uint32_t> light(256 * 256, 0x40FFFFFFu);
  // As signed normalised values 1000 reads as about 0.0305, so the shader shifts the lookup by
  // about 0.006 and 0.008, some 12 and 8 texels of the capture.
  const std::vector<int16_t> slopes(256 * 256 * 2, 1000);
  const std::vector<uint8_t> ring(1024 * 1024, 128);
  using bench::RawTexture;
  const GLuint picture = RawTexture(GL_RGBA8, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, grey.data());
  const GLuint gradient = RawTexture(GL_RGBA8, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, grey.data());
  const GLuint highlight = RawTexture(GL_RGBA8, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, light.data());
  const GLuint bumpMap = RawTexture(GL_RG16_SNORM, 256, 256, GL_RG, GL_SHORT, slopes.data());
  const GLuint mask = RawTexture(GL_R8, 1024, 1024, GL_RED, GL_UNSIGNED_BYTE, ring.data());
  // Storage without contents: the loop clears and draws the capture before sampling it.
  const GLuint capture = RawTexture(GL_RGBA8, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint captureFbo;
  glGenFramebuffers(1, &captureFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, captureFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, capture, 0);

  const std::vector<float> vertices = QuadVertices();
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
  // Six floats of 4 bytes. The vertex array and this buffer must be bound at this point for the
  // layout to refer to them.
  bench::UseQuadAttributes(24);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // Leaves unit 0 active, so a bind on another unit has to select that unit first.
  auto draw = [](GLuint program, GLuint t0, GLint first) {
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t0);
    glDrawArrays(GL_TRIANGLE_STRIP, first, 4);
  };
  for (auto _ : state) {
    // The previous frame ended with blending on; the picture, the background and the ball are
    // drawn opaque.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, captureFbo);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(GLuint(quadProgram), picture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(out));
    draw(GLuint(quadProgram), gradient, 0);
    // The capture is sampled after the target has moved back to the output, since reading a
    // texture while drawing into it is undefined.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, capture);
    draw(bump, bumpMap, 4);
    glEnable(GL_BLEND);
    draw(GLuint(quadProgram), highlight, 4);
    draw(GLuint(quadProgram), highlight, 4);
    draw(GLuint(quadProgram), mask, 4);
    draw(GLuint(quadProgram), highlight, 8);
    // glFinish waits for the drawing to complete, so the iteration's time includes the rendering
    // and not just the submission.
    glFlush();
    glFinish();
  }
  glDeleteFramebuffers(1, &captureFbo);
  for (GLuint t : {picture, gradient, highlight, bumpMap, mask, capture}) glDeleteTextures(1, &t);
  glDeleteProgram(bump);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

BENCHMARK(BM_GlassBall)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_PlainLayer)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGl)->Apply(bench::LeastOfFiveFrames);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.real;
  // A filtered or skipped benchmark leaves no entry, and operator[] would add a zero for it, so
  // the comparison needs all three.
  if (t.count("BM_GlassBall") && t.count("BM_PlainLayer") && t.count("BM_RawGl")) {
    std::printf("\n%-12s %10s %10s %10s %16s %14s\n", "frame", "ball ms", "plain ms", "raw GL ms", "ball / plain",
                "ball / raw GL");
    std::printf("%-12s %10.3f %10.3f %10.3f %10.3f (<= 5) %14.3f\n", "1920x1080", t["BM_GlassBall"],
                t["BM_PlainLayer"], t["BM_RawGl"], t["BM_GlassBall"] / t["BM_PlainLayer"],
                t["BM_GlassBall"] / t["BM_RawGl"]);
  }
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
