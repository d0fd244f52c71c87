// A frame of the lake layer at 1920x1080 headless (the picture, the lake
// refracted through a 256 x 256 V16U16 bump map, the tint and the strip),
// against a frame of the plain layer showing the same picture, and against
// raw GL doing the same work: the picture quad, a lake quad whose fragment
// program reads the bump map and then the picture copy, two blended colour
// quads. Prints the frame times and the lake's ratios over both, each the
// least of five repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "effects/layers/fake_lake.h"

namespace {

// The layers and the raw program both use these sizes, so a change here alters the work on both
// sides of each ratio.
constexpr uint32_t kW = 1920, kH = 1080;
constexpr uint32_t kBumpSide = 256;
constexpr int kWarmFrames = 3;

// Bands of colour, so the copy and the refraction read real texels.
std::vector<uint32_t> PictureTexels() { return bench::BandTexels(kW, kH); }

// du, dv in a soft swell, as 16-bit signed pairs.
std::vector<int16_t> BumpTexels() {
  // Two values a texel, du then dv. du depends on x alone and dv on y alone.
  std::vector<int16_t> texels(size_t(kBumpSide) * kBumpSide * 2);
  for (uint32_t y = 0; y < kBumpSide; ++y)
    for (uint32_t x = 0; x < kBumpSide; ++x) {
      // The factor 97 is odd, so a row of 256 texels takes each multiple of 128 from -16384 to
      // 16256 once, about -0.5 to 0.5 as a signed normalized value. For x = 3, 291 % 256 = 35
      // gives 35 * 128 - 16384 = -11904.
      texels[(size_t(y) * kBumpSide + x) * 2] = int16_t(int(x * 97 % 256) * 128 - 16384);
      texels[(size_t(y) * kBumpSide + x) * 2 + 1] = int16_t(int(y * 53 % 256) * 128 - 16384);
    }
  return texels;
}

// Gives the layer its picture before starting it. The texel vectors are temporaries that die with
// their statement, so SetData has to take the bytes within it.
void Prepare(gfx::Device& dev, bench::Scope& scope, ZQ_2D_Light& layer) {
  auto picture = dev.CreateTexture(kW, kH, 1, 0, gfx::Format::A8R8G8B8);
  picture->SetData(bench::AsBytes(PictureTexels()));
  bench::Provide(scope.manager, layer.ImageLink(), picture, kW, kH);
  // The plain layer fails this cast and goes without a bump map; the rest of the setup is the same
  // for both rows.
  if (auto* lake = dynamic_cast<FakeLake2D*>(&layer)) {
    auto bump = dev.CreateTexture(kBumpSide, kBumpSide, 1, 0, gfx::Format::V16U16);
    bump->SetData(bench::AsBytes(BumpTexels()));
    scope.manager.GetGuidTexture(lake->BumpLink().guid) = bump;
  }
  bench::StartLayer(layer, kW, kH);
}

// One body for both layer rows, so they differ by the layer's class alone. Time comes from the
// frame number at 60 a second, not from a clock: frame 90 is drawn at 1.5 s however long the
// frames take.
template <class Layer>
void Frames(benchmark::State& state) {
  bench::LayerFrames<Layer> frames(state, kW, kH);
  if (!frames) return;
  Layer& layer = frames.layer();
  Prepare(frames.device(), frames.scope(), layer);
  frames.Run(
      state,
      [&](int n) {
        layer.Update(n / 60.0);
        layer.RenderBackground(false);
        layer.RenderObjects({}, 0);
        layer.RenderForeground(false);
      },
      kWarmFrames);
}

void BM_Lake(benchmark::State& state) { Frames<FakeLake2D>(state); }
void BM_Plain(benchmark::State& state) { Frames<ZQ_2D_Light>(state); }

// The lake's two stages in one fragment program.
constexpr const char* kLakeVs = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 3) in vec2 a_Bump;
layout(location = 4) in vec2 a_Copy;
uniform mat4 u_Proj;
out vec2 v_Bump;
out vec2 v_Copy;
void main() {
  vec4 p = u_Proj * vec4(a_Position, 1.0);
  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  v_Bump = a_Bump;
  v_Copy = a_Copy;
}
)";
// The bump texel is signed, so it shifts the copy's coordinates either way. u_Mat turns that shift
// and scales it by 0.04.
constexpr const char* kLakeFs = R"(#version 330 core
in vec2 v_Bump;
in vec2 v_Copy;
uniform sampler2D u_BumpMap;
uniform sampler2D u_CopyMap;
uniform mat2 u_Mat;
out vec4 o_Color;
void main() {
  vec2 d = texture(u_BumpMap, v_Bump).rg;
  o_Color = texture(u_CopyMap, v_Copy + u_Mat * d);
}
)";

