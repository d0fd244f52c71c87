#pragma once
// The pointer operations a host may offer the scene objects that act as
// links. They never act by themselves: a hover may only ask the host for a
// cursor, and a click only reports whether it hit. The player forwards no
// pointer events, so nothing here runs while it plays.
#include <cstdint>

class TPX_RenderObjData;

enum class PointerCursor : uint8_t { Hand };

// How an object asks the host for a cursor; installed by a host that shows
// one. Unset, a request does nothing.
using PointerCursorFn = void (*)(PointerCursor cursor);
void SetPointerCursorFn(PointerCursorFn fn);
void RequestPointerCursor(PointerCursor cursor);

// The answers of a link, given whether the pointer is over it: none while
// its time line is off; a hover over it asks for the hand and is true; a
// click is true over it.
bool LinkHover(const TPX_RenderObjData& link, bool over);
bool LinkClick(const TPX_RenderObjData& link, bool over);
