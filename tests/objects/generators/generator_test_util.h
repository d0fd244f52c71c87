#pragma once
// Helpers of the generator tests: a generator class that exists only here
// (one layer, one quad per particle, drawn as one quad range), the random
// sequence computed on its own, and a device with a render context.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/archive_holder.h"
#include "objects/generators/particle_generator.h"
#include "objects/generators/particles_obj.h"
#include "platform/gfx/device.h"
#include "platform/gfx/recording_device.h"
#include "scene/layer/ab_render.h"
#include "scene/params/color_params.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"

// The scene generator's sequence, apart from the one under test.
struct Lcg {
  explicit Lcg(uint32_t seed) : state(seed) {}
  int Next() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
  float Unit() { return float(Next()) / 32767.0f; }
  uint32_t state;
};

class TestGenerator : public ZQ_ParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TestGenerator";
  static constexpr uint32_t kVersion = 1;

  TestGenerator() = default;
  TestGenerator(const TestGenerator&) = default;

  bool Save(ArchiveHolder& ar) const override {
    ar.WriteRecordHeader(kClassName, kVersion);
    ZQ_ParticleGenerator::SaveRecord(ar);
    return true;
  }
  void LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_ParticleGenerator::LoadRecord(ar); }

  void AttachRenderObject(ZQ_ParticlesObj* object) override {
    ++attaches;
    object->SetLayerCount(1);
    object->ResizeLayer(0, initialQuads);
  }
  // The base step and emission, then one quad per particle.
  void Update(double t, ZQ_ParticlesObj& object) override {
    ZQ_ParticleGenerator::Update(t, object);
    EmitAlongOrigins(GeneratorTime());
    object.ResizeLayer(0, int32_t(Particles().size()));
    if (!object.LockLayer(0)) return;
    int32_t i = 0;
    for (const ParticleState& p : Particles()) object.SetParticleQuad(0, i++, p, 10.0f, 1.0f, colour);
    object.UnlockLayer(0);
  }
  // With the texture at stage 0, as the textured generators draw.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override {
    if (gfx::Device* d = CurrentDevice()) d->SetTexture(0, texture);
    layer.DrawQuadRange(object.Layer(0), nullptr, 0, object.Count(0));
  }
  bool NeedsBackground() const override { return needsBackground; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<TestGenerator>(*this); }

  int attaches = 0;
  int32_t initialQuads = 8;
  bool needsBackground = false;
  ColorWithTransparency colour;
  std::shared_ptr<gfx::Texture> texture;
};

inline std::unique_ptr<ZQ_ParticlesObj> MakeParticlesObj(const ZQ_ParticleGenerator& g) {
  std::unique_ptr<ZQ_ABObj> r = g.CreateRenderObject();
  return std::unique_ptr<ZQ_ParticlesObj>(static_cast<ZQ_ParticlesObj*>(r.release()));
}

inline TestGenerator& TestGen(const ZQ_ParticlesObj& object) {
  return *static_cast<TestGenerator*>(object.Generator());
}

// A recording device and a render context in the thread's slots.
struct DeviceScope {
  explicit DeviceScope(gfx::Device* device) : scoped_device(device), scoped_context(&context) {}
  ScopedCurrentDevice scoped_device;
  RenderContext context;
  ScopedRenderContext scoped_context;
};
