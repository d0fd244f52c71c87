// Render context and view state: picture fitting, projection and view,
// zoom, camera and parallax matrices, border bands, the per-thread slot.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/recording_device.h"
#include "scene/objects/scene_object.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"

namespace {

// The point is placed at z 0, so these checks see how a matrix maps the flat picture plane and
// nothing of its depth scaling.
math::Vec3 Apply(const math::Matrix& m, float x, float y) { return math::TransformCoord({x, y, 0.0f}, m); }

// One NaN or infinity in any element is enough to fail, which is how a division by a zero size or
// zoom shows up.
bool Finite(const math::Matrix& m) {
  for (auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// The tolerance is absolute and applies to each element, so translations in the hundreds get no
// more slack than scale factors near 1.
bool Near(const math::Matrix& a, const math::Matrix& b, float tol = 1e-3f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > tol) return false;
  return true;
}

TEST(PicturePositionRect, FitsFillsAndStretchesASquarePictureOnAWideTarget) {
  // Fit scales the 1000 square by 1080 / 1000 = 1.08, leaving (1920 - 1080) / 2 = 420 at each
  // side. Fill scales by 1.92, so y starts at (1080 - 1920) / 2 = -420. The unknown mode 7 has to
  // give the whole target, as Stretch does.
  const struct {
    int32_t mode;
    PictureRect expected;
  } cases[] = {
      {kPictureFit, {420, 0, 1080, 1080}},
      {kPictureFill, {0, -420, 1920, 1920}},
      {kPictureStretch, {0, 0, 1920, 1080}},
      {kPictureCapture, {0, 0, 1920, 1080}},
      {7, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputePicturePositionRect(1000, 1000, 1920, 1080, c.mode), c.expected) << "mode " << c.mode;
  }
}

TEST(PicturePositionRect, TallAndEqualAspects) {
  // A wide picture on a square target: bars top and bottom for Fit.
  EXPECT_EQ(ComputePicturePositionRect(2000, 1000, 1000, 1000, kPictureFit), (PictureRect{0, 250, 1000, 500}));
  // Fill takes the larger scale, 1000 / 1000 = 1, so the picture keeps its 2000 width and starts
  // at (1000 - 2000) / 2 = -500.
  EXPECT_EQ(ComputePicturePositionRect(2000, 1000, 1000, 1000, kPictureFill), (PictureRect{-500, 0, 2000, 1000}));
  // Same aspect: the second branch, the whole target.
  EXPECT_EQ(ComputePicturePositionRect(960, 540, 1920, 1080, kPictureFit), (PictureRect{0, 0, 1920, 1080}));
  // Both axes scale by 2 here, so Fit and Fill must agree and leave neither bars nor overhang.
  EXPECT_EQ(ComputePicturePositionRect(960, 540, 1920, 1080, kPictureFill), (PictureRect{0, 0, 1920, 1080}));
}

TEST(PicturePositionRect, ZeroSizesGiveFiniteRectangles) {
  // An empty picture has no aspect ratio, 0 / 0. No particular rectangle is demanded, only numbers
  // that later matrix code can work with.
  for (int32_t mode : {0, 1, 2}) {
    PictureRect r = ComputePicturePositionRect(0, 0, 1920, 1080, mode);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height));
  }
}

// Members are built from top to bottom and destroyed in reverse, so each scoped member goes before
// the device or context it points to. Keep this order when adding members.
class RenderContextTest : public ::testing::Test {
 protected:
  gfx::RecordingDevice device{1920, 1080};
  ScopedCurrentDevice scoped{&device};
  RenderContext context;
  ScopedRenderContext slot{&context};
};

