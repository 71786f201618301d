// Wall-clock time (Time, microseconds since 1601-01-01 00:00 UTC internally), monotonic time (TimeTicks,
// microseconds of CLOCK_MONOTONIC) and the span between two of either (TimeDelta).
#ifndef BASE_TIME_TIME_H_
#define BASE_TIME_TIME_H_

#include <time.h>

#include <cstdint>

namespace base {

// A signed span held as whole microseconds. The factories scale up to that unit and the In...()
// readers scale back down, so spans built from different units add and compare directly.
class TimeDelta {
 public:
  constexpr TimeDelta() = default;

  // The product is formed in 64-bit signed arithmetic without an overflow check, so the argument
  // must stay within about 106 million days either way.
  static constexpr TimeDelta FromDays(int64_t days) { return TimeDelta(days * 86400 * 1000000); }
  static constexpr TimeDelta FromHours(int64_t hours) { return TimeDelta(hours * 3600 * 1000000); }
  static constexpr TimeDelta FromMinutes(int64_t minutes) { return TimeDelta(minutes * 60 * 1000000); }
  static constexpr TimeDelta FromSeconds(int64_t seconds) { return TimeDelta(seconds * 1000000); }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * 1000); }
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }

  // Integer division drops the fraction toward zero: 1500000 us gives 1 and -1500000 us gives -1.
  // Use InSecondsF() to keep the fraction.
  constexpr int64_t InSeconds() const { return delta_ / 1000000; }
  constexpr double InSecondsF() const { return static_cast<double>(delta_) / 1000000; }
  constexpr int64_t InMilliseconds() const { return delta_ / 1000; }
  constexpr int64_t InMicroseconds() const { return delta_; }

  constexpr TimeDelta operator+(TimeDelta other) const { return TimeDelta(delta_ + other.delta_); }
  constexpr TimeDelta operator-(TimeDelta other) const { return TimeDelta(delta_ - other.delta_); }
  constexpr TimeDelta operator-() const { return TimeDelta(-delta_); }
  constexpr bool operator==(TimeDelta other) const { return delta_ == other.delta_; }
  constexpr bool operator!=(TimeDelta other) const { return delta_ != other.delta_; }
  constexpr bool operator<(TimeDelta other) const { return delta_ < other.delta_; }
  constexpr bool operator<=(TimeDelta other) const { return delta_ <= other.delta_; }
  constexpr bool operator>(TimeDelta other) const { return delta_ > other.delta_; }
  constexpr bool operator>=(TimeDelta other) const { return delta_ >= other.delta_; }

 private:
  // Private, so that callers have to name a unit through one of the factories.
  constexpr explicit TimeDelta(int64_t delta_us) : delta_(delta_us) {}

  int64_t delta_ = 0;
};

// A point in wall-clock time. It follows the system's real-time clock, which can be set back, so
// the difference of two Now() readings may be negative; TimeTicks suits measuring elapsed time.
class Time {
 public:
  // Microseconds between 1601-01-01 and 1970-01-01.
  static constexpr int64_t kTimeTToMicrosecondsOffset = INT64_C(11644473600000000);

  // Calendar fields filled by LocalExplode() or UTCExplode(). The struct does not record which
  // zone was used, so the caller must keep track.
  struct Exploded {
    int year;
    int month;         // 1 to 12
    int day_of_week;   // 0 (Sunday) to 6
    int day_of_month;  // 1 to 31
    int hour;
    int minute;
    int second;
    int millisecond;
  };

  constexpr Time() = default;  // the null time

  static Time Now();
  // Not the null time: its internal value is the offset, whereas null is 0.
  static Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  // 0 stays the null time, as callers use it for "never".
  static Time FromTimeT(time_t tt);
  // Gives 0 both for the null time and for UnixEpoch(), so the two cannot be told apart
  // afterwards.
  time_t ToTimeT() const;
  // Takes microseconds since 1601, not Unix time, and is the exact inverse of ToInternalValue(). A
  // value of 0 gives the null time.
  static constexpr Time FromInternalValue(int64_t us) { return Time(us); }
  constexpr int64_t ToInternalValue() const { return us_; }
  constexpr bool is_null() const { return us_ == 0; }

  void LocalExplode(Exploded* exploded) const { Explode(true, exploded); }
  void UTCExplode(Exploded* exploded) const { Explode(false, exploded); }

  // Null gets no special treatment in arithmetic: adding one second to Time() gives one second
  // after the start of 1601, which is no longer null.
  constexpr Time operator+(TimeDelta delta) const { return Time(us_ + delta.InMicroseconds()); }
  constexpr Time operator-(TimeDelta delta) const { return Time(us_ - delta.InMicroseconds()); }
  constexpr TimeDelta operator-(Time other) const { return TimeDelta::FromMicroseconds(us_ - other.us_); }
  constexpr bool operator==(Time other) const { return us_ == other.us_; }
  constexpr bool operator!=(Time other) const { return us_ != other.us_; }
  constexpr bool operator<(Time other) const { return us_ < other.us_; }
  constexpr bool operator<=(Time other) const { return us_ <= other.us_; }
  constexpr bool operator>(Time other) const { return us_ > other.us_; }
  constexpr bool operator>=(Time other) const { return us_ >= other.us_; }

 private:
  constexpr explicit Time(int64_t us) : us_(us) {}
  void Explode(bool is_local, Exploded* exploded) const;

  // Doubles as the null marker, so the exact start of 1601 cannot be told from "not set".
  int64_t us_ = 0;
};

// A point on the monotonic clock. Its values mean something only relative to other TimeTicks, and
// as a separate type it cannot be mixed with Time by accident: no operator here accepts both.
class TimeTicks {
 public:
  constexpr TimeTicks() = default;

  static TimeTicks Now();
  constexpr int64_t ToInternalValue() const { return us_; }
  // Zero means "not set", as in a default-constructed object.
  constexpr bool is_null() const { return us_ == 0; }

  constexpr TimeTicks operator+(TimeDelta delta) const { return TimeTicks(us_ + delta.InMicroseconds()); }
  constexpr TimeTicks operator-(TimeDelta delta) const { return TimeTicks(us_ - delta.InMicroseconds()); }
  // Subtracting an earlier reading from a later one gives a positive span; this is the way to
  // measure elapsed time.
  constexpr TimeDelta operator-(TimeTicks other) const { return TimeDelta::FromMicroseconds(us_ - other.us_); }
  constexpr bool operator==(TimeTicks other) const { return us_ == other.us_; }
  constexpr bool operator!=(TimeTicks other) const { return us_ != other.us_; }
  constexpr bool operator<(TimeTicks other) const { return us_ < other.us_; }
  constexpr bool operator<=(TimeTicks other) const { return us_ <= other.us_; }
  constexpr bool operator>(TimeTicks other) const { return us_ > other.us_; }
  constexpr bool operator>=(TimeTicks other) const { return us_ >= other.us_; }

 private:
  constexpr explicit TimeTicks(int64_t us) : us_(us) {}

  int64_t us_ = 0;
};

}  // namespace base

#endif  // BASE_TIME_TIME_H_
