/*
 * Pins how page_args reads integers, text and flags from a Variant map, and when it refuses. The
 * table tests wrap each value in a one-member map and read it through both the pointer and the
 * reference overloads. A refusal shows as the caller's fallback, or as a false return with the
 * output untouched. The remaining tests cover values that are no map or lack the member, and the
 * parsing of decimal text by itself.
 */
#include "vonmir_mvvm/ui_base/page_args.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace client_zell {
namespace {

// Serves as both the fallback and the expected result of a refusal, so no row may hold this number
// as a readable value.
constexpr int64_t kAbsent = -777;

// One value with its result under three sets of accepted forms, each wider than the last. Int
// without a forms argument is expected to behave as kNumbers.
struct NumberCase {
  const char* name;
  Variant value;
  int64_t integers;  // read with kIntegers; kAbsent when refused
  int64_t numbers;   // with kNumbers
  int64_t text;      // with kNumbers | kDecimalText
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();
// Converted to double, this rounds up to 2^63. A range check against it in double would let 2^63
// through to a cast that cannot hold it, hence the separate table row for that value.
const int64_t kMax = std::numeric_limits<int64_t>::max();
const int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(PageArgsTest, WholeNumbersAreReadOnlyWhenTheyAreWholeNumbersOfTheAskedForms) {
  // Fractions are cut toward zero, so -2.9 reads as -2, not -3. The row past -2^63 is the next
  // double below that limit, 2048 further down. The casts to long keep the extreme values only
  // where long is 64 bits wide.
  const NumberCase cases[] = {
      {"int64", Variant(42L), 42, 42, 42},
      {"negative int64", Variant(-42L), -42, -42, -42},
      {"int64 extremes", Variant(static_cast<long>(kMin)), kMin, kMin, kMin},
      {"uint64", Variant(7UL), 7, 7, 7},
      {"uint64 at int64's largest", Variant(static_cast<unsigned long>(kMax)), kMax, kMax, kMax},
      {"uint64 past int64", Variant(static_cast<unsigned long>(kMax) + 1), kAbsent, kAbsent, kAbsent},
      {"largest uint64", Variant(std::numeric_limits<unsigned long>::max()), kAbsent, kAbsent, kAbsent},
      {"whole double", Variant(1700000000000.0), kAbsent, 1700000000000, 1700000000000},
      {"fraction dropped", Variant(2.9), kAbsent, 2, 2},
      {"negative fraction dropped", Variant(-2.9), kAbsent, -2, -2},
      {"-2^63", Variant(-9223372036854775808.0), kAbsent, kMin, kMin},
      {"2^63", Variant(9223372036854775808.0), kAbsent, kAbsent, kAbsent},
      {"past -2^63", Variant(-9223372036854777856.0), kAbsent, kAbsent, kAbsent},
      {"1e300", Variant(1e300), kAbsent, kAbsent, kAbsent},
      {"NaN", Variant(kNaN), kAbsent, kAbsent, kAbsent},
      {"infinity", Variant(kInfinity), kAbsent, kAbsent, kAbsent},
      {"-infinity", Variant(-kInfinity), kAbsent, kAbsent, kAbsent},
      {"decimal text", Variant("10002"), kAbsent, kAbsent, 10002},
      {"signed text", Variant("-15"), kAbsent, kAbsent, -15},
      {"plus sign", Variant("+15"), kAbsent, kAbsent, 15},
      {"int64's largest as text", Variant("9223372036854775807"), kAbsent, kAbsent, kMax},
      {"text past int64", Variant("9223372036854775808"), kAbsent, kAbsent, kAbsent},
      {"blank before", Variant(" 15"), kAbsent, kAbsent, kAbsent},
      {"blank after", Variant("15 "), kAbsent, kAbsent, kAbsent},
      {"trailing letters", Variant("15px"), kAbsent, kAbsent, kAbsent},
      {"fraction as text", Variant("1.5"), kAbsent, kAbsent, kAbsent},
      {"sign alone", Variant("-"), kAbsent, kAbsent, kAbsent},
      {"empty text", Variant(""), kAbsent, kAbsent, kAbsent},
      {"bool", Variant(true), kAbsent, kAbsent, kAbsent},
      {"map", Variant(Variant::Map{{"n", Variant(1L)}}), kAbsent, kAbsent, kAbsent},
      {"array", Variant(Variant::Array{Variant(1L)}), kAbsent, kAbsent, kAbsent},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto args = std::make_shared<Variant>(Variant::Map{{"n", c.value}});
    EXPECT_EQ(c.integers, page_args::Int(args, "n", kAbsent, page_args::kIntegers));
    EXPECT_EQ(c.numbers, page_args::Int(args, "n", kAbsent));
    EXPECT_EQ(c.text, page_args::Int(*args, "n", kAbsent, page_args::kNumbers | page_args::kDecimalText));
    // Starting from kAbsent lets one comparison cover both outcomes: the number was written, or a
    // refusal left the output as it was.
    int64_t out = kAbsent;
    EXPECT_EQ(c.numbers != kAbsent, page_args::ReadInt(args, "n", &out));
    EXPECT_EQ(c.numbers, out);
  }
}

// Numbers are not taken as flags, so neither 1 nor 0.0 reads as a bool. The text with a NUL is
// built with an explicit length because a plain literal would stop after "a"; all three characters
// must come back.
TEST(PageArgsTest, TextAndFlagsAreReadOnlyFromTheirOwnKinds) {
  struct Case {
    const char* name;
    Variant value;
    std::string text;  // "<absent>" when refused
    int flag;          // -1 when refused
  } cases[] = {
      {"text", Variant("hello"), "hello", -1},
      {"empty text", Variant(""), "", -1},
      {"text with a NUL", Variant(std::string("a\0b", 3)), std::string("a\0b", 3), -1},
      {"true", Variant(true), "<absent>", 1},
      {"false", Variant(false), "<absent>", 0},
      {"number", Variant(1L), "<absent>", -1},
      {"double", Variant(0.0), "<absent>", -1},
      {"map", Variant(Variant::Map()), "<absent>", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto args = std::make_shared<Variant>(Variant::Map{{"k", c.value}});
    EXPECT_EQ(c.text, page_args::Text(args, "k", "<absent>"));
    // Without a fallback, a refused value and a stored empty text both read as "". Only ReadText's
    // result or a distinct fallback tells them apart.
    EXPECT_EQ(c.text == "<absent>" ? "" : c.text, page_args::Text(*args, "k"));
    std::string text = "left";
    EXPECT_EQ(c.text != "<absent>", page_args::ReadText(args, "k", &text));
    EXPECT_EQ(c.text == "<absent>" ? "left" : c.text, text);
    // With true as the fallback, a stored false must still win; only a value of another kind
    // yields the fallback.
    EXPECT_EQ(c.flag == -1 ? true : c.flag == 1, page_args::Bool(args, "k", true));
    EXPECT_EQ(c.flag == 1, page_args::Bool(*args, "k"));
    bool flag = true;
    EXPECT_EQ(c.flag != -1, page_args::ReadBool(args, "k", &flag));
    // The flag starts as true, so it ends false only for a stored false; a refused read leaves it
    // true.
    EXPECT_EQ(c.flag == -1 || c.flag == 1, flag);
    // AsText takes the value itself rather than a map and a key.
    EXPECT_EQ(c.text == "<absent>" ? "" : c.text, page_args::AsText(std::make_shared<Variant>(c.value)));
  }
  EXPECT_EQ("", page_args::AsText(VariantPtr()));
}

// The text "k" and the array holding "k" show that a value equal to the key is not mistaken for a
// member of that name.
TEST(PageArgsTest, NoMapOrNoMemberReadsAsAbsent) {
  const VariantPtr values[] = {VariantPtr(),
                               std::make_shared<Variant>(),
                               std::make_shared<Variant>("k"),
                               std::make_shared<Variant>(5L),
                               std::make_shared<Variant>(Variant::Array{Variant("k")}),
                               std::make_shared<Variant>(Variant::Map{{"other", Variant("x")}})};
  for (const VariantPtr& value : values) {
    SCOPED_TRACE(value ? value->dump() : std::string("null"));
    EXPECT_FALSE(page_args::Has(value, "k"));
    EXPECT_EQ(nullptr, page_args::Member(value, "k"));
    EXPECT_EQ("fallback", page_args::Text(value, "k", "fallback"));
    EXPECT_TRUE(page_args::Bool(value, "k", true));
    EXPECT_EQ(9, page_args::Int(value, "k", 9));
    // Even with the widest forms allowed, a missing member leaves the output at 3.
    int64_t number = 3;
    EXPECT_FALSE(page_args::ReadInt(value, "k", &number, page_args::kNumbers | page_args::kDecimalText));
    EXPECT_EQ(3, number);
  }
  // Presence depends on the key, not the value: a member holding an empty Variant still counts.
  const auto present = std::make_shared<Variant>(Variant::Map{{"k", Variant()}});
  EXPECT_TRUE(page_args::Has(present, "k"));
  ASSERT_NE(nullptr, page_args::Member(present, "k"));
}

// Leading zeros are plain decimal, so "007" is 7. The text must be consumed whole: "1e3" is not
// cut to 1, nor "0x10" to 0, and a number too large for int64 is refused rather than clamped.
TEST(PageArgsTest, DecimalTextIsReadWholeOrNotAtAll) {
  int64_t out = 5;
  EXPECT_TRUE(page_args::IntFromText("007", &out));
  EXPECT_EQ(7, out);
  for (const char* text : {"", "x", "1e3", "0x10", " 1", "1 ", "--1", "99999999999999999999"}) {
    out = 5;
    EXPECT_FALSE(page_args::IntFromText(text, &out)) << text;
    EXPECT_EQ(5, out) << text;
  }
}

}  // namespace
}  // namespace client_zell