TEST_F(RenderContextTest, SetupViewMapsThePictureOntoTheFittedRectangle) {
  const struct {
    int32_t mode;
    float x0, y0, x1, y1;  // where the picture's corners land
  } cases[] = {
      {kPictureFit, 420, 0, 1500, 1080},
      {kPictureFill, 0, -420, 1920, 1500},
      {kPictureStretch, 0, 0, 1920, 1080},
  };
  // The same context is set up again for each mode, so every SetupView call must fully replace the
  // view left by the one before.
  for (const auto& c : cases) {
    context.SetupView(0, 0, 1920, 1080, 1000, 1000, 1000, 1000, c.mode, false);
    // Two opposite corners pin down both scale and translation. For Fit, x 1000 lands at 420 +
    // 1000 * 1.08 = 1500.
    math::Vec3 a = Apply(context.View(), 0, 0), b = Apply(context.View(), 1000, 1000);
    EXPECT_NEAR(a.x, c.x0, 1e-2) << c.mode;
    EXPECT_NEAR(a.y, c.y0, 1e-2) << c.mode;
    EXPECT_NEAR(b.x, c.x1, 1e-2) << c.mode;
    EXPECT_NEAR(b.y, c.y1, 1e-2) << c.mode;
    EXPECT_EQ(context.GetPicturePosition(), c.mode);
  }
  // The projection covers the render target in pixels, y down.
  math::Vec3 tl = Apply(context.Projection(), 0, 0), br = Apply(context.Projection(), 1920, 1080);
  EXPECT_NEAR(tl.x, -1, 1e-5);
  EXPECT_NEAR(tl.y, 1, 1e-5);
  EXPECT_NEAR(br.x, 1, 1e-5);
  EXPECT_NEAR(br.y, -1, 1e-5);
}

TEST_F(RenderContextTest, ViewRectangleOffsetAndRightClip) {
  // A view rectangle that starts at x 1920 (a second monitor).
  context.SetupView(1920, 0, 3840, 1080, 1000, 1000, 1000, 1000, kPictureFit, false);
  // View keeps the rectangle's origin in the result, 1920 + 420 = 2340, while ViewInTarget leaves
  // it out and gives 420.
  EXPECT_NEAR(Apply(context.View(), 0, 0).x, 1920 + 420, 1e-2);
  EXPECT_NEAR(Apply(context.ViewInTarget(), 0, 0).x, 420, 1e-2);
  // The clip position is in picture units. From the picture's left edge to the right edge of the
  // target there are 1500 pixels, and 1500 / 1.08 is about 1388.9, which lies beyond the picture's
  // own width of 1000.
  EXPECT_NEAR(context.RightClipX(), (1920 - 420) * (1000.0f / 1080.0f), 1e-2);
  EXPECT_TRUE(Near(context.View() * context.InverseView(), math::Matrix::Identity()));
  // 1920 is both the rectangle's width, 3840 - 1920, and the width of the device, so this check
  // does not tell the two apart.
  EXPECT_EQ(context.TargetWidth(), 1920);
  EXPECT_EQ(context.ImageWidth(), 1000);
}

TEST_F(RenderContextTest, ProjectionFollowsTheCurrentRenderTarget) {
  auto target = device.CreateTexture(256, 128, 1, gfx::UsageRenderTarget, gfx::Format::A8R8G8B8);
  // The target must be bound before SetupView. With the 1920 wide back buffer as the basis, x 256
  // would come out near -0.73 instead of 1.
  device.SetRenderTarget(0, target->GetSurfaceLevel(0));
  context.SetupView(0, 0, 256, 128, 1000, 1000, 1000, 1000, kPictureCapture, false);
  EXPECT_NEAR(Apply(context.Projection(), 256, 128).x, 1, 1e-5);
  EXPECT_NEAR(Apply(context.Projection(), 256, 128).y, -1, 1e-5);
  // The back buffer is bound again before the local texture goes out of scope.
  device.SetRenderTarget(0, device.GetBackBuffer());
}

