#include "scene/slides/slide_container.h"

#include <algorithm>
#include <limits>

#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "scene/render/frame_stop.h"
#include "scene/resman/document_budget.h"
#include "scene/timing/time_line.h"

ZQ_SlideContainer::ZQ_SlideContainer()
    : switching_mode_(0), fade_in_(1.0f), fade_out_(1.0f), show_time_(10.0f), second_int_(0) {}

ZQ_SlideContainer::~ZQ_SlideContainer() {
  // Render objects before the layer they draw through.
  first_constructors_.clear();
  second_constructors_.clear();
  first_objects_.clear();
  second_objects_.clear();
  layer_.Release();
}

namespace {

// The render objects' constructors (the slide has been started), then the
// constructors not yet turned into render objects.
std::vector<const ZQ_ABObj_Constructor*> ObjectsToSave(
    const std::vector<ZQ_SafePtr<ZQ_ABObj>>& objects,
    const std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& constructors) {
  std::vector<const ZQ_ABObj_Constructor*> out;
  for (const auto& o : objects)
    if (o && o->Constructor()) out.push_back(o->Constructor());
  for (const auto& c : constructors)
    if (c) out.push_back(c.get());
  return out;
}

void WriteObjectList(ArchiveHolder& ar, const std::vector<const ZQ_ABObj_Constructor*>& list) {
  ar->WriteULong(static_cast<uint32_t>(list.size()));
  for (const ZQ_ABObj_Constructor* c : list) c->Save(ar);
}

void ReadObjectList(ArchiveHolder& ar, std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& out) {
  const uint32_t count = ar.ReadCount(kMinRecordBytes);
  out.reserve(out.size() + std::min<uint32_t>(count, 4096));
  for (uint32_t i = 0; i < count; ++i) out.push_back(ar.ReadSceneObject());
}

}  // namespace

void ZQ_SlideContainer::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(switching_mode_.Value());
  ar->WriteFloat(fade_in_.Value());
  ar->WriteFloat(fade_out_.Value());
  ar->WriteFloat(show_time_.Value());
  ar->WriteInt(second_int_.Value());
  ar->WriteWString(name_.Value());
  // A slide always carries a layer record: the reader expects one.
  if (layer_) {
    layer_->Save(ar);
  } else {
    ZQ_2D_Light().Save(ar);
  }
  WriteObjectList(ar, ObjectsToSave(first_objects_, first_constructors_));
  WriteObjectList(ar, ObjectsToSave(second_objects_, second_constructors_));
}

void ZQ_SlideContainer::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 5) {
    switching_mode_.Store(ar.Read<int32_t>());
    fade_in_.Store(ar.Read<float>());
    fade_out_.Store(ar.Read<float>());
    show_time_.Store(ar.Read<float>());
  } else {
    // Whole seconds, stored unsigned.
    fade_in_.Store(static_cast<float>(ar.Read<uint32_t>()));
    fade_out_.Store(static_cast<float>(ar.Read<uint32_t>()));
    show_time_.Store(static_cast<float>(ar.Read<uint32_t>()));
  }
  second_int_.Store(ar.Read<int32_t>());
  name_.Store(ar.Read<tpx_string>());

  // Older slides gave all their objects' time lines one period (hundredths
  // of a second; version 3 stored whole seconds).
  int64_t period = 1000;
  if (version >= 3 && version <= 5) {
    period = ar.Read<uint32_t>();
    if (version == 3) period *= 100;
  }
  period = std::min<int64_t>(period, std::numeric_limits<int32_t>::max());

  layer_ = ZQ_SafePtr<ZQ_2D_Light>(ar.Read2DLight());
  ReadObjectList(ar, first_constructors_);
  if (version < 6) {
    for (const auto& c : first_constructors_)
      if (TPX_Timing* line = c->Timing().Current()) line->SetOptionValue(static_cast<int32_t>(period));
  }
  if (version >= 2) ReadObjectList(ar, second_constructors_);
}

void ZQ_SlideContainer::OnLostDevice() {
  if (layer_) layer_->OnLostDevice();
}

void ZQ_SlideContainer::BuildRenderObjects() {
  if (layer_) {
    layer_->CreateResources();
    QuadVertexSet unit;
    unit.SetRect(1.0f, 1.0f);
    layer_->SetViewRect(unit);
  }
  for (const auto& c : first_constructors_) first_objects_.emplace_back(c->CreateRenderObject());
  // Time lines that follow another object find it once all exist.
  for (const auto& o : first_objects_) {
    if (!o || !o->Data()) continue;
    if (TPX_Timing* line = o->Data()->Timing().Current()) line->ResolveReferences();
  }
  for (const auto& c : second_constructors_) second_objects_.emplace_back(c->CreateRenderObject());
  // The render objects own clones.
  first_constructors_.clear();
  second_constructors_.clear();
}

