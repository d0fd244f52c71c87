// What the textured generators' render targets cost a document: the
// default scene at 1280x720 with 14 textured generators in front of its
// objects (bling, falling stars, radial rays, air brush, aurora, lightning,
// twinkling stars in turn, two of each, each with the document's bubble;
// their passes, at what they cost on a renderer, and the scene's quads then
// fill most of the frame's drawn area of 128 screens, and a 17th would meet
// it),
// written through the document's Save routines and played headless as the
// gallery plays a document. Each part runs in a process of its own and
// prints its resident size after the frames (and its peak), and the
// document's budget in use:
//   empty       the default scene alone, the reference;
//   generators  the scene with the generators;
//   raw         the default scene alone again, and at its last frame raw GL
//               on the same device makes one pair of render targets of the
//               frame's size and clears them every frame: what one pair
//               adds to the resident size (its line prints that rise).
// The line "generators over empty" is the rise the generators cause, and
// its ratio to the raw pair's rise.
// bench_render_targets [--frames N] [--generators N] [--size WxH] [--write DIR]
// (--write also saves the documents there, for the player, with the
// painted generators' scene of the tests).
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/budget_check.h"
#include "classes/all_classes.h"
#include "document/archive.h"
#include "objects/generators/air_brush.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/lightning.h"
#include "objects/generators/radial_rays.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tools/gallery/gallery.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/underwater_picture.h"

namespace {

struct Options {
  uint32_t frames = 60;
  uint32_t generators = 14;
  uint32_t width = 1280, height = 720;
  std::string write;
};

// Resident and peak resident size of this process, in KiB.
struct Resident {
  long rss = 0, hwm = 0;
};
Resident ReadResident() {
  Resident r;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) r.rss = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) r.hwm = std::atol(line.c_str() + 6);
  }
  return r;
}

std::unique_ptr<ZQ_TexParticleGenerator> Generator(uint32_t i, float w, float h) {
  const FileLinkKey bubble{tpx_string(scenebuild::kBubblePictureName), 0};
  const float x = w * (0.1f + 0.8f * float(i % 10) / 9.0f), y = h * (0.1f + 0.8f * float(i / 10 % 10) / 9.0f);
  auto points = [&](ZQ_AirBrush& g) {
    for (int k = 0; k < 4; ++k) g.BrushPoints().emplace_back(math::Vec3(x + 20.0f * float(k), y, 0.0f));
  };
  std::unique_ptr<ZQ_TexParticleGenerator> g;
  switch (i % 7) {
    case 0: {
      auto b = std::make_unique<ZQ_Bling>();
      b->ImageLinks() = {ZQ_ImageFileLink(bubble), ZQ_ImageFileLink(bubble)};
      points(*b);
      g = std::move(b);
      break;
    }
    case 1: g = std::make_unique<ZQ_FallingStars>(); break;
    case 2: g = std::make_unique<ZQ_RadialRays>(); break;
    case 3: {
      auto b = std::make_unique<ZQ_CustomAirBrush>();
      b->BrushImage().SetKey(bubble);
      points(*b);
      g = std::move(b);
      break;
    }
    case 4: {
      auto a = std::make_unique<ZQ_Aurora>();
      points(*a);
      g = std::move(a);
      break;
    }
    case 5: g = std::make_unique<ZQ_LightningGN>(); break;
    default: {
      auto s = std::make_unique<ZQ_TwinklingStars>();
      points(*s);
      g = std::move(s);
      break;
    }
  }
  if (g->ImageLinks().empty()) g->ImageLinks() = {ZQ_ImageFileLink(bubble)};
  return g;
}

std::vector<uint8_t> Document(const Options& o, uint32_t generators) {
  RegisterAllClasses();
  scenebuild::SceneParts parts = scenebuild::MakeDefaultScene(
      gfx::EncodeJpeg(scenebuild::MakeUnderwaterPicture(o.width, o.height), 90));
  auto& list = parts.root->Slides().front()->FirstConstructors();
  for (uint32_t i = 0; i < generators; ++i) list.insert(list.begin(), Generator(i, float(o.width), float(o.height)));
  return SaveSceneDocument(*parts.root, *parts.manager);
}

void PrintLine(const char* part, const Resident& r, uint64_t budget) {
  std::printf("%-11s resident %8.1f MiB  peak %8.1f MiB  budget in use %8.1f MiB\n", part, r.rss / 1024.0,
              r.hwm / 1024.0, double(budget) / (1 << 20));
  std::fflush(stdout);
}

// The resident size at the last frame, the scene still alive.
Resident last;

