// The built program run as a separate process: headless frames, the fallback
// without a display, the help, and the error paths.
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
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of the name IHDR,
  // then 4 each for width and height.
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  // PNG numbers are big-endian. The cast to uint8_t comes first because char may be signed, and a
  // byte of 0x80 or more would otherwise spread ones into the higher bits.
  auto be = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
  };
  return {be(16), be(20)};
}

size_t CountFrames(const std::filesystem::path& dir) {
  size_t n = 0;
  // With the error code a folder that does not exist counts as 0 instead of throwing, which the
  // test of a refused layout relies on. Any .png is counted, whatever its name.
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
    // Frame numbers have five digits, so the fixed four zeros work for a single-digit i.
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
  // The first monitor spans x from -40 to 0 and the second from 0 to 64, which makes 104. The
  // height is the larger of 30 and 32.
  EXPECT_EQ(PngSize(out / "frame_00001.png"), (std::pair<uint32_t, uint32_t>{104, 32}));
}

TEST(Program, WithoutADisplayItFallsBackToFramesInTheDefaultFolder) {
  TempDir dir;
  // Small frames on the fastest timer keep the fallback's 60 frames cheap.
  std::filesystem::create_directories(dir.path() / "config" / "driftpane");
  playertest::WriteAll(dir.path() / "config" / "driftpane" / "settings.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"SleepTime\"=dword:00000000\n");
  // Unlike the desktop tests, this call names no X server, and it does not ask for headless
  // either: the program has to choose frames by itself.
  Outcome o = RunProgram({"--monitors", "32x18+0+0"}, dir.path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
  EXPECT_EQ(CountFrames(dir.path() / "driftpane-frames"), 60u);
  // Numbering starts at 0, so the last of 60 frames is 59.
  EXPECT_EQ(PngSize(dir.path() / "driftpane-frames" / "frame_00059.png"), (std::pair<uint32_t, uint32_t>{32, 18}));
  EXPECT_NE(o.out.find("wrote 60 frames of 32x18 to " + (dir.path() / "driftpane-frames").string()), std::string::npos)
      << o.out;
}

TEST(Program, EachSceneFileErrorSaysWhichFileAndWhy) {
  TempDir dir;
  // The output lies two levels deep, so the check for "f" below also notices a parent folder made
  // too early.
  const auto out = dir.path() / "f" / "frames";
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;
  };
  // The offsets fit strings of four bytes plus two per character: 4 + 22 for the version text and
  // 4 + 36 for the class name reach 66, where a single byte is too short for the class version.
  // With four bytes each for that version and the count, the impossible count ends at 74. In the
  // escape case, ESC, BEL and the accented letter each become a question mark.
  const std::vector<Case> cases = {
      {"cut.kwd", Bytes().Str(u"VRL v 4.0.0").Str(u"ZQ_SlideShow_Light").U8(1).Data(), "damaged at byte 66"},
      {"count.kwd", Bytes().Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(0xFFFFFFFF).Data(),
       "damaged at byte 74"},
      {"class.kwd", Bytes().Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(1).Header(u"ZQ_Slide", 6).Data(),
       "unknown class ZQ_Slide"},
      // Text from the document reaches the terminal without its control characters.
      {"escape.kwd",
       Bytes().Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(1).Header(u"ZQ_\x1b]0;x\x07\u00e9", 6).Data(),
       "unknown class ZQ_?]0;x??\n"},
      {"noise.kwd", std::vector<uint8_t>(300, 0xFF), "not a scene document"},
      {"text.kwd", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}, "not a scene document"},
      {"empty.kwd", {}, "empty, not a scene document"},
      {"old.kwd", Bytes().Str(u"VRL v 3.0.0").Header(u"ZQ_SlideShow_Light", 1).Data(),
       "a scene document of another version (\"VRL v 3.0.0\""},
  };
  // These two need no content: missing.kwd is never written, and the other path is the test's own
  // folder.
  std::vector<std::pair<std::string, std::string>> scenes = {
      {(dir.path() / "missing.kwd").string(), "not found"},
      {dir.path().string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    playertest::WriteAll(dir.path() / c.name, std::string(c.bytes.begin(), c.bytes.end()));
    scenes.emplace_back((dir.path() / c.name).string(), c.reason);
  }
  {
    // Sparse: larger than a scene file may be without taking the disk.
    const auto big = dir.path() / "big.kwd";
    playertest::WriteAll(big, "x");
    // 268435457 bytes, one more than 256 MiB, of which just the first byte was written.
    std::filesystem::resize_file(big, (uintmax_t(256) << 20) + 1);
    scenes.emplace_back(big.string(), "too large");
  }
  for (const auto& [scene, reason] : scenes) {
    Outcome o = RunProgram({"--headless", "--frames", "2", "--size", "16x16", "--out", out.string(), "--fast", scene},
                           dir.path());
    EXPECT_EQ(o.status, 1) << scene;
    // The reason is matched as the beginning of the message's last part, since some cases give
    // only its start, such as the old version's open parenthesis.
    EXPECT_NE(o.err.find("driftpane: cannot open " + scene + ": " + reason), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Driftpane Manager: Cannot open file: Wrong file format.\n"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "f")) << "no folder is left without frames: " << scene;
  }
}

// The file is checked before anything is made or said: headless and in the
// fallback without a display, a file that cannot be opened gives its two
// lines and nothing else, and no frames folder.
TEST(Program, ASceneFileThatCannotBeOpenedGivesItsErrorAndNothingElse) {
  TempDir dir;
  const auto out = dir.path() / "f" / "frames";
  // These reasons are compared in full, unlike the beginnings used in the test above.
  for (const auto& [name, reason] : playertest::UnopenableSceneFiles(dir.path())) {
    const std::string scene = (dir.path() / name).string();
    for (bool headless : {true, false}) {
      std::vector<std::string> args = {scene};
      // Without these arguments the same file takes the fallback route, as no display is given.
      // Both routes must fail alike.
      if (headless) args = {"--headless", "--frames", "2", "--out", out.string(), scene};
      Outcome o = RunProgram(args, dir.path());
      EXPECT_EQ(o.status, 1) << scene;
      // Equality, not a search, proves that nothing else was said, such as the notice about the
      // missing display.
      EXPECT_EQ(playertest::ProgramLines(o.err), "driftpane: cannot open " + scene + ": " + reason +
                           "\nDriftpane Manager: Cannot open file: Wrong file format.\n");
      EXPECT_EQ(o.out, "");
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "f")) << scene;
      // The fallback would use this default folder, the headless run the one under "f"; neither
      // may appear in either round.
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "driftpane-frames")) << scene;
    }
  }
}

