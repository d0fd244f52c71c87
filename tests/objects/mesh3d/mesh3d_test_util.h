#pragma once
// Helpers of the 3D object tests: a 3D class that exists only here, a fixed
// local time for the clock, our clock mesh carried by a test's document,
// and the render object a control makes, as its own type.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/leaves.h"
#include "objects/mesh3d/object_3d.h"
#include "platform/gfx/image_write.h"
#include "platform/sys/local_time.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/effects/effects_test_util.h"

namespace mesh3d_test {

// The object record that ends every record of the 3D objects: name, depth
// 100, GUID and a continuous time line.
inline Bytes& ObjectRecord(Bytes& b, const std::u16string& name) {
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(name).U32(100);
  b.Header(u"TPX_RenderObjData", 1).Str(kFixtureGuidText);
  return b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
}

// The scene object a record reads as, when it is a T; the record is read
// to its end.
template <class T>
std::unique_ptr<T> ReadAs(const Bytes& b) {
  FixtureReader f(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = f.ar.ReadSceneObject();
  EXPECT_EQ(f.in.BytesLeft(), 0u);
  auto* t = dynamic_cast<T*>(read.get());
  if (t) read.release();
  return std::unique_ptr<T>(t);
}

// What the fixtures vary of the "ZQ_3D_Obj_Ctrl" record and those below it.
struct Object3DFields {
  uint32_t count = 2, size = 400;
  std::u16string image = u"dial.png";
  uint64_t imageId = 1234;
  std::u16string mesh = u"common_res.dll";
  uint64_t meshId = 70;
  uint32_t viewVersion = 2;
  uint8_t flag = 0;
  uint32_t speed = 75;
  std::u16string name = u"clock";
};

// "ZQ_3D_Obj_Ctrl" with the view record (the whole scene) and the object
// record.
inline Bytes& Object3DRecord(Bytes& b, const Object3DFields& f) {
  b.Header(u"ZQ_3D_Obj_Ctrl", 1).U32(f.count).U32(f.size);
  b.Str(f.image).U64(f.imageId).Str(f.mesh).U64(f.meshId);
  b.Header(u"ZQ_ViewObjCtrl", f.viewVersion).I32(0).I32(1920).I32(0).I32(1080).I32(0).I32(0);
  b.F32(0.0f).F32(1.0f).F32(0.0f).F32(1.0f).U8(f.flag);
  if (f.viewVersion >= 2) b.U32(f.speed);
  return ObjectRecord(b, f.name);
}

// The thread's device, render context and document manager, with a scene
// of w x h, for one test.
struct Scope : EffectScope {
  explicit Scope(gfx::Device* device, int32_t w = 1920, int32_t h = 1080) : EffectScope(device) {
    manager.Settings().sceneWidth = w;
    manager.Settings().sceneHeight = h;
  }
  // The image link's texture set as the document would hold it.
  TextureSet& Set(const ZQ_ImageFileLink& link) { return manager.Tables().textureSets[link.Key()]; }
};

inline TextureRef SolidTexture(gfx::Device& d, uint32_t argb) {
  return PatternTexture(d, 4, 4, [argb](uint32_t, uint32_t) { return argb; });
}

// The local time every clock reads while a FixedTime lives; `failing`
// makes the reading fail.
class FixedTime {
 public:
  explicit FixedTime(int hour = 10, int minute = 10, int second = 30) : previous_(sys::SetLocalTimeSource(&Read)) {
    Set(hour, minute, second);
    failing = false;
  }
  ~FixedTime() { sys::SetLocalTimeSource(previous_); }
  FixedTime(const FixedTime&) = delete;
  FixedTime& operator=(const FixedTime&) = delete;

  static void Set(int hour, int minute, int second) { time = {hour, minute, second}; }

  static inline sys::LocalTime time;
  static inline bool failing = false;

 private:
  static bool Read(sys::LocalTime& out) {
    if (failing) return false;
    out = time;
    return true;
  }
  sys::LocalTimeSource previous_;
};

// Our clock square (common_res.dll 70) as the document would carry it.
inline void CarryClockMesh(ZQ_DocResManager& manager) {
  CarryEffect(manager, ZQ_ClockConstructor::kMeshId, EffectSource("clock_square.x"));
}

// Our butterfly body and wing (common_res.dll 68, 69) as the document
// would carry them.
inline void CarryButterflyMeshes(ZQ_DocResManager& manager) {
  CarryEffect(manager, ZQ_ButterflyConstructor::kBodyMeshId, EffectSource("butterfly_body.x"));
  CarryEffect(manager, ZQ_ButterflyConstructor::kWingMeshId, EffectSource("butterfly_wing.x"));
}

// A resource record of our module that carries the bytes given, as a
// document does when the module is not at hand.
inline ResourceRecord CarriedRecord(int32_t id, const std::string& bytes) {
  ResourceRecord record(id, u"common_res.dll");
  record.SetData(bytes.data(), uint32_t(bytes.size()));
  return record;
}

// Our leaf (common_res.dll 3102, 3103) carried by the leaves' records.
inline void CarryLeaf(ZQ_3D_in_2D_array_Constructor& leaves) {
  leaves.MeshRecord() = CarriedRecord(ZQ_3D_in_2D_array_Constructor::kLeafMeshId, EffectSource("leaf.x"));
  leaves.ImageRecord() = CarriedRecord(ZQ_3D_in_2D_array_Constructor::kLeafImageId, EffectSource("leaf.png"));
}

// A w x h PNG of one grey level and alpha, as a document carries it.
inline std::string FlatPng(uint32_t w, uint32_t h, uint8_t grey, uint8_t alpha = 255) {
  gfx::Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4, grey)};
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = alpha;
  const std::vector<uint8_t> bytes = gfx::EncodePng(p);
  return std::string(bytes.begin(), bytes.end());
}

