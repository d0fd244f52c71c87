/*
 * Searches the shell's window tree for the icon list view and shows or hides it, and gives fixed
 * answers to the shell-browser calls. The toggle and the visibility query both go through the list
 * view search, which in turn asks for the view that contains it. Both handles are cached and
 * checked with IsWindow before reuse, since the shell can destroy its windows at any time.
 * Visibility is read from the shell on each call, so no flag kept here can go stale.
 */
#include "player/zq_desktop.h"

namespace player {

ShellResult ZQ_Desktop::QueryInterface(ShellInterface iid, ZQ_Desktop** out) {
  if (out == nullptr) return ShellResult::Pointer;
  *out = nullptr;
  // The output is already null here, so a refused interface leaves the caller no stale pointer and
  // no reference to release.
  if (iid != ShellInterface::Unknown && iid != ShellInterface::OleWindow && iid != ShellInterface::ShellBrowser)
    return ShellResult::NoInterface;
  *out = this;
  AddRef();
  return ShellResult::Ok;
}

int32_t ZQ_Desktop::AddRef() { return ++ref_count_; }
int32_t ZQ_Desktop::Release() { return --ref_count_; }

ShellResult ZQ_Desktop::GetWindow(sys::ShellWindow* out) {
  if (out == nullptr) return ShellResult::Pointer;
  *out = window_;
  return ShellResult::Ok;
}

ShellResult ZQ_Desktop::ContextSensitiveHelp(bool) { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::InsertMenusSB() { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::SetMenuSB() { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::RemoveMenusSB() { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::SetStatusTextSB() { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::EnableModelessSB(bool) { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::TranslateAcceleratorSB() { return ShellResult::Ok; }
ShellResult ZQ_Desktop::BrowseObject() { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::GetViewStateStream() { return ShellResult::NotImplemented; }

ShellResult ZQ_Desktop::GetControlWindow(uint32_t id, sys::ShellWindow* out) {
  if (out == nullptr) return ShellResult::Pointer;
  if (id != kStatusControl) return ShellResult::NotImplemented;
  *out = 0;
  return ShellResult::Ok;
}

ShellResult ZQ_Desktop::SendControlMsg(uint32_t id, uint32_t, uintptr_t, intptr_t, intptr_t* result) {
  if (result == nullptr) return ShellResult::Pointer;
  if (id != kStatusControl) return ShellResult::NotImplemented;
  *result = 0;
  return ShellResult::Ok;
}

ShellResult ZQ_Desktop::QueryActiveShellView(ShellView** out) {
  if (out == nullptr) return ShellResult::Pointer;
  *out = view_;
  return ShellResult::Ok;
}

ShellResult ZQ_Desktop::OnViewWindowActive() { return ShellResult::NotImplemented; }
ShellResult ZQ_Desktop::SetToolbarItems() { return ShellResult::NotImplemented; }

sys::ShellWindow ZQ_Desktop::FindShellDefView() {
  if (def_view_ != 0 && shell_.IsWindow(def_view_)) return def_view_;
  if (const sys::ShellWindow progman = shell_.FindTopLevel(sys::shellclass::Progman)) {
    if (const sys::ShellWindow view = shell_.FindChild(progman, sys::shellclass::DefView)) return def_view_ = view;
  }
  // Drops the dead handle before the second search: if that finds nothing either, a recycled
  // handle value cannot later pass for the view.
  def_view_ = 0;
  // The view can sit under a WorkerW instead of Progman, and several such windows can exist, so
  // they are tried in turn until one has it.
  for (sys::ShellWindow w = shell_.FindTopLevel(sys::shellclass::WorkerW); w != 0;
       w = shell_.NextTopLevel(w, sys::shellclass::WorkerW)) {
    if (const sys::ShellWindow view = shell_.FindChild(w, sys::shellclass::DefView)) return def_view_ = view;
  }
  return 0;
}

sys::ShellWindow ZQ_Desktop::FindShellIconListView() {
  if (list_view_ != 0 && shell_.IsWindow(list_view_)) return list_view_;
  const sys::ShellWindow view = FindShellDefView();
  if (view == 0) return 0;
  // A failed child search stores 0, which counts as not cached, so the next call looks again.
  return list_view_ = shell_.FindChild(view, sys::shellclass::ListView);
}

bool ZQ_Desktop::IsIconsVisible() {
  const sys::ShellWindow icons = FindShellIconListView();
  return icons != 0 && shell_.IsVisible(icons);
}

void ZQ_Desktop::ToggleIcons() {
  const sys::ShellWindow icons = FindShellIconListView();
  if (icons != 0) shell_.Show(icons, !shell_.IsVisible(icons));
}

}  // namespace player
