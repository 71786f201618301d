/*
 * Pins down the byte formats of media identifiers: version-1 records, which are arrays of numbers
 * behind an "@" prefix, version-2 records, which are maps with numbered keys behind a "$", and the
 * MessagePack helpers. Most tests run a table of hand-written bytes and expected results, and go
 * back from fields to bytes where the encoder has one exact output. Cut-off and mistyped input has
 * fixed results here too, including which fields stay set and how many bytes are left.
 */
#include <string>
#include <vector>

#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/biz_others/media_id_stream.h"
#include "biz/biz_others/msgpack_helper.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// Takes ints because a value such as 0xCD would be a narrowing error in a list of signed chars.
// Zero bytes are kept, which a string built from a plain literal would lose.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values)
    bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Comparisons go through this text so that a failed check prints readable bytes.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The byte must be unsigned: as a signed char 0xCD would be negative and index in front of the
  // table. Here 0xCD >> 4 is 12 and 0xCD & 15 is 13, giving "CD ".
  for (unsigned char c : bytes) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
    text.push_back(' ');
  }
  return text;
}

// One version-1 record with the six fields it has to decode to. Where canonical is false only
// decoding is checked: an angle of 180 (CC B4), for example, is dropped to 0, so the input bytes
// cannot be won back.
struct V1Case {
  const char* name;
  std::string bytes;
  MediaId expected;
  bool canonical;  // our encoder writes exactly these bytes back
};

// Height comes before width, as in the record, while the case names give width first. The type is
// a plain number so that it can be written as it stands in the bytes.
MediaId Id(int type, int64_t sequence, bool burn, int32_t height, int32_t width, int32_t angle) {
  MediaId id;
  id.media_id_type = static_cast<MediaIdType>(type);
  id.sequence = sequence;
  id.burn = burn;
  id.height = height;
  id.width = width;
  id.angle = angle;
  return id;
}

TEST(MediaIdV1Test, RecordsDecodeAndEncodeBackByteForByte) {
  // In the first case 95 opens an array of five: type 00, sequence 05, height CD 02 D0 (2 * 256 +
  // 208 = 720), width CD 04 38 (4 * 256 + 56 = 1080) and angle 5A (90). A burn flag makes it six
  // elements and stands third, before the height. The height byte E5 would be -27 as a negative
  // fixint but counts as 229 there.
  const V1Case cases[] = {
      {"jpeg 1080x720 at 90", Bytes({0x95, 0x00, 0x05, 0xCD, 0x02, 0xD0, 0xCD, 0x04, 0x38, 0x5A}),
       Id(0, 5, false, 720, 1080, 90), true},
      {"two elements only", Bytes({0x92, 0x01, 0x05}), Id(1, 5, false, 0, 0, 0), true},
      {"burn flag before height", Bytes({0x96, 0x00, 0x05, 0xC3, 0xCD, 0x02, 0xD0, 0xCD, 0x04, 0x38, 0x00}),
       Id(0, 5, true, 720, 1080, 0), true},
      {"uint8 element", Bytes({0x92, 0x01, 0xCC, 0xFF}), Id(1, 255, false, 0, 0, 0), true},
      {"64-bit sequence", Bytes({0x92, 0x04, 0xCF, 0, 0, 0x01, 0, 0, 0, 0, 0}), Id(4, int64_t{1} << 40, false, 0, 0, 0),
       true},
      {"uint32 sequence", Bytes({0x92, 0x04, 0xCE, 0xFF, 0xFF, 0xFF, 0xFF}), Id(4, 0xFFFFFFFFll, false, 0, 0, 0), true},
      {"signed 8-bit element", Bytes({0x92, 0x01, 0xD0, 0xFF}), Id(1, -1, false, 0, 0, 0), false},
      {"negative fixint type", Bytes({0x92, 0xFF, 0x07}), Id(-1, 7, false, 0, 0, 0), true},
      {"empty array keeps defaults", Bytes({0x90}), MediaId(), false},
      {"map keeps defaults", Bytes({0x81, 0x01, 0x02}), MediaId(), false},
      {"negative fixint height without burn reads unsigned", Bytes({0x95, 0x00, 0x05, 0xE5, 0x10, 0x00}),
       Id(0, 5, false, 229, 16, 0), false},
      {"angle above 127 is dropped", Bytes({0x95, 0x00, 0x05, 0x10, 0x10, 0xCC, 0xB4}), Id(0, 5, false, 16, 16, 0),
       false},
      {"unknown element marker", Bytes({0x92, 0xC0, 0x05}), Id(-1, 5, false, 0, 0, 0), false},
      {"cut inside the height", Bytes({0x95, 0x00, 0x05, 0xCD, 0x02}), Id(0, 5, false, -1, -1, 0), false},
      // Bytes past the end read as 0xFF, which as a height's first byte counts as 255.
      {"cut after the sequence", Bytes({0x95, 0x00, 0x05}), Id(0, 5, false, 255, -1, 0), false},
      {"nothing at all", std::string(), MediaId(), false},
  };
  for (const V1Case& c : cases) {
    SCOPED_TRACE(c.name);
    // UnPacker reports no error. A damaged record gives a MediaId with the fields that could be
    // read; what lies past the end shows up as values such as -1 or 255, and input that is no
    // array leaves the defaults.
    MediaId got = MediaIdManager::UnPacker(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.expected.media_id_type, got.media_id_type);
    EXPECT_EQ(c.expected.sequence, got.sequence);
    EXPECT_EQ(c.expected.burn, got.burn);
    EXPECT_EQ(c.expected.height, got.height);
    EXPECT_EQ(c.expected.width, got.width);
    EXPECT_EQ(c.expected.angle, got.angle);
    if (c.canonical) {
      // Encodes what was decoded, not the expected value, so this checks a true round trip.
      EXPECT_EQ(Hex(c.bytes), Hex(MediaIdManager::Packer(got)));
    }
  }
}

