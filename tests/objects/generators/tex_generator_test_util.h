#pragma once
// Helpers of the textured generator, single rectangle and plant tests: our
// generator effects carried by the document, pictures stored under links,
// the records that end every generator record, a textured generator and a
// single rectangle that exist only here, and a 2D layer that notes the
// targets pushed on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/particles_obj.h"
#include "objects/generators/plant.h"
#include "objects/generators/static_generator.h"
#include "objects/generators/tex_particle_generator.h"
#include "platform/gfx/recording_device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/effects/effects_test_util.h"

inline void CarryGeneratorEffects(ZQ_DocResManager& manager) {
  CarryEffect(manager, ZQ_Plant::kEffectId, EffectSource("plant_sway.fx"));
  CarryEffect(manager, ZQ_TexParticleGenerator::kEffectId, EffectSource("generator_blend.fx"));
  CarryEffect(manager, ZQ_FallingStars::kEffectId, EffectSource("generator_max.fx"));
  CarryEffect(manager, ZQ_Firework::kEffectId, EffectSource("generator_max.fx"));
  CarryEffect(manager, ZQ_LightningGN::kEffectId, EffectSource("generator_max.fx"));
  CarryEffect(manager, 60000, EffectSource("common.fxh"));  // what it includes
}

// The document's table holds these frames under the link's key.
inline ZQ_ImageFileLink StoredPicture(ZQ_DocResManager& manager, const FileLinkKey& key,
                                      std::vector<TextureRef> frames, uint32_t frameIndex = 0) {
  TextureSet& set = manager.Tables().textureSets[key];
  set.textures = std::move(frames);
  set.durations.assign(set.textures.size(), 0.1f);
  set.frameIndex = frameIndex;
  return ZQ_ImageFileLink(key);
}

inline TextureRef NamedTexture(gfx::Device& device, const std::string& name, uint32_t side = 4) {
  TextureRef t = device.CreateTexture(side, side, 1, 0, gfx::Format::A8R8G8B8);
  t->name = name;
  return t;
}

// The object record that ends every generator record, in its newest form:
// name, depth 100, GUID and a continuous time line.
inline Bytes& ObjectRecord(Bytes& b, const std::u16string& name = u"") {
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(name).U32(100);
  b.Header(u"TPX_RenderObjData", 1).Str(kFixtureGuidText);
  return b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
}

// The generator base's record without origins: lifetime, emission rate,
// size, start speed and the emission switch.
inline Bytes& GeneratorRecord(Bytes& b, uint32_t lifetime, uint32_t rate, uint32_t size, uint32_t startSpeed,
                              int32_t on) {
  return ObjectRecord(b.Header(u"ZQ_ParticleGenerator", 3).U32(0).U32(lifetime).U32(rate).U32(size).U32(startSpeed).I32(on));
}

// The generator base's record with nothing in it: no origins, every value 0.
inline Bytes& EmptyGeneratorRecord(Bytes& b) { return GeneratorRecord(b, 0, 0, 0, 0, 0); }

