// One sprite object of 10,000 32-pixel sprites at 1920x1080 headless, moved
// like a flow of bubbles (rising, drifting, wrapping, each with its own
// fading colour) and drawn from a four-frame atlas strip with alpha
// blending. Measures the CPU time of one Update (time step, every sprite's
// update, the vertex fill), and the frame time of Update + Render + Finish
// against raw GL doing the same work: the same motion and quads written by
// hand, one buffer upload and one draw. Prints both and the ratio. The
// Update of the fog, the sparkles and the grass, each with as many sprites,
// is printed against the flow's; they draw as the flow does, so its frame
// against raw GL stands for theirs.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "objects/sprites/sprite_array_obj.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kSprites = 10000;
constexpr float kHalf = 16.0f;  // 32-pixel sprites
constexpr int kAtlasFrames = 4;
constexpr float kFrameTime = 1.0f / 60.0f;

// The flow's motion, shared by the object and the raw program: rise at the
// sprite's speed, drift sideways, wrap at the edges, fade in and out.
struct Motion {
  static void Start(math::Vec3& position, math::Vec3& velocity, float& alpha, float& rate) {
    position = {float(plat::Rand() % kW), float(plat::Rand() % kH), 0.0f};
    velocity = {float(plat::Rand() % 41) - 20.0f, -40.0f - float(plat::Rand() % 60), 0.0f};
    alpha = float(plat::Rand()) / 32767.0f;
    rate = 0.5f;
  }
  static void Step(math::Vec3& p, const math::Vec3& v, float& alpha, float& rate, float dt) {
    p += v * dt;
    if (p.y < -kHalf) p.y += float(kH) + 2 * kHalf;
    if (p.x < -kHalf) p.x += float(kW) + 2 * kHalf;
    if (p.x > float(kW) + kHalf) p.x -= float(kW) + 2 * kHalf;
    alpha += rate * dt;
    if (alpha > 1.0f) alpha = 1.0f, rate = -rate;
    if (alpha < 0.2f) alpha = 0.2f, rate = -rate;
  }
};

class BenchFlow : public ZQ_ParticleSystemCtrl {
 public:
  BenchFlow() = default;
  BenchFlow(const BenchFlow&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<BenchFlow>(*this); }
  void InitSprite(SpriteParticle& s) override { Motion::Start(s.position, s.velocity, s.alpha, s.rate); }
  void UpdateSprite(SpriteParticle& s) override {
    Motion::Step(s.position, s.velocity, s.alpha, s.rate, ClockStep());
    s.color = PackedColor(s.alpha);
  }
};

std::vector<uint32_t> AtlasPixels() {
  std::vector<uint32_t> px(128 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) {
      const int dx = x % 32 - 16, dy = y - 16;
      const uint32_t a = dx * dx + dy * dy < 225 ? 0xFF : 0x00;
      px[size_t(y * 128 + x)] = a << 24 | uint32_t(0x40 * (x / 32)) << 16 | 0xC0FF;
    }
  return px;
}

// The thread's device, render context, document and a layer over a
// 1920x1080 picture; the sprite object on top.
struct Scene {
  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<ScopedCurrentDevice> scopedDevice;
  RenderContext context;
  std::unique_ptr<ScopedRenderContext> scopedContext;
  ZQ_DocResManager manager;
  std::unique_ptr<ScopedDocResManager> scopedManager;
  std::unique_ptr<ZQ_2D_Light> layer;
  std::unique_ptr<ZQ_SpriteArrayObj> object;
  float t = 0.0f;

