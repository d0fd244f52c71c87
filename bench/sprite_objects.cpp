// One sprite object of 10,000 32-pixel sprites at 1920x1080 headless, moved
// like a flow of bubbles (rising, drifting, wrapping, each with its own
// fading colour) and drawn from a four-frame atlas strip with alpha
// blending. Measures the CPU time of one Update (time step, every sprite's
// update, the vertex fill), and the frame time of Update + Render + Finish
// against raw GL doing the same work: the same motion and quads written by
// hand, one buffer upload and one draw. Prints both and the ratio. The
// Update of the fog, the sparkles and the grass, each with as many sprites,
// is printed against the flow's; they draw as the flow does, so its frame
// against raw GL stands for theirs. 64 static and 64 scrolling texts, each
// one quad through our text-sprite effect, are drawn against raw GL doing
// one draw per quad with the same two fragment programs. Sixteen explosions
// of 480 pixels over the picture, each a quad through our explosion effect,
// are timed the same way against raw GL drawing the same quads with the
// same program. The text export of the flow over 110 frames, at 10,000 and
// at 1,000 sprites: its CPU per key frame, and the ratio of the two.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/budget_check.h"
#include "bench/interleaved.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/explosion.h"
#include "objects/sprites/fx_obj.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "objects/sprites/sprite_array_obj.h"
#include "objects/sprites/sprite_export.h"
#include "objects/text/text_constructors.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"

namespace {

// The object rows and the raw rows both draw to a target of this size, in coordinates that count
// its pixels from the top left, so positions, speeds and quad sizes can be copied from one side to
// the other unscaled.
constexpr uint32_t kW = 1920, kH = 1080;
// The raw draws index the vertices with 16-bit numbers. Four vertices a sprite make 40,000 here,
// and 16,384 sprites (65,536 vertices) are the most such indices can reach.
constexpr int kSprites = 10000;
constexpr float kHalf = 16.0f;  // 32-pixel sprites
// AtlasPixels and Place write the strip's width of 128 as a literal, four frames of 32 texels, so
// a change here needs the same change there.
constexpr int kAtlasFrames = 4;
// A fixed step rather than measured time: the frames of a row advance by the same amount however
// long they take to draw, and both sides of a comparison move alike.
constexpr float kFrameTime = 1.0f / 60.0f;

// The flow's motion, shared by the object and the raw program: rise at the
// sprite's speed, drift sideways, wrap at the edges, fade in and out.
struct Motion {
  // Takes five draws a sprite in a fixed order, since braced lists evaluate from left to right: x,
  // y, sideways speed (-20 to 20 pixels a second), rising speed (-40 to -99, y pointing down),
  // alpha. After the same seed, the same calls give the same sprites.
  static void Start(math::Vec3& position, math::Vec3& velocity, float& alpha, float& rate) {
    position = {float(plat::Rand() % kW), float(plat::Rand() % kH), 0.0f};
    velocity = {float(plat::Rand() % 41) - 20.0f, -40.0f - float(plat::Rand() % 60), 0.0f};
    alpha = float(plat::Rand()) / 32767.0f;
    rate = 0.5f;
  }
  static void Step(math::Vec3& p, const math::Vec3& v, float& alpha, float& rate, float dt) {
    p += v * dt;
    // The jump is the scene plus one whole sprite, so a sprite leaves and returns out of sight: at
    // y = -16.5 it goes to -16.5 + 1112 = 1095.5, just under the lower edge. No test for the
    // bottom is needed because the speeds from Start point upwards.
    if (p.y < -kHalf) p.y += float(kH) + 2 * kHalf;
    if (p.x < -kHalf) p.x += float(kW) + 2 * kHalf;
    // The two sideways tests cannot undo each other: 1936.2 becomes 1936.2 - 1952 = -15.8, which
    // is still inside the left limit of -16.
    if (p.x > float(kW) + kHalf) p.x -= float(kW) + 2 * kHalf;
    alpha += rate * dt;
    if (alpha > 1.0f) alpha = 1.0f, rate = -rate;
    // Clamping before the rate turns keeps alpha within 0.2 to 1. A sprite that starts at 0.1 is
    // lifted to 0.2 with its rate turned negative; the next step falls below 0.2 again, turns the
    // rate back, and from then on it rises.
    if (alpha < 0.2f) alpha = 0.2f, rate = -rate;
  }
};

class BenchFlow : public ZQ_ParticleSystemCtrl {
 public:
  BenchFlow() = default;
  BenchFlow(const BenchFlow&) = default;
  // Copies as BenchFlow and not as the base, so the copy keeps the two overrides below and moves
  // its sprites with Motion.
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<BenchFlow>(*this); }
  void InitSprite(SpriteParticle& s) override { Motion::Start(s.position, s.velocity, s.alpha, s.rate); }
  void UpdateSprite(SpriteParticle& s) override {
    Motion::Step(s.position, s.velocity, s.alpha, s.rate, ClockStep());
    // The packed colour is a copy of alpha in another form, so it has to be made again after Step
    // has changed alpha; otherwise the fade would not show.
    s.color = PackedColor(s.alpha);
  }
};

// Paints four discs of radius 15 side by side, opaque inside and clear outside, told apart by
// their red: 0x00, 0x40, 0x80 and 0xC0. The hard edge leaves the sprite's own alpha as the one
// source of partial blending, apart from filtering.
std::vector<uint32_t> AtlasPixels() {
  std::vector<uint32_t> px(128 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) {
      // Offsets from the middle of the texel's own frame. Texel (40, 16) gives dx = 40 % 32 - 16 =
      // -8 and dy = 0; 64 is below 225, so it is opaque, and 40 / 32 = 1 gives it the red 0x40.
      const int dx = x % 32 - 16, dy = y - 16;
      const uint32_t a = dx * dx + dy * dy < 225 ? 0xFF : 0x00;
      px[size_t(y * 128 + x)] = a << 24 | uint32_t(0x40 * (x / 32)) << 16 | 0xC0FF;
    }
  return px;
}

// The thread's device, render context, document and a layer over a
// 1920x1080 picture; the sprite object on top: the flow, or the row's own in
// its place. A row's object is the only one holding the document's sprites,
// so it gets all it asks.
struct Scene {
  // Members go in reverse order of declaration, so the device, declared first, outlives the
  // manager with its textures and the scopes that point to the context, the manager and the
  // device. Keep this order when adding members.
  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<ScopedCurrentDevice> scopedDevice;
  RenderContext context;
  std::unique_ptr<ScopedRenderContext> scopedContext;
  ZQ_DocResManager manager;
  std::unique_ptr<ScopedDocResManager> scopedManager;
  std::unique_ptr<ZQ_2D_Light> layer;
  std::unique_ptr<ZQ_SpriteArrayObj> object;
  // The time since the scene opened, not a step: the rows add kFrameTime to it and hand the sum to
  // Update.
  float t = 0.0f;

