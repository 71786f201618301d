// The "mobile" tokenizer: every connection has it; names are found by Chinese characters and by pinyin
// in full, by initials and mixed; number, one-term and skipped columns; deletes remove exactly what was
// indexed.
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "sqlite/tests/fts/fts_test_util.h"

extern "C" {
#include "sqlite/fts/mobile_unicode.h"
}

namespace fts_test {
namespace {

// One callback of the tokenizer. start and end are byte offsets into the source text, so 你 at the
// front spans 0-3, and the text may differ in length from that span once folded. colocated means
// the token shares the position of the one before it.
struct Token {
  std::string text;
  bool colocated;
  int start;
  int end;
  bool operator==(const Token& o) const {
    return std::tie(text, colocated, start, end) == std::tie(o.text, o.colocated, o.start, o.end);
  }
};

// Lets a failed comparison print its tokens readably. It stands in the namespace of Token so that
// the test library finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.text << (t.colocated ? " colocated" : "") << " " << t.start << "-" << t.end << "}";
}

// Runs the connection's "mobile" tokenizer directly, as FTS5 does for a query or an auxiliary function.
class TokenizerProbe {
 public:
  // Fetches the FTS5 interface of the connection and looks up the tokenizer by name, which shows
  // that it is registered there. args are the option words as they would follow "mobile" in a
  // tokenize clause. The result of xCreate is kept for the test to check.
  explicit TokenizerProbe(sqlite3* db, std::vector<const char*> args = {}) {
    api_ = fts5_api_from_db(db);
    EXPECT_NE(nullptr, api_);
    void* user = nullptr;
    EXPECT_EQ(SQLITE_OK, api_->xFindTokenizer(api_, "mobile", &user, &module_));
    create_rc_ = module_.xCreate(user, args.data(), static_cast<int>(args.size()), &tokenizer_);
  }
  // A failed create leaves no instance to delete. The connection must outlive the probe, which
  // holds because tests declare the probe locally while the fixture owns db_.
  ~TokenizerProbe() {
    if (tokenizer_)
      module_.xDelete(tokenizer_);
  }
  int create_rc() const { return create_rc_; }

  // flags is passed through as the reason for tokenizing, which changes how text is split.
  // stop_with is what the callback returns after recording a token, so a non-zero value still
  // leaves one token in the result.
  std::vector<Token> Run(int flags, const std::string& text, int* rc_out = nullptr, int stop_with = 0) {
    struct Ctx {
      std::vector<Token> tokens;
      int stop_with;
    } ctx{{}, stop_with};
    // The callback is a plain C function pointer, so the lambda captures nothing and reaches its
    // state through the context pointer.
    int rc = module_.xTokenize(
        tokenizer_, &ctx, flags, text.data(), static_cast<int>(text.size()),
        [](void* arg, int tflags, const char* token, int n, int start, int end) {
          auto* c = static_cast<Ctx*>(arg);
          // The token comes with a length and need not end in NUL, and its bytes belong to the
          // tokenizer, so they are copied here.
          c->tokens.push_back({std::string(token, n), (tflags & FTS5_TOKEN_COLOCATED) != 0, start, end});
          return c->stop_with;
        });
    if (rc_out)
      *rc_out = rc;
    return ctx.tokens;
  }

 private:
  fts5_api* api_ = nullptr;
  fts5_tokenizer module_ = {};
  Fts5Tokenizer* tokenizer_ = nullptr;
  int create_rc_ = SQLITE_ERROR;
};

class MobileTokenizerTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = std::make_unique<RawDb>(dir_.File("t.db")); }

  // A one-row table with the given column kinds; its terms.
  std::set<std::string> IndexedTerms(const std::string& kinds, const std::string& value, int columns = 1,
                                     int column = 0) {
    // Three columns give "c0, c1, c2". The value goes into just one of them and the others stay
    // NULL.
    std::string cols;
    for (int i = 0; i < columns; ++i)
      cols += (i ? ", c" : "c") + std::to_string(i);
    // The vocabulary table of an earlier call is dropped along with t, because Terms creates it
    // only if it is absent. The kinds stand in single quotes inside the double-quoted clause, so
    // commas and an empty list reach the tokenizer as one argument.
    EXPECT_EQ(SQLITE_OK, db_->Exec("DROP TABLE IF EXISTS temp.t_terms; DROP TABLE IF EXISTS t; "
                                   "CREATE VIRTUAL TABLE t USING fts5(" +
                                   cols + ", tokenize = \"mobile fields_explain '" + kinds + "'\")"))
        << sqlite3_errmsg(db_->get());
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_->get(), ("INSERT INTO t(c" + std::to_string(column) + ") VALUES(?)").c_str(), -1, &stmt,
                       nullptr);
    // Bound with its length, so NUL bytes within the value are stored and do not end it.
    sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(stmt));
    sqlite3_finalize(stmt);
    // The table stays behind with the value in row 1, and several tests go on to query or extend
    // it.
    return Terms(*db_, "t");
  }

  ScratchDir dir_;
  std::unique_ptr<RawDb> db_;
};

