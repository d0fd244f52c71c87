// dp_sprite_export's work on a small document written here: a fog of three
// sprites and a static object on one slide. The fog's text has a key frame
// every eleven frames and three entries in each; every argument it cannot
// use, a document that does not open and an object without sprites exit 1;
// a key-frame text past its limit exits 2 with nothing written.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "objects/singles/static_object.h"
#include "objects/sprites/light_sprites.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/temp_files.h"
#include "tools/spriteexport/sprite_export_tool.h"

namespace {

// Counts matches by starting one character after the last hit, so overlapping ones count as well.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Writes the scene document once per test. Slide 0 holds the fog as object 0 and the static object
// as object 1, and the argument lists below rely on that order.
struct SpriteExportTool : ::testing::Test {
  SpriteExportTool() {
    RegisterAllClasses();
    ZQ_DocResManager manager;
    auto slide = std::make_unique<ZQ_SlideContainer>();
    auto fog = std::make_unique<ZQ_FogConstructor>();
    fog->SpriteCount().SetValue(3u);
    slide->FirstConstructors().push_back(std::move(fog));
    slide->FirstConstructors().push_back(std::make_unique<TPX_StaticObject>());
    ZQ_SlideShow_Light root;
    root.Slides().emplace_back(std::move(slide));
    const std::vector<uint8_t> bytes = SaveSceneDocument(root, manager);
    testsupport::WriteAll(scene, std::string(bytes.begin(), bytes.end()));
  }

  // The exit code; what was written in out and err.
  int Run(std::vector<std::string> args, const spriteexport::Limits& limits = {}) {
    // Both streams are emptied first, so each check sees the text of the latest run only.
    out.str("");
    err.str("");
    return spriteexport::Run(args, out, err, limits);
  }

  // dir must stay declared before scene: members are initialized in declaration order, and scene's
  // initializer asks dir for its path.
  testsupport::TempDir dir;
  std::string scene = (dir.path() / "fog.kwd").string();
  std::ostringstream out, err;
};

TEST_F(SpriteExportTool, WritesTheSegmentsThenTheKeyFrames) {
  ASSERT_EQ(Run({scene, "0", "0", "25", "0.03"}), 0) << err.str();
  const std::string text = out.str();
  const size_t newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // Each segment is a start key, an end key and a length in frames. 25 frames split into 11 + 11 +
  // 3, so three segments need four key frames, 0 to 3, and 4 x 3 sprites give the 12 entries
  // counted below.
  EXPECT_EQ(text.substr(0, newline), "[ [0,1,11],[1,2,11],[2,3,3] ]");
  const std::string keys = text.substr(newline + 1);
  // rfind with position 0 tests only the start of the text, so this is a "begins with" check.
  EXPECT_EQ(keys.rfind("[ [ {x:", 0), 0u) << keys;
  EXPECT_EQ(keys.substr(keys.size() - 5), "], ]\n");
  EXPECT_EQ(Count(keys, "[ {x:"), 4u) << "key frames";
  EXPECT_EQ(Count(keys, "{x:"), 12u) << "three sprites in each";
  EXPECT_EQ(Count(keys, "nan") + Count(keys, "inf"), 0u);
  EXPECT_TRUE(err.str().empty()) << err.str();

  // The smallest run: one frame gives one segment of length 1. A step of 0 is accepted here, while
  // a negative one is refused in the next test.
  ASSERT_EQ(Run({scene, "0", "0", "1", "0"}), 0) << err.str();
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "[ [0,1,1] ]") << "one frame closes both lists";
}

// The scene has one slide with two objects, so slide 1 and object 2 are the first indices out of
// range, and object 1 is the static one without sprites. Each case changes one argument of an
// otherwise usable call, apart from the two with too few arguments.
TEST_F(SpriteExportTool, WhatItCannotUseExitsOne) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no argument", {}},
      {"four arguments", {scene, "0", "0", "10"}},
      {"a slide that is not a number", {scene, "x", "0", "10", "0.03"}},
      {"a negative object", {scene, "0", "-1", "10", "0.03"}},
      {"an object out of range", {scene, "0", "2", "10", "0.03"}},
      {"a slide out of range", {scene, "1", "0", "10", "0.03"}},
      {"an object without sprites", {scene, "0", "1", "10", "0.03"}},
      {"no frame", {scene, "0", "0", "0", "0.03"}},
      {"more than 100,000 frames", {scene, "0", "0", "100001", "0.03"}},
      {"a step that is not a number", {scene, "0", "0", "10", "0,03"}},
      {"a negative step", {scene, "0", "0", "10", "-0.03"}},
      {"a step not finite", {scene, "0", "0", "10", "inf"}},
      {"no such document", {(dir.path() / "none.kwd").string(), "0", "0", "10", "0.03"}},
      {"not a document", {dir.path().string(), "0", "0", "10", "0.03"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args), 1);
    // Nothing may reach out on failure, so a caller that redirects it never gets half a result.
    EXPECT_TRUE(out.str().empty()) << out.str();
    EXPECT_FALSE(err.str().empty());
  }
  // Here the file exists and can be read, so the refusal has to come from its content.
  testsupport::WriteAll(dir.path() / "junk.kwd", "not a scene at all");
  EXPECT_EQ(Run({(dir.path() / "junk.kwd").string(), "0", "0", "10", "0.03"}), 1);
}

TEST_F(SpriteExportTool, AKeyFrameTextPastItsLimitExitsTwoWithNothingWritten) {
  spriteexport::Limits small;
  small.maxKeyFrameBytes = 1000;
  // 1000 frames are 90 full segments and one of 10 frames, so 92 key frames with 276 entries, well
  // past 1000 bytes. The segments line must be held back too, although it comes first in the
  // output.
  EXPECT_EQ(Run({scene, "0", "0", "1000", "0.03"}, small), 2);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("key-frame text"), std::string::npos) << err.str();
  // 11 frames make one segment with two key frames, six entries in all, which fit under the same
  // limit.
  EXPECT_EQ(Run({scene, "0", "0", "11", "0.03"}, small), 0) << "under the limit: " << err.str();
}

}  // namespace
