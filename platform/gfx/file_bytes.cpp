#include "platform/gfx/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gfx {

bool ReadResourceFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  auto fail = [&](const char* m) {
    if (error) *error = "cannot read " + path + ": " + m;
    return false;
  };
  // O_NONBLOCK: opening a FIFO must not hang; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("cannot open");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  if (uint64_t(st.st_size) > kMaxResourceFileBytes) {
    ::close(fd);
    return fail("too large");
  }
  out->resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  out->resize(got);
  return true;
}

}  // namespace gfx