// What one pair of render targets of the frame's size, made and cleared
// every frame in raw GL, adds to the resident size (KiB).
long RawPairRise(const Options& o) {
  const long before = ReadResident().rss;
  GLuint tex[2], fbo[2];
  glGenTextures(2, tex);
  glGenFramebuffers(2, fbo);
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(o.width), GLsizei(o.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
  }
  for (uint32_t f = 0; f < o.frames; ++f)
    for (int i = 0; i < 2; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  glFinish();
  const long rise = ReadResident().rss - before;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, fbo);
  glDeleteTextures(2, tex);
  return rise;
}

// One part in this process; writes its resident size to `fd`.
int RunPart(const std::string& part, const Options& o, int fd) {
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(o.width, o.height, &error);
  if (!device) {
    std::fprintf(stderr, "bench_render_targets: no headless GL context: %s\n", error.c_str());
    return 1;
  }
  uint64_t budget = 0;
  long rawRise = 0;
  bool met = false;
  const std::vector<uint8_t> bytes = Document(o, part == "generators" ? o.generators : 0);
  gallery::PlayDocument(bytes, *device, o.frames, [&](uint32_t i, gfx::Device& d) {
    if (i + 1 != o.frames) return;
    d.ReadPixels(*d.GetBackBuffer());
    last = ReadResident();
    if (ZQ_DocResManager* m = ZQ_DocResManager::Current()) {
      budget = m->Budget()->Used();
      met = bench::RowMeetsBudget(part, *m);
    }
    if (part == "raw") rawRise = RawPairRise(o);
  });
  // A document whose objects met a budget holds less than it asks.
  if (met) return 1;
  // The resident size while the scene still lives: taken in the last frame.
  Resident r = last;
  if (part == "raw") {
    r.rss = rawRise;
    budget = 2ull * 4 * o.width * o.height;
  }
  if (part == "raw")
    std::printf("raw pair    adds %8.1f MiB to the resident size (it holds %.1f MiB)\n", r.rss / 1024.0,
                double(budget) / (1 << 20));
  else
    PrintLine(part.c_str(), r, budget);
  std::fflush(stdout);
  const long out[2] = {r.rss, r.hwm};
  return write(fd, out, sizeof out) == ssize_t(sizeof out) ? 0 : 1;
}

bool Part(const std::string& part, const Options& o, Resident& r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    _exit(RunPart(part, o, fds[1]));
  }
  close(fds[1]);
  long in[2] = {};
  const bool read_all = read(fds[0], in, sizeof in) == ssize_t(sizeof in);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  r.rss = in[0];
  r.hwm = in[1];
  return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--frames") == 0 && more) o.frames = uint32_t(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--generators") == 0 && more) o.generators = uint32_t(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--size") == 0 && more && std::sscanf(argv[++i], "%ux%u", &o.width, &o.height) == 2) {
    } else if (std::strcmp(argv[i], "--write") == 0 && more) o.write = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_render_targets [--frames N] [--generators N] [--size WxH] [--write DIR]\n");
      return 2;
    }
  }
  if (o.frames == 0 || o.width == 0 || o.height == 0 || o.width > 8192 || o.height > 8192) return 2;
  if (!o.write.empty()) {
    std::filesystem::create_directories(o.write);
    // And the painted generators of the tests, which share one pair too.
    for (auto [name, n] : {std::pair{"empty.kwd", 0u}, std::pair{"generators.kwd", o.generators},
                           std::pair{"painted.kwd", ~0u}}) {
      WriteBuffer out;
      const std::vector<uint8_t> bytes =
          n == ~0u ? scenebuild::BuildPaintedGeneratorScene(o.width, o.height) : Document(o, n);
      out.Append(bytes.data(), bytes.size());
      if (!out.SaveToFile(std::filesystem::path(o.write) / name)) return 1;
    }
  }
  std::printf("%u frames of %ux%u, %u generators\n", o.frames, o.width, o.height, o.generators);
  std::fflush(stdout);
  Resident empty, generators, raw;
  if (!Part("empty", o, empty) || !Part("generators", o, generators) || !Part("raw", o, raw)) return 1;
  // The raw part's line holds its pair's rise, not a resident size.
  const double rise = (generators.rss - empty.rss) / 1024.0, rawRise = raw.rss / 1024.0;
  std::printf("generators over empty: %.1f MiB; one raw pair: %.1f MiB; ratio %.2f\n", rise, rawRise,
              rawRise > 0 ? rise / rawRise : 0.0);
  return 0;
}
