// Every class of every registry plays and shows: its gallery document (the
// class set up over the structured picture) opens and plays on the headless
// GL device and on the recording device; the graphics layer says nothing
// meanwhile (no parameter, technique or effect of the module missing, no
// draw past its buffers); no recorded vertex, matrix or effect parameter is
// NaN; and its last frame (and its later one) differs visibly from the frame
// of the same document without the class, keeps showing the background and
// is not all black, unless the class draws nothing by design. The documents
// come from the registries, so a class registered later is checked here
// with no edit.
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
#include "platform/sound/device.h"
#include "platform/sys/local_time.h"
#include "platform/text.h"
#include "sound/current_sound_device.h"
#include "tools/gallery/gallery.h"

namespace {

using gallery::GalleryDocument;

// The object drew: at least 2 % of the frame's pixels differ by more than
// 24 of 255 (in a channel) from the frame without it. The share is of
// pixels rather than a mean difference so that a small object drawn
// strongly passes and a faint wash over the whole frame does not.
constexpr int kChangedBy = 24;
constexpr double kChangedShare = 0.02;
// The background still shows: at least a tenth of the frame within 24 of
// the frame without the object, or, for a class that tints, lights or
// bends all of the picture, a quarter of the picture's strong edges (a
// step of 48 in brightness to the next pixel) still there as a step of 12
// the same way within two pixels; unless the class covers the picture by
// design (kCoversPicture).
constexpr double kKeptShare = 0.10;
constexpr double kEdgesKeptShare = 0.25;
constexpr int kStrongEdge = 48, kKeptEdge = 12;

// Classes that draw nothing themselves by design, each with the reason and
// what is checked instead.
enum class Instead {
  Sound,    // sounding on the loopback device in the last frame's stretch
  Picture,  // the frame is the background picture
};
struct DrawsNothing {
  Instead check;
  const char* why;
};
const std::map<std::string, DrawsNothing> kDrawsNothing = {
    {"ZQ_MP3_Constructor", {Instead::Sound, "a sound: heard, not seen (the tile's sign names what it plays)"}},
    {"ZQ_WAV_Constructor", {Instead::Sound, "a sound: heard, not seen (the tile's sign names what it plays)"}},
    {"ZQ_SlideContainer", {Instead::Picture, "the plain slide is every document's slide: it shows the picture"}},
    {"ZQ_2D_Light", {Instead::Picture, "the plain layer is every document's layer: it shows the picture"}},
    {"ZQ_2D_Light_v2", {Instead::Picture, "the plain layer's second layout, as the plain layer"}},
};

// Classes that draw over all of the picture by design, each with the reason.
const std::map<std::string, std::string> kCoversPicture = {
    {"ZQ_2D_Light_v1", "the plain layer's first layout has no picture link: it shows the module's default slide"},
};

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

// Shares of the pixels of two frames of one size that differ by more than
// kChangedBy in a channel, and that differ by no more.
struct Difference {
  double changed = 0, kept = 0;
};
Difference Compare(const gfx::Pixels& a, const gfx::Pixels& b) {
  size_t changed = 0;
  const size_t n = size_t(a.width) * a.height;
  for (size_t i = 0; i < n; ++i) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c])));
    changed += most > kChangedBy;
  }
  return {double(changed) / n, double(n - changed) / n};
}

int Brightness(const gfx::Pixels& p, int64_t x, int64_t y) {
  const uint8_t* q = &p.rgba[(size_t(y) * p.width + size_t(x)) * 4];
  return (q[0] * 299 + q[1] * 587 + q[2] * 114) / 1000;
}

// The share of the strong edges of `picture` (steps to the right and
// down) that `frame` keeps within two pixels.
double EdgesKept(const gfx::Pixels& frame, const gfx::Pixels& picture) {
  size_t edges = 0, kept = 0;
  const int64_t w = picture.width, h = picture.height;
  for (int64_t y = 0; y + 1 < h; ++y)
    for (int64_t x = 0; x + 1 < w; ++x)
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const int step = Brightness(picture, x + dx, y + dy) - Brightness(picture, x, y);
        if (std::abs(step) <= kStrongEdge) continue;
        ++edges;
        bool found = false;
        for (int64_t oy = -2; oy <= 2 && !found; ++oy)
          for (int64_t ox = -2; ox <= 2 && !found; ++ox) {
            const int64_t ax = x + ox, ay = y + oy;
            if (ax < 0 || ay < 0 || ax + dx >= w || ay + dy >= h) continue;
            const int s = Brightness(frame, ax + dx, ay + dy) - Brightness(frame, ax, ay);
            found = step > 0 ? s > kKeptEdge : s < -kKeptEdge;
          }
        kept += found;
      }
  return edges ? double(kept) / edges : 1.0;
}