  bool Open(std::string* error) {
    device = gfx::GlDevice::CreateHeadless(kW, kH, error);
    if (!device) return false;
    scopedDevice = std::make_unique<ScopedCurrentDevice>(device.get());
    scopedContext = std::make_unique<ScopedRenderContext>(&context);
    scopedManager = std::make_unique<ScopedDocResManager>(&manager);
    manager.Settings().sceneWidth = kW;
    manager.Settings().sceneHeight = kH;
    SetCaptureSizeRequest({kW, kH, 1});
    layer = std::make_unique<ZQ_2D_Light>();
    layer->OnResetDevice();
    layer->GetScreenQuad().CreateQuad();
    TextureInfo picture;
    picture.Set(device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
    layer->SetImage(picture);
    QuadVertexSet rect;
    rect.SetRect(float(kW), float(kH));
    layer->SetViewRect(rect);

    BenchFlow flow;
    Place(flow);
    return true;
  }
  // The sprite object of c: kSprites sprites of 32 pixels from the atlas.
  void Place(ZQ_ParticleSystemCtrl& c) {
    c.Image().SetKey({u"common_res.dll", 9001});
    TextureSet& set = manager.Tables().textureSets[c.Image().Key()];
    if (set.textures.empty()) {
      auto atlas = device->CreateTexture(128, 32, 1, 0, gfx::Format::A8R8G8B8);
      const auto px = AtlasPixels();
      std::memcpy(atlas->LockRect(0).bits, px.data(), px.size() * 4);
      atlas->UnlockRect(0);
      set.textures = {atlas};
      set.width = 128;
      set.height = 32;
      set.aspect = 0.25f;  // one frame is square
    }
    c.Size().SetValue(32u);
    c.SetAtlas(kAtlasFrames, 10.0f, true);
    c.SpriteCount().SetValue(kSprites);
    plat::SRand(1);
    object.reset(static_cast<ZQ_SpriteArrayObj*>(c.CreateRenderObject().release()));
  }
  ~Scene() {
    object.reset();
    layer.reset();
    SetCaptureSizeRequest({});
  }
};

void BM_SpriteUpdate(benchmark::State& state) {
  Scene scene;
  std::string error;
  if (!scene.Open(&error)) {
    state.SkipWithError(("no GL: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    scene.t += kFrameTime;
    scene.object->Update(scene.t);
  }
}

// The Update of a class that documents use, pulsing like the flow; the
// fog also turns and renormalises both axes of every sprite, the grass
// sways every blade.
template <class T>
void BM_ClassUpdate(benchmark::State& state) {
  Scene scene;
  std::string error;
  if (!scene.Open(&error)) {
    state.SkipWithError(("no GL: " + error).c_str());
    return;
  }
  T c;
  c.SetAlphaRange(0.5f, 0.2f, 1.0f);
  scene.Place(c);
  for (auto _ : state) {
    scene.t += kFrameTime;
    scene.object->Update(scene.t);
  }
}

void BM_SpriteFrame(benchmark::State& state) {
  Scene scene;
  std::string error;
  if (!scene.Open(&error)) {
    state.SkipWithError(("no GL: " + error).c_str());
    return;
  }
  gfx::GlDevice& d = *scene.device;
  for (auto _ : state) {
    d.Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    scene.t += kFrameTime;
    scene.object->Update(scene.t);
    scene.object->Render(*scene.layer, nullptr);
    d.Present();
    d.Finish();
  }
}

struct RawSprite {
  math::Vec3 position, velocity;
  float alpha, rate;
};

struct Pct {
  float x, y, z;
  uint32_t color;
  float u, v;
};

void BM_RawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  std::vector<Pct> verts(size_t(kSprites) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(verts.size() * sizeof(Pct)), bench::QuadIndices(kSprites));
  const bench::RawQuadTarget target(kW, kH);
  const auto pic = AtlasPixels();
  const GLuint tex = bench::RawTexture(GL_RGBA8, 128, 32, GL_BGRA, GL_UNSIGNED_BYTE, pic.data());
  bench::UseQuadAttributes(sizeof(Pct));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  std::vector<RawSprite> sprites(kSprites);
  plat::SRand(1);
  for (RawSprite& s : sprites) Motion::Start(s.position, s.velocity, s.alpha, s.rate);
  int frame = 0;
  double clock = 0.0, frameClock = 0.0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    clock += kFrameTime;
    if (clock - frameClock > 0.1) frame = (frame + 1) % kAtlasFrames, frameClock = clock;
    const float u0 = float(frame) / kAtlasFrames, u1 = float(frame + 1) / kAtlasFrames;
    Pct* v = verts.data();
    for (RawSprite& s : sprites) {
      Motion::Step(s.position, s.velocity, s.alpha, s.rate, kFrameTime);
      const uint32_t c = uint32_t(255.0f * s.alpha) << 24 | 0xFFFFFFu;
      const float x = s.position.x, y = s.position.y;
      *v++ = {x - kHalf, y + kHalf, 0, c, u0, 1};
      *v++ = {x - kHalf, y - kHalf, 0, c, u0, 0};
      *v++ = {x + kHalf, y + kHalf, 0, c, u1, 1};
      *v++ = {x + kHalf, y - kHalf, 0, c, u1, 0};
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Pct)), verts.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(kSprites * 6), GL_UNSIGNED_SHORT, nullptr);
    glFlush();
    glFinish();
  }
  glDeleteTextures(1, &tex);
}

// Repeated and interleaved, so that a machine busy with other work slows
// both sides alike; the medians are compared.
BENCHMARK(BM_SpriteUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ClassUpdate, ZQ_FogConstructor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ClassUpdate, ZQ_SparkleConstructor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ClassUpdate, ZQ_GrassConstructor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_RawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter("median");
  bench::RunInterleaved(argc, argv, reporter);
  if (reporter.cpu.count("BM_SpriteUpdate"))
    std::printf("\nUpdate of %d sprites: %.3f ms CPU per frame (median) (target: under 2 ms)\n", kSprites,
                reporter.cpu["BM_SpriteUpdate"]);
  for (const char* row : {"BM_ClassUpdate<ZQ_FogConstructor>", "BM_ClassUpdate<ZQ_SparkleConstructor>",
                          "BM_ClassUpdate<ZQ_GrassConstructor>"}) {
    if (!reporter.cpu.count(row) || !reporter.cpu.count("BM_SpriteUpdate")) continue;
    const double a = reporter.cpu[row], flow = reporter.cpu["BM_SpriteUpdate"];
    std::printf("%s: %.3f ms CPU per frame (median), %.3f x the flow's (target: at most 1.5)\n", row, a, a / flow);
  }
  if (reporter.real.count("BM_SpriteFrame") && reporter.real.count("BM_RawGl")) {
    const double a = reporter.real["BM_SpriteFrame"], b = reporter.real["BM_RawGl"];
    std::printf("Frame (Update + Render + Finish): %.3f ms (median), raw GL %.3f ms, ratio %.3f (target: at most 1.2)\n", a,
                b, a / b);
  }
  benchmark::Shutdown();
  return 0;
}
