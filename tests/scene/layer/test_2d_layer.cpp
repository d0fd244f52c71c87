// The 2D layer: picture quad, view rectangle and the published scene
// settings, pushed targets, scene capture for background users, the object
// pass with parallax, device states, its record; and the picture fit seen
// in pixels through the GL device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "document/zq_error.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/frame_stop.h"
#include "scene/render/render_context.h"
#include "scene/scene_classes.h"
#include "tests/scene/scoped_scene_settings.h"
#include "tests/scene/test_scene_object.h"
#include "tests/scene/test_util.h"

namespace {

// One colour throughout means that scaling and filtering cannot change what is sampled, so a pixel
// test can compare exact values.
TextureRef SolidTexture(gfx::Device& d, gfx::Color colour) {
  auto t = d.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  gfx::LockedRect r = t->LockRect(0);
  auto* px = static_cast<uint32_t*>(r.bits);
  for (int i = 0; i < 16; ++i) px[i] = colour;
  t->UnlockRect(0);
  return t;
}

// The picture size is given apart from the texture size: the tests pass a 4x4 texture off as a
// 1000x1000 picture, and the fit is worked out from the 1000.
TextureInfo Picture(TextureRef t, uint32_t w, uint32_t h) {
  TextureInfo info;
  info.Set(std::move(t), w, h);
  return info;
}

QuadVertexSet Rect(float w, float h) {
  QuadVertexSet r;
  r.SetRect(w, h);
  return r;
}

// A render object that remembers what the layer gave it when it drew.
class ProbeObj : public ZQ_ABObj {
 public:
  // The depth reaches the base class through a scene object built for the purpose. The log is
  // borrowed and may be null; when given, it must outlive the probe.
  ProbeObj(bool needsBackground, unsigned depth, std::vector<std::string>* log, std::string name)
      : ZQ_ABObj(MakeClone(depth)), needs_(needsBackground), log_(log), name_(std::move(name)) {}

  // Everything is read during the draw because the layer changes the target, background and
  // parallax from object to object and puts the background back after the pass. Reading them later
  // would show the wrong state.
  void Draw(ZQ_ABRender& layer) override {
    gfx::Device* d = CurrentDevice();
    background = layer.GetBackgroundTexture();
    target = d->GetRenderTarget(0);
    parallax = CurrentRenderContext().Parallax();
    if (log_) log_->push_back(name_);
    ++draws;
  }
  int32_t NeedsBackground() const override { return needs_ ? 1 : 0; }
  void Update(double) override {}
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}

  TextureRef background;
  std::shared_ptr<gfx::Surface> target;
  math::Matrix parallax;
  // Stays at 0 when the layer skips the object, which is how the tests tell a disabled or
  // abandoned object from a drawn one.
  int draws = 0;

 private:
  static std::unique_ptr<TestSceneObj> MakeClone(unsigned depth) {
    auto c = std::make_unique<TestSceneObj>();
    c->Depth().Assign(depth);
    return c;
  }
  bool needs_;
  std::vector<std::string>* log_;
  std::string name_;
};

// Member order matters. Members are destroyed in reverse, so the layer goes while the device and
// render context are still current, which it needs if it has to hand a render target back.
struct LayerFixture : ::testing::Test {
  ScopedSceneSettings settings;  // the layer publishes its fit there
  gfx::RecordingDevice device{1920, 1080};
  ScopedCurrentDevice scoped{&device};
  RenderContext context;
  ScopedRenderContext slot{&context};
  ZQ_2D_Light layer;
  TextureRef picture = SolidTexture(device, 0xFF00FF00);

  // The capture size has to be requested before OnResetDevice, which makes the capture targets at
  // that size. 960x540 is half the output, so a capture view cannot be mistaken for the output
  // view. The view stack is static and is emptied in case an earlier test left something on it.
  LayerFixture() {
    ViewRectStack::Clear();
    SetCaptureSizeRequest({960, 540, 1});
    layer.OnResetDevice();
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(picture, 1000, 1000));
    context.ClearBorderQuads();
    layer.SetViewRect(Rect(1920, 1080));
  }
  // The size request is global, so it is withdrawn here to keep it from reaching the next test.
  ~LayerFixture() override { SetCaptureSizeRequest({}); }

  std::shared_ptr<ProbeObj> dummy;
  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  // The list owns the probe and the returned pointer only observes it, valid for as long as the
  // list keeps the entry. Since RenderObjects walks the list from the back, the object added last
  // is drawn first.
  ProbeObj* Add(bool needsBackground, unsigned depth = 100, std::vector<std::string>* log = nullptr,
                std::string name = {}) {
    auto o = std::make_unique<ProbeObj>(needsBackground, depth, log, std::move(name));
    ProbeObj* raw = o.get();
    objects.emplace_back(std::move(o));
    return raw;
  }
};

