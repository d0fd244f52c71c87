// The custom air brush on the recording device: its quads take the brush
// picture's aspect, its frames step on its own clock (strictly after a
// frame's duration, by the frame speed), its quads follow the time line's
// value, and it draws through the target when our effect is there and
// straight onto the picture when no effect is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "painted_test_util.h"
#include "tests/common/test_time_line.h"

namespace {

using math::Vec3;

const FileLinkKey kBrush{u"brush.png", 5};

struct CustomAirBrushTest : GeneratorDrawTest {
  CustomAirBrushTest() {
    first = NamedTexture(device, "first");
    second = NamedTexture(device, "second");
    brush.BrushImage() = SizedPicture(scope.manager, kBrush, {first, second}, 64, 32, {0.5f, 0.5f});
    brush.BrushSize().Store(40);
    brush.BrushPoints().push_back(PointAt(100, 100));
  }

  ZQ_CustomAirBrush brush;
  TextureRef first, second;
};

TEST_F(CustomAirBrushTest, QuadsTakeThePicturesAspect) {
  auto object = RenderObjectOf(brush);
  ASSERT_EQ(object->LayerCount(), 1);
  EXPECT_EQ(object->Count(0), 1);
  const QuadVertices q = LayerQuad(*object);
  // 40 wide, 40 x 32 / 64 high.
  ExpectCorners(q, {Vec3(80, 110, 0), Vec3(80, 90, 0), Vec3(120, 110, 0), Vec3(120, 90, 0)});
  EXPECT_EQ(q[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(q[0].u, 0.0f);
  EXPECT_EQ(q[0].v, 1.0f);

  // The editor's hook on the running copy adds a quad at once.
  ZQ_CustomAirBrush& run = RunningCopy<ZQ_CustomAirBrush>(*object);
  run.AddPoint(Vec3(300, 200, 0), 0, 0, 0, 0);
  EXPECT_EQ(object->Count(0), 2);
  ExpectCorners(LayerQuad(*object, 0, 1), {Vec3(280, 210, 0), Vec3(280, 190, 0), Vec3(320, 210, 0), Vec3(320, 190, 0)});
}

TEST_F(CustomAirBrushTest, FramesStepAfterTheirDurationAtTheFrameSpeed) {
  const struct {
    const char* what;
    unsigned speed;
    std::vector<float> durations;
    double switchAt;  // when frame 1 shows first; 0 never
  } cases[] = {
      {"real time", 100, {0.5f, 0.5f}, 0.625},  // strictly more than 0.5 s
      {"half speed", 50, {0.5f, 0.5f}, 1.125},
      {"one duration", 100, {0.5f}, 0},
      {"no durations", 100, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scope.manager.Tables().textureSets[kBrush].durations = c.durations;
    brush.FrameSpeed().SetValue(c.speed);
    auto object = RenderObjectOf(brush);
    ZQ_CustomAirBrush& run = RunningCopy<ZQ_CustomAirBrush>(*object);
    double shown = 0;
    for (int i = 1; i <= 16 && shown == 0; ++i) {
      const double t = 0.125 * i;
      object->Update(t);
      if (run.BrushTexture().CurrentTexture() == second) shown = t;
    }
    EXPECT_EQ(shown, c.switchAt);
  }
}

TEST_F(CustomAirBrushTest, QuadsFollowTheTimeLinesValue) {
  TestTimeLine& line = InstallTestTimeLine(brush.Timing(), 1.0f);
  auto object = RenderObjectOf(brush);
  object->Update(0.1);
  EXPECT_EQ(LayerQuad(*object)[0].diffuse >> 24, 255u);

  // While the value stays the quads are not written: a mark put into them
  // stays.
  ASSERT_TRUE(object->LockLayer(0));
  object->Layer(0).vertices.locked[0].diffuse = 0x12345678u;
  object->UnlockLayer(0);
  object->Update(0.2);
  object->Update(0.3);
  EXPECT_EQ(LayerQuad(*object)[0].diffuse, 0x12345678u);

  line.SetValue(0.5f);
  object->Update(0.4);
  const QuadVertices q = LayerQuad(*object);
  for (const DX_V::PCT& v : q) EXPECT_EQ(v.diffuse, 0x80FFFFFFu);
}

TEST_F(CustomAirBrushTest, DrawsThroughTheTargetPreparedAtTheFirstDraw) {
  auto object = RenderObjectOf(brush);
  ZQ_CustomAirBrush& run = RunningCopy<ZQ_CustomAirBrush>(*object);
  EXPECT_EQ(run.RenderTarget(), nullptr) << "not prepared by the attach";
  device.ClearRecords();
  object->Draw(layer);
  RenderTargetPair* target = run.RenderTarget();
  ASSERT_TRUE(target && target->Current());
  ASSERT_EQ(device.Draws().size(), 2u);
  const gfx::RecordedDraw& mask = device.Draws()[0];
  EXPECT_EQ(mask.effect, "common_res.dll:3012");
  EXPECT_EQ(mask.technique, "BlendMask");
  EXPECT_EQ(mask.effectTextures.at("Texture1"), first);
  EXPECT_EQ(mask.state.renderTarget, target->Current()->GetSurfaceLevel(0));
  const gfx::RecordedDraw& composite = device.Draws()[1];
  EXPECT_EQ(composite.technique, "CommonTex");
  EXPECT_EQ(composite.effectTextures.at("Texture1"), target->Current());
  EXPECT_EQ(composite.effectFloats.at("TargetPremultiplied")[0], 1.0f);
  EXPECT_EQ(composite.state.renderTarget, device.GetBackBuffer());
}

TEST_F(CustomAirBrushTest, WithoutAnEffectDrawsOnStage0WithoutATarget) {
  ZQ_DocResManager bare;  // carries no effect
  ScopedDocResManager scoped(&bare);
  brush.BrushImage() = SizedPicture(bare, kBrush, {first}, 64, 32, {0.5f});
  auto object = RenderObjectOf(brush);
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_TRUE(d.effect.empty());
  EXPECT_EQ(d.state.textures[0], first);
  EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer());
  EXPECT_EQ(CountCalls("SetRenderTarget("), 0u);
  EXPECT_EQ(RunningCopy<ZQ_CustomAirBrush>(*object).RenderTarget(), nullptr);
}

TEST_F(CustomAirBrushTest, WithoutAFrameNothingIsDrawn) {
  for (bool effect : {true, false}) {
    SCOPED_TRACE(effect);
    ZQ_DocResManager bare;
    ScopedDocResManager scoped(effect ? &scope.manager : &bare);
    brush.BrushImage().SetKey({u"missing.png", 9});
    auto object = RenderObjectOf(brush);
    device.ClearRecords();
    object->Update(0.1);
    object->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
  }
}

}  // namespace
