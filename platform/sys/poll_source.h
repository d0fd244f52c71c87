#pragma once
// Another main loop whose events the program's event loop serves (a
// toolkit's): before each sleep the loop asks it for its descriptors and the
// longest the sleep may last, and after the sleep hands them back with what
// happened on them, so both wait in one ppoll().
#include <span>
#include <vector>

namespace sys {

struct PollFd {
  int fd = -1;
  short events = 0;
  short revents = 0;
};

class PollSource {
 public:
  virtual ~PollSource() = default;
  // Appends the descriptors to wait on; returns the longest wait it allows
  // in milliseconds (0: something is ready now, negative: no limit).
  virtual int Prepare(std::vector<PollFd>& fds) = 0;
  // After every wait that followed a Prepare (also one cut short): the
  // descriptors it appended, with their revents; the source runs what is due.
  virtual void Dispatch(std::span<const PollFd> fds) = 0;
};

}  // namespace sys
