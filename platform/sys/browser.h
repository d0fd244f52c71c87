#pragma once
// Opening a web page in the user's browser through xdg-open.
#include <sys/types.h>

#include <string_view>

namespace sys {

inline constexpr size_t kMaxUrlBytes = 2048;

// An absolute http or https URL with a host, no blanks or control characters
// and at most kMaxUrlBytes. Nothing else reaches the opener (a local path or
// a "file:", "javascript:" or option-like text would be run or read).
bool IsBrowsableUrl(std::string_view url);

// Starts `xdg-open URL` through posix_spawnp: the URL is one argument and no
// shell is involved. Returns the child's pid, or -1 when the URL is refused or
// the start fails; the caller reaps the child.
pid_t SpawnUrlOpener(std::string_view url);

// SpawnUrlOpener with the child reaped in the background; true when started.
bool OpenUrlInBrowser(std::string_view url);

}  // namespace sys
