/*
 * Builds a scene document in memory and returns its saved bytes. The background picture is encoded
 * once into the resource manager, and each slide's layer links to it by the same key. For each
 * slide the objects are created, set up and placed while slide and layer are still held here; then
 * the layer moves into the slide, the slide into the root, and root and manager are saved
 * together.
 */
#include "tools/gallery/author_document.h"

#include <memory>
#include <stdexcept>

#include "classes/all_classes.h"
#include "document/class_registry.h"
#include "platform/gfx/image_write.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tools/gallery/gallery.h"

namespace gallery {

std::vector<uint8_t> AuthorDocument(const std::vector<AuthorSlide>& slides) {
  RegisterAllClasses();
  const SetupTable& setups = ClassSetups();
  const FileLinkKey background{u"gallery_picture.png", 0};
  ZQ_DocResManager manager;
  {
    ResourceRecord record(background.name);
    record.SetData(gfx::EncodePng(BackgroundPicture()));
    manager.Tables().rawRecords[background] = {std::move(record)};
  }
  ZQ_SlideShow_Light root;
  for (const AuthorSlide& s : slides) {
    auto slide = std::make_unique<ZQ_SlideContainer>();
    auto layer = std::make_unique<ZQ_2D_Light>();
    layer->ImageLink().SetKey(background);
    if (s.times) {
      slide->FadeIn().SetValue(s.times->fadeIn);
      slide->ShowTime().SetValue(s.times->show);
      slide->FadeOut().SetValue(s.times->fadeOut);
    }
    for (const PlacedObjects& objects : s.objects) {
      // Looked up before the count is used, so an unknown class throws even with a count of 0.
      const IOF_Virtual_Reader* entry = ReaderRegistry().Find(plat::FromUtf8(objects.className));
      if (!entry) throw std::invalid_argument("no scene-object class " + objects.className);
      auto found = setups.find(objects.className);
      for (uint32_t i = 0; i < objects.count; ++i) {
        slide->FirstConstructors().push_back(entry->Create());
        // The object's pointer is taken before the setup runs: a setup may append objects of its
        // own, and `place` must still get this one. The slide's list keeps the ownership.
        SetupContext ctx{manager, *slide, *layer, slide->FirstConstructors().back().get(), nullptr, background};
        if (found != setups.end() && found->second.apply) found->second.apply(ctx);
        if (objects.place) objects.place(ctx, i);
      }
    }
    // Only after the last setup, since each context refers to *layer.
    slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
    root.Slides().emplace_back(std::move(slide));
  }
  return SaveSceneDocument(root, manager);
}

}  // namespace gallery