TEST_F(RenderContextTest, WorldMatrixWithCameraZoomAndParallax) {
  context.SetupView(0, 0, 1920, 1080, 1000, 1000, 1000, 1000, kPictureFit, false);
  const math::Matrix object = math::Translation(10, 20, 0);
  const math::Matrix parallax = math::Translation(5, 7, 0);
  // Parallax and zoom are set once and stay in force for the cases below, which differ in the
  // camera's settings and the picture mode.
  context.SetParallax(parallax);
  context.SetZoomPan(2.0f, 0.0f, 0.0f);

  // Camera not running: zoom only, parallax has no effect.
  context.SetCameraView(1000, 1000, {400, 500}, 1.0f, false);
  EXPECT_TRUE(Near(context.GetWorldMatrix(object), object * context.ZoomMatrix()));

  // Running: camera, then parallax.
  context.SetCameraView(1000, 1000, {400, 500}, 1.5f, true);
  // Matrices apply from left to right, so the object is placed first, then moved by the camera,
  // then by parallax. The zoom of 2 is still set but takes no part while the camera runs.
  EXPECT_TRUE(Near(context.GetWorldMatrix(object), object * context.CameraMatrix() * parallax));
  // The offset is the picture's middle less the camera centre, (500 - 400, 500 - 500) = (100, 0),
  // and the camera zoom of 1.5 does not scale it.
  EXPECT_EQ(context.CameraOffset().x, 100.0f);
  EXPECT_EQ(context.CameraOffset().y, 0.0f);

  // While capturing the object matrix is used as it is.
  context.SetupView(0, 0, 1920, 1080, 1000, 1000, 1000, 1000, kPictureCapture, false);
  // The camera was last set running, yet capture mode lets neither camera, zoom nor parallax into
  // the result.
  EXPECT_EQ(context.GetWorldMatrix(object), object);
}

TEST_F(RenderContextTest, CameraCentresTheTargetAndZoomsAboutTheMiddle) {
  context.SetupView(0, 0, 1920, 1080, 1000, 1000, 1000, 1000, kPictureFit, false);
  context.SetCameraView(1000, 1000, {300, 600}, 2.0f, true);
  // The camera centre goes to the middle of the visible picture.
  math::Vec3 c = Apply(context.CameraMatrix(), 300, 600);
  EXPECT_NEAR(c.x, 500, 1e-3);
  EXPECT_NEAR(c.y, 500, 1e-3);
  math::Vec3 d = Apply(context.CameraMatrix(), 310, 600);
  // A point 10 units right of the camera centre ends up 10 * 2 = 20 units right of the middle.
  EXPECT_NEAR(d.x, 520, 1e-3);
}

TEST_F(RenderContextTest, ZoomPanAboutTheVisibleCentre) {
  // Width and height differ here, so mixing up the two axes would show in the centre (500, 400).
  context.SetupView(0, 0, 1920, 1080, 1000, 800, 1000, 800, kPictureFit, false);
  context.SetZoomPan(2.0f, 0.1f, 0.0f);
  math::Vec3 centre = Apply(context.ZoomMatrix(), 500, 400);
  // The pan is a fraction of the width: 0.1 * 1000 = 100, doubled by the zoom, gives x 700.
  // Panning after the zoom would give 600.
  EXPECT_NEAR(centre.x, 500 + 2 * 100, 1e-3);  // the pan is applied before the zoom
  EXPECT_NEAR(centre.y, 400, 1e-3);
  EXPECT_TRUE(Near(context.ZoomMatrix() * context.InverseZoomMatrix(), math::Matrix::Identity()));
}

