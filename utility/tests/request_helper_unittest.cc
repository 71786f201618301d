#include "utility/request_helper.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"

namespace utility {
namespace {

// Switches the process's time zone for one test and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_old_ = old != nullptr;
    if (had_old_)
      old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_old_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_old_ = false;
  std::string old_;
};

// Seconds since the epoch of the wall-clock part, with the text's own offset taken off.
time_t ToEpoch(const std::string& text) {
  tm parts = {};
  int millis = 0, off_h = 0, off_m = 0;
  char sign = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d%c%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis, &sign, &off_h, &off_m) != 10) {
    return -1;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const long offset = (off_h * 60 + off_m) * 60L * (sign == '-' ? -1 : 1);
  return timegm(&parts) - offset;
}

// The clock GetTimeString reads. time() follows a coarser clock that can still show the last second for a
// moment after the fine clock has moved on.
time_t WallClockSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(RequestHelperTest, TimeStringCarriesTheRealOffset) {
  struct Case {
    const char* tz;  // POSIX form: the sign is the reverse of the offset's
    const char* type;
    const char* suffix;
  } const cases[] = {
      {"XYZ-05:45", "UTC", "+00:00"}, {"XYZ-05:45", "local", "+05:45"},
      {"XYZ-05:45", "utc", "+05:45"},  // only the exact "UTC" selects UTC
      {"ABC+03:30", "", "-03:30"},    {"CST-08", "local", "+08:00"},
      {"UTC0", "local", "+00:00"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.tz);
    const time_t before = WallClockSeconds();
    const std::string text = GetTimeString(c.type);
    const time_t after = WallClockSeconds();
    SCOPED_TRACE(std::string(c.tz) + " " + c.type + " " + text);
    ASSERT_EQ(29u, text.size());
    EXPECT_EQ(c.suffix, text.substr(23));
    EXPECT_EQ('T', text[10]);
    EXPECT_EQ('.', text[19]);
    // The wall-clock part and the offset together name the present moment.
    const time_t stamp = ToEpoch(text);
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);
  }
}

TEST(RequestHelperTest, NonceIsClockThenFourRandomDigits) {
  long long last_clock = -1;
  for (int i = 0; i < 200; ++i) {
    const std::string nonce = GetNonce();
    ASSERT_GT(nonce.size(), 4u);
    ASSERT_EQ(std::string::npos, nonce.find_first_not_of("0123456789")) << nonce;
    const std::string tail = nonce.substr(nonce.size() - 4);
    EXPECT_LE("1000", tail);
    const long long clock = std::stoll(nonce.substr(0, nonce.size() - 4));
    EXPECT_LE(last_clock, clock);
    last_clock = clock;
  }
}

// The generator is seeded from the current second on every call, so what two calls of one second draw is the
// same; a pair that straddles a second is taken again.
TEST(RequestHelperTest, CallsWithinOneSecondDrawTheSameNumber) {
  bool same_second = false;
  for (int attempt = 0; attempt < 1000 && !same_second; ++attempt) {
    const time_t before = time(nullptr);
    const std::string first = GetNonce();
    const std::string second = GetNonce();
    const unsigned int a = RandomInteger(10, 13);
    const unsigned int b = RandomInteger(10, 13);
    if (time(nullptr) != before)
      continue;
    same_second = true;
    EXPECT_EQ(first.substr(first.size() - 4), second.substr(second.size() - 4));
    EXPECT_EQ(a, b);
  }
  EXPECT_TRUE(same_second);
}

TEST(RequestHelperTest, RandomIntegerStaysInItsRange) {
  EXPECT_EQ(5u, RandomInteger(5, 5));
  for (int i = 0; i < 2000; ++i) {
    const unsigned int value = RandomInteger(10, 13);
    ASSERT_GE(value, 10u);
    ASSERT_LE(value, 13u);
  }
  const unsigned int any = RandomInteger(0, 0xffffffffu);  // the whole range is allowed
  (void)any;
}

TEST(RequestHelperTest, AddressPairStaysEmpty) {
  EXPECT_EQ(std::make_pair(std::string(), std::string()), GetLipAndMac());
}

}  // namespace
}  // namespace utility
