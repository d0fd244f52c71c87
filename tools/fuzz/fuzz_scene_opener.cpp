// Fuzzes the scene document opener: each input is opened as the embedded
// document is (from memory) and as a document file, and a scene that opens
// from memory is started, advanced and drawn on a recording device. A damaged document
// may only end in the document error; anything else is a fault.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "classes/all_classes.h"
#include "document/zq_error.h"
#include "platform/guid.h"
#include "platform/gfx/recording_device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_show.h"

namespace {

std::string g_file;

void Play(ZQ_SlideShow_Light& root) {
  root.SetRenderContext(std::make_unique<RenderContext>());
  root.BuildRenderObjects();
  root.SetPicturePosition(2);
  for (float t : {0.0f, 0.5f, 13.0f, 13.5f, 40.0f}) {
    root.Update(t);
    root.Render(t > 1.0f);
  }
  root.OnLostDevice();
  root.OnResetDevice();
}

// A scene that opens is played when `play` is set.
template <class Open>
void Exercise(Open open, bool play) {
  // A device for each opening: one kept from input to input would keep what
  // every input left on it (its render-target list), and an input that ends
  // with more allocations than it began sends libFuzzer into a leak check of
  // the whole heap, ten times the input's own time.
  gfx::RecordingDevice device{640, 360};
  SetCurrentDevice(&device);
  try {
    std::unique_ptr<ZQ_SlideShow_Light> root = open();
    if (play) Play(*root);
  } catch (const ZQ_Error&) {
  } catch (uint32_t code) {
    if (code != kSceneOpeningCode) abort();
  }
  RenderContextSlot::Set(nullptr);
  ReleaseThreadDocResManager();
  // Every drawing pass gives back the views it saved.
  if (ViewRectStack::Size() != 0) abort();
  SetCurrentDevice(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The objects a scene makes take new GUIDs, and the maps keyed by them
  // would be walked in another order in every run: drawn from a fixed seed,
  // a run repeats.
  plat::Guid::RepeatableFrom(1);
  RegisterAllClasses();
  SetCaptureSizeRequest({320, 180, 1});
  // Under $TMPDIR: the test command keeps a run's files in its build folder,
  // one run to a folder, where the file has the same name in every run;
  // elsewhere another run may have it, and a name of its own is made.
  const char* tmp = getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp");
  std::string path = dir + "/dp_fuzz_scene.kwd";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    path = dir + "/dp_fuzz_sceneXXXXXX.kwd";
    fd = mkstemps(path.data(), 4);
  }
  if (fd < 0) abort();
  close(fd);
  g_file = path;
  // The embedded default scene must open, or the run proves nothing.
  gfx::RecordingDevice device{640, 360};
  SetCurrentDevice(&device);
  try {
    if (LoadSceneFromResource(kEmbeddedSceneId)->Slides().size() != 1) abort();
  } catch (...) {
    std::fprintf(stderr, "fuzz_scene_opener: the embedded scene does not open\n");
    abort();
  }
  ReleaseThreadDocResManager();
  SetCurrentDevice(nullptr);
  atexit([] { unlink(g_file.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise([&] { return LoadSceneFromMemory({data, size}); }, true);
  // The file's reading differs only in its source: playing the same scene
  // twice would halve the executions for nothing.
  if (FILE* f = std::fopen(g_file.c_str(), "wb")) {
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (written) Exercise([&] { return LoadSceneFromFile(std::filesystem::path(g_file)); }, false);
  }
  return 0;
}
