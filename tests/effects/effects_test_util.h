#pragma once
// Helpers of the effect tests: the shipped effect files read from the
// source tree, a document resource manager that carries them, pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "document/zq_error.h"
#include "effects/base/fx_constructor.h"
#include "platform/gfx/device.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_context.h"
#include "scene/render/resource_cache.h"
#include "scene/timing/time_line.h"
#include "tests/common/doc_fixtures.h"
#include "tests/common/truncation_check.h"
#include "tools/modbuild/manifest.h"

// A file of resources/common_res (an effect, a picture).
inline std::string EffectSource(const std::string& file) {
  std::ifstream in(std::string(DP_SOURCE_DIR) + "/resources/common_res/" + file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The document carries the effect text under (common_res.dll, id); the
// module itself is not beside the tests.
inline void CarryEffect(ZQ_DocResManager& manager, int32_t id, const std::string& source) {
  ResourceRecord record(id, u"common_res.dll");
  record.SetData(source.data(), uint32_t(source.size()));
  manager.GetRawRecords(FileLinkKey{u"common_res.dll", id}).push_back(record);
}

// Every file of the module's manifest (effects, their includes, pictures).
inline void CarryShippedEffects(ZQ_DocResManager& manager) {
  const std::string folder = std::string(DP_SOURCE_DIR) + "/resources/common_res";
  const modbuild::ParsedManifest manifest = modbuild::ParseManifest(EffectSource("manifest.txt"), folder);
  ASSERT_TRUE(manifest.error.empty()) << manifest.error;
  for (const modbuild::ManifestLine& line : manifest.lines)
    CarryEffect(manager, line.id, EffectSource(line.file.filename().string()));
}

// The effect base's record (version 4) with the records below it, as a
// document made by the authoring tool holds them.
inline const std::u16string kFixtureGuidText = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";
inline const std::u16string kFixtureMaskText = u"{89ABCDEF-0123-4567-89AB-CDEF01234567}";

inline Bytes& EffectBaseRecord(Bytes& b, uint32_t speed, const std::u16string& module, int64_t id,
                               int32_t background = 0) {
  b.Header(u"ZQ_FX_Constructor", 4).U32(speed).I32(background).Str(kFixtureMaskText).Str(u"").U8(1);
  b.Str(module).U64(uint64_t(id)).U32(50);
  for (int i = 0; i < 12; ++i) b.F32(0.0f);
  b.I32(0).U32(0);
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(u"").U32(100);
  b.Header(u"TPX_RenderObjData", 1).Str(kFixtureGuidText);
  return b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
}

// The plain layer's record (version 3, picture 5, a camera) that ends
// every layer's record.
inline Bytes& LayerBaseRecord(Bytes& b) {
  b.Header(u"ZQ_2D_Light", 3).Str(u"common_res.dll").U64(5);
  b.Header(u"ZQM_Camera", 3).I32(0).U32(100).U32(100).U32(0).U32(100).U32(50);
  return b.Str(u"common_res.dll").U64(6);
}

inline TextureInfo Picture(TextureRef t, uint32_t w, uint32_t h) {
  TextureInfo info;
  info.Set(std::move(t), w, h);
  return info;
}

inline QuadVertexSet Rect(float w, float h) {
  QuadVertexSet r;
  r.SetRect(w, h);
  return r;
}

// A w x h texture whose texels are colour(x, y) (ARGB).
template <class F>
TextureRef PatternTexture(gfx::Device& d, uint32_t w, uint32_t h, F colour) {
  auto t = d.CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8);
  gfx::LockedRect r = t->LockRect(0);
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch);
    for (uint32_t x = 0; x < w; ++x) row[x] = colour(x, y);
  }
  t->UnlockRect(0);
  return t;
}

// A device, a render context and a document resource manager in the
// thread's slots for one test.
struct EffectScope {
  explicit EffectScope(gfx::Device* device) : scoped_device(device), scoped_context(&context) {
    ViewRectStack::Clear();
  }
  ~EffectScope() {
    SetCaptureSizeRequest({});
    ViewRectStack::Clear();
  }
  ScopedCurrentDevice scoped_device;
  RenderContext context;
  ScopedRenderContext scoped_context;
  ZQ_DocResManager manager;
  ScopedDocResManager scoped_manager{&manager};
};