// Uses its own layer because the fixture's has already been given a picture and a view. Without a
// picture there are no bounds to report and the target width is 0.
TEST_F(LayerFixture, Defaults) {
  ZQ_2D_Light fresh;
  EXPECT_EQ(fresh.ImageLink().Id(), 5);
  EXPECT_EQ(fresh.ImageLink().Name(), u"common_res.dll");
  EXPECT_EQ(fresh.PicturePosition(), 1);
  EXPECT_FALSE(fresh.Pushed());
  EXPECT_FALSE(fresh.NeedsSceneCapture());
  std::vector<BoundsRect> bounds;
  EXPECT_FALSE(fresh.GetBounds(bounds));
  EXPECT_TRUE(bounds.empty());
  EXPECT_EQ(fresh.SpareLightQueryA(1, 2), 0);
  EXPECT_TRUE(fresh.SpareLightFlagB());
  EXPECT_EQ(fresh.GetTargetWidth(), 0u);
}

// The quad is in picture units, not screen pixels: corners run from 0 to 1000 whatever the output
// size, and the view and world matrices do the fitting. Strip order is left bottom, left top,
// right bottom, right top, with y growing downwards like v.
TEST_F(LayerFixture, PictureQuadCoversThePicture) {
  const ImageQuad& quad = layer.GetScreenQuad();
  EXPECT_EQ(layer.GetTargetWidth(), 1000u);
  EXPECT_EQ(layer.GetTargetHeight(), 1000u);
  device.ClearRecords();
  layer.RenderBackground(false);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_EQ(d.state.fvf, 0x102u);
  EXPECT_EQ(d.stride, 20u);
  EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleStrip);
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_EQ(d.state.textures[0], picture);
  EXPECT_EQ(d.state.Transform(gfx::TransformState::View), context.View());
  EXPECT_EQ(d.state.Transform(gfx::TransformState::World), context.GetWorldMatrix(quad.world));
  auto v = d.Vertices<DX_V::PT>();
  ASSERT_EQ(v.size(), 4u);
  const float expected[4][4] = {{0, 1000, 0, 1}, {0, 0, 0, 0}, {1000, 1000, 1, 1}, {1000, 0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[size_t(i)].x, expected[i][0]);
    EXPECT_EQ(v[size_t(i)].y, expected[i][1]);
    EXPECT_EQ(v[size_t(i)].u, expected[i][2]);
    EXPECT_EQ(v[size_t(i)].v, expected[i][3]);
  }
  // The per-monitor pass does not clear.
  auto clears = [&] {
    // Recorded calls are text, and rfind with position 0 is a prefix test, so this counts the
    // calls that begin with "Clear(".
    int n = 0;
    for (auto& c : device.Calls()) n += c.rfind("Clear(", 0) == 0;
    return n;
  };
  int before = clears();
  layer.RenderBackground(true);
  EXPECT_EQ(clears(), before);
  layer.RenderBackground(false);
  EXPECT_EQ(clears(), before + 1);
}

// A 1000x1000 picture in 1920x1080 is scaled by 1.08 to 1080x1080, leaving (1920 - 1080) / 2 = 420
// on each side, so it spans 420 to 1500. A half-size view publishes scales of 2 and the same quad:
// 210 in that view times 2 is again 420.
TEST_F(LayerFixture, PublishedQuadIsTheLetterboxedFitWhateverThePosition) {
  SceneSettings& settings = ZQ_DocResManager::GetSceneSettings();
  for (int32_t mode : {kPictureStretch, kPictureFit, kPictureFill}) {
    for (float scale : {1.0f, 0.5f}) {
      layer.SetPicturePosition(mode);
      layer.SetViewRect(Rect(1920 * scale, 1080 * scale));
      EXPECT_EQ(context.GetPicturePosition(), mode);
      EXPECT_EQ(settings.xScale, 1 / scale);
      EXPECT_EQ(settings.yScale, 1 / scale);
      const QuadVertexSet& q = settings.pictureQuad;
      EXPECT_EQ(q[0].x, 420) << mode;
      EXPECT_EQ(q[0].y, 1080) << mode;
      EXPECT_EQ(q[1].x, 420) << mode;
      EXPECT_EQ(q[1].y, 0) << mode;
      EXPECT_EQ(q[2].x, 1500) << mode;
      EXPECT_EQ(q[3].y, 0) << mode;
      EXPECT_EQ(settings.sceneWidth, 1000);
      EXPECT_EQ(settings.sceneHeight, 1000);
    }
  }
}

