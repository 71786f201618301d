/*
 * Checks how records are written to and read from JSON through the serialize template each of them
 * declares. One serialize serves both directions: JsonStrFromClass walks the bindings to produce
 * text, and JsonStrToClass walks them to lay values over an existing record. Nested records and
 * vectors of records go through their own serialize in turn. Many tests therefore read into a
 * record that is already filled, to tell a kept value from a reset one.
 */
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "utility/rapidjson_helper.h"

namespace {

// Shaped like the file-message attachment records that the content codec declares.
struct FileExtension {
  std::string f_name;
  std::string f_size;
  std::string f_encrypt;
  std::string f_mediaId;
  std::string f_spaceId;
  std::string f_dentryId;

  template <class Archive>
  void serialize(Archive& ar) {
    // The number in each binding counts up from 0 in the order of the chain, and the wide text is
    // the JSON key. With null_init_type, a key missing from the JSON leaves the field as it was.
    ar& srlz::make_member_nvio<FileExtension, 0>(L"f_name", f_name, srlz::null_init_type()) &
        srlz::make_member_nvio<FileExtension, 1>(L"f_size", f_size, srlz::null_init_type()) &
        srlz::make_member_nvio<FileExtension, 2>(L"f_encrypt", f_encrypt, srlz::null_init_type()) &
        srlz::make_member_nvio<FileExtension, 3>(L"f_mediaId", f_mediaId, srlz::null_init_type()) &
        srlz::make_member_nvio<FileExtension, 4>(L"f_spaceId", f_spaceId, srlz::null_init_type()) &
        srlz::make_member_nvio<FileExtension, 5>(L"f_dentryId", f_dentryId, srlz::null_init_type());
  }
};

struct FileAttachment {
  FileExtension extension;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<FileAttachment, 0>(L"extension", extension, srlz::null_init_type());
  }
};

struct FileAttachments {
  std::vector<FileAttachment> attachments;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<FileAttachments, 0>(L"attachments", attachments, srlz::null_init_type());
  }
};

struct SourceMessage {
  int type = 0;
  std::string text;
  std::string origin_mid;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<SourceMessage, 0>(L"type", type, srlz::null_init_type()) &
        srlz::make_member_nvio<SourceMessage, 1>(L"text", text, srlz::null_init_type()) &
        srlz::make_member_nvio<SourceMessage, 2>(L"origin_mid", origin_mid, srlz::null_init_type());
  }
};

// Combines numbers, wide and narrow texts, vectors of plain values, a nested record and a vector
// of records. The key bound to note differs from the field name and holds a non-ASCII letter, so
// key conversion is covered as well.
struct Mixed {
  int count = 0;
  std::wstring title;
  std::string note;
  std::vector<int> numbers;
  std::vector<std::string> tags;
  SourceMessage source;
  std::vector<SourceMessage> history;

  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<Mixed, 0>(L"count", count, srlz::null_init_type()) &
        srlz::make_member_nvio<Mixed, 1>(L"title", title, srlz::null_init_type()) &
        srlz::make_member_nvio<Mixed, 2>(L"n\u00f8te", note, srlz::null_init_type()) &
        srlz::make_member_nvio<Mixed, 3>(L"numbers", numbers, srlz::null_init_type()) &
        srlz::make_member_nvio<Mixed, 4>(L"tags", tags, srlz::null_init_type()) &
        srlz::make_member_nvio<Mixed, 5>(L"source", source, srlz::null_init_type()) &
        srlz::make_member_nvio<Mixed, 6>(L"history", history, srlz::null_init_type());
  }
};

// A member bound with a real initialiser takes it when the JSON gives none.
struct WithDefault {
  // 7 here and 3 in the binding differ on purpose for the tests: the value found after a read
  // shows which of them won.
  int level = 7;
  template <class Archive>
  void serialize(Archive& ar) {
    ar& srlz::make_member_nvio<WithDefault, 0>(L"level", level, 3);
  }
};

// Gives the reading tests a recognisable earlier state: three entries with names and a size of
// "9". Leftovers or losses after a read then show up.
FileAttachments ThreeAttachments() {
  FileAttachments list;
  for (const char* name : {"one", "two", "three"}) {
    FileAttachment a;
    a.extension.f_name = name;
    a.extension.f_size = "9";
    list.attachments.push_back(a);
  }
  return list;
}

