// Nothing an author makes meets the document's budgets or its size bound:
// the embedded scene, every gallery document and every seed document of
// the fuzz corpus play the same frames, pixel for pixel, with the bounds on
// and switched off, and none of them is told of a budget.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "document/resource_modules.h"
#include "document/zq_error.h"
#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "platform/res/program_resources.h"
#include "scene/resman/document_budget.h"
#include "scene/slides/scene_opener.h"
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

}  // namespace
