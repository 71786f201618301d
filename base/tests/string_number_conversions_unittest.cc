/*
 * Checks conversions between text and numbers in both directions. The parsers report two things:
 * the return value says whether the entire input was a number in range, and the output gets the
 * best value found even on failure. The tables therefore list both for each input. In the other
 * direction, doubles are printed in a short form that must parse back to exactly the same value.
 */
#include "base/strings/string_number_conversions.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace base {
namespace {

struct IntCase {
  const char* input;
  int64_t value;  // written even when the conversion fails
  // The expected return value: true only if the whole input was used and the number fits.
  bool clean;
};

TEST(StringNumberConversionsTest, StringToIntKeepsBestEffortValue) {
  // Parsing stops at the first character that does not fit and keeps what came before: "12x" gives
  // 12 and "1.5" gives 1, both with false. Leading space is skipped but still makes the result
  // false, so " 42" gives 42. Values out of range stop at the nearest limit. The minimum is
  // written as -2147483647 - 1 because 2147483648 does not fit in an int.
  const IntCase cases[] = {
      {"0", 0, true},
      {"42", 42, true},
      {"-42", -42, true},
      {"+42", 42, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483647 - 1, true},
      {"2147483648", 2147483647, false},
      {"99999999999999", 2147483647, false},
      {"-2147483649", -2147483647 - 1, false},
      {"12x", 12, false},
      {"x", 0, false},
      {"", 0, false},
      {" 42", 42, false},
      {"\t\n-7", -7, false},
      {"42 ", 42, false},
      {"-", 0, false},
      {"+", 0, false},
      {"+-3", 0, false},
      {"1.5", 1, false},
      {"0x10", 0, false},
  };
  for (const IntCase& c : cases) {
    // No case expects 12345, so an output that was never written is noticed.
    int value = 12345;
    EXPECT_EQ(c.clean, StringToInt(c.input, &value)) << c.input;
    EXPECT_EQ(c.value, value) << c.input;
  }
}

TEST(StringNumberConversionsTest, StringToInt64KeepsBestEffortValue) {
  // The same rules at the 64-bit limits: one past either end returns false and stores that limit.
  const IntCase cases[] = {
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
      {"9223372036854775808", std::numeric_limits<int64_t>::max(), false},
      {"-9223372036854775809", std::numeric_limits<int64_t>::min(), false},
      {"123abc", 123, false},
      {"abc", 0, false},
      {" 5", 5, false},
      {"1602000000123", 1602000000123LL, true},
  };
  for (const IntCase& c : cases) {
    int64_t value = 12345;
    EXPECT_EQ(c.clean, StringToInt64(c.input, &value)) << c.input;
    EXPECT_EQ(c.value, value) << c.input;
  }
}

TEST(StringNumberConversionsTest, UnsignedRejectsMinusAndClampsAtMax) {
  unsigned u = 7;
  // A minus sign gives 0 and does not wrap round to 4294967295.
  EXPECT_FALSE(StringToUint("-1", &u));
  EXPECT_EQ(0u, u);
  EXPECT_TRUE(StringToUint("4294967295", &u));
  EXPECT_EQ(4294967295u, u);
  EXPECT_FALSE(StringToUint("4294967296", &u));
  EXPECT_EQ(4294967295u, u);
  EXPECT_FALSE(StringToUint("12x", &u));
  EXPECT_EQ(12u, u);

  uint64_t u64 = 7;
  EXPECT_TRUE(StringToUint64("18446744073709551615", &u64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), u64);
  EXPECT_FALSE(StringToUint64("18446744073709551616", &u64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), u64);
  // Even "-0" is refused, so it is the sign that counts and not the value.
  EXPECT_FALSE(StringToUint64("-0", &u64));
  EXPECT_EQ(0u, u64);
}

TEST(StringNumberConversionsTest, HexStringToUInt) {
  // Digits may be in either case, with an optional "0x" or "0X". A bare "0x" is read as the digit
  // 0 followed by a stray "x", hence 0 and false. "100000000" needs 33 bits and stops at
  // 0xffffffff.
  struct Case {
    const char* input;
    uint32_t value;
    bool clean;
  } cases[] = {
      {"e6f2", 0xe6f2, true},
      {"E6F2", 0xe6f2, true},
      {"0xe6f2", 0xe6f2, true},
      {"0Xe6f2", 0xe6f2, true},
      {"+ff", 0xff, true},
      {"0x", 0, false},  // the prefix is skipped only when more follows
      {"1f600", 0x1f600, true},
      {"ffffffff", 0xffffffff, true},
      {"100000000", 0xffffffff, false},
      {" ff", 0xff, false},
      {"-1", 0, false},
      {"fg", 0xf, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    uint32_t value = 12345;
    EXPECT_EQ(c.clean, HexStringToUInt(c.input, &value)) << c.input;
    EXPECT_EQ(c.value, value) << c.input;
  }
}

TEST(StringNumberConversionsTest, StringToDouble) {
  // In "1e" the exponent has no digits, so only the 1 counts. "0x10" stops after the 0, and the
  // words "inf" and "nan" are not taken as numbers.
  struct Case {
    const char* input;
    double value;
    bool clean;
  } cases[] = {
      {"1.5", 1.5, true},   {"-0.25", -0.25, true}, {"1e3", 1000, true},  {".5", 0.5, true}, {"5.", 5, true},
      {"1.5x", 1.5, false}, {" 1.5", 1.5, false},   {"1.5 ", 1.5, false}, {"x", 0, false},   {"", 0, false},
      {"1e", 1, false},     {"0x10", 0, false},     {"inf", 0, false},    {"nan", 0, false},
  };
  for (const Case& c : cases) {
    double value = 12345;
    EXPECT_EQ(c.clean, StringToDouble(c.input, &value)) << c.input;
    EXPECT_DOUBLE_EQ(c.value, value) << c.input;
  }
  double value = 0;
  // Overflow fails too, but the output becomes infinity and not the largest finite double.
  EXPECT_FALSE(StringToDouble("1e999", &value));
  EXPECT_TRUE(std::isinf(value));
}

TEST(StringNumberConversionsTest, NumberToString) {
  // The four limits have different types, so each call picks a different integer overload.
  EXPECT_EQ("-2147483648", NumberToString(std::numeric_limits<int>::min()));
  EXPECT_EQ("4294967295", NumberToString(std::numeric_limits<unsigned>::max()));
  EXPECT_EQ("-9223372036854775808", NumberToString(std::numeric_limits<long long>::min()));
  EXPECT_EQ("18446744073709551615", NumberToString(std::numeric_limits<unsigned long>::max()));

  // The format matches JavaScript's number-to-string rules. Plain digits are used up to 1e20 and
  // an exponent from 1e21; at the small end 0.000001 is still plain while 1e-7 is not. Negative
  // zero loses its sign and whole values have no ".0", unlike in the JSON writer.
  struct Case {
    double input;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {100.0, "100"},
      {123.456, "123.456"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {1.0 / 3, "0.3333333333333333"},
      {1.5e300, "1.5e+300"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, NumberToString(c.input)) << c.text;
}

TEST(StringNumberConversionsTest, DoubleTextReadsBackExactly) {
  // 0.1 + 0.2 is 0.30000000000000004, which needs 17 digits to survive. The list also holds the
  // smallest positive and the largest finite double.
  const double values[] = {0.1 + 0.2, 1.0 / 3, 123456789.123456789, 5e-324, 1.7976931348623157e308, -2.5e-10};
  for (double v : values) {
    double back = 0;
    ASSERT_TRUE(StringToDouble(NumberToString(v), &back)) << NumberToString(v);
    // EXPECT_EQ is used on purpose, since a tolerant comparison would hide an error in the last
    // bit.
    EXPECT_EQ(v, back) << NumberToString(v);
  }
}

}  // namespace
}  // namespace base
