/*
 * Splits a time into local hour, minute and second, and reads the clock through a replaceable
 * function held in an atomic, so a swap and a read on different threads do not race. g_source is
 * never null.
 */
#include "platform/sys/local_time.h"

#include <atomic>
#include <ctime>

namespace sys {

namespace {
std::atomic<LocalTimeSource> g_source{&ReadLocalTime};
}  // namespace

bool LocalTimeAt(int64_t secondsSince1970, LocalTime& out) {
  const time_t t = static_cast<time_t>(secondsSince1970);
  // Refuses a value that a time_t narrower than 64 bits would cut.
  if (static_cast<int64_t>(t) != secondsSince1970) return false;
  tm parts{};
  if (!localtime_r(&t, &parts)) return false;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  // A leap second shows as the minute's last.
  out.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  return true;
}

bool ReadLocalTime(LocalTime& out) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return LocalTimeAt(static_cast<int64_t>(now.tv_sec), out);
}

LocalTimeSource SetLocalTimeSource(LocalTimeSource fn) { return g_source.exchange(fn ? fn : &ReadLocalTime); }

bool CurrentLocalTime(LocalTime& out) { return g_source.load(std::memory_order_relaxed)(out); }

}  // namespace sys