// Both the picture size and the view size are zero here, and a fit that divided by either would
// publish infinities or NaN to the readers of the scene settings.
TEST_F(LayerFixture, EmptyPictureAndViewStayFinite) {
  layer.SetImage(TextureInfo{});
  layer.SetViewRect(Rect(0, 0));
  const SceneSettings& settings = ZQ_DocResManager::GetSceneSettings();
  for (const auto& c : settings.pictureQuad.corners) {
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
  }
}

// Objects that need the background share one capture through two targets. While further users
// remain, the current target becomes the snapshot and drawing moves to the other one. The last
// user closes the capture, and what was captured is copied to the back buffer before it draws.
TEST_F(LayerFixture, TwoBackgroundUsersShareTheCapture) {
  std::vector<std::string> order;
  ProbeObj* first = Add(true, 100, &order, "first");
  ProbeObj* last = Add(true, 100, &order, "last");  // drawn first
  RenderTargetPair& pair = layer.CaptureTargets();
  ASSERT_TRUE(pair.Target(0) && pair.Target(1));
  EXPECT_EQ(pair.Width(), 960);

  layer.BeginSceneCapture();
  EXPECT_EQ(device.GetRenderTarget(0)->GetTexture(), pair.Target(0));
  EXPECT_EQ(context.GetPicturePosition(), kPictureCapture);
  layer.RenderBackground(false);
  device.ClearRecords();
  // The second argument is the number of background users still to come. It decides which of them
  // gets a snapshot and which one ends the capture, so it has to agree with the list.
  layer.RenderObjects(objects, 2);

  EXPECT_EQ(order, (std::vector<std::string>{"last", "first"}));
  // The first user gets a snapshot; the capture goes on in the other target.
  EXPECT_EQ(last->background, pair.Target(0));
  EXPECT_EQ(last->target->GetTexture(), pair.Target(1));
  // The second ends the capture and draws on the back buffer, over the
  // captured picture.
  EXPECT_EQ(first->background, pair.Target(1));
  EXPECT_EQ(first->target, device.GetBackBuffer());
  // Each recorded draw keeps the texture and target in force at that moment, so a single draw
  // reading target 1 and writing to the back buffer proves the copy.
  bool copied = false;
  for (const auto& d : device.Draws())
    copied |= d.state.textures[0] == pair.Target(1) && d.state.renderTarget == device.GetBackBuffer();
  EXPECT_TRUE(copied);
  EXPECT_FALSE(layer.Capturing());
  EXPECT_EQ(ViewRectStack::Size(), 0u);
  EXPECT_EQ(context.GetPicturePosition(), kPictureFit);
  EXPECT_EQ(layer.ViewRect(), Rect(1920, 1080));
  // After the pass the background is the picture again.
  EXPECT_EQ(layer.GetBackgroundTexture(), picture);
}

// The count passed in includes a user whose Draw never runs. If closing the capture were left to
// that object, the slide would stay in the off-screen target, so RenderObjects has to finish it on
// its own.
TEST_F(LayerFixture, ADisabledBackgroundUserDoesNotLeaveTheCaptureOpen) {
  ProbeObj* user = Add(true);
  Add(false);
  user->SetEnabled(false);
  layer.BeginSceneCapture();
  layer.RenderBackground(false);
  device.ClearRecords();
  layer.RenderObjects(objects, 1);
  EXPECT_EQ(user->draws, 0);
  EXPECT_FALSE(layer.Capturing());
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
  EXPECT_EQ(ViewRectStack::Size(), 0u);
  EXPECT_EQ(context.GetPicturePosition(), kPictureFit);
  // What was captured reaches the back buffer.
  bool copied = false;
  for (const auto& d : device.Draws())
    copied |= d.state.textures[0] == layer.CaptureTargets().Current() &&
              d.state.renderTarget == device.GetBackBuffer();
  EXPECT_TRUE(copied);
}

// A layer that post-processes the whole slide.
class PostLayer : public ZQ_2D_Light {
 public:
  // Makes the layer itself one more user of the capture, to be counted along with the objects that
  // need the background.
  bool NeedsSceneCapture() const override { return true; }
  // The capture is ended before the base class runs, because the base method closes one that is
  // still open and the captured texture would not reach this layer.
  void RenderForeground(bool perMonitor) override {
    captured = EndSceneCapture(false);
    ZQ_2D_Light::RenderForeground(perMonitor);
  }
  TextureRef captured;
};