  // With the flow on top, or no sprite object (a row of other objects).
  bool Open(std::string* error, bool withFlow = true) {
    // The device comes first because the textures and the layer below are made on it. On failure
    // the other members stay empty, which the destructor copes with, and the reason is in error.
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
    // Sixteen texels are enough, as the size passed beside the texture is the scene's and not the
    // texture's; the picture costs next to no upload or memory.
    picture.Set(device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
    layer->SetImage(picture);
    QuadVertexSet rect;
    rect.SetRect(float(kW), float(kH));
    layer->SetViewRect(rect);

    // Without the flow, object stays null, so such a row must bring its own object and not touch
    // this one.
    if (withFlow) {
      BenchFlow flow;
      Place(flow);
    }
    return true;
  }
  // The sprite object of c in place of the one there was: sprites of 32
  // pixels from the atlas. The one before goes first, with its sprites' share.
  void Place(ZQ_ParticleSystemCtrl& c, uint32_t sprites = kSprites) {
    object.reset();
    // The key is set before the table is filled, because the entry is stored under it, and both
    // come before CreateRenderObject, so that the object finds the atlas waiting under its key.
    c.Image().SetKey({u"common_res.dll", 9001});
    TextureSet& set = manager.Tables().textureSets[c.Image().Key()];
    // An empty set means the first call on this scene. BM_ClassUpdate and BM_SpriteExport call
    // Place a second time, after the flow's, and that call reuses the atlas.
    if (set.textures.empty()) {
      auto atlas = device->CreateTexture(128, 32, 1, 0, gfx::Format::A8R8G8B8);
      const auto px = AtlasPixels();
      // One copy takes in the whole picture of 128 * 32 * 4 = 16,384 bytes, which relies on the
      // locked rows lying 512 bytes apart without gaps.
      std::memcpy(atlas->LockRect(0).bits, px.data(), px.size() * 4);
      atlas->UnlockRect(0);
      set.textures = {atlas};
      set.width = 128;
      set.height = 32;
      set.aspect = 0.25f;  // one frame is square
    }
    c.Size().SetValue(32u);
    c.SetAtlas(kAtlasFrames, 10.0f, true);
    c.SpriteCount().SetValue(sprites);
    // Seeded right before the object is made, so its sprites do not depend on how many draws
    // earlier rows or an earlier Place used up. BM_RawGl seeds with the same number before its own
    // Start calls.
    plat::SRand(1);
    // Ownership moves from the returned base pointer to object. The cast is unchecked, so Place
    // may be given only controllers whose render object is a ZQ_SpriteArrayObj.
    object.reset(static_cast<ZQ_SpriteArrayObj*>(c.CreateRenderObject().release()));
  }
  // The objects go by hand before the members do, while the device, the context and the manager
  // are still current. The capture size request lies outside this struct, so it is put back for
  // the next row's scene.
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
  // Opening the scene lies outside the loop and is not timed. Nothing is drawn either, so the
  // row's CPU time is that of Update alone.
  for (auto _ : state) {
    scene.t += kFrameTime;
    scene.object->Update(scene.t);
  }
  // Checked after the timed loop, so that it adds nothing to the row's time, and before the scene
  // and its manager are gone.
  bench::RowMeetsBudget(state, scene.manager);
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
  // The same three numbers as in Motion: a rate of 0.5 a second between 0.2 and 1, so a fall from
  // top to bottom takes 1.6 seconds in both.
  c.SetAlphaRange(0.5f, 0.2f, 1.0f);
  // Open has already put the flow on the scene; Place takes it away first, so c's sprites do not
  // compete with the flow's for the document's budget.
  scene.Place(c);
  for (auto _ : state) {
    scene.t += kFrameTime;
    scene.object->Update(scene.t);
  }
  bench::RowMeetsBudget(state, scene.manager);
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
    // The wait belongs to the measured frame: without it the row would time the handing over of
    // commands and leave the drawing itself out.
    d.Finish();
  }
  bench::RowMeetsBudget(state, scene.manager);
}

// The text export of the flow over 110 frames (a key frame every eleven)
// of N sprites; only the export's CPU is counted, the flow moving between
// the frames.
constexpr int kExportFrames = 110;
// The key frames each row wrote, by its number of sprites.
std::map<int, int> exportKeyFrames;

// N is a template argument so that the two sizes become separate rows with the number in their
// names; main looks the rows up by those names.
template <int N>
void BM_SpriteExport(benchmark::State& state) {
  Scene scene;
  std::string error;
  if (!scene.Open(&error)) {
    state.SkipWithError(("no GL: " + error).c_str());
    return;
  }
  BenchFlow flow;
  scene.Place(flow, uint32_t(N));
  for (auto _ : state) {
    // A fresh export for each iteration, so the text does not grow from one to the next. The scene
    // is not reset: its clock and sprites carry on from the iteration before.
    TextExportState text;
    double cpu = 0;
    for (int k = 0; k < kExportFrames; ++k) {
      scene.t += kFrameTime;
      scene.object->Update(scene.t);
      // The clock is read around ExportText alone, so the Update above it stays out of the sum.
      // The last argument is true on the last of the 110 frames, k = 109, and false before it.
      const double t0 = bench::ThreadCpuMs();
      static_cast<ZQ_ABObj&>(*scene.object).ExportText(text, k + 1 == kExportFrames);
      cpu += bench::ThreadCpuMs() - t0;
    }
    // The benchmark library takes manual times in seconds and cpu is in milliseconds: 3.2 ms is
    // passed as 0.0032. The row must be registered with UseManualTime for this to count.
    state.SetIterationTime(cpu / 1e3);
    // Each iteration overwrites the entry. main divides the row's time by it to get the cost of
    // one key frame.
    exportKeyFrames[N] = text.segmentNumber + 2;
    // Marks the text as used, so that the work which made it cannot be dropped as dead code.
    benchmark::DoNotOptimize(text.keyFrames.data());
  }
  bench::RowMeetsBudget(state, scene.manager);
}

// Just the four values Motion works on. The quad's corners and colour are derived from them in the
// loop and not kept.
struct RawSprite {
  math::Vec3 position, velocity;
  float alpha, rate;
};

// One vertex as the buffer holds it: 12 bytes of position, 4 of colour and 8 of texture
// coordinates, 24 without padding. UseQuadAttributes is told the stride but not the fields, so
// their order and sizes must stay as they are.
struct Pct {
  float x, y, z;
  uint32_t color;
  float u, v;
};

