// A frame of a waterfall over the whole picture at 1920x1080 headless (the
// picture, the noise pass and one pass per colour wave), with the four
// waves of an ordinary waterfall and with the largest wave count a document
// can store, against a frame of the plain layer showing the same picture,
// and each against raw GL drawing the same passes: the picture quad, a
// quad reading the noise and then the picture, and one blended quad per
// wave reading the picture. Prints the frame times, the ratios and the
// passes drawn against the budget, each time the least of five repetitions.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "effects/move/move_effects.h"
#include "scene/render/pass_budget.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr uint32_t kNoiseSide = 256;
constexpr int kWarmFrames = 3;
constexpr uint32_t kOrdinaryWaves = 4;
// Stored as the wave count, not drawn as such: the passes reported come from the list of waves the
// effect really holds, and the raw GL row uses ZQ_WaterfallFX::kMaxWaves instead.
constexpr uint32_t kLargestWaves = std::numeric_limits<uint32_t>::max();
// The one key ties the texture to the effect: Frames provides the noise to the manager under it
// and gives the same key to the waterfall's NoiseImage, so the two must stay equal.
const FileLinkKey kNoiseKey{u"noise.dll", 1};

// Bands of colour, so the waves' threshold passes in some and not in others.
std::vector<uint32_t> PictureTexels() { return bench::BandTexels(kW, kH); }

// Red varies with x alone and green with y alone. 97 and 53 are odd, so over 256 texels each takes
// every value from 0 to 255 once, in a scattered order. At x = 3, y = 5: 291 % 256 = 35 and 265 %
// 256 = 9, giving 0xFF230900.
std::vector<uint32_t> NoiseTexels() {
  std::vector<uint32_t> texels(size_t(kNoiseSide) * kNoiseSide);
  for (uint32_t y = 0; y < kNoiseSide; ++y)
    for (uint32_t x = 0; x < kNoiseSide; ++x) texels[size_t(y) * kNoiseSide + x] = 0xFF000000u | (x * 97 % 256) << 16 | (y * 53 % 256) << 8;
  return texels;
}

// Passes the waterfall of the last frame drew: its noise pass and its waves.
size_t g_passes[2] = {0, 0};

// With `waves` at 0 no object is made and `passes` is left untouched, yet the frame goes through
// the same calls with an empty list, so the plain row differs only by the waterfall itself.
void Frames(benchmark::State& state, uint32_t waves, size_t& passes) {
  bench::LayerFrames<ZQ_2D_Light> frames(state, kW, kH);
  if (!frames) return;
  gfx::Device& dev = frames.device();
  bench::Scope& scope = frames.scope();
  ZQ_2D_Light& layer = frames.layer();
  auto picture = dev.CreateTexture(kW, kH, 1, 0, gfx::Format::A8R8G8B8);
  picture->SetData(bench::AsBytes(PictureTexels()));
  bench::Provide(scope.manager, layer.ImageLink(), picture, kW, kH);
  auto noise = dev.CreateTexture(kNoiseSide, kNoiseSide, 1, 0, gfx::Format::A8R8G8B8);
  noise->SetData(bench::AsBytes(NoiseTexels()));
  ZQ_ImageFileLink noiseLink;
  noiseLink.SetKey(kNoiseKey);
  bench::Provide(scope.manager, noiseLink, noise, kNoiseSide, kNoiseSide);
  bench::StartLayer(layer, kW, kH);

  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  if (waves > 0) {
    ZQ_WaterfallFX fx;
    // Corner 0 keeps its default; 1, 2 and 3 are the bottom left, top right and bottom right of
    // the picture, with y growing downwards.
    fx.Corners().Corner(1).SetValue({0, float(kH), 0});
    fx.Corners().Corner(2).SetValue({float(kW), 0, 0});
    fx.Corners().Corner(3).SetValue({float(kW), float(kH), 0});
    fx.NoiseImage().SetKey(kNoiseKey);
    fx.NoiseAmplitude().SetValue(100);
    fx.WaveCount().SetValue(waves);
    fx.BaseColour().SetValue(0x00FFE0C0u);
    fx.Threshold().SetValue(500);
    fx.Speed().SetValue(50);
    objects.emplace_back(fx.CreateRenderObject());
    // Both casts are unchecked: they hold only while a waterfall's render object is a ZQ_BrushObj
    // whose Copy() is a ZQ_WaterfallFX. The object's own copy is asked because `fx` ends with this
    // block.
    const auto& copy = static_cast<const ZQ_WaterfallFX&>(static_cast<ZQ_BrushObj&>(*objects[0]).Copy());
    if (!copy.Effect()) {
      state.SkipWithError("no waterfall effect: common_res.dll is not beside the benchmark");
      return;
    }
    // One noise pass plus the waves held, so four waves make 5. The picture's own draw is not
    // counted.
    passes = 1 + copy.Waves().size();
  }
  frames.Run(
      state,
      [&](int n) {
        const double t = n / 60.0;
        layer.Update(t);
        for (auto& o : objects) o->AdvanceTime(t);
        layer.RenderBackground(false);
        layer.RenderObjects(objects, 0);
        layer.RenderForeground(false);
      },
      kWarmFrames);
}