TEST_F(RenderContextTest, ZeroZoomsAndSizesStayFinite) {
  // Every size is zero, so each scale that divides by a picture or target size meets its worst
  // case.
  context.SetupView(0, 0, 0, 0, 0, 0, 0, 0, kPictureFit, false);
  context.SetZoomPan(0.0f, 0.0f, 0.0f);
  context.SetCameraView(0, 0, {0, 0}, 0.0f, true);
  // The view state takes its own zoom and pan call, so its zero zoom is set separately from the
  // context's.
  context.GetViewState().SetZoomPan(0.0f, 0.0f, 0.0f);
  // Through a const reference each address below is a pointer to const, and the braced list needs
  // one common element type.
  const RenderContext& c = context;
  for (const math::Matrix* m : {&c.View(), &c.InverseView(), &c.Projection(), &c.ZoomMatrix(), &c.CameraMatrix(),
                                &c.GetViewState().zoomMatrix, &c.GetViewState().quadMatrix,
                                &c.GetViewState().fitMatrix}) {
    EXPECT_TRUE(Finite(*m));
  }
}

TEST_F(RenderContextTest, BorderBandsCoverEverythingOutsideThePicture) {
  // The clear has to come before SetupView, which fills the bands in. The other way round they
  // would be drawn empty.
  context.ClearBorderQuads();
  context.SetupView(0, 0, 1920, 1080, 1000, 800, 1000, 800, kPictureFit, false);
  struct V {
    float x, y;
  };
  // The bands run top, left, bottom, right in picture units, each reaching 1000 past the 1000 by
  // 800 picture: x from -1000 to 2000, y from -1000 to 1800. They overlap at the corners, which
  // does not show because all have the same opaque black.
  const V expected[4][4] = {
      {{2000, -1000}, {2000, 0}, {-1000, -1000}, {-1000, 0}},
      {{-1000, -1000}, {0, -1000}, {-1000, 1800}, {0, 1800}},
      {{-1000, 1800}, {-1000, 800}, {2000, 1800}, {2000, 800}},
      {{2000, 1800}, {1000, 1800}, {2000, -1000}, {1000, -1000}},
  };
  // Records are dropped here so that only the draws of DrawBorderQuads are counted.
  device.ClearRecords();
  context.DrawBorderQuads();
  // This must stop the test on a wrong count, because the loop indexes the four draws directly.
  ASSERT_EQ(device.Draws().size(), 4u);
  for (int q = 0; q < 4; ++q) {
    const gfx::RecordedDraw& d = device.Draws()[size_t(q)];
    EXPECT_EQ(d.state.fvf, 0x42u);
    EXPECT_EQ(d.stride, 16u);
    EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleStrip);
    // A strip of four vertices makes two triangles, which is why each band lists its corners in
    // zigzag order.
    EXPECT_EQ(d.primitiveCount, 2u);
    // The colour comes from the vertices, so a texture still bound to the stage cannot tint the
    // bands.
    EXPECT_EQ(d.state.Stage(0, gfx::TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Diffuse));
    // The bands use the picture's zoom as their world matrix and so stay attached to its edges
    // when it is zoomed.
    EXPECT_EQ(d.state.Transform(gfx::TransformState::World), context.ZoomMatrix());
    auto v = d.Vertices<DX_V::PC>();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[size_t(i)].x, expected[q][i].x) << q << "," << i;
      EXPECT_EQ(v[size_t(i)].y, expected[q][i].y) << q << "," << i;
      EXPECT_EQ(v[size_t(i)].diffuse, 0xFF000000u);
    }
  }
  // After the bands, stage 0 must read from the texture again, or later textured draws would take
  // the vertex colour instead.
  EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Texture));
  EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::AlphaArg1), uint32_t(gfx::TextureArg::Texture));
}

TEST_F(RenderContextTest, ClearedBandsAreEmptyBlackRectangles) {
  // SetupView is not called here, so the bands keep the state that the clear gives them.
  context.ClearBorderQuads();
  device.ClearRecords();
  context.DrawBorderQuads();
  ASSERT_EQ(device.Draws().size(), 4u);
  for (const auto& d : device.Draws())
    for (const auto& v : d.Vertices<DX_V::PC>()) {
      // With every x at 0 a band has no width and covers no pixels, although its draw call is
      // still issued.
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.diffuse, 0xFF000000u);
    }
}

