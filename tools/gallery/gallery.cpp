/*
 * Builds a pair of small scene documents for each registered class, one with the class and one
 * without it, and plays such documents on a device. GalleryDocuments walks the four registries,
 * has a maker put a fresh object into Parts, and lets Save apply the class's setup and turn the
 * parts into bytes; the list is then sorted by family. PlayDocument opens such bytes and steps the
 * scene frame by frame, handing each finished frame to a callback. It works through state of the
 * thread and the process (current device, local time source, random seed, render context slot), so
 * the order in which these are set and cleared matters.
 */
#include "tools/gallery/gallery.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classes/all_classes.h"
#include "document/class_registry.h"
#include "objects/singles/static_object.h"
#include "platform/gfx/image_write.h"
#include "platform/random.h"
#include "platform/sys/local_time.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "scene/timing/smart_timing.h"
#include "tools/gallery/gallery_pictures.h"
#include "effects/layers/water_ring.h"
#include "tools/gallery/older_versions.h"

namespace gallery {
namespace {

// Save files the picture under this key and points the layer's link at the same key; the two must
// match for the layer to find it.
const FileLinkKey kBackgroundKey{u"gallery_picture.png", 0};

// What one document is made of before its setup: the class as the slide,
// the layer, a scene object or the timing of a driven object.
struct Parts {
  std::unique_ptr<ZQ_SlideContainer> slide = std::make_unique<ZQ_SlideContainer>();
  std::unique_ptr<ZQ_2D_Light> layer = std::make_unique<ZQ_2D_Light>();
  // The two raw pointers own nothing. `object` points into the slide's list and `timeLine` into
  // that object's timing; both stay null for layer and slide classes.
  ZQ_ABObj_Constructor* object = nullptr;
  TPX_Timing* timeLine = nullptr;
};
using PartsMaker = std::function<Parts()>;

// The object a time line drives: a sign in the middle of the frame that
// fades with its line.
ZQ_ABObj_Constructor* AddDrivenObject(ZQ_SlideContainer& slide, std::unique_ptr<TPX_Timing> line, TPX_Timing*& out) {
  auto sign = std::make_unique<TPX_StaticObject>();
  sign->SetName(u"Driven");
  // The centre is (240, 135) in the 480 x 270 frame.
  sign->Quad().SetCentered(256.0f, 128.0f, math::Vec3(SetupContext::kWidth * 0.5f, SetupContext::kHeight * 0.5f, 0.0f));
  // Upright: the sign shows the line's fade alone.
  sign->TurnSpeed().SetValue(0u);
  sign->Timing().SetTimeLine(std::move(line));
  // Asked for after the line is handed over, so the setup gets the line that the sign really
  // holds.
  out = sign->Timing().Current();
  // Moving the unique_ptr into the list does not move the sign itself, so this pointer and `out`
  // stay valid as long as the slide keeps it.
  ZQ_ABObj_Constructor* raw = sign.get();
  slide.FirstConstructors().push_back(std::move(sign));
  return raw;
}

void Remove(std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& list, const ZQ_ABObj_Constructor* object) {
  // Matches by address and destroys the object, so the caller's pointer must not be used
  // afterwards.
  std::erase_if(list, [&](const std::unique_ptr<ZQ_ABObj_Constructor>& o) { return o.get() == object; });
}

std::vector<uint8_t> Save(Parts parts, ClassRegistryKind registry, const ClassSetup* setup,
                          const std::vector<uint8_t>& background, bool without) {
  // Holds the picture and whatever the setup adds, so it has to live until SaveSceneDocument has
  // run.
  ZQ_DocResManager manager;
  {
    ResourceRecord record(kBackgroundKey.name);
    record.SetData(background);
    manager.Tables().rawRecords[kBackgroundKey] = {std::move(record)};
  }
  // Set before the setup runs, so that a setup can still choose another picture.
  parts.layer->ImageLink().SetKey(kBackgroundKey);
  SetupContext context{manager, *parts.slide, *parts.layer, parts.object, parts.timeLine, kBackgroundKey};
  // The driven object shows a sign unless the setup gives it a picture.
  if (registry == ClassRegistryKind::TimeLine) {
    // The cast holds because the parts of a time line are made by AddDrivenObject, whose object is
    // a TPX_StaticObject.
    auto& sign = static_cast<TPX_StaticObject&>(*parts.object);
    sign.Appearance().ImageSet().MutableValue().frames.emplace_back(context.Sign("TIME LINE"));
  }
  // The setup runs for both versions, and the class is taken out only afterwards. What the setup
  // placed around it is therefore in both documents, and the two differ by the class alone.
  // `context` was made from the slide, layer and object as they stand here, so it must not be used
  // once the switch below has replaced one of them.
  if (setup && setup->apply) setup->apply(context);
  if (without) {
    switch (registry) {
      case ClassRegistryKind::SceneObject:
      case ClassRegistryKind::TimeLine: Remove(parts.slide->FirstConstructors(), parts.object); break;
      case ClassRegistryKind::Layer: {
        auto plain = std::make_unique<ZQ_2D_Light>();
        // Copies the key the layer has now, which may be one the setup gave it rather than the
        // background's.
        plain->ImageLink().SetKey(parts.layer->ImageLink().Key());
        parts.layer = std::move(plain);
        break;
      }
      case ClassRegistryKind::Slide: {
        auto plain = std::make_unique<ZQ_SlideContainer>();
        // Only the two object lists move over; what else was set on the slide goes with the old
        // one.
        plain->FirstConstructors() = std::move(parts.slide->FirstConstructors());
        plain->SecondConstructors() = std::move(parts.slide->SecondConstructors());
        parts.slide = std::move(plain);
        break;
      }
    }
  }
  parts.slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(parts.layer)));
  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(parts.slide));
  return SaveSceneDocument(root, manager);
}

