/*
 * Converts calendar fields to and from seconds since the Unix epoch, in UTC, with milliseconds as
 * a separate field.
 */
#include <sys/time.h>

#include <cmath>

#include "include/internal/cef_types_wrappers.h"

void CefTime::SetTimeT(time_t r) {
  struct tm t;
  gmtime_r(&r, &t);
  year = t.tm_year + 1900;
  month = t.tm_mon + 1;
  day_of_week = t.tm_wday;
  day_of_month = t.tm_mday;
  hour = t.tm_hour;
  minute = t.tm_min;
  second = t.tm_sec;
  millisecond = 0;
}

time_t CefTime::GetTimeT() const {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day_of_month;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

void CefTime::SetDoubleT(double seconds) {
  // Rounding down rather than towards zero keeps milliseconds non-negative: -0.25 becomes second
  // -1 plus 750 ms.
  double whole = std::floor(seconds);
  SetTimeT(static_cast<time_t>(whole));
  millisecond = static_cast<int>(std::lround((seconds - whole) * 1000));
  // Rounding can reach a full second: 1.9996 gives 1000 ms. Setting the next second also resets
  // the milliseconds to 0.
  if (millisecond == 1000) {
    SetTimeT(static_cast<time_t>(whole) + 1);
  }
}

double CefTime::GetDoubleT() const {
  return static_cast<double>(GetTimeT()) + millisecond / 1000.0;
}

void CefTime::Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  SetDoubleT(tv.tv_sec + tv.tv_usec / 1e6);
}
