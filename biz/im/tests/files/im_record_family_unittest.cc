// The record family's binary and JSON forms, checked against fixed bytes and texts.
#include <string>
#include <vector>

#include "biz/im/im_file_records.h"
#include "biz/im/im_sync_records.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// Writes each byte as two uppercase digits with one space between bytes, the same layout as the
// expected texts, so a mismatch can be read byte by byte. Empty input gives an empty text.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Reading through unsigned char keeps bytes from 0x80 up positive; as a negative char, c >> 4
  // would index before kDigits.
  for (unsigned char c : bytes) {
    if (!text.empty())
      text += ' ';
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The inverse of Hex: steps three characters at a time, two digits and a space. "C0" gives one
// byte and "" gives none. std::stoi throws on a pair that does not start with a hex digit, so a
// mistyped constant stops the test.
std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

const char kGetMetaBytes[] = "83 01 A2 6D 31 02 92 A3 63 77 6B A3 61 63 6C 03 A8 63 61 6C 65 6E 64 61 72";
// Four fields under keys 1 to 4. The last value is 300, too large for one byte, so it is CD and
// two bytes: 01 2C is 1 * 256 + 44.
const char kNotifyWndBytes[] = "84 01 A2 7B 7D 02 A5 76 69 64 65 6F 03 A2 6D 37 04 CD 01 2C";

TEST(RecordFamilyTest, PacksTheDocumentedRequestsByteForByte) {
  GetMetaRequest request;
  request.set_mediaId("m1");
  request.set_keys({"cwk", "acl"});
  request.set_bizType("calendar");
  // packb appends to its argument, so the six bytes already there must survive and the record
  // starts at offset 6. This is also why packed is cleared before each later use.
  std::string packed = "prefix";
  ASSERT_TRUE(request.packb(&packed));
  EXPECT_EQ("prefix", packed.substr(0, 6));
  EXPECT_EQ(kGetMetaBytes, Hex(packed.substr(6)));

  ZZellNotifyWnd wnd;
  wnd.set_payload("{}");
  wnd.set_bizChannel("video");
  wnd.set_msgId("m7");
  wnd.set_msgTime(300);
  packed.clear();
  ASSERT_TRUE(wnd.packb(&packed));
  EXPECT_EQ(kNotifyWndBytes, Hex(packed));

  packed.clear();
  // A record with no field set still packs, as a map of zero entries; unset fields are left out,
  // not written as nil.
  ASSERT_TRUE(GetMetaResponse().packb(&packed));
  EXPECT_EQ("80", Hex(packed));
}

TEST(RecordFamilyTest, ReadsTheDocumentedBytesBackAndLeavesWhatFollows) {
  // unpackb takes the record's bytes off the front of the string it is given, so records laid end
  // to end can be read one after another from the same string.
  std::string in = Bytes(kGetMetaBytes) + "tail";
  GetMetaRequest request;
  ASSERT_TRUE(request.unpackb(&in));
  EXPECT_EQ("tail", in);
  EXPECT_EQ("m1", request.mediaId());
  EXPECT_EQ((std::vector<std::string>{"cwk", "acl"}), request.keys());
  EXPECT_EQ("calendar", request.bizType());
  EXPECT_FALSE(request.has_bizEntity());

  // Unpacking never clears: a second read appends to the list.
  in = Bytes(kGetMetaBytes);
  ASSERT_TRUE(request.unpackb(&in));
  EXPECT_EQ((std::vector<std::string>{"cwk", "acl", "cwk", "acl"}), request.keys());

  in = Bytes(kNotifyWndBytes);
  ZZellNotifyWnd wnd;
  ASSERT_TRUE(wnd.unpackb(&in));
  EXPECT_EQ("{}", wnd.payload());
  EXPECT_EQ("video", wnd.bizChannel());
  EXPECT_EQ(300, wnd.msgTime());
}

// 31 is the last length that fits in the head byte itself (A0 + 31 = BF). From 32 the writer goes
// straight to DA with two length bytes, skipping the one-byte D9 form, and 65536 no longer fits
// two bytes, so it takes DB with four.
TEST(RecordFamilyTest, TextsOf32To255BytesTakeTheSixteenBitLength) {
  struct Case {
    size_t length;
    std::string head;
  } cases[] = {{31, "BF"}, {32, "DA 00 20"}, {255, "DA 00 FF"}, {65536, "DB 00 01 00 00"}};
  for (const Case& c : cases) {
    ConfigModel record;
    record.set_payload(std::string(c.length, 'x'));
    std::string packed;
    ASSERT_TRUE(record.packb(&packed));
    // A head of n bytes is 3n - 1 characters of hex, so (size + 1) / 3 gives n: "DA 00 20" has 8
    // characters, hence 3 bytes. The 2 covers the map byte and the key.
    EXPECT_EQ("81 01 " + c.head, Hex(packed.substr(0, 2 + (c.head.size() + 1) / 3))) << c.length;
    ConfigModel back;
    ASSERT_TRUE(back.unpackb(&packed)) << c.length;
    EXPECT_EQ(c.length, back.payload().size());
  }
  // str8 is accepted on reading.
  std::string str8 = Bytes("81 02 D9 02 6F 6B");
  ConfigModel read;
  ASSERT_TRUE(read.unpackb(&str8));
  EXPECT_EQ("ok", read.bizChannel());
}

// The values sit just outside the smaller forms: -33 is one below what a single byte holds, 200 is
// above 127 and so takes an unsigned byte, and 5000000000 needs more than 32 bits. Positive values
// use the unsigned forms although the field is signed.
TEST(RecordFamilyTest, IntegersTakeTheShortestFormAndAnyFittingFormIsRead) {
  struct Case {
    int64_t order;
    std::string bytes;
  } packs[] = {{-1, "FF"}, {-33, "D0 DF"}, {200, "CC C8"}, {5000000000LL, "CF 00 00 00 01 2A 05 F2 00"}};
  for (const Case& c : packs) {
    IMNotificationModel model;
    model.set_order(c.order);
    std::string packed;
    ASSERT_TRUE(model.packb(&packed));
    EXPECT_EQ("81 03 " + c.bytes, Hex(packed)) << c.order;
  }
  // The same value in each signed width; the reader must extend the sign from the width it read,
  // or D0 FF would come back as 255.
  const char* minus_one[] = {"FF", "D0 FF", "D1 FF FF", "D2 FF FF FF FF", "D3 FF FF FF FF FF FF FF FF"};
  for (const char* form : minus_one) {
    std::string in = Bytes(std::string("81 03 ") + form);
    IMNotificationModel model;
    ASSERT_TRUE(model.unpackb(&in)) << form;
    EXPECT_EQ(-1, model.order()) << form;
  }
  // Keys in any integer form name their field.
  for (const char* key : {"01", "CC 01", "D3 00 00 00 00 00 00 00 01"}) {
    std::string in = Bytes(std::string("81 ") + key + " A1 61");
    ConfigModel model;
    ASSERT_TRUE(model.unpackb(&in)) << key;
    EXPECT_EQ("a", model.payload()) << key;
  }
}

// An unknown key is skipped together with its whole value, nested containers included, while a
// known key with a value of the wrong type fails the record. Skipping has a limit too: an
// extension value is refused even under an unknown key.
TEST(RecordFamilyTest, RefusedAndSkippedInputs) {
  struct Case {
    const char* bytes;
    bool ok;
    const char* why;
  } cases[] = {
      {"", false, "empty input"},
      {"C0", true, "nil record"},
      {"92 01 02", false, "not a map"},
      {"81 04 CA 3F 80 00 00", false, "float time"},
      {"81 04 CF 80 00 00 00 00 00 00 00", false, "uint64 above int64"},
      {"81 CF 80 00 00 00 00 00 00 00 01", false, "key above int64"},
      {"81 A1 61 01", false, "text key"},
      {"81 01 C4 01 61", false, "bin text"},
      {"81 01 A5 61", false, "text longer than the input"},
      {"82 09 93 01 A1 61 81 01 02 02 A1 62", true, "unknown field with an array skipped"},
      {"82 09 81 A1 6B 92 01 02 02 A1 62", true, "unknown field with a map skipped"},
      {"81 00 A1 61", true, "field 0 is unknown"},
      {"81 09 D4 01 00", false, "extension under an unknown field"},
  };
  for (const Case& c : cases) {
    std::string in = Bytes(c.bytes);
    ZZellNotifyWnd wnd;
    EXPECT_EQ(c.ok, wnd.unpackb(&in)) << c.why;
  }
  // Success alone would not show that the skip ended in the right place. The array under key 9
  // holds 1, "a" and a nested map; only if all of it is passed over is the next 02 taken as a key
  // and "b" as its value.
  std::string skipped = Bytes("82 09 93 01 A1 61 81 01 02 02 A1 62");
  ZZellNotifyWnd wnd;
  ASSERT_TRUE(wnd.unpackb(&skipped));
  EXPECT_EQ("b", wnd.bizChannel());

  std::string nil_channel = Bytes("81 02 C0");
  ASSERT_TRUE(wnd.unpackb(&nil_channel));
  // The flag is checked on a new record because wnd already had bizChannel set by the read above.
  ZZellNotifyWnd fresh;
  std::string nil_again = Bytes("81 02 C0");
  ASSERT_TRUE(fresh.unpackb(&nil_again));
  EXPECT_FALSE(fresh.has_bizChannel());
}

TEST(RecordFamilyTest, NilInsideListsAndMapsKeepsTheRestOutAndTheFieldAbsent) {
  // metaInfo {a: 1, b: nil, c: 3}: only a, and no flag.
  std::string in = Bytes("81 02 83 A1 61 A1 31 A1 62 C0 A1 63 A1 33");
  GetMetaResponse response;
  ASSERT_TRUE(response.unpackb(&in));
  // The flag stays off although an entry was stored, so callers that test has_metaInfo() do not
  // take a partial map for a complete one. The entries after the nil are still consumed.
  EXPECT_FALSE(response.has_metaInfo());
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}}), response.metaInfo());
  EXPECT_TRUE(in.empty());

  in = Bytes("81 02 93 A1 61 C0 A1 62");
  GetMetaRequest request;
  ASSERT_TRUE(request.unpackb(&in));
  EXPECT_FALSE(request.has_keys());
  EXPECT_EQ(std::vector<std::string>{"a"}, request.keys());

  in = Bytes("81 02 92 A1 61 C4 01 62");
  // Unlike nil, an element of the wrong type inside the list fails the whole record.
  EXPECT_FALSE(GetMetaRequest().unpackb(&in));

  in = Bytes("81 02 80");
  GetMetaResponse empty;
  ASSERT_TRUE(empty.unpackb(&in));
  // An empty map counts as present, which keeps it distinct from a field that was not sent.
  EXPECT_TRUE(empty.has_metaInfo());
}

