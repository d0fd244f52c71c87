#pragma once
// ZQ_SlideContainer: one slide of the show. It owns the 2D layer that draws
// the slide's picture and two lists of scene objects: the first are drawn by
// the layer, the second (sounds, among others) are only advanced and
// switched on and off with the slide. The document gives constructors; the
// player turns them into render objects once, when the scene starts.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/class_registry.h"
#include "document/safe_ptr.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "scene/params/media_param.h"
#include "scene/render/quad_vertex_set.h"

class ZQ_SlideContainer : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_SlideContainer";
  static constexpr uint32_t kVersion = 6;
  // The show stays on a slide with this switching mode.
  static constexpr int32_t kStayOnSlide = 1;

  ZQ_SlideContainer();
  ~ZQ_SlideContainer() override;
  ZQ_SlideContainer(const ZQ_SlideContainer&) = delete;
  ZQ_SlideContainer& operator=(const ZQ_SlideContainer&) = delete;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  virtual void OnLostDevice();

  // Layer resources, then one render object per constructor; the
  // constructors are gone afterwards.
  void BuildRenderObjects();
  // Slide time s: the layer, then every first and every second object.
  void Update(double slideTime);
  // First objects restarted (those that switch with the slide switched on
  // again), second objects resumed after a Stop, then the layer's device
  // state (its capture pair made).
  void Restart();
  // Leaving the slide (or, for a slide that does not start first, right
  // after it is built): every object of both lists frees what it holds and
  // gives its shares of the document's budget back, and the layer frees
  // its capture pair and targets. Restart makes them again.
  void Stop();
  // Counts the background users, opens the capture when there are any,
  // draws the picture and the objects. In the per-monitor passes of a
  // frame, a capture that holds only the layer's picture is drawn once.
  void RenderScene(bool perMonitor);
  void RenderForeground(bool perMonitor);
  void SetViewRect(const QuadVertexSet& rect);
  void SetPicturePosition(int32_t mode);
  // Leaving the slide: the second objects off, and the first objects that
  // switch with the slide.
  void DisableSecondObjects();
  void EnableSecondObjects();
  // What the enabled first objects ask of the captured picture, plus one
  // when the layer post-processes the whole slide.
  int32_t CountBackgroundUsers() const;
  bool AnyFirstObjectEnabled() const;
  ZQ_SafePtr<ZQ_2D_Light> GetLight() const { return layer_; }

  MediaParamT<int>& SwitchingMode() { return switching_mode_; }
  MediaParamT<float>& FadeIn() { return fade_in_; }
  MediaParamT<float>& FadeOut() { return fade_out_; }
  MediaParamT<float>& ShowTime() { return show_time_; }
  MediaParamT<int>& SecondInt() { return second_int_; }
  MediaParamTB<tpx_string>& Name() { return name_; }
  const MediaParamT<int>& SwitchingMode() const { return switching_mode_; }
  const MediaParamT<float>& FadeIn() const { return fade_in_; }
  const MediaParamT<float>& FadeOut() const { return fade_out_; }
  const MediaParamT<float>& ShowTime() const { return show_time_; }
  const MediaParamT<int>& SecondInt() const { return second_int_; }
  const MediaParamTB<tpx_string>& Name() const { return name_; }

  ZQ_2D_Light* Light() const { return layer_.Get(); }
  void SetLight(ZQ_SafePtr<ZQ_2D_Light> layer) { layer_ = std::move(layer); }

  const std::vector<ZQ_SafePtr<ZQ_ABObj>>& FirstObjects() const { return first_objects_; }
  const std::vector<ZQ_SafePtr<ZQ_ABObj>>& SecondObjects() const { return second_objects_; }
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& FirstConstructors() { return first_constructors_; }
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& SecondConstructors() { return second_constructors_; }
  const std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& FirstConstructors() const { return first_constructors_; }
  const std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>& SecondConstructors() const {
    return second_constructors_;
  }

 private:
  MediaParamT<int> switching_mode_;
  MediaParamT<float> fade_in_;
  MediaParamT<float> fade_out_;
  MediaParamT<float> show_time_;
  MediaParamT<int> second_int_;
  MediaParamTB<tpx_string> name_;
  ZQ_SafePtr<ZQ_2D_Light> layer_;
  std::vector<ZQ_SafePtr<ZQ_ABObj>> first_objects_;
  std::vector<ZQ_SafePtr<ZQ_ABObj>> second_objects_;
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> first_constructors_;
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> second_constructors_;
};
