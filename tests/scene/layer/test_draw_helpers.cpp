// The drawing helpers of the 2D layer, on the recording device: effect
// passes indexed and not, quad ranges, coloured draws, frame trees, sprite
// arrays, mesh frames and textured meshes, with world matrices through the
// render context.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gfx/effect.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "scene/render/current_device.h"
#include "scene/render/frame.h"
#include "scene/render/frame_stop.h"
#include "scene/render/mesh.h"
#include "scene/render/render_context.h"
#include "scene/render/resource_cache.h"
#include "tests/scene/scoped_scene_settings.h"

namespace {

using gfx::RenderState;
using gfx::TextureStageState;

// Calls the drawing helpers of ZQ_2D_Light and checks the draws that reach the device. The fixture
// sets up a view in the render context; a test then builds a mesh or a small drawable, calls a
// helper and reads the recorded draws. Each record carries the states as they were at that draw,
// while the device's own getters show what the helper left behind, and the tests keep the two
// apart. Several tests first set unsuitable states, so that a helper cannot pass by luck. The last
// test runs a whole frame on a headless GL device and compares pixels.
constexpr const char* kTwoPasses = R"(
texture Texture1;
technique Main {
  pass A { fragment { void main() { dp_Color = texture(Texture1, v_TexCoord0); } } }
  pass B { AlphaBlendEnable = true; fragment { void main() { dp_Color = v_Diffuse; } } }
}
technique Empty { }
)";

// Reads the state stored with the draw, not the device's present one; the two differ wherever a
// helper puts a state back after drawing.
uint32_t Render(const gfx::RecordedDraw& d, RenderState s) { return d.state.Render(s); }

// The guards make the device and the context current before the layer and the effect are built. As
// the latter two are declared last, they are destroyed first, while both are still current.
struct HelperFixture : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  ScopedCurrentDevice scoped{&device};
  RenderContext context;
  ScopedRenderContext slot{&context};
  ZQ_2D_Light layer;
  std::shared_ptr<gfx::Effect> effect;

  HelperFixture() {
    context.SetupView(0, 0, 1920, 1080, 1000, 1000, 1000, 1000, kPictureFit, false);
    // A zoom other than 1 keeps the view away from plain defaults, so a helper that passes on
    // wrong matrices is noticed.
    context.SetZoomPan(1.5f, 0.0f, 0.0f);
    std::string error;
    effect = device.CreateEffect(kTwoPasses, "Helpers", &error);
    // The ASSERT macros of GoogleTest return from the function and cannot be used in a
    // constructor, so a failed effect is reported here and the test goes on.
    EXPECT_TRUE(effect) << error;
    // Calls recorded while the effect was created are dropped, so that tests see only their own.
    device.ClearRecords();
  }

  // The transform a helper's draw must carry for a mesh's world matrix.
  math::Matrix World(const math::Matrix& m) const { return context.GetWorldMatrix(m); }
  void ExpectViewAndProjection(const gfx::RecordedDraw& d) const {
    EXPECT_EQ(d.state.Transform(gfx::TransformState::View), context.View());
    EXPECT_EQ(d.state.Transform(gfx::TransformState::Projection), context.Projection());
  }
};

// The world matrix is moved off identity so that a draw that ignores it is caught. A failed
// assertion leaves only this helper, not the calling test.
template <class V>
void MakeQuads(ZQ_IndexedMesh<V>& mesh, gfx::Device& device, int32_t quads) {
  ASSERT_EQ(mesh.CreateQuadBuffers(device, quads), quads);
  mesh.world = math::Translation(3, 4, 0);
}

