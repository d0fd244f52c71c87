// Every class of every registry plays: its gallery document (the class's
// defaults over the neutral picture) opens and plays three frames on the
// headless GL device and on the recording device; the graphics layer says
// nothing meanwhile (no parameter, technique or effect of the module
// missing, no draw past its buffers); no recorded vertex, matrix or effect
// parameter is NaN; and the last frame is not all black unless the class
// draws nothing by design. The documents come from the registries, so a
// class registered later is checked here with no edit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/class_registry.h"
#include "document/resource_modules.h"
#include "document/zq_error.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/log.h"
#include "platform/gfx/recording_device.h"
#include "platform/text.h"
#include "tools/gallery/gallery.h"

namespace {

using gallery::GalleryDocument;

// Classes whose frame is black by design, each with the reason.
const std::map<std::string, std::string> kDrawsNothing = {};

const std::vector<GalleryDocument>& Documents() {
  static const std::vector<GalleryDocument> documents = gallery::GalleryDocuments();
  return documents;
}

std::vector<size_t> Indices() {
  std::vector<size_t> all(Documents().size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// What the graphics layer says while the test runs, debug lines included.
class LogLines {
 public:
  LogLines() {
    previous_ = gfx::SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    gfx::SetDebugLogging(true);
  }
  ~LogLines() {
    gfx::SetDebugLogging(false);
    gfx::SetLogSink(previous_);
  }
  std::vector<std::string> lines;

 private:
  gfx::LogSink previous_;
};

bool Finite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The floats of each vertex by its format (the diffuse colour is a packed
// integer, not a float); a stream whose layout the format does not give is
// left out.
bool VerticesFinite(const gfx::RecordedDraw& d) {
  const gfx::VertexFormat f = d.state.fvf;
  if (f == 0 || d.stride < gfx::VertexSize(f)) return true;
  for (uint32_t v = 0; v < d.vertexCount; ++v) {
    const uint8_t* p = d.vertices.data() + size_t(v) * d.stride;
    auto floats = [&](size_t n) {
      float x[4];
      std::memcpy(x, p, n * sizeof(float));
      p += n * sizeof(float);
      return Finite(x, n);
    };
    if (!floats((f & gfx::fvf::PositionMask) == gfx::fvf::XyzRhw ? 4 : 3)) return false;
    if ((f & gfx::fvf::Normal) && !floats(3)) return false;
    if (f & gfx::fvf::Diffuse) p += 4;
    for (int t = 0; t < gfx::TexCoordCount(f); ++t)
      if (!floats(2)) return false;
  }
  return true;
}

// "draw 3: vertices", "draw 0: transform 2", "draw 1: Time" for each NaN
// or infinity a draw was made with.
std::vector<std::string> NotFinite(const std::vector<gfx::RecordedDraw>& draws, uint32_t frame) {
  std::vector<std::string> found;
  for (size_t i = 0; i < draws.size(); ++i) {
    const gfx::RecordedDraw& d = draws[i];
    const std::string at = "frame " + std::to_string(frame) + ", draw " + std::to_string(i) + ": ";
    if (!VerticesFinite(d)) found.push_back(at + "vertices");
    for (size_t t = 0; t < std::size(d.state.transforms); ++t)
      if (!Finite(d.state.transforms[t].Data(), 16)) found.push_back(at + "transform " + std::to_string(t));
    for (const auto& [name, values] : d.effectFloats)
      if (!Finite(values.data(), values.size())) found.push_back(at + d.effect + " " + name);
  }
  return found;
}

bool AllBlack(const gfx::Pixels& p) {
  for (size_t i = 0; i < p.rgba.size(); i += 4)
    if (p.rgba[i] | p.rgba[i + 1] | p.rgba[i + 2]) return false;
  return true;
}

// Plays the document; a failure to open or play is the test's failure.
void Play(const GalleryDocument& doc, gfx::Device& device,
          const std::function<void(uint32_t, gfx::Device&)>& afterFrame) {
  try {
    gallery::PlayDocument(doc, doc.bytes, device, afterFrame);
  } catch (const ZQ_Error& e) {
    FAIL() << "does not open or play: " << e.Utf8();
  } catch (const std::exception& e) {
    FAIL() << "does not open or play: " << e.what();
  }
}

class GalleryClass : public ::testing::TestWithParam<size_t> {};

TEST_P(GalleryClass, PlaysWithNothingMissingAndNothingNotFinite) {
  const GalleryDocument& doc = Documents()[GetParam()];
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  LogLines log;

  std::string error;
  auto gl = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &error);
  ASSERT_TRUE(gl) << "no headless GL context: " << error;
  gfx::Pixels last;
  ASSERT_NO_FATAL_FAILURE(Play(doc, *gl, [&](uint32_t i, gfx::Device& d) {
    if (i + 1 == doc.frames) last = d.ReadPixels(*d.GetBackBuffer());
  }));
  ASSERT_EQ(last.width, gallery::kFrameWidth) << "no frame drawn";
  if (auto why = kDrawsNothing.find(doc.className); why != kDrawsNothing.end())
    EXPECT_TRUE(AllBlack(last)) << "listed as drawing nothing (" << why->second << ") but draws: take it off the list";
  else
    EXPECT_FALSE(AllBlack(last)) << "the frame is all black";

  gfx::RecordingDevice recording(gallery::kFrameWidth, gallery::kFrameHeight);
  std::vector<std::string> notFinite;
  ASSERT_NO_FATAL_FAILURE(Play(doc, recording, [&](uint32_t i, gfx::Device&) {
    for (std::string& s : NotFinite(recording.Draws(), i)) notFinite.push_back(std::move(s));
    recording.ClearRecords();
  }));
  EXPECT_THAT(notFinite, ::testing::IsEmpty()) << "NaN or infinity recorded";
  EXPECT_THAT(log.lines, ::testing::IsEmpty()) << "the graphics layer reported";
}

INSTANTIATE_TEST_SUITE_P(Classes, GalleryClass, ::testing::ValuesIn(Indices()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return Documents()[info.param].className;
                         });

TEST(Gallery, EveryClassOfEveryRegistryHasItsDocument) {
  std::set<std::string> shown;
  for (const GalleryDocument& doc : Documents()) shown.insert(doc.className);
  std::vector<std::string> registered;
  auto add = [&](std::u16string_view name, const auto&) { registered.push_back(plat::ToUtf8(name)); };
  ReaderRegistry().ForEach(add);
  LightReaderRegistry().ForEach(add);
  SlideReaderRegistry().ForEach(add);
  TimeLineReaderRegistry().ForEach(add);
  for (const std::string& name : registered)
    EXPECT_TRUE(shown.contains(name) || gallery::ClassesLeftOut().contains(name)) << name << " has no gallery document";
  // The lists name registered classes only, so none stays behind its class.
  const std::set<std::string> known(registered.begin(), registered.end());
  for (const auto* list : {&kDrawsNothing, &gallery::ClassesLeftOut()})
    for (const auto& [name, why] : *list) EXPECT_TRUE(known.contains(name) || shown.contains(name)) << name;
}

}  // namespace
