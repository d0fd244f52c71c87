/*
 * Loads small files into memory under a size limit and replaces files through a temporary sibling
 * and a rename. The two operations keep no state and share just the error helper; each reports by
 * its return value, with a message for callers that pass a string. Both loop over partial
 * transfers and retry calls interrupted by a signal.
 */
#include "platform/sys/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sys {

namespace fs = std::filesystem;

namespace {

// Returns false so that a caller can report and fail in one statement. The error number is a
// parameter because cleanup calls may overwrite errno.
bool SetError(std::string* error, const fs::path& p, const char* what, int err) {
  if (error) *error = p.string() + ": " + what + ": " + std::strerror(err);
  return false;
}

}  // namespace

ReadResult ReadSmallFile(const fs::path& file, size_t maxBytes, std::string& out, std::string* error) {
  out.clear();
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open; fstat then refuses it.
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    SetError(error, file, "cannot open", err);
    return err == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (error) *error = file.string() + ": not a regular file";
    return ReadResult::Unreadable;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    if (error) *error = file.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
    return ReadResult::TooLarge;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      out.clear();
      SetError(error, file, "read failed", err);
      return ReadResult::Unreadable;
    }
    if (n == 0) break;
    // The size from fstat isn't enough: a file can grow while it is read, and some special file
    // systems report 0. Exactly maxBytes is still accepted.
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      close(fd);
      out.clear();
      if (error) *error = file.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
      return ReadResult::TooLarge;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ReadResult::Ok;
}

bool WriteFileAtomically(const fs::path& file, std::string_view data, unsigned modeIfNew, std::string* error) {
  fs::path target = file;
  std::error_code ec;
  // A rename onto a link would replace the link itself, so the path it leads to is worked out
  // first.
  if (fs::is_symlink(fs::symlink_status(file, ec))) {
    fs::path resolved = fs::canonical(file, ec);
    if (ec) {
      // A dangling link: write where it points.
      resolved = fs::read_symlink(file, ec);
      if (ec) return SetError(error, file, "cannot follow link", ec.value());
      // A relative link counts from the directory that holds it: conf/a pointing to b means
      // conf/b.
      if (resolved.is_relative()) resolved = file.parent_path() / resolved;
    }
    target = resolved;
  }

  mode_t mode = static_cast<mode_t>(modeIfNew);
  struct stat st;
  // The mask drops the file type and keeps the permission bits, with setuid, setgid and sticky.
  if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  // In the target's own directory, because rename cannot cross file systems.
  std::string tmpl = target.string() + ".XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return SetError(error, target, "cannot create temporary file", errno);
  const fs::path tmp(tmpl);
  auto fail = [&](const char* what) {
    const int err = errno;
    close(fd);
    unlink(tmp.c_str());
    return SetError(error, target, what, err);
  };
  // mkostemp creates the file with mode 0600; fchmod sets the wanted mode without the umask.
  if (fchmod(fd, mode) != 0) return fail("cannot set permissions");
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write failed");
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // content.
  if (fsync(fd) != 0) return fail("sync failed");
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return SetError(error, target, "close failed", err);
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return SetError(error, target, "cannot replace file", err);
  }
  // Make the rename itself durable.
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place by now, so a failure here isn't reported.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace sys
