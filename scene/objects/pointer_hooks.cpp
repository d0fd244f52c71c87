/*
 * Holds one host callback for the whole process and answers hovers and clicks from a link's time
 * line, so a link that is off neither requests a cursor nor counts as hit.
 */
#include "scene/objects/pointer_hooks.h"

#include "scene/objects/scene_object.h"

namespace {
PointerCursorFn g_pointer_cursor = nullptr;
}  // namespace

void SetPointerCursorFn(PointerCursorFn fn) { g_pointer_cursor = fn; }

void RequestPointerCursor(PointerCursor cursor) {
  if (g_pointer_cursor) g_pointer_cursor(cursor);
}

bool LinkHover(const TPX_RenderObjData& link, bool over) {
  if (!over || link.Timing().IsOff()) return false;
  RequestPointerCursor(PointerCursor::Hand);
  return true;
}

bool LinkClick(const TPX_RenderObjData& link, bool over) { return over && !link.Timing().IsOff(); }
