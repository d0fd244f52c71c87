#include "tools/spriteexport/sprite_export_tool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>

#include "classes/all_classes.h"
#include "document/zq_error.h"
#include "objects/sprites/sprite_export.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"

namespace spriteexport {

namespace {

constexpr const char* kUsage =
    "usage: dp_sprite_export SCENE SLIDE OBJECT FRAMES STEP\n"
    "  the sprite animation text of object OBJECT of slide SLIDE (both from 0) over FRAMES frames\n"
    "  (1 to 100000) STEP seconds apart: the segment text, then the key-frame text, on standard output\n";

// Scene sides outside this are taken as the nearest; 0 or less as unknown.
constexpr int32_t kMaxSceneSide = 16384;
constexpr int32_t kDefaultSceneWidth = 1920, kDefaultSceneHeight = 1080;

// The whole text is a number of that type; no sign, space or locale.
bool ParseCount(const std::string& text, uint32_t& out) {
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, out);
  return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

bool ParseSeconds(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, out);
  return !text.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(out) && out >= 0.0;
}

int32_t SceneSide(int32_t stored, int32_t fallback) { return stored > 0 ? std::min(stored, kMaxSceneSide) : fallback; }

// The thread's slots the document fills, emptied again in their order,
// also when the work stops half way.
class OpenScene {
 public:
  OpenScene() : scoped_device_(&device_) {}
  ~OpenScene() {
    root_.reset();
    RenderContextSlot::Set(nullptr);
    ReleaseThreadDocResManager();
  }
  OpenScene(const OpenScene&) = delete;
  OpenScene& operator=(const OpenScene&) = delete;

  // The document read; false with the reason said on err.
  bool Open(const std::string& path, std::ostream& err) {
    std::string reason;
    try {
      root_ = LoadSceneFromFile(std::filesystem::path(path), &reason);
    } catch (const ZQ_Error& e) {
      if (reason.empty()) reason = e.Utf8();
    } catch (uint32_t) {
      if (reason.empty()) reason = "cannot be read";
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (!root_) {
      std::replace(reason.begin(), reason.end(), '\n', ' ');
      err << "dp_sprite_export: cannot open " << path << ": " << reason << "\n";
      return false;
    }
    return true;
  }

  // Every slide's render objects, as when a scene starts; then the view
  // shows the scene at its own size (building leaves the view of a layer's
  // unit rectangle).
  void Build() {
    root_->SetRenderContext(std::make_unique<RenderContext>());
    ShowScene();
    root_->BuildRenderObjects();
    ShowScene();
  }

  ZQ_SlideShow_Light& Root() const { return *root_; }
  // Records nothing between frames.
  void ForgetDraws() { device_.ClearRecords(); }

 private:
  void ShowScene() {
    ZQ_DocResManager* manager = root_->DocResManager().get();
    const int32_t w = SceneSide(manager ? manager->Settings().sceneWidth : 0, kDefaultSceneWidth);
    const int32_t h = SceneSide(manager ? manager->Settings().sceneHeight : 0, kDefaultSceneHeight);
    CurrentRenderContext().SetupView(0.0f, 0.0f, float(w), float(h), uint32_t(w), uint32_t(h), uint32_t(w),
                                     uint32_t(h), kPictureFit, false);
  }

  gfx::RecordingDevice device_{64, 64};
  ScopedCurrentDevice scoped_device_;
  std::unique_ptr<ZQ_SlideShow_Light> root_;
};

}  // namespace

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err, const Limits& limits) {
  uint32_t slideIndex = 0, objectIndex = 0, frames = 0;
  double step = 0.0;
  if (args.size() != 5) {
    err << kUsage;
    return 1;
  }
  if (!ParseCount(args[1], slideIndex) || !ParseCount(args[2], objectIndex)) {
    err << "dp_sprite_export: SLIDE and OBJECT are numbers from 0 (\"" << args[1] << "\", \"" << args[2]
        << "\")\n"
        << kUsage;
    return 1;
  }
  if (!ParseCount(args[3], frames) || frames < 1 || frames > limits.maxFrames) {
    err << "dp_sprite_export: FRAMES is a number from 1 to " << limits.maxFrames << " (\"" << args[3] << "\")\n";
    return 1;
  }
  if (!ParseSeconds(args[4], step)) {
    err << "dp_sprite_export: STEP is seconds, a number of 0 or more such as 0.03 (\"" << args[4] << "\")\n";
    return 1;
  }

  RegisterAllClasses();
  OpenScene scene;
  if (!scene.Open(args[0], err)) return 1;
  const auto& slides = scene.Root().Slides();
  if (slideIndex >= slides.size() || !slides[slideIndex]) {
    err << "dp_sprite_export: the scene has " << slides.size() << " slides; there is no slide " << slideIndex << "\n";
    return 1;
  }
  scene.Build();
  const ZQ_SlideContainer& slide = *slides[slideIndex];
  if (objectIndex >= slide.FirstObjects().size() || !slide.FirstObjects()[objectIndex]) {
    err << "dp_sprite_export: slide " << slideIndex << " has " << slide.FirstObjects().size()
        << " drawn objects; there is no object " << objectIndex << "\n";
    return 1;
  }
  ZQ_ABObj& object = *slide.FirstObjects()[objectIndex];
  // A slide after the first is stopped once built: the object starts as it
  // does when the show reaches its slide.
  if (object.Stopped()) object.Restart();

  TextExportState state;
  for (uint32_t k = 0; k < frames; ++k) {
    // The object's step as its slide makes it: the time line, then Update.
    object.AdvanceTime(double(k) * step);
    object.ExportText(state, k + 1 == frames);
    scene.ForgetDraws();
    if (state.segments.empty()) {
      err << "dp_sprite_export: object " << objectIndex << " of slide " << slideIndex
          << " writes no animation text (it is not a sprite object)\n";
      return 1;
    }
    if (state.keyFrames.size() > limits.maxKeyFrameBytes) {
      err << "dp_sprite_export: the key-frame text passed " << (limits.maxKeyFrameBytes >> 20) << " MiB ("
          << limits.maxKeyFrameBytes << " bytes) at frame " << k + 1 << " of " << frames
          << "; nothing written. Fewer frames make a shorter text.\n";
      return 2;
    }
  }
  out << state.segments << '\n' << state.keyFrames << '\n';
  out.flush();
  if (!out) {
    err << "dp_sprite_export: the text could not be written\n";
    return 1;
  }
  return 0;
}

}  // namespace spriteexport