void ZQ_SlideContainer::Update(double slideTime) {
  // The objects below ask for their quads' area in their order.
  DocumentBudget* budget = DocumentBudget::Current();
  if (budget) budget->StartFrame();
  if (layer_) {
    // A new frame: what the layer captured last is out of date.
    layer_->ForgetKeptCapture();
    layer_->Update(slideTime);
  }
  // The objects are drawn last first, and the capture stays open until the
  // first background user of the list has taken it: every object after it,
  // or every object when the layer captures the slide, draws into the
  // capture, whose pixels its quads cost.
  bool captured = layer_ && layer_->NeedsSceneCapture();
  const double capture = budget && layer_ ? layer_->CaptureScreens() : 1.0;
  // A frame given up leaves the rest where they were; it is not shown.
  for (const auto& o : first_objects_) {
    if (FrameStopRequested()) break;
    if (!o) continue;
    if (budget) budget->SetTargetScale(captured ? capture : 1.0);
    o->AdvanceTime(slideTime);
    if (o->Enabled() && o->NeedsBackground() > 0) captured = true;
  }
  if (budget) budget->SetTargetScale(1.0);
  if (FrameStopRequested()) return;
  for (const auto& o : second_objects_) {
    if (FrameStopRequested()) return;
    if (o) o->AdvanceTime(slideTime);
  }
}

void ZQ_SlideContainer::Stop() {
  for (const auto& o : first_objects_)
    if (o) o->Stop();
  for (const auto& o : second_objects_)
    if (o) o->Stop();
  if (layer_) layer_->Stop();
}

void ZQ_SlideContainer::Restart() {
  for (const auto& o : first_objects_) {
    if (!o) continue;
    o->Restart();
    if (o->SwitchesWithSlide()) o->SetEnabled(true);
  }
  // Not restarted, but what their Stop freed is made again.
  for (const auto& o : second_objects_)
    if (o) o->Resume();
  if (layer_) layer_->OnResetDevice();
}

int32_t ZQ_SlideContainer::CountBackgroundUsers() const {
  int64_t users = 0;
  for (auto it = first_objects_.rbegin(); it != first_objects_.rend(); ++it) {
    const ZQ_ABObj* o = it->Get();
    if (o && o->Enabled()) users += std::max<int64_t>(0, o->NeedsBackground());
  }
  if (layer_ && layer_->NeedsSceneCapture()) ++users;
  return static_cast<int32_t>(std::min<int64_t>(users, std::numeric_limits<int32_t>::max()));
}

bool ZQ_SlideContainer::AnyFirstObjectEnabled() const {
  for (const auto& o : first_objects_)
    if (o && o->Enabled()) return true;
  return false;
}

void ZQ_SlideContainer::RenderScene(bool perMonitor) {
  if (!layer_) return;
  const int32_t users = CountBackgroundUsers();
  // When only the layer draws into its capture, every monitor's pass would
  // draw the same picture with the same capture view: the first pass of the
  // frame draws it and the later ones show it again.
  if (perMonitor && layer_->NeedsSceneCapture() && layer_->SharesSceneCapture() && !AnyFirstObjectEnabled()) {
    if (layer_->ReuseKeptCapture()) return;
    layer_->BeginSharedSceneCapture();
  } else if (users > 0) {
    layer_->BeginSceneCapture();
  }
  layer_->RenderBackground(perMonitor);
  layer_->RenderObjects(first_objects_, users);
}

void ZQ_SlideContainer::RenderForeground(bool perMonitor) {
  if (layer_) layer_->RenderForeground(perMonitor);
}

void ZQ_SlideContainer::SetViewRect(const QuadVertexSet& rect) {
  if (layer_) layer_->SetViewRect(rect);
}

void ZQ_SlideContainer::SetPicturePosition(int32_t mode) {
  if (layer_) layer_->SetPicturePosition(mode);
}

void ZQ_SlideContainer::DisableSecondObjects() {
  for (const auto& o : second_objects_)
    if (o) o->SetEnabled(false);
  // A sound of the first list would keep sounding after its slide.
  for (const auto& o : first_objects_)
    if (o && o->SwitchesWithSlide()) o->SetEnabled(false);
}

void ZQ_SlideContainer::EnableSecondObjects() {
  for (const auto& o : second_objects_)
    if (o) o->SetEnabled(true);
}

std::unique_ptr<ZQ_SlideContainer> ArchiveHolder::ReadSlide() {
  return ReadPolymorphicRecord(*this, SlideReaderRegistry());
}