void BM_Plain(benchmark::State& state) {
  size_t none = 0;
  Frames(state, 0, none);
}
void BM_OrdinaryWaterfall(benchmark::State& state) { Frames(state, kOrdinaryWaves, g_passes[0]); }
void BM_LargestWaterfall(benchmark::State& state) { Frames(state, kLargestWaves, g_passes[1]); }

constexpr const char* kNoiseFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
uniform sampler2D u_Noise;
out vec4 o_Color;
void main() {
  vec2 bend = texture(u_Noise, v_TexCoord * vec2(1.7778, 1.0)).rg * 2.0 - 1.0;
  o_Color = texture(u_Tex, v_TexCoord + bend * 0.01);
}
)";
// Alpha is 0 up to a luminance of 0.5 and rises to 0.5 at full white; 0.75 gives 0.25. Dark pixels
// are still shaded and blended, as nothing is discarded.
constexpr const char* kWaveFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
uniform vec2 u_Shift;
out vec4 o_Color;
void main() {
  float lum = dot(texture(u_Tex, v_TexCoord + u_Shift).rgb, vec3(0.299, 0.587, 0.114));
  o_Color = vec4(1.0, 0.88, 0.75, clamp((lum - 0.5) * 2.0, 0.0, 1.0) * 0.5);
}
)";

