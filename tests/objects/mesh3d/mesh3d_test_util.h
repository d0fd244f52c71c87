#pragma once
// Helpers of the 3D object tests: a 3D class that exists only here, a fixed
// local time for the clock, our clock mesh carried by a test's document,
// and the render object a control makes, as its own type.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/object_3d.h"
#include "platform/sys/local_time.h"
#include "tests/effects/effects_test_util.h"

namespace mesh3d_test {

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

}  // namespace mesh3d_test
