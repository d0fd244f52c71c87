#pragma once
// Small configuration files: bounded reads, and writes that replace the file
// in one rename so a crash leaves either the old or the new content.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace sys {

enum class ReadResult { Ok, Missing, Unreadable, TooLarge };

// Reads a regular file of at most `maxBytes`; anything else is not read.
ReadResult ReadSmallFile(const std::filesystem::path& file, size_t maxBytes, std::string& out,
                         std::string* error = nullptr);

// Writes `data` to a temporary file beside the target, syncs it and renames it
// over the target. A symlink is followed, so the file it points to is
// replaced. An existing file keeps its permission bits; a new one gets
// `modeIfNew`. On failure the target is untouched.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view data, unsigned modeIfNew,
                         std::string* error = nullptr);

}  // namespace sys
