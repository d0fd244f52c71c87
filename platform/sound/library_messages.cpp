/*
 * Silences stderr for one scope by pointing its descriptor at /dev/null and back, and words the
 * reason for an output that does not open.
 */
#include "platform/sound/library_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sound {

LibraryMessagesMuted::LibraryMessagesMuted() {
  if (std::getenv(kSoundDebugVariable)) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  std::fflush(stderr);
  // Stays -1 on the earlier returns, which tells the destructor to restore nothing.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

LibraryMessagesMuted::~LibraryMessagesMuted() {
  if (saved_ < 0) return;
  // Flushed while still muted, so buffered text does not surface afterwards.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

std::string NoOutputReason(bool card, bool server, std::string_view output) {
  if (!card && !server) return "this system has no sound card and no sound server";
  std::string why = "the default output";
  if (!output.empty()) {
    why += " \"";
    why += output;
    why += '"';
  }
  return why + " does not open";
}

}  // namespace sound
