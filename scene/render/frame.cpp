/*
 * Composes world matrices down a tree of frames; the child lists must hold no cycle, or the
 * recursion would not end.
 */
#include "scene/render/frame.h"

ZQ_Frame::ZQ_Frame(const ZQ_Frame& other)
    : TPX_Frame(other),
      boundRadius(other.boundRadius),
      boundCentreX(other.boundCentreX),
      boundCentreY(other.boundCentreY),
      boundCentreZ(other.boundCentreZ),
      cull(other.cull),
      children_(other.children_) {}

ZQ_Frame::~ZQ_Frame() = default;

void ZQ_Frame::UpdateWorld(const math::Matrix* parent) {
  if (animator_) {
    animator_->Animate(*this);
  } else {
    world = local;
  }
  if (parent) world = world * *parent;
  // Children read this world matrix, so it must be final by now.
  for (ZQ_Frame* child : children_) child->UpdateWorld(&world);
}
