/*
 * Checks a map from string keys to values that remember the kind they were stored as. A setter
 * stores one entry under its key, and a getter hands the value back only when the stored kind
 * matches its own, otherwise giving that kind's zero, false or empty value. Each test makes its
 * own map, so no state passes between them.
 */
#include "biz/db/content_values.h"

#include <string>

#include "gtest/gtest.h"

namespace biz {
namespace {

TEST(ContentValuesTest, NewMapIsEmptyAndEmptyKeysAreIgnored) {
  ContentValues values;
  EXPECT_EQ(0, values.Size());
  EXPECT_TRUE(values.Empty());
  values.setAsBool("", true);
  values.setAsDouble("", 1.5);
  values.setAsInt32("", 1);
  values.setAsInt64("", 2);
  values.setAsString("", "x");
  EXPECT_TRUE(values.Empty());
  // The empty key was dropped on write, so reading it gives the default, not the 1 set above.
  EXPECT_EQ(0, values.getAsInt32(""));
}

TEST(ContentValuesTest, GettersReturnOnlyTheirOwnKindElseDefault) {
  ContentValues values;
  values.setAsBool("b", true);
  values.setAsDouble("d", 2.5);
  values.setAsInt32("i", -7);
  values.setAsInt64("l", int64_t{1} << 40);
  values.setAsString("s", "text");

  EXPECT_TRUE(values.getAsBool("b"));
  EXPECT_EQ(2.5, values.getAsDouble("d"));
  EXPECT_EQ(-7, values.getAsInt32("i"));
  EXPECT_EQ(int64_t{1} << 40, values.getAsInt64("l"));
  EXPECT_EQ("text", values.getAsString("s"));

  // No conversion between kinds.
  EXPECT_EQ(0, values.getAsInt64("i"));
  EXPECT_EQ(0, values.getAsInt32("b"));
  EXPECT_EQ(0.0, values.getAsDouble("l"));
  EXPECT_EQ("", values.getAsString("i"));
  EXPECT_FALSE(values.getAsBool("s"));
  EXPECT_EQ(0, values.getAsInt32("missing"));
  // The index tells absent from stored: an unknown key gives alternative 0, while the two integer
  // widths keep separate alternatives, 3 and 4.
  EXPECT_EQ(0u, values.getValue("missing").index());
  EXPECT_EQ(3u, values.getValue("i").index());
  EXPECT_EQ(4u, values.getValue("l").index());
}

TEST(ContentValuesTest, SettingAKeyAgainReplacesValueAndKind) {
  ContentValues values;
  values.setAsInt32("nick", 1);
  values.setAsString("nick", "Ann");
  EXPECT_EQ(1, values.Size());
  EXPECT_EQ("Ann", values.getAsString("nick"));
  EXPECT_EQ(0, values.getAsInt32("nick"));
}

TEST(ContentValuesTest, KeysAndValuesComeInByteOrderAppendedToWhatIsThere) {
  ContentValues values;
  values.setAsString("b", "2");
  values.setAsString("a", "1");
  values.setAsInt32("B", 3);

  // The list starts non-empty to show that getKeys appends. "B" (0x42) sorts before "a" (0x61), so
  // upper case comes first.
  ContentValues::Keys keys = {"first"};
  values.getKeys(keys);
  EXPECT_EQ(ContentValues::Keys({"first", "B", "a", "b"}), keys);

  ContentValues::Values pairs;
  values.getValues(pairs);
  ASSERT_EQ(3u, pairs.size());
  EXPECT_EQ("B", pairs[0].first);
  EXPECT_EQ(3, std::get<int>(pairs[0].second));
  EXPECT_EQ("1", std::get<std::string>(pairs[1].second));
}

}  // namespace
}  // namespace biz