// A run's folder holds its own frames: those of an earlier run (files and
// links named frame_NNNNN.png) go first, and the last line says so; other
// files stay.
TEST(Program, ARunRemovesTheFramesOfAnEarlierRunFirst) {
  TempDir dir;
  const auto out = dir.path() / "frames";
  // The list ends in --frames so that run can append just the count.
  const std::vector<std::string> args = {"--headless", "--size", "16x16", "--out", out.string(), "--fast", "--frames"};
  auto run = [&](const char* frames) {
    std::vector<std::string> a = args;
    a.push_back(frames);
    return RunProgram(a, dir.path());
  };
  ASSERT_EQ(run("5").status, 0);
  // Near misses of the frame name: one digit too few or more, an added suffix, and a letter among
  // the digits. A looser match would delete a user's file.
  const char* kept[] = {"notes.txt", "frame_1.png", "frame_00001.png.bak", "frame_0000x.png"};
  for (const char* k : kept) playertest::WriteAll(out / k, "kept");
  playertest::WriteAll(dir.path() / "elsewhere.png", "not a frame");
  // A link with a frame's name counts as an earlier frame, so the total is 5 + 1 = 6. The link
  // goes, but the file it points to must survive.
  std::filesystem::create_symlink(dir.path() / "elsewhere.png", out / "frame_00009.png");
  Outcome o = run("3");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("wrote 3 frames of 16x16 to " + out.string() +
                       " (frame_00000.png to frame_00002.png; the 6 frames of an earlier run there were removed)\n"),
            std::string::npos)
      << o.out;
  // The kept .png files are frame_1.png and frame_0000x.png; the name ending in .bak has another
  // extension and is not counted.
  EXPECT_EQ(CountFrames(out), 3u + 2u) << "three frames and the two kept .png files";
  for (const char* k : kept) EXPECT_EQ(playertest::ReadAll(out / k), "kept") << k;
  EXPECT_EQ(playertest::ReadAll(dir.path() / "elsewhere.png"), "not a frame");
  // The first run wrote numbers 0 to 4 and the second 0 to 2, so number 3 would still be here if
  // old frames were merely overwritten.
  EXPECT_FALSE(std::filesystem::exists(out / "frame_00003.png"));
  // The third run finds the second run's three frames; the near misses are again left out of the
  // count.
  o = run("1");
  EXPECT_NE(o.out.find("(frame_00000.png to frame_00000.png; the 3 frames of an earlier run there were removed)"),
            std::string::npos)
      << o.out;
}

