// The butterflies and the leaves on our own assets and on the GL device:
// the built common_res.dll carries the body, wing and leaf meshes and their
// pictures; a half-transparent leaf is drawn once over black; the body
// shows its outside; and a document written through the writing archive
// with butterflies and leaves plays headless, moving, never black, every
// world a number.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "platform/gfx/image.h"
#include "platform/gfx/mesh_loader.h"
#include "platform/random.h"
#include "platform/res/pe_module.h"
#include "tests/effects/effect_pixels.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using mesh3d_test::CarriedRecord;
using mesh3d_test::CarryLeaf;
using mesh3d_test::Flyer;
using mesh3d_test::Leaf;

constexpr gfx::Color kBlack = 0xFF000000u;

// --- the assets ----------------------------------------------------------------------

struct Extent {
  math::Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
  void Add(math::Vec3 p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
};

TEST(DriftAssets, TheModuleCarriesTheMeshesAndThePictures) {
  const res::PeModule::OpenResult opened = res::PeModule::OpenFile(DP_COMMON_RES_MODULE);
  ASSERT_TRUE(opened.module) << DP_COMMON_RES_MODULE << ": " << opened.error;
  const res::PeModule& module = *opened.module;
  // A mesh of the module with a face count in the range given; its extent.
  auto load = [&](int32_t id, uint32_t minFaces, uint32_t maxFaces, gfx::XMesh& m) {
    const auto bytes = module.Find(u"DZQ", uint16_t(id));
    std::string error;
    EXPECT_TRUE(bytes && gfx::LoadXMesh(*bytes, &m, &error)) << id << ": " << error;
    EXPECT_GE(m.FaceCount(), minFaces) << id;
    EXPECT_LE(m.FaceCount(), maxFaces) << id;
    Extent e;
    for (const gfx::MeshVertex& v : m.vertices) e.Add(v.position);
    return e;
  };

  // The body: along z, 80 long, 16 thick, centred; every face clockwise as
  // the scene shows it from outside (y grows down), so its cross product
  // points into the body.
  gfx::XMesh body;
  const Extent e = load(ZQ_ButterflyConstructor::kBodyMeshId, 100, 300, body);
  EXPECT_NEAR(e.low.z, -40.0f, 1e-3f);
  EXPECT_NEAR(e.high.z, 40.0f, 1e-3f);
  EXPECT_NEAR(e.high.x - e.low.x, 16.0f, 1e-3f);
  EXPECT_NEAR(e.high.y - e.low.y, 16.0f, 1e-3f);
  EXPECT_NEAR(math::Length((e.low + e.high) * 0.5f), 0.0f, 1e-3f);
  int outward = 0;
  for (size_t f = 0; f < body.indices.size(); f += 3) {
    const math::Vec3 a = body.vertices[body.indices[f]].position, b = body.vertices[body.indices[f + 1]].position,
                     c = body.vertices[body.indices[f + 2]].position;
    outward += math::Dot(math::Cross(b - a, c - a), (a + b + c) * (1.0f / 3.0f)) > 0.0f;
  }
  EXPECT_EQ(outward, 0);

  // The wing: flat, from the hinge at x = 0 out to 100, z -60 to 60.
  gfx::XMesh wing;
  load(ZQ_ButterflyConstructor::kWingMeshId, 2, 2, wing);
  EXPECT_EQ(wing.vertices.size(), 4u);
  for (const gfx::MeshVertex& v : wing.vertices) {
    EXPECT_EQ(v.position.y, 0.0f);
    EXPECT_TRUE(v.position.x == 0.0f || v.position.x == 100.0f);
    EXPECT_EQ(std::fabs(v.position.z), 60.0f);
    EXPECT_FLOAT_EQ(v.u, v.position.x / 100.0f);
    EXPECT_FLOAT_EQ(v.v, (60.0f - v.position.z) / 120.0f);
  }

  // The leaf: flat in XY, about 100 long, slightly curled, centred.
  gfx::XMesh leaf;
  const Extent l = load(ZQ_3D_in_2D_array_Constructor::kLeafMeshId, 20, 60, leaf);
  EXPECT_NEAR(l.high.x - l.low.x, 100.0f, 1e-3f);
  EXPECT_LE(std::max(std::fabs(l.low.z), std::fabs(l.high.z)), 8.0f);
  EXPECT_GT(l.high.z - l.low.z, 4.0f) << "curled";
  EXPECT_NEAR(math::Length(leaf.centre), 0.0f, 1e-3f);

  const struct {
    int32_t id;
    uint32_t side;
    bool alpha;
    uint32_t solidX, solidY;  // inside the shape
  } pictures[] = {
      {ZQ_ButterflyConstructor::kBodyImageId, 64, false, 32, 32},
      {ZQ_ButterflyConstructor::kWingImageId, 256, true, 118, 60},
      {ZQ_3D_in_2D_array_Constructor::kLeafImageId, 256, true, 128, 100},
  };
  for (const auto& p : pictures) {
    const auto bytes = module.Find(u"DZQ", uint16_t(p.id));
    ASSERT_TRUE(bytes) << p.id;
    gfx::DecodedImage image;
    std::string error;
    ASSERT_TRUE(gfx::DecodeImage(*bytes, &image, &error)) << p.id << ": " << error;
    EXPECT_EQ(image.pixels.width, p.side) << p.id;
    EXPECT_EQ(image.pixels.height, p.side) << p.id;
    // Transparent around the shape, opaque inside it.
    EXPECT_EQ(image.pixels.At(p.side - 1, p.side - 1) >> 24, p.alpha ? 0u : 255u) << p.id;
    EXPECT_EQ(image.pixels.At(p.solidX, p.solidY) >> 24, 255u) << p.id;
  }
  // The body is dark and striped across its length (v).
  gfx::DecodedImage stripes;
  std::string error;
  ASSERT_TRUE(gfx::DecodeImage(*module.Find(u"DZQ", uint16_t(ZQ_ButterflyConstructor::kBodyImageId)), &stripes, &error));
  int light = 0, dark = 0;
  for (uint32_t y = 0; y < 64; ++y) {
    const int g = int(stripes.pixels.At(16, y) >> 8 & 0xFF);
    light += g > 90;
    dark += g < 50;
  }
  EXPECT_GT(light, 5);
  EXPECT_GT(dark, 32);
}

// --- pixels ----------------------------------------------------------------------------

class DriftPixels : public EffectPixels {
 protected:
  void OnBlack(uint32_t w, uint32_t h) {
    Open(w, h);
    ASSERT_TRUE(device);
    scope->manager.Settings().sceneWidth = int32_t(w);
    scope->manager.Settings().sceneHeight = int32_t(h);
    Prepare(layer, [](uint32_t, uint32_t) { return kBlack; });
  }
  // Where a model point of a node is drawn.
  static std::pair<uint32_t, uint32_t> PixelOf(math::Vec3 p, const math::Matrix& world) {
    const math::Vec3 s = math::TransformCoord(p, world);
    return {uint32_t(std::lround(s.x)), uint32_t(std::lround(s.y))};
  }

