#pragma once
// The base of the 3D scene objects. Each instance is a small tree of
// animated transform nodes (FrameTree); the object draws one or more
// loaded meshes (MeshInstance), each at the nodes its subclass assigns it.
// ZQ_3D_Obj_Ctrl is the document side: a placed view object with an
// instance count, a size, a picture and a mesh, and the operations through
// which a subclass loads its meshes, builds one instance tree and says at
// which nodes each mesh is drawn. ZQ_3DObjArray is the render object: it
// keeps as many trees as the count asks, within the instance caps, moves
// the object clock and the nodes every frame and draws every mesh.
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "objects/sprites/view_obj_ctrl.h"
#include "platform/math.h"
#include "scene/layer/ab_render.h"
#include "scene/objects/scene_object.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/render/frame.h"
#include "scene/render/mesh.h"
#include "scene/resman/document_budget.h"
#include "scene/resman/file_link.h"

// One instance: a root node and every node below it, owned together. Nodes
// keep their addresses for the life of the tree.
class FrameTree {
 public:
  FrameTree(const math::Matrix& local, std::unique_ptr<ZQ_AnimationBase> animator);
  FrameTree(FrameTree&&) noexcept = default;
  FrameTree& operator=(FrameTree&&) noexcept = default;
  // The nodes below the root first, the last made first; then the root,
  // which deletes its animator.
  ~FrameTree();

  ZQ_Frame& Root() const { return *frames_.front(); }
  // A new node appended to parent's children.
  ZQ_Frame& AddChild(ZQ_Frame& parent, const math::Matrix& local, std::unique_ptr<ZQ_AnimationBase> animator);
  bool Holds(const ZQ_Frame* frame) const;
  size_t NodeCount() const { return frames_.size(); }

 private:
  std::vector<std::unique_ptr<ZQ_Frame>> frames_;  // the root first
};

// A loaded mesh with its texture, drawn at the nodes of its list (not
// owned: they belong to the object's trees).
class MeshInstance final : public ZQ_LitTexturedMesh, public FrameTreeDrawable {
 public:
  MeshInstance() = default;
  MeshInstance(const MeshInstance&) = default;

  // Texture := the image's current frame (none for an empty set); the
  // buffers shared with the document's copy of the mesh, its vertex and
  // face counts, a triangle list, the bounding sphere into the frame part.
  // Without a resource manager, neither.
  void Load(const ZQ_MeshFile& mesh, const ZQ_ImageFileLink& image);

  const ZQ_LitTexturedMesh& TreeMesh() const override { return *this; }
  bool TwoSided() const override { return two_sided_; }
  const std::vector<ZQ_Frame*>& Nodes() const override { return nodes_; }

  void SetTwoSided(bool twoSided) { two_sided_ = twoSided; }
  std::vector<ZQ_Frame*>& NodeList() { return nodes_; }
  // Triangles drawn for each node in a frame: every face, twice when two-sided.
  uint64_t TrianglesPerNode() const;

 private:
  bool two_sided_ = false;
  std::vector<ZQ_Frame*> nodes_;
};

using InstanceTrees = std::deque<FrameTree>;
using MeshList = std::vector<MeshInstance>;

// False when any element is NaN or infinite: such a world is never drawn.
bool IsFiniteMatrix(const math::Matrix& m);

// A node's draws of a frame against the document's bounds, `sphere` holding
// the bounding sphere (in the mesh's space) of the mesh drawn at it, drawn
// `draws` times: its world is scaled about the sphere's centre so that the
// sphere is at most `sizeBound` across, and the node is drawn only when the
// box of the sphere fits the frame's drawn area. A world that is not finite,
// or a box that is not a number, is not drawn; a sphere of no size counts
// as the whole screen.
void BoundNode(ZQ_Frame& node, const ZQ_Frame& sphere, float sizeBound, DrawnQuads& area, int draws = 1);

