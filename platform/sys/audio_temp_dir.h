#pragma once
// The program's private audio folder: where the scene's embedded sounds are
// written so the decoder can read them. One for the process, made on first
// use with mkdtemp as $TMPDIR/driftpane-audio-XXXXXX (mode 0700, /tmp when
// TMPDIR is unset or relative), removed with its files when the process-wide
// object goes (at exit, or ReleaseAudioTempDir).
//
// A name from a document is never a path: only its part after the last '\'
// or '/' is kept, reduced to letters, digits, '.', '-' and '_', and a
// counter prefix makes every file new ("3-track.mp3"). A file is only ever
// created (never replaced, never through a symlink) and removed only by the
// object that made it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace sys {

class AudioTempFolder {
 public:
  AudioTempFolder() = default;
  ~AudioTempFolder();
  AudioTempFolder(const AudioTempFolder&) = delete;
  AudioTempFolder& operator=(const AudioTempFolder&) = delete;

  // A new file (mode 0600) holding `bytes`; its path, or none and the reason.
  std::optional<std::filesystem::path> CreateFile(std::string_view name, std::span<const uint8_t> bytes,
                                                  std::string* why = nullptr);
  // Removes a file this object made; false for any other path.
  bool Remove(const std::filesystem::path& path);
  // None until the first file was made.
  std::optional<std::filesystem::path> Folder() const;

 private:
  bool MakeFolderLocked(std::string* why);

  mutable std::mutex mutex_;
  std::filesystem::path folder_;
  int folder_fd_ = -1;
  uint64_t counter_ = 0;
  std::set<std::filesystem::path> made_;
};

// The process-wide folder (the object is made on first use; the folder on
// its first file).
AudioTempFolder& AudioTempDir();
// Removes the folder with its files; a later use starts a new one.
void ReleaseAudioTempDir();

// The file name a document's name becomes (without the counter prefix): at
// most 96 bytes, no leading dot, "audio" when nothing is left.
std::string AudioFileBaseName(std::string_view name);

}  // namespace sys