TEST_F(HelperFixture, IndexedAndPlainDrawsOncePerPass) {
  ZQ_IndexedMesh<DX_V::PT> indexed;
  MakeQuads(indexed, device, 3);
  ZQ_SimpleMesh<DX_V::PT> plain;
  ASSERT_TRUE(plain.vertices.Create(device, 4));
  // Only a vertex buffer is created here, so the primitive count is set by hand: a strip of 4
  // vertices makes 2 triangles.
  plain.primitiveCount = 2;
  // The shift differs from the one in MakeQuads, so the two meshes cannot be mistaken for each
  // other in the records.
  plain.world = math::Translation(7, 0, 0);

  layer.DrawIndexedWithEffect(indexed, effect.get());
  layer.DrawWithEffect(plain, effect.get());
  // Two meshes times the two passes of technique Main: draws 0 and 1 belong to the indexed mesh, 2
  // and 3 to the plain one.
  ASSERT_EQ(device.Draws().size(), 4u);
  for (int i = 0; i < 2; ++i) {
    const gfx::RecordedDraw& d = device.Draws()[size_t(i)];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.pass, i);
    EXPECT_EQ(d.state.fvf, 0x102u);
    EXPECT_EQ(d.stride, 20u);
    EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleList);
    EXPECT_EQ(d.startIndex, 0u);
    // Three quads have 3 * 4 = 12 vertices and 3 * 2 = 6 triangles.
    EXPECT_EQ(d.numVertices, 12u);
    EXPECT_EQ(d.primitiveCount, 6u);
    EXPECT_EQ(d.state.Transform(gfx::TransformState::World), World(indexed.world));
    ExpectViewAndProjection(d);
  }
  for (int i = 2; i < 4; ++i) {
    const gfx::RecordedDraw& d = device.Draws()[size_t(i)];
    EXPECT_FALSE(d.indexed);
    // The pass number starts again at 0 for the second mesh, hence i - 2.
    EXPECT_EQ(d.pass, i - 2);
    EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleStrip);
    EXPECT_EQ(d.startVertex, 0u);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.state.Transform(gfx::TransformState::World), World(plain.world));
  }
}

TEST_F(HelperFixture, AnEffectWithoutPassesStillBeginsAndEnds) {
  effect->SetTechnique("Empty");
  if (effect->GetCurrentTechnique() != "Empty") GTEST_SKIP() << "the effect format needs a pass per technique";
  ZQ_SimpleMesh<DX_V::PT> plain;
  ASSERT_TRUE(plain.vertices.Create(device, 4));
  plain.primitiveCount = 2;
  layer.DrawWithEffect(plain, effect.get());
  EXPECT_TRUE(device.Draws().empty());
  // An empty draw list would also result if the helper did nothing at all, so the call log is
  // searched for the Begin and End of the effect.
  bool begun = false, ended = false;
  for (auto& c : device.Calls()) {
    begun |= c.find(").Begin(") != std::string::npos;
    ended |= c.find(").End()") != std::string::npos;
  }
  EXPECT_TRUE(begun && ended);
}

