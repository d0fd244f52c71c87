#include "player/wallpaper_player.h"

#include <algorithm>
#include <cstdio>

#include "classes/all_classes.h"
#include "scene/resman/doc_res_manager.h"
#include "document/zq_error.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"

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

namespace {
// A document that cannot be reached at all comes as the opening code; the
// player reports it like any other document it cannot open.
template <class Open>
auto Opening(Open open) {
  try {
    return open();
  } catch (uint32_t code) {
    char detail[48];
    std::snprintf(detail, sizeof detail, "\n(opening code 0x%08X)", code);
    throw ZQ_Error(std::u16string(kWrongFileFormat) + plat::FromUtf8(detail));
  }
}
}  // namespace

void DecodeSlidePictures(ZQ_SlideShow_Light& root) {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) return;
  for (const auto& slide : root.Slides())
    if (slide && slide->Light()) manager->GetTextureSet(slide->Light()->ImageLink());
}

SceneOpeners DefaultSceneOpeners() {
  SceneOpeners o;
  o.fromResource = [](int32_t id) {
    return Opening([id] {
      if (id < 1 || id > 0xFFFF) throw kSceneOpeningCode;
      return LoadSceneFromResource(static_cast<uint16_t>(id));
    });
  };
  o.fromFile = [](const std::filesystem::path& path, LoadedScene& out) {
    OpenSceneDocument(path, out);
    DecodeSlidePictures(*out.root);
    out.manager = ReleaseThreadDocResManager();
  };
  return o;
}

void OpenSceneDocument(const std::filesystem::path& path, LoadedScene& out) {
  CheckSceneFile(path, &out.reason);
  out.root = Opening([&] { return LoadSceneFromFile(path, &out.reason); });
}

bool SceneFileOpens(const std::filesystem::path& path) {
  RegisterAllClasses();
  LoadedScene probe;
  probe.path = path;
  RenderContext context;
  RenderContextSlot::Set(&context);
  try {
    OpenSceneDocument(path, probe);
    probe.ok = true;
  } catch (const ZQ_Error& e) {
    probe.error = e.Utf8();
  } catch (const std::exception& e) {
    probe.error = e.what();
  }
  probe.root.reset();
  RenderContextSlot::Set(nullptr);
  ReleaseThreadDocResManager();
  if (probe.ok) return true;
  if (probe.reason.empty()) {
    probe.reason = probe.error;
    std::replace(probe.reason.begin(), probe.reason.end(), '\n', ' ');
  }
  ReportOpenFailure(probe);
  return false;
}

void ReportOpenFailure(const LoadedScene& failed) {
  const std::string& why = failed.reason.empty() ? failed.error : failed.reason;
  std::fprintf(stderr, "driftpane: cannot open %s: %s\n", failed.path.c_str(), why.c_str());
  std::fflush(stderr);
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

WallpaperPlayer::WallpaperPlayer() : openers_(DefaultSceneOpeners()) { RegisterAllClasses(); }

WallpaperPlayer::~WallpaperPlayer() {
  if (g_currentPlayer == this) g_currentPlayer = nullptr;
  // sound: stop and release the playlist.
  StopPlaylist();
  ReleasePlaylistGraph();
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
  if (playlistLoop_) CreatePlaylistGraph(*playlistLoop_);
  g_currentPlayer = this;
  return true;
}

RenderContext* WallpaperPlayer::SceneContext() const { return root_ ? root_->GetRenderContext() : nullptr; }

void WallpaperPlayer::DeleteScene() {
  loader_.Stop();
  // Its render context leaves the thread's slot with it, and its document
  // manager (textures, effects, targets) goes now, while the device lives.
  root_.reset();
  ReleaseThreadDocResManager();
}

void WallpaperPlayer::LoadFromResource(int32_t resourceId) {
  resourceId_ = resourceId;
  sceneFile_.reset();
  DeleteScene();
  auto context = std::make_unique<RenderContext>();
  RenderContextSlot::Set(context.get());
  // On a throw the new context goes (and leaves the slot) and the exception passes.
  std::unique_ptr<ZQ_SlideShow_Light> root = openers_.fromResource(resourceId);
  if (!root) ThrowWrongFormat();
  root->SetRenderContext(std::move(context));
  root_ = std::move(root);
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
    // The reason is in the log now; the error box says the rest.
    if (!quiet_) ReportOpenFailure(*done);
    ThrowWrongFormat();
  }
  SwapIn(*done);
}