void BM_RawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  // Allocated once and overwritten in each frame, so the loop times the filling of 960,000 bytes
  // and no allocation.
  std::vector<Pct> verts(size_t(kSprites) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(verts.size() * sizeof(Pct)), bench::QuadIndices(kSprites));
  const bench::RawQuadTarget target(kW, kH);
  const auto pic = AtlasPixels();
  // The texels are 0xAARRGGBB words, which lie in memory as blue, green, red, alpha on a
  // little-endian machine; GL_BGRA with unsigned bytes reads them in that order.
  const GLuint tex = bench::RawTexture(GL_RGBA8, 128, 32, GL_BGRA, GL_UNSIGNED_BYTE, pic.data());
  bench::UseQuadAttributes(sizeof(Pct));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  std::vector<RawSprite> sprites(kSprites);
  // The seed must come right before the Start calls; a draw between them would shift the whole
  // sequence and give other sprites than the same seed does elsewhere.
  plat::SRand(1);
  for (RawSprite& s : sprites) Motion::Start(s.position, s.velocity, s.alpha, s.rate);
  int frame = 0;
  double clock = 0.0, frameClock = 0.0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    clock += kFrameTime;
    // The float nearest to 1/60 lies slightly above it, so six steps make 0.100000005 and pass the
    // test: the frame changes with every sixth step. The clocks are doubles so that this small
    // excess survives a long run.
    if (clock - frameClock > 0.1) frame = (frame + 1) % kAtlasFrames, frameClock = clock;
    // The columns of the current frame within the strip: frame 1 of 4 spans 0.25 to 0.5.
    const float u0 = float(frame) / kAtlasFrames, u1 = float(frame + 1) / kAtlasFrames;
    Pct* v = verts.data();
    for (RawSprite& s : sprites) {
      Motion::Step(s.position, s.velocity, s.alpha, s.rate, kFrameTime);
      // White with the sprite's alpha in the top byte. Step has just clamped alpha to at most 1,
      // so the product is at most 255 and fits the byte; 0.2 gives 51.
      const uint32_t c = uint32_t(255.0f * s.alpha) << 24 | 0xFFFFFFu;
      const float x = s.position.x, y = s.position.y;
      *v++ = {x - kHalf, y + kHalf, 0, c, u0, 1};
      *v++ = {x - kHalf, y - kHalf, 0, c, u0, 0};
      *v++ = {x + kHalf, y + kHalf, 0, c, u1, 1};
      *v++ = {x + kHalf, y - kHalf, 0, c, u1, 0};
    }
    // Gives the bound buffer new storage each frame instead of writing into the old one, so the
    // driver need not wait for an earlier draw that may still read it. The vertex buffer is the
    // stream's and has to stay bound through the loop.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Pct)), verts.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(kSprites * 6), GL_UNSIGNED_SHORT, nullptr);
    glFlush();
    // Waits until the GPU is done, as the object's row does with Finish, so that both rows time
    // whole frames.
    glFinish();
  }
  glDeleteTextures(1, &tex);
}

// --- the discharge -------------------------------------------------------------

// A discharge of 10,000 sprites across the scene, glowing with our thin bolt
// picture, on the flow's device, document and layer, without the flow.
struct DischargeScene {
  Scene scene;
  // Declared after scene and therefore destroyed before it, while the device and the manager it
  // was made with still exist.
  std::unique_ptr<ZQ_GlowingObj> object;

  bool Open(std::string* error) {
    if (!scene.Open(error, false)) return false;
    ZQ_DischargeFXConstructor discharge;
    // The ends match a and b of RawBolt, so both sides spread their sprites over the same
    // diagonal.
    discharge.Start().SetValue(math::Vec3(16, 16, 0));
    discharge.End().SetValue(math::Vec3(1904, 1064, 0));
    discharge.SecondImage().SetKey(CommonResKey(ZQ_DischargeFXConstructor::kThinBoltId));
    discharge.SpriteCount().SetValue(kSprites);
    object.reset(static_cast<ZQ_GlowingObj*>(discharge.CreateRenderObject().release()));
    // The resources are looked for on the object's own constructor, not on the local one above. If
    // the effect or a picture is missing, the row is skipped with a message instead of timing a
    // discharge that lacks part of its drawing.
    const auto& loaded = static_cast<const ZQ_DischargeFXConstructor&>(object->Control());
    if (loaded.GetEffect() && loaded.GlowTexture() && loaded.SpriteTexture()) return true;
    *error = "common_res.dll beside the benchmark lacks the glow effect or the bolt picture";
    return false;
  }
};

void BM_DischargeUpdate(benchmark::State& state) {
  DischargeScene d;
  std::string error;
  if (!d.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    d.scene.t += kFrameTime;
    d.object->Update(d.scene.t);
  }
  bench::RowMeetsBudget(state, d.scene.manager);
}