TEST(MediaIdV1Test, TextFormDecodesWithOrWithoutPadding) {
  // 95 00 05 CD 02 D0 CD 04 38 5A, its two padding characters left off.
  const std::string text = "@lQAFzQLQzQQ4Wg";
  for (const std::string& id : {text, text + "=="}) {
    SCOPED_TRACE(id);
    MediaId got = MediaIdManager::TransferToObject(id);
    EXPECT_EQ(IMAGE_JPG, got.media_id_type);
    EXPECT_EQ(5, got.sequence);
    EXPECT_EQ(720, got.height);
    EXPECT_EQ(1080, got.width);
    EXPECT_EQ(90, got.angle);
  }
  // The encoder writes no padding, so the short form is the one that comes back.
  EXPECT_EQ(text, MediaIdManager::TransferToMediaId(MediaIdManager::TransferToObject(text)));

  // None of these gives a record: a changed last character, a single character after the prefix
  // (six bits, less than one byte), a missing prefix, and no text.
  for (const std::string& bad :
       {std::string("@lQAFzQLQzQQ4W+"), std::string("@a"), std::string("lQAFzQLQzQQ4Wg"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DEFAULT_TYPE, MediaIdManager::TransferToObject(bad).media_id_type);
  }
}

TEST(MediaIdTextTest, PrefixesAreRecognisedAfterTrimming) {
  // The prefix must be the first character left after trimming; the "@" at the end of an http
  // address does not make it a media id.
  struct Case {
    std::string text;
    bool v1;
    bool v2;
  } cases[] = {
      {"@lQAF", true, false}, {"  @lQAF \t\r\n", true, false}, {"$gA", false, true},         {"\v$gA", false, true},
      {"", false, false},     {"   ", false, false},           {"http://x/@", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.v1, MediaIdManager::IsMediaIdUrl(c.text));
    EXPECT_EQ(c.v2, MediaIdManager::IsAuthMediaIdUrl(c.text));
  }
}

TEST(MediaIdTextTest, FilterDropsOnlyALeadingPrefix) {
  // What counts is where the piece last stands, and what goes is one character from the front,
  // whatever it is. In "abcde@x" the "@" is at 5 and the "a" is dropped; in "abcdef@x" it is at 6
  // and the text comes back whole.
  struct Case {
    std::string text;
    std::string piece;
    std::string expected;
  } cases[] = {
      {"@lQAF", "@", "lQAF"},        {"  @lQAF", "@", " @lQAF"},  // only the first character goes
      {"abcdef@x", "@", "abcdef@x"},                              // last "@" at position 6
      {"abcde@x", "@", "bcde@x"},    {"lQAF", "@", "lQAF"},      {"$gA", "$", "gA"}, {"", "@", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, MediaIdManager::FilterMediaIdDomain(c.text, c.piece));
  }
  EXPECT_EQ("lQAF", MediaIdManager::FilterMediaIdDomain("@lQAF"));
}

TEST(MediaIdTextTest, TrimRemovesAllSixWhiteSpaceCharacters) {
  // The space between b and c stays, as only the ends are trimmed.
  std::string text = " \t\n\vab c\f\r ";
  EXPECT_EQ("ab c", MediaIdManager::Trim(text));
  std::string left = "  x ";
  EXPECT_EQ("x ", MediaIdManager::TrimleftWhiteSpace(left));
  std::string right = "  x ";
  EXPECT_EQ("  x", MediaIdManager::TrimRightWhiteSpace(right));
  std::string blank = " \t ";
  EXPECT_EQ("", MediaIdManager::Trim(blank));
}

TEST(MediaIdStreamTest, ReadsBigEndianAndGivesMinusOnePastTheEnd) {
  // Read in order: 01 02 is 258, FF FE is -2 as a signed 16-bit number, 00 00 00 2A is 42, and 7F
  // is left over, one byte too few for another short.
  const std::string bytes = Bytes({0x01, 0x02, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x2A, 0x7F});
  MediaIdStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(0x0102, stream.ReadShort());
  EXPECT_EQ(-2, stream.ReadShort());
  EXPECT_EQ(42, stream.ReadInt32());
  EXPECT_EQ(-1, stream.ReadShort());  // one byte left
  EXPECT_EQ(0u, stream.remaining());  // and the cursor went to the end
  EXPECT_EQ(-1, stream.ReadBytes());

  MediaIdStream pointer(bytes.data(), bytes.size());
  const uint8_t* p = pointer.GetReadPointerAndAdvance(2);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0x02, p[1]);
  // A negative count is treated like one that is too large: no pointer, and the cursor goes to the
  // end so that later reads fail as well.
  EXPECT_EQ(nullptr, pointer.GetReadPointerAndAdvance(-1));
  EXPECT_EQ(0u, pointer.remaining());

  MediaIdStream advance(bytes.data(), bytes.size());
  advance.Advance(8);
  // Eight of the nine bytes are skipped, so this is the last one; the larger skip after it stops
  // at the end.
  EXPECT_EQ(0x7F, advance.ReadBytes());
  advance.Advance(100);
  EXPECT_EQ(-1, advance.ReadInt64());

  // Without a buffer the stated length of 5 is ignored and the stream is empty.
  MediaIdStream empty(nullptr, 5);
  EXPECT_EQ(0u, empty.remaining());
  EXPECT_EQ(-1, empty.ReadInt32());
}