// The count of 2 is one object plus the layer. The object therefore takes target 0 as its
// snapshot, the capture continues in target 1, and that is the texture the foreground step
// receives.
TEST_F(LayerFixture, APostProcessingLayerIsTheLastUserOfItsCapture) {
  PostLayer post;
  post.OnResetDevice();
  post.GetScreenQuad().CreateQuad();
  post.SetImage(Picture(picture, 1000, 1000));
  post.SetViewRect(Rect(1920, 1080));
  ProbeObj* user = Add(true);
  post.BeginSceneCapture();
  post.RenderBackground(false);
  post.RenderObjects(objects, 2);
  // The object got a copy; the capture goes on for the layer.
  EXPECT_EQ(user->background, post.CaptureTargets().Target(0));
  EXPECT_TRUE(post.Capturing());
  post.RenderForeground(false);
  EXPECT_FALSE(post.Capturing());
  EXPECT_EQ(post.captured, post.CaptureTargets().Target(1));
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
  EXPECT_EQ(ViewRectStack::Size(), 0u);
}

// RenderObjects is left out on purpose here, so the foreground step is the one remaining place
// that can give the back buffer its turn again.
TEST_F(LayerFixture, ForegroundEndsACaptureStillOpen) {
  layer.BeginSceneCapture();
  layer.RenderBackground(false);
  layer.RenderForeground(false);
  EXPECT_FALSE(layer.Capturing());
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
}

// A view rectangle set during a capture must not replace the capture's own, or the objects would
// be laid out for 1920x1080 in a 960x540 target. The output view is back once the capture ends.
TEST_F(LayerFixture, TheCaptureKeepsItsViewUntilItEnds) {
  layer.BeginSceneCapture();
  const QuadVertexSet captureRect = Rect(960, 540);
  EXPECT_EQ(layer.ViewRect(), captureRect);
  layer.SetViewRect(Rect(1920, 1080));
  EXPECT_EQ(layer.ViewRect(), captureRect);
  EXPECT_EQ(context.GetPicturePosition(), kPictureCapture);
  EXPECT_EQ(context.TargetWidth(), 960);
  // An object's own target inside the capture comes back to the capture.
  layer.PushRenderTarget(64, 64, kPictureCapture);
  layer.PopRenderTarget();
  EXPECT_EQ(layer.ViewRect(), captureRect);
  // Pushed covers targets pushed by objects, not the capture, which is still open at this point.
  EXPECT_FALSE(layer.Pushed());
  layer.EndSceneCapture(false);
  EXPECT_EQ(layer.ViewRect(), Rect(1920, 1080));
}

// The layer's destructor has to undo an open capture: otherwise the device would go on drawing to
// a target that belongs to a dead layer, and the static view stack would keep its entry.
TEST_F(LayerFixture, ALayerGoneMidCaptureGivesTheTargetBack) {
  {
    ZQ_2D_Light other;
    other.OnResetDevice();
    other.BeginSceneCapture();
    ASSERT_TRUE(other.Capturing());
    EXPECT_NE(device.GetRenderTarget(0), device.GetBackBuffer());
  }
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
  EXPECT_EQ(ViewRectStack::Size(), 0u);
}

// With no capture open the user count has no effect; the object gets the plain picture and draws
// on the back buffer.
TEST_F(LayerFixture, ObjectsWithoutACaptureGetThePicture) {
  ProbeObj* user = Add(true);
  int32_t users = 1;
  layer.RenderObjects(objects, users);
  EXPECT_EQ(user->background, picture);
  EXPECT_EQ(user->target, device.GetBackBuffer());
}

// Beginning a capture without targets does nothing and pushes no view, so a caller can run the
// same frame sequence whether or not the targets could be made.
TEST_F(LayerFixture, NoCaptureTargetsDrawStraightToTheOutput) {
  layer.OnLostDevice();
  SetCaptureSizeRequest({});
  layer.BeginSceneCapture();
  EXPECT_FALSE(layer.Capturing());
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
  EXPECT_EQ(ViewRectStack::Size(), 0u);
}

TEST_F(LayerFixture, EndSceneCaptureClearsWhenAsked) {
  layer.BeginSceneCapture();
  // Records are dropped after the capture begins, so a clear found below can only come from ending
  // it.
  device.ClearRecords();
  TextureRef captured = layer.EndSceneCapture(true);
  EXPECT_EQ(captured, layer.CaptureTargets().Current());
  ASSERT_FALSE(device.Calls().empty());
  bool cleared = false;
  for (auto& c : device.Calls()) cleared |= c.rfind("Clear(", 0) == 0;
  EXPECT_TRUE(cleared);
}

