// Corner sets, screen quads, colour quads and the rounding helper.
#include <gtest/gtest.h>

#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "platform/res/program_resources.h"
#include "scene/render/current_device.h"
#include "scene/render/screen_quad.h"

namespace {

// The bytes sit in a function static, so the raw pointer that SetUp puts in its resource table
// stays valid for the whole run.
const std::vector<uint8_t>& QuadPicture() {
  static const std::vector<uint8_t> png = [] {
    gfx::Pixels p;
    p.width = 5;
    p.height = 3;
    p.rgba.assign(5 * 3 * 4, 0xFF);
    return gfx::EncodePng(p);
  }();
  return png;
}

class QuadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Function statics run once, so the table is registered by the first test and shared by the
    // later ones.
    static const res::ProgramResourceEntry table[] = {{u"DZQ", 0, 4713, QuadPicture().data(), QuadPicture().size()}};
    static const res::ProgramResourceRegistration registration(table);
  }
  template <class V>
  std::vector<V> Vertices(ZQ_SimpleMesh<V>& mesh) {
    // When Lock returns null the four vertices keep their default values, so the caller sees
    // mismatches and not a crash.
    std::vector<V> out(4);
    V* v = mesh.vertices.Lock(gfx::LockReadOnly);
    if (v) std::copy(v, v + 4, out.begin());
    mesh.vertices.Unlock();
    return out;
  }

  // Declared before current, which takes its address; members are destroyed in reverse, so current
  // goes first.
  gfx::RecordingDevice device{800, 600};
  ScopedCurrentDevice current{&device};
};

TEST_F(QuadTest, DefaultCornersGivePreTransformedWhiteVerticesWithRhwOne) {
  QuadVertexSet corners;
  // Corner order is bottom left, top left, bottom right, top right, with v = 1 at the bottom.
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(corners[i].z, 1.0f);
    EXPECT_EQ(corners[i].u, uv[i][0]);
    EXPECT_EQ(corners[i].v, uv[i][1]);
  }
  corners.SetRect(40, 20);
  ScreenQuad quad;
  EXPECT_EQ(quad.primitiveCount, 0);
  auto texture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  quad.SetTexture(texture, corners);
  ASSERT_TRUE(quad.vertices.buffer);
  // 4 vertices of 28 bytes, the stride checked at the end.
  EXPECT_EQ(quad.vertices.buffer->Length(), 112u);
  EXPECT_EQ(quad.vertices.buffer->GetFormat(), 0x144u);
  EXPECT_EQ(quad.primitiveType, gfx::PrimitiveType::TriangleStrip);
  EXPECT_EQ(quad.primitiveCount, 2);
  auto v = Vertices(quad);
  const float xy[4][2] = {{0, 20}, {0, 0}, {40, 20}, {40, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, xy[i][0]);
    EXPECT_EQ(v[i].y, xy[i][1]);
    // The corner's z started at 1, yet the vertex ends with 0.
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].u, uv[i][0]);
  }
  quad.BindForDraw(device);
  EXPECT_EQ(device.GetTexture(0), texture);
  EXPECT_EQ(device.GetFVF(), 0x144u);
  EXPECT_EQ(device.State().streamStride, 28u);
}

TEST_F(QuadTest, BackBufferCornersAndScaling) {
  QuadVertexSet set;
  // A changed u shows whether SetBackBufferRect resets the whole set or only writes positions.
  set[0].u = 0.25f;
  set.SetBackBufferRect();
  EXPECT_EQ(set[0].u, 0.0f) << "reset first";
  EXPECT_EQ(set[0].y, 600.0f);
  EXPECT_EQ(set[3].x, 800.0f);
  QuadVertexSet small;
  small.SetRect(400, 300);
  // The factors are 800 / 400 = 2 and 600 / 300 = 2, so corner 2 moves from (400, 300) to (800,
  // 600).
  small.ScaleToBackBuffer(400, 300);
  EXPECT_EQ(small[2].x, 800.0f);
  EXPECT_EQ(small[2].y, 600.0f);
  // A source size of zero would be a zero divisor; the result only has to stay finite.
  small.ScaleToBackBuffer(0, 0);
  EXPECT_TRUE(std::isfinite(small[2].x));
}

