/*
 * Checks the text form of a monitor arrangement, entries of WIDTHxHEIGHT with a signed x and y
 * joined by commas, and the rectangles derived from it. A layout is parsed into a list, which is
 * then compared with expected rectangles, written back as text, or handed to BoundingRect and
 * LargestMonitorSize. Rectangles are given as left, top, right and bottom, so the last two numbers
 * are sums and not sizes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/monitor.h"

using sys::Monitor;
using sys::MonitorList;
using sys::Rect;

TEST(MonitorLayout, AcceptedLayouts) {
  struct Case {
    const char* text;
    std::vector<Rect> rects;
  };
  // 800x600+10-20 runs from (10, -20) to 10 + 800 = 810 and -20 + 600 = 580. Leading zeros are
  // plain decimal: 0100x0050+007+0 ends at 107 and 50.
  const Case cases[] = {
      {"1920x1080+0+0", {{0, 0, 1920, 1080}}},
      {"1920x1080+0+0,1280x1024-1280+0", {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}},
      {"800x600+10-20", {{10, -20, 810, 580}}},
      {"1x1+0+0", {{0, 0, 1, 1}}},
      {"32767x32767-32767+32767", {{-32767, 32767, 0, 65534}}},
      {"640x480+0+0,640x480+0+0", {{0, 0, 640, 480}, {0, 0, 640, 480}}},  // mirrored
      {"0100x0050+007+0", {{7, 0, 107, 50}}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto list = sys::ParseMonitorLayout(c.text, &error);
    ASSERT_TRUE(list) << c.text << ": " << error;
    ASSERT_EQ(list->size(), c.rects.size()) << c.text;
    for (size_t i = 0; i < c.rects.size(); ++i) {
      EXPECT_EQ((*list)[i].rect, c.rects[i]) << c.text << " #" << i;
      // The first entry is the primary one, wherever it lies.
      EXPECT_EQ((*list)[i].primary, i == 0) << c.text;
    }
  }
}

TEST(MonitorLayout, RejectedLayouts) {
  // Sixty-five entries, well formed one by one, so only their number can be refused.
  std::string many;
  for (int i = 0; i < 65; ++i) many.append(i ? "," : "").append("10x10+0+0");
  const std::string cases[] = {
      "", ",", "1920x1080", "1920x1080+0", "1920x1080+0+0,", ",1920x1080+0+0", "1920x1080+0+0,,800x600+0+0",
      "0x1080+0+0", "1920x0+0+0", "1920X1080+0+0", "1920x1080 +0+0", " 1920x1080+0+0", "1920x1080+0+0 ",
      "-1920x1080+0+0", "1920x1080++0+0", "1920x1080+-0+0", "32768x1080+0+0", "1920x1080+32768+0",
      "1920x1080+0-32768", "1920x1080+0+0x", "axb+0+0", "1920x1080+0+0;800x600+0+0", "99999999999x1+0+0",
      "1920x1080+0+0\n", std::string("1920x1080+0+0\0", 14), many,
  };
  for (const std::string& c : cases) {
    std::string error;
    EXPECT_FALSE(sys::ParseMonitorLayout(c, &error)) << '"' << c << '"';
    EXPECT_FALSE(error.empty()) << '"' << c << '"';
  }
}

TEST(MonitorLayout, FormatRoundTrips) {
  const std::string text = "1920x1080+0+0,1280x1024-1280+0,800x600+1920-300";
  auto list = sys::ParseMonitorLayout(text);
  ASSERT_TRUE(list);
  EXPECT_EQ(sys::FormatMonitorLayout(*list), text);
}

TEST(Monitors, BoundingRectStartsAtAMonitorLeftOfTheOrigin) {
  auto list = sys::ParseMonitorLayout("1920x1080+0+0,1280x1024-1280+0");
  ASSERT_TRUE(list);
  const Rect box = sys::BoundingRect(*list);
  // The left edge is the smaller of 0 and -1280, the right edge the larger of 1920 and 0, hence
  // 3200 wide.
  EXPECT_EQ(box, (Rect{-1280, 0, 1920, 1080}));
  EXPECT_EQ(box.Width(), 3200);
  EXPECT_EQ(box.Height(), 1080);
}

TEST(Monitors, BoundingRectHoldsOnlyTheMonitors) {
  // A layout away from the origin gives no empty band up to (0, 0).
  auto list = sys::ParseMonitorLayout("800x600+100+50");
  ASSERT_TRUE(list);
  EXPECT_EQ(sys::BoundingRect(*list), (Rect{100, 50, 900, 650}));
  EXPECT_EQ(sys::BoundingRect({}), Rect{});
}

TEST(Monitors, LargestSizeTakesWidthAndHeightSeparately) {
  auto list = sys::ParseMonitorLayout("1920x1080+0+0,1280x1440+1920+0");
  ASSERT_TRUE(list);
  // 1920 comes from the first monitor and 1440 from the second; neither monitor has that size.
  EXPECT_EQ(sys::LargestMonitorSize(*list), (Rect{0, 0, 1920, 1440}));
  EXPECT_EQ(sys::LargestMonitorSize({}), Rect{});
}
