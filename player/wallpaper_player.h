#pragma once
// WallpaperPlayer: turns the scene into frames on the host window. It keeps
// the monitor list, the picture position, volume and mute, loads the scene
// (embedded, or a file on the loader thread), advances it by the frame
// driver's clock and draws it once per monitor or once over the window.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/math.h"
#include "platform/sys/monitor.h"
#include "player/frame_driver.h"
#include "player/scene_loader.h"
#include "player/settings.h"
#include "player/sound_services.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/resource_cache.h"

class ZQ_SlideShow_Light;

namespace player {

// The embedded scene document ("DZQ" 107).
inline constexpr int32_t kSceneResourceId = 107;

// The rectangle a slide's layer fits its picture into, in host-window pixels
// (corners left-bottom, left-top, right-bottom, right-top).
QuadVertexSet MakeViewRect(float left, float top, float right, float bottom);

// What one scene pass of the last frame was drawn with.
struct FramePass {
  QuadVertexSet view;
  bool perMonitor = false;
  math::Vec4 clip0, clip1;  // per-monitor passes only
};

// The bounding box of all monitors, always holding the origin (the host
// window sits at the origin of its parent).
sys::Rect GetMonitorsBoundingRect(const sys::MonitorList& monitors);
// (0, 0, widest, highest), both maximised separately.
sys::Rect GetLargestMonitorSize(const sys::MonitorList& monitors);

// How a scene is opened. Both throw ZQ_Error on a document that cannot be
// read or reached.
struct SceneOpeners {
  std::function<std::unique_ptr<ZQ_SlideShow_Light>(int32_t resourceId)> fromResource;
  SceneLoader::Job fromFile;
};
// The program's own document by id, and scene files through the document
// opener.
SceneOpeners DefaultSceneOpeners();
// Checks the file and reads the document (no picture is decoded, no device
// is needed); throws ZQ_Error with the reason in `out.reason` when it cannot
// be opened.
void OpenSceneDocument(const std::filesystem::path& path, LoadedScene& out);
// Reads the scene file's document once on this thread and lets it go; false
// when it cannot be opened, said on stderr as ReportOpenFailure says it. The
// program asks before it makes or shows anything.
bool SceneFileOpens(const std::filesystem::path& path);
// Decodes the pictures the slides' layers show through the thread's
// document manager. A scene file's loader thread does it before the scene
// is handed over, so the largest pictures are decoded where a close can call
// them off (between pictures), not on the drawing thread when the scene
// starts; each picture is still decoded once, when first asked for.
void DecodeSlidePictures(ZQ_SlideShow_Light& root);
// "driftpane: cannot open FILE: REASON" on stderr.
void ReportOpenFailure(const LoadedScene& failed);

class WallpaperPlayer {
 public:
  struct DeviceTarget {
    sys::MonitorList monitors;  // screen coordinates
    sys::Rect windowRect;       // the host window (or offscreen target)
    FrameDriver::DeviceFactory makeDevice;
  };
  // A scene file that could not be opened at its first load.
  using LoadFailedHandler = std::function<void(const std::string& why)>;

  WallpaperPlayer();
  ~WallpaperPlayer();
  WallpaperPlayer(const WallpaperPlayer&) = delete;
  WallpaperPlayer& operator=(const WallpaperPlayer&) = delete;

  void SetSceneOpeners(SceneOpeners openers) { openers_ = std::move(openers); }
  void SetLoadFailedHandler(LoadFailedHandler handler) { loadFailed_ = std::move(handler); }
  // Runs on the loader thread whenever a scene file's load has ended.
  void SetLoadFinishedCallback(std::function<void()> callback) { loader_.SetFinishedCallback(std::move(callback)); }
  // sound: where the playlist's ends are posted (InitDevice makes the playlist).
  void SetPlaylistTarget(sys::EventLoop* loop) { playlistLoop_ = loop; }
  // A scene file that cannot be opened is not reported on stderr (a trial
  // play whose failure the real one reports).
  void SetQuietLoadFailures(bool quiet) { quiet_ = quiet; }

  // Gives the driver the callbacks and makes the device; true when it exists.
  // The player becomes CurrentPlayer.
  bool InitDevice(FrameDriver& driver, const DeviceTarget& target, std::string* error = nullptr);

  // Replaces the scene by the embedded document and starts it; the opener's
  // exception passes on (no scene afterwards).
  void LoadFromResource(int32_t resourceId);
  // Starts opening a scene file on the loader thread; the scene is swapped in
  // at a later frame move.
  void OpenSceneFile(const std::filesystem::path& path);
  // Waits for the loader and swaps its scene in now; throws ZQ_Error when the
  // file could not be opened.
  void FinishSceneFileLoad();
  // Loads the scene again from where it came from (resource or file).
  void ReloadScene();
  void StartScene();
  // Deletes the scene (and stops a running load).
  void DeleteScene();

  void SetPicturePosition(int32_t mode);
  void ApplyVolume(int32_t volume, bool mute);
  void NextTrack();

  // Framework roles.
  void OnFrameMove(double time);
  // False when there is no scene (the frame is cleared to black then).
  bool OnFrameRender(gfx::Device& device);
  void OnLostDevice();
  void OnResetDevice();

  bool HasScene() const { return root_ != nullptr; }
  ZQ_SlideShow_Light* Root() const { return root_.get(); }
  bool IsLoading() const { return loader_.Busy(); }
  SceneLoader& Loader() { return loader_; }
  int32_t ResourceId() const { return resourceId_; }
  int32_t PicturePosition() const { return picturePosition_; }
  int32_t Volume() const { return volume_; }
  bool Muted() const { return mute_; }
  uint64_t SceneLoads() const { return sceneLoads_; }
  const PlaylistCursor& Playlist() const { return playlist_; }
  const sys::MonitorList& Monitors() const { return monitors_; }
  const sys::Rect& Bounding() const { return bounding_; }
  const sys::Rect& WindowRect() const { return windowRect_; }
  const std::vector<FramePass>& LastPasses() const { return passes_; }
  // The scene's render context (the root holds it), current while it plays.
  RenderContext* SceneContext() const;

 private:
  void SwapIn(LoadedScene& loaded);

  std::unique_ptr<ResourceCache> cache_;
  std::unique_ptr<ZQ_SlideShow_Light> root_;
  int32_t picturePosition_ = 1;
  int32_t resourceId_ = 0;
  bool mute_ = true;
  int32_t volume_ = 0;
  PlaylistCursor playlist_;
  sys::EventLoop* playlistLoop_ = nullptr;
  sys::MonitorList monitors_;
  sys::Rect bounding_;
  sys::Rect windowRect_;

  std::optional<std::filesystem::path> sceneFile_;
  bool reloading_ = false;
  SceneOpeners openers_;
  SceneLoader loader_;
  LoadFailedHandler loadFailed_;
  uint64_t sceneLoads_ = 0;
  bool quiet_ = false;
  std::vector<FramePass> passes_;
};

// The player whose InitDevice completed; null before and after.
WallpaperPlayer* CurrentPlayer();

// The driver's callbacks: process-wide steps, then the current player's.
void OnCreateDevice(gfx::Device& device);
void OnResetDeviceCallback(gfx::Device& device, const sys::MonitorList& monitors);
void OnLostDeviceCallback();
void OnFrameMoveCallback(double time, double elapsed);
void OnFrameRenderCallback(gfx::Device& device);

}  // namespace player