// The share of the frame's pixels that lie more than kChangedBy outside
// the span of the picture's pixels about it (itself and its neighbours, in
// each channel): the layer may draw its picture half a pixel aside, edges
// blended.
double ShareNotThePicture(const gfx::Pixels& frame, const gfx::Pixels& picture) {
  size_t off = 0;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x) {
      const uint8_t* f = &frame.rgba[(size_t(y) * frame.width + x) * 4];
      int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t px = int64_t(x) + dx, py = int64_t(y) + dy;
          if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
          const uint8_t* p = &picture.rgba[(size_t(py) * picture.width + size_t(px)) * 4];
          for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], int(p[c]));
            high[c] = std::max(high[c], int(p[c]));
          }
        }
      bool inside = true;
      for (int c = 0; c < 3; ++c) inside = inside && f[c] >= low[c] - kChangedBy && f[c] <= high[c] + kChangedBy;
      off += !inside;
    }
  return double(off) / (size_t(frame.width) * frame.height);
}

// Plays the document's bytes (its own, or those without the class); a
// failure to open or play is the test's failure.
void Play(const GalleryDocument& doc, const std::vector<uint8_t>& bytes, gfx::Device& device,
          const std::function<void(uint32_t, gfx::Device&)>& afterFrame) {
  try {
    gallery::PlayDocument(doc, bytes, device, afterFrame);
  } catch (const ZQ_Error& e) {
    FAIL() << "does not open or play: " << e.Utf8();
  } catch (const std::exception& e) {
    FAIL() << "does not open or play: " << e.what();
  }
}

// The frames a tile shows: the last, and the later one if there is one.
struct Tiles {
  gfx::Pixels last, later;
};
void PlayTiles(const GalleryDocument& doc, const std::vector<uint8_t>& bytes, gfx::Device& device, Tiles& out,
               const std::function<void(uint32_t)>& afterFrame = {}) {
  Play(doc, bytes, device, [&](uint32_t i, gfx::Device& d) {
    if (i + 1 == doc.frames) out.last = d.ReadPixels(*d.GetBackBuffer());
    if (i + 1 == doc.laterFrame) out.later = d.ReadPixels(*d.GetBackBuffer());
    if (afterFrame) afterFrame(i);
  });
}

// The loudest sample the loopback device mixed in the stretch after the
// last frame; sounds carry a tone far above the device's silence.
constexpr uint32_t kSoundRate = 44100;
constexpr float kSounding = 0.01f;

class GalleryClass : public ::testing::TestWithParam<size_t> {};

TEST_P(GalleryClass, PlaysWithNothingMissingAndNothingNotFinite) {
  const GalleryDocument& doc = Documents()[GetParam()];
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  LogLines log;

  std::string error;
  auto gl = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &error);
  ASSERT_TRUE(gl) << "no headless GL context: " << error;
  Tiles tiles;
  ASSERT_NO_FATAL_FAILURE(PlayTiles(doc, doc.bytes, *gl, tiles));
  ASSERT_EQ(tiles.last.width, gallery::kFrameWidth) << "no frame drawn";
  EXPECT_FALSE(AllBlack(tiles.last)) << "the frame is all black";
  if (doc.laterFrame) {
    ASSERT_EQ(tiles.later.width, gallery::kFrameWidth) << "no later frame drawn";
    EXPECT_FALSE(AllBlack(tiles.later)) << "the later frame is all black";
  }

  gfx::RecordingDevice recording(gallery::kFrameWidth, gallery::kFrameHeight);
  std::vector<std::string> notFinite;
  ASSERT_NO_FATAL_FAILURE(Play(doc, doc.bytes, recording, [&](uint32_t i, gfx::Device&) {
    for (std::string& s : NotFinite(recording.Draws(), i)) notFinite.push_back(std::move(s));
    recording.ClearRecords();
  }));
  EXPECT_THAT(notFinite, ::testing::IsEmpty()) << "NaN or infinity recorded";
  EXPECT_THAT(log.lines, ::testing::IsEmpty()) << "the graphics layer reported";
}