// As a slide draws it: the picture captured and drawn, the discharge (its
// glow over the capture) on top.
void BM_DischargeFrame(benchmark::State& state) {
  DischargeScene d;
  std::string error;
  if (!d.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  gfx::GlDevice& device = *d.scene.device;
  ZQ_2D_Light& layer = *d.scene.layer;
  for (auto _ : state) {
    device.Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    d.scene.t += kFrameTime;
    d.object->Update(d.scene.t);
    // Has to come before the background, so that the picture goes into the capture the glow reads;
    // the discharge is then drawn between background and foreground.
    layer.BeginSceneCapture();
    layer.RenderBackground(false);
    // Set to 1 again in each frame, since Render gets a pointer to it and could leave another
    // value behind.
    int32_t users = 1;
    d.object->Render(layer, &users);
    layer.RenderForeground(false);
    device.Present();
    device.Finish();
  }
  bench::RowMeetsBudget(state, d.scene.manager);
}

// One piece of the bolt: heading and side are unit vectors, and length is measured along heading.
// Step builds a quad from these, and two of them can be mixed field by field.
struct RawSegment {
  math::Vec3 middle, heading, side;
  float length = 0;
};

// The raw program's bolt: a line from a to b drawn every 0.1 s, each
// segment swerving by up to half the remaining way, the sprites morphing
// to the new line at 5 per second and drawing their texture half anew in
// every frame.
struct RawBolt {
  math::Vec3 a{16, 16, 0}, b{1904, 1064, 0};
  // The line being left and the line being approached. Both keep one segment per sprite, so
  // segment k of one always morphs into segment k of the other.
  std::vector<RawSegment> from = std::vector<RawSegment>(kSprites), to = std::vector<RawSegment>(kSprites);
  double clock = 0.0, lineTime = 0.0;

  RawBolt() {
    Line(from);
    Line(to);
  }
  static float Swerve() { return float(plat::Rand()) / 32767.0f - 0.5f; }
  // Walks from a towards b. A step is the distance left divided by the segments left, so the path
  // corrects itself after each swerve. The last segment does not swerve and is as long as what
  // remains, so the line ends at b whatever was drawn before.
  void Line(std::vector<RawSegment>& line) const {
    // The direction at right angles to the straight line from a to b: (1048, -1888) against (1888,
    // 1048), whose product is zero. All segments share it, so the quads lean with their headings
    // but keep one common side direction.
    const math::Vec3 across = math::Normalize(math::Vec3(b.y - a.y, a.x - b.x, 0));
    math::Vec3 at = a;
    for (size_t i = 0, n = line.size(); i < n; ++i) {
      const math::Vec3 d = b - at;
      const float step = math::Length(d) / float(n - i);
      math::Vec3 aim = d;
      if (i + 1 < n) {
        const float r1 = Swerve(), r2 = Swerve();
        // Each axis is moved by up to half of the other one's distance. With d = (300, 0), r1 =
        // 0.2 and r2 = 0.5 the aim is (300, 150), about 27 degrees off the straight way.
        aim = {d.x + r1 * d.y, d.y + r2 * d.x, 2 * d.z};
      }
      RawSegment& s = line[i];
      s = {at + math::Normalize(aim) * (step * 0.5f), math::Normalize(aim), across, step};
      // The next segment starts where this one ends, which keeps the bolt unbroken.
      at += s.heading * step;
    }
  }
  // Writes four vertices per segment from v on, so the caller's array must hold 4 * kSprites of
  // them. Besides moving the clock it draws random numbers, two for each sprite in each frame and
  // more when a new line is due.
  void Step(Pct* v) {
    // Tested before the clock moves, so a line lasts six frames. The old target becomes the start
    // of the next morph before Line overwrites it; the other order would lose it.
    if (clock - lineTime > 0.1) {
      lineTime = clock;
      from = to;
      Line(to);
    }
    clock += kFrameTime;
    // Runs from 1/60 * 5 = 0.083 in a line's first frame to about 0.5 in its sixth, so it stays
    // within 0 to 1 and needs no clamp.
    const float f = float((clock - lineTime) * 5.0);
    for (size_t k = 0; k < to.size(); ++k, v += 4) {
      const RawSegment &p = from[k], &q = to[k];
      const math::Vec3 x = p.heading + (q.heading - p.heading) * f, y = p.side + (q.side - p.side) * f;
      const math::Vec3 mid = p.middle + (q.middle - p.middle) * f;
      const float hw = (p.length + (q.length - p.length) * f) * 0.5f, hh = 25.0f;
      // The first draw picks the upper or the lower half of the picture, the second may turn it
      // over, which makes four looks: 0 to 0.5, 0.5 to 1 and both reversed.
      float v0 = (plat::Rand() & 1) ? 0.0f : 0.5f, v1 = v0 + 0.5f;
      if (plat::Rand() & 1) std::swap(v0, v1);
      // The outer parts of the picture appear only at the ends of the bolt: the first sprite
      // starts at 0, the last one ends at 1, and those between are cut to 0.195 to 0.805 so that
      // they join.
      const float u0 = k == 0 ? 0.0f : 0.195f, u1 = k + 1 == to.size() ? 1.0f : 0.805f;
      const math::Vec3 o = mid - x * hw - y * hh, ex = x * (2 * hw), ey = y * (2 * hh);
      const uint32_t c = 0xFFCCFFFFu;
      const math::Vec3 c0 = o + ey, c2 = o + ex + ey, c3 = o + ex;
      // The corners come in the same order as in the other raw rows, (u0, v1), (u0, v0), (u1, v1),
      // (u1, v0), because they share the index pattern from QuadIndices.
      v[0] = {c0.x, c0.y, 0, c, u0, v1};
      v[1] = {o.x, o.y, 0, c, u0, v0};
      v[2] = {c2.x, c2.y, 0, c, u1, v1};
      v[3] = {c3.x, c3.y, 0, c, u1, v0};
    }
  }
};

// A screen blend: black glow leaves the picture as it is, and other glow can only brighten it
// without passing 1. A picture value of 0.5 under a glow of 0.5 gives 1 - 0.5 * 0.5 = 0.75. The
// alpha stays the picture's.
constexpr const char* kRawScreenFs = R"(#version 330 core
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
uniform sampler2D u_Glow;
uniform vec4 u_Color;
out vec4 o_Color;
void main() {
  vec4 p = texture(u_Tex, v_TexCoord);
  vec3 g = texture(u_Glow, v_TexCoord).rgb * u_Color.rgb * u_Color.a;
  o_Color = vec4(1.0 - (1.0 - p.rgb) * (1.0 - g), p.a);
}
)";

// The same passes by hand: the picture into a screen-sized texture and
// that onto the target, the quads into a 512 x 512 target keeping the
// brightest, the screen blend of the two over the whole target, the quads
// again alpha-blended with the bolt picture.
void BM_DischargeRawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  std::vector<Pct> verts(size_t(kSprites) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(verts.size() * sizeof(Pct)), bench::QuadIndices(kSprites));
  GLint spriteVao = 0, spriteVbo = 0;
  // The names are read back from GL while the stream's objects are still bound, because the screen
  // quad below binds its own and the loop has to return to these.
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &spriteVao);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &spriteVbo);
  bench::UseQuadAttributes(sizeof(Pct));
  const bench::RawQuadTarget target(kW, kH);
  GLint out = 0, quadProgram = 0;
  // Likewise for the target's framebuffer and program, which the loop leaves and comes back to.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &out);
  glGetIntegerv(GL_CURRENT_PROGRAM, &quadProgram);

  GLuint screenVao, screenVbo;
  glGenVertexArrays(1, &screenVao);
  glBindVertexArray(screenVao);
  glGenBuffers(1, &screenVbo);
  // UseQuadAttributes records the buffer bound at that moment in the bound vertex array, so both
  // binds must come before it, or screenVao would read the sprites' vertices.
  glBindBuffer(GL_ARRAY_BUFFER, screenVbo);
  const Pct screen[4] = {{0, float(kH), 0, 0xFFFFFFFFu, 0, 1},
                         {0, 0, 0, 0xFFFFFFFFu, 0, 0},
                         {float(kW), float(kH), 0, 0xFFFFFFFFu, 1, 1},
                         {float(kW), 0, 0, 0xFFFFFFFFu, 1, 0}};
  glBufferData(GL_ARRAY_BUFFER, sizeof screen, screen, GL_STATIC_DRAW);
  bench::UseQuadAttributes(sizeof(Pct));

  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  const GLuint maxProgram = bench::LinkProgram(bench::kRawVs, bench::kRawPremultipliedFs);
  const GLuint screenProgram = bench::LinkProgram(bench::kRawVs, kRawScreenFs);
  for (GLuint p : {maxProgram, screenProgram}) {
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "u_Proj"), 1, GL_FALSE, proj.Data());
    glUniform1i(glGetUniformLocation(p, "u_Tex"), 0);
  }
  // Goes to the program in use, which is screenProgram because it stands last in the loop's list.
  // Turning that list round would send these two uniforms to the wrong program.
  glUniform1i(glGetUniformLocation(screenProgram, "u_Glow"), 1);
  glUniform4f(glGetUniformLocation(screenProgram, "u_Color"), 0.0f, 0.6f, 1.0f, 1.0f);

  const std::vector<uint32_t> grey(16, 0xFF808080u);
  std::vector<uint32_t> strand(256 * 128);
  // White throughout, with an alpha that repeats every 256 texels: texel 40 gets 280 % 256 = 24.
  // The sprites thus blend with many alpha values and not just clear or opaque ones.
  for (size_t i = 0; i < strand.size(); ++i) strand[i] = uint32_t(i * 7 % 256) << 24 | 0xFFFFFFu;
  using bench::RawTexture;
  const GLuint picture = RawTexture(GL_RGBA8, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, grey.data());
  const GLuint bolt = RawTexture(GL_RGBA8, 256, 128, GL_BGRA, GL_UNSIGNED_BYTE, strand.data());
  const GLuint capture = RawTexture(GL_RGBA8, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const GLuint glow = RawTexture(GL_RGBA8, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint fbos[2];
  glGenFramebuffers(2, fbos);
  // fbos[0] draws into the capture and fbos[1] into the glow; the loop relies on these positions.
  for (int i = 0; i < 2; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbos[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, i == 0 ? capture : glow, 0);
  }

  // Binds its texture on whatever unit is active, so unit 0 must be active on each call; the same
  // holds for the sprites below.
  auto quad = [&](GLuint program, GLuint texture) {
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(screenVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  };
  auto sprites = [&](GLuint program) {
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, bolt);
    glBindVertexArray(GLuint(spriteVao));
    glDrawElements(GL_TRIANGLES, GLsizei(kSprites * 6), GL_UNSIGNED_SHORT, nullptr);
  };
  // The seed comes before the bolt, because RawBolt's constructor already draws two whole lines.
  plat::SRand(1);
  RawBolt raw;
  for (auto _ : state) {
    // The frame before ended with blending on for its last sprites, and the picture has to replace
    // what is there.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(out));
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
    // The capture starts clear where the target starts opaque black. This clear colour also serves
    // the glow target further down, which must start at zero for the brightest value to win.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(GLuint(quadProgram), picture);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(out));
    quad(GLuint(quadProgram), capture);

    raw.Step(verts.data());
    // Needed although the sprites have their own vertex array: the array buffer binding is not
    // part of it, and the setup left screenVbo bound. Without this line the upload would overwrite
    // the screen quad.
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(spriteVbo));
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Pct)), verts.data(), GL_STREAM_DRAW);
    glBindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
    // The projection still spans the whole scene, so the viewport alone squeezes all sprites into
    // the 512 x 512 target; the screen pass stretches the result back over the picture.
    glViewport(0, 0, 512, 512);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Keeps the larger value of each channel, so overlapping sprites do not add up and their order
    // does not matter. GL ignores the blend factors for this equation, so alpha cannot weigh the
    // colour at this stage.
    glBlendEquation(GL_MAX);
    sprites(maxProgram);

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(out));
    glViewport(0, 0, kW, kH);
    glDisable(GL_BLEND);
    // Back to adding before the alpha-blended sprites at the end of the frame; with the maximum
    // still set, their blend factors would have no effect.
    glBlendEquation(GL_FUNC_ADD);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, glow);
    // Unit 0 is made active again because the helpers bind their texture on the active unit;
    // otherwise the capture would replace the glow on unit 1.
    glActiveTexture(GL_TEXTURE0);
    quad(screenProgram, capture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    sprites(GLuint(quadProgram));
    glFlush();
    glFinish();
  }
  glDeleteFramebuffers(2, fbos);
  for (GLuint t : {picture, bolt, capture, glow}) glDeleteTextures(1, &t);
  for (GLuint p : {maxProgram, screenProgram}) glDeleteProgram(p);
  glDeleteBuffers(1, &screenVbo);
  glDeleteVertexArrays(1, &screenVao);
}

