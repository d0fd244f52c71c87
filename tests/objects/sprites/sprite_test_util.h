#pragma once
// Helpers of the sprite object tests: a sprite class and a glow control
// that exist only here, the thread's device, render context and document
// manager for a test, and access to the quads an object wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/effect_sprite_controls.h"
#include "objects/sprites/fx_obj.h"
#include "objects/sprites/glowing_obj.h"
#include "objects/sprites/sprite_array_obj.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/doc_fixtures.h"
#include "tests/common/test_time_line.h"

namespace sprite_test {

// Sprite i is placed at (10 + 20 i, 50) and marked (decisionTime 1, waitClock
// 2); an update moves it by its velocity over the clock step.
class TestSprites : public ZQ_ParticleSystemCtrl {
 public:
  TestSprites() = default;
  TestSprites(const TestSprites&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<TestSprites>(*this); }

  void InitSprite(SpriteParticle& s) override {
    s.position = {10.0f + 20.0f * float(placed), 50.0f, 0.0f};
    s.decisionTime = 1.0f;
    s.waitClock = 2.0f;
    ++placed;
  }
  void UpdateSprite(SpriteParticle& s) override {
    s.position += s.velocity * ClockStep();
    ++updates;
  }

  int placed = 0;
  int updates = 0;
};

inline void SetLineValue(ZQ_BaseSpriteProp& c, float v) { c.Timing().SetTimeLine(std::make_unique<TestTimeLine>(v)); }

// A glow control with the textures and colour a test gives it; its effect
// is the module's glow effect (97), which the test document carries.
class TestGlow : public ZQ_ParticleSystemCtrl, public GlowSpriteControl {
 public:
  TestGlow() = default;
  TestGlow(const TestGlow&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<TestGlow>(*this); }
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override {
    return std::make_unique<ZQ_GlowingObj>(std::make_unique<TestGlow>(*this));
  }

  void LoadEffect() override {
    ++loads;
    ZQ_DocResManager* manager = ZQ_DocResManager::Current();
    effect = manager && effectId != 0 ? manager->GetEffect(ZQ_HLSLEffectFile(effectId, u"common_res.dll")) : nullptr;
  }
  const std::shared_ptr<gfx::Effect>& GetEffect() const override { return effect; }
  void UpdateEffect() override { ++effectUpdates; }
  uint32_t GlowColor() const override { return glowColor; }
  float GlowStrength() const override { return strength; }
  const TextureRef& GlowTexture() const override { return glowTexture; }
  const TextureRef& SpriteTexture() const override { return spriteTexture; }
  void InitSprite(SpriteParticle& s) override { s.position = {32.0f, 32.0f, 0.0f}; }

  int32_t effectId = ZQ_GlowingObj::kEffectId;
  std::shared_ptr<gfx::Effect> effect;
  uint32_t glowColor = 0xFFFFFF;
  float strength = 1.0f;
  TextureRef glowTexture, spriteTexture;
  int loads = 0;
  int effectUpdates = 0;
};

// An effect control that asks for the quads to be drawn when told to.
class TestFX : public ZQ_ParticleSystemCtrl, public FXSpriteControl {
 public:
  TestFX() = default;
  TestFX(const TestFX&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<TestFX>(*this); }
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override {
    return std::make_unique<ZQ_FXObj>(std::make_unique<TestFX>(*this));
  }
  void LoadEffect() override { ++loads; }
  const std::shared_ptr<gfx::Effect>& GetEffect() const override { return effect; }
  bool RenderEffect(ZQ_ABRender&, ParticleGeomArray& geometry) override {
    ++renders;
    seenQuads = geometry.SpriteRecordCount();
    if (effect) effect->SetTechnique("Common");
    return drawQuads;
  }

  std::shared_ptr<gfx::Effect> effect;
  bool drawQuads = true;
  int loads = 0;
  int renders = 0;
  uint32_t seenQuads = 0;
};

// An effect file of resources/common_res.
inline std::string EffectSource(const std::string& file) {
  std::ifstream in(std::string(DP_SOURCE_DIR) + "/resources/common_res/" + file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The document carries the effect text under (common_res.dll, id).
inline void CarryEffect(ZQ_DocResManager& manager, int32_t id, const std::string& source) {
  ResourceRecord record(id, u"common_res.dll");
  record.SetData(source.data(), uint32_t(source.size()));
  manager.GetRawRecords(FileLinkKey{u"common_res.dll", id}).push_back(record);
}

// Our glow effect (97) and what it includes.
inline void CarryGlowEffect(ZQ_DocResManager& manager) {
  sprite_test::CarryEffect(manager, 97, EffectSource("glow.fx"));
  sprite_test::CarryEffect(manager, 60000, EffectSource("common.fxh"));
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
inline TextureRef SolidTexture(gfx::Device& d, uint32_t argb) {
  return PatternTexture(d, 4, 4, [argb](uint32_t, uint32_t) { return argb; });
}

// A device, a render context and a document resource manager with a scene
// of w x h in the thread's slots for one test.
struct SpriteScope {
  explicit SpriteScope(gfx::Device* device, int32_t w = 1920, int32_t h = 1080)
      : scopedDevice(device), scopedContext(&context) {
    ViewRectStack::Clear();
    manager.Settings().sceneWidth = w;
    manager.Settings().sceneHeight = h;
  }
  ~SpriteScope() {
    SetCaptureSizeRequest({});
    ViewRectStack::Clear();
  }
  // The image link's texture set as the document would hold it.
  TextureSet& Set(const ZQ_ImageFileLink& link) { return manager.Tables().textureSets[link.Key()]; }

  ScopedCurrentDevice scopedDevice;
  RenderContext context;
  ScopedRenderContext scopedContext;
  ZQ_DocResManager manager;
  ScopedDocResManager scopedManager{&manager};
};

// The render object the control makes, as its own type.
template <class Obj = ZQ_SpriteArrayObj>
std::unique_ptr<Obj> MakeObj(const ZQ_ABObj_Constructor& c) {
  return std::unique_ptr<Obj>(static_cast<Obj*>(c.CreateRenderObject().release()));
}

template <class Obj>
TestSprites& Ctrl(const Obj& obj) {
  return static_cast<TestSprites&>(obj.Control());
}

// The four vertices of quad i as the buffer holds them.
inline std::vector<DX_V::PCT> Quad(const ParticleGeomArray& g, uint32_t i) {
  const auto* v = reinterpret_cast<const DX_V::PCT*>(g.vertices.buffer->Data());
  return {v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]};
}
inline uint64_t VertexVersion(const ParticleGeomArray& g) { return g.vertices.buffer->Version(); }

}  // namespace sprite_test
