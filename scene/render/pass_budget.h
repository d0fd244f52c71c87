#pragma once
// What one object may draw in a frame because a document's count asks for
// it (colour waves, blur passes), whatever the count.
#include <cstdint>

// Passes over the whole picture: a few times the one to five of an ordinary
// object's frame, so that no document can stall the frame.
inline constexpr uint32_t kMaxObjectPasses = 16;
