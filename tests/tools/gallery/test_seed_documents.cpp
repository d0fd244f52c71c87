// The seed documents of the scene opener's fuzz corpus played on the
// recording device: every particle system of a seed draws quads of each of
// its batches with a picture, and every particle-system class draws in some
// seed, so that the fuzzing starts from the particle fill of each.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "classes/all_classes.h"
#include "document/class_registry.h"
#include "particles/core/particle_system.h"
#include "particles/core/particle_system_ctrl.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tools/scenebuild/default_scene.h"

namespace {

// A system's batches that drew quads with a picture in some frame.
struct SystemDraws {
  std::string where;  // slide and place in its list
  std::type_index type = typeid(void);
  int32_t batches = 0;
  std::set<int32_t> drawn;
};

// A draw of one of the batch's meshes with quads and a picture (the
// particles' effect and the texts' name their textures differently).
bool DrawsBatch(const gfx::RecordedDraw& d, const ParticleBatch& batch) {
  if (d.primitiveCount == 0 || !d.state.stream) return false;
  bool picture = false;
  for (const auto& [name, texture] : d.effectTextures) picture |= texture != nullptr;
  if (!picture) return false;
  for (const ParticleBatch::Mesh& m : batch.Meshes())
    if (m.vertices.buffer == d.state.stream) return true;
  return false;
}

// Every particle system of the seed's slides with what it drew: each slide
// shown on its own for 3 s of frames 0.1 s apart, from the random sequence
// a new player's thread starts with.
std::vector<SystemDraws> PlayEverySlide(const std::vector<uint8_t>& bytes) {
  plat::SRand(1);
  gfx::RecordingDevice device{640, 360};
  ScopedCurrentDevice scoped(&device);
  SetCaptureSizeRequest({640, 360, 1});
  // The thread's scene state emptied again, also when the opener throws.
  struct Scene {
    std::unique_ptr<ZQ_SlideShow_Light> root;
    ~Scene() {
      root.reset();
      RenderContextSlot::Set(nullptr);
      ReleaseThreadDocResManager();
      SetCaptureSizeRequest({});
      ViewRectStack::Clear();
    }
  } scene;
  std::vector<SystemDraws> systems;
  scene.root = LoadSceneFromMemory(bytes);
  ZQ_SlideShow_Light& root = *scene.root;
  root.SetRenderContext(std::make_unique<RenderContext>());
  root.BuildRenderObjects();
  root.SetPicturePosition(2);
  QuadVertexSet view;
  view.SetRect(640, 360);
  for (size_t s = 0; s < root.Slides().size(); ++s) {
    ZQ_SlideContainer& slide = *root.Slides()[s];
    const size_t first = systems.size();
    std::vector<const TPX_ParticleSystemMech*> mechs;
    for (size_t i = 0; i < slide.FirstObjects().size(); ++i) {
      auto* mech = dynamic_cast<const TPX_ParticleSystemMech*>(slide.FirstObjects()[i].Get());
      if (!mech) continue;
      mechs.push_back(mech);
      SystemDraws& d = systems.emplace_back();
      d.where = "slide " + std::to_string(s) + ", object " + std::to_string(i);
      d.type = typeid(*mech->Control());
    }
    // As the show plays a slide: started, then stopped when it is left
    // (the slides after the first are stopped once built).
    slide.Restart();
    for (int frame = 0; frame < 30 && !mechs.empty(); ++frame) {
      device.ClearRecords();
      slide.Update(0.1 * frame);
      slide.SetViewRect(view);
      slide.RenderScene(false);
      slide.RenderForeground(false);
      for (size_t k = 0; k < mechs.size(); ++k) {
        SystemDraws& d = systems[first + k];
        d.batches = mechs[k]->BatchCount();
        for (int32_t b = 0; b < d.batches; ++b)
          for (const gfx::RecordedDraw& draw : device.Draws())
            if (DrawsBatch(draw, *mechs[k]->Batch(b))) d.drawn.insert(b);
      }
    }
    slide.Stop();
  }
  return systems;
}

// The registered classes that are particle systems.
std::map<std::type_index, std::string> ParticleSystemClasses() {
  std::map<std::type_index, std::string> classes;
  ReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_Reader& entry) {
    std::unique_ptr<ZQ_ABObj_Constructor> object = entry.Create();
    if (auto* system = dynamic_cast<TPX_ParticleSystemCtrl*>(object.get()))
      classes.emplace(typeid(*system), plat::ToUtf8(name));
  });
  return classes;
}

TEST(SeedDocuments, EveryParticleSystemDrawsItsQuadsAndEveryClassIsDrawn) {
  RegisterAllClasses();
  std::map<std::type_index, std::string> undrawn = ParticleSystemClasses();
  ASSERT_GE(undrawn.size(), 20u);
  for (const auto& [name, bytes] : scenebuild::BuildSeedDocuments()) {
    // A class document holds the class's default object, which names no
    // picture: the named seeds dress every class.
    if (name.rfind("class_", 0) == 0) continue;
    for (const SystemDraws& s : PlayEverySlide(bytes)) {
      EXPECT_EQ(s.drawn.size(), size_t(s.batches))
          << name << ", " << s.where << ": " << s.drawn.size() << " of its " << s.batches << " batches drew quads";
      if (!s.drawn.empty()) undrawn.erase(s.type);
    }
  }
  for (const auto& [type, name] : undrawn) ADD_FAILURE() << "no seed draws a " << name;
}

}  // namespace
