#pragma once
// The computer's local time of day, as the clock objects show it. Objects
// read it through the current source, which tests replace to fix the time
// or make the reading fail, for objects read from a document as well.
#include <cstdint>

namespace sys {

struct LocalTime {
  int hour = 0;  // 0 .. 23
  int minute = 0;
  int second = 0;
};

// The time of day of the wall clock in the local time zone; false when the
// clock or the conversion fails.
bool ReadLocalTime(LocalTime& out);
// The same for a time in seconds since 1970.
bool LocalTimeAt(int64_t secondsSince1970, LocalTime& out);

using LocalTimeSource = bool (*)(LocalTime& out);
// Makes fn the source (ReadLocalTime for null) and returns the previous one.
LocalTimeSource SetLocalTimeSource(LocalTimeSource fn);
// Reads through the current source.
bool CurrentLocalTime(LocalTime& out);

}  // namespace sys