// --- the texts ----------------------------------------------------------------------

constexpr int kTexts = 64;  // of each kind
constexpr uint32_t kTextW = 256, kTextH = 64;
constexpr unsigned kScrollPeriod = 4;

// Text i of a kind: a grid of 8 columns and 16 rows over the scene, the
// static texts in the upper half.
math::Vec3 TextCentre(int i, bool scrolling) {
  // Scrolling text 9 has cell 9 + 64 = 73, so column 1 and row 9, centred at (360, 608). The
  // columns stand 232 apart for texts 256 wide, so neighbours overlap by 24 pixels, and the last
  // column ends at 1880, inside the scene.
  const int cell = i + (scrolling ? kTexts : 0);
  return {float(cell % 8) * 232.0f + 128.0f, float(cell / 8) * 64.0f + 32.0f, 0.0f};
}

// The picture of a text: bands of glyph-like blocks on clear.
std::vector<uint32_t> TextPixels() {
  // The clear texels are white with zero alpha, not black, so linear filtering at a block's edge
  // fades the alpha without darkening the colour. Blocks are 16 texels wide in steps of 24.
  std::vector<uint32_t> px(size_t(kTextW) * kTextH);
  for (uint32_t y = 0; y < kTextH; ++y)
    for (uint32_t x = 0; x < kTextW; ++x)
      px[size_t(y) * kTextW + x] = (y > 12 && y < 52 && x % 24 < 16) ? 0xFFFFFFFFu : 0x00FFFFFFu;
  return px;
}

// 64 static and 64 scrolling texts of 256 x 64 on one picture, through our
// text-sprite effect, on the flow's device, document and layer (whose flow
// is not drawn).
struct TextScene {
  Scene scene;
  // Declared after scene, so the texts go before the device and the manager do.
  std::vector<std::unique_ptr<ZQ_ABObj>> objects;

  bool Open(std::string* error) {
    if (!scene.Open(error)) return false;
    auto picture = scene.device->CreateTexture(kTextW, kTextH, 1, 0, gfx::Format::A8R8G8B8);
    const auto px = TextPixels();
    std::memcpy(picture->LockRect(0).bits, px.data(), px.size() * 4);
    picture->UnlockRect(0);
    for (bool scrolling : {false, true}) {
      for (int i = 0; i < kTexts; ++i) {
        std::unique_ptr<ZQ_StaticTextConstructor> text;
        if (scrolling) {
          // The scroller's own settings are made while its full type is at hand; afterwards it is
          // held as a static text, and the common settings below are written once for both kinds.
          auto scroller = std::make_unique<ZQ_ScrollingTextConstructor>();
          scroller->Mode().SetValue(ZQ_ScrollingTextConstructor::kLeft);
          scroller->Period().SetValue(kScrollPeriod);
          scroller->SetTextSize(float(kTextW), float(kTextH));
          text = std::move(scroller);
        } else {
          text = std::make_unique<ZQ_StaticTextConstructor>();
        }
        text->Centre().SetValue(TextCentre(i, scrolling));
        text->Width().SetValue(kTextW);
        text->Height().SetValue(kTextH);
        // The picture is stored under the text's own key before the render object is made, so it
        // is there when the object looks for it. All 128 texts share this one texture.
        scene.manager.GetGuidTexture(text->TextKey().guid) = picture;
        objects.push_back(text->CreateRenderObject());
        const auto& loaded = static_cast<const ZQ_StaticTextConstructor&>(*objects.back()->Constructor());
        if (!loaded.GetEffect()) {
          *error = "common_res.dll beside the benchmark lacks the text-sprite effect";
          return false;
        }
      }
    }
    return true;
  }
};

void BM_TextFrame(benchmark::State& state) {
  TextScene texts;
  std::string error;
  if (!texts.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  gfx::GlDevice& d = *texts.scene.device;
  for (auto _ : state) {
    d.Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    texts.scene.t += kFrameTime;
    // All updates come before the first draw, as the raw row writes all its quads before it draws
    // them.
    for (auto& o : texts.objects) o->Update(texts.scene.t);
    for (auto& o : texts.objects) o->Render(*texts.scene.layer, nullptr);
    d.Present();
    d.Finish();
  }
  bench::RowMeetsBudget(state, texts.scene.manager);
}

// Coordinates shifted off the picture give a clear colour instead of a repeated or smeared edge,
// so a text can slide wholly out of its quad.
constexpr const char* kRawScrollFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
uniform vec2 u_Shift;
out vec4 o_Color;
void main() {
  vec2 p = v_TexCoord + u_Shift;
  bool inside = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
  o_Color = inside ? texture(u_Tex, p) * v_Diffuse : vec4(0.0);
}
)";