// The shift is the camera offset times 100 / depth - 1. Depth 50 gives a factor of 1 and a shift
// of (100, 50); depth 200 gives -0.5 and (-50, -25). Depth 100 stays still, and depth 0 is treated
// as no shift instead of dividing by zero.
TEST_F(LayerFixture, ParallaxByDepthWhileTheCameraRuns) {
  layer.Camera().GetMode().SetValue(ZQM_Camera::kRandom);
  layer.SetCameraRunning(true);
  // Set after the camera is started, because starting it gives the context a view of its own. The
  // offset is the picture's centre (500, 500) minus (400, 450).
  context.SetCameraView(1000, 1000, {400, 450}, 1.2f, true);  // offset (100, 50)
  const struct {
    unsigned depth;
    float k;
  } cases[] = {{100, 0}, {50, 1}, {200, -0.5f}, {0, 0}};
  std::vector<ProbeObj*> probes;
  for (const auto& c : cases) probes.push_back(Add(false, c.depth));
  layer.RenderObjects(objects, 0);
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(probes[i]->parallax, math::Translation(cases[i].k * 100, cases[i].k * 50, 0)) << cases[i].depth;
  }
}

// Each push saves the view rectangle and picture position, and each pop restores them, last in,
// first out. The inner pop must therefore return to 256x256 with the capture position, not
// straight to the output view.
TEST_F(LayerFixture, PushedTargetsNestAndComeBackInOrder) {
  layer.PushRenderTarget(256, 256, kPictureCapture);
  EXPECT_TRUE(layer.Pushed());
  EXPECT_EQ(layer.ViewRect(), Rect(256, 256));
  EXPECT_EQ(context.GetPicturePosition(), kPictureCapture);
  layer.PushRenderTarget(128, 64, kPictureStretch);
  EXPECT_EQ(context.TargetWidth(), 128);
  // While pushed, a new view rectangle is not taken.
  layer.SetViewRect(Rect(10, 10));
  EXPECT_EQ(layer.ViewRect(), Rect(128, 64));

  layer.PopRenderTarget();
  EXPECT_TRUE(layer.Pushed());
  EXPECT_EQ(layer.ViewRect(), Rect(256, 256));
  EXPECT_EQ(context.GetPicturePosition(), kPictureCapture);
  layer.PopRenderTarget();
  EXPECT_FALSE(layer.Pushed());
  EXPECT_EQ(layer.ViewRect(), Rect(1920, 1080));
  EXPECT_EQ(context.GetPicturePosition(), kPictureFit);
  EXPECT_EQ(context.TargetWidth(), 1920);
  // A pop with nothing pushed keeps the view.
  layer.PopRenderTarget();
  EXPECT_EQ(layer.ViewRect(), Rect(1920, 1080));
  EXPECT_EQ(ViewRectStack::Size(), 0u);
}

// SetCameraRunning returns the previous state, hence false and then true. The visible width is the
// picture width over the zoom: 1000 / 1.2 is about 833, and it is 1000 again once the camera has
// stopped and an update has run.
TEST_F(LayerFixture, CameraRunningSwitch) {
  layer.Camera().GetMode().SetValue(ZQM_Camera::kRandom);
  EXPECT_FALSE(layer.SetCameraRunning(true));
  EXPECT_TRUE(layer.IsCameraRunning());
  // Zoom 1.2 shows less of the picture.
  EXPECT_NEAR(context.VisibleWidth(), 833, 0.5);
  for (int i = 1; i < 20; ++i) layer.Update(0.1f * float(i));
  EXPECT_TRUE(context.CameraRunning());
  EXPECT_TRUE(layer.SetCameraRunning(false));
  layer.Update(3.0f);
  EXPECT_FALSE(context.CameraRunning());
  EXPECT_EQ(context.VisibleWidth(), 1000);
}

