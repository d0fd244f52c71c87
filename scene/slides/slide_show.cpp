#include "scene/slides/slide_show.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/document_budget.h"
#include "scene/slides/audio_file.h"

ZQ_SlideShow_Light::ZQ_SlideShow_Light() : current_(), context_() {}

ZQ_SlideShow_Light::~ZQ_SlideShow_Light() {
  fade_quad_.reset();
  // Slides before the context they draw with and the manager they use.
  current_.Release();
  slides_.clear();
  audio_files_.clear();
  context_.Release();
}

void ZQ_SlideShow_Light::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  uint32_t slides = 0;
  for (const auto& s : slides_) slides += s ? 1 : 0;
  ar->WriteULong(slides);
  for (const auto& s : slides_)
    if (s) s->Save(ar);
  uint32_t files = 0;
  for (const auto& f : audio_files_) files += f ? 1 : 0;
  ar->WriteULong(files);
  for (const auto& f : audio_files_)
    if (f) f->Save(ar);
}

void ZQ_SlideShow_Light::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadSlideList(ar, slides_);
  ReadAudioFileList(ar, audio_files_);
}

void ReadSlideList(ArchiveHolder& ar, std::vector<ZQ_SafePtr<ZQ_SlideContainer>>& slides) {
  const uint32_t count = ar.ReadCount(kMinRecordBytes);
  for (uint32_t i = 0; i < count; ++i) slides.emplace_back(ar.ReadSlide());
}

void ReadAudioFileList(ArchiveHolder& ar, std::vector<ZQ_SafePtr<ZQ_AudioFile>>& files) {
  const uint32_t count = ar.ReadCount(kMinRecordBytes + kMinDocStringBytes + kMinBlobBytes);
  for (uint32_t i = 0; i < count; ++i) {
    auto file = std::make_unique<ZQ_AudioFile>();
    file->LoadRecord(ar);
    files.emplace_back(std::move(file));
  }
}

void ZQ_SlideShow_Light::SetRenderContext(std::unique_ptr<RenderContext> context) {
  if (context) context_ = ZQ_SafePtr<RenderContext>(std::move(context));
  if (context_) RenderContextSlot::Set(context_.Get());
}

int32_t ZQ_SlideShow_Light::CurrentSlideIndex() const {
  if (!current_) return -1;
  for (size_t i = 0; i < slides_.size(); ++i)
    if (slides_[i].Get() == current_.Get()) return static_cast<int32_t>(i);
  return -1;
}

namespace {

// While a slide that does not start now is built, the document's pools are
// empty copies: what the slide takes it gives back at its stop, and the
// slides that play meanwhile cut nothing of it. Its warm-ups' steps count
// in the document's, as every building slide's do.
class BuildingStopped {
 public:
  BuildingStopped() : manager_(ZQ_DocResManager::Current()) {
    if (!manager_ || !manager_->Bounds()) return;
    kept_ = manager_->Bounds();
    manager_->SetBounds(kept_->EmptyCopy());
  }
  ~BuildingStopped() {
    if (!kept_) return;
    constexpr DocumentBudget::Pool kSteps = DocumentBudget::Pool::WarmUpSteps;
    kept_->Take(kSteps, manager_->Bounds()->Used(kSteps));
    manager_->SetBounds(kept_);
  }
  BuildingStopped(const BuildingStopped&) = delete;
  BuildingStopped& operator=(const BuildingStopped&) = delete;

 private:
  ZQ_DocResManager* manager_;
  std::shared_ptr<DocumentBudget> kept_;
};

}  // namespace

void ZQ_SlideShow_Light::BuildRenderObjects() {
  for (const auto& s : slides_) {
    if (!s) continue;
    if (s.Get() == slides_.front().Get()) {
      s->BuildRenderObjects();
      continue;
    }
    BuildingStopped pools;
    s->BuildRenderObjects();
    s->Stop();
  }
}

void ZQ_SlideShow_Light::SetPicturePosition(int32_t mode) {
  for (const auto& s : slides_)
    if (s) s->SetPicturePosition(mode);
}