// Version-2 records.

mediaId::MediaIdExt FullRecord(const std::string& rand_factor) {
  // With all six fields set the map header is 86, and the fields set here take the keys 1 to 6 in
  // this order. Width comes before height, the reverse of version 1.
  mediaId::MediaIdExt record;
  record.set_idc(1);
  record.set_type("jpg");
  record.set_authType(2);
  record.set_width(1080);
  record.set_height(720);
  record.set_randFactor(rand_factor);
  return record;
}

TEST(MediaIdExtTest, PacksPresentFieldsInKeyOrderAndReadsThemBack) {
  struct Case {
    const char* name;
    mediaId::MediaIdExt record;
    std::string bytes;
  };
  // Each number takes the shortest form that holds it: -5 is the single byte FB, -200 needs 16
  // bits (D1 FF 38), and 100000 is too big for those and becomes CE 00 01 86 A0.
  mediaId::MediaIdExt negatives;
  negatives.set_idc(-5);
  negatives.set_width(-200);
  negatives.set_height(100000);
  mediaId::MediaIdExt type_only;
  // 31 bytes is the most a one-byte text header can state: A0 + 31 = BF. From 32 on the header is
  // D9 and a length byte.
  type_only.set_type(std::string(31, 'a'));
  mediaId::MediaIdExt empty_text;
  // Being set is tracked apart from the value, so an empty text is still written, as key 06 with
  // A0.
  empty_text.set_randFactor("");

  const std::string rand40(40, 'r');
  // The two long factors straddle the limit of a one-byte length: 40 is D9 28, while 300 needs DA
  // 01 2C (256 + 44).
  Case cases[] = {
      {"no field", mediaId::MediaIdExt(), Bytes({0x80})},
      {"all six, 40-byte factor", FullRecord(rand40),
       Bytes({0x86, 0x01, 0x01, 0x02, 0xA3, 'j',  'p',  'g',  0x03, 0x02, 0x04,
              0xCD, 0x04, 0x38, 0x05, 0xCD, 0x02, 0xD0, 0x06, 0xD9, 0x28}) +
           rand40},
      {"all six, 300-byte factor", FullRecord(std::string(300, 'z')),
       Bytes({0x86, 0x01, 0x01, 0x02, 0xA3, 'j',  'p',  'g',  0x03, 0x02, 0x04,
              0xCD, 0x04, 0x38, 0x05, 0xCD, 0x02, 0xD0, 0x06, 0xDA, 0x01, 0x2C}) +
           std::string(300, 'z')},
      {"signed forms", negatives,
       Bytes({0x83, 0x01, 0xFB, 0x04, 0xD1, 0xFF, 0x38, 0x05, 0xCE, 0x00, 0x01, 0x86, 0xA0})},
      {"31-byte text is a fixstr", type_only, Bytes({0x81, 0x02, 0xBF}) + std::string(31, 'a')},
      {"empty text", empty_text, Bytes({0x81, 0x06, 0xA0})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output is not empty beforehand, to show that packb appends to it.
    std::string packed = "prefix";
    ASSERT_TRUE(c.record.packb(&packed));
    EXPECT_EQ(Hex("prefix" + c.bytes), Hex(packed));

    // unpackb takes its record off the front of the string and leaves the rest, so the tail has to
    // survive.
    std::string input = c.bytes + "tail";
    mediaId::MediaIdExt read;
    ASSERT_TRUE(read.unpackb(&input));
    EXPECT_EQ("tail", input);
    // Packing again compares all fields at once, including which of them are present.
    std::string repacked;
    ASSERT_TRUE(read.packb(&repacked));
    EXPECT_EQ(Hex(c.bytes), Hex(repacked));
  }
}

TEST(MediaIdExtTest, TextFormRoundTrips) {
  // The 32-byte factor takes the str8 header D9 20.
  const std::string text = "$hgEBAqNqcGcDAgTNBDgFzQLQBtkgMDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY";
  EXPECT_EQ(text, MediaIdManager::TransferToAuthMediaId(FullRecord("0123456789abcdef0123456789abcdef")));
  EXPECT_TRUE(MediaIdManager::IsAuthMediaIdUrl(text));
}

TEST(MediaIdExtTest, ReadingTolerance) {
  // Nil values and unknown keys are passed over, while a cut-off or mistyped item ends the reading
  // with false. Fields read before that stay set, so the other columns count even when ok is
  // false: in the cut-off map 86 promises six pairs, idc 7 and the type "gif" are taken, and then
  // key 3 has no value.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    bool has_idc;
    int32_t idc;
    bool has_type;
  } cases[] = {
      {"nil record", Bytes({0xC0}), true, false, 0, false},
      {"unknown key with nested array and binary",
       Bytes({0x83, 0x09, 0x92, 0x01, 0x92, 0x02, 0xC4, 0x02, 0xAA, 0xBB, 0x00, 0xC4, 0x01, 0x00, 0x01, 0x07}), true,
       true, 7, false},
      {"unknown key with a map value", Bytes({0x82, 0x09, 0x81, 0xA1, 'k', 0xC3, 0x01, 0x07}), true, true, 7, false},
      {"negative key skipped", Bytes({0x82, 0xFF, 0x05, 0x01, 0x07}), true, true, 7, false},
      {"key in a wide form", Bytes({0x81, 0xCD, 0x00, 0x01, 0x07}), true, true, 7, false},
      {"key as int8", Bytes({0x81, 0xD0, 0x01, 0x07}), true, true, 7, false},
      {"key as int16", Bytes({0x81, 0xD1, 0x00, 0x01, 0x07}), true, true, 7, false},
      {"key as int32", Bytes({0x81, 0xD2, 0x00, 0x00, 0x00, 0x01, 0x07}), true, true, 7, false},
      {"key as int64", Bytes({0x81, 0xD3, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x07}), true, true, 7, false},
      {"key as uint64", Bytes({0x81, 0xCF, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x07}), true, true, 7, false},
      {"negative int16 key skipped", Bytes({0x82, 0xD1, 0xFF, 0xFF, 0x05, 0x01, 0x07}), true, true, 7, false},
      {"nil value leaves field absent", Bytes({0x82, 0x01, 0xC0, 0x02, 0xC0}), true, false, 0, false},
      {"unknown key with an extension", Bytes({0x82, 0x01, 0x07, 0x09, 0xD4, 0x01, 0x00}), false, true, 7, false},
      {"text running past the end", Bytes({0x82, 0x01, 0x07, 0x02, 0xA5, 'j', 'p'}), false, true, 7, false},
      {"cut-off map keeps the fields read so far", Bytes({0x86, 0x01, 0x07, 0x02, 0xA3, 'g', 'i', 'f', 0x03}), false,
       true, 7, true},
      {"64-bit integer refused", Bytes({0x81, 0x01, 0xD3, 0, 0, 0, 0, 0, 0, 0, 1}), false, false, 0, false},
      {"uint32 above int32 refused", Bytes({0x81, 0x01, 0xCE, 0x80, 0, 0, 0}), false, false, 0, false},
      {"string key refused", Bytes({0x81, 0xA1, 'a', 0x01}), false, false, 0, false},
      {"text field holding a number", Bytes({0x81, 0x02, 0x01}), false, false, 0, false},
      {"array record refused", Bytes({0x91, 0x01}), false, false, 0, false},
      {"empty input", std::string(), false, false, 0, false},
  };
  // Keys are accepted in wide integer forms, values are not: D3 holding 1 is refused for idc
  // although 1 would fit. CE 80 00 00 00 is 2147483648, one above the int32 maximum. An extension
  // cannot be skipped even under an unknown key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // unpackb consumes its argument, so it works on a copy.
    std::string input = c.bytes;
    mediaId::MediaIdExt record;
    EXPECT_EQ(c.ok, record.unpackb(&input));
    EXPECT_EQ(c.has_idc, record.has_idc());
    // An absent idc reads as 0; only has_idc tells it from a stored 0.
    EXPECT_EQ(c.idc, record.idc());
    EXPECT_EQ(c.has_type, record.has_type());
  }
}