TEST_F(LayerFixture, ResetDeviceSetsTheFixedStates) {
  // Turned on beforehand so that the check below proves the reset writes the state and does not
  // merely find a default.
  device.SetRenderState(gfx::RenderState::ZEnable, true);
  layer.OnResetDevice();
  using gfx::TextureStageState;
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ZEnable), 0u);
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ZWriteEnable), 0u);
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::Lighting), 0u);
  EXPECT_EQ(device.GetSamplerState(0, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Mirror));
  EXPECT_EQ(device.GetSamplerState(0, gfx::SamplerState::MinFilter), uint32_t(gfx::TextureFilter::Linear));
  EXPECT_EQ(device.GetTextureStageState(1, TextureStageState::TexCoordIndex), 1u);
  EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::ColorArg2), uint32_t(gfx::TextureArg::Diffuse));
  EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(device.GetTextureStageState(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
  // The capture targets are made at the capture size.
  EXPECT_EQ(layer.CaptureTargets().Height(), 540);
  // Losing the device must drop the capture targets and the picture alike, so that the layer holds
  // no texture of the lost device.
  layer.OnLostDevice();
  EXPECT_FALSE(layer.CaptureTargets().Current());
  EXPECT_FALSE(layer.GetBackgroundTexture());
}

// The layer charges its targets to the budget of the current document manager, so the manager has
// to be installed before OnResetDevice. Losing the device returns the whole charge.
TEST_F(LayerFixture, CaptureTargetsCountInTheDocumentsBudget) {
  ZQ_DocResManager manager;
  ScopedDocResManager current{&manager};
  gfx::PictureBudget& budget = *manager.Budget();
  ZQ_2D_Light charged;
  charged.OnResetDevice();
  ASSERT_TRUE(charged.CaptureTargets().Current());
  EXPECT_EQ(budget.Used(), RenderTargetPair::PairBytes(960, 540));
  charged.OnLostDevice();
  EXPECT_EQ(budget.Used(), 0u);

  // Without room the slide is drawn straight to the output, never black.
  gfx::PictureBudget::Charge pictures = budget.Reserve(budget.Limit() - RenderTargetPair::PairBytes(960, 540) + 1);
  ASSERT_TRUE(pictures);
  charged.OnResetDevice();
  EXPECT_FALSE(charged.CaptureTargets().Current());
  charged.BeginSceneCapture();
  EXPECT_FALSE(charged.Capturing());
  EXPECT_EQ(charged.EndSceneCapture(false), nullptr);
}

// Drawn, it asks the frame to be given up.
class StoppingObj final : public ProbeObj {
 public:
  // Takes no background and writes no log. The stop object is borrowed and must outlive it.
  explicit StoppingObj(FrameStop& stop) : ProbeObj(false, 100, nullptr, {}), stop_(stop) {}
  void Draw(ZQ_ABRender& layer) override {
    ProbeObj::Draw(layer);
    stop_.RequestStop();
  }

 private:
  FrameStop& stop_;
};

// The stop is noticed between objects: the one that asked for it has drawn, and the next is
// skipped. The skipped one is the background user that would have ended the capture, so the pass
// must end it on this path too.
TEST_F(LayerFixture, AFrameGivenUpDrawsNoMoreObjectsAndEndsItsCapture) {
  FrameStop stop;
  ProbeObj* user = Add(true);
  auto stopping = std::make_unique<StoppingObj>(stop);
  StoppingObj* first = stopping.get();
  objects.emplace_back(std::move(stopping));  // drawn first
  layer.BeginSceneCapture();
  ASSERT_TRUE(layer.Capturing());
  {
    ScopedFrameStop installed(&stop);
    layer.RenderObjects(objects, 1);
  }
  EXPECT_EQ(first->draws, 1);
  EXPECT_EQ(user->draws, 0);
  EXPECT_FALSE(layer.Capturing()) << "the device has its target back";
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
}

// A null quad is allowed and draws nothing. The recorded state shows alpha taken from the vertex
// colour during the draw, while the device afterwards is back on texture alpha; without that
// restore, later textured draws would use the wrong alpha source.
TEST_F(LayerFixture, FadeAndVertexColourQuads) {
  device.ClearRecords();
  layer.DrawFadeQuad(nullptr);
  EXPECT_TRUE(device.Draws().empty());
  ScreenColorQuad fade;
  ASSERT_TRUE(BuildColorQuad(fade, Rect(1920, 1080), 0x80000000));
  layer.DrawFadeQuad(&fade);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].state.fvf, 0x44u);
  EXPECT_EQ(device.Draws()[0].stride, 20u);
  EXPECT_EQ(device.Draws()[0].state.Render(gfx::RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(device.Draws()[0].state.Stage(0, gfx::TextureStageState::AlphaArg1), uint32_t(gfx::TextureArg::Diffuse));
  EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::AlphaArg1), uint32_t(gfx::TextureArg::Texture));
}