// The record read by its class name, to its end, as T.
template <class T>
std::unique_ptr<T> ReadAs(const Bytes& b) {
  FixtureReader f(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = f.ar.ReadSceneObject();
  EXPECT_EQ(f.in.BytesLeft(), 0u);
  T* typed = dynamic_cast<T*>(read.get());
  EXPECT_TRUE(typed) << "read as another class";
  if (!typed) return nullptr;
  read.release();
  return std::unique_ptr<T>(typed);
}

// Written, read back by its class name as T and written again: the same bytes.
template <class T>
std::unique_ptr<T> RoundTripOf(const T& object) {
  RoundTrip rt;
  EXPECT_TRUE(object.Save(rt.writer));
  std::unique_ptr<ZQ_ABObj_Constructor> read = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  T* typed = dynamic_cast<T*>(read.get());
  EXPECT_TRUE(typed);
  if (!typed) return nullptr;
  read.release();
  std::unique_ptr<T> back(typed);
  RoundTrip again;
  back->Save(again.writer);
  EXPECT_EQ(again.out.Bytes(), rt.out.Bytes()) << "written back byte for byte";
  return back;
}

// Draws with the passes of the textured generator: layer 0 masked with the
// current frame of set 0, or every layer joined and then composited. Each
// layer holds one quad of quadWidth x quadHeight at the origin.
class TestTexGenerator : public ZQ_TexParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TestTexGenerator";
  static constexpr uint32_t kVersion = 1;

  TestTexGenerator() = default;
  TestTexGenerator(const TestTexGenerator&) = default;

  bool Save(ArchiveHolder& ar) const override {
    ar.WriteRecordHeader(kClassName, kVersion);
    ZQ_TexParticleGenerator::SaveRecord(ar);
    return true;
  }
  void LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_TexParticleGenerator::LoadRecord(ar); }

  void AttachRenderObject(ZQ_ParticlesObj* object) override {
    ZQ_TexParticleGenerator::AttachRenderObject(object);
    if (prepare) PrepareRenderTarget();
    object->SetLayerCount(layers);
    for (int32_t i = 0; i < layers; ++i) {
      object->ResizeLayer(i, 1);
      if (!object->LockLayer(i)) continue;
      object->SetQuad(i, 0, BuildCornerQuad(0.0f, 0.0f, 0.0f, quadWidth, quadHeight));
      object->UnlockLayer(i);
    }
  }
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override {
    if (joined) {
      DrawJoinedLayers(layers - 1, layer, object);
      DrawComposite(layer);
      return;
    }
    TextureRef frame = TextureSets().empty() ? nullptr : TextureSets()[0].CurrentTexture();
    DrawMasked(layer, object, frame);
  }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<TestTexGenerator>(*this); }

  int32_t layers = 1;
  float quadWidth = 16.0f, quadHeight = 16.0f;
  bool joined = false;
  bool prepare = true;
};

// A single rectangle drawn with whatever the layer does without an effect.
class TestSingleRect : public ZQ_SingleRectGN {
 public:
  TestSingleRect() = default;
  TestSingleRect(const TestSingleRect&) = default;

  bool Save(ArchiveHolder& ar) const override {
    ZQ_SingleRectGN::SaveRecord(ar);
    return true;
  }
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override {
    layer.DrawQuadRange(object.Layer(0), nullptr, 0, object.Count(0));
  }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<TestSingleRect>(*this); }
};

template <class G>
std::unique_ptr<ZQ_ParticlesObj> RenderObjectOf(const G& generator) {
  std::unique_ptr<ZQ_ABObj> r = generator.CreateRenderObject();
  return std::unique_ptr<ZQ_ParticlesObj>(static_cast<ZQ_ParticlesObj*>(r.release()));
}

template <class G>
G& RunningCopy(const ZQ_ParticlesObj& object) {
  return *static_cast<G*>(object.Generator());
}

// The four vertices of a quad of a layer, as the layer holds them.
inline QuadVertices LayerQuad(ZQ_ParticlesObj& object, int32_t layer = 0, int32_t quad = 0) {
  QuadVertices q{};
  if (!object.LockLayer(layer)) return q;
  for (size_t i = 0; i < 4; ++i) q[i] = object.Layer(layer).vertices.locked[4 * size_t(quad) + i];
  object.UnlockLayer(layer);
  return q;
}

// A 2D layer that notes every target pushed on it and popped, with the
// number of device calls made before.
class NotingLayer : public ZQ_2D_Light {
 public:
  struct Event {
    std::string what;
    size_t call;
  };
  explicit NotingLayer(const gfx::RecordingDevice& device) : device_(device) {}

  void PushRenderTarget(int32_t width, int32_t height, int32_t mode) override {
    events.push_back({"Push(" + std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(mode) + ")",
                      device_.Calls().size()});
    ZQ_2D_Light::PushRenderTarget(width, height, mode);
  }
  void PopRenderTarget() override {
    events.push_back({"Pop", device_.Calls().size()});
    ZQ_2D_Light::PopRenderTarget();
  }

