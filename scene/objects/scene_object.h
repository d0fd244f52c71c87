#pragma once
// Scene-object bases. The document side (TPX_RenderObjData and
// ZQ_ABObj_Constructor) holds what the document stores: time line, GUID,
// name and depth. At slide start each constructor builds its render side
// (TPX_RenderObj / ZQ_ABObj), which owns a clone of it, is advanced every
// frame and draws itself through the slide's 2D layer.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/class_registry.h"
#include "platform/guid.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/timing/smart_timing.h"

// Render side, defined with the 2D layer and the resources.
class ZQ_ABRender;
class ZQ_ImageFileLink;
class ImageCollection;
class TextExportState;

class ZQ_ABObj;
class TPX_RenderObj;

struct BoundsRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const BoundsRect&) const = default;
};

// What an editor shows for an object; the base has no picture.
struct PreviewImage {
  const ZQ_ImageFileLink* link = nullptr;
  int32_t kind = 0;
  bool packed = false;
  float scale = 1.0f;
};

// How an object asks the layer for the picture drawn so far; installed by
// the 2D layer.
using TakeBackgroundFn = void (*)(ZQ_ABRender& layer, int32_t* remainingUsers);
void SetTakeBackgroundFn(TakeBackgroundFn fn);

class TPX_RenderObjData : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_RenderObjData";
  static constexpr uint32_t kVersion = 1;

  TPX_RenderObjData() = default;
  // Shares the time lines; copies GUID and keep flag.
  TPX_RenderObjData(const TPX_RenderObjData&) = default;
  TPX_RenderObjData& operator=(const TPX_RenderObjData&) = delete;
  ~TPX_RenderObjData() override = default;

  // Families may preset a new time line.
  virtual bool ConfigureTimeLine(TPX_Timing* line, int32_t extra);
  // Families reset their simulation state.
  virtual void Reset() {}
  // The slide stops: families free what they hold while playing (particles,
  // records, scratch lists) and give their shares of the document's budget
  // back; the next Restart makes them again. Settings stay.
  virtual void Stop() {}
  virtual std::unique_ptr<ZQ_ABObj> CreateAuxRenderObject() { return nullptr; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  TPX_SmartTiming& Timing() { return timing_; }
  const TPX_SmartTiming& Timing() const { return timing_; }
  const plat::Guid& Guid() const { return guid_; }
  void SetGuid(const plat::Guid& g) { guid_ = g; }
  bool KeepGuid() const { return keep_guid_; }
  void SetKeepGuid(bool keep) { keep_guid_ = keep; }

 private:
  TPX_SmartTiming timing_;
  plat::Guid guid_{};
  bool keep_guid_ = true;  // not stored
};

class ZQ_ABObj_Constructor : public TPX_RenderObjData {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ABObj_Constructor";
  static constexpr uint32_t kVersion = 4;
  static constexpr int32_t kKind = 3;

  ZQ_ABObj_Constructor() = default;
  ZQ_ABObj_Constructor(const ZQ_ABObj_Constructor& other) = default;
  ~ZQ_ABObj_Constructor() override = default;

