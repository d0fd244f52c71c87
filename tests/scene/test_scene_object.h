#pragma once
// A scene-object family that exists only in the tests, so that the bases
// can be read, cloned, rendered and advanced.
#include <memory>
#include <string>
#include <vector>

#include "document/archive_holder.h"
#include "document/class_registry.h"
#include "scene/objects/scene_object.h"
#include "scene/resman/document_budget.h"
#include "scene/scene_classes.h"

class TestSceneObj : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TestSceneObject";
  static constexpr uint32_t kVersion = 1;

  int32_t extra = 0;
  int resets = 0;
  int32_t needs_background = 0;

  bool Save(ArchiveHolder& ar) const override {
    SaveRecord(ar);
    return true;
  }
  void SaveRecord(ArchiveHolder& ar) const {
    ar->WriteWString(tpx_string(kClassName));
    ar->WriteULong(kVersion);
    ar->WriteInt(extra);
    ZQ_ABObj_Constructor::SaveRecord(ar);
  }
  void LoadFields(ArchiveHolder& ar, uint32_t) {
    ar->ReadInt(extra);
    ZQ_ABObj_Constructor::LoadRecord(ar);
  }
  void Reset() override { ++resets; }
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;
};

class TestRenderObj : public ZQ_ABObj {
 public:
  explicit TestRenderObj(std::unique_ptr<TestSceneObj> clone) : ZQ_ABObj(std::move(clone)) {}

  void Draw(ZQ_ABRender&) override { ++draws; }
  int32_t NeedsBackground() const override { return Obj().needs_background; }
  void Update(double t) override {
    updates.push_back(t);
    if (const DocumentBudget* budget = DocumentBudget::Current()) target_scales.push_back(budget->TargetScale());
  }
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}

  void Stop() override {
    ++stops;
    if (events) events->push_back('s' + std::to_string(Obj().extra));
    ZQ_ABObj::Stop();
  }

  TestSceneObj& Obj() const { return *static_cast<TestSceneObj*>(Constructor()); }

  int draws = 0;
  int stops = 0, starts = 0;
  std::vector<double> updates;
  // The document's target scale at each update, when there is a document.
  std::vector<double> target_scales;
  // Where stops ("s" and the object's extra) and starts after a stop ("r")
  // are written, when set.
  std::vector<std::string>* events = nullptr;

 protected:
  void StartAgain() override {
    ++starts;
    if (events) events->push_back('r' + std::to_string(Obj().extra));
  }
};

inline std::unique_ptr<ZQ_ABObj> TestSceneObj::CreateRenderObject() const {
  return std::make_unique<TestRenderObj>(std::make_unique<TestSceneObj>(*this));
}

inline std::unique_ptr<TestRenderObj> MakeRenderObj(const TestSceneObj& obj) {
  std::unique_ptr<ZQ_ABObj> r = obj.CreateRenderObject();
  return std::unique_ptr<TestRenderObj>(static_cast<TestRenderObj*>(r.release()));
}

inline void RegisterTestClasses() {
  RegisterSceneClasses();
  RegisterReaderClass<TestSceneObj>(TestSceneObj::kClassName);
}

// The layer is never touched by these objects; any address will do.
inline ZQ_ABRender& NoLayer() {
  alignas(64) static unsigned char storage[64];
  return *reinterpret_cast<ZQ_ABRender*>(storage);
}
