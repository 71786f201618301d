/*
 * Checks the helpers that read one named member from a parsed JSON value, mainly through a table
 * that runs each key past the readers in turn. A key of the wrong kind, or one that is absent,
 * must give the reader's empty result or leave the caller's variable alone. A second test covers
 * values that are not objects.
 */
#include "utility/json_members.h"

#include <gtest/gtest.h>

#include <string>

namespace utility {
namespace {

// Each member of the one object below, as every strict reader takes it.
TEST(JsonMembersTest, EachReaderTakesOnlyItsOwnKind) {
  rapidjson::Document doc;
  doc.Parse(R"({"str":"a\u0000b","t":true,"f":false,"i":-5,"u":4000000000,"big":8589934592,"d":2.5,)"
            R"("o":{},"n":null,"a":[1]})");
  ASSERT_FALSE(doc.HasParseError());
  const struct {
    const char* key;
    // Booleans read as the text "true" or "false" here, although CopyJsonString refuses them.
    std::string text;
    uint32_t uint_value;
    bool is_true;
    bool is_false;
    bool is_object;
    bool has_string;
    // 4000000000 is above the int32_t maximum of 2147483647, so "u" has a uint_value but no int.
    bool has_int;
  } cases[] = {
      {"str", std::string("a\0b", 3), 0, false, false, false, true, false},
      {"t", "true", 0, true, false, false, false, false},
      {"f", "false", 0, false, true, false, false, false},
      {"i", "", 0, false, false, false, false, true},
      {"u", "", 4000000000u, false, false, false, false, false},
      {"big", "", 0, false, false, false, false, false},
      {"d", "", 0, false, false, false, false, false},
      {"o", "", 0, false, false, true, false, false},
      {"n", "", 0, false, false, false, false, false},
      {"a", "", 0, false, false, false, false, false},
      {"missing", "", 0, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, JsonTextMember(doc, c.key)) << c.key;
    EXPECT_EQ(c.uint_value, JsonUintMember(doc, c.key)) << c.key;
    EXPECT_EQ(c.is_true, JsonMemberIsTrue(doc, c.key)) << c.key;
    EXPECT_EQ(c.is_false, JsonMemberIsFalse(doc, c.key)) << c.key;
    EXPECT_EQ(c.is_object, JsonObjectMember(doc, c.key) != nullptr) << c.key;
    // A sentinel shows that a refused copy leaves its output untouched.
    std::string text = "kept";
    EXPECT_EQ(c.has_string, CopyJsonString(doc, c.key, text)) << c.key;
    EXPECT_EQ(c.has_string ? c.text : "kept", text) << c.key;
    int32_t number = 77;
    EXPECT_EQ(c.has_int, CopyJsonInt(doc, c.key, number)) << c.key;
    EXPECT_EQ(c.has_int ? -5 : 77, number) << c.key;
  }
}

TEST(JsonMembersTest, ValuesThatAreNotObjectsHaveNoMembers) {
  rapidjson::Document doc;
  doc.Parse(R"([{"k":true}])");
  EXPECT_EQ(nullptr, JsonMember(doc, "k"));
  EXPECT_FALSE(JsonMemberIsTrue(doc, "k"));
  EXPECT_EQ("", JsonTextMember(doc, "k"));
  // The array's element is an object, so the same key is found there.
  EXPECT_TRUE(JsonMemberIsTrue(doc[0], "k"));
}

}  // namespace
}  // namespace utility
