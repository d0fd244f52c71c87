/*
 * Holds the process's one sound device and one playlist stream, and steps through a scene's music
 * files. StartDirectSound must succeed before CreatePlaylistGraph can make the stream;
 * StartPlaylist then writes the files out and plays the first. When a file ends, or cannot be
 * opened, a code is queued and the event loop is woken; the main thread collects it with
 * GetPlaylistEvent, and PlayNextTrack moves the caller's cursor on.
 */
#include "player/sound_services.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/sound/levels.h"
#include "sound/current_sound_device.h"
#include "scene/slides/audio_file.h"
#include "scene/slides/slide_show.h"

namespace player {

namespace {

// eventsMutex guards both `events` and `notify`; the device and the stream are left to the main
// thread.
struct SoundState {
  std::unique_ptr<sound::Device> device;
  std::unique_ptr<sound::Stream> playlist;
  sys::EventLoop* notify = nullptr;
  // Filled on the device's feeding thread, emptied on the main thread.
  std::mutex eventsMutex;
  std::deque<int32_t> events;
};

SoundState& State() {
  // Never deleted, so no exit-time destructor can take the mutex or queue away from a late
  // callback.
  static SoundState* state = new SoundState;  // lives to the very end of the process
  return *state;
}

void QueueEvent(int32_t code) {
  SoundState& s = State();
  sys::EventLoop* loop = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.eventsMutex);
    s.events.push_back(code);
    // The pointer is copied under the lock and used after it, so Post never runs with eventsMutex
    // held.
    loop = s.notify;
  }
  if (loop) loop->Post(sys::msg::App);
}

void ClearEvents() {
  SoundState& s = State();
  std::lock_guard<std::mutex> lock(s.eventsMutex);
  s.events.clear();
}

}  // namespace

SoundDeviceFactory DefaultSoundDevice() {
  return [](std::string* why) { return sound::Device::Open(why); };
}

int32_t PlaylistVolume(int32_t volume, bool mute) {
  if (mute) return sound::kSilence;
  // Volume 100 gives 0, 50 gives -5000 * 0.4 = -2000 and 0 gives -4000.
  return static_cast<int32_t>(std::trunc(float((volume - 100) * 100) * 0.4f));
}

// Steeper than the playlist's scale: volume 50 gives -2500 and 0 gives -5000.
int32_t PrimaryVolume(int32_t volume, bool mute) { return mute ? sound::kSilence : (volume - 100) * 50; }

bool StartDirectSound(const SoundDeviceFactory& open) {
  SoundState& s = State();
  if (s.device) return true;
  if (!open) return false;
  std::string why;
  s.device = open(&why);
  if (!s.device) {
    std::fprintf(stderr, "driftpane: no sound device (%s); playing without sound\n",
                 why.empty() ? "none opens" : why.c_str());
    std::fflush(stderr);
    return false;
  }
  s.device->SetPrimaryVolume(0);
  // The scene's sound objects play on it.
  SetCurrentSoundDevice(s.device.get());
  return true;
}

sound::Device* SoundDevice() { return State().device.get(); }

void CloseDirectSound() {
  SoundState& s = State();
  // The playlist stream goes first, then the scene's pointer to the device is cleared, and the
  // device is destroyed last, when neither refers to it.
  ReleasePlaylistGraph();
  SetCurrentSoundDevice(nullptr);
  s.device.reset();
}

int CreatePlaylistGraph(sys::EventLoop& loop) {
  SoundState& s = State();
  if (!s.device) return 0;
  // A repeated call keeps the existing stream and the loop it was first given.
  if (s.playlist) return 1;
  std::string why;
  s.playlist = s.device->CreateStream(sound::VoiceKind::Playlist, &why);
  if (!s.playlist) {
    std::fprintf(stderr, "driftpane: the scene's music cannot play: %s\n", why.c_str());
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(s.eventsMutex);
    // Set before the end callback is installed, so the first event already has a loop to wake.
    s.notify = &loop;
  }
  s.playlist->SetEndCallback([] { QueueEvent(kPlaylistComplete); });
  return 1;
}