// The group of a class without a setup of its own: a layer, slide or time
// line by its registry; a scene object cannot say.
Family DefaultFamily(ClassRegistryKind registry) {
  switch (registry) {
    case ClassRegistryKind::SceneObject: return Family::Unset;
    case ClassRegistryKind::Layer:
    case ClassRegistryKind::Slide: return Family::LightLayers;
    case ClassRegistryKind::TimeLine: return Family::SoundAndTimeLines;
  }
  return Family::Unset;
}

// The sheet's order of the groups, "other" last.
int GroupOrder(Family family) { return family == Family::Unset ? 1000 : int(family); }

bool FixedLocalTime(sys::LocalTime& out) {
  out.hour = kLocalHour;
  out.minute = kLocalMinute;
  out.second = kLocalSecond;
  return true;
}

// Swaps in the fixed clock for its own lifetime and puts the former source back, also when an
// exception leaves the scope. It cannot be copied, since a second destructor would restore the
// source once more.
class ScopedLocalTime {
 public:
  ScopedLocalTime() : previous_(sys::SetLocalTimeSource(&FixedLocalTime)) {}
  ~ScopedLocalTime() { sys::SetLocalTimeSource(previous_); }
  ScopedLocalTime(const ScopedLocalTime&) = delete;
  ScopedLocalTime& operator=(const ScopedLocalTime&) = delete;

 private:
  sys::LocalTimeSource previous_;
};

}  // namespace

const char* RegistryName(ClassRegistryKind kind) {
  switch (kind) {
    case ClassRegistryKind::SceneObject: return "scene object";
    case ClassRegistryKind::Layer: return "light layer";
    case ClassRegistryKind::Slide: return "slide";
    case ClassRegistryKind::TimeLine: return "time line";
  }
  return "?";
}

const char* FamilyName(Family family) {
  switch (family) {
    case Family::Unset: return "other";
    case Family::BackgroundEffects: return "background effects";
    case Family::LightLayers: return "light layers";
    case Family::ParticleSystems: return "particle systems";
    case Family::Sprites: return "sprites";
    case Family::TextsAndSingles: return "texts and singles";
    case Family::Generators: return "generators";
    case Family::ThreeD: return "3D";
    case Family::SoundAndTimeLines: return "sound and time lines";
  }
  return "other";
}

gfx::Pixels BackgroundPicture() { return StructuredPicture(kFrameWidth, kFrameHeight); }

// The map is empty, so GalleryDocuments skips nothing. An entry's key must be the name as passed
// to `add`, in UTF-8.
const std::map<std::string, std::string>& ClassesLeftOut() {
  static const std::map<std::string, std::string> none;
  return none;
}

