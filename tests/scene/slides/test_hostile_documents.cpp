// Hostile documents, built with the documents' own writers: a picture budget
// against pictures that claim huge sizes, a load called off by its stop, a
// mesh nested beyond what a parser may recurse on, pictures missing from a
// module and from the disk, a FIFO where a file should be, and module names
// with path parts. Each runs in a child process, which reports its outcome
// and its peak memory (getrusage) beside what it held before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "document/load_stop.h"
#include "scene/resman/doc_res_manager.h"
#include "document/zq_error.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "platform/res/module_directory.h"
#include "platform/res/module_writer.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/temp_files.h"
#include "tests/scene/test_scene_object.h"

namespace {

namespace fs = std::filesystem;

// 16 x 16 JPEG files (a baseline one with 2 x 2 luma sampling, a
// progressive one with every component at full resolution), made once with
// libjpeg; ClaimingSize patches the size their headers claim.
const std::vector<uint8_t>& BaselineJpeg() {
  static const std::vector<uint8_t> bytes = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x10, 0x0B, 0x0C, 0x0E, 0x0C, 0x0A, 0x10,
    0x0E, 0x0D, 0x0E, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1A, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
    0x25, 0x1D, 0x28, 0x3A, 0x33, 0x3D, 0x3C, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5C, 0x4E, 0x40,
    0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6D, 0x51, 0x57, 0x5F, 0x62, 0x67, 0x68, 0x67, 0x3E, 0x4D,
    0x71, 0x79, 0x70, 0x64, 0x78, 0x5C, 0x65, 0x67, 0x63, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x11, 0x12,
    0x12, 0x18, 0x15, 0x18, 0x2F, 0x1A, 0x1A, 0x2F, 0x63, 0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xFF, 0xC0,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4,
    0x00, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x05, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01,
    0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0xA0, 0x01, 0x8B, 0x3F, 0xFF, 0xD9,
  };
  return bytes;
}

const std::vector<uint8_t>& ProgressiveJpeg() {
  static const std::vector<uint8_t> bytes = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x10, 0x0B, 0x0C, 0x0E, 0x0C, 0x0A, 0x10,
    0x0E, 0x0D, 0x0E, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1A, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
    0x25, 0x1D, 0x28, 0x3A, 0x33, 0x3D, 0x3C, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5C, 0x4E, 0x40,
    0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6D, 0x51, 0x57, 0x5F, 0x62, 0x67, 0x68, 0x67, 0x3E, 0x4D,
    0x71, 0x79, 0x70, 0x64, 0x78, 0x5C, 0x65, 0x67, 0x63, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x11, 0x12,
    0x12, 0x18, 0x15, 0x18, 0x2F, 0x1A, 0x1A, 0x2F, 0x63, 0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xFF, 0xC2,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xC4, 0x00, 0x15, 0x01, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xFF,
    0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x10, 0x03, 0x10, 0x00, 0x00, 0x01, 0xA8, 0xAB, 0x00,
    0x7F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x05,
    0x02, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01,
    0x3F, 0x01, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01,
    0x01, 0x3F, 0x01, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01,
    0x00, 0x06, 0x3F, 0x02, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08, 0x01,
    0x01, 0x00, 0x01, 0x3F, 0x21, 0x1F, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x10, 0x49, 0x2F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00, 0x08,
    0x01, 0x03, 0x01, 0x01, 0x3F, 0x10, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA, 0x00,
    0x08, 0x01, 0x02, 0x01, 0x01, 0x3F, 0x10, 0x1F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xDA,
    0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x1F, 0xFF, 0xD9,
  };
  return bytes;
}

// The file with the size its frame header claims patched in.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      break;
    }
  return jpeg;
}

// A text .x file of `depth` nested frames around one triangle.
std::vector<uint8_t> DeeplyNestedMesh(int depth) {
  std::string s = "xof 0303txt 0032\n";
  for (int i = 0; i < depth; ++i) s += "Frame{";
  s += "Mesh{3;0;0;0;,0;1;0;,1;0;0;;1;3;0,1,2;;}";
  for (int i = 0; i < depth; ++i) s += "}";
  return {s.begin(), s.end()};
}

