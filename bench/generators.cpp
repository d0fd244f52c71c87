// The particle generators at 1920x1080 headless, one row each: a generator
// of 16,384 points (twinkling stars, an aurora), a jittered fan of 16,384
// rays and a font of 1,024 placed glyphs. Measures the CPU time of one
// Update (its clocks, processes and quad fill), and the frame time of
// Update + Render + Finish against raw GL doing the same work: the same
// motion and quads written by hand, one upload, the quads drawn into a
// target (once, or twice where the layers are joined) and one full-screen
// composite; or, for quads drawn straight onto the picture (the glyphs),
// the quads written once and drawn one draw each with its frame. Prints
// both and the ratio for every row.
//
// A row is one entry of Rows(): how to make the generator, and the raw
// program's motion of the same points.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/aurora.h"
#include "objects/generators/particles_obj.h"
#include "objects/generators/radial_rays.h"
#include "platform/gfx/gl_context.h"
#include "platform/random.h"
#include "scene/layer/zq_2d_light.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kPoints = int(ZQ_AirBrush::kMaxBrushPoints);
constexpr double kFrameTime = 1.0 / 60.0;

struct RawVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The raw program's frame: the quads of every point at time t (seconds,
// frames of dt apart), four vertices each.
using RawFill = std::function<void(double t, float dt, std::vector<RawVertex>& quads)>;

struct Row {
  std::string name;
  // The picture of its quads: w x h ARGB.
  uint32_t pictureWidth, pictureHeight;
  std::function<uint32_t(uint32_t x, uint32_t y)> picture;
  // The generator with its points; its image link names the picture.
  std::function<std::unique_ptr<ZQ_TexParticleGenerator>(const ZQ_ImageFileLink& picture)> make;
  // The raw program's own motion of the same points.
  std::function<RawFill()> raw;
  // Its layers are joined in the target (two passes) rather than masked.
  bool joined;
  // What it draws and how many.
  const char* unit = "points";
  int quads = kPoints;
  // Its quads are written once and drawn straight onto the picture, one
  // draw each with the current frame, by the fixed stages: no effect.
  bool direct = false;
  // Frames of the picture, each lasting kFrameDuration; frame k is the
  // picture moved k texels to the left.
  int frames = 1;
  double ratioTarget = 1.2;
};

constexpr float kFrameDuration = 0.25f;

// The picture's frame k, w x h ARGB.
std::vector<uint32_t> Texels(const Row& row, int frame) {
  std::vector<uint32_t> px(size_t(row.pictureWidth) * row.pictureHeight);
  for (uint32_t y = 0; y < row.pictureHeight; ++y)
    for (uint32_t x = 0; x < row.pictureWidth; ++x)
      px[size_t(y) * row.pictureWidth + x] = row.picture((x + uint32_t(frame)) % row.pictureWidth, y);
  return px;
}

// Point i of a row, spread over the screen.
math::Vec3 PointOf(int i) {
  const uint32_t h = uint32_t(i) * 2654435761u;
  return {float(h % kW), float((h >> 11) % kH), 0.0f};
}

template <class G>
void Paint(G& g, unsigned size) {
  g.BrushSize().Store(size);
  for (int i = 0; i < kPoints; ++i) {
    g.BrushPoints().emplace_back(PointOf(i));
    g.BrushPoints().back().channels[ParticleState::kLife] = 0.05f * float(i % 200);
  }
}

void Corners(RawVertex* v, float x, float y, float hw, float hh, uint32_t c) {
  v[0] = {x - hw, y + hh, 0, c, 0, 1};
  v[1] = {x - hw, y - hh, 0, c, 0, 0};
  v[2] = {x + hw, y + hh, 0, c, 1, 1};
  v[3] = {x + hw, y - hh, 0, c, 1, 0};
}

uint32_t Disc(uint32_t x, uint32_t y) {
  const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
  const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 8.0f);
  return uint32_t(a * 255.0f) << 24 | 0xFFFFF0u;
}

// --- the rows ----------------------------------------------------------------------

