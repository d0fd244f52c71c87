/*
 * Reads and writes the stored part of scene objects and drives their render side through its life.
 * Building a render object enters its GUID in the registry and destroying it takes the entry out.
 * In between, AdvanceTime moves the time line first and then the object's own clock, which is what
 * Update receives. Stop and Restart work as a pair through stopped_, which decides whether the
 * clock begins again at 0.
 */
#include "scene/objects/scene_object.h"

#include "document/archive_holder.h"
#include "scene/objects/render_object_registry.h"
#include "scene/render/render_context.h"

namespace {
TakeBackgroundFn g_take_background = nullptr;
}  // namespace

void SetTakeBackgroundFn(TakeBackgroundFn fn) { g_take_background = fn; }

// --- document side ----------------------------------------------------------

bool TPX_RenderObjData::ConfigureTimeLine(TPX_Timing*, int32_t) { return false; }

void TPX_RenderObjData::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar.WriteGuid(guid_);
  timing_.SaveRecord(ar);
}

void TPX_RenderObjData::LoadFields(ArchiveHolder& ar, uint32_t) {
  ar.ReadGuid(guid_);
  timing_.LoadRecord(ar);
}

bool ZQ_ABObj_Constructor::GetBounds(std::vector<BoundsRect>& bounds) const {
  const math::Vec2 size = CurrentImageSize();
  bounds.push_back({0.0f, 0.0f, size.x, size.y});
  return true;
}

float ZQ_ABObj_Constructor::ParallaxFactor() const {
  const unsigned depth = depth_.Value();
  if (depth == 0) return 0.0f;
  // Depth 50 gives 1, depth 100 gives 0 and depth 200 gives -0.5.
  return 100.0f / static_cast<float>(depth) - 1.0f;
}

void ZQ_ABObj_Constructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteWString(name_);
  ar->WriteUInt(depth_.Value());
  TPX_RenderObjData::SaveRecord(ar);
}

void ZQ_ABObj_Constructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ar->ReadWString(name_);
  // Records before version 3 hold no depth, so the member keeps the value it had.
  if (version >= 3) {
    uint32_t depth = 0;
    ar->ReadUInt(depth);
    depth_.Store(depth);
  }
  if (version <= 1) {
    Timing().Kind().SetValue(0);
  } else if (version <= 3) {
    // Older objects carry the legacy settings block and no GUID.
    ZQ_TimeLineControl block;
    block.LoadRecord(ar);
    block.ConvertInto(Timing());
  } else {
    TPX_RenderObjData::LoadRecord(ar);
  }
}

// --- render side ------------------------------------------------------------

TPX_RenderObj::TPX_RenderObj(TPX_RenderObjData* data) : data_(data) {
  if (data_) RegisterGuid();
}

TPX_RenderObj::~TPX_RenderObj() {
  if (data_) UnregisterRenderObject(data_->Guid(), this);
}

void TPX_RenderObj::Render(ZQ_ABRender& layer, int32_t* remainingBackgroundUsers) {
  if (NeedsBackground() > 0 && g_take_background) g_take_background(layer, remainingBackgroundUsers);
  Draw(layer);
}

void TPX_RenderObj::Restart() {
  if (!data_) return;
  if (TPX_Timing* line = data_->Timing().Current()) line->Reset();
  if (stopped_) {
    // The object clock of a first start.
    data_->Timing().SetLastFrameTime(0.0);
    data_->Timing().SetObjectTime(0.0);
  }
  // Resume comes before the data part's Reset, so the reset works on what StartAgain has made
  // again.
  Resume();
  data_->Reset();
}

void TPX_RenderObj::Resume() {
  if (!stopped_) return;
  stopped_ = false;
  StartAgain();
}

void TPX_RenderObj::Stop() {
  stopped_ = true;
  if (data_) data_->Stop();
}

void TPX_RenderObj::AdvanceTime(double t) {
  if (!data_) return;
  TPX_SmartTiming& timing = data_->Timing();
  double step = t - timing.LastFrameTime();
  timing.SetLastFrameTime(t);
  TPX_Timing* line = timing.Current();
  if (line) line->Advance(t);
  // The line has already advanced to t, so its value at this frame scales the step: 0.04 at a
  // value of 0.5 adds 0.02 to the object time. Scaling steps rather than t keeps the clock
  // continuous when the value changes.
  if (line && timing.Effect().Value() == 2 && !(timing.Flags() & TPX_SmartTiming::kFlagUnscaledTime)) {
    step *= line->GetValue();
  }
  timing.SetObjectTime(timing.ObjectTime() + step);
  Update(timing.ObjectTime());
}

void TPX_RenderObj::RegisterGuid() {
  if (!data_) return;
  // A fresh GUID is written back to the data, because the destructor unregisters by the GUID found
  // there.
  if (data_->Guid().IsNull() || !data_->KeepGuid()) data_->SetGuid(plat::Guid::Create());
  RenderObjectRegistry::Register(data_->Guid(), this);
}

ZQ_ABObj::ZQ_ABObj(std::unique_ptr<ZQ_ABObj_Constructor> clone)
    : TPX_RenderObj(clone.get()), constructor_(std::move(clone)) {}

ZQ_ABObj::~ZQ_ABObj() {
  // The GUID lives in the clone, so it is unregistered before the clone is deleted. Clearing data_
  // then keeps the base destructor, which runs next, from reading freed memory.
  if (constructor_) UnregisterRenderObject(constructor_->Guid(), this);
  constructor_.reset();
  data_ = nullptr;
}