// Asks its load to stop as it is read: everything after it must stay unread.
class Tripwire : public TestSceneObj {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TestTripwire";
  static inline LoadStop* stop = nullptr;
  static inline uint64_t checkpointsBefore = 0;

  bool Save(ArchiveHolder& ar) const override {
    ar.WriteRecordHeader(kClassName, 1);
    ar->WriteInt(extra);
    ZQ_ABObj_Constructor::SaveRecord(ar);
    return true;
  }
  void LoadFields(ArchiveHolder& ar, uint32_t version) {
    TestSceneObj::LoadFields(ar, version);
    if (stop) checkpointsBefore = stop->RequestStop();
  }
};

// A scene document made with the writers: slides whose layers show pictures
// the document carries (or names elsewhere), and objects.
struct DocBuilder {
  ZQ_SlideShow_Light root;
  ZQ_DocResManager manager;

  ZQ_SlideContainer& Slide(const FileLinkKey& picture) {
    auto slide = std::make_unique<ZQ_SlideContainer>();
    auto layer = MakeSafe<ZQ_2D_Light>();
    layer->ImageLink().SetKey(picture);
    slide->SetLight(layer);
    root.Slides().emplace_back(std::move(slide));
    return *root.Slides().back();
  }
  // Bytes the document stores for a picture its layers name.
  void Carry(const FileLinkKey& key, const std::vector<uint8_t>& bytes) {
    ResourceRecord record(key.name);
    if (!bytes.empty()) record.SetData(bytes.data(), uint32_t(bytes.size()));
    manager.Tables().rawRecords[key] = {record};
  }
  // A stored picture that nothing names.
  void CarryUnused(const FileLinkKey& key, const std::vector<uint8_t>& bytes) {
    ResourceRecord record(key.name);
    record.SetData(bytes.data(), uint32_t(bytes.size()));
    manager.Tables().imageSources[key] = {record};
  }
  std::vector<uint8_t> Bytes() { return SaveSceneDocument(root, manager); }
};

FileLinkKey PictureKey(int i) { return {u"picture" + plat::FromUtf8(std::to_string(i)) + u".jpg", 0}; }

// What a child reports.
struct Outcome {
  char text[480] = "";
  uint64_t budgetLimit = 0, budgetPeak = 0;
  long baselineKb = 0, peakKb = 0;
  double seconds = 0;
};

long ResidentKb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The opened scene's layers after the objects were attached (the first
// use of their pictures), on a recording device.
struct Played {
  std::unique_ptr<ZQ_SlideShow_Light> root;
  std::string Layers() const {
    int shown = 0, missing = 0, odd = 0;
    std::string sizes;
    for (const auto& slide : root->Slides()) {
      const TextureInfo& image = slide->Light()->Image();
      if (image.texture) {
        ++shown;
        if (sizes.empty()) sizes = " " + std::to_string(image.width) + "x" + std::to_string(image.height);
      } else if (image.width == 0 && image.height == 0) {
        ++missing;
      } else {
        ++odd;  // no texture yet a size: something stands in for the picture
      }
    }
    return std::to_string(shown) + " shown" + sizes + ", " + std::to_string(missing) + " missing" +
           (odd ? ", " + std::to_string(odd) + " with a stand-in size" : "");
  }
};

Played OpenAndAttach(const std::vector<uint8_t>& bytes) {
  Played p;
  p.root = LoadSceneFromMemory(bytes);
  p.root->BuildRenderObjects();
  return p;
}

