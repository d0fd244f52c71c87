/*
 * Checks how the stored settings are read, clamped, cached and written back, and how the sleep
 * setting becomes a frame interval. The settings tests point a PlayerSettings at a registry-style
 * text file in a temporary directory. An object keeps the values it has read, so what is really in
 * the file is checked through a second object or the raw text.
 */
#include <gtest/gtest.h>

#include "player/settings.h"
#include "player_test_util.h"

using player::FrameTimerInterval;
using player::PlayerSettings;
using playertest::TempDir;

namespace {

// Puts the value lines under the key the settings are read from. Each line in values has to bring
// its own newline.
std::string SettingsText(const std::string& values) {
  return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n" + values;
}

// The four steps fit 5 x (n + 1) x (n + 2): 2 gives 5 x 3 x 4 = 60. Clamping first also keeps the
// INT64 limits from overflowing such a sum.
TEST(FrameTimer, IntervalFollowsSleepTimeAndClamps) {
  struct Case {
    int64_t sleepTime;
    int64_t ms;
  } cases[] = {
      {0, 10}, {1, 30}, {2, 60}, {3, 100},
      // out of range: clamped to 0..3 before the formula
      {4, 100}, {1000, 100}, {-1, 10}, {INT64_MIN, 10}, {INT64_MAX, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameTimerInterval(c.sleepTime).count(), c.ms) << c.sleepTime;
}

TEST(PlayerSettings, FreshProfileGivesDefaults) {
  TempDir dir;
  PlayerSettings s(dir.path() / "settings.reg");
  EXPECT_EQ(s.SleepTime(), 1);
  EXPECT_EQ(s.Mute(), 1);
  EXPECT_EQ(s.IconSmoothing(), 0);
  EXPECT_EQ(s.PicPos(), 2);
  EXPECT_EQ(s.SoundVolume(), 100);
  EXPECT_EQ(s.ReadShowDialog(), 1u);
  // Reading writes nothing.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.reg"));
}

// A stored DWORD counts as unsigned, so ffffffff clamps to the top (SleepTime 3) and not to 0.
// Volume fa is 250 and becomes 100, 28 is 40. Values left out take their defaults. The quotes
// around Icon smoothing are part of the value's name, hence the doubled escaping.
TEST(PlayerSettings, StoredValuesAreClampedWhenRead) {
  struct Case {
    std::string values;
    int32_t sleep, mute, smooth, pic, volume;
  } cases[] = {
      {"\"SleepTime\"=dword:00000002\n\"PicPos\"=dword:00000000\n\"SoundVolume\"=dword:00000028\n"
       "\"Mute\"=dword:00000000\n\"\\\"Icon smoothing\\\"\"=dword:00000001\n",
       2, 0, 1, 0, 40},
      {"\"SleepTime\"=dword:00000003\n", 3, 1, 0, 2, 100},
      {"\"SleepTime\"=dword:00000007\n\"PicPos\"=dword:00000009\n\"SoundVolume\"=dword:000000fa\n"
       "\"Mute\"=dword:00000005\n\"\\\"Icon smoothing\\\"\"=dword:00000002\n",
       3, 1, 1, 2, 100},
      {"\"SleepTime\"=dword:ffffffff\n\"PicPos\"=dword:ffffffff\n\"SoundVolume\"=dword:80000000\n", 3, 1, 0, 2, 100},
      // another type than DWORD counts as missing
      {"\"SleepTime\"=\"2\"\n", 1, 1, 0, 2, 100},
  };
  for (const Case& c : cases) {
    TempDir dir;
    playertest::WriteAll(dir.path() / "s.reg", SettingsText(c.values));
    PlayerSettings s(dir.path() / "s.reg");
    EXPECT_EQ(s.SleepTime(), c.sleep) << c.values;
    EXPECT_EQ(s.Mute(), c.mute) << c.values;
    EXPECT_EQ(s.IconSmoothing(), c.smooth) << c.values;
    EXPECT_EQ(s.PicPos(), c.pic) << c.values;
    EXPECT_EQ(s.SoundVolume(), c.volume) << c.values;
  }
}

TEST(PlayerSettings, ReadOnceThenCached) {
  TempDir dir;
  const auto file = dir.path() / "s.reg";
  playertest::WriteAll(file, SettingsText("\"SleepTime\"=dword:00000002\n"));
  PlayerSettings s(file);
  EXPECT_EQ(s.SleepTime(), 2);
  playertest::WriteAll(file, SettingsText("\"SleepTime\"=dword:00000000\n"));
  EXPECT_EQ(s.SleepTime(), 2);  // changes from outside are not seen while running
}

TEST(PlayerSettings, WritersUpdateCacheAndFileClamped) {
  TempDir dir;
  const auto file = dir.path() / "s.reg";
  {
    PlayerSettings s(file);
    // The setters take signed numbers, so here -5 clamps to 0, unlike a stored ffffffff; 7 becomes
    // 2 and 9 becomes 1.
    s.SetSleepTime(2);
    s.SetPicPos(7);
    s.SetSoundVolume(-5);
    s.SetMute(9);
    s.WriteShowDialog(0);
    EXPECT_EQ(s.SleepTime(), 2);
    EXPECT_EQ(s.PicPos(), 2);
    EXPECT_EQ(s.SoundVolume(), 0);
    EXPECT_EQ(s.Mute(), 1);
  }
  // A new object has an empty cache, so these values can only come from the file, which holds them
  // already clamped.
  PlayerSettings again(file);
  EXPECT_EQ(again.SleepTime(), 2);
  EXPECT_EQ(again.PicPos(), 2);
  EXPECT_EQ(again.SoundVolume(), 0);
  EXPECT_EQ(again.Mute(), 1);
  EXPECT_EQ(again.ReadShowDialog(), 0u);
  // The raw text pins the stored form: eight hex digits, under names that files already on disk
  // use.
  const std::string text = playertest::ReadAll(file);
  EXPECT_NE(text.find("\"SleepTime\"=dword:00000002"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Show dialog\"=dword:00000000"), std::string::npos) << text;
}

}  // namespace
