#pragma once
// Helpers of the particle tests: a device, a render context and a document
// resource manager in the thread's slots, which carries our particle and
// blur effects and pictures made in memory; a 2D layer that counts the
// backgrounds taken from it and the captures it ends.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "particles/core/particle_effect.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_write.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_context.h"

// The scene's random sequence, apart from the one under test.
struct Lcg {
  explicit Lcg(uint32_t seed) : state(seed) {}
  int Next() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
  float Unit() { return float(Next()) / 32767.0f; }
  uint32_t state;
};

inline std::string ShippedEffect(const std::string& file) {
  std::ifstream in(std::string(DP_SOURCE_DIR) + "/resources/common_res/" + file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG of one colour (ARGB).
inline std::vector<uint8_t> SolidPng(uint32_t w, uint32_t h, uint32_t argb) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = uint8_t(argb >> 16);
    p.rgba[i + 1] = uint8_t(argb >> 8);
    p.rgba[i + 2] = uint8_t(argb);
    p.rgba[i + 3] = uint8_t(argb >> 24);
  }
  return gfx::EncodePng(p);
}

// A device, a render context and a document resource manager for one test;
// the objects made in it must be gone before it.
struct ParticleScope {
  explicit ParticleScope(gfx::Device* device) : scoped_device(device), scoped_context(&context) {
    ViewRectStack::Clear();
  }
  ~ParticleScope() {
    SetCaptureSizeRequest({});
    ViewRectStack::Clear();
  }

  // The document carries the effect text under (common_res.dll, id).
  void CarryEffect(int32_t id, const std::string& source) {
    ResourceRecord record(id, tpx_string(particle_fx::kModule));
    record.SetData(source.data(), uint32_t(source.size()));
    manager.GetRawRecords(FileLinkKey{tpx_string(particle_fx::kModule), id}).push_back(record);
  }
  void CarryParticleEffects() {
    CarryEffect(particle_fx::kEffectId, ShippedEffect("particles.fx"));
    CarryEffect(60000, ShippedEffect("common.fxh"));  // what it includes
    CarryEffect(particle_fx::kBlurEffectId, ShippedEffect("blur.fx"));
  }
  // A picture of one colour under a link of the document's own.
  ZQ_ImageFileLink CarryPicture(const tpx_string& name, uint32_t w, uint32_t h, uint32_t argb) {
    ZQ_ImageFileLink link(FileLinkKey{name, 1});
    const std::vector<uint8_t> png = SolidPng(w, h, argb);
    FrameRecord r;
    r.bytes.Allocate(png.size());
    std::memcpy(r.bytes.Data(), png.data(), png.size());
    r.size = uint32_t(png.size());
    manager.GetFrameRecords(link.Key()).push_back(r);
    return link;
  }

  // A w x h picture of one colour (ARGB) under a link of the document's
  // own, carried once for each colour.
  FileLinkKey CarryBackground(uint32_t w, uint32_t h, uint32_t argb) {
    auto it = backgrounds.find(argb);
    if (it != backgrounds.end()) return it->second;
    const int32_t id = kFirstBackgroundId + int32_t(backgrounds.size());
    const std::vector<uint8_t> png = SolidPng(w, h, argb);
    CarryEffect(id, std::string(png.begin(), png.end()));
    return backgrounds[argb] = FileLinkKey{tpx_string(particle_fx::kModule), id};
  }

  static constexpr int32_t kFirstBackgroundId = 950;
  std::map<uint32_t, FileLinkKey> backgrounds;
  ScopedCurrentDevice scoped_device;
  RenderContext context;
  ScopedRenderContext scoped_context;
  ZQ_DocResManager manager;
  ScopedDocResManager scoped_manager{&manager};
};

// A layer showing a picture over a w x h view, counting the backgrounds
// objects take from it.
class CountingLayer : public ZQ_2D_Light {
 public:
  void TakeBackground(int32_t* users) override {
    ++takes;
    ZQ_2D_Light::TakeBackground(users);
  }
  TextureRef EndSceneCapture(bool clear) override {
    if (Capturing()) ++ends;
    return ZQ_2D_Light::EndSceneCapture(clear);
  }
  void Show(const TextureRef& picture, uint32_t w, uint32_t h) {
    OnResetDevice();
    CreateResources();
    TextureInfo image;
    image.Set(picture, w, h);
    SetImage(image);
    QuadVertexSet view;
    view.SetRect(float(w), float(h));
    SetViewRect(view);
  }

  int takes = 0;
  int ends = 0;
};

// A w x h texture of one colour (ARGB).
inline TextureRef SolidTexture(gfx::Device& d, uint32_t w, uint32_t h, uint32_t argb) {
  TextureRef t = d.CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8);
  gfx::LockedRect r = t->LockRect(0);
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch);
    for (uint32_t x = 0; x < w; ++x) row[x] = argb;
  }
  t->UnlockRect(0);
  return t;
}