sound::Stream* PlaylistStream() { return State().playlist.get(); }

bool PlayFile(const std::filesystem::path& path) {
  SoundState& s = State();
  if (!s.playlist) return false;
  s.playlist->Stop();
  // Once stopped, no end of the file before can arrive any more.
  ClearEvents();
  if (!s.playlist->Open(path)) {
    // Reports the failure as an ended file, so the same event that follows a finished track also
    // leads past a bad one.
    QueueEvent(kPlaylistComplete);
    return false;
  }
  s.playlist->Seek(0);
  s.playlist->Run();
  return true;
}

int32_t GetPlaylistEvent() {
  SoundState& s = State();
  std::lock_guard<std::mutex> lock(s.eventsMutex);
  if (s.events.empty()) return -1;
  const int32_t code = s.events.front();
  s.events.pop_front();
  return code;
}

void StopPlaylist() {
  if (sound::Stream* p = PlaylistStream()) p->Stop();
  ClearEvents();
}

void ReleasePlaylistGraph() {
  SoundState& s = State();
  // The stream is destroyed before the queue is emptied, so an end it reports until then is
  // dropped as well.
  s.playlist.reset();
  std::lock_guard<std::mutex> lock(s.eventsMutex);
  s.events.clear();
  s.notify = nullptr;
}

void StartPlaylist(ZQ_SlideShow_Light* root, PlaylistCursor& cursor) {
  StopPlaylist();
  cursor = PlaylistCursor{};
  if (!root) return;
  // Must come before PlayNextTrack, which skips files that have no written copy.
  if (SoundDevice())
    for (const auto& file : root->AudioFiles()) file->WriteToTempFolder();
  // Silent until the volume is applied: no blip at full level first.
  if (sound::Stream* p = PlaylistStream()) p->SetVolume(sound::kSilence);
  PlayNextTrack(root, cursor);
}

void PlayNextTrack(ZQ_SlideShow_Light* root, PlaylistCursor& cursor) {
  if (!root || cursor.stopped || !PlaylistStream()) return;
  const auto& files = root->AudioFiles();
  size_t playable = 0;
  // Each file with a written copy adds 1; the total is the number of failures in a row that ends
  // the music.
  for (const auto& f : files) playable += !f->WrittenFile().empty();
  if (playable == 0) return;
  for (size_t tried = 0; tried < files.size(); ++tried) {
    if (cursor.next >= files.size()) cursor.next = 0;
    const ZQ_AudioFile& file = *files[cursor.next];
    // Moves on before playing, so a failing file is not tried again at once. With three files,
    // playing index 2 leaves `next` at 0.
    cursor.next = (cursor.next + 1) % files.size();
    // Without a file of ours it would name a path: skipped.
    if (file.WrittenFile().empty()) continue;
    if (PlayFile(file.WrittenFile())) {
      cursor.failed = 0;
    } else if (++cursor.failed >= playable) {
      cursor.stopped = true;
      // Also clears the end event PlayFile has just queued, which would otherwise start another
      // round. With two playable files, the first failure keeps its event and the second stops
      // here.
      StopPlaylist();
      std::fprintf(stderr, "driftpane: none of the scene's %zu music file%s can be played; the music stops\n",
                   playable, playable == 1 ? "" : "s");
      std::fflush(stderr);
    }
    return;
  }
}

void ApplySoundVolume(int32_t volume, bool mute) {
  // Either one may be absent; the other still gets its level.
  if (sound::Stream* p = PlaylistStream()) p->SetVolume(PlaylistVolume(volume, mute));
  if (sound::Device* d = SoundDevice()) d->SetPrimaryVolume(PrimaryVolume(volume, mute));
}

}  // namespace player
