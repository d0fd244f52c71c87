/*
 * Enters the timeline, light and slide container classes in the reader registries and creates
 * objects through those registries, either from an archive record or from a bare class name.
 */
#include "scene/scene_classes.h"

#include "document/class_registry.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "scene/slides/slide_container.h"
#include "scene/timing/smart_timing.h"
#include "scene/timing/time_line.h"

void RegisterSceneClasses() {
  // The timelines are registered under their common base TPX_Timing, the type ReadTimeLine and
  // CreateTimeLine return.
  RegisterReaderClass<TPX_ContinuesTimeLine, TPX_Timing>(TPX_ContinuesTimeLine::kClassName);
  RegisterReaderClass<TPX_RandomTimeLine, TPX_Timing>(TPX_RandomTimeLine::kClassName);
  RegisterReaderClass<TPX_ManualTimeLine, TPX_Timing>(TPX_ManualTimeLine::kClassName);
  RegisterReaderClass<TPX_DependedTimeLine, TPX_Timing>(TPX_DependedTimeLine::kClassName);
  RegisterReaderClass<ZQ_2D_Light, ZQ_2D_Light>(ZQ_2D_Light::kClassName);
  RegisterReaderClass<ZQ_SlideContainer, ZQ_SlideContainer>(ZQ_SlideContainer::kClassName);
}

std::unique_ptr<ZQ_ABObj_Constructor> ArchiveHolder::ReadSceneObject() {
  return ReadPolymorphicRecord(*this, ReaderRegistry());
}

std::unique_ptr<TPX_Timing> ArchiveHolder::ReadTimeLine() {
  return ReadPolymorphicRecord(*this, TimeLineReaderRegistry());
}

std::unique_ptr<TPX_Timing> CreateTimeLine(std::u16string_view name) {
  const IOF_Virtual_ReaderII<TPX_Timing>* entry = TimeLineReaderRegistry().Find(name);
  // An unregistered name gives null, which the caller must test for. Nothing is read here, unlike
  // in ReadTimeLine.
  return entry ? entry->Create() : nullptr;
}