class ZQ_3D_Obj_Ctrl : public ZQ_ViewObjCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_3D_Obj_Ctrl";
  static constexpr uint32_t kVersion = 1;

  // One instance, size 50, no picture or mesh, speed 50.
  ZQ_3D_Obj_Ctrl();
  // The view-object part and the four settings.
  ZQ_3D_Obj_Ctrl(const ZQ_3D_Obj_Ctrl& other);
  ~ZQ_3D_Obj_Ctrl() override = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // Stored as read; nobody is told.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A ZQ_3DObjArray on a clone.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;

  // --- what a subclass builds --------------------------------------------------
  // Fills the mesh list (the render object keeps it for its life).
  virtual void LoadMeshes(MeshList& meshes) = 0;
  // Fills every mesh's node list from the trees; the base assigns none.
  virtual void AssignNodes(const InstanceTrees& trees, MeshList& meshes);
  // One instance tree, its animators attached.
  virtual FrameTree CreateNode() = 0;
  // True for the clock; the player never asks.
  virtual bool ShowsLocalTime() const { return false; }
  virtual std::unique_ptr<ZQ_3D_Obj_Ctrl> Clone() const = 0;

  // --- settings ------------------------------------------------------------------
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  // What the size means is the subclass's (a percentage, or pixels).
  MediaParamT<unsigned>& Size() { return size_; }
  const MediaParamT<unsigned>& Size() const { return size_; }
  ZQ_ImageFileLink& Image() { return image_; }
  const ZQ_ImageFileLink& Image() const { return image_; }
  ZQ_MeshFile& Mesh() { return mesh_; }
  const ZQ_MeshFile& Mesh() const { return mesh_; }

 protected:
  // Every tree's root to the first mesh, the root's children to the
  // second, after clearing both lists.
  static void AssignRootsAndChildren(const InstanceTrees& trees, MeshList& meshes);
  // The link, its stored data registered for saving first.
  static void WriteMeshLink(ArchiveHolder& ar, const ZQ_MeshFile& mesh);

 private:
  MediaParamT<unsigned> count_{1u};
  MediaParamT<unsigned> size_{50u};
  ZQ_ImageFileLink image_;
  ZQ_MeshFile mesh_;
};

class ZQ_3DObjArray : public ZQ_ABObj {
 public:
  // However many instances a document asks for: at most this many trees,
  // and no more than the triangle budget of a frame allows; the objects of
  // a document share pools of these sizes.
  static constexpr uint64_t kMaxInstances = 4096;
  static constexpr uint64_t kMaxTrianglesPerFrame = uint64_t(1) << 22;

  // Loads the clone's meshes, then makes its trees from the count.
  explicit ZQ_3DObjArray(std::unique_ptr<ZQ_3D_Obj_Ctrl> clone);
  // The trees, the count watcher, the meshes; then the base unregisters and
  // deletes the clone.
  ~ZQ_3DObjArray() override;

  // Every mesh that has a texture and buffers, at its nodes.
  void Draw(ZQ_ABRender& layer) override;
  // The clone's clock, then every tree from its root; then each node, mesh
  // by mesh as they are drawn, within the size bound and on the frame's
  // drawn area.
  void Update(double t) override;
  bool HitTest(float x, float y) const override { return control_->HitTest(x, y); }
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}
  // The instances and their shares go (the meshes are the document's).
  void Stop() override;

  ZQ_3D_Obj_Ctrl& Control() const { return *control_; }
  const InstanceTrees& Trees() const { return trees_; }
  const MeshList& Meshes() const { return meshes_; }

  // The trees kept for a count when one instance draws the given triangles
  // a frame (at least 1 is assumed).
  static uint64_t InstanceCap(uint64_t count, uint64_t trianglesPerInstance);

 protected:
  // The instances for the count, made again.
  void StartAgain() override;

 private:
  // New trees at the back, the oldest removed from the front, then the
  // nodes assigned again; as many as the document's pools of instances and
  // triangles give.
  void OnCountChanged(unsigned count);
  // Triangles the first tree's nodes draw in one frame.
  uint64_t TrianglesOfFirstTree() const;
  // A mesh with its picture, buffers and nodes.
  static bool Drawable(const MeshInstance& m);

  ZQ_3D_Obj_Ctrl* control_;
  InstanceTrees trees_;
  MeshList meshes_;
  DocumentBudget::Grant instance_grant_, triangle_grant_;
  DrawnShare drawn_share_;
  ControlHolder<ZQ_3DObjArray> watchers_{this};
};
