/*
 * Checks how argument lists turn into a CommandLine or a refusal. The tests hand their lists to
 * ParseCommandLine through one small helper, and an empty optional means the list was refused.
 * Accepted lists are checked by the fields they set, and those in the table of refusals must also
 * leave an error text. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/command_line.h"

using player::CommandLine;
using player::ParseCommandLine;
using player::RunMode;

namespace {

// Takes the vector by value so that a test can write a braced list in the call. The list holds the
// arguments alone, without the program name.
std::optional<CommandLine> Parse(std::vector<std::string_view> args, std::string* error = nullptr) {
  return ParseCommandLine(args, error);
}

TEST(CommandLine, ModesAndDelay) {
  struct Case {
    std::vector<std::string_view> args;
    RunMode mode;
    bool delay;
  } cases[] = {
      {{}, RunMode::Desktop, false},
      {{"-d"}, RunMode::Desktop, true},
      {{"--window"}, RunMode::Desktop, false},
      {{"scene.kwd"}, RunMode::Desktop, false},
      {{"--pause"}, RunMode::Control, false},
      {{"--resume"}, RunMode::Control, false},
      {{"--close"}, RunMode::Control, false},
      {{"--settings"}, RunMode::Control, false},
      {{"--headless"}, RunMode::Headless, false},
      {{"--version"}, RunMode::Version, false},
      {{"--headless", "--help"}, RunMode::Help, false},
  };
  for (const Case& c : cases) {
    auto cl = Parse(c.args);
    // The first row has no arguments, so the message must not read args[0] there.
    ASSERT_TRUE(cl) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(cl->mode, c.mode);
    EXPECT_EQ(cl->delay, c.delay);
  }
  // Dereferenced unchecked: the loop above has already asserted that these four lists parse.
  EXPECT_EQ(Parse({"--pause"})->control, sys::ControlCommand::Pause);
  EXPECT_EQ(Parse({"--resume"})->control, sys::ControlCommand::Resume);
  EXPECT_EQ(Parse({"--close"})->control, sys::ControlCommand::Close);
  EXPECT_EQ(Parse({"--settings"})->control, sys::ControlCommand::Settings);
  EXPECT_FALSE(Parse({"--settings", "--close"}));
  EXPECT_FALSE(Parse({"--settings", "a.kwd"}));
  EXPECT_FALSE(Parse({"--settings=1"}));
}

TEST(CommandLine, HeadlessOptions) {
  // Mixes both spellings of a value, "--frames 12" as two arguments and "--size=640x360" as one.
  auto cl = Parse({"--headless", "--frames", "12", "--size=640x360", "--out", "/tmp/x", "--fast", "--monitors",
                   "1280x1024-1280+0,1920x1080+0+0", "a.kwd"});
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->mode, RunMode::Headless);
  EXPECT_EQ(cl->frames, 12u);
  ASSERT_TRUE(cl->size);
  EXPECT_EQ(cl->size->first, 640u);
  EXPECT_EQ(cl->size->second, 360u);
  EXPECT_EQ(cl->out, "/tmp/x");
  EXPECT_TRUE(cl->fast);
  ASSERT_TRUE(cl->monitors);
  ASSERT_EQ(cl->monitors->size(), 2u);
  // The minus sign belongs to the offset: 1280x1024 at left -1280, top 0 gives right -1280 + 1280
  // = 0 and bottom 1024.
  EXPECT_EQ((*cl->monitors)[0].rect, (sys::Rect{-1280, 0, 0, 1024}));
  EXPECT_EQ(cl->scene, std::filesystem::path("a.kwd"));

  auto defaults = Parse({"--headless"});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->frames, player::kDefaultHeadlessFrames);
  EXPECT_FALSE(defaults->size);
  EXPECT_EQ(defaults->out, std::filesystem::path(player::kDefaultFramesDir));
  EXPECT_FALSE(defaults->fast);
  EXPECT_FALSE(defaults->scene);
}

TEST(CommandLine, Refused) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"-d "},                          // only exactly -d delays; anything else is not understood
      {"-D"},
      {"-d", "--window"},
      {"--pause", "--resume"},
      {"--pause", "x.kwd"},
      {"--frames", "3"},                // headless options without --headless
      {"--fast"},
      {"--headless", "--window"},
      {"--headless", "--frames"},       // value missing
      {"--headless", "--frames", "0"},
      {"--headless", "--frames", "-3"},
      {"--headless", "--frames", "12x"},
      {"--headless", "--frames", "99999999999"},
      {"--headless", "--size", "640"},
      {"--headless", "--size", "0x10"},
      {"--headless", "--size", "20000x10"},
      {"--headless", "--size", "64x48x2"},
      {"--headless", "--out", ""},
      {"--headless", "--monitors", "1920x1080"},
      {"--headless", "--fast=1"},
      {"a.kwd", "b.kwd"},
      {"--bogus"},
  };
  for (const auto& args : cases) {
    // Fresh for each row, so a message left by an earlier refusal cannot satisfy the check below.
    std::string error;
    EXPECT_FALSE(Parse(args, &error)) << args[0] << (args.size() > 1 ? " " : "") << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
