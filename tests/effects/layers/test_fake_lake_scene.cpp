// A document written through the writing archive with a lake slide whose
// bump map, a generated V16U16 ripple, is in the document's GUID table;
// read back by the scene opener and played headless: the lake ripples from
// frame to frame, no frame is black, and no vertex is ever NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "document/named_blob.h"
#include "effects/layers/fake_lake.h"
#include "tests/effects/scene_play.h"

namespace {

// With a height of 180 the default horizon falls at 112.5. The bump map is square, so one side
// serves for both its width and height.
constexpr uint32_t kW = 320, kH = 180, kBumpSide = 64;

// A DDS file of signed du, dv pairs (16 bits each): a ripple.
std::vector<uint8_t> RippleDds() {
  // 128 bytes are the 4-byte magic and the 124-byte header, followed by 4 bytes a texel. Header
  // fields not written below stay 0.
  std::vector<uint8_t> f(128 + size_t(kBumpSide) * kBumpSide * 4, 0);
  // Offsets count from the start of the file, magic included.
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  std::memcpy(&f[0], "DDS ", 4);
  put(4, 124);
  put(8, 0x1007);
  put(12, kBumpSide);
  put(16, kBumpSide);
  put(76, 32);
  put(80, 0x80000);  // du, dv
  put(88, 32);
  // du is the low half of each texel and dv the high half, matching the two copies at at and at +
  // 2 below.
  put(92, 0x0000FFFF);
  put(96, 0xFFFF0000u);
  for (uint32_t y = 0; y < kBumpSide; ++y)
    for (uint32_t x = 0; x < kBumpSide; ++x) {
      // Both waves run through whole periods across the map, so opposite edges join. The amplitude
      // of 16000 fits a signed 16-bit value and is about half of full scale.
      const double a = 6.2831853 * double(x) / kBumpSide, b = 6.2831853 * double(y) / kBumpSide;
      const auto du = int16_t(std::lround(16000.0 * std::sin(a + 2.0 * b)));
      const auto dv = int16_t(std::lround(16000.0 * std::cos(2.0 * a - b)));
      const size_t at = 128 + (size_t(y) * kBumpSide + x) * 4;
      std::memcpy(&f[at], &du, 2);
      std::memcpy(&f[at + 2], &dv, 2);
    }
  return f;
}

std::vector<uint8_t> LakeDocument() {
  ZQ_SlideShow_Light root;
  auto layer = std::make_unique<FakeLake2D>();
  layer->Speed().SetValue(100);
  // Copied now, because layer is empty once it has been moved into the slide. The bump map must be
  // stored under this same GUID for the layer to find it again.
  const GuidLink link = layer->BumpLink();
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  root.Slides().emplace_back(std::move(slide));
  ZQ_DocResManager manager;
  NamedBlob bump(u"ripple.dds");
  const std::vector<uint8_t> dds = RippleDds();
  bump.SetData(dds.data(), uint32_t(dds.size()));
  manager.Tables().guidImages.emplace(link.guid, GuidImage{link, bump});
  return SaveSceneDocument(root, manager);
}

// Reads each vertex as a row of floats, so V must be a multiple of 4 bytes. A packed colour is
// tested as a float too: alpha 127 or 255 with red from 128 up would count as not finite. The
// default tint stays at alpha 63 or less.
template <class V>
bool FiniteVertices(const std::shared_ptr<gfx::VertexBuffer>& buffer) {
  if (!buffer) return false;
  const size_t n = buffer->Length() / sizeof(V);
  for (size_t i = 0; i < n; ++i) {
    float f[sizeof(V) / 4];
    std::memcpy(f, buffer->Data() + i * sizeof(V), sizeof(V));
    for (float c : f)
      if (!std::isfinite(c)) return false;
  }
  // An empty buffer fails like a missing one, so a mesh that was never filled cannot pass.
  return n > 0;
}

TEST(LakeScene, TheLakeRipplesThroughTheDocumentsBumpMap) {
  RegisterAllClasses();
  const std::vector<uint8_t> bytes = LakeDocument();
  HeadlessScenePlay scene(kW, kH);
  // An ASSERT that fails inside Open ends only Open. This wrapper stops the test as well.
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  scene.Build();
  gfx::GlDevice& device = scene.Device();
  ZQ_SlideContainer* slide = scene.Slide(0);
  auto* layer = dynamic_cast<FakeLake2D*>(slide->Light());
  ASSERT_NE(layer, nullptr);
  EXPECT_FLOAT_EQ(layer->Speed().Result(), 2.0f);
  ASSERT_TRUE(layer->BumpMap()) << "the bump map of the GUID table";
  EXPECT_EQ(layer->BumpMap()->GetFormat(), gfx::Format::V16U16);
  EXPECT_GT(layer->GetTargetWidth(), 0u) << "the shipped picture";
  layer->OnResetDevice();

  std::vector<gfx::Pixels> frames;
  for (int f = 0; f < 30; ++f) {
    SCOPED_TRACE(f);
    // Steps of 1/30 s stay under the 0.2 s cap of the ripple clock, so each frame counts in full.
    slide->Update(f / 30.0);
    scene.DrawSlide(*slide);
    ASSERT_EQ(device.TakeGlError(), 0u);
    frames.push_back(scene.Shot());
    EXPECT_LT(BlackPixels(frames.back()), int(kW * kH / 20)) << "not a black frame";
    for (float m : layer->BumpMatrix()) ASSERT_TRUE(std::isfinite(m));
    ASSERT_TRUE(FiniteVertices<DX_V::PTT>(layer->LakeMesh().vertices.buffer));
    ASSERT_TRUE(FiniteVertices<DX_V::PC>(layer->TintQuad().vertices.buffer));
    ASSERT_TRUE(FiniteVertices<DX_V::PC>(layer->HorizonStrip().vertices.buffer));
  }
  // Only the lake moves: the sky above it stays.
  int changed = 0, skyChanged = 0;
  // 180 x 0.625 = 112.5, cut to 112.
  const uint32_t horizon = uint32_t(float(kH) * 0.625f);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      // Frames 5 and 20 are half a second apart, which at speed 2.0 moves the ripple clock by 1.0.
      const bool differs = frames[5].At(x, y) != frames[20].At(x, y);
      changed += differs;
      // Leaves out the 7 rows of the strip and 2 more as a margin, so rows 0 to 102 count as sky.
      if (y + 2 < horizon - 7) skyChanged += differs;
    }
  EXPECT_GT(changed, int(kW * kH / 50)) << "the lake ripples";
  EXPECT_EQ(skyChanged, 0);
}

}  // namespace
