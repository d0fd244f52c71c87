#pragma once
// The sound libraries print what they find on stderr themselves: opening the
// default output without a sound card gives nine lines from ALSA's
// configuration and OpenAL Soft's backends. While a LibraryMessagesMuted
// lives they go to /dev/null, unless DRIFTPANE_SOUND_DEBUG is set (any
// value). It redirects the process's stderr, so it is only held around a
// library call on the main thread at start.
#include <string>
#include <string_view>

namespace sound {

inline constexpr const char* kSoundDebugVariable = "DRIFTPANE_SOUND_DEBUG";

class LibraryMessagesMuted {
 public:
  LibraryMessagesMuted();
  ~LibraryMessagesMuted();
  LibraryMessagesMuted(const LibraryMessagesMuted&) = delete;
  LibraryMessagesMuted& operator=(const LibraryMessagesMuted&) = delete;

 private:
  int saved_ = -1;  // stderr while muted
};

// Why the default output did not open, for the one line the program says:
// OpenAL's error code does not tell (OpenAL Soft reports a missing card as
// "Out of Memory"). `card`: the system has a sound card; `server`: a sound
// server's socket is there; `output`: OpenAL's name of its default output.
std::string NoOutputReason(bool card, bool server, std::string_view output);

}  // namespace sound