TEST(RecordFamilyTest, CutOffInputKeepsWhatWasReadAndConsumesIt) {
  // getMeta's reply: mediaId, metaInfo, then a third entry that never arrives.
  std::string in = Bytes("83 01 A2 6D 31 02 81 A3 63 77 6B A1 78 03");
  GetMetaResponse response;
  // The map announces three entries but ends after the third key. The failed read does not roll
  // back: earlier fields stay set and the input is used up, so a caller can neither treat the
  // record as untouched nor retry with the same string.
  EXPECT_FALSE(response.unpackb(&in));
  EXPECT_TRUE(response.has_metaInfo());
  EXPECT_EQ("x", response.metaInfo().at("cwk"));
  EXPECT_TRUE(in.empty());
}

TEST(RecordFamilyTest, JsonFormsWriteNamesAndReadNamesOrNumbers) {
  GetMetaRequest request;
  request.set_mediaId("m1");
  request.set_keys({"cwk", "acl"});
  request.set_bizType("calendar");
  std::string json;
  ASSERT_TRUE(request.toJson(&json));
  EXPECT_EQ(R"({"mediaId":"m1","keys":["cwk","acl"],"bizType":"calendar"})", json);

  GetMetaRequest accented;
  accented.set_bizType("\xC3\xA9");
  // json still holds the previous text here, so toJson replaces its argument where packb appends.
  // The two UTF-8 bytes C3 A9 become one escape: 3 * 64 + 41 = 233, which is E9.
  ASSERT_TRUE(accented.toJson(&json));
  EXPECT_EQ(R"({"bizType":"\u00E9"})", json);

  struct Case {
    const char* text;
    bool ok;
    const char* media_id;
  } cases[] = {
      {R"({"1":"m1"})", true, "m1"},        {R"({"mediaId":"m1"})", true, "m1"}, {R"({"mediaId":null})", true, ""},
      {R"({"mediaId":5})", false, ""},      {R"({"extra":1})", true, ""},        {"[]", false, ""},
      {R"({"mediaId":"m1"} x)", false, ""},
  };
  for (const Case& c : cases) {
    GetMetaRequest read;
    EXPECT_EQ(c.ok, read.fromJson(std::string(c.text))) << c.text;
    // For the text with a trailing x, mediaId stays empty although the object before it is
    // complete: a refused text leaves no field behind here, unlike a binary record that was cut
    // off.
    EXPECT_EQ(c.media_id, read.mediaId()) << c.text;
    if (std::string(c.text) == R"({"mediaId":null})") {
      EXPECT_FALSE(read.has_mediaId());
    }
  }

  IMNotificationModel model;
  // The same field arrives twice, by name as a quoted number and by number as a plain one. Both
  // give -7, so this checks that both forms are accepted, not which one wins.
  ASSERT_TRUE(model.fromJson(std::string(R"({"order":"-7","3":-7})")));
  EXPECT_EQ(-7, model.order());
  // A fraction is refused, not cut down to 1.
  EXPECT_FALSE(model.fromJson(std::string(R"({"order":1.5})")));
}

}  // namespace
}  // namespace biz
