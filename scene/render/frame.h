#pragma once
// Transform nodes: the base of every mesh and of the 3D objects' trees.
#include <memory>
#include <vector>

#include "platform/math.h"

class ZQ_Frame;

// Moves a node: writes the frame's world matrix before its parent's world
// is applied. Owned by the frame it animates.
class ZQ_AnimationBase {
 public:
  virtual ~ZQ_AnimationBase() = default;
  virtual void Animate(ZQ_Frame& frame) = 0;
};

class TPX_Frame {
 public:
  math::Matrix world;
  math::Matrix local;
};

class ZQ_Frame : public TPX_Frame {
 public:
  ZQ_Frame() = default;
  // Matrices, bounding sphere, cull flag and child list; an animator is
  // owned by one frame only, so the copy has none.
  ZQ_Frame(const ZQ_Frame& other);
  ZQ_Frame& operator=(const ZQ_Frame&) = delete;
  ~ZQ_Frame();

  // world := animator result or local, times parent when given; then the
  // children with this world, in list order.
  void UpdateWorld(const math::Matrix* parent = nullptr);
  void UpdateWorld(const math::Matrix& parent) { UpdateWorld(&parent); }
  void AddChild(ZQ_Frame* child) { children_.push_back(child); }
  const std::vector<ZQ_Frame*>& Children() const { return children_; }

  void SetAnimator(std::unique_ptr<ZQ_AnimationBase> animator) { animator_ = std::move(animator); }
  ZQ_AnimationBase* Animator() const { return animator_.get(); }

  // Bounding sphere of a mesh on this node (radius, centre).
  float boundRadius = 0;
  float boundCentreX = 0, boundCentreY = 0, boundCentreZ = 0;
  // Drawn with counter-clockwise culling when true, clockwise otherwise.
  bool cull = true;
  // False in a frame whose drawn area had no room for the node's draws
  // (its object's update decides): the draw helpers skip it.
  bool drawn = true;

 private:
  std::unique_ptr<ZQ_AnimationBase> animator_;
  std::vector<ZQ_Frame*> children_;  // not owned
};