TEST(MediaIdExtTest, ReadingDoesNotClearEarlierFields) {
  mediaId::MediaIdExt record;
  record.set_randFactor("kept");
  // The record holds only key 1, and unpackb touches only the keys it meets. An object used for a
  // second record therefore needs clear first, or fields of the first one remain in it.
  std::string input = Bytes({0x81, 0x01, 0x03});
  ASSERT_TRUE(record.unpackb(&input));
  EXPECT_EQ(3, record.idc());
  EXPECT_EQ("kept", record.randFactor());
  record.clear();
  EXPECT_FALSE(record.has_randFactor());
  EXPECT_EQ("", record.randFactor());
}

TEST(MediaIdExtTest, DeeplyNestedUnknownValueIsSkippedWithoutRecursion) {
  std::string input = Bytes({0x82, 0x09});
  // Each 91 opens an array of one element, so this nests 200000 levels deep. A skip that called
  // itself once per level could use up the stack.
  input.append(200000, static_cast<char>(0x91));
  // The 00 is the innermost element and ends the value of key 9. Then 01 07 sets idc, which works
  // only if the skip stopped exactly there.
  input += Bytes({0x00, 0x01, 0x07});
  mediaId::MediaIdExt record;
  EXPECT_TRUE(record.unpackb(&input));
  EXPECT_EQ(7, record.idc());
}