// For these three helpers a null effect means no draw. DrawQuadRange is different: there it
// selects the fixed-function path.
TEST_F(HelperFixture, MissingEffectDrawsNothing) {
  ZQ_IndexedMesh<DX_V::PT> indexed;
  MakeQuads(indexed, device, 1);
  ZQ_IndexedMesh<DX_V::PCT> coloured;
  MakeQuads(coloured, device, 1);
  layer.DrawIndexedWithEffect(indexed, nullptr);
  layer.DrawWithEffect(indexed, nullptr);
  layer.DrawColoredWithEffect(coloured, nullptr);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(HelperFixture, QuadRangesWithAndWithoutEffect) {
  ZQ_IndexedMesh<DX_V::PCT> quads;
  MakeQuads(quads, device, 10);
  // A quad takes 6 indices and 2 triangles, so first 2, count 3 starts at index 12 with 6
  // triangles. In {8, 5} only quads 8 and 9 exist, which leaves 4 triangles from index 48. A
  // negative first is raised to 0 without shortening the count, so {-1, 1} still draws one quad.
  const struct {
    int32_t first, count;
    uint32_t startIndex, triangles;
  } cases[] = {
      {2, 3, 12, 6},
      {0, 10, 0, 20},
      {8, 5, 48, 4},  // only the quads the mesh holds
      {-1, 1, 0, 2},
  };
  for (const auto& c : cases) {
    device.ClearRecords();
    layer.DrawQuadRange(quads, effect.get(), c.first, c.count);
    ASSERT_EQ(device.Draws().size(), 2u);
    for (const auto& d : device.Draws()) {
      EXPECT_EQ(d.startIndex, c.startIndex) << c.first;
      EXPECT_EQ(d.primitiveCount, c.triangles) << c.first;
      // The vertex count covers the whole mesh, 10 * 4 = 40, whatever the range; only the start
      // index and the triangle count follow the range.
      EXPECT_EQ(d.numVertices, 40u);
      EXPECT_EQ(d.state.fvf, 0x142u);
      EXPECT_EQ(d.stride, 24u);
      EXPECT_EQ(d.state.Transform(gfx::TransformState::World), World(quads.world));
    }
  }
  // No effect: one draw with fixed-function blending of texture and vertex colour.
  device.ClearRecords();
  // The null effect draws once instead of once per pass. Quad 1 starts at index 6 and two quads
  // make 4 triangles.
  layer.DrawQuadRange(quads, nullptr, 1, 2);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_EQ(d.startIndex, 6u);
  EXPECT_EQ(d.primitiveCount, 4u);
  EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(Render(d, RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
  EXPECT_EQ(Render(d, RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
  EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
  EXPECT_EQ(d.state.Stage(0, TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
  EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorArg2), uint32_t(gfx::TextureArg::Diffuse));
  // The states stay set.
  EXPECT_EQ(device.GetRenderState(RenderState::AlphaBlendEnable), 1u);
  device.ClearRecords();
  // First equals the number of quads held, so nothing remains after clamping and no draw may be
  // issued, not even one of zero triangles.
  layer.DrawQuadRange(quads, nullptr, 10, 1);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(HelperFixture, ColouredMeshWithEffect) {
  ZQ_IndexedMesh<DX_V::PCT> quads;
  MakeQuads(quads, device, 4);
  layer.DrawColoredWithEffect(quads, effect.get());
  // The whole mesh is drawn in each of the two passes: 4 quads make 8 triangles and 24 indices.
  ASSERT_EQ(device.Draws().size(), 2u);
  EXPECT_EQ(device.Draws()[1].state.fvf, 0x142u);
  EXPECT_EQ(device.Draws()[1].primitiveCount, 8u);
  EXPECT_EQ(device.Draws()[1].indices.size(), 24u);
}

TEST_F(HelperFixture, WorldFollowsTheRunningCameraAndParallax) {
  ZQ_IndexedMesh<DX_V::PCT> quads;
  MakeQuads(quads, device, 1);
  // From here on the camera counts as running, so the world matrix has to take in the camera
  // matrix and the parallax as well.
  context.SetCameraView(1000, 1000, {300, 300}, 1.2f, true);
  context.SetParallax(math::Translation(9, 8, 0));
  layer.DrawColoredWithEffect(quads, effect.get());
  ASSERT_FALSE(device.Draws().empty());
  // The product is written out instead of calling World, which would only compare the context with
  // itself. The order matters: the mesh's own matrix first, then the camera, then the parallax.
  EXPECT_EQ(device.Draws()[0].state.Transform(gfx::TransformState::World),
            quads.world * context.CameraMatrix() * math::Translation(9, 8, 0));
}

// --- sprite arrays ---------------------------------------------------------------

struct Sprites final : SpriteArrayDrawable {
  ZQ_SpriteArrayT<DX_V::PCT> mesh;
  TextureRef frame, second;
  int32_t count = 0, blend = 0;
  const ZQ_SpriteArrayT<DX_V::PCT>& SpriteMesh() const override { return mesh; }
  TextureRef CurrentFrameTexture() const override { return frame; }
  TextureRef GetSecondTexture() const override { return second; }
  int32_t GetSpriteCount() const override { return count; }
  int32_t BlendMode() const override { return blend; }
};

TEST_F(HelperFixture, SpriteArraysBlendByModeAndSecondTexture) {
  Sprites s;
  ASSERT_EQ(s.mesh.CreateQuadBuffers(device, 8), 8);
  s.frame = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  auto second = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  s.count = 5;
  // The blend mode governs the last draw. Without a second texture that is the only one; with one,
  // the first draw keeps InvSrcAlpha and just the second turns additive through One.
  const struct {
    bool second;
    int32_t blend;
    std::vector<gfx::Blend> dest;  // per draw
  } cases[] = {
      {false, 0, {gfx::Blend::InvSrcAlpha}},
      {false, 1, {gfx::Blend::One}},
      {true, 0, {gfx::Blend::InvSrcAlpha, gfx::Blend::InvSrcAlpha}},
      {true, 1, {gfx::Blend::InvSrcAlpha, gfx::Blend::One}},
  };
  for (const auto& c : cases) {
    s.second = c.second ? second : nullptr;
    s.blend = c.blend;
    device.ClearRecords();
    layer.DrawSpriteArray(s);
    ASSERT_EQ(device.Draws().size(), c.dest.size()) << c.second << c.blend;
    for (size_t i = 0; i < c.dest.size(); ++i) {
      const gfx::RecordedDraw& d = device.Draws()[i];
      EXPECT_EQ(Render(d, RenderState::DestBlend), uint32_t(c.dest[i])) << c.second << c.blend << i;
      EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), 1u);
      EXPECT_EQ(Render(d, RenderState::CullMode), uint32_t(gfx::Cull::None));
      // Five sprites are two triangles each, though the mesh has room for eight.
      EXPECT_EQ(d.primitiveCount, 10u);
      EXPECT_EQ(d.state.fvf, 0x142u);
      EXPECT_EQ(d.state.textures[0], i == 0 ? s.frame : second);
      // The first draw multiplies the colour of its two arguments, while the second takes the
      // first argument alone. Alpha is multiplied in both.
      EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorOp),
                uint32_t(i == 0 ? gfx::TextureOp::Modulate : gfx::TextureOp::SelectArg1));
      EXPECT_EQ(d.state.Stage(0, TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
    }
    // Unlike a quad range without an effect, a sprite array switches blending off again and puts
    // the destination factor back, also after an additive draw.
    EXPECT_EQ(device.GetRenderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device.GetRenderState(RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
  }
  // More sprites than the mesh holds draw only those it holds.
  s.second = nullptr;
  // The mesh holds 8 quads, so the 100 asked for are cut to 8 * 2 = 16 triangles.
  s.count = 100;
  device.ClearRecords();
  layer.DrawSpriteArray(s);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].primitiveCount, 16u);
}

// --- 3D meshes -------------------------------------------------------------------

struct Tree final : FrameTreeDrawable {
  ZQ_LitTexturedMesh mesh;
  bool twoSided = false;
  std::vector<ZQ_Frame*> nodes;
  const ZQ_LitTexturedMesh& TreeMesh() const override { return mesh; }
  bool TwoSided() const override { return twoSided; }
  const std::vector<ZQ_Frame*>& Nodes() const override { return nodes; }
};

TEST_F(HelperFixture, FrameTreesDrawEveryNodeWithItsCullMode) {
  Tree tree;
  ASSERT_EQ(tree.mesh.CreateQuadBuffers(device, 2), 2);
  tree.mesh.texture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  ZQ_Frame a, b;
  a.world = math::Translation(1, 0, 0);
  b.world = math::Translation(2, 0, 0);
  // Clearing cull does not turn culling off: the node is drawn with CW where the other gets CCW.
  b.cull = false;
  tree.nodes = {&a, &b};
  for (bool twoSided : {false, true}) {
    tree.twoSided = twoSided;
    device.ClearRecords();
    layer.DrawFrameTree(tree);
    std::vector<gfx::Cull> expected = {gfx::Cull::CCW, gfx::Cull::CW};
    // A two-sided tree goes through the whole node list twice, the second time with the opposite
    // cull mode: a CCW, b CW, then a CW, b CCW. Each node thus shows both of its sides.
    if (twoSided) expected.insert(expected.end(), {gfx::Cull::CW, gfx::Cull::CCW});
    ASSERT_EQ(device.Draws().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const gfx::RecordedDraw& d = device.Draws()[i];
      EXPECT_EQ(Render(d, RenderState::CullMode), uint32_t(expected[i])) << twoSided << i;
      // Blending belongs to the two-sided tree only; the one-sided tree is drawn with it switched
      // off.
      EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), twoSided ? 1u : 0u);
      EXPECT_EQ(d.state.fvf, 0x112u);
      EXPECT_EQ(d.stride, 32u);
      EXPECT_EQ(d.state.textures[0], tree.mesh.texture);
      // As the list is run through in full before it repeats, even draws belong to a and odd ones
      // to b.
      EXPECT_EQ(d.state.Transform(gfx::TransformState::World), World(i % 2 == 0 ? a.world : b.world));
      ExpectViewAndProjection(d);
    }
    // Culling and blending are switched off afterwards, whichever mode the last node used.
    EXPECT_EQ(device.GetRenderState(RenderState::CullMode), uint32_t(gfx::Cull::None));
    EXPECT_EQ(device.GetRenderState(RenderState::AlphaBlendEnable), 0u);
  }
}

TEST_F(HelperFixture, MeshFramesDrawEachChildTwice) {
  ZQ_LitTexturedMesh mesh;
  ASSERT_EQ(mesh.CreateQuadBuffers(device, 1), 1);
  layer.DrawMeshFrames(mesh);
  EXPECT_TRUE(device.Draws().empty());  // no copies, nothing drawn
  ZQ_Frame c1, c2;
  c1.world = math::Translation(10, 0, 0);
  c2.world = math::Translation(0, 10, 0);
  mesh.AddChild(&c1);
  mesh.AddChild(&c2);
  layer.DrawMeshFrames(mesh);
  ASSERT_EQ(device.Draws().size(), 4u);
  // Both sides of one child come before the next child, so draws 0 and 1 are c1 and draws 2 and 3
  // are c2. A two-sided tree finishes its node list first and then repeats it.
  const gfx::Cull cull[] = {gfx::Cull::CCW, gfx::Cull::CW, gfx::Cull::CCW, gfx::Cull::CW};
  for (size_t i = 0; i < 4; ++i) {
    const gfx::RecordedDraw& d = device.Draws()[i];
    EXPECT_EQ(Render(d, RenderState::CullMode), uint32_t(cull[i]));
    EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
    EXPECT_EQ(d.state.Stage(0, TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::SelectArg1));
    // The transform comes from the child frame, not from the world matrix of the mesh itself.
    EXPECT_EQ(d.state.Transform(gfx::TransformState::World), World(i < 2 ? c1.world : c2.world));
  }
  EXPECT_EQ(device.GetRenderState(RenderState::CullMode), uint32_t(gfx::Cull::None));
  EXPECT_EQ(device.GetRenderState(RenderState::AlphaBlendEnable), 0u);
}

// What another object's fixed-function draw may leave: every stage
// operation, argument and blend factor the 3D meshes rely on set otherwise.
void LeaveOtherStates(gfx::Device& d) {
  d.SetTextureStageState(0, TextureStageState::ColorOp, gfx::TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
  // An active stage 1 would go on working on the result of stage 0, so a draw that needs one
  // texture has to disable it.
  d.SetTextureStageState(1, TextureStageState::ColorOp, gfx::TextureOp::Modulate);
  d.SetRenderState(RenderState::AlphaBlendEnable, true);
  d.SetRenderState(RenderState::SrcBlend, gfx::Blend::One);
  d.SetRenderState(RenderState::DestBlend, gfx::Blend::One);
  // With Max the blend factors have no effect, so a draw that sets the factors but not the
  // operation would still blend wrongly.
  d.SetRenderState(RenderState::BlendOp, gfx::BlendOp::Max);
}

TEST_F(HelperFixture, MeshDrawsSetTheStatesTheyRelyOnWhateverWasLeft) {
  Tree tree;
  ASSERT_EQ(tree.mesh.CreateQuadBuffers(device, 1), 1);
  tree.mesh.texture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  ZQ_Frame node;
  tree.nodes = {&node};
  // The same frame serves as tree node and as mesh child, so one setup feeds both helpers.
  tree.mesh.AddChild(&node);
  // The draws capture the tree by reference and choose its sidedness themselves, just before they
  // run.
  const struct {
    const char* name;
    std::function<void()> draw;
    bool blends;
  } cases[] = {
      {"one-sided tree", [&] { tree.twoSided = false; layer.DrawFrameTree(tree); }, false},
      {"two-sided tree", [&] { tree.twoSided = true; layer.DrawFrameTree(tree); }, true},
      {"mesh frames", [&] { layer.DrawMeshFrames(tree.mesh); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The states are spoiled again for each case, since the helper before has already set them to
    // fitting values.
    LeaveOtherStates(device);
    device.ClearRecords();
    c.draw();
    ASSERT_FALSE(device.Draws().empty());
    for (const gfx::RecordedDraw& d : device.Draws()) {
      EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
      EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Texture));
      EXPECT_EQ(d.state.Stage(0, TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::SelectArg1));
      EXPECT_EQ(d.state.Stage(0, TextureStageState::AlphaArg1), uint32_t(gfx::TextureArg::Texture));
      EXPECT_EQ(d.state.Stage(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));
      EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), c.blends ? 1u : 0u);
      // The factors and the operation are expected even for the one-sided tree, which does not
      // blend.
      EXPECT_EQ(Render(d, RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
      EXPECT_EQ(Render(d, RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
      EXPECT_EQ(Render(d, RenderState::BlendOp), uint32_t(gfx::BlendOp::Add));
      EXPECT_EQ(d.state.textures[0], tree.mesh.texture);
    }
  }
}

// Without an effect a quad range is texture times vertex colour in both
// channels, blended by its alpha, neither culled nor depth-tested, whatever
// the last object left.
TEST_F(HelperFixture, AQuadRangeWithoutEffectSetsTheStatesItReliesOnWhateverWasLeft) {
  ZQ_IndexedMesh<DX_V::PCT> quads;
  MakeQuads(quads, device, 2);
  LeaveOtherStates(device);
  // Modulate reads both arguments, so a leftover second one would replace the vertex colour. The
  // mesh draws above use SelectArg1 and depend on the first argument only, which is why the shared
  // helper leaves these two out.
  device.SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::Current);
  device.SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::TextureArg::Current);
  device.SetRenderState(RenderState::CullMode, gfx::Cull::CW);
  device.SetRenderState(RenderState::ZEnable, true);
  device.ClearRecords();
  layer.DrawQuadRange(quads, nullptr, 0, 2);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  // One round checks the colour channel and one the alpha channel, each with its operation and
  // both arguments.
  for (auto [op, arg1, arg2] : {std::tuple{TextureStageState::ColorOp, TextureStageState::ColorArg1, TextureStageState::ColorArg2},
                                std::tuple{TextureStageState::AlphaOp, TextureStageState::AlphaArg1, TextureStageState::AlphaArg2}}) {
    EXPECT_EQ(d.state.Stage(0, op), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(d.state.Stage(0, arg1), uint32_t(gfx::TextureArg::Texture));
    EXPECT_EQ(d.state.Stage(0, arg2), uint32_t(gfx::TextureArg::Diffuse));
  }
  EXPECT_EQ(d.state.Stage(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));
  EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(Render(d, RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
  EXPECT_EQ(Render(d, RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
  EXPECT_EQ(Render(d, RenderState::BlendOp), uint32_t(gfx::BlendOp::Add));
  EXPECT_EQ(Render(d, RenderState::CullMode), uint32_t(gfx::Cull::None));
  EXPECT_EQ(Render(d, RenderState::ZEnable), 0u);
}

// Notes each argument passed to PrepareDraw and how many draws the device had by then. The start
// value 99 cannot pass for the expected 0 if the call never comes. The device pointer must be set
// before drawing, and it has to be a RecordingDevice, since it is cast without a check.
struct Prepared final : TexturedMeshDrawable {
  ZQ_TexturedMesh<DX_V::PT> mesh;
  std::vector<int32_t> prepared;
  gfx::Device* device = nullptr;
  size_t drawsAtPrepare = 99;
  void PrepareDraw(int32_t argument) override {
    prepared.push_back(argument);
    drawsAtPrepare = static_cast<gfx::RecordingDevice*>(device)->Draws().size();
  }
  const ZQ_TexturedMesh<DX_V::PT>& DrawnMesh() const override { return mesh; }
};

TEST_F(HelperFixture, TexturedMeshIsPreparedThenDrawnMirrored) {
  Prepared object;
  object.device = &device;
  ASSERT_EQ(object.mesh.CreateQuadBuffers(device, 2), 2);
  object.mesh.texture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  const math::Matrix world = math::Translation(5, 5, 5);
  // The world matrix is set on the device directly. The helper has to leave it alone, so the same
  // matrix must appear in the record.
  device.SetTransform(gfx::TransformState::World, world);
  // Depth testing and the texture transform are switched on beforehand, so the zeros checked below
  // must come from the helper.
  device.SetRenderState(RenderState::ZEnable, true);
  device.SetTextureStageState(0, TextureStageState::TextureTransformFlags, 2);
  layer.DrawTexturedMesh(object, 17);
  EXPECT_EQ(object.prepared, std::vector<int32_t>{17});
  // No draw had been recorded when PrepareDraw ran, which proves the order: prepare first, then
  // draw.
  EXPECT_EQ(object.drawsAtPrepare, 0u);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_EQ(d.state.Sampler(0, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Mirror));
  EXPECT_EQ(d.state.Sampler(0, gfx::SamplerState::AddressV), uint32_t(gfx::TextureAddress::Mirror));
  EXPECT_EQ(Render(d, RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(Render(d, RenderState::ZEnable), 0u);
  EXPECT_EQ(Render(d, RenderState::CullMode), uint32_t(gfx::Cull::None));
  EXPECT_EQ(d.state.fvf, 0x102u);
  EXPECT_EQ(d.primitiveCount, 4u);
  EXPECT_EQ(d.state.textures[0], object.mesh.texture);
  // No world transform is set here.
  EXPECT_EQ(d.state.Transform(gfx::TransformState::World), world);
  EXPECT_EQ(device.GetRenderState(RenderState::AlphaBlendEnable), 0u);
  // The texture transform is back at 0 after the draw, so it cannot reach the next object that
  // uses stage 0.
  EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::TextureTransformFlags), 0u);
}

TEST_F(HelperFixture, ScreenQuadWithEffectForSurfaces) {
  // The quad's buffer has to exist before it is drawn; the test creates it itself.
  layer.GetScreenQuad().CreateQuad();
  // The call goes through the base class, which is how a surface sees the layer. The result
  // matches a plain mesh drawn with the effect: one draw per pass, not indexed.
  SurfaceRenderer& renderer = layer;
  renderer.DrawScreenQuadWithEffect(*effect);
  ASSERT_EQ(device.Draws().size(), 2u);
  EXPECT_FALSE(device.Draws()[0].indexed);
  EXPECT_EQ(device.Draws()[0].state.fvf, 0x102u);
}

// A frame given up draws nothing more: every helper leaves the device
// alone while the thread's frame stop is asked, and draws again once the
// next frame restarts it.
TEST_F(HelperFixture, AFrameGivenUpDrawsNothingMoreAndTheNextDrawsAgain) {
  ZQ_IndexedMesh<DX_V::PCT> quads;
  MakeQuads(quads, device, 4);
  layer.GetScreenQuad().CreateQuad();
  // The list covers drawing with and without an effect, and with and without indices.
  const std::vector<std::pair<std::string, std::function<void()>>> helpers = {
      {"quad range", [&] { layer.DrawQuadRange(quads, effect.get(), 0, 4); }},
      {"quad range without effect", [&] { layer.DrawQuadRange(quads, nullptr, 0, 4); }},
      {"coloured with effect", [&] { layer.DrawColoredWithEffect(quads, effect.get()); }},
      {"screen quad with effect", [&] { layer.DrawWithEffect(layer.GetScreenQuad(), effect.get()); }},
  };
  FrameStop stop;
  // The stop is declared before its guard, so it is still there when the guard takes it out again.
  ScopedFrameStop installed(&stop);
  for (const auto& [name, draw] : helpers) {
    SCOPED_TRACE(name);
    // A request holds until Restart, so each helper gets its own request and its own restart.
    stop.RequestStop();
    device.ClearRecords();
    draw();
    EXPECT_TRUE(device.Draws().empty());
    stop.Restart();
    // The same call now has to draw, which shows that the stop caused the empty list before and
    // not an unusable mesh.
    draw();
    EXPECT_FALSE(device.Draws().empty()) << "the next frame draws";
  }
}

}  // namespace

// --- on the GL device ------------------------------------------------------------

namespace {

// Inverts each colour channel and sets alpha to 1, so pure green becomes magenta. The texture name
// has to match the one InvertObj sets.
constexpr const char* kInvert = R"(
texture Background;
technique Main {
  pass { fragment { void main() { vec4 c = texture(Background, v_TexCoord0); dp_Color = vec4(1.0 - c.rgb, 1.0); } } }
}
)";

// A background user that redraws the whole picture through an effect.
class InvertObj : public ZQ_ABObj {
 public:
  explicit InvertObj(std::shared_ptr<gfx::Effect> effect)
      : ZQ_ABObj(std::make_unique<Ctrl>()), effect_(std::move(effect)) {}
  void Draw(ZQ_ABRender& layer) override {
    // The texture is asked for at each draw rather than kept, so the effect works on the picture
    // the layer holds at that moment.
    effect_->SetTexture("Background", layer.GetBackgroundTexture());
    layer.DrawWithEffect(layer.GetScreenQuad(), effect_.get());
  }
  int32_t NeedsBackground() const override { return 1; }
  void Update(double) override {}
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}

 private:
  // The base class wants a constructor object, but the test builds InvertObj directly, so this one
  // has nothing to create.
  struct Ctrl : ZQ_ABObj_Constructor {
    std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override { return nullptr; }
  };
  std::shared_ptr<gfx::Effect> effect_;
};

TEST(HelperPixels, AnEffectRedrawsTheCapturedPictureInsideTheFit) {
  ScopedSceneSettings settings;
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(192, 108, &error);
  ASSERT_TRUE(device) << error;
  ScopedCurrentDevice scoped(device.get());
  RenderContext context;
  ScopedRenderContext slot(&context);
  // The stack is reached without an object, so entries from an earlier test would still be on it.
  ViewRectStack::Clear();
  SetCaptureSizeRequest({192, 108, 2});
  {
    auto effect = device->CreateEffect(kInvert, "Invert", &error);
    ASSERT_TRUE(effect) << error;
    auto texture = device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    gfx::LockedRect r = texture->LockRect(0);
    for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(r.bits)[i] = 0xFF00FF00;
    texture->UnlockRect(0);
    TextureInfo picture;
    // The picture is declared as 1000 x 1000 although the texture is 4 x 4; the fit follows the
    // declared size.
    picture.Set(texture, 1000, 1000);

    ZQ_2D_Light layer;
    layer.OnResetDevice();
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(picture);
    context.ClearBorderQuads();
    QuadVertexSet rect;
    rect.SetRect(192, 108);
    layer.SetViewRect(rect);
    std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
    objects.emplace_back(std::make_unique<InvertObj>(effect));

    // The background has to be drawn before the objects, since the object reads the captured
    // picture. The pixels are read once the foreground is done.
    layer.BeginSceneCapture();
    layer.RenderBackground(false);
    layer.RenderObjects(objects, 1);
    layer.RenderForeground(false);
    gfx::Pixels px = device->ReadPixels(*device->GetBackBuffer());
    // The square picture fills the height of 108, so it is 108 wide and starts at (192 - 108) / 2
    // = 42. The samples sit on both sides of each edge, 41 and 42, 149 and 150, in the middle row.
    // Inside, green has turned into magenta; the bars stay black because the effect must not reach
    // them.
    for (uint32_t x : {0u, 41u, 42u, 96u, 149u, 150u, 191u}) {
      const bool inside = x >= 42 && x < 150;
      EXPECT_EQ(px.At(x, 54) & 0x00FFFFFF, inside ? 0x00FF00FFu : 0u) << x;
    }
  }
  // No guard object holds the request, so it is put back to empty by hand for the tests that
  // follow.
  SetCaptureSizeRequest({});
}

}  // namespace
