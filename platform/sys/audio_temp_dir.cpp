/*
 * Writes byte blocks as uniquely named files into a private temporary folder and deletes them
 * again. CreateFile makes the folder when first needed, cleans the given name, puts a counter
 * before it and records the path, which Remove later requires. File creation and removal go
 * through the folder's open descriptor, not its path. One mutex guards each folder object and
 * another guards the process-wide holder, whose folder is released at exit or on request.
 */
#include "platform/sys/audio_temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace sys {

namespace {

constexpr size_t kMaxBaseName = 96;
// An extension this short survives the cut of a long name.
constexpr size_t kMaxKeptExtension = 16;
// Names taken by something else before a file is given up.
constexpr int kMaxAttempts = 1000;

// Plain ASCII ranges, so the result doesn't depend on the locale as isalnum would.
bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

std::filesystem::path TempRoot() {
  const char* t = getenv("TMPDIR");
  if (t && t[0] == '/') return t;
  return "/tmp";
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// On false errno holds the reason, which CreateFile puts in its message.
bool WriteAllBytes(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so one is supplied.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// For example "music/..Träck.mp3" loses its directory, the two bytes of "ä" become one '_' and the
// leading dots go, which leaves "Tr_ck.mp3".
std::string AudioFileBaseName(std::string_view name) {
  const size_t cut = name.find_last_of("\\/");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i++]);
    if (IsNameChar(c)) {
      out += char(c);
      continue;
    }
    out += '_';
    // One '_' for a whole UTF-8 character.
    if (c >= 0xC0)
      while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
  }
  // With nothing but dots the search returns npos, and the erase empties the string.
  out.erase(0, out.find_first_not_of('.'));
  if (out.size() > kMaxBaseName) {
    const size_t dot = out.rfind('.');
    std::string ext;
    if (dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxKeptExtension) ext = out.substr(dot);
    // A 120-byte name ending in ".mp3" keeps its first 92 bytes plus the extension, 96 in all. The
    // text is pure ASCII by now, so the cut can't split a character.
    out = out.substr(0, kMaxBaseName - ext.size()) + ext;
  }
  if (out.empty()) out = "audio";
  return out;
}

AudioTempFolder::~AudioTempFolder() {
  if (folder_fd_ >= 0) close(folder_fd_);
  if (folder_.empty()) return;
  // The folder is ours alone (0700): everything in it goes with it.
  std::error_code ec;
  // The error code overload is used because a destructor must not throw.
  std::filesystem::remove_all(folder_, ec);
}

// The descriptor marks the folder as made. A failure leaves both members unset, so the next
// CreateFile tries again.
bool AudioTempFolder::MakeFolderLocked(std::string* why) {
  if (folder_fd_ >= 0) return true;
  const std::filesystem::path root = TempRoot();
  std::string tmpl = (root / "driftpane-audio-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    if (why) *why = Errno(("cannot make a private folder in " + root.string()).c_str());
    return false;
  }
  // Later calls work relative to this descriptor and reach the same folder even if its path
  // changes.
  const int fd = open(buf.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = Errno("cannot open the private audio folder");
    // Comes after the message is built, since rmdir may change errno.
    rmdir(buf.data());
    return false;
  }
  folder_ = buf.data();
  folder_fd_ = fd;
  return true;
}

std::optional<std::filesystem::path> AudioTempFolder::CreateFile(std::string_view name,
                                                                 std::span<const uint8_t> bytes, std::string* why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!MakeFolderLocked(why)) return std::nullopt;
  const std::string base = AudioFileBaseName(name);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    // The counter isn't reset, so a number isn't used again even after its file was removed.
    const std::string file = std::to_string(++counter_) + "-" + base;
    const int fd = openat(folder_fd_, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;  // taken (a planted link too): the next number
    if (fd < 0) {
      if (why) *why = Errno(("cannot create " + (folder_ / file).string()).c_str());
      return std::nullopt;
    }
    // A strict umask could have taken bits away from the mode given to openat.
    fchmod(fd, 0600);
    int err = WriteAllBytes(fd, bytes) ? 0 : errno;
    // Close can report a delayed write error. An earlier error takes precedence, as it is the
    // cause.
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      unlinkat(folder_fd_, file.c_str(), 0);
      // Errno reads the global value, which close and unlinkat may have overwritten.
      errno = err;
      if (why) *why = Errno(("cannot write " + (folder_ / file).string()).c_str());
      return std::nullopt;
    }
    std::filesystem::path path = folder_ / file;
    made_.insert(path);
    return path;
  }
  if (why) *why = "every name in " + folder_.string() + " is taken";
  return std::nullopt;
}

// Needs the path as CreateFile returned it. The record is dropped even if the unlink fails, so a
// second call for that path gives false.
bool AudioTempFolder::Remove(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = made_.find(path);
  if (it == made_.end() || folder_fd_ < 0) return false;
  const bool removed = unlinkat(folder_fd_, path.filename().c_str(), 0) == 0;
  made_.erase(it);
  return removed;
}

std::optional<std::filesystem::path> AudioTempFolder::Folder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder_.empty()) return std::nullopt;
  return folder_;
}

namespace {

struct Holder {
  std::mutex mutex;
  std::unique_ptr<AudioTempFolder> folder;
};

// Never destroyed: audio files that go late in the exit still find it.
Holder& TheHolder() {
  // A static local is initialised once even when threads race, so the exit handler is registered
  // once too.
  static Holder* holder = [] {
    auto* h = new Holder;
    std::atexit([] { ReleaseAudioTempDir(); });
    return h;
  }();
  return *holder;
}

}  // namespace

// The reference is valid until ReleaseAudioTempDir, so callers should fetch it anew and not keep
// it.
AudioTempFolder& AudioTempDir() {
  Holder& h = TheHolder();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (!h.folder) h.folder = std::make_unique<AudioTempFolder>();
  return *h.folder;
}

void ReleaseAudioTempDir() {
  Holder& h = TheHolder();
  // Declared outside the locked block, so the files are deleted after the mutex is released and
  // other threads don't wait for the disk.
  std::unique_ptr<AudioTempFolder> gone;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    gone = std::move(h.folder);
  }
}

}  // namespace sys