// The reason names the part of the path that failed; the path is said once.
TEST(Program, AFramesFolderThatCannotBeMadeIsNamedOnce) {
  TempDir dir;
  // A regular file stands where a parent folder is needed, so making "frames" below it cannot
  // succeed.
  playertest::WriteAll(dir.path() / "file", "x");
  Outcome o = RunProgram({"--headless", "--frames", "1", "--out", (dir.path() / "file" / "frames").string()}, dir.path());
  EXPECT_EQ(o.status, 1);
  // The message names "file", the part that is in the way, and not the full path that was asked
  // for.
  EXPECT_EQ(playertest::ProgramLines(o.err), "driftpane: cannot make the folder for the frames: " + (dir.path() / "file").string() +
                       " is not a directory\n");
}

TEST(Program, AMissingModuleIsSaidOnceWithTheFolderLookedIn) {
  TempDir dir;
  const auto empty = dir.path() / "modules";
  std::filesystem::create_directories(empty);
  // Points the module search at an empty folder for the length of this test.
  testsupport::EnvGuard modules("DRIFTPANE_MODULE_DIR", empty.string());
  Outcome o = RunProgram({"--headless", "--frames", "3", "--size", "32x18", "--out", (dir.path() / "f").string(), "--fast"},
                         dir.path());
  // A module that is not found is no reason to stop: the frames are still written and the status
  // stays 0.
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string said = "driftpane: common_res.dll is not in " + empty.string();
  const size_t at = o.err.find(said);
  ASSERT_NE(at, std::string::npos) << o.err;
  EXPECT_NE(o.err.find("will not draw", at), std::string::npos) << o.err;
  // The search goes on after the first message, so a repeat for each of the three frames would be
  // found.
  EXPECT_EQ(o.err.find("common_res.dll", at + said.size()), std::string::npos) << "once: " << o.err;
}

TEST(Program, HelpShowsEverySection) {
  TempDir dir;
  // The home folder matters here too: the help must show the settings path really in use as well
  // as the usual one.
  Outcome o = RunProgram({"--help"}, dir.path());
  EXPECT_EQ(o.status, 0);
  // A line break before a heading makes sure it starts a line and is not just a word inside other
  // text.
  for (const std::string& part :
       {std::string("usage: driftpane"), std::string("\nPlaying\n"), std::string("\nControl commands"),
        std::string("\nHeadless frames\n"), std::string("\nRenderer threads"), std::string("LP_NUM_THREADS=N"),
        std::string("\nScene files\n"), std::string("\nSettings\n"),
        (dir.path() / "config" / "driftpane" / "settings.reg").string(), std::string("~/.config/driftpane/settings.reg"),
        std::string("--frames N"), std::string("--size WxH"), std::string("--out DIR"), std::string("--fast"),
        std::string("--monitors LAYOUT"), std::string("--window"), std::string("--pause"), std::string("--close"),
        std::string("--settings"),
        std::string("SleepTime"), std::string("PicPos"), std::string("SoundVolume"), std::string("Icon smoothing"),
        std::string("Show dialog"), std::string("driftpane-frames"), std::string("tray icon's menu"),
        std::string("\nEnvironment\n"), std::string("DRIFTPANE_SOUND_DEBUG")})
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
  // Nothing it says is a thing of the past.
  for (const char* old : {"yet)", "not built", "no sound is played"})
    EXPECT_EQ(o.out.find(old), std::string::npos) << old << "\n" << o.out;
}

TEST(Program, MonitorLayoutTooLargeForFramesIsRefused) {
  TempDir dir;
  // Side by side the two monitors make a box of 32000 x 100, too large for a frame, so the user is
  // told to choose a size.
  Outcome o = RunProgram({"--headless", "--frames", "1", "--out", (dir.path() / "f").string(), "--monitors",
                          "16000x100+0+0,16000x100+16000+0"},
                         dir.path());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("give --size"), std::string::npos) << o.err;
  EXPECT_EQ(CountFrames(dir.path() / "f"), 0u);
}

TEST(Program, ControlCommandsWithoutARunningPlayer) {
  TempDir dir;
  for (const char* c : {"--pause", "--resume", "--close", "--settings"}) {
    Outcome o = RunProgram({c}, dir.path());
    // The command itself is valid but finds nobody to receive it, so the status is 1 and not the 2
    // of a bad command line.
    EXPECT_EQ(o.status, 1) << c;
    EXPECT_NE(o.err.find("no player is running"), std::string::npos) << o.err;
  }
}

TEST(Program, BadCommandLineGivesTheErrorAPointerToHelpAndStatusTwo) {
  TempDir dir;
  // 0 lies just below the accepted range of 1 to 1000000.
  Outcome o = RunProgram({"--headless", "--frames", "0"}, dir.path());
  // Status 2 marks a wrong command line, apart from the 1 of a run that failed.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "driftpane: --frames wants a count from 1 to 1000000 (see driftpane --help)\n");
  EXPECT_TRUE(o.out.empty()) << o.out;
}

}  // namespace
