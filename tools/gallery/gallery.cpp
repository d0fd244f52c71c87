#include "tools/gallery/gallery.h"

#include <cmath>
#include <memory>

#include "classes/all_classes.h"
#include "platform/gfx/image_write.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tools/gallery/older_versions.h"

namespace gallery {

const char* RegistryName(ClassRegistryKind kind) {
  switch (kind) {
    case ClassRegistryKind::SceneObject: return "scene object";
    case ClassRegistryKind::Layer: return "light layer";
    case ClassRegistryKind::Slide: return "slide";
    case ClassRegistryKind::TimeLine: return "time line";
  }
  return "?";
}

gfx::Pixels NeutralPicture(uint32_t width, uint32_t height) {
  gfx::Pixels p;
  p.width = width;
  p.height = height;
  p.rgba.resize(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const double f = (double(x) / width + double(y) / height) * 0.5;
      const bool line = x % 30 == 0 || y % 30 == 0;
      const double v = 96 + 48 * f + (line ? 24 : 0);
      uint8_t* px = &p.rgba[(size_t(y) * width + x) * 4];
      px[0] = uint8_t(v - 8);
      px[1] = uint8_t(v);
      px[2] = uint8_t(v + 16);
      px[3] = 255;
    }
  return p;
}

const std::map<std::string, std::string>& ClassesLeftOut() {
  static const std::map<std::string, std::string> none;
  return none;
}

std::vector<ClassDocument> GalleryDocuments() {
  const std::vector<uint8_t> picture = gfx::EncodePng(NeutralPicture(kFrameWidth, kFrameHeight));
  std::vector<ClassDocument> documents = scenebuild::BuildClassDocuments(
      picture, [](std::string_view name) { return ClassesLeftOut().contains(std::string(name)); });
  for (ClassDocument& d : OlderVersionDocuments(picture)) documents.push_back(std::move(d));
  return documents;
}

void PlayDocument(std::span<const uint8_t> bytes, gfx::Device& device, uint32_t frames,
                  const std::function<void(uint32_t, gfx::Device&)>& afterFrame, double startClock) {
  RegisterAllClasses();
  const gfx::SurfaceDesc size = device.GetBackBufferDesc();
  ScopedCurrentDevice scoped(&device);
  // As the player after its device's reset: screen-sized targets twice the monitor.
  SetCaptureSizeRequest({size.width, size.height, 2});
  ViewRectStack::Clear();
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
    scene.root->Update(startClock + kFrameInterval * i);
    device.BeginScene();
    device.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    if (ZQ_SlideContainer* slide = scene.root->CurrentSlide()) {
      RenderContext& current = CurrentRenderContext();
      current.SetZoomPan(1, 0, 0);
      current.GetViewState().SetZoomPan(1, 0, 0);
      slide->SetViewRect(view);
      scene.root->Render(false);
    }
    device.EndScene();
    afterFrame(i, device);
  }
}

}  // namespace gallery