void ZQ_SlideShow_Light::GetBackBufferRect(QuadVertexSet& rect) const { rect.SetBackBufferRect(); }

void ZQ_SlideShow_Light::OnLostDevice() {
  for (const auto& s : slides_)
    if (s) s->OnLostDevice();
}

void ZQ_SlideShow_Light::OnResetDevice() {
  if (current_ && current_->Light()) current_->Light()->OnResetDevice();
}

void ZQ_SlideShow_Light::Restart() {
  if (!current_) return;
  // The warm-ups of each start share one budget of steps.
  if (DocumentBudget* budget = DocumentBudget::Current()) budget->Refill(DocumentBudget::Pool::WarmUpSteps);
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  if (back.width != 0) {
    QuadVertexSet rect;
    rect.SetRect(static_cast<float>(back.width), static_cast<float>(back.height));
    current_->SetViewRect(rect);
  }
  if (ZQ_2D_Light* light = current_->Light()) light->SetCameraRunning(true);
  current_->Restart();
  current_->EnableSecondObjects();
}

namespace {

// How black the slide-change quad is at slide time e of a slide with the
// given fades and show time; always a fraction in 0..1, whatever the
// document's times are.
float FadeFraction(double e, float fadeIn, float show, float fadeOut, bool staysOnSlide) {
  double a = 0.0;
  if (fadeIn > e) {
    a = (fadeIn - e) / fadeIn;
  } else if (!staysOnSlide && e > fadeIn + show) {
    a = (e - fadeIn - show) / fadeOut;
  }
  if (!(a > 0.0)) return 0.0f;  // NaN too
  return static_cast<float>(std::min(a, 1.0));
}

}  // namespace

void ZQ_SlideShow_Light::Update(double t) {
  last_frame_time_ = t;
  if (slides_.empty() || !slides_.front()) return;
  if (!current_ || !fade_quad_) {
    // The first update after loading: slide 0, already faded in.
    current_ = slides_.front();
    slide_start_ = t - current_->FadeIn().Value();
    Restart();
    fade_quad_ = std::make_unique<ScreenColorQuad>();
    QuadVertexSet rect;
    GetBackBufferRect(rect);
    BuildColorQuad(*fade_quad_, rect, 0x00000000);
    fade_alpha_ = 0.0f;
  } else if (slides_.size() >= 2) {
    const float fadeIn = current_->FadeIn().Value();
    const float fadeOut = current_->FadeOut().Value();
    const float show = current_->ShowTime().Value();
    const bool stays = current_->SwitchingMode().Value() == ZQ_SlideContainer::kStayOnSlide;
    if (!stays && t - slide_start_ > fadeIn + show + fadeOut) {
      current_->DisableSecondObjects();
      // What the slide held goes before the next takes its own.
      current_->Stop();
      if (next_slide_ < 0 || static_cast<size_t>(next_slide_) >= slides_.size() || !slides_[next_slide_])
        next_slide_ = 0;
      current_ = slides_[next_slide_];
      slide_start_ = t;
      next_slide_ = static_cast<size_t>(next_slide_) + 1 < slides_.size() ? next_slide_ + 1 : 0;
      Restart();
    }
    // The times of the slide that was shown when this update began: right
    // at a change the new slide starts under full black.
    fade_alpha_ = FadeFraction(t - slide_start_, fadeIn, show, fadeOut, stays);
    SetQuadAlphas(*fade_quad_, fade_alpha_, fade_alpha_, fade_alpha_, fade_alpha_);
  }
  current_->Update(t - slide_start_);
}

void ZQ_SlideShow_Light::Render(bool perMonitor) {
  if (!current_) return;
  current_->RenderScene(perMonitor);
  current_->RenderForeground(perMonitor);
  if (fade_quad_) {
    if (ZQ_2D_Light* light = current_->Light()) {
      // Most frames show no fade: a clear quad blended over the whole
      // output changes no pixel, so only the states it leaves are set.
      if (AlphaByteOf(fade_alpha_) != 0) {
        light->DrawFadeQuad(fade_quad_.get());
      } else {
        light->SkipFadeQuad();
      }
    }
  }
}