// Runs the case in a child process with a recording device and the
// thread's render context, and gives what it reported.
Outcome InChild(const std::function<std::string(Outcome&)>& run) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    std::string text;
    {
      gfx::RecordingDevice device{64, 64};
      ScopedCurrentDevice current(&device);
      RenderContext context;
      ScopedRenderContext slot(&context);
      o.baselineKb = ResidentKb();
      const auto start = std::chrono::steady_clock::now();
      try {
        text = run(o);
      } catch (const ZQ_Error& e) {
        text = "error: " + e.Utf8();
      } catch (const LoadStopped&) {
        text = "stopped";
      } catch (uint32_t code) {
        text = "opening code " + std::to_string(code);
      } catch (...) {
        text = "exception";
      }
      o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ReleaseThreadDocResManager();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    o.peakKb = usage.ru_maxrss;
    std::snprintf(o.text, sizeof o.text, "%s", text.c_str());
    const ssize_t written = write(fds[1], &o, sizeof o);
    _exit(written == ssize_t(sizeof o) ? 0 : 3);
  }
  close(fds[1]);
  Outcome o;
  size_t got = 0;
  while (pid > 0 && got < sizeof o) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&o) + got, sizeof o - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died: status " << status;
  EXPECT_EQ(got, sizeof o);
  return o;
}

// Under AddressSanitizer freed blocks wait in its quarantine (256 MiB) and
// every byte has a shadow (an eighth more): room for both beside the budget.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerSlackKb = (256l << 10) + (long(gfx::PictureBudget::kDefaultBytes >> 10) / 8);
#else
constexpr long kSanitizerSlackKb = 0;
#endif

