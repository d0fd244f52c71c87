// The built program run as a separate process: headless frames, the fallback
// without a display, and the error path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player_test_util.h"
#include "tests/common/doc_fixtures.h"

using playertest::Outcome;
using playertest::RunProgram;
using playertest::TempDir;

namespace {

// Width and height from a PNG's header; 0 when it is not one.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& file) {
  const std::string b = playertest::ReadAll(file);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
  };
  return {be(16), be(20)};
}

size_t CountFrames(const std::filesystem::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) n += e.path().extension() == ".png";
  return n;
}

TEST(Program, HeadlessWritesTheFramesAndSaysWhere) {
  TempDir dir;
  const auto out = dir.path() / "frames";
  Outcome o = RunProgram({"--headless", "--frames", "4", "--size", "48x32", "--out", out.string(), "--fast"}, dir.path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(CountFrames(out), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto file = out / ("frame_0000" + std::to_string(i) + ".png");
    EXPECT_EQ(PngSize(file), (std::pair<uint32_t, uint32_t>{48, 32})) << file;
  }
  EXPECT_NE(o.out.find(out.string()), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("4 frames of 48x32"), std::string::npos) << o.out;
}

TEST(Program, HeadlessAtTimerPaceAndWithAMonitorLayout) {
  TempDir dir;
  const auto out = dir.path() / "f";
  // Two monitors, one left of the origin: the frame is their bounding box.
  Outcome o = RunProgram({"--headless", "--frames", "2", "--out", out.string(), "--monitors", "40x30-40+0,64x32+0+0"},
                  dir.path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(CountFrames(out), 2u);
  EXPECT_EQ(PngSize(out / "frame_00001.png"), (std::pair<uint32_t, uint32_t>{104, 32}));
}

TEST(Program, WithoutADisplayItFallsBackToFramesInTheDefaultFolder) {
  TempDir dir;
  Outcome o = RunProgram({}, dir.path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
  EXPECT_EQ(CountFrames(dir.path() / "driftpane-frames"), 60u);
  EXPECT_EQ(PngSize(dir.path() / "driftpane-frames" / "frame_00059.png"), (std::pair<uint32_t, uint32_t>{1280, 720}));
  EXPECT_NE(o.out.find((dir.path() / "driftpane-frames").string()), std::string::npos) << o.out;
}

TEST(Program, SceneThatCannotBeOpenedPrintsTheErrorAndExitsOne) {
  TempDir dir;
  const auto out = dir.path() / "f";
  // Damaged documents: cut inside the root, a slide count that cannot be,
  // an unknown slide class, and bytes that are no document at all.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged = {
      {"cut.kwd", Bytes().Str(u"VRL v 4.0.0").Str(u"ZQ_SlideShow_Light").U8(1).Data()},
      {"count.kwd", Bytes().Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(0xFFFFFFFF).Data()},
      {"class.kwd", Bytes().Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(1).Header(u"ZQ_Slide", 6).Data()},
      {"noise.kwd", std::vector<uint8_t>(300, 0xFF)},
  };
  std::vector<std::string> scenes = {(dir.path() / "missing.kwd").string(), dir.path().string()};
  for (const auto& [name, bytes] : damaged) {
    playertest::WriteAll(dir.path() / name, std::string(bytes.begin(), bytes.end()));
    scenes.push_back((dir.path() / name).string());
  }
  for (const std::string& scene : scenes) {
    Outcome o = RunProgram({"--headless", "--frames", "2", "--size", "16x16", "--out", out.string(), "--fast", scene},
                    dir.path());
    EXPECT_EQ(o.status, 1) << scene;
    EXPECT_NE(o.err.find("Driftpane Manager: Cannot open file: Wrong file format.\n"), std::string::npos) << o.err;
    EXPECT_EQ(CountFrames(out), 0u);
  }
}

TEST(Program, MonitorLayoutTooLargeForFramesIsRefused) {
  TempDir dir;
  Outcome o = RunProgram({"--headless", "--frames", "1", "--out", (dir.path() / "f").string(), "--monitors",
                          "16000x100+0+0,16000x100+16000+0"},
                         dir.path());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("give --size"), std::string::npos) << o.err;
  EXPECT_EQ(CountFrames(dir.path() / "f"), 0u);
}

TEST(Program, ControlCommandsWithoutARunningPlayer) {
  TempDir dir;
  for (const char* c : {"--pause", "--resume", "--close"}) {
    Outcome o = RunProgram({c}, dir.path());
    EXPECT_EQ(o.status, 1) << c;
    EXPECT_NE(o.err.find("no player is running"), std::string::npos) << o.err;
  }
}

TEST(Program, BadCommandLineGivesUsageAndStatusTwo) {
  TempDir dir;
  Outcome o = RunProgram({"--headless", "--frames", "0"}, dir.path());
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("usage:"), std::string::npos) << o.err;
}

}  // namespace
