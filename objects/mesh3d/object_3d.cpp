/*
 * Implements the common part of instanced 3D objects: frame trees, meshes loaded from the
 * document's resources, the saved settings, and the render object that plays a clone of them. The
 * render object loads the meshes, builds one tree per granted instance and lets the settings
 * object sort the nodes into the meshes. An update computes the nodes' worlds and limits their
 * size and drawn area; drawing then passes on the meshes that are complete. Meshes refer to nodes
 * by plain pointers into the trees, so nodes must be assigned again after each change to the list
 * of trees.
 */
#include "objects/mesh3d/object_3d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"

bool IsFiniteMatrix(const math::Matrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Shrinks a node that is too large and hides one that cannot be placed or does not fit the drawn
// area. The sphere is passed separately because its bounds may belong to the mesh and not to the
// node.
void BoundNode(ZQ_Frame& node, const ZQ_Frame& sphere, float sizeBound, DrawnQuads& area, int draws) {
  math::Matrix& m = node.world;
  const float r = sphere.boundRadius;
  if (!IsFiniteMatrix(m) || !std::isfinite(r)) {
    node.drawn = false;
    return;
  }
  const math::Vec3 c = math::TransformCoord({sphere.boundCentreX, sphere.boundCentreY, sphere.boundCentreZ}, m);
  // A row-vector world: the sphere's half extent along an axis is the
  // radius times the length of that axis's column.
  auto column = [&m](int j) { return std::sqrt(m.m[0][j] * m.m[0][j] + m.m[1][j] * m.m[1][j] + m.m[2][j] * m.m[2][j]); };
  float ex = std::fabs(r) * column(0), ey = std::fabs(r) * column(1);
  const float widest = 2.0f * std::max({ex, ey, std::fabs(r) * column(2)});
  // Radius 2 under a uniform scale of 300 is 1200 wide; with a bound of 800, k is 2/3 and the half
  // extents fall from 600 to 400.
  if (widest > sizeBound) {
    const float k = sizeBound / widest;
    // Scales about the sphere's centre, so the node shrinks in place instead of moving towards the
    // origin.
    m = m * math::Translation(-c.x, -c.y, -c.z) * math::Scaling(k, k, k) * math::Translation(c.x, c.y, c.z);
    ex *= k;
    ey *= k;
  }
  const float inf = std::numeric_limits<float>::infinity();
  // A radius of zero or less says nothing about the extent, so the area test gets an unlimited box
  // instead of an empty one.
  if (!(r > 0.0f)) ex = ey = inf;
  bool fits = true;
  // Each draw asks for the area separately, and one refusal hides the node for all of its draws.
  for (int i = 0; i < draws && fits; ++i) fits = area.Fits(c.x - ex, c.y - ey, c.x + ex, c.y + ey);
  node.drawn = fits && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
}

// --- FrameTree -------------------------------------------------------------------

FrameTree::FrameTree(const math::Matrix& local, std::unique_ptr<ZQ_AnimationBase> animator) {
  frames_.push_back(std::make_unique<ZQ_Frame>());
  frames_.front()->local = local;
  frames_.front()->SetAnimator(std::move(animator));
}

// Frames are removed from the back because children are added after their parents, and a parent
// holds plain pointers to them.
FrameTree::~FrameTree() {
  while (!frames_.empty()) frames_.pop_back();
}

ZQ_Frame& FrameTree::AddChild(ZQ_Frame& parent, const math::Matrix& local,
                              std::unique_ptr<ZQ_AnimationBase> animator) {
  // Each frame is allocated separately, so references such as the root held by a caller stay valid
  // while frames_ grows.
  frames_.push_back(std::make_unique<ZQ_Frame>());
  ZQ_Frame& child = *frames_.back();
  child.local = local;
  child.SetAnimator(std::move(animator));
  parent.AddChild(&child);
  return child;
}

bool FrameTree::Holds(const ZQ_Frame* frame) const {
  return std::any_of(frames_.begin(), frames_.end(), [frame](const auto& f) { return f.get() == frame; });
}

// --- MeshInstance ------------------------------------------------------------------

void MeshInstance::Load(const ZQ_MeshFile& mesh, const ZQ_ImageFileLink& image) {
  // Everything drawable is cleared first, so a failed load leaves a mesh that Drawable rejects and
  // not the previous one. The node list is untouched, which lets a mesh be reloaded during play.
  texture.reset();
  vertices.Release();
  indices.Release();
  primitiveType = gfx::PrimitiveType::TriangleList;
  primitiveCount = 0;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) return;
  texture = manager->GetTextureSet(image).CurrentTexture();
  const MeshBuffers& loaded = manager->GetMesh(mesh, ZQ_LitTexturedMesh::kStride);
  if (!loaded.vertices || !loaded.indices) return;
  vertices.buffer = loaded.vertices;
  vertices.count = int32_t(loaded.vertexCount);
  indices.buffer = loaded.indices;
  indices.triangles = int32_t(loaded.faceCount);
  primitiveCount = indices.triangles;
  boundRadius = loaded.radius;
  boundCentreX = loaded.centre.x;
  boundCentreY = loaded.centre.y;
  boundCentreZ = loaded.centre.z;
}