constexpr unsigned kStarSize = 6;
constexpr unsigned kRayWidth = 6, kRayHeight = 60;
// A fan turning at 1 rad/s, rebuilt every frame from its seed.
constexpr int kFanRays = int(ZQ_RadialRays::kMaxRays);
constexpr unsigned kFanLength = 150, kFanWidth = 2, kFanSeed = 77, kFanJitter = 50;
const math::Vec3 kFanCentre(kW / 2.0f, kH / 2.0f, 0.0f);
// 32 lines of 32 glyphs of 24 x 32 over the screen.
constexpr int kGlyphs = 1024, kGlyphColumns = 32;
constexpr uint32_t kGlyphWidth = 24, kGlyphHeight = 32;
math::Vec3 GlyphCorner(int i) { return {60.0f * float(i % kGlyphColumns), 33.0f * float(i / kGlyphColumns), 0.0f}; }

std::vector<Row> Rows() {
  std::vector<Row> rows;
  rows.push_back({"TwinklingStars", 16, 16, Disc,
                  [](const ZQ_ImageFileLink& link) -> std::unique_ptr<ZQ_AirBrush> {
                    auto g = std::make_unique<ZQ_TwinklingStars>();
                    g->ImageLinks() = {link};
                    g->TwinkleSpeed().SetValue(100u);
                    Paint(*g, kStarSize);
                    return g;
                  },
                  []() -> RawFill {
                    struct Star {
                      float size, timer, hold;
                    };
                    auto stars = std::make_shared<std::vector<Star>>(size_t(kPoints), Star{1.0f, 0.0f, 0.0f});
                    return [stars](double, float dt, std::vector<RawVertex>& quads) {
                      const float step = dt * 2.0f;
                      RawVertex* v = quads.data();
                      for (int i = 0; i < kPoints; ++i, v += 4) {
                        Star& s = (*stars)[size_t(i)];
                        s.timer += step;
                        if (s.timer > s.hold) {
                          const bool flash = plat::Rand() % 3 == 0;
                          const float r = float(plat::Rand()) / 32767.0f;
                          s.size = flash ? r * 0.5f + 1.0f : 1.0f;
                          s.hold = flash ? 0.2f : r * 2.3f + 0.2f;
                          s.timer = 0.0f;
                        }
                        const math::Vec3 p = PointOf(i);
                        const float half = 0.5f * float(kStarSize) * s.size;
                        Corners(v, p.x, p.y, half, half, 0xFFFFFFFFu);
                      }
                    };
                  },
                  false});
  rows.push_back({"Aurora", 8, 32, [](uint32_t, uint32_t y) { return (y * 8) << 24 | 0x40FF90u; },
                  [](const ZQ_ImageFileLink& link) -> std::unique_ptr<ZQ_AirBrush> {
                    auto g = std::make_unique<ZQ_Aurora>();
                    g->ImageLinks() = {link};
                    g->RayHeight().Store(kRayHeight);
                    g->Waves(ZQ_Aurora::kHeightWave).speed.SetValue(40u);  // 1.2
                    g->Waves(ZQ_Aurora::kBrightnessWave).speed.SetValue(30u);  // 0.9
                    g->Waves(ZQ_Aurora::kSwayWave).speed.SetValue(50u);  // 1.5
                    g->Waves(ZQ_Aurora::kHeightWave).amplitude.SetValue(30u);
                    g->Waves(ZQ_Aurora::kBrightnessWave).amplitude.SetValue(40u);
                    g->Waves(ZQ_Aurora::kSwayWave).amplitude.SetValue(12u);
                    g->BlendMode().Store(3);
                    Paint(*g, kRayWidth);
                    return g;
                  },
                  []() -> RawFill {
                    return [](double t, float, std::vector<RawVertex>& quads) {
                      RawVertex* v = quads.data();
                      for (int i = 0; i < kPoints; ++i, v += 4) {
                        const double g = 0.05 * double(i % 200);
                        const double sway = std::sin(g + t * 1.5) * 12.0;
                        const double height = (std::sin(g + t * 1.2) * 0.3 + 1.0) * kRayHeight;
                        const double bright = std::sin(g + t * 0.9) * 0.4 + 1.0;
                        const uint32_t a = uint32_t(std::min(1.0, bright) * 255.0);
                        const math::Vec3 p = PointOf(i);
                        Corners(v, p.x + float(sway), p.y, 0.5f * kRayWidth, float(0.5 * height), a << 24 | 0xFFFFFFu);
                      }
                    };
                  },
                  true});
  rows.push_back({"RadialRays", 16, 16, [](uint32_t x, uint32_t) { return (255 - x * 16) << 24 | 0xFFF0C0u; },
                  [](const ZQ_ImageFileLink& link) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_RadialRays>();
                    g->SetKeepGuid(true);
                    g->ImageLinks() = {link};
                    g->Position().Store(kFanCentre);
                    g->RayLength().Store(kFanLength);
                    g->RayWidth().Store(kFanWidth);
                    g->RayCount().Store(unsigned(kFanRays));
                    g->JitterSwitch().Store(1);
                    g->Seed().Store(kFanSeed);
                    g->Jitter().SetValue(kFanJitter);
                    g->RotationSpeed().SetValue(50u);  // 1 rad/s
                    return g;
                  },
                  []() -> RawFill {
                    return [](double t, float, std::vector<RawVertex>& quads) {
                      const float least = 1.0f - 0.01f * float(kFanJitter);
                      const float s = float(2.0 * std::numbers::pi / kFanRays);
                      const double a = std::fmod(t, 2.0 * std::numbers::pi);
                      float dx = float(std::cos(a)) * kFanLength, dy = float(std::sin(a)) * kFanLength;
                      plat::SeededRand draws(kFanSeed);
                      auto unit = [&draws] { return float(draws.Next()) / 32767.0f; };
                      RawVertex* v = quads.data();
                      for (int i = 0; i < kFanRays; ++i, v += 4) {
                        const float b = unit() * (1.0f - least) + least;
                        const float px = -dy / kFanLength * 0.5f * kFanWidth * b;
                        const float py = dx / kFanLength * 0.5f * kFanWidth * b;
                        const float sx = kFanCentre.x, sy = kFanCentre.y, ex = sx + dx * b, ey = sy + dy * b;
                        v[0] = {sx + px, sy + py, 0, 0xFFFFFFFFu, 0.01f, 0.99f};
                        v[1] = {sx - px, sy - py, 0, 0xFFFFFFFFu, 0.01f, 0.01f};
                        v[2] = {ex + px, ey + py, 0, 0xFFFFFFFFu, 0.99f, 0.99f};
                        v[3] = {ex - px, ey - py, 0, 0xFFFFFFFFu, 0.99f, 0.01f};
                        const float turn = unit() * ((2.0f - least) * s - least * s) + least * s;
                        const float c = std::cos(turn), sn = std::sin(turn);
                        const float nx = dx * c - dy * sn;
                        dy = dx * sn + dy * c;
                        dx = nx;
                      }
                    };
                  },
                  false, "rays", kFanRays});
  rows.push_back({"AnimatedFont", kGlyphWidth, kGlyphHeight,
                  [](uint32_t x, uint32_t y) { return (x / 6 + y / 8) % 2 ? 0xFFFFFFFFu : 0x40FF8040u; },
                  [](const ZQ_ImageFileLink& link) -> std::unique_ptr<ZQ_TexParticleGenerator> {
                    auto g = std::make_unique<ZQ_AnimatedFont>();
                    g->SetKeepGuid(true);
                    g->FontScale().SetValue(100u);
                    g->FrameSpeed().SetValue(100u);
                    for (int i = 0; i < kGlyphs; ++i) {
                      g->GlyphImages().push_back(link);
                      g->Origins().emplace_back(GlyphCorner(i));
                    }
                    return g;
                  },
                  []() -> RawFill {
                    return [](double, float, std::vector<RawVertex>& quads) {
                      RawVertex* v = quads.data();
                      for (int i = 0; i < kGlyphs; ++i, v += 4) {
                        const math::Vec3 p = GlyphCorner(i);
                        Corners(v, p.x + kGlyphWidth / 2.0f, p.y + kGlyphHeight / 2.0f, kGlyphWidth / 2.0f,
                                kGlyphHeight / 2.0f, 0xFFFFFFFFu);
                      }
                    };
                  },
                  false, "glyphs", kGlyphs, true, 2, 1.5});
  return rows;
}

