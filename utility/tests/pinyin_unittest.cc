/*
 * Checks the pinyin readings kept in three places: the table for single characters, the readings
 * of family names, and the table for search, which is asked by code point. A character with
 * several readings has them in one string, joined by '#', so both the order and the separators
 * matter to callers. Later tests tie the three together: the search table must equal the character
 * table outside a fixed list of rows, and surnames must have their family reading in second place
 * there. A changed reading in one table can therefore call for a change in another.
 */
#include "utility/pinyin.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "utility/pinyin_search_table.h"

namespace utility {
namespace pinyin {
namespace {

// A null result becomes a visible "<null>", since building a std::string from a null pointer is
// undefined.
std::string Multi(const char* utf) {
  const char* readings = chineseToPinyinMulti(utf);
  return readings ? readings : "<null>";
}

std::string Search(int code) {
  const char* readings = code_to_pinyin_multi(code);
  return readings ? readings : "<null>";
}

// Builds the three-byte UTF-8 form, which holds only for codes from 0x0800 to 0xFFFF: 0x4E07
// becomes E4 B8 87.
std::string Utf8(int code) {
  std::string out;
  out.push_back(static_cast<char>(0xE0 | (code >> 12)));
  out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  return out;
}

TEST(PinyinTest, CharacterTableRows) {
  struct Case {
    const char* character;
    const char* readings;
  } cases[] = {
      {"一", "yi"},
      {"中", "zhong"},
      {"长", "zhang#chang"},
      {"乐", "le#yue"},
      {"龥", "yu"},
      {"讠", "pianpang#yan"},
      {"饣", "pianpang#shi"},
      {"兝", "gongfen"},
      {"行", "xing#hang"},
      {"重", "zhong#chong"},
      {"单", "shan#dan#chan"},
      {"吕", "lv"},
      {"万", "wan"},
      {"囍", "heui"},
      {"朴", "pu"},
      {"种", "zhong"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.readings, Multi(c.character)) << c.character;
}

TEST(PinyinTest, EveryEntryIsLowerCaseReadingsJoinedByHash) {
  for (size_t i = 0; i < kPinyinTableSize; ++i) {
    const char* entry = g_pinyin_table[i];
    ASSERT_NE(nullptr, entry) << i;
    ASSERT_GT(strlen(entry), 0u) << i;
    // Starts at one because separators are one fewer than readings: "shan#dan#chan" has two and
    // counts three.
    int readings = 1;
    for (const char* p = entry; *p; ++p) {
      if (*p == '#') {
        ++readings;
        // Rules out a leading, trailing or doubled '#', each of which would yield an empty reading
        // when split.
        ASSERT_TRUE(p != entry && p[1] != '\0' && p[1] != '#') << entry;
      } else {
        ASSERT_TRUE(*p >= 'a' && *p <= 'z') << entry;
      }
    }
    EXPECT_LE(readings, 5) << entry;
  }
}

TEST(PinyinTest, LookupTakesOnlyThreeByteCharactersInRange) {
  EXPECT_EQ(nullptr, chineseToPinyinMulti(nullptr));
  EXPECT_EQ(nullptr, chineseToPinyinMulti("abc"));
  EXPECT_EQ(nullptr, chineseToPinyinMulti(""));
  EXPECT_EQ(nullptr, chineseToPinyinMulti("\xC3\xA9"));          // é, two bytes
  EXPECT_EQ(nullptr, chineseToPinyinMulti("\xE9\xBE\xA6"));      // U+9FA6, past the table
  EXPECT_EQ(nullptr, chineseToPinyinMulti("\xE4\xB7\xBF"));      // U+4DFF, before it
  EXPECT_EQ(nullptr, chineseToPinyinMulti("\xF0\xA0\x80\x80"));  // four bytes
  EXPECT_EQ(nullptr, chineseToPinyinMulti("\xB8\xAD"));          // continuation byte first
  EXPECT_EQ(nullptr, chineseToPinyinMulti("\xE4\xB8"));          // cut short
  // Only the first character is looked up; the one after it doesn't matter.
  EXPECT_EQ("zhong", Multi("中国"));
}

TEST(PinyinTest, FirstReadingOfFirstCharacter) {
  // The text is cut at the first '#', so "xing#hang" gives "xing"; without a reading the result is
  // empty, not null.
  EXPECT_EQ("xing", chineseToPinyin("行人"));
  EXPECT_EQ("", chineseToPinyin(""));
  EXPECT_EQ("", chineseToPinyin("abc"));
  EXPECT_EQ("zhang", chineseToPinyin("长"));
}

// 万 alone is read as the name "mo", while 万里 gets the ordinary "wan".
TEST(PinyinTest, FamilyNamesUseTheirNameReading) {
  struct Case {
    const char* name;
    const char* reading;
  } cases[] = {
      {"曾", "zeng"}, {"仇", "qiu"},  {"王", "wang"}, {"万", "mo"},   {"单", "shan"}, {"万里", "wan"},
      {"解", "xie"},  {"朴", "piao"}, {"查", "zha"},  {"丁", "ding"}, {"", ""},       {"阿", "e"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.reading, familyNameToPinyin(c.name)) << c.name;
}

TEST(PinyinTest, FamilyTableHoldsEveryRow) {
  std::map<std::string, std::string> family = g_family_pinyin();
  // The size is checked before the lookups below, because operator[] would add a missing key to
  // this local copy.
  EXPECT_EQ(164u, family.size());
  EXPECT_EQ("ai", family["艾"]);
  EXPECT_EQ("zong", family["综"]);
  EXPECT_EQ("xun", family["郇"]);
  EXPECT_EQ(chineseToPinyin("丁"), family["丁"]);
}

TEST(PinyinTest, SearchTableDiffersOnlyInSurnameRows) {
  struct Case {
    int code;
    const char* readings;
  } changed[] = {
      {0x4E07, "wan#mo"},    {0x4EC7, "chou#qiu"}, {0x533A, "qu#ou"},   {0x5361, "ka#qia"},    {0x53E5, "ju#gou"},
      {0x53EC, "zhao#shao"}, {0x5458, "yuan#yun"}, {0x56CD, "xi"},      {0x5708, "quan#juan"}, {0x5B93, "mi#fu"},
      {0x6298, "zhe#she"},   {0x6734, "pu#piao"},  {0x67E5, "cha#zha"}, {0x6D17, "xi#xian"},   {0x79CD, "zhong#chong"},
      {0x79D8, "mi#bi"},     {0x7E41, "fan#po"},   {0x851A, "wei#yu"},  {0x89E3, "jie#xie"},   {0x8D32, "bi#ben"},
      {0x9022, "feng#pang"}, {0x9561, "xin#tan"},
  };
  int differing = 0;
  for (int code = kPinyinTableFirst; code <= kPinyinTableLast; ++code) {
    if (strcmp(g_pinyin_table[code - kPinyinTableFirst], code_to_pinyin_multi(code)) != 0)
      ++differing;
  }
  // The count equals the length of the list above, so together with the checks below it no
  // unlisted row can differ.
  EXPECT_EQ(22, differing);
  for (const Case& c : changed) {
    EXPECT_EQ(c.readings, Search(c.code)) << std::hex << c.code;
    std::string own = g_pinyin_table[c.code - kPinyinTableFirst];
    // This row replaces the character table's reading instead of adding a second one, so the
    // joining rule doesn't apply.
    if (c.code != 0x56CD) {
      // For 0x4E07 that is "wan" + "#" + "mo".
      EXPECT_EQ(own + "#" + familyNameToPinyin(Utf8(c.code)), c.readings) << std::hex << c.code;
    }
  }
}

// The search tokenizer reads a surname character's family reading from the second place.
TEST(PinyinTest, SearchTableHasFamilyReadingSecondForTokenizerSurnames) {
  const char* surnames[] = {"万", "乐", "仇", "会", "区", "卡", "句", "召", "吁", "员", "啜", "圈", "宓",
                            "折", "朴", "柏", "查", "洗", "率", "种", "秘", "笮", "粘", "繁", "翟", "蔚",
                            "薄", "覃", "解", "贲", "轧", "逢", "郇", "都", "镡", "阿", "隗", "颉"};
  for (const char* surname : surnames) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(surname);
    // The reverse of Utf8: E4 B8 87 gives 0x4000 | 0xE00 | 0x07, which is 0x4E07.
    int code = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    std::string readings = Search(code);
    size_t first = readings.find('#');
    ASSERT_NE(std::string::npos, first) << surname;
    // With only two readings the inner find returns npos, and the huge count that follows is
    // clamped by substr to the end: "wan#mo" gives "mo".
    std::string second = readings.substr(first + 1, readings.find('#', first + 1) - first - 1);
    EXPECT_EQ(familyNameToPinyin(surname), second) << surname;
  }
}

TEST(PinyinTest, SearchLookupBounds) {
  // One below and one above the range, whose ends 19968 (0x4E00) and 40869 (0x9FA5) are looked up
  // further down.
  EXPECT_EQ(nullptr, code_to_pinyin_multi(19967));
  EXPECT_EQ(nullptr, code_to_pinyin_multi(40870));
  EXPECT_EQ(nullptr, code_to_pinyin_multi(-1));
  EXPECT_EQ("yi", Search(19968));
  EXPECT_EQ("yu", Search(40869));
  EXPECT_EQ("wan#mo", Search(0x4E07));
  EXPECT_EQ("a#e", Search(0x963F));
}

}  // namespace
}  // namespace pinyin
}  // namespace utility