uint64_t MeshInstance::TrianglesPerNode() const {
  return uint64_t(std::max(indices.triangles, 0)) * (two_sided_ ? 2u : 1u);
}

// --- ZQ_3D_Obj_Ctrl ------------------------------------------------------------------

ZQ_3D_Obj_Ctrl::ZQ_3D_Obj_Ctrl() { Speed() = kDefaultSpeed; }

ZQ_3D_Obj_Ctrl::ZQ_3D_Obj_Ctrl(const ZQ_3D_Obj_Ctrl& other)
    : ZQ_ViewObjCtrl(other), count_(other.count_), size_(other.size_), image_(other.image_), mesh_(other.mesh_) {}

std::unique_ptr<ZQ_ABObj> ZQ_3D_Obj_Ctrl::CreateRenderObject() const {
  // Clone is virtual, so the render object gets the derived class with its own meshes and trees.
  return std::make_unique<ZQ_3DObjArray>(Clone());
}

void ZQ_3D_Obj_Ctrl::AssignNodes(const InstanceTrees&, MeshList&) {}

void ZQ_3D_Obj_Ctrl::AssignRootsAndChildren(const InstanceTrees& trees, MeshList& meshes) {
  if (meshes.size() < 2) return;
  std::vector<ZQ_Frame*>& roots = meshes[0].NodeList();
  std::vector<ZQ_Frame*>& children = meshes[1].NodeList();
  roots.clear();
  children.clear();
  // Three clocks with two hands each give 3 roots and 6 children. Only direct children are
  // collected; deeper nodes would get no mesh here.
  for (const FrameTree& tree : trees) {
    const std::vector<ZQ_Frame*>& below = tree.Root().Children();
    children.insert(children.end(), below.begin(), below.end());
    roots.push_back(&tree.Root());
  }
}

void ZQ_3D_Obj_Ctrl::WriteMeshLink(ArchiveHolder& ar, const ZQ_MeshFile& mesh) {
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->AddResourceToSave(mesh);
  WriteFileLink(ar, mesh);
}

void ZQ_3D_Obj_Ctrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(count_.Value());
  ar->WriteUInt(size_.Value());
  WriteImageFileLink(ar, image_);
  WriteMeshLink(ar, mesh_);
  ZQ_ViewObjCtrl::SaveRecord(ar);
}

void ZQ_3D_Obj_Ctrl::LoadFields(ArchiveHolder& ar, uint32_t) {
  count_.Store(ar.Read<uint32_t>());
  size_.Store(ar.Read<uint32_t>());
  ReadImageFileLink(ar, image_);
  ReadFileLink(ar, mesh_);
  ZQ_ViewObjCtrl::LoadRecord(ar);
}

// --- ZQ_3DObjArray ---------------------------------------------------------------------

ZQ_3DObjArray::ZQ_3DObjArray(std::unique_ptr<ZQ_3D_Obj_Ctrl> clone)
    : ZQ_ABObj(std::move(clone)), control_(static_cast<ZQ_3D_Obj_Ctrl*>(Constructor())) {
  // The meshes must exist before the count is watched, since that callback assigns nodes to them
  // and counts their triangles.
  control_->LoadMeshes(meshes_);
  // Runs at once: the trees for the count.
  watchers_.AddFunLightCtrl<unsigned>(control_->Count(), &ZQ_3DObjArray::OnCountChanged);
}

ZQ_3DObjArray::~ZQ_3DObjArray() {
  // Animators may watch the control's parameters, as AC_Static does, so the trees go while the
  // control still exists.
  trees_.clear();
  watchers_.Clear();
  meshes_.clear();
}

