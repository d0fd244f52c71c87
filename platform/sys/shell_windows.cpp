/*
 * Keeps a tree of windows as a flat list in which each entry names its parent by handle, and
 * answers lookups by scanning from the front. Creation appends and destruction keeps the remaining
 * order, so list order stays the z-order the searches rely on. Handles count up from 1, leaving 0
 * to mean none.
 */
#include "platform/sys/shell_windows.h"

#include <algorithm>

namespace sys {

const ShellWindowModel::Entry* ShellWindowModel::Find(ShellWindow w) const {
  if (w == 0) return nullptr;
  for (const Entry& e : windows_)
    if (e.handle == w) return &e;
  return nullptr;
}

ShellWindow ShellWindowModel::Create(std::string_view cls, ShellWindow parent, bool visible) {
  if (parent != 0 && !Find(parent)) return 0;
  const ShellWindow h = next_++;
  windows_.push_back(Entry{h, parent, std::string(cls), visible});
  return h;
}

void ShellWindowModel::Destroy(ShellWindow w) {
  if (!Find(w)) return;
  // Children go with their parent, to any depth.
  std::vector<ShellWindow> doomed{w};
  // The list grows while it is walked, so with 1 holding 2 and 2 holding 3, destroying 1 collects
  // 2, then 3.
  for (size_t i = 0; i < doomed.size(); ++i)
    for (const Entry& e : windows_)
      if (e.parent == doomed[i]) doomed.push_back(e.handle);
  std::erase_if(windows_, [&](const Entry& e) { return std::find(doomed.begin(), doomed.end(), e.handle) != doomed.end(); });
}

ShellWindow ShellWindowModel::NextTopLevel(ShellWindow after, std::string_view cls) {
  // A nonzero handle that is no top-level window leaves this false to the end, so the result is 0.
  bool past = after == 0;
  for (const Entry& e : windows_) {
    if (e.parent != 0) continue;
    if (!past) {
      past = e.handle == after;
      continue;
    }
    if (e.cls == cls) return e.handle;
  }
  return 0;
}

ShellWindow ShellWindowModel::FindChild(ShellWindow parent, std::string_view cls) {
  if (!Find(parent)) return 0;
  for (const Entry& e : windows_)
    if (e.parent == parent && e.cls == cls) return e.handle;
  return 0;
}

bool ShellWindowModel::IsWindow(ShellWindow w) { return Find(w) != nullptr; }

bool ShellWindowModel::IsVisible(ShellWindow w) {
  const Entry* e = Find(w);
  if (!e) return false;
  for (; e; e = Find(e->parent))
    if (!e->shown) return false;
  return true;
}

bool ShellWindowModel::IsShown(ShellWindow w) const {
  const Entry* e = Find(w);
  return e && e->shown;
}

void ShellWindowModel::Show(ShellWindow w, bool visible) {
  for (Entry& e : windows_)
    if (e.handle == w) e.shown = visible;
}

}  // namespace sys