TEST(RenderContextSlotTest, EachThreadSeesItsOwnContext) {
  RenderContext mine;
  ScopedRenderContext slot(&mine);
  EXPECT_EQ(RenderContextSlot::Get(), &mine);
  EXPECT_EQ(&CurrentRenderContext(), &mine);
  // It starts as a non-null address, so the null expected below can only have been written by the
  // thread.
  RenderContext* other = &mine;
  RenderContext* otherCurrent = nullptr;
  std::thread t([&] {
    other = RenderContextSlot::Get();
    otherCurrent = &CurrentRenderContext();
  });
  // Both pointers are written by the thread through references, so they may be read only after the
  // join.
  t.join();
  EXPECT_EQ(other, nullptr);
  // With an empty slot CurrentRenderContext still returns a reference, but to another object. Only
  // the address is compared, since the thread that obtained it has ended.
  EXPECT_NE(otherCurrent, &mine);
}

TEST(RenderContextSlotTest, ObjectsLayThemselvesOutInTheCurrentImageSize) {
  gfx::RecordingDevice device(800, 600);
  ScopedCurrentDevice scoped(&device);
  RenderContext context;
  ScopedRenderContext slot(&context);
  context.SetupView(0, 0, 800, 600, 1280, 720, 1280, 720, kPictureFit, false);
  // The size comes from the context in the slot, as no argument names it, and it is the image's
  // 1280 by 720 rather than the device's 800 by 600.
  const math::Vec2 size = CurrentImageSize();
  EXPECT_EQ(size.x, 1280);
  EXPECT_EQ(size.y, 720);
}

TEST_F(RenderContextTest, WindowPointsMapIntoTheSceneThroughTheViewState) {
  context.SetupView(0, 0, 1920, 1080, 1000, 1000, 1000, 1000, kPictureFit, false);
  context.GetViewState().SetZoomPan(1.0f, 0.0f, 0.0f);
  SceneSettings settings;
  settings.sceneWidth = settings.sceneHeight = 1000;
  // The corners go bottom left, top left, bottom right, top right, and describe the fitted
  // rectangle in window pixels, x 420 to 1500.
  settings.pictureQuad[0] = {420, 1080};
  settings.pictureQuad[1] = {420, 0};
  settings.pictureQuad[2] = {1500, 1080};
  settings.pictureQuad[3] = {1500, 0};
  // No context is passed in, so the call depends on the fixture's slot. The window's middle gives
  // (960 - 420) / 1080 * 1000 = 500, and y gives 540 / 1080 * 1000 = 500.
  const math::Vec3 p = settings.WindowToScene(960, 540, 0);
  EXPECT_NEAR(p.x, 500, 1e-2);
  EXPECT_NEAR(p.y, 500, 1e-2);
}

// --- ViewState -----------------------------------------------------------------

