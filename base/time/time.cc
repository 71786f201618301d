/*
 * Reads the system clocks and converts Time to and from Unix seconds and calendar fields. Time
 * values are shifted by kTimeTToMicrosecondsOffset, while TimeTicks keeps the plain monotonic
 * reading.
 */
#include "base/time/time.h"

namespace base {

Time Time::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time(static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 + kTimeTToMicrosecondsOffset);
}

Time Time::FromTimeT(time_t tt) {
  // Without this branch 0 would become UnixEpoch(), which is not null.
  if (tt == 0)
    return Time();
  return Time(static_cast<int64_t>(tt) * 1000000 + kTimeTToMicrosecondsOffset);
}

time_t Time::ToTimeT() const {
  // Without this check null would yield a large negative count, that of the year 1601.
  if (is_null())
    return 0;
  return static_cast<time_t>((us_ - kTimeTToMicrosecondsOffset) / 1000000);
}

void Time::Explode(bool is_local, Exploded* exploded) const {
  // Floor division, so that times before 1970 keep a non-negative millisecond.
  int64_t unix_us = us_ - kTimeTToMicrosecondsOffset;
  int64_t seconds = unix_us / 1000000;
  int64_t micro = unix_us % 1000000;
  // For -1000 us, division gives 0 and the remainder is -1000; borrowing a second makes them -1
  // and 999000, so the millisecond is 999.
  if (micro < 0) {
    micro += 1000000;
    --seconds;
  }
  time_t tt = static_cast<time_t>(seconds);
  struct tm parts;
  if (is_local)
    localtime_r(&tt, &parts);
  else
    gmtime_r(&tt, &parts);
  // struct tm counts years from 1900 and months from 0.
  exploded->year = parts.tm_year + 1900;
  exploded->month = parts.tm_mon + 1;
  exploded->day_of_week = parts.tm_wday;
  exploded->day_of_month = parts.tm_mday;
  exploded->hour = parts.tm_hour;
  exploded->minute = parts.tm_min;
  exploded->second = parts.tm_sec;
  exploded->millisecond = static_cast<int>(micro / 1000);
}

TimeTicks TimeTicks::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return TimeTicks(static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
}

}  // namespace base