// --- the generator's side ----------------------------------------------------------

using Frames = bench::LayerFrames<ZQ_2D_Light>;

// The row's generator as the slide makes it, over a layer showing the
// screen, its picture carried by the document; null (and the benchmark
// skipped) without our effect.
std::unique_ptr<ZQ_ABObj> Start(benchmark::State& state, Frames& frames, const Row& row) {
  ZQ_DocResManager& manager = frames.scope().manager;
  manager.Settings().sceneWidth = kW;
  manager.Settings().sceneHeight = kH;
  ZQ_2D_Light& layer = frames.layer();
  bench::StartLayer(layer, kW, kH);
  layer.GetScreenQuad().CreateQuad();
  TextureInfo screen;
  screen.Set(frames.device().CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
  layer.SetImage(screen);  // scene pixels are screen pixels
  // The view again, now over the picture: quads drawn straight onto the
  // screen take it, not a target's.
  QuadVertexSet view;
  view.SetRect(float(kW), float(kH));
  layer.SetViewRect(view);

  const ZQ_ImageFileLink link(FileLinkKey{u"picture.png", 1});
  for (int f = 0; f < row.frames; ++f) {
    TextureRef picture =
        frames.device().CreateTexture(row.pictureWidth, row.pictureHeight, 1, 0, gfx::Format::A8R8G8B8);
    const std::vector<uint32_t> texels = Texels(row, f);
    gfx::LockedRect r = picture->LockRect(0);
    for (uint32_t y = 0; y < row.pictureHeight; ++y)
      std::memcpy(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch, &texels[size_t(y) * row.pictureWidth],
                  row.pictureWidth * 4u);
    picture->UnlockRect(0);
    if (f == 0) {
      bench::Provide(manager, link, picture, row.pictureWidth, row.pictureHeight);
    } else {
      manager.GetTextureSet(link).textures.push_back(picture);
    }
  }
  if (row.frames > 1) manager.GetTextureSet(link).durations.assign(size_t(row.frames), kFrameDuration);
  plat::SRand(1);
  std::unique_ptr<ZQ_ABObj> object = row.make(link)->CreateRenderObject();
  if (!static_cast<ZQ_ParticlesObj&>(*object).Generator() ||
      (!row.direct &&
       !static_cast<ZQ_TexParticleGenerator&>(*static_cast<ZQ_ParticlesObj&>(*object).Generator()).Effect())) {
    state.SkipWithError("no generator effect (common_res.dll beside the benchmark?)");
    return nullptr;
  }
  return object;
}

void Update(benchmark::State& state, const Row& row) {
  Frames frames(state, kW, kH, {kW, kH, 1});
  if (!frames) return;
  std::unique_ptr<ZQ_ABObj> object = Start(state, frames, row);
  if (!object) return;
  double t = 0.0;
  for (auto _ : state) {
    t += kFrameTime;
    object->Update(t);
  }
}

void Frame(benchmark::State& state, const Row& row) {
  Frames frames(state, kW, kH, {kW, kH, 1});
  if (!frames) return;
  std::unique_ptr<ZQ_ABObj> object = Start(state, frames, row);
  if (!object) return;
  gfx::GlDevice& d = frames.device();
  // The first frame makes the device's programs and the target.
  frames.Run(state, [&](int n) {
    d.Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    object->Update(kFrameTime * (n + 1));
    object->Render(frames.layer(), nullptr);
  }, 1);
}

// --- raw GL ------------------------------------------------------------------------

void RawGl(benchmark::State& state, const Row& row) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  std::vector<RawVertex> quads(size_t(row.quads) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(quads.size() * sizeof(RawVertex)), bench::QuadIndices(size_t(row.quads)));
  bench::UseQuadAttributes(sizeof(RawVertex));
  const bench::RawQuadTarget output(kW, kH);
  const bench::RawTextureTarget target(kW, kH);
  std::vector<GLuint> pictures;
  for (int f = 0; f < row.frames; ++f) {
    const std::vector<uint32_t> px = Texels(row, f);
    pictures.push_back(bench::RawTexture(GL_RGBA8, GLsizei(row.pictureWidth), GLsizei(row.pictureHeight), GL_BGRA,
                                         GL_UNSIGNED_BYTE, px.data()));
  }
  const GLuint picture = pictures.front();
  if (row.direct) {
    row.raw()(0.0, 0.0f, quads);
    stream.Bind();
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(quads.size() * sizeof(RawVertex)), quads.data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    double t = 0.0;
    for (auto _ : state) {
      t += kFrameTime;
      const GLuint frame = pictures[size_t(t / kFrameDuration) % pictures.size()];
      glBindFramebuffer(GL_FRAMEBUFFER, output.Framebuffer());
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      stream.Bind();
      for (int q = 0; q < row.quads; ++q) {
        glBindTexture(GL_TEXTURE_2D, frame);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(uintptr_t(q) * 12));
      }
      glFlush();
      glFinish();
    }
    glDeleteTextures(GLsizei(pictures.size()), pictures.data());
    return;
  }
  // The composite's quad over the whole screen, after the points' quads.
  GLuint screen = 0, screenVao = 0;
  glGenVertexArrays(1, &screenVao);
  glBindVertexArray(screenVao);
  glGenBuffers(1, &screen);
  glBindBuffer(GL_ARRAY_BUFFER, screen);
  RawVertex whole[4];
  Corners(whole, kW / 2.0f, kH / 2.0f, kW / 2.0f, kH / 2.0f, 0xFFFFFFFFu);
  glBufferData(GL_ARRAY_BUFFER, sizeof whole, whole, GL_STATIC_DRAW);
  bench::UseQuadAttributes(sizeof(RawVertex));
  glEnable(GL_BLEND);

  const RawFill fill = row.raw();
  double t = 0.0;
  plat::SRand(1);
  for (auto _ : state) {
    t += kFrameTime;
    fill(t, float(kFrameTime), quads);
    stream.Bind();
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(quads.size() * sizeof(RawVertex)), quads.data());
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    glClearColor(row.joined ? 1 : 0, row.joined ? 1 : 0, row.joined ? 1 : 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, picture);
    if (row.joined) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glDrawElements(GL_TRIANGLES, GLsizei(row.quads * 6), GL_UNSIGNED_SHORT, nullptr);
      glBlendEquation(GL_MAX);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      glDrawElements(GL_TRIANGLES, GLsizei(row.quads * 6), GL_UNSIGNED_SHORT, nullptr);
      glBlendEquation(GL_FUNC_ADD);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDrawElements(GL_TRIANGLES, GLsizei(row.quads * 6), GL_UNSIGNED_SHORT, nullptr);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, output.Framebuffer());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindVertexArray(screenVao);
    glBindTexture(GL_TEXTURE_2D, target.Texture());
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFlush();
    glFinish();
  }
  glDeleteBuffers(1, &screen);
  glDeleteVertexArrays(1, &screenVao);
  glDeleteTextures(GLsizei(pictures.size()), pictures.data());
}