TEST(SrlzTest, WritesEveryMemberInBindingOrder) {
  FileAttachments list;
  list.attachments.resize(1);
  list.attachments[0].extension.f_name = "a.txt";
  std::string json;
  rapid_json::JsonStrFromClass(json, list, false);
  EXPECT_EQ(
      "{\"attachments\":[{\"extension\":{\"f_name\":\"a.txt\",\"f_size\":\"\",\"f_encrypt\":\"\","
      "\"f_mediaId\":\"\",\"f_spaceId\":\"\",\"f_dentryId\":\"\"}}]}",
      json);

  // The same string is reused: the earlier text must be replaced, not appended to.
  rapid_json::JsonStrFromClass(json, FileAttachments(), false);
  EXPECT_EQ("{\"attachments\":[]}", json);
}

// A list that is read replaces the old one: three entries become four, one for each JSON element.
// Entries start blank, so the first has an empty f_size and not the former "9". An element of the
// wrong kind still takes its place in the list, which keeps positions aligned with the JSON.
TEST(SrlzTest, WrongKindArrayElementGivesDefaultEntry) {
  FileAttachments list = ThreeAttachments();
  ASSERT_TRUE(rapid_json::JsonStrToClass(
      "{\"attachments\":[{\"extension\":{\"f_name\":\"b\"}},5,{\"extension\":7},{\"extension\":null}]}", list));
  ASSERT_EQ(4u, list.attachments.size());
  EXPECT_EQ("b", list.attachments[0].extension.f_name);
  EXPECT_EQ("", list.attachments[0].extension.f_size);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ("", list.attachments[i].extension.f_name) << i;
    EXPECT_EQ("", list.attachments[i].extension.f_size) << i;
  }
}

// The result tells whether the text parsed, not whether anything was taken from it. These texts
// are all well-formed JSON, so the read succeeds even when the root is a number or the list has
// the wrong kind.
TEST(SrlzTest, NonArrayOrNullListIsLeftAsItWas) {
  for (const char* json : {"{\"attachments\":null}", "{\"attachments\":{\"extension\":{}}}", "{\"other\":[]}",
                           "{\"attachments\":\"x\"}", "[]", "5", "\"text\""}) {
    FileAttachments list = ThreeAttachments();
    EXPECT_TRUE(rapid_json::JsonStrToClass(json, list)) << json;
    ASSERT_EQ(3u, list.attachments.size()) << json;
    EXPECT_EQ("three", list.attachments[2].extension.f_name) << json;
  }
}

TEST(SrlzTest, ParseErrorsFailAndLeaveRecordUntouched) {
  // The brackets balance, so depth alone is what makes this text fail: 200000 nested arrays must
  // end in a refused read and not in an exhausted stack.
  const std::string deep = "{\"attachments\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  for (const std::string& json :
       {std::string(), std::string("not json"), std::string("{\"attachments\":[]} x"),
        std::string("{\"attachments\":[],}"), std::string("// c\n{}"), std::string("{\"attachments\":[]"), deep}) {
    FileAttachments list = ThreeAttachments();
    // Cutting the message to 40 characters keeps the deep case from flooding the output.
    EXPECT_FALSE(rapid_json::JsonStrToClass(json, list)) << json.substr(0, 40);
    EXPECT_EQ(3u, list.attachments.size()) << json.substr(0, 40);
  }
}

TEST(SrlzTest, TextIsReadUpToItsFirstZeroByte) {
  FileAttachments list = ThreeAttachments();
  // Appending the zero as a char keeps it in the string, where a C string literal would end before
  // it. The reader stops there and never meets "not json".
  const std::string json = std::string("{\"attachments\":[]}") + '\0' + "not json";
  EXPECT_TRUE(rapid_json::JsonStrToClass(json, list));
  EXPECT_TRUE(list.attachments.empty());

  list = ThreeAttachments();
  // Here the cut leaves an object with a key and no value, so parsing fails and the list keeps its
  // three entries.
  EXPECT_FALSE(rapid_json::JsonStrToClass(std::string("{\"attachments\"") + '\0' + ":[]}", list));
  EXPECT_EQ(3u, list.attachments.size());
}

TEST(SrlzTest, MembersOfTheWrongKindKeepTheirValues) {
  SourceMessage message;
  message.type = 4;
  message.text = "keep";
  message.origin_mid = "m1";
  ASSERT_TRUE(rapid_json::JsonStrToClass("{\"type\":\"5\",\"text\":12,\"origin_mid\":null}", message));
  EXPECT_EQ(4, message.type);
  EXPECT_EQ("keep", message.text);
  EXPECT_EQ("m1", message.origin_mid);

  // None of these fits an int: a fraction, 2 to the power 32, and a boolean. The message is
  // reused, so type must still be 4 from the start of the test.
  for (const char* json : {"{\"type\":1.5}", "{\"type\":4294967296}", "{\"type\":true}"}) {
    ASSERT_TRUE(rapid_json::JsonStrToClass(json, message));
    EXPECT_EQ(4, message.type) << json;
  }
  ASSERT_TRUE(rapid_json::JsonStrToClass("{\"type\":-2,\"text\":\"a\\u0000b\"}", message));
  EXPECT_EQ(-2, message.type);
  EXPECT_EQ("a", message.text);  // a read text ends at its first zero byte
}

