/*
 * Checks how INI text is split into sections and pairs, and what lookups return for present and
 * missing keys. Tests write their text to a file in a fresh directory through Load, then query the
 * same reader by section and key. ExpectLookups compares both the result code and the output, so a
 * failed lookup that overwrote its output would show. The expectations pin exact behaviour for odd
 * input, including spaces, repeated names, stray brackets and over-long lines.
 */
#include "utility/ini_file.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace utility {
namespace {

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/ini_file_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Reads `content` as a file and returns the reader.
  void Load(const std::string& content) {
    // The path is the same for each call, so a second Load in one test overwrites the first file.
    const std::string path = dir_ + "/general.ini";
    // The temporary stream is closed at the end of this statement, which flushes the bytes before
    // OpenFile reads them. Binary mode keeps "\r\n" exactly as given.
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(INI_SUCCESS, ini_.OpenFile(path.c_str(), "r"));
  }

  std::string dir_;
  IniFile ini_;
};

struct LookupCase {
  const char* section;
  const char* key;
  const char* expected;  // null: the lookup fails
};

void ExpectLookups(IniFile& ini, std::initializer_list<LookupCase> cases) {
  for (const LookupCase& c : cases) {
    // A preset that no test file contains, so an output left alone can be told from one set to
    // empty.
    std::string value = "untouched";
    const INI_RES res = ini.GetKey(c.section, c.key, value);
    if (c.expected) {
      EXPECT_EQ(INI_SUCCESS, res) << "[" << c.section << "] " << c.key;
      EXPECT_EQ(c.expected, value) << "[" << c.section << "] " << c.key;
    } else {
      EXPECT_EQ(INI_NO_ATTR, res) << "[" << c.section << "] " << c.key;
      EXPECT_EQ("untouched", value);
    }
  }
}

// A pair is split at its first "=" with nothing trimmed, so "spaced = value " has the key "spaced
// " and the value " value ". Names are case-sensitive, and the later of two equal keys wins.
TEST_F(IniFileTest, PairGrammarKeepsEverythingAroundTheFirstEquals) {
  Load(
      "top=level\n"
      "[com]\n"
      "url=http://h/?a=b&c=d\n"
      "empty=\n"
      "=nokey\n"
      "spaced = value \n"
      "; comment=kept\n"
      "# note without equals\n"
      "\n"
      "Case=upper\n"
      "case=lower\n"
      "dup=first\n"
      "dup=second\n");
  ExpectLookups(ini_, {
                          {"", "top", "level"},  // pairs before the first header
                          {"com", "url", "http://h/?a=b&c=d"},
                          {"com", "empty", ""},
                          {"com", "", "nokey"},
                          {"com", "spaced ", " value "},
                          {"com", "spaced", nullptr},
                          {"com", "; comment", "kept"},  // no comment syntax
                          {"com", "# note without equals", nullptr},
                          {"com", "Case", "upper"},
                          {"com", "case", "lower"},
                          {"com", "dup", "second"},
                          {"COM", "url", nullptr},
                          {"missing", "url", nullptr},
                      });
}

// A line with brackets is a header even if it holds "=", as "[k=v]" shows. For "x]y[z", taking out
// the "[" leaves "x]yz"; removing the character one place before the "]" then leaves "]yz".
TEST_F(IniFileTest, HeaderLinesNameSectionsByRemovingTheBrackets) {
  Load(
      "[ spaced ]\n"
      "a=1\n"
      "[name]tail\n"
      "b=2\n"
      "[k=v]\n"
      "c=3\n"
      "x]y[z\n"  // "]" before "[": the character before the "]" goes with the "["
      "d=4\n");
  ExpectLookups(ini_, {
                          {" spaced ", "a", "1"},
                          {"spaced", "a", nullptr},
                          {"nametail", "b", "2"},
                          {"k=v", "c", "3"},
                          {"]yz", "d", "4"},
                      });
}