// As with the fade, the recorded draw has the temporary state, here texture alpha multiplied in,
// and the device must be back on its usual SelectArg1 afterwards.
TEST_F(LayerFixture, OverlayQuadOverEverything) {
  ScreenQuad overlay;
  overlay.SetTexture(picture, Rect(100, 100));
  device.ClearRecords();
  layer.DrawOverlayQuad(overlay);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_EQ(d.state.fvf, 0x144u);
  EXPECT_EQ(d.stride, 28u);
  EXPECT_EQ(d.state.textures[0], picture);
  EXPECT_EQ(d.state.Render(gfx::RenderState::ZEnable), 0u);
  EXPECT_EQ(d.state.Stage(0, gfx::TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
  EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::SelectArg1));
}

// --- records -------------------------------------------------------------------

Bytes& Link(Bytes& b, const std::u16string& name, int64_t id) {
  return b.Str(name).U32(uint32_t(uint64_t(id))).U32(uint32_t(uint64_t(id) >> 32));
}

// Registration has to come first, since the reader creates the layer from the class name in the
// record. No bytes may be left over: a reader that took too few would start the next record in the
// wrong place.
TEST_F(LayerFixture, RecordRoundTripThroughTheLayerRegistry) {
  RegisterSceneClasses();
  ZQ_2D_Light saved;
  saved.ImageLink().SetKey({u"slides.dll", 77});
  saved.Camera().GetMode().SetValue(2);
  saved.Camera().Zoom().SetValue(140);
  saved.Camera().Path().AppendPoint(DX_SmartPnt({5, 6, 0}), nullptr);
  RoundTrip rt;
  ASSERT_TRUE(saved.Save(rt.writer));
  std::unique_ptr<ZQ_2D_Light> read = rt.Reader().Read2DLight();
  ASSERT_TRUE(read);
  EXPECT_EQ(rt.Left(), 0u);
  EXPECT_EQ(read->ImageLink().Key(), saved.ImageLink().Key());
  EXPECT_EQ(read->Camera().GetMode().Value(), 2);
  EXPECT_FLOAT_EQ(read->Camera().Zoom().Result(), 1.4f);
  ASSERT_EQ(read->Camera().Path().GetPointCount(), 1);
  EXPECT_EQ(read->Camera().Path().GetPoint(0)->Position().x, 5);
}

