#pragma once
// ZQ_SlideShow_Light: the root of a scene document. It holds the slides and
// the embedded audio files, shows one slide at a time on its own clock and
// moves on after the slide's show time with a fade through black, in a ring.
// It keeps the render context the scene is drawn with and the resource
// manager the document was read with, which outlives every slide.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/class_registry.h"
#include "document/safe_ptr.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/screen_quad.h"
#include "scene/slides/slide_container.h"

class RenderContext;
class ZQ_AudioFile;
class ZQ_DocResManager;

class ZQ_SlideShow_Light : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_SlideShow_Light";
  static constexpr uint32_t kVersion = 1;

  ZQ_SlideShow_Light();
  ~ZQ_SlideShow_Light() override;
  ZQ_SlideShow_Light(const ZQ_SlideShow_Light&) = delete;
  ZQ_SlideShow_Light& operator=(const ZQ_SlideShow_Light&) = delete;

  void SaveRecord(ArchiveHolder& ar) const;
  // Class name and version are read and not used; then the two lists.
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The current slide's scene, foreground and the fade quad.
  virtual void Render(bool perMonitor);
  virtual void OnLostDevice();
  virtual void OnResetDevice();
  // t: the player's frame time in seconds (a double: a wallpaper plays for
  // days, and every slide's clock is derived from it).
  virtual void Update(double t);
  // The current slide over the back buffer, camera running, restarted, its
  // second objects on.
  virtual void Restart();
  virtual void GetBackBufferRect(QuadVertexSet& rect) const;

  // Takes the context (a null one keeps the current); the root's context
  // then becomes the thread's current one.
  void SetRenderContext(std::unique_ptr<RenderContext> context);
  RenderContext* GetRenderContext() const { return context_.Get(); }

  // Every slide's render objects (once, when the scene starts); every slide
  // but the first, which starts at the first update, is stopped as soon as
  // it is built, so a long show holds one slide's particles and targets.
  void BuildRenderObjects();
  // Every slide's picture position.
  void SetPicturePosition(int32_t mode);

  // The manager the document was read with; kept until the root is gone.
  void SetDocResManager(std::shared_ptr<ZQ_DocResManager> manager) { manager_ = std::move(manager); }
  const std::shared_ptr<ZQ_DocResManager>& DocResManager() const { return manager_; }

  std::vector<ZQ_SafePtr<ZQ_SlideContainer>>& Slides() { return slides_; }
  const std::vector<ZQ_SafePtr<ZQ_SlideContainer>>& Slides() const { return slides_; }
  std::vector<ZQ_SafePtr<ZQ_AudioFile>>& AudioFiles() { return audio_files_; }
  const std::vector<ZQ_SafePtr<ZQ_AudioFile>>& AudioFiles() const { return audio_files_; }
  ZQ_SlideContainer* CurrentSlide() const { return current_.Get(); }
  // Index of the current slide in the list, -1 before the first update.
  int32_t CurrentSlideIndex() const;
  int32_t NextSlideIndex() const { return next_slide_; }
  double SlideStartTime() const { return slide_start_; }
  double LastFrameTime() const { return last_frame_time_; }
  const ScreenColorQuad* FadeQuad() const { return fade_quad_.get(); }
  // The fade quad's alpha fraction of the last update (0 clear, 1 black).
  float FadeAlpha() const { return fade_alpha_; }

 private:
  // Declared first so that it goes last, after every slide.
  std::shared_ptr<ZQ_DocResManager> manager_;
  ZQ_SafePtr<ZQ_SlideContainer> current_;
  std::vector<ZQ_SafePtr<ZQ_SlideContainer>> slides_;
  std::vector<ZQ_SafePtr<ZQ_AudioFile>> audio_files_;
  double slide_start_ = 0.0;
  int32_t next_slide_ = 1;
  std::unique_ptr<ScreenColorQuad> fade_quad_;
  double last_frame_time_ = 0.0;
  float fade_alpha_ = 0.0f;
  ZQ_SafePtr<RenderContext> context_;
};

// A uint32 count and that many slides (each by its class name through the
// slide registry), appended to slides.
void ReadSlideList(ArchiveHolder& ar, std::vector<ZQ_SafePtr<ZQ_SlideContainer>>& slides);
// A uint32 count and that many audio file records.
void ReadAudioFileList(ArchiveHolder& ar, std::vector<ZQ_SafePtr<ZQ_AudioFile>>& files);
