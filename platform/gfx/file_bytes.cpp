#include "platform/gfx/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gfx {

namespace {

bool Fail(std::string* error, const std::string& path, const char* why) {
  if (error) *error = "cannot read " + path + ": " + why;
  return false;
}

// The descriptor of a regular file of at most maxBytes, or -1.
int OpenRegular(const std::string& path, uint64_t maxBytes, uint64_t* size, std::string* error) {
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Fail(error, path, std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(error, path, "not a regular file");
    return -1;
  }
  if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) {
    ::close(fd);
    Fail(error, path, "too large");
    return -1;
  }
  // Reads of a regular file never block; the flag has done its work.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *size = uint64_t(st.st_size);
  return fd;
}

}  // namespace

FILE* OpenRegularFile(const std::string& path, uint64_t maxBytes, uint64_t* size, std::string* error) {
  const int fd = OpenRegular(path, maxBytes, size, error);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    Fail(error, path, std::strerror(errno));
  }
  return f;
}

bool ReadResourceFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  uint64_t size = 0;
  const int fd = OpenRegular(path, kMaxResourceFileBytes, &size, error);
  if (fd < 0) return false;
  out->resize(size_t(size));
  size_t got = 0;
  while (got < out->size()) {
    const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      out->clear();
      return Fail(error, path, "read failed");
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += size_t(n);
  }
  ::close(fd);
  out->resize(got);
  return true;
}

}  // namespace gfx