// Shared MessagePack writers and readers.

TEST(MsgpackHelperTest, WritersUseTheSmallestForm) {
  // Lambdas without captures convert to the plain function pointer, and the argument's type in
  // each row picks the overload of packb to be tested.
  struct Case {
    const char* name;
    bool (*write)(std::string*);
    std::string bytes;
  } cases[] = {
      {"0", [](std::string* o) { return packb(0, o); }, Bytes({0x00})},
      {"127", [](std::string* o) { return packb(127, o); }, Bytes({0x7F})},
      {"128", [](std::string* o) { return packb(128L, o); }, Bytes({0xCC, 0x80})},
      {"-1", [](std::string* o) { return packb(-1, o); }, Bytes({0xFF})},
      {"-32", [](std::string* o) { return packb(-32, o); }, Bytes({0xE0})},
      {"-33", [](std::string* o) { return packb(-33LL, o); }, Bytes({0xD0, 0xDF})},
      {"65536", [](std::string* o) { return packbInt64(65536, o); }, Bytes({0xCE, 0x00, 0x01, 0x00, 0x00})},
      {"2^32", [](std::string* o) { return packb(4294967296LL, o); }, Bytes({0xCF, 0, 0, 0, 1, 0, 0, 0, 0})},
      {"-2^31-1", [](std::string* o) { return packb(-2147483649LL, o); },
       Bytes({0xD3, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF})},
      {"true", [](std::string* o) { return packb(true, o); }, Bytes({0xC3})},
      {"char 0", [](std::string* o) { return packb('\0', o); }, Bytes({0xC2})},
      {"char x", [](std::string* o) { return packb('x', o); }, Bytes({0xC3})},
      {"float", [](std::string* o) { return packb(1.5f, o); }, Bytes({0xCA, 0x3F, 0xC0, 0, 0})},
      {"double", [](std::string* o) { return packb(1.5, o); }, Bytes({0xCB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0})},
      {"text", [](std::string* o) { return packb(std::string("abc"), o); }, Bytes({0xA3, 'a', 'b', 'c'})},
      {"32-byte text", [](std::string* o) { return packb(std::string(32, 'q'), o); },
       Bytes({0xD9, 0x20}) + std::string(32, 'q')},
  };
  // Numbers from zero up take the unsigned forms even when their type is signed, so 128 is CC 80.
  // -32 is the last to fit one byte (E0); -33 becomes D0 DF, where DF is 223 - 256. A char is
  // written as a truth value: 'x' gives C3, not 78.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output = "x";
    EXPECT_TRUE(c.write(&output));
    EXPECT_EQ(Hex("x" + c.bytes), Hex(output));
  }
}

