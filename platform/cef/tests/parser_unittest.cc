/*
 * Checks JSON parsing, the lookup between file extensions and MIME types, and the paths reported
 * for the running program. JSON results are compared through a ToJson dump, which also shows
 * whether a number was read as an int or a double. The path test takes its expected values from
 * the system itself, so it does not depend on where the test program lies.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_parser.h"
#include "include/cef_path_util.h"
#include "platform/cef/testing/cef_value_json.h"

namespace {

TEST(CefParserTest, StrictJsonParsing) {
  struct Case {
    const char* json;
    cef_json_parser_options_t options;
    const char* dump;  // null: refused
  };
  // The dump shows the number's kind: 1.0 stays a double, and 2147483648 is one above the largest
  // int and so becomes one too. Of two equal keys the last one wins.
  const Case cases[] = {
      {"{\"a\":1,\"b\":[true,null,2.5,\"x\"]}", JSON_PARSER_RFC, "{\"a\":1,\"b\":[true,null,2.5,\"x\"]}"},
      {"5", JSON_PARSER_RFC, "5"},
      {"2147483648", JSON_PARSER_RFC, "2147483648.0"},  // beyond int: a double
      {"-2147483648", JSON_PARSER_RFC, "-2147483648"},
      {"1.0", JSON_PARSER_RFC, "1.0"},
      {"{\"k\":1,\"k\":2}", JSON_PARSER_RFC, "{\"k\":2}"},
      {"\"\\u4e2d\\ud83d\\ude00\"", JSON_PARSER_RFC, "\"\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
      {"[1,]", JSON_PARSER_RFC, nullptr},
      {"[1,]", JSON_PARSER_ALLOW_TRAILING_COMMAS, "[1]"},
      {"{'a':1}", JSON_PARSER_RFC, nullptr},
      {"[1] // note", JSON_PARSER_RFC, nullptr},
      {"[NaN]", JSON_PARSER_RFC, nullptr},
      {"[1] [2]", JSON_PARSER_RFC, nullptr},
      // Invalid UTF-8 is already U+FFFD in the UTF-16 string the parser is given.
      {"\"\xC3\x28\"", JSON_PARSER_RFC, "\"\xEF\xBF\xBD(\""},
      {"", JSON_PARSER_RFC, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    CefString error;
    // Value and error exclude each other: success leaves the error empty, and a refusal gives no
    // value but a message.
    CefRefPtr<CefValue> value = CefParseJSONAndReturnError(c.json, c.options, error);
    if (c.dump) {
      ASSERT_TRUE(value);
      EXPECT_EQ(c.dump, cef_testing::ToJson(value));
      EXPECT_TRUE(error.empty());
    } else {
      EXPECT_FALSE(value);
      EXPECT_FALSE(error.empty());
    }
  }
  CefString error;
  EXPECT_FALSE(CefParseJSONAndReturnError("{\n  \"a\": tru\n}", JSON_PARSER_RFC, error));
  EXPECT_EQ(0u, error.ToString().find("Line: 2, column: ")) << error.ToString();

  // Nesting: 200 levels parse, 201 do not, and a hundred thousand cannot exhaust the stack.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(CefParseJSON(nested(200), JSON_PARSER_RFC));
  EXPECT_FALSE(CefParseJSON(nested(201), JSON_PARSER_RFC));
  EXPECT_FALSE(CefParseJSON(nested(100000), JSON_PARSER_RFC));
}

TEST(CefParserTest, MimeTypesOfExtensions) {
  struct Case {
    const char* extension;
    const char* mime_type;
  };
  // The lookup ignores case but wants the bare extension: "HTM" is found, ".html" is not. An
  // unknown one gives an empty string instead of a guess.
  const Case cases[] = {
      {"html", "text/html"},
      {"HTM", "text/html"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"PNG", "image/png"},
      {"jpg", "image/jpeg"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"mp4", "video/mp4"},
      {"woff2", "font/woff2"},
      {"", ""},
      {"com/x", ""},
      {"exe", ""},
      {".html", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(c.mime_type, CefGetMimeType(c.extension).ToString());
  }
  std::vector<CefString> extensions;
  CefGetExtensionsForMimeType("image/jpeg", extensions);
  // Stops the test here if the list is empty, since the next line reads its first entry.
  ASSERT_FALSE(extensions.empty());
  EXPECT_EQ("jpg", extensions[0].ToString());
}

TEST(CefParserTest, ResourcesFolderIsTheProgramsFolder) {
  char exe[4096];
  // readlink adds no terminator and returns the length, or -1 on failure, so the string below is
  // built from that length.
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  std::string program(exe, static_cast<size_t>(length));
  CefString path;
  ASSERT_TRUE(CefGetPath(PK_DIR_RESOURCES, path));
  // Cutting at the last slash drops the slash as well: /opt/app/run gives /opt/app.
  EXPECT_EQ(program.substr(0, program.rfind('/')), path.ToString());
  ASSERT_TRUE(CefGetPath(PK_FILE_EXE, path));
  EXPECT_EQ(program, path.ToString());
  EXPECT_FALSE(CefGetPath(static_cast<cef_path_key_t>(99), path));
}

}  // namespace
