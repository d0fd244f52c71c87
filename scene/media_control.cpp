#include "scene/media_control.h"

#include <algorithm>

MediaParam::~MediaParam() {
  // Controls outliving the parameter must not reach it again.
  std::vector<MediaControl*> remaining;
  remaining.swap(controls_);
  for (MediaControl* c : remaining) c->Detach();
}

void MediaParam::RemoveControl(MediaControl* control) {
  std::erase(controls_, control);
}

bool MediaParam::HasControl(const MediaControl* control) const {
  return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

void MediaParam::NotifyChanged(MediaControl* origin) {
  if (controls_.size() == 1) {
    if (controls_[0] != origin) controls_[0]->OnParamChanged(origin);
    return;
  }
  // A handler may detach controls while we walk: walk a snapshot and skip
  // whatever has left the list meanwhile.
  const std::vector<MediaControl*> snapshot = controls_;
  for (MediaControl* c : snapshot) {
    if (c == origin || !HasControl(c)) continue;
    c->OnParamChanged(origin);
  }
}

void MediaParam::ApplyCommand(int32_t, MediaControl*) {}