void WallpaperPlayer::SwapIn(LoadedScene& loaded) {
  const bool wasReload = reloading_;
  reloading_ = false;
  if (loaded.ok && !loaded.root) {
    loaded.ok = false;
    loaded.error = plat::ToUtf8(kWrongFileFormat);
  }
  if (!loaded.ok) {
    if (!quiet_) ReportOpenFailure(loaded);
    root_.reset();
    if (!wasReload && loadFailed_) loadFailed_(loaded.error);
    return;
  }
  root_.reset();
  // The loader thread's manager becomes this thread's current one.
  if (loaded.manager) InstallDocResManager(std::move(loaded.manager));
  root_ = std::move(loaded.root);
  root_->SetRenderContext(loaded.context ? std::move(loaded.context) : std::make_unique<RenderContext>());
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
  if (root_) root_->BuildRenderObjects();
  // sound: write the root's audio files to the private folder; the first
  // plays, the cursor moves to the second (back to the first at the end).
  // sound: playlist volume -10000 until ApplyVolume.
  StartPlaylist(root_.get(), playlist_);
}

void WallpaperPlayer::SetPicturePosition(int32_t mode) {
  picturePosition_ = mode;
  if (root_) root_->SetPicturePosition(mode);
}

void WallpaperPlayer::ApplyVolume(int32_t volume, bool mute) {
  volume_ = volume;
  mute_ = mute;
  // sound: playlist volume mute ? -10000 : int((volume - 100) * 100 * 0.4f);
  // primary buffer mute ? -10000 : (volume - 100) * 50.
  ApplySoundVolume(volume, mute);
}

void WallpaperPlayer::NextTrack() {
  // sound: with the root's audio list: play the file under the cursor,
  // advance, wrap to the first at the end. No scene, no list.
  PlayNextTrack(root_.get(), playlist_);
}

void WallpaperPlayer::OnFrameMove(double time) {
  if (std::optional<LoadedScene> done = loader_.TakeFinished()) SwapIn(*done);
  if (root_) root_->Update(time);
}

bool WallpaperPlayer::OnFrameRender(gfx::Device& device) {
  passes_.clear();
  device.BeginScene();
  device.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
  ZQ_SlideContainer* slide = root_ ? root_->CurrentSlide() : nullptr;
  if (!slide) {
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
      // Fits the picture into this monitor and sets up the projection.
      slide->SetViewRect(pass.view);
      // The picture x of the target's right edge from that projection.
      const float rightClipX = CurrentRenderContext().RightClipX();
      pass.clip0 = math::Vec4(1, 0, 0, 0);
      pass.clip1 = math::Vec4(-1, 0, 0, rightClipX);
      device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 3);
      device.SetClipPlane(0, pass.clip0);
      device.SetClipPlane(1, pass.clip1);
      root_->Render(true);
      device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 0);
      passes_.push_back(pass);
    }
  } else {
    RenderContext& context = CurrentRenderContext();
    context.SetZoomPan(1, 0, 0);
    context.GetViewState().SetZoomPan(1, 0, 0);
    FramePass pass;
    pass.view = MakeViewRect(0, 0, float(windowRect_.Width()), float(windowRect_.Height()));
    slide->SetViewRect(pass.view);
    root_->Render(false);
    passes_.push_back(pass);
  }
  device.EndScene();
  return true;
}

void WallpaperPlayer::OnLostDevice() {
  if (root_) root_->OnLostDevice();
}

void WallpaperPlayer::OnResetDevice() {
  // The host window has no children to repaint; the next tick draws anyway.
  if (!root_) return;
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