TEST_P(GalleryClass, ShowsTheClassOverThePicture) {
  const GalleryDocument& doc = Documents()[GetParam()];
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  std::string error;
  auto gl = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &error);
  ASSERT_TRUE(gl) << "no headless GL context: " << error;

  const auto listed = kDrawsNothing.find(doc.className);
  const bool heard = listed != kDrawsNothing.end() && listed->second.check == Instead::Sound;
  std::unique_ptr<sound::Device> audio;
  float loudest = 0;
  if (heard) {
    audio = sound::Device::OpenLoopback(kSoundRate, &error);
    ASSERT_TRUE(audio) << "no loopback sound device: " << error;
  }
  Tiles with, without;
  {
    ScopedCurrentSoundDevice slot(audio.get());
    ASSERT_NO_FATAL_FAILURE(PlayTiles(doc, doc.bytes, *gl, with, [&](uint32_t i) {
      if (!audio) return;
      const std::vector<float> mixed = audio->Render(size_t(kSoundRate * gallery::kFrameInterval));
      audio->Pump();
      if (i + 1 == doc.frames)
        for (float v : mixed) loudest = std::max(loudest, std::abs(v));
    }));
  }
  ASSERT_NO_FATAL_FAILURE(PlayTiles(doc, doc.without, *gl, without));
  ASSERT_EQ(with.last.width, gallery::kFrameWidth);
  ASSERT_EQ(without.last.width, gallery::kFrameWidth);
  EXPECT_FALSE(AllBlack(without.last)) << "the frame without the class is all black";

  const Difference d = Compare(with.last, without.last);
  if (listed != kDrawsNothing.end()) {
    EXPECT_LT(d.changed, kChangedShare) << "listed as drawing nothing (" << listed->second.why
                                        << ") but draws: take it off the list";
    if (listed->second.check == Instead::Sound)
      EXPECT_GT(loudest, kSounding) << "silent in the last frame";
    else
      EXPECT_LT(ShareNotThePicture(with.last, gallery::BackgroundPicture()), kChangedShare)
          << "the frame is not the picture";
    return;
  }
  EXPECT_GE(d.changed, kChangedShare) << "the class changes too little of the frame: " << d.changed * 100
                                      << " % of the pixels by more than " << kChangedBy;
  if (!kCoversPicture.contains(doc.className) && d.kept < kKeptShare) {
    EXPECT_GE(EdgesKept(with.last, without.last), kEdgesKeptShare)
        << "the picture shows in only " << d.kept * 100 << " % of the frame, and too few of its edges are kept";
  }
  if (doc.laterFrame) {
    ASSERT_EQ(without.later.width, gallery::kFrameWidth);
    EXPECT_GE(Compare(with.later, without.later).changed, kChangedShare) << "the later frame shows too little";
  }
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
  for (const auto& [name, why] : kDrawsNothing) EXPECT_TRUE(known.contains(name) || shown.contains(name)) << name;
  for (const auto* list : {&kCoversPicture, &gallery::ClassesLeftOut()})
    for (const auto& [name, why] : *list) EXPECT_TRUE(known.contains(name) || shown.contains(name)) << name;
}

// The clock's tile shows the same time whatever the wall clock says: the
// gallery plays at its fixed local time, and puts the source back after.
bool QuarterToFour(sys::LocalTime& out) {
  out = {15, 45, 0};
  return true;
}

TEST(Gallery, PlaysAtItsFixedLocalTime) {
  ASSERT_TRUE(LoadModule(u"common_res.dll"));
  const GalleryDocument* clock = nullptr;
  for (const GalleryDocument& doc : Documents())
    if (doc.className == "ZQ_ClockConstructor") clock = &doc;
  ASSERT_NE(clock, nullptr);
  std::string error;
  auto gl = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &error);
  ASSERT_TRUE(gl) << error;
  auto tile = [&] {
    Tiles t;
    sys::LocalTime seen;
    PlayTiles(*clock, clock->bytes, *gl, t, [&](uint32_t) { EXPECT_TRUE(sys::CurrentLocalTime(seen)); });
    EXPECT_EQ(seen.hour * 3600 + seen.minute * 60 + seen.second,
              gallery::kLocalHour * 3600 + gallery::kLocalMinute * 60 + gallery::kLocalSecond);
    return t.last;
  };
  const gfx::Pixels now = tile();
  const sys::LocalTimeSource previous = sys::SetLocalTimeSource(&QuarterToFour);
  const gfx::Pixels later = tile();
  EXPECT_EQ(sys::SetLocalTimeSource(previous), &QuarterToFour) << "the gallery put its source back";
  EXPECT_EQ(now.rgba, later.rgba);
}

}  // namespace