// A section that comes again is replaced, not merged: after the second [svr0] the port from the
// first is gone.
TEST_F(IniFileTest, RepeatedSectionKeepsOnlyItsLastOccurrence) {
  Load(
      "x=before\n"
      "[svr0]\n"
      "host=one\n"
      "port=1\n"
      "[svr1]\n"
      "host=two\n"
      "[svr0]\n"
      "host=three\n"
      "[]\n"  // the empty name again: replaces the pairs before the first header
      "y=after\n");
  ExpectLookups(ini_, {
                          {"svr0", "host", "three"},
                          {"svr0", "port", nullptr},
                          {"svr1", "host", "two"},
                          {"", "y", "after"},
                          {"", "x", nullptr},
                      });
}

TEST_F(IniFileTest, CrLfAndMissingFinalLineEndReadLikeLf) {
  Load("[com]\r\nchannel=abc\r\ndebug=1");
  ExpectLookups(ini_, {{"com", "channel", "abc"}, {"com", "debug", "1"}});
}

TEST_F(IniFileTest, LongLineIsReadIn255BytePieces) {
  // The first 255 bytes are "key=" plus 251 bytes of value, which leaves 296 - 251 = 45.
  const std::string value(296, 'v');  // "key=" + 296 bytes = a 300-byte line
  Load("[com]\nkey=" + value + "\nnext=1\n");
  std::string stored;
  ASSERT_EQ(INI_SUCCESS, ini_.GetKey("com", "key", stored));
  EXPECT_EQ(std::string(251, 'v'), stored);
  // The remaining 45 bytes hold no "=" and are skipped; the next line is read normally.
  EXPECT_EQ(1, ini_.GetInt("com", "next", 0));

  // The first piece is exactly the 255 "x" bytes, so the second starts at "tail=45" and is read as
  // a pair of its own.
  Load("[com]\n" + std::string(255, 'x') + "tail=45\n");
  EXPECT_EQ("45", ini_.GetString("com", "tail", nullptr));
}

// The default stands in only for a missing key. A key that is present but empty or not numeric
// gives 0, and "  12ab" gives 12 because leading spaces are skipped and reading stops at the first
// non-digit.
TEST_F(IniFileTest, TypedLookupsAndDefaults) {
  Load("[com]\nn=42\nneg=-7\nlead=  12ab\nword=abc\nempty=\nbig=4294967297\n");
  struct Case {
    const char* key;
    int expected;
  } const cases[] = {
      {"n", 42}, {"neg", -7}, {"lead", 12}, {"word", 0}, {"empty", 0}, {"missing", 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ini_.GetInt("com", c.key, 99)) << c.key;
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
  EXPECT_EQ(1, ini_.GetInt("com", "big", 0));  // the long result narrowed to 32 bits
  EXPECT_EQ("", ini_.GetString("com", "missing", nullptr));
  EXPECT_EQ("dflt", ini_.GetString("com", "missing", "dflt"));
  EXPECT_EQ("42", ini_.GetString("com", "n", "dflt"));
}

// A failed open leaves the sections already read in place, and so does CloseFile, which succeeds
// even after that failure.
TEST_F(IniFileTest, FailedOpenKeepsEarlierSections) {
  Load("[com]\nchannel=abc\n");
  // Capturing must begin before the failing open, as the message goes to standard output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(INI_OPENFILE_ERROR, ini_.OpenFile((dir_ + "/absent.ini").c_str(), "r"));
  EXPECT_EQ("open inifile " + dir_ + "/absent.ini error!\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("abc", ini_.GetString("com", "channel", nullptr));
  EXPECT_EQ(INI_SUCCESS, ini_.CloseFile());
  EXPECT_EQ("abc", ini_.GetString("com", "channel", nullptr));
}

// A reader that has opened nothing and one that has read an empty file both fail lookups in the
// unnamed section.
TEST_F(IniFileTest, EmptyReaderAnswersNothing) {
  IniFile fresh;
  EXPECT_EQ(7, fresh.GetInt("", "", 7));
  Load("");
  std::string value;
  EXPECT_EQ(INI_NO_ATTR, ini_.GetKey("", "k", value));
}

}  // namespace
}  // namespace utility