  ZQ_2D_Light layer;
};

TEST_F(DriftPixels, AHalfTransparentLeafIsDrawnOnceOverBlack) {
  ASSERT_NO_FATAL_FAILURE(OnBlack(640, 480));
  ZQ_3D_in_2D_array_Constructor leaves;
  CarryLeaf(leaves);
  leaves.ImageRecord() =
      CarriedRecord(ZQ_3D_in_2D_array_Constructor::kLeafImageId, mesh3d_test::FlatPng(4, 4, 0xFF, 0x80));
  leaves.Count().Store(1u);
  leaves.Drift().size.Store(300u);
  leaves.Drift().speed.Store(0u);
  leaves.Drift().tumble.Store(0u);
  plat::SRand(4);
  auto objects = One(leaves);
  const ZQ_3D_in_2D_array& array = static_cast<const ZQ_3D_in_2D_array&>(*objects.front().Get());
  Leaf(array).SetPosition(320, 240);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, 640u);
  const math::Matrix& world = array.Copies().front()->world;
  const math::Vec3 c{array.Mesh().boundCentreX, array.Mesh().boundCentreY, array.Mesh().boundCentreZ};
  // Half of white over black; twice would give 191. Points on several faces.
  for (math::Vec3 p : {math::Vec3{0, 0, 0}, math::Vec3{30, 15, 0}, math::Vec3{-35, -20, 0}}) {
    const auto [x, y] = PixelOf(c + p, world);
    for (int s : {0, 8, 16}) {
      EXPECT_GE(Channel(px.At(x, y), s), 127) << x << "," << y;
      EXPECT_LE(Channel(px.At(x, y), s), 128) << x << "," << y;
    }
  }
  EXPECT_EQ(px.At(5, 5) & 0xFFFFFFu, 0u) << "outside the leaf";
}

