#include "scene/params/media_control.h"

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
  // A handler may detach controls while we walk: walk a snapshot and skip
  // whatever has left the list meanwhile. Lists are short; keep the
  // snapshot on the stack when it fits.
  constexpr size_t kInline = 8;
  const size_t n = controls_.size();
  MediaControl* inline_copy[kInline];
  std::vector<MediaControl*> heap_copy;
  MediaControl** snapshot = inline_copy;
  if (n > kInline) {
    heap_copy = controls_;
    snapshot = heap_copy.data();
  } else {
    std::copy(controls_.begin(), controls_.end(), inline_copy);
  }
  for (size_t i = 0; i < n; ++i) {
    MediaControl* c = snapshot[i];
    if (c == origin) continue;
    // Entries still in place are known to be live without a search.
    if ((i >= controls_.size() || controls_[i] != c) && !HasControl(c)) continue;
    c->OnParamChanged(origin);
  }
}

void MediaParam::ApplyCommand(int32_t, MediaControl*) {}
