#pragma once
// Helpers of the single-quad tests: the picture of a text (256 x 64, white
// blocks on clear) carried by the test document as a frame record, our
// text effect, and the record blocks below a class's own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "objects/singles/static_object.h"
#include "objects/text/particle_text.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/doc_fixtures.h"
#include "tests/particles/particles_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace singles_test {

inline constexpr uint32_t kPictureW = 256, kPictureH = 64;

// The blocks: columns 32..95 and 160..223, rows 16..47.
inline bool Block(uint32_t x, uint32_t y) { return y >= 16 && y < 48 && ((x >= 32 && x < 96) || (x >= 160 && x < 224)); }

// A w x h picture, white where opaque(x, y) and clear elsewhere, as the
// document's frame record under the link name.
inline ZQ_ImageFileLink CarryPicture(ZQ_DocResManager& manager, const tpx_string& name, uint32_t w, uint32_t h,
                                     bool (*opaque)(uint32_t, uint32_t)) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.rgba.insert(p.rgba.end(), {255, 255, 255, uint8_t(opaque(x, y) ? 255 : 0)});
  const std::vector<uint8_t> png = gfx::EncodePng(p);
  FrameRecord r;
  r.bytes.Allocate(png.size());
  std::memcpy(r.bytes.Data(), png.data(), png.size());
  r.size = uint32_t(png.size());
  ZQ_ImageFileLink link(FileLinkKey{name, 1});
  manager.GetFrameRecords(link.Key()).push_back(r);
  return link;
}

// The text picture.
inline ZQ_ImageFileLink CarryTextPicture(ZQ_DocResManager& manager) {
  return CarryPicture(manager, u"text.png", kPictureW, kPictureH, &Block);
}

// Our text effect, under its id as the module holds it.
inline void CarryTextEffect(ParticleScope& scope) {
  scope.CarryEffect(ZQ_StaticText::kEffectId, ShippedEffect("text.fx"));
}

// An object showing the picture on a w x h quad about centre.
template <class T>
T Showing(const ZQ_ImageFileLink& picture, float w, float h, math::Vec3 centre) {
  T object;
  object.Appearance().ImageSet().MutableValue().frames.push_back(picture);
  object.Quad().SetCentered(w, h, centre);
  return object;
}

// The draws of one frame of the render object at object time t.
inline std::vector<gfx::RecordedDraw> FrameDraws(gfx::RecordingDevice& device, TPX_ParticleSystemMech& mech, double t) {
  mech.Update(t);
  device.ClearRecords();
  ZQ_2D_Light layer;
  int32_t users = 0;
  mech.Render(layer, &users);
  return device.Draws();
}

// A document of one slide over a grey w x h picture showing the objects,
// in their order. The pictures their appearances name are carried once it
// is opened.
inline std::vector<uint8_t> SlideOverGrey(uint32_t w, uint32_t h,
                                          std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects) {
  ZQ_DocResManager manager;
  const FileLinkKey grey{u"grey.png", 0};
  ResourceRecord record(grey.name);
  record.SetData(SolidPng(w, h, 0xFF808080u));
  manager.Tables().rawRecords[grey] = {std::move(record)};
  auto layer = std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey(grey);
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  for (auto& o : objects) slide->FirstConstructors().push_back(std::move(o));
  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// The largest difference of a colour channel.
inline int ChannelDifference(gfx::Color a, gfx::Color b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// "TPX_StaticObject" (speed, reverse) and "TPX_SingleParticle" with the
// corners of a 200 x 100 quad about (200, 100, 0), over the newest base
// block of base's values.
inline Bytes& StaticObjectBlock(Bytes& b, uint32_t speed, int32_t reverse, const TPX_ParticleSystemCtrl& base) {
  b.Header(u"TPX_StaticObject", 1).U32(speed).I32(reverse);
  b.Header(u"TPX_SingleParticle", 1);
  b.F32(100).F32(50).F32(0).F32(100).F32(150).F32(0).F32(300).F32(50).F32(0).F32(300).F32(150).F32(0);
  return NewestBaseBlock(b, base);
}

// The corners StaticObjectBlock writes.
inline void ExpectBlockCorners(const TPX_SingleParticle& s, const std::string& at) {
  EXPECT_EQ(s.Quad().Corner(0).Value(), math::Vec3(100, 50, 0)) << at;
  EXPECT_EQ(s.Quad().Corner(1).Value(), math::Vec3(100, 150, 0)) << at;
  EXPECT_EQ(s.Quad().Corner(2).Value(), math::Vec3(300, 50, 0)) << at;
  EXPECT_EQ(s.Quad().Corner(3).Value(), math::Vec3(300, 150, 0)) << at;
}

}  // namespace singles_test
