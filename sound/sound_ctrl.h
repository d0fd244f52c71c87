#pragma once
// The sound objects' family: ZQ_Sound_Ctrl, the document side with volume
// and balance (the MP3 and WAV constructors derive from it), and ZQ_Sound,
// the render object of both. A sound's time line decides when it sounds:
// every frame the render object hands the slide time to its sound, which
// starts or stops its voice by the line's state.
#include <cstdint>
#include <memory>
#include <string_view>

#include "scene/objects/scene_object.h"
#include "scene/params/media_param.h"

class ZQ_Sound_Ctrl : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_Sound_Ctrl";
  static constexpr uint32_t kVersion = 3;
  // The picture editors show for a sound: this resource of the module.
  static constexpr int32_t kPreviewResource = 2016;
  static constexpr std::u16string_view kPreviewModule = u"common_res.dll";

  ZQ_Sound_Ctrl() = default;
  ZQ_Sound_Ctrl(const ZQ_Sound_Ctrl&) = default;
  ~ZQ_Sound_Ctrl() override = default;

  // A random line keeps the sound on for exactly its length: its on range
  // becomes the duration, its fades 0. Returns false.
  bool ConfigureTimeLine(TPX_Timing* line, int32_t extra) override;
  PreviewImage GetPreviewImage(bool play) override;
  // A ZQ_Sound on a clone of this object.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;

  // Run once, by the render object's construction: the voice is made and
  // left stopped.
  virtual void StartPlayback() = 0;
  virtual void StopPlayback() = 0;
  // Every frame while the render object is active.
  virtual void UpdatePlayback(double slideTime) = 0;
  // The document's part; never a live voice or a file.
  virtual std::unique_ptr<ZQ_Sound_Ctrl> Clone() const = 0;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Versions 1 and 2 carry the old timing mode, converted into a time line.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  MediaParamT<unsigned>& Volume() { return volume_; }
  MediaParamT<unsigned>& Balance() { return balance_; }
  const MediaParamT<unsigned>& Volume() const { return volume_; }
  const MediaParamT<unsigned>& Balance() const { return balance_; }
  // Hundredths of a second; 0 until the sound data is prepared.
  int32_t Duration() const { return duration_; }
  void SetDuration(int32_t hundredths) { duration_ = hundredths; }

  // Volume and balance as documents may hold them (any unsigned value),
  // clamped to 0..100.
  static int64_t Clamped(unsigned value);

 protected:
  // The current line's state; off without a line.
  int32_t LineState() const;

 private:
  MediaParamT<unsigned> volume_{100u};  // 0..100
  MediaParamT<unsigned> balance_{50u};  // 0 left, 50 centre, 100 right
  int32_t duration_ = 0;
};

class ZQ_Sound final : public ZQ_ABObj {
 public:
  static constexpr int32_t kKind = 1;

  // Owns the clone and starts its playback (prepared, not sounding).
  explicit ZQ_Sound(std::unique_ptr<ZQ_Sound_Ctrl> clone);
  ~ZQ_Sound() override = default;

  void Draw(ZQ_ABRender&) override {}
  // Off stops the sound; the base enabled flag stays as it is.
  void SetEnabled(bool on) override;
  void Update(double t) override;
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}
  int32_t GetKind() const override { return kKind; }
  bool SwitchesWithSlide() const override { return true; }

  bool Active() const { return active_; }
  ZQ_Sound_Ctrl& Sound() const { return *sound_; }

 private:
  ZQ_Sound_Ctrl* sound_;  // the clone, owned by the base
  bool active_ = true;
};