// Compares bytes, not values read back, because a mistake made in the same way by writer and
// reader would pass a round trip and still break files already saved.
TEST_F(LayerFixture, WrittenRecordMatchesTheFixture) {
  ZQ_2D_Light saved;
  saved.ImageLink().SetKey({u"a.dll", 5});
  saved.Camera().GetMode().SetValue(1);
  saved.Camera().ViewWidth().SetValue(8);
  saved.Camera().ViewHeight().SetValue(6);
  DX_CamPathPnt* p = saved.Camera().Path().AppendPoint(DX_SmartPnt({1, 2, 3}), nullptr);
  p->TravelTime().Assign(0.5f);
  p->Zoom().Assign(120);
  Bytes b;
  b.Header(u"ZQ_2D_Light", 3);
  Link(b, u"a.dll", 5);
  b.Header(u"ZQM_Camera", 3).I32(1).U32(8).U32(6).U32(1);
  b.I32(1).F32(1).F32(2).F32(3).F32(0.5f).U32(120);
  b.U32(120).U32(50);
  Link(b, u"common_res.dll", 6);
  RoundTrip rt;
  ASSERT_TRUE(saved.Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

// Version 1 holds nothing beyond its header, version 2 adds the image link and version 3 the
// camera. Whatever a version lacks keeps its default, such as image id 5 and camera mode 0.
TEST_F(LayerFixture, RecordVersionsFromFixtures) {
  RegisterSceneClasses();
  {
    Bytes b;
    b.Header(u"ZQ_2D_Light", 1);
    FixtureReader r(b);
    auto l = r.ar.Read2DLight();
    EXPECT_EQ(l->ImageLink().Id(), 5);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
  }
  {
    Bytes b;
    b.Header(u"ZQ_2D_Light", 2);
    Link(b, u"c:\\pictures\\sea.jpg", 1234567890123);
    FixtureReader r(b);
    auto l = r.ar.Read2DLight();
    EXPECT_EQ(l->ImageLink().Name(), u"c:\\pictures\\sea.jpg");
    EXPECT_EQ(l->ImageLink().Id(), 1234567890123);
    EXPECT_EQ(l->Camera().GetMode().Value(), 0);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
  }
  {
    Bytes b;
    b.Header(u"ZQ_2D_Light", 3);
    Link(b, u"common_res.dll", 12);
    // The camera carries its own version, separate from the layer's. Its version 2 has no view
    // size or path; 110 is read as zoom 1.1 and 100 as speed 2.0.
    b.Header(u"ZQM_Camera", 2).I32(1).U32(110).U32(100);
    Link(b, u"common_res.dll", 6);
    FixtureReader r(b);
    auto l = r.ar.Read2DLight();
    EXPECT_EQ(l->ImageLink().Id(), 12);
    EXPECT_EQ(l->Camera().GetMode().Value(), 1);
    EXPECT_FLOAT_EQ(l->Camera().Zoom().Result(), 1.1f);
    EXPECT_FLOAT_EQ(l->Camera().Speed().Result(), 2.0f);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
  }
  {
    // A record cut short must throw and not return a layer with a default camera; an unknown class
    // name in the next case throws as well.
    Bytes b;
    b.Header(u"ZQ_2D_Light", 3);
    Link(b, u"common_res.dll", 12);  // the camera is missing
    FixtureReader r(b);
    EXPECT_THROW(r.ar.Read2DLight(), ZQ_Error);
  }
  {
    Bytes b;
    b.Header(u"ZQ_NoSuchLight", 1);
    FixtureReader r(b);
    EXPECT_THROW(r.ar.Read2DLight(), ZQ_Error);
  }
}

TEST_F(LayerFixture, AChangedImageLinkReloadsThePicture) {
  // A non-zero width is set first, so the 0 checked at the end shows that the reload really wrote
  // it.
  layer.Camera().ViewWidth().Assign(5);
  layer.ImageLink().SetKey({u"nothing.dll", 1});
  layer.ImageLink().NotifyChanged(nullptr);
  // No document is open, so the picture is empty; the view size follows it.
  EXPECT_EQ(layer.GetTargetWidth(), 0u);
  EXPECT_EQ(layer.Camera().ViewWidth().Value(), 0u);
}

// --- pixels --------------------------------------------------------------------

struct PixelCase {
  int32_t mode;
  // Chooses between drawing straight to the output and going through the capture targets; both
  // ways must give the same pixels.
  bool capture;
};

class LayerPixels : public ::testing::TestWithParam<PixelCase> {};

// The square picture fits as 108x108, from (192 - 108) / 2 = 42 up to but not including 150. The
// samples at 41, 42, 149 and 150 sit on either side of both edges, so a shift of one pixel fails.
// In the other modes the picture covers the whole target.
TEST_P(LayerPixels, GreenPictureOnA192x108Target) {
  ScopedSceneSettings settings;
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(192, 108, &error);
  ASSERT_TRUE(device) << error;
  ScopedCurrentDevice scoped(device.get());
  RenderContext context;
  ScopedRenderContext slot(&context);
  ViewRectStack::Clear();
  // The capture is as large as the output, so copying it back is one to one and the picture's
  // edges stay on the same pixels.
  SetCaptureSizeRequest({192, 108, 1});
  {
    ZQ_2D_Light layer;
    layer.OnResetDevice();
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(SolidTexture(*device, 0xFF00FF00), 1000, 1000));
    context.ClearBorderQuads();
    layer.SetViewRect(Rect(192, 108));
    layer.SetPicturePosition(GetParam().mode);

    std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
    objects.emplace_back(std::make_unique<ProbeObj>(GetParam().capture, 100, nullptr, ""));
    // The frame order is capture, background, objects, foreground. The capture has to open before
    // the background is drawn, or the picture would be missing from what the object receives.
    if (GetParam().capture) layer.BeginSceneCapture();
    layer.RenderBackground(false);
    layer.RenderObjects(objects, GetParam().capture ? 1 : 0);
    layer.RenderForeground(false);

    gfx::Pixels px = device->ReadPixels(*device->GetBackBuffer());
    ASSERT_EQ(px.width, 192u);
    const bool bars = GetParam().mode == kPictureFit;
    for (uint32_t y : {0u, 54u, 107u}) {
      for (uint32_t x : {0u, 41u, 42u, 100u, 149u, 150u, 191u}) {
        const bool inside = !bars || (x >= 42 && x < 150);
        // Alpha is masked off, so only the colour channels are compared.
        const gfx::Color c = px.At(x, y) & 0x00FFFFFF;
        EXPECT_EQ(c, inside ? 0x0000FF00u : 0u) << "mode " << GetParam().mode << " at " << x << "," << y;
      }
    }
  }
  SetCaptureSizeRequest({});
}

INSTANTIATE_TEST_SUITE_P(Modes, LayerPixels,
                         ::testing::Values(PixelCase{kPictureFit, false}, PixelCase{kPictureFill, false},
                                           PixelCase{kPictureStretch, false}, PixelCase{kPictureFit, true},
                                           PixelCase{kPictureFill, true}));

}  // namespace
