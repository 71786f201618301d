/*
 * Checks ParseJson from both sides: which result each input gives, and whether an accepted
 * document holds the values that were in the text. The depth cases sit exactly at kMaxJsonDepth
 * and one past it, for arrays and objects alike.
 */
#include "utility/json_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace utility {
namespace {

// Nested(2, "[", "]") gives "[[]]". Objects need a value at the centre, so callers insert "1" at
// depth * 5, just past the five-character openers.
std::string Nested(int depth, const char* open, const char* close) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += open;
  for (int i = 0; i < depth; ++i)
    text += close;
  return text;
}

TEST(JsonParseTest, ResultByInput) {
  const struct {
    std::string text;
    JsonParseResult expected;
  } cases[] = {
      {R"({"a":[1,-2,3.5,"x",true,null,{}]})", JsonParseResult::kOk},
      {"7", JsonParseResult::kOk},
      {Nested(kMaxJsonDepth, "[", "]"), JsonParseResult::kOk},
      {Nested(kMaxJsonDepth, "{\"a\":", "}").replace(kMaxJsonDepth * 5, 0, "1"), JsonParseResult::kOk},
      {Nested(kMaxJsonDepth + 1, "[", "]"), JsonParseResult::kTooDeep},
      {Nested(kMaxJsonDepth + 1, "{\"a\":", "}").replace((kMaxJsonDepth + 1) * 5, 0, "1"), JsonParseResult::kTooDeep},
      // Refused at the cap even when the text is cut short, as the fuzzed replies were.
      {std::string(200000, '['), JsonParseResult::kTooDeep},
      {"[" + Nested(kMaxJsonDepth, "{\"k\":[", "]}"), JsonParseResult::kTooDeep},
      {"", JsonParseResult::kNotJson},
      {"<html>", JsonParseResult::kNotJson},
      {"{} {}", JsonParseResult::kNotJson},
      {"[1,]", JsonParseResult::kNotJson},
      {std::string(100, '['), JsonParseResult::kNotJson},
  };
  for (const auto& c : cases) {
    rapidjson::Document document;
    // Starting from an object makes the IsNull check below meaningful: a failed parse has to clear
    // what the document held.
    document.SetObject();
    EXPECT_EQ(c.expected, ParseJson(c.text, document)) << c.text.substr(0, 40);
    if (c.expected != JsonParseResult::kOk) {
      EXPECT_TRUE(document.IsNull());
    }
  }
  EXPECT_STREQ("JSON nested too deep", JsonParseResultText(JsonParseResult::kTooDeep));
}

TEST(JsonParseTest, DocumentHoldsWhatWasRead) {
  const std::string text = R"({"s":"a\u00e9\n","i":-3,"u":4000000000,"d":0.25,"l":[[],{"k":false}],"n":null})";
  rapidjson::Document document;
  ASSERT_EQ(JsonParseResult::kOk, ParseJson(text, document));
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  EXPECT_EQ("{\"s\":\"a\xc3\xa9\\n\",\"i\":-3,\"u\":4000000000,\"d\":0.25,\"l\":[[],{\"k\":false}],\"n\":null}",
            std::string(buffer.GetString(), buffer.GetSize()));
  // The written digits do not show the stored number type, so it is checked separately; 4000000000
  // fits uint32_t but not int32_t.
  EXPECT_TRUE(document["i"].IsInt());
  EXPECT_TRUE(document["u"].IsUint());
}

}  // namespace
}  // namespace utility