TEST(SrlzTest, NestedRecordsAndVectorsRoundTrip) {
  Mixed original;
  original.count = -42;
  original.title = L"\u4e2d\u6587 title";
  original.note = "with \"quotes\" and \\";
  // 2147483647 is the largest 32-bit signed value, so it must not be taken for out of range.
  original.numbers = {1, -2, 2147483647};
  original.tags = {"x", "", "\xE4\xB8\xAD"};
  original.source.type = 3;
  original.source.text = "quoted";
  original.history.resize(2);
  original.history[1].origin_mid = "mid-2";

  // Indentation must not change what is read back, so both layouts have to yield the same record.
  for (bool formated : {false, true}) {
    std::string json;
    rapid_json::JsonStrFromClass(json, original, formated);
    Mixed copy;
    ASSERT_TRUE(rapid_json::JsonStrToClass(json, copy)) << json;
    EXPECT_EQ(original.count, copy.count);
    EXPECT_EQ(original.title, copy.title);
    EXPECT_EQ(original.note, copy.note);
    EXPECT_EQ(original.numbers, copy.numbers);
    EXPECT_EQ(original.tags, copy.tags);
    EXPECT_EQ(original.source.type, copy.source.type);
    EXPECT_EQ(original.source.text, copy.source.text);
    ASSERT_EQ(2u, copy.history.size());
    EXPECT_EQ("mid-2", copy.history[1].origin_mid);
  }
}

TEST(SrlzTest, WideTextAndNamesAreWrittenAsUtf8) {
  Mixed m;
  m.title = L"\u4e2d";
  std::string json;
  rapid_json::JsonStrFromClass(json, m, false);
  EXPECT_EQ(
      "{\"count\":0,\"title\":\"\xE4\xB8\xAD\",\"n\xC3\xB8te\":\"\",\"numbers\":[],\"tags\":[],"
      "\"source\":{\"type\":0,\"text\":\"\",\"origin_mid\":\"\"},\"history\":[]}",
      json);
}

TEST(SrlzTest, ZeroBytesInTextsAreWrittenWhole) {
  SourceMessage message;
  // The explicit length of 3 is needed, as the literal alone would stop after "a". Writing keeps
  // the zero byte while reading cuts the text at it, so such a text does not survive a round trip.
  message.text = std::string("a\0b", 3);
  std::string json;
  rapid_json::JsonStrFromClass(json, message, false);
  EXPECT_EQ("{\"type\":0,\"text\":\"a\\u0000b\",\"origin_mid\":\"\"}", json);
}

TEST(SrlzTest, FormattedOutputIndentsFourSpaces) {
  SourceMessage message;
  message.type = 1;
  std::string json;
  rapid_json::JsonStrFromClass(json, message, true);
  EXPECT_EQ("{\n    \"type\": 1,\n    \"text\": \"\",\n    \"origin_mid\": \"\"\n}", json);

  FileAttachments list;
  list.attachments.resize(1);
  rapid_json::JsonStrFromClass(json, list, true);
  // Finding the text at position 0 makes this a prefix check: it fixes the indentation of each
  // nesting level, 4 to 16 blanks, without spelling out the remaining members.
  EXPECT_EQ(0u, json.find("{\n    \"attachments\": [\n        {\n            \"extension\": {\n"
                          "                \"f_name\": \"\",\n"))
      << json;
}

// With a real initialiser, an explicit null counts like a missing key, so 9 goes back to 3. With
// null_init_type the field keeps its 8.
TEST(SrlzTest, MissingMemberTakesInitialiserUnlessNullInit) {
  WithDefault w;
  ASSERT_TRUE(rapid_json::JsonStrToClass("{}", w));
  EXPECT_EQ(3, w.level);
  w.level = 9;
  ASSERT_TRUE(rapid_json::JsonStrToClass("{\"level\":null}", w));
  EXPECT_EQ(3, w.level);
  ASSERT_TRUE(rapid_json::JsonStrToClass("{\"level\":12}", w));
  EXPECT_EQ(12, w.level);

  SourceMessage message;
  message.type = 8;
  ASSERT_TRUE(rapid_json::JsonStrToClass("{}", message));
  EXPECT_EQ(8, message.type);
}

// A null name raises an exception instead of yielding an empty key.
TEST(SrlzTest, NullNameRaisesLogicError) {
  EXPECT_THROW(srlz::internal::StringNameConvert(nullptr), std::logic_error);
  EXPECT_EQ("f_name", srlz::internal::StringNameConvert(L"f_name"));
}

}  // namespace
