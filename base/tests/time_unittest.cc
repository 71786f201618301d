/*
 * Checks Time against fixed instants and the SysInfo strings against uname(). The Time cases
 * convert one known moment both ways and split it into calendar fields, while the clock cases can
 * only bound what Now() returns.
 */
#include "base/time/time.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include "base/sys_info.h"

namespace base {
namespace {

TEST(TimeTest, InternalValueCountsMicrosecondsSince1601) {
  EXPECT_EQ(INT64_C(11644473600000000), Time::UnixEpoch().ToInternalValue());
  Time t = Time::FromTimeT(1700000000);
  EXPECT_EQ(INT64_C(11644473600000000) + INT64_C(1700000000000000), t.ToInternalValue());
  EXPECT_EQ(1700000000, t.ToTimeT());
  EXPECT_EQ(t, Time::FromInternalValue(t.ToInternalValue()));
  // Zero is special: it gives the null time, whose ToTimeT() is 0 again, so 0 still round-trips.
  EXPECT_TRUE(Time::FromTimeT(0).is_null());
  EXPECT_EQ(0, Time().ToTimeT());
}

TEST(TimeTest, UTCExplode) {
  Time::Exploded e;
  (Time::FromTimeT(1700000000) + TimeDelta::FromMilliseconds(250)).UTCExplode(&e);  // 2023-11-14 22:13:20 Tue
  EXPECT_EQ(2023, e.year);
  EXPECT_EQ(11, e.month);
  EXPECT_EQ(14, e.day_of_month);
  EXPECT_EQ(2, e.day_of_week);
  EXPECT_EQ(22, e.hour);
  EXPECT_EQ(13, e.minute);
  EXPECT_EQ(20, e.second);
  EXPECT_EQ(250, e.millisecond);

  (Time::UnixEpoch() - TimeDelta::FromMilliseconds(1)).UTCExplode(&e);
  // One millisecond before the epoch is 23:59:59.999 on the last day of 1969, so the fields borrow
  // from the second instead of going negative.
  EXPECT_EQ(1969, e.year);
  EXPECT_EQ(59, e.second);
  EXPECT_EQ(999, e.millisecond);
}

TEST(TimeTest, NowIsAfter2020AndTicksDoNotGoBack) {
  EXPECT_GT(Time::Now().ToTimeT(), 1577836800);
  TimeTicks a = TimeTicks::Now();
  TimeTicks b = TimeTicks::Now();
  EXPECT_FALSE(a.is_null());
  // Equality is allowed because both reads can fall in the same microsecond.
  EXPECT_LE(a, b);
  EXPECT_EQ(1500, TimeDelta::FromSeconds(2).InMilliseconds() - TimeDelta::FromMicroseconds(500000).InMilliseconds());
}

TEST(SysInfoTest, ReportsKernelNameAndRelease) {
  struct utsname info;
  ASSERT_EQ(0, uname(&info));
  EXPECT_EQ("Linux", SysInfo::OperatingSystemName());
  EXPECT_EQ(info.release, SysInfo::OperatingSystemVersion());
}

}  // namespace
}  // namespace base