  std::vector<Event> events;

 private:
  const gfx::RecordingDevice& device_;
};

// A recording device with our generator effects in the document and a
// layer showing a picture over the whole 640 x 360 output.
struct GeneratorDrawTest : ::testing::Test {
  GeneratorDrawTest() : device(640, 360), scope(&device), layer(device) {
    RegisterSceneClasses();
    CarryGeneratorEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(NamedTexture(device, "picture"), 640, 360));
  }

  // The device calls since the records were cleared that start with text.
  size_t CountCalls(const std::string& text) const {
    size_t n = 0;
    for (const std::string& c : device.Calls()) n += c.rfind(text, 0) == 0;
    return n;
  }
  // The index of the first such call at or after `from`, or the call count.
  size_t FindCall(const std::string& text, size_t from = 0) const {
    for (size_t i = from; i < device.Calls().size(); ++i)
      if (device.Calls()[i].rfind(text, 0) == 0) return i;
    return device.Calls().size();
  }

  // Two Renders of an object drawn by the max-glow passes after one
  // Update: each draws layers 0 and 1 into the two targets in turn with
  // the texture, then "Main" onto the back buffer with the background, the
  // glows and the particles; both make the same calls. `eachRender` adds
  // its checks after each.
  void ExpectMaxGlowRenders(ZQ_ParticlesObj& object, const TextureRef& texture, int32_t effectId,
                            const std::function<void()>& eachRender = {}) {
    const auto* generator = static_cast<const ZQ_TexParticleGenerator*>(object.Generator());
    RenderTargetPair* target = generator->RenderTarget();
    ASSERT_TRUE(target && target->Current());
    const TextureRef before = target->Current(), after = target->Target(target->Index() + 1);
    std::vector<std::vector<std::string>> calls;
    for (int render = 0; render < 2; ++render) {
      SCOPED_TRACE(render);
      device.ClearRecords();
      layer.events.clear();
      int32_t users = object.NeedsBackground();
      object.Render(layer, &users);
      calls.push_back(device.Calls());
      ASSERT_EQ(device.Draws().size(), 3u);
      for (int32_t i = 0; i < 2; ++i) {
        const gfx::RecordedDraw& d = device.Draws()[size_t(i)];
        EXPECT_EQ(d.effect, "common_res.dll:" + std::to_string(effectId));
        EXPECT_EQ(d.technique, "BlendMask_Max");
        EXPECT_EQ(d.effectTextures.at("Texture1"), texture) << "set 0 for both layers";
        EXPECT_EQ(d.state.stream, object.Layer(i).vertices.buffer);
        EXPECT_EQ(d.primitiveCount, 2u * uint32_t(object.Count(i)));
      }
      const gfx::RecordedDraw& main = device.Draws()[2];
      EXPECT_EQ(main.technique, "Main");
      EXPECT_EQ(main.effectTextures.at("Texture1"), layer.GetBackgroundTexture());
      EXPECT_TRUE(main.effectTextures.at("Texture1")) << "the background taken";
      EXPECT_EQ(main.state.renderTarget, device.GetBackBuffer());
      // Every Render flips the pair once: the targets take turns.
      const TextureRef& first = render == 0 ? before : after;
      const TextureRef& second = render == 0 ? after : before;
      EXPECT_EQ(device.Draws()[0].state.renderTarget, first->GetSurfaceLevel(0));
      EXPECT_EQ(device.Draws()[1].state.renderTarget, second->GetSurfaceLevel(0));
      EXPECT_EQ(main.effectTextures.at("Texture2"), second);
      EXPECT_EQ(main.effectTextures.at("Texture3"), first);
      if (eachRender) eachRender();
    }
    // A second monitor's Render makes the same calls: only which of the two
    // targets holds what changes.
    EXPECT_EQ(calls[0], calls[1]);
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  NotingLayer layer;
};