TEST(MsgpackHelperTest, SkipOneObjectConsumesExactlyOneObject) {
  // left counts the bytes remaining, after a failure too, because what was read up to then is
  // gone. C4 03 takes two bytes and then finds two of the three it promised, so 2 remain; an
  // extension loses only its marker.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    size_t left;
  } cases[] = {
      {"scalar", Bytes({0x05, 0x06}), true, 1},
      {"double", Bytes({0xCB, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}), true, 1},
      {"nested array", Bytes({0x92, 0x91, 0x01, 0xA1, 'x', 0xC0}), true, 1},
      {"map", Bytes({0x81, 0x01, 0x92, 0x02, 0x03}), true, 0},
      {"binary", Bytes({0xC4, 0x02, 0x00, 0x00}), true, 0},
      {"short binary", Bytes({0xC4, 0x03, 0x00, 0x00}), false, 2},
      {"extension", Bytes({0xD4, 0x01, 0x00}), false, 2},
      {"cut-off map", Bytes({0x82, 0x01, 0x02, 0x03}), false, 0},
      {"reserved byte", Bytes({0xC1}), false, 0},
      {"empty", std::string(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = c.bytes;
    EXPECT_EQ(c.ok, skipOneObject(&input));
    EXPECT_EQ(c.left, input.size());
  }
}

TEST(MsgpackHelperTest, ReaderFailsWithoutConsumingWhenShort) {
  std::string ctx = "abc";
  char out[4] = {};
  // Four bytes are asked of three, and the string stays whole, unlike in skipOneObject, where a
  // failure may have eaten part of the input.
  EXPECT_FALSE(stringReader(&ctx, out, 4));
  EXPECT_EQ("abc", ctx);
  // The string is its own cursor: the two bytes read leave its front, so "abc" becomes "c".
  EXPECT_TRUE(msgpack_string_reader(&ctx, out, 2));
  EXPECT_EQ("c", ctx);
  EXPECT_EQ('b', out[1]);
  // Writing appends at the other end and returns the number of bytes written.
  EXPECT_EQ(3u, stringWriter(&ctx, "xyz", 3));
  EXPECT_EQ("cxyz", ctx);
}

}  // namespace
}  // namespace biz
