#pragma once
// The program's sound: the sound device, whose primary volume is the master
// level of the scene's sound objects, and the playlist, which plays the
// scene's audio files one after another and tells the event loop when one
// has ended (sys::msg::App). Process-wide, like the device they stand for;
// used from the main thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/sound/device.h"
#include "platform/sys/event_loop.h"

class ZQ_SlideShow_Light;

namespace player {

using SoundDeviceFactory = std::function<std::unique_ptr<sound::Device>(std::string* why)>;
// The system's default output.
SoundDeviceFactory DefaultSoundDevice();

// The levels (mB) of the settings' volume 0..100 and mute: the playlist's
// and the primary (master) one.
int32_t PlaylistVolume(int32_t volume, bool mute);
int32_t PrimaryVolume(int32_t volume, bool mute);

// Opens the device once, the primary volume at full level. Without a device
// (no factory, or none opens; then stderr says so once) nothing plays and
// nothing is written to the audio folder.
bool StartDirectSound(const SoundDeviceFactory& open);
sound::Device* SoundDevice();
// Closes the device, after the scene and the playlist are gone.
void CloseDirectSound();

// The end of a playlist file, as GetPlaylistEvent reports it.
inline constexpr int32_t kPlaylistComplete = 1;

// The playlist's stream on the device; its end queues kPlaylistComplete and
// posts sys::msg::App to `loop`. 1 on success, 0 without a device.
int CreatePlaylistGraph(sys::EventLoop& loop);
sound::Stream* PlaylistStream();
// Stops what plays, opens the file and runs it from its start. A file that
// cannot be opened counts as ended at once (its end event is queued); false
// then, or without a playlist.
bool PlayFile(const std::filesystem::path& path);
// The next queued event's code; -1 when none.
int32_t GetPlaylistEvent();
// Stops the playlist and drops the events still queued.
void StopPlaylist();
void ReleasePlaylistGraph();

// The player's place in the root's audio list.
struct PlaylistCursor {
  size_t next = 0;     // the file that plays next
  size_t failed = 0;   // files in a row that could not be played
  bool stopped = false;  // a whole round played nothing
};

// The scene's start: the root's audio files are written to the private
// folder (with a device only), the playlist is silenced until the volume is
// applied, and the first file plays.
void StartPlaylist(ZQ_SlideShow_Light* root, PlaylistCursor& cursor);
// The file under the cursor plays and the cursor moves on, wrapping to the
// first. Files with no file of ours are skipped; when a whole round could not
// be played the playlist stops and says so once.
void PlayNextTrack(ZQ_SlideShow_Light* root, PlaylistCursor& cursor);
// The playlist's and the primary volume for the settings' volume and mute.
void ApplySoundVolume(int32_t volume, bool mute);

}  // namespace player