  virtual void SpareHookA() {}
  // Pointer positions in window pixels, from a host that forwards them
  // (scene/objects/pointer_hooks.h); the base is no link.
  virtual int32_t OnMouseHover(int32_t, int32_t) { return 0; }
  // Whether the click hit the object; it opens and changes nothing.
  virtual bool OnMouseClick(int32_t, int32_t) { return false; }
  virtual int32_t GetKind() const { return kKind; }
  virtual PreviewImage GetPreviewImage(bool) { return {}; }
  virtual void SpareHookB(int32_t) {}
  // Appends the whole picture.
  virtual bool GetBounds(std::vector<BoundsRect>& bounds) const;
  virtual void CollectImages(ImageCollection&) const {}
  // A new render object of the family built on a clone of this object.
  virtual std::unique_ptr<ZQ_ABObj> CreateRenderObject() const = 0;
  virtual void RenewIdentity() {}
  virtual bool IsPlaceable() const { return true; }
  virtual void SpareHookC(int32_t) {}
  virtual void SpareHookD() {}
  virtual void SpareHookE(int32_t) {}
  virtual int32_t SpareQueryA(int32_t) const { return 0; }
  virtual int32_t SpareQueryB(const TPX_RenderObj*) const { return 0; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  MediaParamT<unsigned>& Depth() { return depth_; }
  const MediaParamT<unsigned>& Depth() const { return depth_; }
  // 100 / depth - 1; a depth of 0 has no parallax.
  float ParallaxFactor() const;
  const tpx_string& Name() const { return name_; }
  void SetName(tpx_string name) { name_ = std::move(name); }

 private:
  MediaParamT<unsigned> depth_{100u};
  tpx_string name_;
};

class TPX_RenderObj {
 public:
  // Stores the data part and registers its GUID (a fresh one when it has
  // none or may not keep it).
  explicit TPX_RenderObj(TPX_RenderObjData* data);
  TPX_RenderObj(const TPX_RenderObj&) = delete;
  TPX_RenderObj& operator=(const TPX_RenderObj&) = delete;
  virtual ~TPX_RenderObj();

  virtual void Draw(ZQ_ABRender& layer) = 0;
  // Takes the background first when the object samples it, then draws.
  virtual void Render(ZQ_ABRender& layer, int32_t* remainingBackgroundUsers);
  // How many times the object samples the picture drawn so far in one pass
  // (0: never); the slide adds these up to know when the capture ends.
  virtual int32_t NeedsBackground() const { return 0; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Resets the time line, then the data part. After a Stop, the object
  // first makes again what Stop freed (StartAgain), on a clock at 0, so
  // that it starts as on its first start.
  virtual void Restart();
  // Its slide stops: the data part's Stop; families free their geometry
  // and targets too. Stopped until the next Restart or Resume.
  virtual void Stop();
  // After a Stop: what it freed, made again (StartAgain), the time line
  // and the state going on (an object its slide does not restart).
  void Resume();
  bool Stopped() const { return stopped_; }
  // Advances the object to object time t (seconds, for the life of the
  // scene: a double, so that a step of one frame still counts after days).
  virtual void Update(double t) = 0;

  // Once per frame with the slide time; the object's own step is not capped.
  void AdvanceTime(double t);
  void RegisterGuid();

  bool Enabled() const { return enabled_; }
  TPX_RenderObjData* Data() const { return data_; }

 protected:
  // Restart after a Stop: what the family made when it was built, made
  // again, after the time line's reset and before the data part's.
  virtual void StartAgain() {}

  bool enabled_ = true;
  TPX_RenderObjData* data_ = nullptr;

 private:
  bool stopped_ = false;
};

class ZQ_ABObj : public TPX_RenderObj {
 public:
  explicit ZQ_ABObj(std::unique_ptr<ZQ_ABObj_Constructor> clone);
  // Unregisters the clone's GUID, then deletes the clone.
  ~ZQ_ABObj() override;

  virtual void SpareHookB(int32_t arg, int32_t extra) = 0;
  virtual void FitToScene() = 0;
  virtual int32_t GetKind() const { return constructor_->GetKind(); }
  virtual bool HitTest(float, float) const { return false; }
  virtual int32_t SpareQueryB() const { return constructor_->SpareQueryB(this); }
  virtual bool GetBounds(std::vector<BoundsRect>& bounds) const { return constructor_->GetBounds(bounds); }
  virtual void CollectImages(ImageCollection& images) const { constructor_->CollectImages(images); }
  virtual void ExportText(TextExportState&, bool) {}
  // Switched off with its slide even from the first list, and on again
  // when the slide restarts (sounds: nothing may keep sounding once its
  // slide is left).
  virtual bool SwitchesWithSlide() const { return false; }

  ZQ_ABObj_Constructor* Constructor() const { return constructor_.get(); }

 private:
  [[maybe_unused]] int32_t spare_ = 0;
  std::unique_ptr<ZQ_ABObj_Constructor> constructor_;
};
