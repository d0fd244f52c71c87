// Nothing an author makes meets the document's budgets or its size bound:
// the embedded scene, every gallery document, every seed document of the
// fuzz corpus and the documents an author makes of several of the
// gallery's objects (crowded slides, slide shows played through their
// changes, a show of many slides on a 4K screen, long warm-ups) play the
// same frames, pixel for pixel, with the bounds on and switched off, and
// none of them is told of a budget or finds one met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/resource_modules.h"
#include "document/zq_error.h"
#include "effects/base/fx_constructor.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/leaves.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/flow_constructor.h"
#include "particles/systems/burst.h"
#include "particles/systems/path_systems.h"
#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "platform/res/program_resources.h"
#include "scene/paths/smart_point.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/document_budget.h"
#include "scene/slides/scene_opener.h"
#include "tools/gallery/author_document.h"
#include "tools/gallery/gallery.h"
#include "tools/scenebuild/default_scene.h"

namespace {

struct NamedDocument {
  std::string name;
  std::vector<uint8_t> bytes;
};

const std::vector<NamedDocument>& Documents() {
  static const std::vector<NamedDocument> documents = [] {
    std::vector<NamedDocument> all;
    if (auto embedded = res::FindProgramResource(res::ResName(kDocResourceType), kEmbeddedSceneId))
      all.push_back({"embedded_scene", std::vector<uint8_t>(embedded->begin(), embedded->end())});
    for (gallery::ClassDocument& d : gallery::GalleryDocuments()) all.push_back({"gallery_" + d.className, d.bytes});
    for (auto& [name, bytes] : scenebuild::BuildSeedDocuments()) all.push_back({"seed_" + name, bytes});
    for (NamedDocument& d : all)
      for (char& c : d.name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return all;
  }();
  return documents;
}

std::vector<size_t> Indices() {
  std::vector<size_t> all(Documents().size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// The frames of a play from the thread's first random state; what the
// program said on stderr meanwhile.
std::vector<gfx::Pixels> Frames(const std::vector<uint8_t>& bytes, std::string& said) {
  std::string error;
  auto gl = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &error);
  EXPECT_TRUE(gl) << "no headless GL context: " << error;
  std::vector<gfx::Pixels> frames;
  if (!gl) return frames;
  plat::SRand(1);
  testing::internal::CaptureStderr();
  try {
    gallery::PlayDocument(bytes, *gl, gallery::kFrames,
                          [&](uint32_t, gfx::Device& d) { frames.push_back(d.ReadPixels(*d.GetBackBuffer())); });
  } catch (const ZQ_Error&) {
  } catch (uint32_t) {
  }
  said = testing::internal::GetCapturedStderr();
  return frames;
}

class DocumentBounds : public ::testing::TestWithParam<size_t> {};

TEST_P(DocumentBounds, AuthorsDocumentsPlayTheSameFramesWithTheBoundsOff) {
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  const NamedDocument& doc = Documents()[GetParam()];
  std::string saidOn, saidOff;
  const std::vector<gfx::Pixels> on = Frames(doc.bytes, saidOn);
  std::vector<gfx::Pixels> off;
  {
    ScopedBoundsOff bounds;
    off = Frames(doc.bytes, saidOff);
  }
  EXPECT_EQ(saidOn.find("meets its budget"), std::string::npos) << saidOn;
  ASSERT_EQ(on.size(), off.size());
  for (size_t i = 0; i < on.size(); ++i) {
    ASSERT_EQ(on[i].rgba.size(), off[i].rgba.size()) << "frame " << i;
    size_t differ = 0;
    for (size_t k = 0; k < on[i].rgba.size(); k += 4)
      if (std::memcmp(&on[i].rgba[k], &off[i].rgba[k], 4) != 0) ++differ;
    EXPECT_EQ(differ, 0u) << "pixels of frame " << i << " differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentBounds, ::testing::ValuesIn(Indices()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Documents()[info.param].name; });

TEST(DocumentBoundsList, HoldsTheEmbeddedSceneAndTheSeeds) {
  ASSERT_FALSE(Documents().empty());
  EXPECT_EQ(Documents().front().name, "embedded_scene") << "the embedded scene is not linked into the test";
}

// --- documents an author makes of the gallery's objects ---------------------------

using gallery::AuthorSlide;
using gallery::PlacedObjects;
using gallery::SetupContext;
using gallery::SlideTimes;

constexpr float kW = SetupContext::kWidth, kH = SetupContext::kHeight;

// Slides that change every few frames, a frame of fade each way, so that a
// show passes its changes (and comes back to its first slide) in a few
// dozen frames.
constexpr SlideTimes kShortSlides{0.03f, 0.15f, 0.03f};
constexpr SlideTimes kShorterSlides{0.03f, 0.03f, 0.03f};

struct AuthorRow {
  std::string name;
  std::vector<AuthorSlide> slides;
  uint32_t frames = 3;
  uint32_t width = gallery::kFrameWidth, height = gallery::kFrameHeight;
};

// The middle of cell i of n in a grid of `columns` over the picture.
math::Vec3 Cell(uint32_t i, uint32_t n, uint32_t columns) {
  const uint32_t rows = (n + columns - 1) / columns;
  return math::Vec3(kW * (float(i % columns) + 0.5f) / float(columns), kH * (float(i / columns) + 0.5f) / float(rows),
                    0.0f);
}

PlacedObjects Fireworks(uint32_t n, uint32_t columns) {
  return {"ZQ_FireworkSimple", n, [n, columns](SetupContext& ctx, uint32_t i) {
            static_cast<ZQ_FireworkSimple&>(*ctx.object).Position().Store(Cell(i, n, columns));
          }};
}

// Bolts from the top edge to the bottom one, side by side.
PlacedObjects Bolts(uint32_t n) {
  return {"ZQ_LightningGN", n, [n](SetupContext& ctx, uint32_t i) {
            auto& g = static_cast<ZQ_LightningGN&>(*ctx.object);
            const float x = kW * (float(i) + 0.5f) / float(n);
            g.StartPoint().Store(math::Vec3(x - 30.0f, 15.0f, 0.0f));
            g.EndPoint().Store(math::Vec3(x + 30.0f, kH - 15.0f, 0.0f));
          }};
}

// Discharges across the picture, one above the other.
PlacedObjects Discharges(uint32_t n) {
  return {"ZQ_DischargeFXConstructor", n, [n](SetupContext& ctx, uint32_t i) {
            auto& bolt = static_cast<ZQ_DischargeFXConstructor&>(*ctx.object);
            const float y = kH * (float(i) + 0.5f) / float(n);
            bolt.Start().SetValue(math::Vec3(kW * 0.1f, y - 12.0f, 0.0f));
            bolt.End().SetValue(math::Vec3(kW * 0.9f, y + 12.0f, 0.0f));
          }};
}

PlacedObjects Flow(unsigned sprites) {
  return {"ZQ_FlowConstructor", 1, [sprites](SetupContext& ctx, uint32_t) {
            static_cast<ZQ_FlowConstructor&>(*ctx.object).SpriteCount().SetValue(sprites);
          }};
}

// The gallery's fountain throwing enough to keep `live` particles in the
// air (each flies 3.2 s; its warm-up of 5 s fills it).
PlacedObjects Fountain(unsigned live) {
  return {"TPX_FontainPtclSys", 1, [live](SetupContext& ctx, uint32_t) {
            // A rate of 5 is one particle a second.
            static_cast<TPX_FontainPtclSys&>(*ctx.object).Counter().Rate().SetValue(unsigned(live / 3.2 * 5));
          }};
}

// Particles drifting slowly along a path across the picture, each path in
// a band of its own: more than 60 s over the path, so the warm-up is the
// longest there is (601 steps) and no particle has reached the end of its
// path when it ends.
PlacedObjects SlowPaths(uint32_t n, unsigned perSecond, unsigned size) {
  return {"TPX_ParticlePath", n, [n, perSecond, size](SetupContext& ctx, uint32_t i) {
            auto& s = static_cast<TPX_ParticlePath&>(*ctx.object);
            const float y = kH * (float(i) + 0.5f) / float(n);
            s.Path().Points().clear();
            for (float x : {10.0f, 160.0f, 320.0f, 470.0f})
              s.Path().AppendPoint(DX_SmartPnt(math::Vec3(x, y + (x < 200.0f ? -1.0f : 1.0f) * 15.0f, 0.0f)), nullptr);
            s.Counter().Rate().SetValue(perSecond * 5);
            s.TravelSpeed().SetValue(6u);
            s.Appearance().Size().Store(size);
          }};
}

// Background effects over the slide drawn so far, one of each class.
std::vector<PlacedObjects> EffectsOverTheSlide(const std::vector<std::string>& classes) {
  std::vector<PlacedObjects> all;
  for (const std::string& c : classes)
    all.push_back({c, 1, [](SetupContext& ctx, uint32_t) {
                     static_cast<ZQ_FX_Constructor&>(*ctx.object).BackgroundUse().SetValue(1);
                   }});
  return all;
}

// Clocks in a row of cells, 100 wide.
PlacedObjects Clocks(uint32_t n) {
  return {"ZQ_ClockConstructor", n, [n](SetupContext& ctx, uint32_t i) {
            auto& clock = static_cast<ZQ_ClockConstructor&>(*ctx.object);
            const math::Vec3 at = Cell(i, n, n);
            clock.ClockRectangle().First().Store(int32_t(at.x));
            clock.ClockRectangle().Second().Store(int32_t(at.y));
            clock.Size() = 100u;
          }};
}

PlacedObjects Leaves(unsigned copies) {
  return {"ZQ_3D_in_2D_array_Constructor", 1, [copies](SetupContext& ctx, uint32_t) {
            static_cast<ZQ_3D_in_2D_array_Constructor&>(*ctx.object).Count().Store(copies);
          }};
}

PlacedObjects Butterflies(unsigned n) {
  return {"ZQ_ButterflyConstructor", 1, [n](SetupContext& ctx, uint32_t) {
            static_cast<ZQ_ButterflyConstructor&>(*ctx.object).Count().Store(n);
          }};
}

AuthorSlide Slide(std::vector<PlacedObjects> objects, std::optional<SlideTimes> times = std::nullopt) {
  return {std::move(objects), times};
}

// The rows: crowded slides; slide shows through their changes; a show of
// plain slides on a 4K screen (each start makes the slide's capture pair
// at twice the screen); long warm-ups. Five discharges, a flow of 5,000
// and a fountain of 60,000 are what one slide of an author holds of each,
// well within their pools: a smaller pool cuts them.
const std::vector<AuthorRow>& Rows() {
  static const std::vector<AuthorRow> rows = [] {
    std::vector<AuthorRow> all;
    all.push_back({"ten_fireworks", {Slide({Fireworks(10, 5)})}, 40});
    all.push_back({"twelve_fireworks", {Slide({Fireworks(12, 4)})}, 40});
    all.push_back({"lightning_and_fireworks", {Slide({Bolts(4), Fireworks(7, 4)})}, 40});
    all.push_back({"five_discharges", {Slide({Discharges(5)})}, 10});
    all.push_back({"nine_discharges", {Slide({Discharges(9)})}, 10});
    // Slide 2 from frame 7, slide 1 again from frame 15 (and slide 3 from
    // frame 15, slide 1 again from 23, in the show of three).
    all.push_back({"two_slides_of_five_discharges",
                   {Slide({Discharges(5)}, kShortSlides), Slide({Discharges(5)}, kShortSlides)}, 17});
    all.push_back({"flow_of_5000", {Slide({Flow(5000)})}, 10});
    all.push_back({"flow_of_10000", {Slide({Flow(10000)})}, 10});
    all.push_back({"three_slides_of_3000_flows",
                   {Slide({Flow(3000)}, kShortSlides), Slide({Flow(3000)}, kShortSlides),
                    Slide({Flow(3000)}, kShortSlides)},
                   25});
    all.push_back({"fountain_of_60000", {Slide({Fountain(60000)})}, 5});
    all.push_back({"fountains_of_90000_and_60000",
                   {Slide({Fountain(90000)}, kShortSlides), Slide({Fountain(60000)}, kShortSlides)}, 17});
    // Slide 1 for 2 frames, each later one for 3: the 18th from frame 50,
    // the first again from frame 53.
    AuthorRow plain{"eighteen_plain_slides_4k", {}, 56, 3840, 2160};
    for (int i = 0; i < 18; ++i) plain.slides.push_back(Slide({}, kShorterSlides));
    all.push_back(std::move(plain));
    // Of the gallery's classes only the paths warm up for a minute (their
    // time over the path, at most 60 s); the others warm up for 5 to 15 s.
    // Three paths of 600 a second hold 36,000 particles each after it.
    all.push_back({"three_long_warm_ups", {Slide({SlowPaths(3, 600, 6)})}, 3});
    all.push_back({"five_path_warm_ups", {Slide({SlowPaths(5, 200, 12)})}, 3});
    // Five effects over the slide drawn so far, with a fountain under
    // them; on a 1280 x 720 screen, whose least drawn area is 128 screens
    // (a renderer of one software thread), three of them; clocks, leaves and
    // butterflies as an author has them.
    std::vector<PlacedObjects> effects =
        EffectsOverTheSlide({"ZQ_WavesFX", "ZQ_WaterFX", "ZQ_LightFX", "ZQ_MoveFX", "ZQ_RadialWaveFX"});
    effects.push_back(Fountain(20000));
    all.push_back({"five_effects_over_the_slide", {Slide(effects)}, 5});
    std::vector<PlacedObjects> three = EffectsOverTheSlide({"ZQ_WavesFX", "ZQ_LightFX", "ZQ_RadialWaveFX"});
    three.push_back(Fountain(20000));
    all.push_back({"three_effects_over_the_slide_720p", {Slide(three)}, 5, 1280, 720});
    all.push_back({"clocks_leaves_and_butterflies_720p", {Slide({Clocks(8), Leaves(1000), Butterflies(20)})}, 5,
                   1280, 720});
    return all;
  }();
  return rows;
}

std::vector<size_t> RowIndices() {
  std::vector<size_t> all(Rows().size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// A frame kept as one hash per run of pixels: each pixel itself on a small
// frame, a run of 64 on a large one, so that a play of a 4K show is not
// kept whole.
struct Digest {
  uint32_t run = 1;
  std::vector<uint64_t> runs;
};

Digest DigestOf(const gfx::Pixels& pixels) {
  Digest d;
  const size_t count = pixels.rgba.size() / 4;
  d.run = count > (size_t(1) << 20) ? 64 : 1;
  d.runs.reserve((count + d.run - 1) / d.run);
  for (size_t i = 0; i < count; i += d.run) {
    if (d.run == 1) {
      uint32_t px = 0;
      std::memcpy(&px, &pixels.rgba[i * 4], 4);
      d.runs.push_back(px);
      continue;
    }
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    const size_t end = std::min(count, i + d.run);
    for (size_t k = i * 4; k < end * 4; ++k) h = (h ^ pixels.rgba[k]) * 0x100000001b3ull;
    d.runs.push_back(h);
  }
  return d;
}

struct Played {
  std::vector<Digest> frames;
  size_t pixels = 0;
  std::string said;                // stderr while it played
  std::vector<std::string> met;    // the document budget's pools that were met
  uint64_t pictureRefusals = 0;    // pictures and render targets the picture budget refused
};

Played Play(const AuthorRow& row, const std::vector<uint8_t>& bytes) {
  Played played;
  std::string error;
  auto gl = gfx::GlDevice::CreateHeadless(row.width, row.height, &error);
  EXPECT_TRUE(gl) << "no headless GL context: " << error;
  if (!gl) return played;
  played.pixels = size_t(row.width) * row.height;
  std::shared_ptr<DocumentBudget> bounds;
  std::shared_ptr<gfx::PictureBudget> pictures;
  testing::internal::CaptureStderr();
  try {
    gallery::PlayDocument(bytes, *gl, row.frames, [&](uint32_t, gfx::Device& d) {
      if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
        bounds = manager->Bounds();
        pictures = manager->Budget();
      }
      played.frames.push_back(DigestOf(d.ReadPixels(*d.GetBackBuffer())));
    });
  } catch (const ZQ_Error&) {
    ADD_FAILURE() << "the document does not open";
  }
  played.said = testing::internal::GetCapturedStderr();
  if (bounds)
    for (size_t p = 0; p < DocumentBudget::kPools; ++p)
      if (bounds->Met(DocumentBudget::Pool(p))) played.met.emplace_back(DocumentBudget::PoolName(DocumentBudget::Pool(p)));
  if (pictures) played.pictureRefusals = pictures->Refusals();
  return played;
}

class AuthorDocuments : public ::testing::TestWithParam<size_t> {};

TEST_P(AuthorDocuments, PlayTheSameFramesWithTheBoundsOffAndMeetNoBudget) {
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  const AuthorRow& row = Rows()[GetParam()];
  const std::vector<uint8_t> bytes = gallery::AuthorDocument(row.slides);
  const Played on = Play(row, bytes);
  Played off;
  {
    ScopedBoundsOff bounds;
    off = Play(row, bytes);
  }
  EXPECT_EQ(on.said.find("meets its budget"), std::string::npos) << on.said;
  std::string met;
  for (const std::string& pool : on.met) met += " " + pool;
  EXPECT_TRUE(on.met.empty()) << "budgets met:" << met;
  EXPECT_EQ(on.pictureRefusals, 0u) << "pictures or render targets the document's picture budget refused";
  ASSERT_EQ(on.frames.size(), row.frames);
  ASSERT_EQ(off.frames.size(), row.frames);
  uint32_t differ = 0, first = 0;
  double most = 0.0;
  for (uint32_t i = 0; i < row.frames; ++i) {
    const Digest& a = on.frames[i];
    const Digest& b = off.frames[i];
    ASSERT_EQ(a.runs.size(), b.runs.size()) << "frame " << i;
    size_t runs = 0;
    for (size_t k = 0; k < a.runs.size(); ++k) runs += a.runs[k] != b.runs[k] ? 1 : 0;
    if (runs == 0) continue;
    if (differ++ == 0) first = i;
    most = std::max(most, std::min(1.0, double(runs) * a.run / double(on.pixels)));
  }
  EXPECT_EQ(differ, 0u) << differ << " of " << row.frames << " frames differ from the bounds off, the first at frame "
                        << first << ", up to " << most * 100.0 << " % of a frame's pixels"
                        << (on.frames.empty() || on.frames[0].run == 1 ? "" : " (counted in runs of 64)");
}

INSTANTIATE_TEST_SUITE_P(Rows, AuthorDocuments, ::testing::ValuesIn(RowIndices()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Rows()[info.param].name; });

}  // namespace