TEST_F(DriftPixels, TheBodyShowsItsOutside) {
  ASSERT_NO_FATAL_FAILURE(OnBlack(640, 480));
  // Red round the body's +x side (u near 0 and 1), blue round its -x side.
  ZQ_ButterflyConstructor butterfly;
  butterfly.Size().SetValue(400u);
  scope->manager.Tables().textureSets[butterfly.BodyImage().Key()].textures = {PatternTexture(
      *device, 4, 1, [](uint32_t x, uint32_t) { return x == 0 || x == 3 ? 0xFFFF0000u : 0xFF0000FFu; })};
  auto objects = One(butterfly);
  const ZQ_3DObjArray& array = static_cast<const ZQ_3DObjArray&>(*objects.front().Get());
  // Heading 0, seen from the side: the body's +x faces the viewer.
  AC_Butterfly& flyer = Flyer(array);
  flyer.Heading() = {0.0f, 0.0f, 350.0f};
  flyer.SetPosition(320, 240);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, 640u);
  const math::Matrix& world = array.Trees().front().Root().world;
  for (float z : {-20.0f, 0.0f, 20.0f}) {
    const auto [x, y] = PixelOf({0, 0, z}, world);
    const gfx::Color c = px.At(x, y);
    EXPECT_GT(Channel(c, 16), 200) << std::hex << c << " at " << std::dec << x << "," << y;
    EXPECT_LT(Channel(c, 0), 60) << std::hex << c << " at " << std::dec << x << "," << y;
  }
}

// --- a document ------------------------------------------------------------------------

constexpr uint32_t kW = 480, kH = 360;
constexpr int32_t kPictureId = 902;

std::vector<uint8_t> DriftDocument() {
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  auto butterflies = std::make_unique<ZQ_ButterflyConstructor>();
  butterflies->Count().SetValue(3u);
  butterflies->Image().SetKey({u"common_res.dll", ZQ_ButterflyConstructor::kWingImageId});
  objects.push_back(std::move(butterflies));
  auto leaves = std::make_unique<ZQ_3D_in_2D_array_Constructor>();
  CarryLeaf(*leaves);
  leaves->Count().Store(40u);
  leaves->Drift().size.Store(40u);
  leaves->Drift().spread.Store(30u);
  leaves->Drift().changeFrequency.Store(20u);
  leaves->Drift().SetDirection(300u);
  objects.push_back(std::move(leaves));
  return mesh3d_test::SlideDocument(kPictureId, std::move(objects));
}

// Every node of every 3D object of the slide has a world of numbers.
bool EveryWorldFinite(const ZQ_SlideContainer& slide) {
  for (const auto& o : slide.FirstObjects()) {
    if (const auto* a = dynamic_cast<const ZQ_3DObjArray*>(o.Get())) {
      for (const FrameTree& tree : a->Trees()) {
        if (!IsFiniteMatrix(tree.Root().world)) return false;
        for (const ZQ_Frame* child : tree.Root().Children())
          if (!IsFiniteMatrix(child->world)) return false;
      }
    } else if (const auto* l = dynamic_cast<const ZQ_3D_in_2D_array*>(o.Get())) {
      for (const auto& copy : l->Copies())
        if (!IsFiniteMatrix(copy->world)) return false;
    }
  }
  return true;
}

TEST(DriftScene, ButterfliesAndLeavesPlayOnOurAssets) {
  RegisterAllClasses();
  const std::vector<uint8_t> bytes = DriftDocument();
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  CarryEffect(*scene.Root().DocResManager(), kPictureId, mesh3d_test::FlatPng(kW, kH, 0x10));
  plat::SRand(11);
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  ASSERT_TRUE(slide && slide->Light());
  slide->Light()->OnResetDevice();
  ASSERT_EQ(slide->FirstObjects().size(), 2u);
  const auto* butterflies = dynamic_cast<const ZQ_3DObjArray*>(slide->FirstObjects()[0].Get());
  const auto* leaves = dynamic_cast<const ZQ_3D_in_2D_array*>(slide->FirstObjects()[1].Get());
  ASSERT_TRUE(butterflies && leaves);
  ASSERT_EQ(butterflies->Trees().size(), 3u);
  ASSERT_EQ(leaves->Copies().size(), 40u);
  for (const MeshInstance& m : butterflies->Meshes()) EXPECT_TRUE(m.texture && m.vertices.buffer) << "our assets";
  EXPECT_TRUE(leaves->Mesh().texture && leaves->Mesh().vertices.buffer);

  gfx::Pixels last;
  for (int f = 0; f < 120; ++f) {
    slide->Update(f / 30.0);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u) << "frame " << f;
    const gfx::Pixels shot = scene.Shot();
    ASSERT_TRUE(EveryWorldFinite(*slide)) << "frame " << f;
    EXPECT_EQ(BlackPixels(shot), 0) << "frame " << f << ": the picture shows round the objects";
    // The objects' own colours: orange wings and leaves over the dark picture.
    int bright = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) bright += Channel(shot.At(x, y), 16) > 100;
    EXPECT_GT(bright, int(kW * kH / 50)) << "frame " << f;
    if (f > 0) {
      EXPECT_GT(DifferingPixels(shot, last), 100) << "frame " << f << " moved";
    }
    last = shot;
  }
}

}  // namespace