// Benchmark names: the measure, then the row.
std::string Name(const char* measure, const Row& row) { return std::string(measure) + "_" + row.name; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Row> rows = Rows();
  for (const Row& row : rows) {
    benchmark::RegisterBenchmark(Name("Update", row).c_str(), Update, row)->Apply(bench::LeastOfFive);
    benchmark::RegisterBenchmark(Name("Frame", row).c_str(), Frame, row)->Apply(bench::LeastOfFiveFrames);
    benchmark::RegisterBenchmark(Name("RawGl", row).c_str(), RawGl, row)->Apply(bench::LeastOfFiveFrames);
  }
  bench::TimesReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  std::printf("\n");
  for (const Row& row : rows) {
    const std::string update = Name("Update", row), frame = Name("Frame", row), raw = Name("RawGl", row);
    if (reporter.cpu.count(update))
      std::printf("%s, %d %s: Update %.3f ms CPU per frame (least) (target: under 2 ms)\n", row.name.c_str(),
                  row.quads, row.unit, reporter.cpu[update]);
    if (reporter.real.count(frame) && reporter.real.count(raw)) {
      const double a = reporter.real[frame], b = reporter.real[raw];
      std::printf("%s: frame (Update + Render + Finish) %.3f ms (least), raw GL %.3f ms, ratio %.3f (target: at most %.1f)\n",
                  row.name.c_str(), a, b, a / b, row.ratioTarget);
    }
  }
  benchmark::Shutdown();
  return 0;
}
