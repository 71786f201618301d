/*
 * Checks how CSemVer splits, validates, orders and matches version texts. Most tests loop over a
 * local table and stream the input on a mismatch, so a failing row names itself. The expected
 * values together describe one ordering, on which the condition matching at the end also relies.
 */
#include "utility/sem_ver.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, because the tests fix its sign and not its size: 5
// gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Dots and the hyphen both separate parts, and text from the plus sign on is dropped. An empty
// part in the middle reads as 0, so "1..3" gives 1, 0, 3, while the one after a trailing dot
// disappears. "000" shrinks to a single "0", not to nothing.
TEST(SemVerTest, SplitsPartsDroppingBuildAndLeadingZeros) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"1.02.0-beta+exp.sha", {"1", "2", "0", "beta"}},
      {"1..3", {"1", "0", "3"}},
      {"1.2.", {"1", "2"}},
      {"1.0.0.1", {"1", "0", "0", "1"}},
      {"007.000.1-RC.02", {"7", "0", "1", "RC", "2"}},
      {"1.2+build.5", {"1", "2"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.parts, CSemVer::ToVersionExplict(c.text)) << c.text;
}

// Padding adds zeros up to three parts but cuts nothing: a fourth part stays.
TEST(SemVerTest, ToVersionPadsToMajorMinorPatch) {
  EXPECT_EQ((std::vector<std::string>{"1", "2", "0"}), CSemVer::ToVersion("1.2"));
  EXPECT_EQ((std::vector<std::string>{"0", "0", "0"}), CSemVer::ToVersion(""));
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), CSemVer::ToVersion("1.2.3.4"));
}

// Stage names are case sensitive, so Beta passes and beta fails. "1.2" is not padded here, yet
// "1..3" is valid because its empty middle part counts as 0.
TEST(SemVerTest, ValidVersionsNeedThreeNumbersAndAKnownStage) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"1.2.3", true},
      {"1.2.3-Beta", true},
      {"1.2.3.Release", true},
      {" 1.2.3-RC.7 ", true},
      {"1.2.3-RC.x.y", true},
      {"1.2.3-alpha", false},
      {"1.2", false},
      {"1.2.3.5", false},
      {"1.2.3-beta", false},
      {"1.x.3", false},
      {"", false},
      {"1..3", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, CSemVer::IsValidVersion(c.text)) << c.text;
}

TEST(SemVerTest, CompareVersionOrdersReleasesAndPreReleases) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"1.5.0.12", "1.5.0.9", 1},
      {"1.5.0", "1.5.0.12", 1},
      {"1.5.0.12", "1.5.0", -1},
      {"2.0.0-RC", "2.0.0", -1},
      {"1.2", "1.2.0", 0},
      {" 1.2.3 ", "1.2.3", 0},
      {"1.10.0", "1.9.0", 1},
      {"1.0.0.1", "1.0.0.1", 0},
      {"2.0.0", "10.0.0", -1},
      {"1.0.0-1", "1.0.0-RC", -1},     // a numeric identifier is lower than a text one
      {"1.0.0-RC", "1.0.0-Beta", 1},   // texts compare by bytes
      {"1.0.0-RC", "1.0.0-RC.1", -1},  // more identifiers win when the shared ones are equal
      {"1.0.0-RC.2", "1.0.0-RC.10", -1},
      {"1.0.0+build.1", "1.0.0+build.2", 0},
      {"1.0.0.1", "1.0.0.01", 0},
      {"1a.0.0", "1.0.0", 0},  // a part read as a number stops at the first non-digit
      {"a.0.0", "0.0.0", 0},
      // Parts are narrowed to 32 bits: 4294967297 counts as 1.
      {"4294967297.0.0", "1.0.0", 0},
      {"4294967297.0.0", "2.0.0", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.sign, Sign(CSemVer::CompareVersion(c.a, c.b))) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign; equal versions stay at 0.
    EXPECT_EQ(-c.sign, Sign(CSemVer::CompareVersion(c.b, c.a))) << c.b << " vs " << c.a;
  }
}

TEST(SemVerTest, SameMajorMinorPatchIgnoresPreRelease) {
  EXPECT_TRUE(CSemVer::IsSameMajorMinorPatchVersion("1.2.3.4", " 1.2.3-RC"));
  EXPECT_TRUE(CSemVer::IsSameMajorMinorPatchVersion("1.2", "1.2.0"));
  EXPECT_FALSE(CSemVer::IsSameMajorMinorPatchVersion("1.2.3", "1.2.4"));
}

TEST(SemVerTest, VersionConditionsHitOnlyWithTheirOperator) {
  struct Case {
    const char* client;
    const wchar_t* condition;
    bool hit;
  } cases[] = {
      {"1.5.0", L">=2.0.0", false}, {"1.5.0", L"<2.0.0", true},   {"1.5.0", L"2.0.0", false},
      {"1.5.0", L"<=1.5.0", true},  {"1.5.0", L">=1.5.0", true},  {"1.5.0", L"<1.5.0", false},
      {"1.5.0", L">1.5.0", false},  {"1.5.1", L">1.5.0", true},   {"1.5.0", L"=1.5.0", false},
      {"1.5.0", L"<=1.4.9", false}, {"1.5.0.3", L"<1.5.0", true}, {"1.5.0", L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hit, CSemVer::IsHitVersionCondition(c.client, c.condition)) << c.client;
}

// RemoveLeft leaves the right end alone, so the trailing blank survives. IsNumber accepts an empty
// text, so a caller that needs digits must check for emptiness itself.
TEST(SemVerTest, TrimHelpers) {
  EXPECT_EQ("1.2", CSemVer::TrimLeftAndRight("  1.2 ", ' '));
  EXPECT_EQ("", CSemVer::TrimLeftAndRight("   ", ' '));
  EXPECT_EQ("12 ", CSemVer::RemoveLeft("0012 ", '0'));
  EXPECT_TRUE(CSemVer::IsNumber(""));
  EXPECT_FALSE(CSemVer::IsNumber("1a"));
}

}  // namespace
