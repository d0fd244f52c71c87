#include "player/wallpaper_player.h"

#include <algorithm>
#include <cstdio>

#include "document/zq_error.h"
#include "scene/current_device.h"
#include "scene/render_context.h"

namespace player {

namespace {
WallpaperPlayer* g_currentPlayer = nullptr;
}  // namespace

WallpaperPlayer* CurrentPlayer() { return g_currentPlayer; }

QuadVertexSet MakeViewRect(float left, float top, float right, float bottom) {
  QuadVertexSet q;
  q[0].x = left, q[0].y = bottom;
  q[1].x = left, q[1].y = top;
  q[2].x = right, q[2].y = bottom;
  q[3].x = right, q[3].y = top;
  return q;
}

sys::Rect GetMonitorsBoundingRect(const sys::MonitorList& monitors) {
  sys::Rect b;
  for (const sys::Monitor& m : monitors) {
    b.left = std::min(b.left, m.rect.left);
    b.top = std::min(b.top, m.rect.top);
    b.right = std::max(b.right, m.rect.right);
    b.bottom = std::max(b.bottom, m.rect.bottom);
  }
  return b;
}

sys::Rect GetLargestMonitorSize(const sys::MonitorList& monitors) { return sys::LargestMonitorSize(monitors); }

SceneOpeners DefaultSceneOpeners() {
  SceneOpeners o;
  o.fromResource = [](int32_t) {};
  o.fromFile = [](const std::filesystem::path& path, LoadedScene&) { CheckSceneFile(path); };
  return o;
}

// --- driver callbacks --------------------------------------------------------

void OnCreateDevice(gfx::Device& device) { SetCurrentDevice(&device); }

void OnResetDeviceCallback(gfx::Device& device, const sys::MonitorList& monitors) {
  SetCurrentDevice(&device);
  const sys::Rect largest = GetLargestMonitorSize(monitors);
  SetCaptureSizeRequest(CaptureSizeRequest{uint32_t(largest.Width()), uint32_t(largest.Height()), 2});
  if (g_currentPlayer) g_currentPlayer->OnResetDevice();
}

void OnLostDeviceCallback() {
  if (g_currentPlayer) g_currentPlayer->OnLostDevice();
}

void OnFrameMoveCallback(double time, double) {
  if (g_currentPlayer) g_currentPlayer->OnFrameMove(time);
}

void OnFrameRenderCallback(gfx::Device& device) {
  if (g_currentPlayer) g_currentPlayer->OnFrameRender(device);
}

// --- the player --------------------------------------------------------------

WallpaperPlayer::WallpaperPlayer() : openers_(DefaultSceneOpeners()) {}

WallpaperPlayer::~WallpaperPlayer() {
  if (g_currentPlayer == this) g_currentPlayer = nullptr;
  // sound: stop and release the playlist.
  DeleteScene();
  cache_.reset();
}

bool WallpaperPlayer::InitDevice(FrameDriver& driver, const DeviceTarget& target, std::string* error) {
  // The newest cache is the current one.
  cache_ = std::make_unique<ResourceCache>();
  sys::MonitorList monitors = target.monitors;
  driver.SetCallbacks(FrameDriver::Callbacks{
      .deviceCreated = [](gfx::Device& d) { OnCreateDevice(d); },
      .deviceReset = [monitors](gfx::Device& d) { OnResetDeviceCallback(d, monitors); },
      .deviceLost = [] { OnLostDeviceCallback(); },
      .frameMove = [](double t, double elapsed) { OnFrameMoveCallback(t, elapsed); },
      .frameRender = [](gfx::Device& d, double) { OnFrameRenderCallback(d); },
  });
  if (!driver.CreateDevice(target.makeDevice, error) || !CurrentDevice()) return false;
  monitors_ = target.monitors;
  bounding_ = GetMonitorsBoundingRect(monitors_);
  windowRect_ = target.windowRect;
  // Red, green and blue only: the window's alpha stays opaque.
  CurrentDevice()->SetRenderState(gfx::RenderState::ColorWriteEnable, 7);
  // sound: create the playlist with the event loop as its notification target.
  g_currentPlayer = this;
  return true;
}

void WallpaperPlayer::DeleteScene() {
  loader_.Stop();
  // scene: root_.reset(); the replaced document manager goes with it.
  hasRoot_ = false;
  sceneContext_.reset();  // leaves the thread's slot if it was current
}

void WallpaperPlayer::LoadFromResource(int32_t resourceId) {
  resourceId_ = resourceId;
  sceneFile_.reset();
  DeleteScene();
  auto context = std::make_unique<RenderContext>();
  RenderContextSlot::Set(context.get());
  // scene: root_ = LoadSceneFromResource(resourceId); root_->SetRenderContext(context).
  // On a throw the new context goes (and leaves the slot) and the exception passes.
  openers_.fromResource(resourceId);
  sceneContext_ = std::move(context);
  hasRoot_ = true;
  ++sceneLoads_;
  StartScene();
}

void WallpaperPlayer::OpenSceneFile(const std::filesystem::path& path) {
  sceneFile_ = path;
  resourceId_ = 0;
  loader_.Start(path, openers_.fromFile);
}

void WallpaperPlayer::FinishSceneFileLoad() {
  std::optional<LoadedScene> done = loader_.Wait();
  if (!done) return;
  if (!done->ok) {
    DeleteScene();
    throw ZQ_Error(plat::FromUtf8(done->error.empty() ? plat::ToUtf8(kWrongFileFormat) : done->error));
  }
  SwapIn(*done);
}

void WallpaperPlayer::SwapIn(LoadedScene& loaded) {
  const bool wasReload = reloading_;
  reloading_ = false;
  if (!loaded.ok) {
    std::fprintf(stderr, "driftpane: cannot open %s: %s\n", loaded.path.c_str(), loaded.error.c_str());
    // scene: root_.reset();
    hasRoot_ = false;
    sceneContext_.reset();
    if (!wasReload && loadFailed_) loadFailed_(loaded.error);
    return;
  }
  // scene: root_ = std::move(loaded.root); root_->SetRenderContext(loaded context).
  sceneContext_ = std::move(loaded.context);
  if (!sceneContext_) sceneContext_ = std::make_unique<RenderContext>();
  RenderContextSlot::Set(sceneContext_.get());
  hasRoot_ = true;
  ++sceneLoads_;
  StartScene();
  SetPicturePosition(picturePosition_);
  ApplyVolume(volume_, mute_);
}

void WallpaperPlayer::ReloadScene() {
  if (sceneFile_) {
    reloading_ = true;
    OpenSceneFile(*sceneFile_);
    return;
  }
  if (resourceId_ == 0) return;
  LoadFromResource(resourceId_);
  SetPicturePosition(picturePosition_);
  ApplyVolume(volume_, mute_);
}

void WallpaperPlayer::StartScene() {
  // scene: for each slide of root_: slide->BuildRenderObjects().
  // sound: write the root's audio files to the private folder; the first
  // plays, the cursor moves to the second (back to the first at the end).
  playlistCursor_ = 0;
  // sound: playlist volume -10000 until ApplyVolume.
}

void WallpaperPlayer::SetPicturePosition(int32_t mode) {
  picturePosition_ = mode;
  // scene: if (root_) for each slide: slide->SetPicturePosition(mode).
}

void WallpaperPlayer::ApplyVolume(int32_t volume, bool mute) {
  volume_ = volume;
  mute_ = mute;
  // sound: playlist volume mute ? -10000 : int((volume - 100) * 100 * 0.4f);
  // primary buffer mute ? -10000 : (volume - 100) * 50.
}

void WallpaperPlayer::NextTrack() {
  // sound: with the root's audio list: play the file under the cursor,
  // advance, wrap to the first at the end. No scene, no list.
}

void WallpaperPlayer::OnFrameMove(double time) {
  if (std::optional<LoadedScene> done = loader_.TakeFinished()) SwapIn(*done);
  if (!hasRoot_) return;
  (void)time;  // scene: root_->Update(float(time));
}

bool WallpaperPlayer::OnFrameRender(gfx::Device& device) {
  passes_.clear();
  device.BeginScene();
  device.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
  if (!hasRoot_) {
    // Nothing to draw: black rather than whatever the buffer held.
    device.EndScene();
    return false;
  }
  const sys::Rect& b = bounding_;
  if (monitors_.size() >= 2 && picturePosition_ != kPicStretch) {
    for (const sys::Monitor& mon : monitors_) {
      const sys::Rect& m = mon.rect;
      FramePass pass;
      pass.perMonitor = true;
      pass.view =
          MakeViewRect(float(m.left - b.left), float(m.top - b.top), float(m.right - b.left), float(m.bottom - b.top));
      // scene: root_->CurrentSlide()->SetViewRect(pass.view), which sets up the projection.
      // The picture x of the target's right edge from that projection.
      const float rightClipX = CurrentRenderContext().RightClipX();
      pass.clip0 = math::Vec4(1, 0, 0, 0);
      pass.clip1 = math::Vec4(-1, 0, 0, rightClipX);
      device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 3);
      device.SetClipPlane(0, pass.clip0);
      device.SetClipPlane(1, pass.clip1);
      // scene: root_->Render(true).
      device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 0);
      passes_.push_back(pass);
    }
  } else {
    RenderContext& context = CurrentRenderContext();
    context.SetZoomPan(1, 0, 0);
    context.GetViewState().SetZoomPan(1, 0, 0);
    FramePass pass;
    pass.view = MakeViewRect(0, 0, float(windowRect_.Width()), float(windowRect_.Height()));
    // scene: root_->CurrentSlide()->SetViewRect(pass.view); root_->Render(false).
    passes_.push_back(pass);
  }
  device.EndScene();
  return true;
}

void WallpaperPlayer::OnLostDevice() {
  // scene: if (root_) root_->OnLostDevice().
}

void WallpaperPlayer::OnResetDevice() {
  // The host window has no children to repaint; the next tick draws anyway.
  if (!hasRoot_) return;
  try {
    ReloadScene();
  } catch (const ZQ_Error& e) {
    std::fprintf(stderr, "driftpane: the scene could not be loaded again after a device reset: %s\n", e.Utf8().c_str());
    DeleteScene();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "driftpane: the scene could not be loaded again after a device reset: %s\n", e.what());
    DeleteScene();
  }
}

}  // namespace player