TEST_F(QuadTest, ResourceTextureOrNone) {
  ScreenQuad quad;
  quad.LoadResourceTexture(QuadVertexSet(), 4713);
  ASSERT_TRUE(quad.texture);
  // The picture is 5 wide and its texture 8, the next power of two.
  EXPECT_EQ(quad.texture->Width(), 8u);
  // Loading without an id has to drop the texture left by the previous load.
  quad.LoadResourceTexture(QuadVertexSet());
  EXPECT_FALSE(quad.texture);
  EXPECT_EQ(quad.primitiveCount, 2) << "drawn without a texture";

  DualTextureQuad lake;
  TextureInfo source;
  source.Set(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 4, 4);
  lake.MakeSecondTexture(source, 1);
  ASSERT_TRUE(lake.secondTexture);
  // The 4 by 4 source does not set this size.
  EXPECT_EQ(lake.secondTexture->Width(), 256u);

  TexturedWorldQuad picture;
  ASSERT_TRUE(picture.CreateTexQuadBuffer());
  EXPECT_EQ(picture.vertices.buffer->Length(), 80u);
  EXPECT_EQ(picture.vertices.buffer->GetFormat(), 0x102u);
}

TEST_F(QuadTest, FadeQuadAlphasByCorner) {
  ScreenColorQuad fade;
  ASSERT_TRUE(BuildColorQuad(fade, QuadVertexSet(), 0));
  EXPECT_EQ(fade.vertices.buffer->Length(), 80u);
  EXPECT_EQ(fade.vertices.buffer->GetFormat(), 0x44u);
  SetQuadAlphas(fade, 0.5f, 0.5f, 0.5f, 0.5f);
  for (const auto& v : Vertices(fade)) {
    // 0.5 * 255 = 127.5 is cut to 127, and the colour bits stay 0.
    EXPECT_EQ(v.diffuse, 127u << 24);
    EXPECT_EQ(v.rhw, 1.0f);
  }
  // a, b, c, d go to corners 0, 2, 1, 3; out-of-range fractions clamp.
  SetQuadAlphas(fade, 0.1f, 0.2f, 2.0f, -1.0f);
  auto v = Vertices(fade);
  // 0.1 * 255 = 25.5 is cut to 25; the third argument, 2.0, clamps to 255 on corner 1.
  EXPECT_EQ(v[0].diffuse >> 24, 25u);
  EXPECT_EQ(v[2].diffuse >> 24, 51u);
  EXPECT_EQ(v[1].diffuse >> 24, 255u);
  EXPECT_EQ(v[3].diffuse >> 24, 0u);
}

TEST_F(QuadTest, WorldColourQuadRectangleColourAndAlphas) {
  WorldColorQuad bar;
  ASSERT_TRUE(SetColorRect(bar, {10, 20, 30, 40}, 0x10000000));
  EXPECT_EQ(bar.vertices.buffer->Length(), 64u);
  EXPECT_EQ(bar.vertices.buffer->GetFormat(), 0x42u);
  auto v = Vertices(bar);
  // The rectangle is x, y, width, height: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
  const float xy[4][2] = {{10, 60}, {10, 20}, {40, 60}, {40, 20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, xy[i][0]);
    EXPECT_EQ(v[i].y, xy[i][1]);
  }
  // Alphas 0x10, 0x20, 0x30, 0x40 by vertex, then red everywhere.
  SetCornerAlphas(bar, 0x10 / 255.0f + 1e-4f, 0x30 / 255.0f + 1e-4f, 0x20 / 255.0f + 1e-4f, 0x40 / 255.0f + 1e-4f);
  // Only the colour bits may change here. The 1e-4 added to each alpha keeps a product such as
  // 15.9999 from being cut to 15.
  SetVertexRgb(bar, 0x00FF0000);
  v = Vertices(bar);
  const uint32_t alpha[4] = {0x10, 0x20, 0x30, 0x40};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].diffuse, (alpha[i] << 24) | 0xFF0000u) << i;
}

TEST(RoundToInt, TiesGoToEven) {
  // 2.5 tells the rule apart from rounding halves away from zero, which gives 3; -1.6 tells it
  // apart from truncation, which gives -1.
  const std::pair<float, int32_t> cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {1.4f, 1}, {-1.6f, -2}};
  for (auto [x, r] : cases) EXPECT_EQ(RoundToInt(x), r) << x;
}

}  // namespace