// The same 128 quads by hand: each frame every quad written, the scrollers'
// shifts stepped, and one draw per quad with its program, the picture and
// its uniform set.
void BM_TextRawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  constexpr int kQuads = 2 * kTexts;
  std::vector<Pct> verts(size_t(kQuads) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(verts.size() * sizeof(Pct)), bench::QuadIndices(kQuads));
  bench::UseQuadAttributes(sizeof(Pct));
  const bench::RawQuadTarget target(kW, kH);
  // This program is the target's and is borrowed; the scroll program is linked here, which is why
  // it alone is deleted at the end.
  const GLuint still = target.Program();
  const GLuint scroll = bench::LinkProgram(bench::kRawVs, kRawScrollFs);
  glUseProgram(scroll);
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  glUniformMatrix4fv(glGetUniformLocation(scroll, "u_Proj"), 1, GL_FALSE, proj.Data());
  glUniform1i(glGetUniformLocation(scroll, "u_Tex"), 0);
  const GLint shiftAt = glGetUniformLocation(scroll, "u_Shift");
  const GLint stillTexAt = glGetUniformLocation(still, "u_Tex");
  const auto px = TextPixels();
  const GLuint tex = bench::RawTexture(GL_RGBA8, kTextW, kTextH, GL_BGRA, GL_UNSIGNED_BYTE, px.data(), GL_LINEAR,
                                       GL_CLAMP_TO_EDGE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // A third of the way round gives a shift of 3 * 1/3 - 1 = 0, so the texts start fully in view.
  float offset = 1.0f / 3.0f;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A lap takes 240 frames, the period of 4 seconds. Dropping the whole part keeps the offset
    // below 1, so it does not lose precision in long runs.
    offset += kFrameTime / float(kScrollPeriod);
    offset -= std::trunc(offset);
    // Stretches one lap over three widths of the quad. At an offset of 0.1 the shift is -0.7 and
    // the text is entering from the right; at 0.5 it is 0.5 and half of it has left; from 2/3 on
    // the shift is 1 or more and the quad is empty.
    const float shift = offset > 0.0f ? 3.0f * offset - 1.0f : 3.0f * offset + 1.0f;
    for (int q = 0; q < kQuads; ++q) {
      const math::Vec3 c = TextCentre(q % kTexts, q >= kTexts);
      const float hw = kTextW * 0.5f, hh = kTextH * 0.5f;
      const uint32_t colour = 0xFFFF0000u;
      Pct* v = &verts[size_t(q) * 4];
      v[0] = {c.x - hw, c.y + hh, 0, colour, 0, 1};
      v[1] = {c.x - hw, c.y - hh, 0, colour, 0, 0};
      v[2] = {c.x + hw, c.y + hh, 0, colour, 1, 1};
      v[3] = {c.x + hw, c.y - hh, 0, colour, 1, 0};
    }
    for (int q = 0; q < kQuads; ++q) {
      // Replaces the 96 bytes of this quad in storage that already exists, one upload per draw,
      // unlike the single upload in the sprites' row.
      glBufferSubData(GL_ARRAY_BUFFER, GLintptr(q) * 4 * GLintptr(sizeof(Pct)), 4 * sizeof(Pct), &verts[size_t(q) * 4]);
      if (q >= kTexts) {
        glUseProgram(scroll);
        glUniform2f(shiftAt, shift, 0.0f);
      } else {
        glUseProgram(still);
        glUniform1i(stillTexAt, 0);
      }
      glBindTexture(GL_TEXTURE_2D, tex);
      // The last argument is a byte offset into the index buffer: six indices of two bytes a quad,
      // so quad 64, the first scroller, starts at byte 768.
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(uintptr_t(q) * 6 * 2));
    }
    glFlush();
    glFinish();
  }
  glDeleteTextures(1, &tex);
  glDeleteProgram(scroll);
}

// --- the explosions -----------------------------------------------------------------

constexpr int kExplosions = 16;
constexpr unsigned kExplosionSize = 480;
constexpr uint32_t kGradientWidth = 256, kNoiseSide = 128;

// A gradient from a clear dark rim on the left to an opaque white core.
std::vector<uint32_t> GradientTexels() {
  // Four equal rows. Alpha and green rise with x, and blue rises with its square: x = 128 gives
  // alpha 128, green 128 and blue 64 beside full red, so the colour runs from red through orange
  // to white.
  std::vector<uint32_t> px(kGradientWidth * 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < kGradientWidth; ++x) px[y * kGradientWidth + x] = x << 24 | 0xFF0000u | x << 8 | x * x / 255;
  return px;
}

// Grey waves that tile.
std::vector<uint32_t> NoiseTexels() {
  std::vector<uint32_t> px(kNoiseSide * kNoiseSide);
  for (uint32_t y = 0; y < kNoiseSide; ++y)
    for (uint32_t x = 0; x < kNoiseSide; ++x) {
      // Both waves run through whole turns over the side, so the last texel leads into the first,
      // and the picture can be repeated without a seam.
      const float u = 2 * math::kPi * float(x) / kNoiseSide, v = 2 * math::kPi * float(y) / kNoiseSide;
      // The two amplitudes add up to 127, so the sum stays between 0.5 and 254.5 and fits a byte
      // without a clamp.
      const auto g = uint32_t(127.5f + 76.0f * std::sin(3 * u) * std::cos(2 * v) + 51.0f * std::sin(u + 4 * v));
      px[y * kNoiseSide + x] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  return px;
}

// Where explosion i stands: a 4 x 4 grid over the scene.
math::Vec3 ExplosionCentre(int i) {
  // Explosion 5 is in column 1 and row 1, so it stands at (240 * 3, 135 * 3) = (720, 405). Columns
  // are 480 apart, the size of a quad, so neighbours touch; rows are 270 apart, so they overlap.
  return {float(kW) / 8 * float(1 + 2 * (i % 4)), float(kH) / 8 * float(1 + 2 * (i / 4)), 0.0f};
}

// The explosions, seeded 1 to 16, on the flow's device, document and layer
// (whose flow stays still), with our effect from common_res.dll.
struct ExplosionScene {
  Scene scene;
  std::vector<std::unique_ptr<ZQ_FXObj>> objects;

  bool Open(std::string* error) {
    if (!scene.Open(error)) return false;
    const ZQ_ImageFileLink gradient(9002, u"common_res.dll"), noise(9003, u"common_res.dll");
    for (auto [link, w, h, texels] : {std::tuple{gradient, kGradientWidth, 4u, GradientTexels()},
                                      std::tuple{noise, kNoiseSide, kNoiseSide, NoiseTexels()}}) {
      auto t = scene.device->CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8);
      std::memcpy(t->LockRect(0).bits, texels.data(), texels.size() * 4);
      t->UnlockRect(0);
      // Both pictures are put into the document's table under their links' keys before the first
      // explosion is made, so that the constructors find them there.
      TextureSet& set = scene.manager.Tables().textureSets[link.Key()];
      set.textures = {t};
      set.width = w;
      set.height = h;
    }
    for (int i = 0; i < kExplosions; ++i) {
      ZQ_ExplosionConstructor e;
      e.Image() = gradient;
      e.SecondImage() = noise;
      e.Size().SetValue(kExplosionSize);
      e.Centre().SetValue(ExplosionCentre(i));
      // Seeds count from 1, as they do for the raw row's bursts, so explosion i has the same seed
      // on both sides.
      e.Seed().SetValue(unsigned(i + 1));
      objects.emplace_back(static_cast<ZQ_FXObj*>(e.CreateRenderObject().release()));
      // Checked on the object's own constructor for each explosion, so a missing effect or picture
      // ends the row with a message instead of timing quads that are not really drawn.
      const auto& loaded = static_cast<const ZQ_ExplosionConstructor&>(objects.back()->Control());
      if (!loaded.GetEffect() || !loaded.GradientTexture() || !loaded.NoiseTexture()) {
        *error = "common_res.dll beside the benchmark lacks the explosion effect, or the pictures are missing";
        return false;
      }
    }
    return true;
  }
};