void ZQ_3DObjArray::Stop() {
  // Unhooked first, so that no change of count can build trees again while stopping.
  watchers_.Clear();
  trees_.clear();
  instance_grant_.Reset();
  triangle_grant_.Reset();
  // The meshes name no node of the trees gone.
  control_->AssignNodes(trees_, meshes_);
  ZQ_ABObj::Stop();
}

void ZQ_3DObjArray::StartAgain() {
  // Registering runs the callback at once, which rebuilds the trees for the present count.
  watchers_.AddFunLightCtrl<unsigned>(control_->Count(), &ZQ_3DObjArray::OnCountChanged);
}

uint64_t ZQ_3DObjArray::InstanceCap(uint64_t count, uint64_t trianglesPerInstance) {
  // The division rounds down, so an instance whose triangles would not all fit is left out; the
  // result is 0 when a single one exceeds the limit. Zero triangles count as one to avoid dividing
  // by zero.
  return std::min({count, kMaxInstances, kMaxTrianglesPerFrame / std::max<uint64_t>(trianglesPerInstance, 1)});
}

// Needs at least one tree and nodes already assigned. If a clock's square has 2 triangles, drawn
// on both sides, the face gives 4 and the two hands 8, 12 in all.
uint64_t ZQ_3DObjArray::TrianglesOfFirstTree() const {
  const FrameTree& first = trees_.front();
  uint64_t triangles = 0;
  for (const MeshInstance& m : meshes_) {
    const auto nodes = std::count_if(m.Nodes().begin(), m.Nodes().end(),
                                     [&first](const ZQ_Frame* node) { return first.Holds(node); });
    triangles += m.TrianglesPerNode() * uint64_t(nodes);
  }
  return triangles;
}

void ZQ_3DObjArray::OnCountChanged(unsigned count) {
  uint64_t wanted = std::min<uint64_t>(count, kMaxInstances);
  // What one instance draws is known once a tree exists and its nodes are
  // assigned; every instance of an object draws the same.
  if (wanted > 0 && trees_.empty()) trees_.push_back(control_->CreateNode());
  // The first tree serves as a sample and is removed again below if nothing is granted. With 10
  // wanted at 12 triangles each and 100 allowed, 8 trees remain and the grants shrink to 8 and 96.
  if (!trees_.empty()) {
    control_->AssignNodes(trees_, meshes_);
    const uint64_t perTree = std::max<uint64_t>(TrianglesOfFirstTree(), 1);
    wanted = InstanceCap(wanted, perTree);
    // What the objects before this one left of the document's pools.
    wanted = instance_grant_.Allow(DocumentBudget::Pool::Instances, wanted);
    wanted = std::min(wanted, triangle_grant_.Allow(DocumentBudget::Pool::Triangles, wanted * perTree) / perTree);
    instance_grant_.ShrinkTo(wanted);
    triangle_grant_.ShrinkTo(wanted * perTree);
  }
  while (trees_.size() < wanted) trees_.push_back(control_->CreateNode());
  while (trees_.size() > wanted) trees_.pop_front();
  // Assigned a second time because the loops above may have added trees or destroyed some whose
  // nodes the meshes still name.
  control_->AssignNodes(trees_, meshes_);
}

void ZQ_3DObjArray::Update(double t) {
  control_->AdvanceObjectClock(t);
  // All worlds are computed before the first is bounded, because BoundNode may change the matrix
  // it is given.
  for (FrameTree& tree : trees_) tree.Root().UpdateWorld();
  DrawnQuads area(drawn_share_);
  const float bound = DocumentBudget::ActiveSizeBound();
  for (const MeshInstance& m : meshes_) {
    // A mesh that will not be drawn must not use up drawn area.
    if (!Drawable(m)) continue;
    const int draws = m.TwoSided() ? 2 : 1;
    for (ZQ_Frame* node : m.Nodes())
      if (node) BoundNode(*node, m, bound, area, draws);
  }
}

bool ZQ_3DObjArray::Drawable(const MeshInstance& m) {
  return m.texture && m.vertices.buffer && m.indices.buffer && !m.Nodes().empty();
}

// Nodes ruled out by BoundNode remain in the mesh's list with their drawn flag cleared.
void ZQ_3DObjArray::Draw(ZQ_ABRender& layer) {
  // A mesh without its picture draws nothing rather than the device's white.
  for (const MeshInstance& m : meshes_)
    if (Drawable(m)) layer.DrawFrameTree(m);
}