TEST_F(MobileTokenizerTest, PlainTextSplitsLikeUnicode61WithEachChineseCharacterAlone) {
  TokenizerProbe probe(db_->get());
  ASSERT_EQ(SQLITE_OK, probe.create_rc());
  struct Case {
    const char* text;
    std::vector<Token> tokens;
  };
  // Text also splits where ASCII meets other letters: É takes two bytes and folds to "e" at 0-2,
  // then "cole" follows at 2-6. In the last case two spaces and a three-byte comma put 张 at byte
  // 5.
  const Case cases[] = {
      {"hello_world", {{"hello_world", false, 0, 11}}},
      {"Hello-World", {{"hello", false, 0, 5}, {"world", false, 6, 11}}},
      {"你好abc", {{"你", false, 0, 3}, {"好", false, 3, 6}, {"abc", false, 6, 9}}},
      {"ÉCOLE é", {{"e", false, 0, 2}, {"cole", false, 2, 6}, {"e", false, 7, 9}}},
      {"  ，张三。", {{"张", false, 5, 8}, {"三", false, 8, 11}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.tokens, probe.Run(FTS5_TOKENIZE_AUX, c.text)) << c.text;
    EXPECT_EQ(c.tokens, probe.Run(FTS5_TOKENIZE_DOCUMENT, c.text)) << c.text << " outside a table's column";
  }
  // A plain column gives no pinyin.
  EXPECT_EQ((std::set<std::string>{"你", "好", "abc"}), IndexedTerms("", "你好abc"));
}

TEST_F(MobileTokenizerTest, QueriesKeepAsciiStretchesWhole) {
  TokenizerProbe probe(db_->get());
  struct Case {
    int flags;
    const char* text;
    std::vector<Token> tokens;
  };
  // In a query the space stays inside the token, so "zhang san" is one token of nine bytes, while
  // Chinese characters still stand alone. With the prefix flag the same text splits at the space
  // as a document would.
  const Case cases[] = {
      {FTS5_TOKENIZE_QUERY, "zhang san", {{"zhang san", false, 0, 9}}},
      {FTS5_TOKENIZE_QUERY, "ZS", {{"zs", false, 0, 2}}},
      {FTS5_TOKENIZE_QUERY, "张三ab", {{"张", false, 0, 3}, {"三", false, 3, 6}, {"ab", false, 6, 8}}},
      {FTS5_TOKENIZE_QUERY, "，x", {{"x", false, 3, 4}}},
      {FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, "zhang san", {{"zhang", false, 0, 5}, {"san", false, 6, 9}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.tokens, probe.Run(c.flags, c.text)) << c.text;
}

TEST_F(MobileTokenizerTest, CallbackResultStopsTheTokenizer) {
  TokenizerProbe probe(db_->get());
  int rc = -1;
  // SQLITE_DONE from the callback ends the run early but counts as success. Another code, such as
  // SQLITE_NOMEM below, comes back unchanged. Unstopped, the text would give three tokens.
  EXPECT_EQ(1u, probe.Run(FTS5_TOKENIZE_AUX, "a b c", &rc, SQLITE_DONE).size());
  EXPECT_EQ(SQLITE_OK, rc);
  EXPECT_EQ(1u, probe.Run(FTS5_TOKENIZE_AUX, "a b c", &rc, SQLITE_NOMEM).size());
  EXPECT_EQ(SQLITE_NOMEM, rc);
}

TEST_F(MobileTokenizerTest, BadOptionsCreateNoTable) {
  // In turn: an option without its value, a value that is not accepted, and an unknown option.
  // Each makes CREATE fail.
  for (const char* tokenize : {"mobile remove_diacritics", "mobile remove_diacritics 2", "mobile colour red"}) {
    EXPECT_EQ(SQLITE_ERROR,
              db_->Exec(std::string("CREATE VIRTUAL TABLE bad USING fts5(a, tokenize = '") + tokenize + "')"))
        << tokenize;
  }
  // The options override the default classes: '-' now joins, so "co-op" stays whole, '_' now
  // separates, and é keeps its accent because diacritics are not removed.
  EXPECT_EQ(SQLITE_OK, db_->Exec("CREATE VIRTUAL TABLE good USING fts5(a, tokenize = \"mobile remove_diacritics 0 "
                                 "tokenchars '-' separators '_'\")"));
  EXPECT_EQ(SQLITE_OK, db_->Exec("INSERT INTO good VALUES('co-op é_x')"));
  EXPECT_EQ((std::set<std::string>{"co-op", "é", "x"}), Terms(*db_, "good"));
}

// 张三 is found by characters, full pinyin, initials and mixed spellings.
TEST_F(MobileTokenizerTest, NamesAreFoundByPinyin) {
  // Each character gives itself and the prefixes of its reading, five for zhang and three for san.
  // The pair adds spellings from zhang, zh or z followed by san or s, which makes six, and 2 + 8 +
  // 6 are the 16 terms listed.
  EXPECT_EQ((std::set<std::string>{"张", "z", "zh", "zha", "zhan", "zhang", "三", "s", "sa", "san", "zhangsan",
                                   "zhangs", "zhsan", "zhs", "zsan", "zs"}),
            IndexedTerms("name", "张三"));
  // These rows join 张三, which IndexedTerms left in t as row 1.
  ASSERT_EQ(SQLITE_OK, db_->Exec("INSERT INTO t(rowid, c0) VALUES(2, '李四'), (3, '欧阳娜娜'), (4, '王小明 Tom')"));
  struct Case {
    const char* query;
    std::vector<sqlite3_int64> rows;
  };
  // A spelling may start at any character of the name, so "yangnana" finds 欧阳娜娜. It keeps the
  // order of the characters, so "sz" finds nothing, and it does not reach across rows: "zhangsi"
  // would need 张 from row 1 and 四 from row 2.
  const Case cases[] = {
      {"zs", {1}},       {"zhangsan", {1}}, {"zhang", {1}}, {"zha", {1}},      {"张", {1}},
      {"\"张三\"", {1}}, {"zhs", {1}},      {"ls", {2}},    {"lisi", {2}},     {"oynn", {3}},
      {"ouyang", {3}},   {"yangnana", {3}}, {"wxm", {4}},   {"xiaoming", {4}}, {"tom", {4}},
      {"wangxm", {4}},   {"zs*", {1}},      {"sz", {}},     {"zhangsi", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rows, Matches(*db_, "t", c.query)) << c.query;
}

TEST_F(MobileTokenizerTest, EveryReadingGivesItsPrefixesAtOnePlace) {
  // The two readings zhang and chang give five prefixes each, and with the character itself that
  // makes eleven terms.
  EXPECT_EQ((std::set<std::string>{"长", "z", "zh", "zha", "zhan", "zhang", "c", "ch", "cha", "chan", "chang"}),
            IndexedTerms("name", "长"));
  // One place: the phrase of the character and the next one still matches.
  ASSERT_EQ(SQLITE_OK, db_->Exec("INSERT INTO t(rowid, c0) VALUES(9, '长三')"));
  // If each prefix took a position of its own, 三 would no longer follow directly after 长 and the
  // phrase would not match.
  EXPECT_EQ(std::vector<sqlite3_int64>{9}, Matches(*db_, "t", "\"长三\""));
}

// Spellings cover windows of two to five characters of a run; ASCII and separators end a run.
TEST_F(MobileTokenizerTest, SpellingsCoverWindowsOfTwoToFiveCharacters) {
  // 赵 zhao, 钱 qian, 孙 sun, 李 li, 周 zhou, 吴 wu.
  std::set<std::string> terms = IndexedTerms("name", "赵钱孙李周吴");
  // The samples cover different lengths and starts: "zhwu" is the last two characters, "lizhouwu"
  // the last three, and "zqslz" and "qianslzw" are the two windows of five.
  for (const char* present :
       {"zq", "zhaoqian", "qs", "sunli", "zhwu", "zqs", "zhqsl", "zqslz", "qianslzw", "lizhouwu"}) {
    EXPECT_EQ(1u, terms.count(present)) << present;
  }
  // The first two would need a window of six characters, and "zs" would have to skip 钱.
  for (const char* absent : {"zqslzw", "zhaoqiansunlizhouwu", "zs"})
    EXPECT_EQ(0u, terms.count(absent)) << absent;

  terms = IndexedTerms("name", "赵钱a孙李");
  EXPECT_EQ(1u, terms.count("zq"));
  EXPECT_EQ(1u, terms.count("sl"));
  // "qs" would have to join 钱 and 孙 across the ASCII letter that ended the run.
  EXPECT_EQ(0u, terms.count("qs"));
  // A character without readings neither joins nor breaks the run.
  terms = IndexedTerms("name", "赵é钱");
  // é stands between the two characters, yet they still count as neighbours.
  EXPECT_EQ(1u, terms.count("zq"));
  // A single character gives no spellings.
  EXPECT_EQ((std::set<std::string>{"赵", "z", "zh", "zha", "zhao"}), IndexedTerms("name", "赵"));
}

TEST_F(MobileTokenizerTest, NumberColumnsIndexDigitsAndTheirSuffixes) {
  // Separators are dropped before the suffixes are cut. Eight digits give themselves and each
  // shorter suffix down to four digits, five terms in all.
  EXPECT_EQ((std::set<std::string>{"12345678", "2345678", "345678", "45678", "5678"}),
            IndexedTerms("number", "12-34-5678"));
  // Letters are ignored, and four digits have no shorter suffix to add.
  EXPECT_EQ((std::set<std::string>{"1234"}), IndexedTerms("number", "tel 1234"));
  // A field without digits gives one empty term, whereas the 70 digits below give no term at all.
  EXPECT_EQ((std::set<std::string>{""}), IndexedTerms("number", "none"));
  EXPECT_EQ((std::set<std::string>{}), IndexedTerms("number", std::string(70, '1')));
  // The comma operator first builds and fills t, discards the terms, and then queries the table
  // just made. The number is indexed as 13812345678, so its last four digits find it.
  EXPECT_EQ(std::vector<sqlite3_int64>{1}, (IndexedTerms("number", "138 1234 5678"), Matches(*db_, "t", "5678")));
  // A 70-byte field stays unindexed even after a long token has grown the tokenizer's buffer.
  EXPECT_EQ(SQLITE_OK,
            db_->Exec("CREATE VIRTUAL TABLE two USING fts5(a, n, tokenize = \"mobile fields_explain ',number'\")"));
  // Column a is tokenized before n and its 300-byte token enlarges the buffer. The limit for
  // number fields must not depend on how large that buffer has become.
  EXPECT_EQ(SQLITE_OK,
            db_->Exec("INSERT INTO two VALUES('" + std::string(300, 'x') + "', '" + std::string(70, '9') + "')"));
  EXPECT_EQ((std::set<std::string>{std::string(300, 'x')}), Terms(*db_, "two"));
}

TEST_F(MobileTokenizerTest, OneTermAndSkippedColumns) {
  // The whole field becomes one term, folded to lower case with its space kept.
  EXPECT_EQ((std::set<std::string>{"foo bar"}), IndexedTerms("one", "Foo Bar"));
  // The quoted query also stays one token, because a query keeps an ASCII stretch whole, so it
  // equals the stored term.
  EXPECT_EQ(std::vector<sqlite3_int64>{1}, Matches(*db_, "t", "\"Foo Bar\""));
  EXPECT_EQ((std::set<std::string>{}), IndexedTerms("none", "anything 张三"));
  // fields_explain "name,,number": column 0 name, column 1 plain, column 2 number.
  EXPECT_EQ((std::set<std::string>{"三", "s", "sa", "san"}), IndexedTerms("name,,number", "三", 3, 0));
  // An empty entry in the list makes its column plain: the same character gives no pinyin here,
  // unlike in column 0.
  EXPECT_EQ((std::set<std::string>{"三"}), IndexedTerms("name,,number", "三", 3, 1));
  EXPECT_EQ((std::set<std::string>{"12345", "2345"}), IndexedTerms("name,,number", "1-2345", 3, 2));
}

// FTS5 keeps its terms NUL-terminated: a one-term field ends at its first NUL, and the index stays sound
// through insert, query and delete.
TEST_F(MobileTokenizerTest, OneTermFieldEndsAtItsFirstNul) {
  struct Case {
    std::string value;
    std::set<std::string> terms;
  };
  // The lengths are given because a string built from a bare literal would end at the first NUL. A
  // field that begins with NUL still gives one term, the empty one.
  const Case cases[] = {
      {std::string("Foo\0Bar", 7), {"foo"}},
      {std::string("\0tail", 5), {""}},
      {std::string("a\0\0b\0", 5), {"a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.terms, IndexedTerms("one", c.value)) << c.value.size();
    // The check tokenizes the stored content again and compares the result with the index, so it
    // fails if a value yields other terms the second time.
    EXPECT_EQ(SQLITE_OK, db_->Exec("INSERT INTO t(t) VALUES('integrity-check')")) << sqlite3_errmsg(db_->get());
    // Deleting tokenizes the stored value again to learn which entries to remove. A term cut
    // differently from the one inserted would stay in the index.
    EXPECT_EQ(SQLITE_OK, db_->Exec("DELETE FROM t"));
    EXPECT_EQ(SQLITE_OK, db_->Exec("INSERT INTO t(t) VALUES('integrity-check')")) << sqlite3_errmsg(db_->get());
    EXPECT_EQ((std::set<std::string>{}), Terms(*db_, "t"));
  }
  // The loop left its table empty, so the first value is indexed again for the query.
  IndexedTerms("one", std::string("Foo\0Bar", 7));
  EXPECT_EQ(std::vector<sqlite3_int64>{1}, Matches(*db_, "t", "foo"));
}

// Malformed UTF-8 reads as U+FFFD, a separator, also where continuation bytes run on past any character.
TEST_F(MobileTokenizerTest, MalformedUtf8SeparatesTokens) {
  TokenizerProbe probe(db_->get());
  // The byte after "a" opens a character and twelve continuation bytes follow. All thirteen act as
  // one separator, which puts "b" at offset 14.
  const std::string long_run = "a\xF7" + std::string(12, '\xBF') + "b";
  const std::vector<Token> expected = {{"a", false, 0, 1}, {"b", false, 14, 15}};
  EXPECT_EQ(expected, probe.Run(FTS5_TOKENIZE_DOCUMENT, long_run));
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the last escape. Four bad bytes after "a" put "b" at offset 5.
  EXPECT_EQ((std::vector<Token>{{"a", false, 0, 1}, {"b", false, 5, 6}}), probe.Run(FTS5_TOKENIZE_DOCUMENT,
                                                                                    "a\xF4\x90\x80\x80"
                                                                                    "b"));  // U+110000
  // A continuation byte with no lead byte before it separates as well, and takes one byte.
  EXPECT_EQ((std::vector<Token>{{"a", false, 0, 1}, {"b", false, 2, 3}}), probe.Run(FTS5_TOKENIZE_DOCUMENT,
                                                                                    "a\x80"
                                                                                    "b"));
  EXPECT_EQ((std::set<std::string>{"a", "b"}), IndexedTerms("name", long_run));
}

// A long name of many-reading characters keeps every spelling in full and by initials of each window, and
// only a bounded number of mixed ones (once about 49 million tokens for one insert).
TEST_F(MobileTokenizerTest, MixedSpellingsOfAFieldAreCappedButFullAndInitialsAreNot) {
  // 著 reads zhu, zhe, zhuo, chu and zhao: fifteen variants.
  std::string name;
  // With fifteen variants a window of five has 15^5 = 759375 spellings, and 64 characters have 60
  // such windows. Those alone make about 45.6 million, and the shorter windows bring the sum near
  // 49 million.
  for (int i = 0; i < 64; ++i)
    name += "著";
  const std::set<std::string> terms = IndexedTerms("name", name);
  const std::vector<std::string> readings = {"zhu", "zhe", "zhuo", "chu", "zhao"};
  // Walks all 5^5 = 3125 choices of readings for a window of five. Since the characters are equal,
  // one set of expected terms serves every window.
  for (const auto& a : readings) {
    for (const auto& b : readings) {
      for (const auto& c : readings) {
        for (const auto& d : readings) {
          for (const auto& e : readings) {
            ASSERT_EQ(1u, terms.count(a + b + c + d + e)) << a + b + c + d + e;
            // The braces build a string from the five first letters.
            ASSERT_EQ(1u, terms.count({a[0], b[0], c[0], d[0], e[0]}));
          }
        }
      }
    }
  }
  // "zhuzh" is a full reading followed by a two-letter initial, so it counts as mixed, as does
  // "zhzhzhzhzh" below, which is neither full readings nor single first letters.
  EXPECT_EQ(1u, terms.count("zhuzh")) << "the first windows keep their mixed spellings";
  EXPECT_EQ(0u, terms.count("zhzhzhzhzh")) << "past the cap";
  EXPECT_LT(terms.size(), 20000u);
  // The capped field must give the same tokens when it is read again, or this check and later
  // deletes would disagree with the index.
  EXPECT_EQ(SQLITE_OK, db_->Exec("INSERT INTO t(t) VALUES('integrity-check')")) << sqlite3_errmsg(db_->get());
}

// Deleting or replacing a row removes exactly the tokens its columns were indexed with.
TEST_F(MobileTokenizerTest, DeleteAndReplaceLeaveNoStaleTokens) {
  // Shared with the reference database, so that both tables have the same columns and kinds. The
  // empty first entry makes column a plain.
  const char* create =
      "CREATE VIRTUAL TABLE p USING fts5(a, name, phone, nick, skip, "
      "tokenize = \"mobile fields_explain ',name,number,one,none'\")";
  ASSERT_EQ(SQLITE_OK, db_->Exec(create));
  ASSERT_EQ(SQLITE_OK, db_->Exec("INSERT INTO p(rowid, a, name, phone, nick, skip) VALUES"
                                 "(1, 'first row', '张三丰', '+86 138-0000-1111', 'Big Boss', 'x'),"
                                 "(2, 'second', '欧阳', '12345', 'Two', 'y'),"
                                 "(3, '" +
                                 std::string(100, 'q') + "', '李四', '5555', 'Three', 'z')"));
  // Row 1 exists, so its old tokens have to be removed under each column's own kind before the new
  // ones go in.
  ASSERT_EQ(SQLITE_OK, db_->Exec("REPLACE INTO p(rowid, a, name, phone, nick, skip) "
                                 "VALUES(1, 'new', '王五', '999', 'Small', 'x')"));
  ASSERT_EQ(SQLITE_OK, db_->Exec("DELETE FROM p WHERE rowid=2"));
  // Only the name is given, but the row also holds the 100-byte token in column a, which is kept.
  ASSERT_EQ(SQLITE_OK, db_->Exec("UPDATE p SET name='赵六' WHERE rowid=3"));

  // The reference is filled directly with the final rows. A token left over from 张三丰 or 欧阳 would
  // show up in p and not here.
  RawDb reference(dir_.File("reference.db"));
  ASSERT_EQ(SQLITE_OK, reference.Exec(create));
  ASSERT_EQ(SQLITE_OK, reference.Exec("INSERT INTO p(rowid, a, name, phone, nick, skip) VALUES"
                                      "(1, 'new', '王五', '999', 'Small', 'x'),"
                                      "(3, '" +
                                      std::string(100, 'q') + "', '赵六', '5555', 'Three', 'z')"));
  EXPECT_EQ(Terms(reference, "p"), Terms(*db_, "p"));
  // Comparing terms does not show which row an entry belongs to. This check ties the entries to
  // the stored rows.
  EXPECT_EQ(SQLITE_OK, db_->Exec("INSERT INTO p(p) VALUES('integrity-check')")) << sqlite3_errmsg(db_->get());
}

TEST_F(MobileTokenizerTest, RegisteredAgainWhenAKeyIsGiven) {
  RawDb keyed(dir_.File("keyed.db"), std::string("some key"));
  ASSERT_EQ(SQLITE_OK, keyed.Exec("PRAGMA key='another key'"));
  ASSERT_EQ(SQLITE_OK, keyed.Exec("CREATE VIRTUAL TABLE k USING fts5(n, tokenize = 'mobile fields_explain name')"));
  ASSERT_EQ(SQLITE_OK, keyed.Exec("INSERT INTO k VALUES('张三')"));
  EXPECT_EQ(std::vector<sqlite3_int64>{1}, Matches(keyed, "k", "zs"));
}

// The tokenizer spares the characters with readings the table searches: unicode61's tables must make each
// of them a letter that folds to itself, with or without diacritics removed.
TEST(MobileTokenizerTables, CharactersWithReadingsAreLettersThatFoldToThemselves) {
  // Goes through all 20902 code points of the range. The second argument of the fold switches the
  // removal of diacritics on or off. The assertions end the test at the first mismatch, which
  // keeps the output short.
  for (int c = 0x4E00; c <= 0x9FA5; ++c) {
    ASSERT_TRUE(sqlite3Fts5UnicodeIsalnum(c)) << c;
    ASSERT_EQ(c, sqlite3Fts5UnicodeFold(c, 1)) << c;
    ASSERT_EQ(c, sqlite3Fts5UnicodeFold(c, 0)) << c;
  }
}

TEST(PinyinLookups, AnswerForTheFirstCharacter) {
  // Null, ASCII, two-byte and four-byte characters give 0. The three bytes of 万 decode to 0x4E07,
  // and the character after it is ignored.
  EXPECT_EQ(0, utf8_to_code(nullptr));
  EXPECT_EQ(0, utf8_to_code("a"));
  EXPECT_EQ(0, utf8_to_code("é"));
  EXPECT_EQ(0, utf8_to_code("😀"));
  EXPECT_EQ(0x4E07, utf8_to_code("万岁"));
  // Several readings come as one string joined by '#'. Text whose first character has none gives a
  // null pointer, not an empty string.
  EXPECT_STREQ("wan#mo", chinese_to_pinyin_multi("万"));
  EXPECT_EQ(nullptr, chinese_to_pinyin_multi("abc"));

  struct Case {
    const char* text;
    bool family;
    int result;
    const char* out;
  };
  // The family lookup prefers the surname reading: 万 is "mo" there, although "wan" comes first in
  // its list. A result of 0 does not mean that out was left alone: 阿 writes a reading and returns
  // 0, while "abc" returns 0 and writes nothing.
  const Case cases[] = {
      {"万", true, 1, "mo"},    {"乐", true, 1, "yue"},    {"阿", true, 0, "e"},        {"阿", false, 0, "a"},
      {"张", true, 1, "zhang"}, {"长", false, 1, "zhang"}, {"abc", false, 0, "before"}, {"abc", true, 0, "before"},
  };
  for (const auto& c : cases) {
    // Refilled for each case, so that an untouched buffer can be told from a written one.
    char out[32] = "before";
    int result = c.family ? chinese_to_family_pinyin_single(c.text, out) : chinese_to_pinyin_single(c.text, out);
    EXPECT_EQ(c.result, result != 0) << c.text << c.family;
    EXPECT_STREQ(c.out, out) << c.text << c.family;
  }
}

TEST_F(MobileTokenizerTest, SqlFunctionGivesTheReadingsOfTheFirstCharacter) {
  // The three empty places at the end are NULL, the empty string and text without a reading.
  EXPECT_EQ("zhang|wan#mo|||", One(*db_,
                                   "SELECT chinese_to_pinyin('张三'), chinese_to_pinyin('万'), "
                                   "chinese_to_pinyin(NULL), chinese_to_pinyin(''), chinese_to_pinyin('abc')"));
  // One returns the same text for NULL and for an empty string, so typeof is needed to show that
  // the result is NULL.
  EXPECT_EQ("null", One(*db_, "SELECT typeof(chinese_to_pinyin('abc'))"));
}

}  // namespace
}  // namespace fts_test