TEST(ViewStateTest, FitPictureRectangleScaleFactorsAndOffsets) {
  // This is the whole target width over the fitted picture width: two bars of 420 plus 1080 make
  // 1920.
  const float wide = (2.0f * 420 + 1080) / 1080;  // 1.7778
  // Here g is the extra horizontal scale and f the vertical one, both on top of the fitted size.
  // Stretch widens x only, while Fill enlarges both axes equally.
  const struct {
    int32_t mode;
    float g, f;
  } cases[] = {
      {kPictureFit, 1, 1},
      {kPictureStretch, wide, 1},
      {kPictureCapture, wide, 1},
      {kPictureFill, wide, wide},
  };
  for (const auto& c : cases) {
    ViewState vs;
    // No device is created in this test, so with true as the last argument the fit has to work
    // from its arguments alone.
    vs.FitPicture(1920, 1080, 1000, 1000, c.mode, true);
    // The rectangle is the Fit one in every mode. The mode makes itself felt through the scale
    // factors and offsets below.
    EXPECT_EQ(vs.left, 420);
    EXPECT_EQ(vs.top, 0);
    EXPECT_EQ(vs.right, 1500);
    EXPECT_EQ(vs.bottom, 1080);
    EXPECT_NEAR(vs.u, 1000.0f / 1080.0f, 1e-6);
    EXPECT_NEAR(1.0f / vs.invG, c.g, 1e-4) << c.mode;
    EXPECT_NEAR(1.0f / vs.invF, c.f, 1e-4) << c.mode;
    // The offset recentres the enlarged picture and is counted before scaling. For Fill only 1000
    // / 1.7778 = 562.5 units fit across, so x moves by (562.5 - 1000) / 2 = -218.75.
    EXPECT_NEAR(vs.offsetX, (1 - c.g) * 0.5f * 1000 / c.g, 1e-2) << c.mode;
    EXPECT_NEAR(vs.offsetY, (1 - c.f) * 0.5f * 1000 / c.f, 1e-2) << c.mode;
    EXPECT_NEAR(vs.ratioX, 1920.0f / 1080.0f, 1e-4);
    EXPECT_NEAR(vs.ratioY, 1.0f, 1e-4);
    EXPECT_EQ(vs.picturePosition, c.mode);
  }
}

TEST(ViewStateTest, NotPushedTheFitIsInBackBufferPixels) {
  gfx::RecordingDevice device(960, 540);
  ScopedCurrentDevice scoped(&device);
  ViewState vs;
  vs.FitPicture(1920, 1080, 1000, 1000, kPictureFit, false);
  // The back buffer is half the target: the quad matrix still places the
  // picture in target units.
  math::Vec3 origin = Apply(vs.quadMatrix, 0, 0);
  // The bar is 420 in target units. Measured in the pixels of the half-size back buffer it would
  // be 210.
  EXPECT_NEAR(origin.x, 420, 1e-3);
  EXPECT_NEAR(Apply(vs.quadMatrix, 1000, 0).x, 420 + 1080, 1e-2);
  EXPECT_NEAR(vs.ratioX, 960.0f / 540.0f, 1e-4);
  // The device's transforms are the state's.
  EXPECT_EQ(device.GetTransform(gfx::TransformState::Projection), vs.projection);
  // With false as the last argument FitPicture also sets the device's transforms, and resets World
  // so that no earlier object matrix carries over.
  EXPECT_EQ(device.GetTransform(gfx::TransformState::View), vs.view);
  EXPECT_EQ(device.GetTransform(gfx::TransformState::World), math::Matrix::Identity());
}

TEST(ViewStateTest, ZoomPanAndScaleOffset) {
  ViewState vs;
  vs.FitPicture(1000, 500, 1000, 500, kPictureFit, true);
  vs.SetZoomPan(2.0f, 0.25f, 0.0f);
  // Translation applies before the zoom. Keeping the centre still at zoom 2 takes -0.25 of the
  // width, as (500 - 250) * 2 = 500, and the pan adds 0.25 of it back, so x ends at 0.
  EXPECT_NEAR(vs.zoomTranslationX, -0.25f * 1000 + 0.25f * 1000, 1e-4);
  EXPECT_NEAR(vs.zoomTranslationY, -0.25f * 500, 1e-4);
  EXPECT_EQ(vs.zoom, 2.0f);
  vs.SetScaleOffset(10, 20, 2, 4);
  // The scales are stored as reciprocals: 1 / 2 and 1 / 4.
  EXPECT_EQ(vs.invG, 0.5f);
  EXPECT_EQ(vs.invF, 0.25f);
  math::Vec3 p = Apply(vs.fitMatrix, 0, 0);
  // The offset is added before scaling: (0 + 10) * 2 = 20 and (0 + 20) * 4 = 80. Scaling first
  // would leave the origin at (10, 20).
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 80);
}

}  // namespace
