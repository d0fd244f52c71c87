/*
 * Checks the keys by which resources are named: a key is either a number or a string, and the two
 * kinds do not match each other even when they look alike. Parsing turns text into one kind or
 * refuses it, and ordering has to agree with matching about ASCII case.
 */
#include <gtest/gtest.h>

#include "platform/res/res_name.h"

namespace {

using res::ResName;

TEST(ResName, MatchesIdsExactlyAndStringsWithoutCase) {
  EXPECT_TRUE(ResName(10).Matches(ResName(10)));
  EXPECT_FALSE(ResName(10).Matches(ResName(11)));
  EXPECT_TRUE(ResName(u"dzq").Matches(ResName(u"DZQ")));
  EXPECT_FALSE(ResName(u"DZQ").Matches(ResName(u"DZQ ")));
  EXPECT_FALSE(ResName(u"10").Matches(ResName(10)));
  // Only ASCII letters fold; other characters compare as they are.
  EXPECT_FALSE(ResName(u"\u00e9").Matches(ResName(u"\u00c9")));
  EXPECT_TRUE(ResName(u"a_1").Matches(ResName(u"A_1")));
}

TEST(ResName, OrdersStringsBeforeIds) {
  EXPECT_TRUE(ResName(u"ZZZ") < ResName(1));
  EXPECT_FALSE(ResName(1) < ResName(u"A"));
  EXPECT_TRUE(ResName(1) < ResName(2));
  EXPECT_TRUE(ResName(u"abc") < ResName(u"ABD"));
  // Neither spelling is less than the other, so a sorted container takes them for one key, just as
  // Matches does.
  EXPECT_FALSE(ResName(u"abc") < ResName(u"ABC"));
  EXPECT_FALSE(ResName(u"ABC") < ResName(u"abc"));
}

TEST(ResName, ParsesBuildTimeSpellings) {
  // Ids run from 1 to 65535: 0 and 65536 are refused instead of wrapping, and so is a number too
  // long for 64 bits.
  struct Case {
    const char* text;
    bool ok;
    bool is_id;
    uint16_t id;
    const char16_t* name;
  } cases[] = {
      {"RCDATA", true, true, 10, nullptr}, {"RT_RCDATA", true, true, 10, nullptr},
      {"10", true, true, 10, nullptr},     {"65535", true, true, 65535, nullptr},
      {"DZQ", true, false, 0, u"DZQ"},     {"dzq_2", true, false, 0, u"dzq_2"},
      {"0", false, false, 0, nullptr},     {"65536", false, false, 0, nullptr},
      {"", false, false, 0, nullptr},      {"D Z", false, false, 0, nullptr},
      {"-1", false, false, 0, nullptr},    {"99999999999999999999", false, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ResName::Parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok);
    // A refused text leaves the optional empty, so it must not be dereferenced below.
    if (!c.ok) continue;
    EXPECT_EQ(parsed->IsId(), c.is_id);
    if (c.is_id) EXPECT_EQ(parsed->Id(), c.id);
    else EXPECT_EQ(parsed->Name(), c.name);
  }
}

}  // namespace