std::vector<GalleryDocument> GalleryDocuments() {
  // Comes first because the loops below can only see classes that are already registered.
  RegisterAllClasses();
  const std::vector<uint8_t> background = gfx::EncodePng(BackgroundPicture());
  const SetupTable& setups = ClassSetups();
  std::vector<GalleryDocument> documents;
  auto add = [&](std::string name, ClassRegistryKind registry, const PartsMaker& make) {
    if (ClassesLeftOut().contains(name)) return;
    // The lookup has to come before `name` is moved into the document.
    auto found = setups.find(name);
    const ClassSetup* setup = found == setups.end() ? nullptr : &found->second;
    GalleryDocument doc;
    doc.className = std::move(name);
    doc.registry = registry;
    doc.family = setup && setup->family != Family::Unset ? setup->family : DefaultFamily(registry);
    // `make` is called once for each version, because Save consumes the parts it is given. Both
    // calls happen inside `add`, so the makers may capture the registry entry by reference.
    doc.bytes = Save(make(), registry, setup, background, false);
    doc.without = Save(make(), registry, setup, background, true);
    if (setup) {
      doc.startClock = setup->startClock;
      // A setup asking for 0 frames gets 1, so there is always a last frame to serve as the tile.
      doc.frames = std::max<uint32_t>(1, setup->frames);
      doc.laterFrame = setup->laterFrame;
    }
    documents.push_back(std::move(doc));
  };
  ReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_Reader& entry) {
    add(plat::ToUtf8(name), ClassRegistryKind::SceneObject, [&entry] {
      Parts p;
      p.slide->FirstConstructors().push_back(entry.Create());
      p.object = p.slide->FirstConstructors().back().get();
      return p;
    });
  });
  LightReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_ReaderII<ZQ_2D_Light>& entry) {
    add(plat::ToUtf8(name), ClassRegistryKind::Layer, [&entry] {
      Parts p;
      p.layer = entry.Create();
      return p;
    });
  });
  // The water rings' other mode draws from the captured slide.
  add("ZQ_WaterRingLight_capture", ClassRegistryKind::Layer, [] {
    Parts p;
    auto rings = std::make_unique<ZQ_WaterRingLight>();
    // The mode is set before Save runs the setup. That setup is looked up under the "_capture"
    // name, so an entry for the plain class name does not apply here.
    rings->Mode().SetValue(ZQ_WaterRingLight::kCaptureMode);
    p.layer = std::move(rings);
    return p;
  });
  for (const OlderLayer& old : OlderLayerVersions())
    add(old.name, ClassRegistryKind::Layer, [&old] {
      Parts p;
      p.layer = old.make();
      return p;
    });
  SlideReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_ReaderII<ZQ_SlideContainer>& entry) {
    add(plat::ToUtf8(name), ClassRegistryKind::Slide, [&entry] {
      Parts p;
      p.slide = entry.Create();
      return p;
    });
  });
  TimeLineReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_ReaderII<TPX_Timing>& entry) {
    add(plat::ToUtf8(name), ClassRegistryKind::TimeLine, [&entry] {
      Parts p;
      // Fills both pointers: the returned sign becomes `object`, and the third argument receives
      // the line.
      p.object = AddDrivenObject(*p.slide, entry.Create(), p.timeLine);
      return p;
    });
  });
  // The sort must be stable: within a family the documents keep the order in which they were
  // added.
  std::stable_sort(documents.begin(), documents.end(),
                   [](const GalleryDocument& a, const GalleryDocument& b) {
                     return GroupOrder(a.family) < GroupOrder(b.family);
                   });
  return documents;
}

// With 3 frames and a later frame of 40, 40 frames are played and the callback sees indexes 0 to
// 39.
uint32_t FramesPlayed(const GalleryDocument& doc) { return std::max(doc.frames, doc.laterFrame); }

// `doc` gives only the timing. The bytes come separately, so `doc.bytes` and `doc.without` can be
// played alike.
void PlayDocument(const GalleryDocument& doc, std::span<const uint8_t> bytes, gfx::Device& device,
                  const std::function<void(uint32_t, gfx::Device&)>& afterFrame) {
  PlayDocument(bytes, device, FramesPlayed(doc), afterFrame, doc.startClock);
}

void PlayDocument(std::span<const uint8_t> bytes, gfx::Device& device, uint32_t frames,
                  const std::function<void(uint32_t, gfx::Device&)>& afterFrame, double startClock) {
  RegisterAllClasses();
  const gfx::SurfaceDesc size = device.GetBackBufferDesc();
  // Locals are destroyed in reverse order, so the scene declared further down is torn down while
  // this device and the fixed time are still in force.
  ScopedCurrentDevice scoped(&device);
  ScopedLocalTime localTime;
  // Each document draws from the sequence a new player's thread starts
  // with, whatever was played before it, so a tile does not depend on the
  // documents before it or on a test filter.
  plat::SRand(1);
  // As the player after its device's reset: screen-sized targets twice the monitor.
  SetCaptureSizeRequest({size.width, size.height, 2});
  ViewRectStack::Clear();
  // Undoes the thread's state on every way out: the normal end, the early return and an exception.
  // The root goes first, while the slot, the resource manager and the capture size it may rely on
  // are still there.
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
  auto context = std::make_unique<RenderContext>();
  // The slot is filled before loading, so a context is current while the document is opened. It
  // holds only a raw pointer; ownership passes to the root below, and the address stays the same.
  RenderContextSlot::Set(context.get());
  scene.root = LoadSceneFromMemory(bytes);
  if (!scene.root) return;
  scene.root->SetRenderContext(std::move(context));
  scene.root->BuildRenderObjects();
  // The player's default picture position: fill.
  scene.root->SetPicturePosition(2);
  QuadVertexSet view;
  view.SetRect(float(size.width), float(size.height));
  for (uint32_t i = 0; i < frames; ++i) {
    // The time is multiplied out from the start, not summed, so rounding does not build up: with a
    // start of 0 the frames fall at 0, 0.03 and 0.06.
    scene.root->Update(startClock + kFrameInterval * i);
    device.BeginScene();
    device.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    // Asked again after each update. Without a current slide the frame stays black, yet it still
    // reaches the callback.
    if (ZQ_SlideContainer* slide = scene.root->CurrentSlide()) {
      RenderContext& current = CurrentRenderContext();
      current.SetZoomPan(1, 0, 0);
      current.GetViewState().SetZoomPan(1, 0, 0);
      slide->SetViewRect(view);
      scene.root->Render(false);
    }
    device.EndScene();
    // Called after EndScene, when the frame's drawing is complete.
    afterFrame(i, device);
  }
}

}  // namespace gallery