void BM_ExplosionFrame(benchmark::State& state) {
  ExplosionScene e;
  std::string error;
  if (!e.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  gfx::GlDevice& device = *e.scene.device;
  ZQ_2D_Light& layer = *e.scene.layer;
  for (auto _ : state) {
    device.Clear(gfx::ClearTarget, 0xFF000000, 1.0f);
    e.scene.t += kFrameTime;
    for (auto& o : e.objects) o->Update(e.scene.t);
    // The picture goes down first, since the explosions blend over it.
    layer.RenderBackground(false);
    for (auto& o : e.objects) o->Render(layer, nullptr);
    device.Present();
    device.Finish();
  }
  bench::RowMeetsBudget(state, e.scene.manager);
}

// explosion.fx's program, as GLSL.
constexpr const char* kRawExplosionFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D GradientTex;
uniform sampler2D NoiseTex;
uniform vec3 color1, color2, noise_params;
uniform vec4 noise_shift;
uniform vec2 time, phase_3rd;
uniform float phase_1st;
out vec4 o_Color;
void main() {
  vec2 uv = v_TexCoord;
  float n = texture(NoiseTex, uv + noise_shift.xy).r * time.y + texture(NoiseTex, uv + noise_shift.zw).r * time.x;
  float r = length((uv - 0.5) * 2.0) + (n - 0.5) * 2.0 * noise_params.y;
  float h = clamp(clamp(1.0 - r, 0.0, 1.0) * mix(1.0, 2.0 * n, clamp(noise_params.x, 0.0, 1.0)), 0.0, 1.0);
  h = clamp(h - phase_3rd.x * (1.0 - n), 0.0, 1.0);
  vec4 g = texture(GradientTex, vec2(h, 0.5));
  vec3 rgb = g.rgb * mix(color2, color1, h);
  rgb = mix(rgb, vec3(1.0), clamp(phase_1st / 2.0, 0.0, 1.0) * h);
  float alpha = g.a * smoothstep(0.0, max(noise_params.z, 1.0 / 255.0), h) * phase_3rd.y * v_Diffuse.a;
  o_Color = vec4(rgb, alpha);
}
)";

// One explosion as the raw program keeps it: the object clock at twice
// real time, a new pair of the seed's sequence at each whole second, the
// drift at a quarter of the clock.
struct RawBurst {
  plat::SeededRand draws;
  double clock = 0.0, second = 0.0;
  float previous[2] = {}, current[2] = {};

  // One pair is drawn at once, so the burst starts at previous = (0, 0) and moves towards its
  // first drawn pair.
  explicit RawBurst(unsigned seed) : draws(seed) { Next(); }
  void Next() {
    previous[0] = current[0];
    previous[1] = current[1];
    current[0] = float(draws.Next()) / 32767.0f;
    current[1] = float(draws.Next()) / 32767.0f;
  }
  void Step(float dt) {
    // The clock gains 1/30 a frame, so a whole second of it passes in 30 frames, half a second of
    // real time. Steps this small cannot skip a second, so one call of Next is enough.
    clock += 2.0 * dt;
    if (std::trunc(clock) > second) {
      Next();
      second = std::trunc(clock);
    }
  }
};

void BM_ExplosionRawGl(benchmark::State& state) {
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  // One quad more than there are explosions: quad 0 is the picture, and explosion i has quad i +
  // 1. The index offsets in the loop count on this.
  std::vector<Pct> verts(size_t(kExplosions + 1) * 4);
  const bench::RawQuadStream stream(GLsizeiptr(verts.size() * sizeof(Pct)), bench::QuadIndices(kExplosions + 1));
  bench::UseQuadAttributes(sizeof(Pct));
  const bench::RawQuadTarget target(kW, kH);
  const GLuint quadProgram = target.Program();
  const GLuint program = bench::UseRawProgram(kRawExplosionFs, kW, kH);
  glUniform1i(glGetUniformLocation(program, "GradientTex"), 0);
  glUniform1i(glGetUniformLocation(program, "NoiseTex"), 1);
  const GLint shiftAt = glGetUniformLocation(program, "noise_shift"), timeAt = glGetUniformLocation(program, "time");
  const GLint colour1 = glGetUniformLocation(program, "color1"), colour2 = glGetUniformLocation(program, "color2");
  const GLint paramsAt = glGetUniformLocation(program, "noise_params");
  const GLint phase3 = glGetUniformLocation(program, "phase_3rd"), phase1 = glGetUniformLocation(program, "phase_1st");

  const std::vector<uint32_t> grey(16, 0xFF808080u), gradientTexels = GradientTexels(), noiseTexels = NoiseTexels();
  using bench::RawTexture;
  const GLuint picture = RawTexture(GL_RGBA8, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, grey.data());
  const GLuint gradient = RawTexture(GL_RGBA8, kGradientWidth, 4, GL_BGRA, GL_UNSIGNED_BYTE, gradientTexels.data(),
                                     GL_LINEAR, GL_CLAMP_TO_EDGE);
  // The noise repeats because its shifts reach outside 0 to 1. The gradient above is clamped
  // instead, so that its clear rim and its white core do not mix at the ends.
  const GLuint noise =
      RawTexture(GL_RGBA8, kNoiseSide, kNoiseSide, GL_BGRA, GL_UNSIGNED_BYTE, noiseTexels.data(), GL_LINEAR, GL_REPEAT);

  std::vector<RawBurst> bursts;
  for (int i = 0; i < kExplosions; ++i) bursts.emplace_back(unsigned(i + 1));
  const float half = float(kExplosionSize / 2);
  double drift = 0.0;
  for (auto _ : state) {
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The picture, then the bursts' quads.
    Pct* v = verts.data();
    *v++ = {0, float(kH), 0, 0xFFFFFFFFu, 0, 1};
    *v++ = {0, 0, 0, 0xFFFFFFFFu, 0, 0};
    *v++ = {float(kW), float(kH), 0, 0xFFFFFFFFu, 1, 1};
    *v++ = {float(kW), 0, 0, 0xFFFFFFFFu, 1, 0};
    for (int i = 0; i < kExplosions; ++i) {
      bursts[size_t(i)].Step(kFrameTime);
      const math::Vec3 c = ExplosionCentre(i);
      *v++ = {c.x - half, c.y + half, 0, 0xFFFFFFFFu, 0, 1};
      *v++ = {c.x - half, c.y - half, 0, 0xFFFFFFFFu, 0, 0};
      *v++ = {c.x + half, c.y + half, 0, 0xFFFFFFFFu, 1, 1};
      *v++ = {c.x + half, c.y - half, 0, 0xFFFFFFFFu, 1, 0};
    }
    drift += 2.0 * kFrameTime * 0.25;
    // A single upload serves the picture and all explosions, so it must follow the writing of all
    // the quads.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Pct)), verts.data(), GL_STREAM_DRAW);
    glUseProgram(quadProgram);
    glBindTexture(GL_TEXTURE_2D, picture);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);

    glEnable(GL_BLEND);
    // Adds to what is there, so where rows of explosions overlap the light sums up, and their
    // drawing order does not change the picture apart from rounding.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, noise);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gradient);
    // Wraps after 64 whole noise pictures, which cannot be seen because the noise repeats, and
    // keeps the value small enough for a float to stay exact.
    const float dx = -float(std::fmod(drift, 64.0));
    for (int i = 0; i < kExplosions; ++i) {
      const RawBurst& b = bursts[size_t(i)];
      const float f = float(b.clock - std::trunc(b.clock));
      glUniform3f(colour1, 1, 1, 1);
      glUniform3f(colour2, 0, 0, 0);
      // The first half of the shift belongs to the older pair and the second to the newer one. The
      // shader weighs them by 1 - f and f: at f = 0.25 it takes three quarters of the older.
      glUniform4f(shiftAt, b.previous[0] + dx, b.previous[1], b.current[0] + dx, b.current[1]);
      glUniform3f(paramsAt, 0.79f, 0.15f, 0.42f);
      glUniform2f(timeAt, f, 1.0f - f);
      // These phases switch the shader's other stages off: nothing is taken from the heat, alpha
      // keeps its full strength, and the zero below mixes in no white.
      glUniform2f(phase3, 0.0f, 1.0f);
      glUniform1f(phase1, 0.0f);
      // Twelve bytes of indices a quad, with the picture's skipped: explosion 0 starts at byte 12.
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(size_t(i + 1) * 12));
    }
    glFlush();
    glFinish();
  }
  for (GLuint t : {picture, gradient, noise}) glDeleteTextures(1, &t);
  glDeleteProgram(program);
}