void BM_RawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  // The context is declared first and so destroyed last, after the deletions at the end and the
  // target's own cleanup.
  if (!ctx) return;
  GLuint vao;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  const bench::RawQuadTarget target(kW, kH);  // leaves its quad program in use
  GLint quadProgram = 0;
  // Asked for here because the lake's program replaces it as the current one during the setup
  // below.
  glGetIntegerv(GL_CURRENT_PROGRAM, &quadProgram);

  const std::vector<uint32_t> texels = PictureTexels();
  const std::vector<int16_t> bump = BumpTexels();
  std::vector<uint32_t> copy(256 * 256);
  // Takes single texels without filtering: (128, 128) of the copy is (960, 540) of the picture.
  // The copy is built once, ahead of the frames, so their time holds sampling it but not making
  // it.
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) copy[y * 256 + x] = texels[size_t(y * kH / 256) * kW + x * kW / 256];
  const uint32_t white = 0xFFFFFFFFu;
  using bench::RawTexture;
  const GLuint picture =
      RawTexture(GL_RGBA8, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, texels.data(), GL_LINEAR, GL_MIRRORED_REPEAT);
  const GLuint bumpMap =
      RawTexture(GL_RG16_SNORM, kBumpSide, kBumpSide, GL_RG, GL_SHORT, bump.data(), GL_LINEAR, GL_CLAMP_TO_EDGE);
  // Mirrored repeat matters at the sides: the lake's u runs from 0 to 1, and the bump shift can
  // carry it past either end.
  const GLuint copyMap =
      RawTexture(GL_RGBA8, 256, 256, GL_BGRA, GL_UNSIGNED_BYTE, copy.data(), GL_LINEAR, GL_MIRRORED_REPEAT);
  // One white texel for the colour quads to sample, so that they can go through the same textured
  // program as the picture.
  const GLuint blank = RawTexture(GL_RGBA8, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white, GL_LINEAR, GL_CLAMP_TO_EDGE);

  // The picture quad, the tint and the strip (strips of four), then the lake.
  const float yh = 675, yb = 1080, top = 668;
  // ARGB, with alphas of about 0.25, 0.10 and 0. All three share one RGB, so the blends between
  // them change only the opacity.
  const uint32_t bottomTint = 0x3F408000u, horizonTint = 0x1A408000u, clear = 0x00408000u;
  const DX_V::PCT quads[12] = {
      {0, yb, 0, white, 0, 1},       {0, 0, 0, white, 0, 0},          {kW, yb, 0, white, 1, 1},
      {kW, 0, 0, white, 1, 0},       {0, yb, 0, bottomTint, 0, 0},    {0, yh, 0, horizonTint, 0, 0},
      {kW, yb, 0, bottomTint, 0, 0}, {kW, yh, 0, horizonTint, 0, 0},  {0, top, 0, clear, 0, 0},
      {0, yh, 0, horizonTint, 0, 0}, {kW, top, 0, clear, 0, 0},       {kW, yh, 0, horizonTint, 0, 0}};
  // Position, bump coordinates, copy coordinates. The copy's v falls as y grows, which mirrors the
  // picture at the horizon: y = 675 reads 675 / 1080 = 0.625, its own row, and y = 1080 reads
  // 0.25, row 270, as far above the horizon as 1080 is below it.
  const DX_V::PTT lake[6] = {{0, yh, 0, 0.01f, 0.01f, 0, 0.625f}, {0, yb, 0, 0.01f, 1, 0, 0.25f},
                             {kW, yb, 0, 1, 1, 1, 0.25f},         {0, yh, 0, 0.01f, 0.01f, 0, 0.625f},
                             {kW, yb, 0, 1, 1, 1, 0.25f},         {kW, yh, 0, 1, 0.01f, 1, 0.625f}};
  GLuint buffers[2];
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quads), quads, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ARRAY_BUFFER, sizeof(lake), lake, GL_STATIC_DRAW);

  const GLuint lakeProgram = bench::LinkProgram(kLakeVs, kLakeFs);
  glUseProgram(lakeProgram);
  // With this depth range z = 0 lands at 0.5, which the vertex stage turns into 2 * 0.5 - 1 = 0,
  // the middle of GL's clip range.
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  glUniformMatrix4fv(glGetUniformLocation(lakeProgram, "u_Proj"), 1, GL_FALSE, proj.Data());
  glUniform1i(glGetUniformLocation(lakeProgram, "u_BumpMap"), 0);
  glUniform1i(glGetUniformLocation(lakeProgram, "u_CopyMap"), 1);
  const GLint mat = glGetUniformLocation(lakeProgram, "u_Mat");

  const GLsizei pct = sizeof(DX_V::PCT), ptt = sizeof(DX_V::PTT);
  int frame = 0;
  auto draw = [&] {
    const float a = float(frame++) / 60.0f * 4.5f;
    // Column by column, a rotation scaled by 0.04. At frame 0 a bump of (0.5, 0) shifts u by 0.02,
    // about 5 texels of the copy. The warm-up frames advance the angle too, so timing starts at
    // frame 3, 0.225 rad.
    const float m[4] = {0.04f * std::cos(a), -0.04f * std::sin(a), 0.04f * std::sin(a), 0.04f * std::cos(a)};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The previous frame ends with blending on, while the picture and the lake are drawn opaque.
    glDisable(GL_BLEND);
    glUseProgram(GLuint(quadProgram));
    // Both vertex formats share one vertex array object, and each attribute pointer keeps the
    // buffer bound when it is set. So every switch binds the buffer first and then sets the
    // pointers again.
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, pct, nullptr);
    // The colours are 0xAARRGGBB words, whose bytes lie in memory as B, G, R, A; GL_BGRA puts them
    // back in order for the shader.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, pct, reinterpret_cast<void*>(12));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, pct, reinterpret_cast<void*>(16));
    for (GLuint i : {0u, 2u, 3u}) glEnableVertexAttribArray(i);
    glDisableVertexAttribArray(4);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glUseProgram(lakeProgram);
    glUniformMatrix2fv(mat, 1, GL_FALSE, m);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, ptt, nullptr);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, ptt, reinterpret_cast<void*>(12));
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, ptt, reinterpret_cast<void*>(20));
    glDisableVertexAttribArray(2);
    glEnableVertexAttribArray(4);
    // Unit 0 is still active from the picture, so the bump map replaces it there; the copy goes to
    // unit 1, as the sampler uniforms were set.
    glBindTexture(GL_TEXTURE_2D, bumpMap);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, copyMap);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(GLuint(quadProgram));
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, pct, nullptr);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, pct, reinterpret_cast<void*>(12));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, pct, reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(2);
    // The lake's buffer holds six vertices but these strips reach vertex 11, so its attribute must
    // not stay enabled.
    glDisableVertexAttribArray(4);
    // Back to unit 0, or the blank texture would take the copy's place on unit 1.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, blank);
    glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
    glDrawArrays(GL_TRIANGLE_STRIP, 8, 4);
    glFlush();
    // Waits until the drawing is done, so that an iteration times the rendering and not just the
    // issuing of commands.
    glFinish();
  };
  for (int i = 0; i < kWarmFrames; ++i) draw();
  for (auto _ : state) draw();
  glDeleteProgram(lakeProgram);
  glDeleteBuffers(2, buffers);
  for (GLuint t : {picture, bumpMap, copyMap, blank}) glDeleteTextures(1, &t);
  glDeleteVertexArrays(1, &vao);
}

BENCHMARK(BM_Lake)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_Plain)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGl)->Apply(bench::LeastOfFiveFrames);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.real;
  // A filter can leave a row out. Indexing would then add it as 0 and the ratios would divide by
  // it, so the table needs all three.
  if (t.count("BM_Lake") && t.count("BM_Plain") && t.count("BM_RawGl")) {
    std::printf("\n%-10s %10s %10s %10s %14s %14s\n", "1920x1080", "lake ms", "plain ms", "raw GL ms", "lake / plain",
                "lake / raw GL");
    std::printf("%-10s %10.3f %10.3f %10.3f %14.3f %14.3f\n", "frame", t["BM_Lake"], t["BM_Plain"], t["BM_RawGl"],
                t["BM_Lake"] / t["BM_Plain"], t["BM_Lake"] / t["BM_RawGl"]);
  }
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
