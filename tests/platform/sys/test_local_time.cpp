// The local time of day: a time converted in the zone TZ names, the wall
// clock read as the conversion of the current second, a time out of range
// refused, and the source a test puts in place returned when replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/sys/local_time.h"

namespace {

// TZ as given for the test's life, then as it was.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

bool Same(const sys::LocalTime& a, const sys::LocalTime& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

TEST(LocalTime, ATimeIsConvertedInTheLocalZone) {
  // 1,700,000,000 s is 2023-11-14 22:13:20 UTC.
  const struct {
    const char* zone;
    sys::LocalTime time;
  } cases[] = {
      {"UTC0", {22, 13, 20}},
      {"EST5", {17, 13, 20}},
      {"<+0530>-5:30", {3, 43, 20}},
  };
  for (const auto& c : cases) {
    ScopedZone zone(c.zone);
    sys::LocalTime t{-1, -1, -1};
    ASSERT_TRUE(sys::LocalTimeAt(1700000000, t)) << c.zone;
    EXPECT_TRUE(Same(t, c.time)) << c.zone << ": " << t.hour << ":" << t.minute << ":" << t.second;
  }
  ScopedZone zone("UTC0");
  sys::LocalTime t;
  EXPECT_FALSE(sys::LocalTimeAt(INT64_MAX, t)) << "a year beyond the conversion's range";
}

TEST(LocalTime, TheWallClockIsTheCurrentSecondConverted) {
  ScopedZone zone("UTC0");
  const int64_t before = int64_t(std::time(nullptr));
  sys::LocalTime now;
  ASSERT_TRUE(sys::ReadLocalTime(now));
  const int64_t after = int64_t(std::time(nullptr));
  sys::LocalTime first, last;
  ASSERT_TRUE(sys::LocalTimeAt(before, first));
  ASSERT_TRUE(sys::LocalTimeAt(after, last));
  EXPECT_TRUE(Same(now, first) || Same(now, last));
}

bool Noon(sys::LocalTime& out) {
  out = {12, 0, 0};
  return true;
}
bool Broken(sys::LocalTime&) { return false; }

TEST(LocalTime, ASourceReplacesTheClockUntilTheNextOne) {
  const sys::LocalTimeSource original = sys::SetLocalTimeSource(&Noon);
  sys::LocalTime t;
  ASSERT_TRUE(sys::CurrentLocalTime(t));
  EXPECT_TRUE(Same(t, {12, 0, 0}));
  EXPECT_EQ(sys::SetLocalTimeSource(&Broken), &Noon);
  EXPECT_FALSE(sys::CurrentLocalTime(t));
  EXPECT_EQ(sys::SetLocalTimeSource(nullptr), &Broken);
  EXPECT_EQ(sys::SetLocalTimeSource(original), &sys::ReadLocalTime) << "null is the wall clock";
}

}  // namespace