// Repeated and interleaved, so that a machine busy with other work slows
// both sides alike; the medians are compared.
BENCHMARK(BM_SpriteUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ClassUpdate, ZQ_FogConstructor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ClassUpdate, ZQ_SparkleConstructor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ClassUpdate, ZQ_GrassConstructor)->Unit(benchmark::kMillisecond)->Repetitions(5);
// The frame rows are compared by real time because waiting for the GPU need not use CPU time. The
// update rows are compared by CPU time, which other programs disturb less.
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_RawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_DischargeUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DischargeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_DischargeRawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_TextFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_TextRawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_ExplosionFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(BM_ExplosionRawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
// main finds the row as BM_SpriteExport<10000> but its key frames under kSprites, so the two
// numbers must stay equal.
static_assert(kSprites == 10000, "the first export row is named by its number");
BENCHMARK_TEMPLATE(BM_SpriteExport, 10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5);
BENCHMARK_TEMPLATE(BM_SpriteExport, 1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter("median");
  // Runs the rows and leaves their medians in the reporter's two tables, cpu and real, keyed by
  // row name; all that follows only reads and compares them.
  bench::RunInterleaved(argc, argv, reporter);
  // A row can be missing, for instance when a filter left it out or it was skipped. Asking count
  // first matters because the brackets would add the missing name with a time of zero.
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
  if (reporter.cpu.count("BM_DischargeUpdate") && reporter.cpu.count("BM_SpriteUpdate")) {
    const double a = reporter.cpu["BM_DischargeUpdate"], b = reporter.cpu["BM_SpriteUpdate"];
    std::printf("Discharge update of %d sprites (its lines included): %.3f ms CPU per frame (median), the flow's %.3f ms, "
                "ratio %.3f (target: at most 1.5)\n",
                kSprites, a, b, a / b);
  }
  if (reporter.real.count("BM_DischargeFrame") && reporter.real.count("BM_DischargeRawGl")) {
    const double a = reporter.real["BM_DischargeFrame"], b = reporter.real["BM_DischargeRawGl"];
    std::printf("Discharge frame (Update + Render + Finish): %.3f ms (median), raw GL %.3f ms, ratio %.3f (target: at "
                "most 1.2)\n",
                a, b, a / b);
  }
  if (reporter.real.count("BM_TextFrame") && reporter.real.count("BM_TextRawGl")) {
    const double a = reporter.real["BM_TextFrame"], b = reporter.real["BM_TextRawGl"];
    std::printf("Texts (%d static, %d scrolling, %ux%u) frame (Update + Render + Finish): %.3f ms (median), raw GL "
                "%.3f ms, ratio %.3f (target: at most 1.3)\n",
                kTexts, kTexts, kTextW, kTextH, a, b, a / b);
  }
  if (reporter.real.count("BM_ExplosionFrame") && reporter.real.count("BM_ExplosionRawGl")) {
    const double a = reporter.real["BM_ExplosionFrame"], b = reporter.real["BM_ExplosionRawGl"];
    std::printf("%d explosions of %u pixels, frame (Update + Render + Finish): %.3f ms (median), raw GL %.3f ms, ratio "
                "%.3f (target: at most 1.2)\n",
                kExplosions, kExplosionSize, a, b, a / b);
  }
  // The names must be spelled as the library prints template rows, with the argument in angle
  // brackets.
  const std::string big = "BM_SpriteExport<10000>", small = "BM_SpriteExport<1000>";
  // The brackets give 0 for a size that wrote nothing, so the tests above zero also keep the
  // divisions below from dividing by zero.
  if (reporter.real.count(big) && reporter.real.count(small) && exportKeyFrames[kSprites] > 0 &&
      exportKeyFrames[1000] > 0) {
    // Manual times are reported as real time, so these are the CPU times set in the row. Ten times
    // the sprites cost ten times as much if the export is linear, which leaves a tenth of slack
    // under the target of 11.
    const double a = reporter.real[big] / exportKeyFrames[kSprites], b = reporter.real[small] / exportKeyFrames[1000];
    std::printf("Text export over %d frames (%d key frames): %d sprites %.3f ms CPU a key frame (median), 1000 sprites "
                "%.3f ms, ratio %.2f (target: at most 11)\n",
                kExportFrames, exportKeyFrames[kSprites], kSprites, a, b, a / b);
  }
  benchmark::Shutdown();
  // The exit status comes from the budget check and not from the ratios: a missed target is
  // printed but does not make the program fail.
  return bench::BudgetStatus();
}