struct HostileCase {
  const char* name;
  std::function<std::string(Outcome&)> run;
  std::string expected;  // the outcome's text
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileDocuments : public ::testing::TestWithParam<HostileCase> {
 protected:
  static void SetUpTestSuite() {
    RegisterTestClasses();
    RegisterReaderClass<Tripwire>(Tripwire::kClassName);
  }
};

TEST_P(HostileDocuments, EndCleanlyWithinThePictureBudget) {
  const HostileCase& c = GetParam();
  const Outcome o = InChild(c.run);
  EXPECT_EQ(std::string(o.text), c.expected);
  if (o.budgetLimit != 0) {
    EXPECT_LE(o.budgetPeak, o.budgetLimit);
  }
  const long grownKb = o.peakKb - o.baselineKb;
  EXPECT_LT(grownKb, long(gfx::PictureBudget::kDefaultBytes >> 10) + kSanitizerSlackKb)
      << "peak " << o.peakKb << " KiB over a baseline of " << o.baselineKb << " KiB";
  std::printf("[ hostile  ] %s: %.2f s, %ld MiB more at the peak, budget peak %llu MiB\n", c.name, o.seconds,
              grownKb >> 10, static_cast<unsigned long long>(o.budgetPeak >> 20));
}

// Layers naming pictures that claim 16384 x 4096 (64 Mpx, 256 MiB each
// decoded and as a texture): the budget takes what fits, the rest are missing.
std::string ManyHugePictures(Outcome& o, const std::vector<uint8_t>& file, int count) {
  DocBuilder doc;
  const std::vector<uint8_t> huge = ClaimingSize(file, 16384, 4096);
  for (int i = 0; i < count; ++i) {
    doc.Slide(PictureKey(i));
    doc.Carry(PictureKey(i), huge);
  }
  Played p = OpenAndAttach(doc.Bytes());
  o.budgetLimit = p.root->DocResManager()->Budget()->Limit();
  o.budgetPeak = p.root->DocResManager()->Budget()->Peak();
  return p.Layers();
}

std::string UnusedHugePictures(Outcome& o) {
  DocBuilder doc;
  doc.Slide(PictureKey(0));
  doc.Carry(PictureKey(0), BaselineJpeg());
  for (int i = 1; i <= 64; ++i) doc.CarryUnused(PictureKey(i), ClaimingSize(BaselineJpeg(), 16384, 4096));
  Played p = OpenAndAttach(doc.Bytes());
  o.budgetLimit = p.root->DocResManager()->Budget()->Limit();
  o.budgetPeak = p.root->DocResManager()->Budget()->Peak();
  return p.Layers() + ", " + std::to_string(p.root->DocResManager()->Tables().unmadeSets.size()) + " never decoded";
}

// 300 objects; the 101st asks its load to stop. Counted: checkpoints passed
// after the request (the one that ends the load is the only one).
std::string StoppedByItsFlag(Outcome&) {
  DocBuilder doc;
  ZQ_SlideContainer& slide = doc.Slide(PictureKey(0));
  for (int i = 0; i < 300; ++i) {
    auto object = i == 100 ? std::unique_ptr<TestSceneObj>(std::make_unique<Tripwire>()) : std::make_unique<TestSceneObj>();
    slide.FirstConstructors().push_back(std::move(object));
  }
  const std::vector<uint8_t> bytes = doc.Bytes();
  LoadStop stop;
  Tripwire::stop = &stop;
  ScopedLoadStop installed(&stop);
  try {
    LoadSceneFromMemory(bytes);
  } catch (const LoadStopped&) {
    const uint64_t after = stop.Checkpoints() - Tripwire::checkpointsBefore;
    return "stopped, " + std::to_string(after) + " checkpoint after the flag, the thread's manager " +
           (CurrentDocResManagerHandle() ? "replaced" : "as it was");
  }
  return "read to the end";
}

std::string DeepMesh(Outcome&) {
  DocBuilder doc;
  doc.Slide(PictureKey(0));
  const FileLinkKey mesh{u"deep.x", 0};
  ResourceRecord record(mesh.name);
  const std::vector<uint8_t> x = DeeplyNestedMesh(100000);
  record.SetData(x.data(), uint32_t(x.size()));
  doc.manager.Tables().rawRecordsToSave[mesh] = {record};
  Played p = OpenAndAttach(doc.Bytes());
  MeshBuffers& buffers = p.root->DocResManager()->GetMesh(ZQ_MeshFile(mesh), 32);
  return "mesh of " + std::to_string(buffers.vertexCount) + " vertices";
}

// Pictures that cannot be had, each a way: a module that does not exist,
// a module without the picture, a file that does not exist, bytes that are
// no picture.
std::string MissingPictures(Outcome&) {
  testsupport::TempDir dir;
  const auto written = res::WriteResourceModule({{u"DZQ", 9, 0, {1, 2, 3}}});
  std::FILE* f = std::fopen((dir.path() / "has_no_five.dll").c_str(), "wb");
  if (!f || std::fwrite(written.bytes.data(), 1, written.bytes.size(), f) != written.bytes.size()) return "no module";
  std::fclose(f);
  setenv(res::kModuleDirVariable, dir.path().c_str(), 1);
  DocBuilder doc;
  doc.Slide({u"no_such_module.dll", 5});
  doc.Slide({u"has_no_five.dll", 5});
  doc.Slide({plat::FromUtf8((dir.path() / "no_such_picture.png").string()), 0});
  doc.Slide(PictureKey(0));
  doc.Carry(PictureKey(0), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  return OpenAndAttach(doc.Bytes()).Layers();
}

// A FIFO as the document and as a layer's picture: refused at once, never
// waited on.
std::string Fifos(Outcome&) {
  testsupport::TempDir dir;
  const fs::path fifo = dir.path() / "pipe.kwd";
  if (mkfifo(fifo.c_str(), 0600) != 0) return "no FIFO";
  std::string document;
  try {
    LoadSceneFromFile(fifo);
    document = "the FIFO opened";
  } catch (uint32_t code) {
    document = code == kSceneOpeningCode ? "document refused" : "other code";
  }
  DocBuilder doc;
  const FileLinkKey picture{plat::FromUtf8(fifo.string()), 0};
  doc.Slide(picture);
  doc.Carry(picture, {});
  return document + ", " + OpenAndAttach(doc.Bytes()).Layers();
}

// Module names that climb out of the module folder, or into a subfolder,
// name no module even where a module with the picture lies there.
std::string ModuleNamesWithPathParts(Outcome&) {
  testsupport::TempDir dir;
  const fs::path modules = dir.path() / "modules";
  fs::create_directories(modules / "sub");
  const auto png = gfx::EncodePng(gfx::Pixels{4, 4, std::vector<uint8_t>(64, 0xFF)});
  const auto written = res::WriteResourceModule({{u"DZQ", 5, 0, png}});
  for (const fs::path& where : {dir.path() / "escape.dll", modules / "sub" / "inner.dll", modules / "fine.dll"}) {
    std::FILE* f = std::fopen(where.c_str(), "wb");
    if (!f) return "cannot write";
    std::fwrite(written.bytes.data(), 1, written.bytes.size(), f);
    std::fclose(f);
  }
  setenv(res::kModuleDirVariable, modules.c_str(), 1);
  DocBuilder doc;
  for (const char16_t* name : {u"../escape.dll", u"sub/inner.dll", u"sub\\inner.dll", u"..", u"fine.dll"})
    doc.Slide({name, 5});
  return OpenAndAttach(doc.Bytes()).Layers();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDocuments,
    ::testing::Values(
        HostileCase{"64 baseline pictures claiming 16384x4096",
                    [](Outcome& o) { return ManyHugePictures(o, BaselineJpeg(), 64); },
                    "2 shown 16384x4096, 62 missing"},
        HostileCase{"8 progressive pictures claiming 16384x4096",
                    [](Outcome& o) { return ManyHugePictures(o, ProgressiveJpeg(), 8); },
                    "1 shown 16384x4096, 7 missing"},
        HostileCase{"64 huge pictures nothing shows", UnusedHugePictures, "1 shown 16x16, 0 missing, 64 never decoded"},
        HostileCase{"a load stopped by its flag", StoppedByItsFlag,
                    "stopped, 1 checkpoint after the flag, the thread's manager as it was"},
        HostileCase{"100000 nested mesh frames", DeepMesh, "mesh of 0 vertices"},
        HostileCase{"pictures missing from modules and from the disk", MissingPictures, "0 shown, 4 missing"},
        HostileCase{"FIFOs for the document and a picture", Fifos, "document refused, 0 shown, 1 missing"},
        HostileCase{"module names with path parts", ModuleNamesWithPathParts, "1 shown 4x4, 4 missing"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// What the missing pictures look like: nothing at all, whether the picture
// was missing from a module or from the disk (no stand-in picture drawn
// in opaque white).
TEST(MissingPictures, DrawNothingWhereverTheyWereMissingFrom) {
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(64, 48, &error);
  ASSERT_TRUE(device) << error;
  ScopedCurrentDevice current(device.get());
  RenderContext context;
  ScopedRenderContext slot(&context);
  SetCaptureSizeRequest({64, 48, 1});
  ViewRectStack::Clear();
  for (const FileLinkKey& key : {FileLinkKey{u"no_module_for_this.dll", 5}, FileLinkKey{u"/no/such/picture.png", 0}}) {
    SCOPED_TRACE(plat::ToUtf8(key.name));
    ZQ_DocResManager manager;
    ScopedDocResManager installed(&manager);
    ZQ_2D_Light layer;
    layer.ImageLink().SetKey(key);
    layer.OnResetDevice();
    layer.CreateResources();
    QuadVertexSet view;
    view.SetRect(64, 48);
    layer.SetViewRect(view);
    device->SetRenderTarget(0, device->GetBackBuffer());
    device->Clear(gfx::ClearTarget, 0xFF102030, 1.0f, 0);
    device->BeginScene();
    layer.RenderBackground(true);  // no clear of its own: only what it draws shows
    layer.RenderForeground(true);
    device->EndScene();
    const gfx::Pixels px = device->ReadPixels(*device->GetBackBuffer());
    ASSERT_EQ(px.width, 64u);
    for (uint32_t y = 0; y < 48; y += 7)
      for (uint32_t x = 0; x < 64; x += 9) ASSERT_EQ(px.At(x, y) & 0x00FFFFFF, 0x00102030u) << x << "," << y;
  }
  SetCaptureSizeRequest({});
}

}  // namespace