// A document of one slide, written through the writing archive: a plain
// layer showing picture id of our module (which the test carries), and the
// objects.
inline std::vector<uint8_t> SlideDocument(int32_t pictureId,
                                          std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects) {
  ZQ_SlideShow_Light root;
  auto layer = std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey({u"common_res.dll", pictureId});
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  for (auto& o : objects) slide->FirstConstructors().push_back(std::move(o));
  root.Slides().emplace_back(std::move(slide));
  ZQ_DocResManager manager;
  return SaveSceneDocument(root, manager);
}

// The clock's pictures replaced by the textures given.
inline void SetClockPictures(ZQ_DocResManager& manager, const ZQ_ClockConstructor& clock, TextureRef face,
                             TextureRef hand) {
  manager.Tables().textureSets[clock.Image().Key()].textures = {std::move(face)};
  manager.Tables().textureSets[clock.HandImage().Key()].textures = {std::move(hand)};
}

// Logs its making and its end into a shared list, as "+name" and "-name".
class LoggedAnimator : public ZQ_AnimationBase {
 public:
  LoggedAnimator(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {
    if (log_) log_->push_back("+" + name_);
  }
  ~LoggedAnimator() override {
    if (log_) log_->push_back("-" + name_);
  }
  void Animate(ZQ_Frame& frame) override { frame.world = frame.local; }

 protected:
  std::vector<std::string>* log_;
  std::string name_;
};

class TestObject3D;

// A root's animator: moves the root along x by the owner's object clock.
class ClockedRoot : public LoggedAnimator {
 public:
  ClockedRoot(const TestObject3D& owner, std::vector<std::string>* log, std::string name)
      : LoggedAnimator(log, std::move(name)), owner_(owner) {}
  void Animate(ZQ_Frame& frame) override;

 private:
  const TestObject3D& owner_;
};

// A quad mesh at each root (element 0) and at the root's one child
// (element 1), each with its own picture; the mesh is our clock square.
class TestObject3D : public ZQ_3D_Obj_Ctrl {
 public:
  TestObject3D() {
    Mesh().SetKey({u"common_res.dll", ZQ_ClockConstructor::kMeshId});
    Image().SetKey({u"test.dll", 1});
  }
  TestObject3D(const TestObject3D&) = default;
  std::unique_ptr<ZQ_3D_Obj_Ctrl> Clone() const override { return std::make_unique<TestObject3D>(*this); }

  void LoadMeshes(MeshList& meshes) override {
    meshes.resize(2);
    meshes[0].Load(Mesh(), Image());
    meshes[1].Load(Mesh(), childImage);
    meshes[0].SetTwoSided(twoSided);
    if (rootFaces >= 0) meshes[0].indices.triangles = rootFaces;
    if (childFaces >= 0) meshes[1].indices.triangles = childFaces;
  }
  void AssignNodes(const InstanceTrees& trees, MeshList& meshes) override {
    for (MeshInstance& m : meshes) m.NodeList().clear();
    for (const FrameTree& tree : trees) {
      meshes[0].NodeList().push_back(&tree.Root());
      for (ZQ_Frame* child : tree.Root().Children()) meshes[1].NodeList().push_back(child);
    }
  }
  FrameTree CreateNode() override {
    const std::string name = std::to_string(made++);
    FrameTree tree(math::Matrix::Identity(), std::make_unique<ClockedRoot>(*this, log, "root " + name));
    tree.AddChild(tree.Root(), math::Translation(0, 10, 0), std::make_unique<LoggedAnimator>(log, "child " + name));
    return tree;
  }

  ZQ_ImageFileLink childImage{2, u"test.dll"};
  bool twoSided = true;
  int32_t rootFaces = -1, childFaces = -1;  // >= 0 replaces the loaded count
  std::vector<std::string>* log = nullptr;
  int made = 0;
};

inline void ClockedRoot::Animate(ZQ_Frame& frame) {
  frame.world = frame.local * math::Translation(float(owner_.ClockTotal()), 0, 0);
}

// The render object the control makes.
inline std::unique_ptr<ZQ_3DObjArray> MakeArray(const ZQ_3D_Obj_Ctrl& c) {
  return std::unique_ptr<ZQ_3DObjArray>(static_cast<ZQ_3DObjArray*>(c.CreateRenderObject().release()));
}
inline std::unique_ptr<ZQ_3D_in_2D_array> MakeLeaves(const ZQ_3D_in_2D_array_Constructor& c) {
  return std::unique_ptr<ZQ_3D_in_2D_array>(static_cast<ZQ_3D_in_2D_array*>(c.CreateRenderObject().release()));
}

// The flyer of instance i.
inline AC_Butterfly& Flyer(const ZQ_3DObjArray& a, size_t i = 0) {
  return dynamic_cast<AC_Butterfly&>(*a.Trees().at(i).Root().Animator());
}
// The animator of copy i.
inline ZQ_LeafFallAnim& Leaf(const ZQ_3D_in_2D_array& a, size_t i = 0) {
  return dynamic_cast<ZQ_LeafFallAnim&>(*a.Copies().at(i)->Animator());
}

}  // namespace mesh3d_test