// The same passes in raw GL: the picture, the noise pass, then the waves.
void RawFrames(benchmark::State& state, size_t waves) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const bench::RawVertexArray vao;
  const bench::RawQuadTarget target(kW, kH);
  const std::vector<uint32_t> texels = PictureTexels();
  const std::vector<uint32_t> noiseTexels = NoiseTexels();
  using bench::RawTexture;
  // The noise is bound while unit 1 is active and the picture while unit 0 is. The draws never
  // bind textures again, so the units must match the sampler values set below.
  glActiveTexture(GL_TEXTURE1);
  const GLuint noise = RawTexture(GL_RGBA8, kNoiseSide, kNoiseSide, GL_BGRA, GL_UNSIGNED_BYTE, noiseTexels.data(),
                                  GL_LINEAR, GL_REPEAT);
  glActiveTexture(GL_TEXTURE0);
  const GLuint picture =
      RawTexture(GL_RGBA8, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, texels.data(), GL_LINEAR, GL_MIRRORED_REPEAT);

  const uint32_t white = 0xFFFFFFFFu;
  // Triangle strip order: bottom left, top left, bottom right, top right, with v = 0 at the top
  // edge.
  const DX_V::PCT quad[4] = {
      {0, kH, 0, white, 0, 1}, {0, 0, 0, white, 0, 0}, {kW, kH, 0, white, 1, 1}, {kW, 0, 0, white, 1, 0}};
  GLuint buffer;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  bench::UseQuadAttributes(sizeof(DX_V::PCT));

  // Bottom is kH and top is 0, so vertices are given in pixels from the top left corner.
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  auto made = [&](const char* fs) {
    const GLuint p = bench::LinkProgram(bench::kRawVs, fs);
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "u_Proj"), 1, GL_FALSE, proj.Data());
    glUniform1i(glGetUniformLocation(p, "u_Tex"), 0);
    return p;
  };
  const GLuint noiseProgram = made(kNoiseFs);
  // glUniform1i acts on the program in use, so this must come before the next made() call puts the
  // wave program in its place.
  glUniform1i(glGetUniformLocation(noiseProgram, "u_Noise"), 1);
  const GLuint waveProgram = made(kWaveFs);
  const GLint shift = glGetUniformLocation(waveProgram, "u_Shift");

  auto draw = [&] {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The previous frame's waves leave blending on; the picture and the noise pass have to
    // overwrite what is there.
    glDisable(GL_BLEND);
    glUseProgram(target.Program());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(noiseProgram);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(waveProgram);
    for (size_t i = 0; i < waves; ++i) {
      // Each wave reads the picture 0.01 further down than the last: wave 3 is shifted by 0.03, or
      // 32.4 pixels. Past the edge the mirrored wrap supplies the texels.
      glUniform2f(shift, 0.0f, 0.01f * float(i));
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFlush();
    // Waits for the GPU, so the time of an iteration covers the drawing and not just the
    // submission.
    glFinish();
  };
  for (int i = 0; i < kWarmFrames; ++i) draw();
  for (auto _ : state) draw();
  for (GLuint p : {noiseProgram, waveProgram}) glDeleteProgram(p);
  glDeleteBuffers(1, &buffer);
  for (GLuint t : {picture, noise}) glDeleteTextures(1, &t);
}

void BM_RawGlOrdinary(benchmark::State& state) { RawFrames(state, kOrdinaryWaves); }
void BM_RawGlLargest(benchmark::State& state) { RawFrames(state, ZQ_WaterfallFX::kMaxWaves); }

BENCHMARK(BM_Plain)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_OrdinaryWaterfall)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_LargestWaterfall)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGlOrdinary)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGlLargest)->Apply(bench::LeastOfFiveFrames);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  auto& t = reporter.real;
  // Row i goes with names[i] and g_passes[i], which the two waterfall benchmarks fill at indices 0
  // and 1.
  const char* rows[2][2] = {{"BM_OrdinaryWaterfall", "BM_RawGlOrdinary"}, {"BM_LargestWaterfall", "BM_RawGlLargest"}};
  const char* names[2] = {"4 waves", "2^32-1 waves"};
  if (t.count("BM_Plain")) {
    std::printf("\n%-14s %8s %10s %10s %12s %14s %14s\n", "1920x1080", "passes", "frame ms", "raw GL ms",
                "/ plain", "/ raw GL", "/ 4 waves");
    for (int i = 0; i < 2; ++i) {
      // A row needs both its waterfall and its raw GL time, so a run filtered to one of them
      // leaves it out.
      if (!t.count(rows[i][0]) || !t.count(rows[i][1])) continue;
      const double ms = t[rows[i][0]];
      std::printf("%-14s %8zu %10.3f %10.3f %12.3f %14.3f %14.3f\n", names[i], g_passes[i], ms, t[rows[i][1]],
                  ms / t["BM_Plain"], ms / t[rows[i][1]],
                  t.count(rows[0][0]) ? ms / t[rows[0][0]] : 0.0);
    }
    std::printf("plain frame %.3f ms; a waterfall draws at most %u passes (the budget of one object)\n",
                t["BM_Plain"], unsigned(kMaxObjectPasses));
  }
  benchmark::Shutdown();
  // The exit code comes from the budget check alone; the ratios printed above do not affect it.
  return bench::BudgetStatus();
}
