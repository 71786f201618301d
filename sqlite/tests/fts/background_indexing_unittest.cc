// Background full-text indexing through the engine's exported interface: writes on the main database
// queue tasks, the worker replays them into the full-text database.
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sqlite/tests/fts/fts_test_util.h"

namespace fts_test {
namespace {

// Tests on this table create it in the main and the full-text database alike, because a replayed
// task writes to a table of the same name in the full-text database.
const char kMessages[] = "CREATE VIRTUAL TABLE msg USING fts5(body, sender, tokenize = 'mobile')";

// Adds nothing to the fixture; the separate name groups the tests about queued writes apart from
// those about starting and stopping the worker.
class BackgroundWrites : public BackgroundIndexingTest {};

// The queued statement carries every value as a literal that, executed, gives the same value back.
TEST_F(BackgroundWrites, TaskTextGivesBackEveryValue) {
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, "CREATE VIRTUAL TABLE vals USING fts5(v, tokenize = 'mobile')");

  struct Case {
    const char* name;
    // Runs against two different statements, the INSERT and the quote() SELECT, so both have to
    // take the tested value as parameter 1.
    std::function<void(sqlite3_stmt*)> bind;
  };
  // The order matters: case i is stored under rowid i + 1, and the checks on the task text below
  // pick rowid 1 (the quotes) and rowid 3 (the blob). New cases belong at the end. SQLITE_STATIC
  // fits because string literals outlive the statements.
  const std::vector<Case> cases = {
      {"single and double quotes",
       [](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, "it's \"quoted\"", -1, SQLITE_STATIC); }},
      {"only quotes", [](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, "'\"''\"\"'", -1, SQLITE_STATIC); }},
      {"blob", [](sqlite3_stmt* s) { sqlite3_bind_blob(s, 1, "\x01\xab\x00\xff", 4, SQLITE_STATIC); }},
      {"empty blob", [](sqlite3_stmt* s) { sqlite3_bind_zeroblob(s, 1, 0); }},
      {"null", [](sqlite3_stmt* s) { sqlite3_bind_null(s, 1); }},
      {"integer", [](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, -9223372036854775807LL - 1); }},
      {"real of seven digits", [](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, 0.1234567); }},
      {"tiny real", [](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, 1e-9); }},
      {"whole real", [](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, 1.0); }},
      {"third", [](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, 1.0 / 3.0); }},
      {"huge real", [](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, -2.5e300); }},
      {"chinese text", [](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, "张三 说 \"你好\"", -1, SQLITE_STATIC); }},
  };
  // What each value is, as the engine quotes it, from a plain statement.
  std::vector<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i) {
    sqlite3_stmt* insert = nullptr;
    // The parameters are numbered against their order in the text so that the value stays ?1,
    // where bind() puts it, and the rowid takes ?2.
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(main->get(), "INSERT INTO vals(rowid, v) VALUES(?2, ?1)", -1, &insert, nullptr));
    cases[i].bind(insert);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(i + 1));
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(insert)) << cases[i].name << ": " << sqlite3_errmsg(main->get());
    sqlite3_finalize(insert);

    // The expectation comes from the engine itself with no table involved. quote() yields the word
    // NULL for a null, so the column text is a real string in that case too, and typeof() pins the
    // storage class. The two are joined with "|", as the query helper joins columns. For the blob
    // case this gives X'01AB00FF'|blob.
    sqlite3_stmt* quote = nullptr;
    sqlite3_prepare_v2(main->get(), "SELECT quote(?1), typeof(?1)", -1, &quote, nullptr);
    cases[i].bind(quote);
    sqlite3_step(quote);
    expected.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(quote, 0))) + "|" +
                       reinterpret_cast<const char*>(sqlite3_column_text(quote, 1)));
    sqlite3_finalize(quote);
  }
  EXPECT_EQ("0", One(*main, "SELECT count(*) FROM vals")) << "a background write does not touch the main index";
  // Inside the task's literal the single quote is doubled and the double quotes stay as they are;
  // the leading 1 is the rowid.
  EXPECT_NE(
      std::string::npos,
      One(*main, "SELECT sql_task FROM sql_tbl_delta_v1 WHERE fts_rowid=1").find("values(1,'it''s \"quoted\"');"));
  EXPECT_NE(std::string::npos,
            One(*main, "SELECT sql_task FROM sql_tbl_delta_v1 WHERE fts_rowid=3").find("x'01AB00FF'"));

  // The tasks are replayed outside this connection's own calls, so the full-text rows can be
  // compared only after this wait.
  ASSERT_TRUE(WaitForWorker(*main));
  auto fts = Open(fts_path_);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(expected[i], One(*fts, "SELECT quote(v), typeof(v) FROM vals WHERE rowid=" + std::to_string(i + 1)))
        << cases[i].name;
  }
  // Reals come back bit for bit.
  for (double value : {0.1234567, 1e-9, 1.0 / 3.0, 0.1, 123456789.123, 2.2250738585072014e-308}) {
    // Each value overwrites row 100, so the wait inside the loop is essential: without it the
    // SELECT could still return the value of the previous round.
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(main->get(), "REPLACE INTO vals(rowid, v) VALUES(100, ?)", -1, &insert, nullptr);
    sqlite3_bind_double(insert, 1, value);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    ASSERT_TRUE(WaitForWorker(*main));
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(fts->get(), "SELECT v FROM vals WHERE rowid=100", -1, &read, nullptr);
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(read));
    // EXPECT_EQ on doubles is exact; a comparison with a tolerance would hide an error in the last
    // place.
    EXPECT_EQ(value, sqlite3_column_double(read, 0));
    // An unfinished SELECT keeps its read transaction open on this long-lived connection, so it
    // has to end before the next round expects to see a new row.
    sqlite3_finalize(read);
  }
}

// Values that a decimal text cannot carry come back bit for bit: reals the engine would read one unit in
// the last place off, the infinities, negative zero, subnormals, and texts with NUL bytes.
TEST_F(BackgroundWrites, TaskTextCarriesEveryRealAndTextExactly) {
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, "CREATE VIRTUAL TABLE vals USING fts5(v, tokenize = 'mobile')");

  // Positions matter here too: 0.1 at index 3 becomes rowid 4 and positive infinity at index 5
  // becomes rowid 6, and the task text of both is checked below. The negative subnormal is
  // multiplied by 12345 so that it has several bits set, not just the lowest.
  std::vector<double> reals = {-1.0707599503663254e+279,
                               7.2366821714451202e-297,
                               4.2956841453287408e+304,
                               0.1,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min() * 12345,
                               std::numeric_limits<double>::min()};
  // The fixed seed gives the same numbers on every run, so a failure can be repeated. The 11
  // values above are topped up to 2,000 with random ones.
  std::mt19937_64 bits(20161128);
  while (reals.size() < 2000) {
    uint64_t b = bits();
    double d;
    // Copying 64 random bits into a double reaches all exponents evenly, which a uniform
    // distribution over a range would not. NaN patterns are dropped below because SQLite stores
    // NaN as NULL, and the check for type real would then fail.
    std::memcpy(&d, &b, sizeof d);
    if (std::isfinite(d))
      reals.push_back(d);
  }
  // The lengths are given explicitly because a string built from a plain literal would end at its
  // first NUL. The first text is six bytes: a, NUL, b, a single quote, a double quote, NUL.
  const std::vector<std::string> texts = {std::string("a\0b'\"\0", 6), std::string(1, '\0'),
                                          std::string("\0\0", 2) + "张三"};

  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(main->get(), "INSERT INTO vals(rowid, v) VALUES(?1, ?2)", -1, &insert, nullptr));
  // One transaction turns the 2,003 inserts into a single commit, and other connections see their
  // tasks all at once at COMMIT.
  main->Exec("BEGIN");
  for (size_t i = 0; i < reals.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_double(insert, 2, reals[i]);
    ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert)) << reals[i];
    // A statement that has been stepped must be reset before it takes new bindings; otherwise the
    // next bind is refused as misuse.
    sqlite3_reset(insert);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    // Texts start at rowid 10001, well clear of the reals in 1 to 2000, so neither loop overwrites
    // rows of the other.
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(10001 + i));
    // The byte count is passed rather than -1, which would cut the text at its first NUL.
    sqlite3_bind_text(insert, 2, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
    ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert)) << sqlite3_errmsg(main->get());
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  main->Exec("COMMIT");
  // Ordinary values keep their readable form.
  EXPECT_NE(std::string::npos, One(*main, "SELECT sql_task FROM sql_tbl_delta_v1 WHERE fts_rowid=4").find(",0.1"));
  // Row 6 is positive infinity. SQL has no literal for it, so the task holds 9e999, a number
  // beyond the range of a double that the engine reads as infinity.
  EXPECT_NE(std::string::npos, One(*main, "SELECT sql_task FROM sql_tbl_delta_v1 WHERE fts_rowid=6").find(",9e999)"));

  ASSERT_TRUE(WaitForWorker(*main));
  EXPECT_FALSE(g_log.Contains("ignore it and go forward"));
  auto fts = Open(fts_path_);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(fts->get(), "SELECT typeof(v), v FROM vals WHERE rowid=?", -1, &read, nullptr));
  for (size_t i = 0; i < reals.size(); ++i) {
    sqlite3_bind_int64(read, 1, static_cast<sqlite3_int64>(i + 1));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(read)) << i;
    // The type is checked on its own because sqlite3_column_double converts: a value wrongly
    // stored as text '0.1' would still come back as 0.1.
    EXPECT_STREQ("real", reinterpret_cast<const char*>(sqlite3_column_text(read, 0))) << reals[i];
    const double back = sqlite3_column_double(read, 1);
    // Bytes are compared, not values, since -0.0 == 0.0 holds and a lost sign would go unnoticed.
    EXPECT_EQ(0, std::memcmp(&back, &reals[i], sizeof back))
        << std::setprecision(17) << reals[i] << " came back as " << back;
    sqlite3_reset(read);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    sqlite3_bind_int64(read, 1, static_cast<sqlite3_int64>(10001 + i));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(read)) << i;
    EXPECT_STREQ("text", reinterpret_cast<const char*>(sqlite3_column_text(read, 0))) << i;
    const char* back = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
    // The length has to come from sqlite3_column_bytes; building the string from the pointer alone
    // would stop at the first NUL.
    EXPECT_EQ(texts[i], std::string(back, sqlite3_column_bytes(read, 1))) << i;
    sqlite3_reset(read);
  }
  sqlite3_finalize(read);
}

// Task rows queued by earlier builds (reals with six decimals) still replay.
TEST_F(BackgroundWrites, TasksInTheEarlierTextStillReplay) {
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, "CREATE VIRTUAL TABLE vals USING fts5(v, w, tokenize = 'mobile')");
  // Puts a task row in the queue by hand: table name, statement, row id. The statement is in
  // double quotes, which SQLite takes as a string when no column has that name, so the doubled
  // single quote inside is stored as it is and becomes one quote on replay. The statement's "main"
  // is the full-text database, where the row is then found.
  ASSERT_EQ(SQLITE_OK, main->Exec("insert into sql_tbl_delta_v1 values(\"vals\", \"replace into main.vals(rowid, v, w) "
                                  "values(5,0.123457,'it''s ok');\", 5);"));
  ASSERT_TRUE(WaitForWorker(*main));
  auto fts = Open(fts_path_);
  EXPECT_EQ("0.123457|it's ok", One(*fts, "SELECT v, w FROM vals WHERE rowid=5"));
}

// The write itself is not a change of the table; deletes and special commands do not reach the index.
TEST_F(BackgroundWrites, AreNotCountedAndDeletesOnlyLeaveANotice) {
  auto main = Open(main_path_);
  // Rows indexed before background indexing started are the only ones a delete can find.
  ASSERT_EQ(SQLITE_OK, main->Exec(kMessages));
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body) VALUES(3, 'before')"));
  ASSERT_EQ(SQLITE_OK, Start(*main));
  // Only the full-text side is created here, since the main database already got the table before
  // the start.
  ASSERT_EQ(SQLITE_OK, Open(fts_path_)->Exec(kMessages));
  main->Exec("CREATE TABLE plain(x)");
  main->Exec("INSERT INTO plain VALUES(1)");
  // The plain insert leaves a change count of 1 and a last rowid of 1. Against that, the queued
  // write of row 7 must show a count of 0 and leave the rowid at 1.
  const sqlite3_int64 last_rowid = sqlite3_last_insert_rowid(main->get());

  EXPECT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body, sender) VALUES(7, 'hello', 'zhang')"));
  EXPECT_EQ(0, sqlite3_changes(main->get()));
  EXPECT_EQ(last_rowid, sqlite3_last_insert_rowid(main->get()));

  // SQLITE_OK does not mean that the row is gone: the log line is the sign that the delete was
  // dropped, and row 3 is still found by its old text.
  EXPECT_EQ(SQLITE_OK, main->Exec("DELETE FROM msg WHERE rowid=3"));
  EXPECT_EQ(0, sqlite3_changes(main->get()));
  EXPECT_TRUE(g_log.Contains("fts5UpdateMethod_async will not support delete ops on fts tbl"));
  EXPECT_EQ(std::vector<sqlite3_int64>{3}, Matches(*main, "msg", "before"));
  // FTS5 takes commands as an insert into the column named after the table, so this asks for a
  // rebuild rather than adding a row.
  EXPECT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(msg) VALUES('rebuild')"));
  EXPECT_TRUE(g_log.Contains("fts5SpecialInsert_async currently not support!"));
  // Row 7 is the one queued write; row 3 went straight into the index before the start, and
  // neither the delete nor the rebuild left a task.
  EXPECT_EQ("7", One(*main, "SELECT group_concat(fts_rowid) FROM sql_tbl_delta_v1"));

  ASSERT_TRUE(WaitForWorker(*main));
  auto fts = Open(fts_path_);
  EXPECT_EQ(std::vector<sqlite3_int64>{7}, Matches(*fts, "msg", "hello"));
}

// A contentless table does not keep its column values. Row 1 is indexed before the start so that
// MATCH finds it and both statements reach an existing row; each must then fail with an error
// instead of being dropped with a notice, and the queue must stay empty.
TEST_F(BackgroundWrites, ChangeOfAContentlessRowFails) {
  const char* create = "CREATE VIRTUAL TABLE bare USING fts5(a, content='', tokenize = 'mobile')";
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, main->Exec(create));
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO bare(rowid, a) VALUES(1, 'x')"));
  ASSERT_EQ(SQLITE_OK, Start(*main));
  struct Case {
    const char* sql;
    const char* message;
  };
  for (const Case& c :
       {Case{"UPDATE bare SET a='y' WHERE bare MATCH 'x'", "cannot UPDATE contentless fts5 table: bare"},
        Case{"DELETE FROM bare WHERE bare MATCH 'x'", "cannot DELETE from contentless fts5 table: bare"}}) {
    EXPECT_EQ(SQLITE_ERROR, main->Exec(c.sql)) << c.sql;
    // Has to be read right after the failing statement, because the next call on the connection
    // replaces the message.
    EXPECT_STREQ(c.message, sqlite3_errmsg(main->get()));
  }
  EXPECT_EQ("0", One(*main, "SELECT count(*) FROM sql_tbl_delta_v1"));
}

// 450 tasks committed at once run as a batch of 400 and one of 50, each with its position.
TEST_F(BackgroundWrites, QueuedTasksRunInBatchesThatCommitTheirPosition) {
  // One observer call: "next" is the position handed to the observer, "stored" the one read back
  // from the full-text database at that moment. The two must agree.
  struct Batch {
    int is_full;
    int count;
    sqlite3_int64 next;
    sqlite3_int64 stored;
  };
  // Shared between the observer callback and the test's own thread, so the mutex guards batches.
  // fts_path needs no lock: it is set before the observer is installed and not written afterwards.
  // Being declared ahead of the connection, this object is destroyed after it.
  struct Seen {
    std::mutex mutex;
    std::vector<Batch> batches;
    std::string fts_path;
  } seen;
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, kMessages);
  seen.fts_path = fts_path_;
  sqlite3_fts5_async_test_set_observer(
      [](void* arg, int is_full, int count, sqlite3_int64 next) {
        auto* s = static_cast<Seen*>(arg);
        // What another connection sees once the batch has ended: the position is committed with it.
        RawDb reader(s->fts_path, std::string(kKey));
        // Queried on a separate connection and before the lock is taken, so the test thread is not
        // held up by database work.
        std::string stored = reader.Query("SELECT nextDeltaSyncRowID FROM sql_tbl_pos_v1");
        std::lock_guard<std::mutex> lock(s->mutex);
        // The leading "0" keeps std::stoll from throwing when the query returned nothing, which
        // then counts as position 0. A result of "401" and a newline is parsed as 0401, which is
        // 401 in base ten.
        s->batches.push_back({is_full, count, next, std::stoll("0" + stored)});
      },
      &seen);

  // Without the transaction each insert would commit by itself and the worker could pick tasks up
  // in smaller groups, making the batch sizes depend on timing.
  ASSERT_EQ(SQLITE_OK, main->Exec("BEGIN"));
  for (int i = 1; i <= 450; ++i) {
    main->Exec("INSERT INTO msg(rowid, body, sender) VALUES(" + std::to_string(i) + ", 'word" + std::to_string(i) +
               "', 'li')");
  }
  ASSERT_EQ(SQLITE_OK, main->Exec("COMMIT"));
  const sqlite3_int64 last_task = MaxTaskRowid(*main, "sql_tbl_delta_v1");
  // Waits for the observer's record, not for the stored position: the position is committed before
  // the callback appends its entry, so waiting for it could let the test read the list too early.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(seen.mutex);
    return !seen.batches.empty() && seen.batches.back().next == last_task + 1;
  }));
  // The callback holds a pointer to a local of this test, so it is removed before that local goes
  // away.
  sqlite3_fts5_async_test_set_observer(nullptr, nullptr);

  std::lock_guard<std::mutex> lock(seen.mutex);
  ASSERT_EQ(2u, seen.batches.size());
  EXPECT_EQ(400, seen.batches[0].count);
  EXPECT_EQ(50, seen.batches[1].count);
  for (const auto& batch : seen.batches) {
    EXPECT_EQ(0, batch.is_full);
    EXPECT_EQ(batch.next, batch.stored);
  }
  // Positions name the next task to run, not the last one done: if the queue starts at row 1, the
  // batches end at 401 and 451.
  EXPECT_EQ(last_task + 1, seen.batches[1].next);
  auto fts = Open(fts_path_);
  EXPECT_EQ("450", One(*fts, "SELECT count(*) FROM msg"));
  EXPECT_EQ(std::vector<sqlite3_int64>{450}, Matches(*fts, "msg", "word450"));
}

// A task that fails (its table is missing in the full-text database) is logged and skipped for good.
TEST_F(BackgroundWrites, FailingTaskIsSkipped) {
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, kMessages);
  // Created on the main side alone, so its task names a table that the worker's database does not
  // have.
  ASSERT_EQ(SQLITE_OK, main->Exec("CREATE VIRTUAL TABLE only_main USING fts5(a, tokenize = 'mobile')"));
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO only_main(rowid, a) VALUES(1, 'lost')"));
  // Queued after the failing task, so finding this row shows that the worker moved past the
  // failure.
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body) VALUES(2, 'kept')"));
  ASSERT_TRUE(WaitForWorker(*main));
  EXPECT_TRUE(g_log.Contains("fts5AsyncExec exec delta task failed, cause of no such table: main.only_main"));
  auto fts = Open(fts_path_);
  EXPECT_EQ(std::vector<sqlite3_int64>{2}, Matches(*fts, "msg", "kept"));
}

// Executed tasks are pruned on every 50th write once more than 9,999 of them have piled up.
TEST_F(BackgroundWrites, ExecutedTasksArePrunedButTheLastTen) {
  struct Case {
    sqlite3_int64 backlog;  // position minus the oldest task
    bool pruned;
  };
  for (const Case& c : {Case{10050, true}, Case{9999, false}}) {
    SCOPED_TRACE(c.backlog);
    ScratchDir dir;
    // Each case works in a new folder with new databases, so task row ids start at 1 again.
    main_path_ = dir.File("main.db");
    fts_path_ = dir.File("fts.db");
    auto main = Open(main_path_);
    ASSERT_EQ(SQLITE_OK, main->Exec(kMessages));
    // One task is there for the worker's first round; after it the worker sleeps through the test.
    ASSERT_EQ(SQLITE_OK, main->Exec("CREATE TABLE sql_tbl_delta_v1(tblName text, sql_task text, fts_rowid INTEGER);"
                                    "INSERT INTO sql_tbl_delta_v1 VALUES('msg', 'select 1;', 0)"));
    // Set before the start, so that it already applies when the worker finishes its first round. A
    // worker that woke up later would run tasks and move the position that the test sets by hand.
    sqlite3_fts5_async_test_set_pause(60000);
    ASSERT_EQ(SQLITE_OK, Start(*main));
    // The seeded task has row id 1, so position 2 means that the first round is over.
    ASSERT_TRUE(WaitUntil([&] { return DeltaPosition() == 2; }));
    ASSERT_EQ(SQLITE_OK, Open(fts_path_)->Exec(kMessages));

    // Tasks 1..backlog count as executed.
    ASSERT_EQ(SQLITE_OK, main->Exec("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<" +
                                    std::to_string(c.backlog) +
                                    ") INSERT INTO sql_tbl_delta_v1(rowid, tblName, sql_task, fts_rowid) "
                                    "SELECT i, 'msg', 'select 1;', i FROM n"));
    // Moves the position past the backlog without running it. For 10050 the position is 10051,
    // which is 10050 beyond task 1 and over the limit; for 9999 it is 10000, exactly 9999 beyond,
    // which is not yet more than the limit.
    ASSERT_EQ(SQLITE_OK,
              Open(fts_path_)->Exec("UPDATE sql_tbl_pos_v1 SET nextDeltaSyncRowID=" + std::to_string(c.backlog + 1)));
    // These 49 writes must leave task 1 in place even when the backlog is over the limit; the
    // 50th, below, triggers the pruning.
    for (int i = 0; i < 49; ++i)
      ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(body) VALUES('w')"));
    EXPECT_EQ("1", One(*main, "SELECT min(rowid) FROM sql_tbl_delta_v1"));
    ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(body) VALUES('w')"));
    // With a backlog of 10050 the lowest row left is 10051 - 10 = 10041, so executed tasks 10041
    // to 10050 remain.
    EXPECT_EQ(c.pruned ? std::to_string(c.backlog + 1 - 10) : "1",
              One(*main, "SELECT min(rowid) FROM sql_tbl_delta_v1"));
    // The 50 new tasks follow the backlog, up to 10100 or 10049, and must survive the pruning
    // because they have not run yet.
    EXPECT_EQ(std::to_string(c.backlog + 50), One(*main, "SELECT max(rowid) FROM sql_tbl_delta_v1"));
    main.reset();
  }
}

// Clearing the newest tasks lowers the stored positions, so that reused row ids are not skipped.
TEST_F(BackgroundWrites, ClearingTablesLowersThePositions) {
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, kMessages);
  CreateInBoth(*main, "CREATE VIRTUAL TABLE notes USING fts5(body, tokenize = 'mobile')");
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body) VALUES(1, 'one')"));
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO notes(rowid, body) VALUES(1, 'two')"));
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO notes(rowid, body) VALUES(2, 'three')"));
  // A row put by hand into the second queue, which has a position of its own.
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO sql_tbl_full_v1 VALUES('notes_src', 'select 1;', 1, 1)"));
  ASSERT_TRUE(WaitForWorker(*main));
  // Three delta tasks, one for msg and two for notes, put the next position at 4; the single full
  // task puts the other at 2.
  ASSERT_EQ(4, DeltaPosition());
  ASSERT_EQ(2, FullPosition());

  // The two queues name tables differently: the full row above carries the source name, the delta
  // rows the full-text table's name. The arrays therefore run in parallel, with the count covering
  // both.
  const char* src[] = {"notes_src"};
  const char* fts_names[] = {"notes"};
  auto fts = Open(fts_path_);
  EXPECT_EQ(SQLITE_OK, sqlite3_fts5_async_clear(main->get(), fts->get(), src, fts_names, 1));
  EXPECT_EQ("1", One(*main, "SELECT group_concat(rowid) FROM sql_tbl_delta_v1"));
  EXPECT_EQ("0", One(*main, "SELECT count(*) FROM sql_tbl_full_v1"));
  // Task 1 is the highest left, so the position drops from 4 to 2. Had it stayed at 4, the next
  // task, which gets row id 2, would lie behind it and not run. The other queue is empty and goes
  // back to 1.
  EXPECT_EQ(2, DeltaPosition());
  EXPECT_EQ(1, FullPosition());

  // The next task takes row id 2 again, and the worker executes it.
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body) VALUES(5, 'five')"));
  ASSERT_EQ("2", One(*main, "SELECT max(rowid) FROM sql_tbl_delta_v1"));
  ASSERT_TRUE(WaitForWorker(*main));
  EXPECT_EQ(std::vector<sqlite3_int64>{5}, Matches(*fts, "msg", "five"));

  // Null arrays are accepted together with a count of 0.
  EXPECT_EQ(SQLITE_OK, sqlite3_fts5_async_clear(main->get(), fts->get(), nullptr, nullptr, 0));
  EXPECT_EQ(SQLITE_OK, sqlite3_fts5_async_clear_all(main->get(), nullptr));
  EXPECT_EQ("0",
            One(*main, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'sql_tbl_%' OR name='full_sync_info_v1'"));
  // With null as its second argument, the call above clears the main database's tables but leaves
  // the position table in the full-text database.
  EXPECT_EQ("1", One(*fts, "SELECT count(*) FROM sqlite_master WHERE name='sql_tbl_pos_v1'"));
}

// A REPLACE replayed by the worker leaves exactly the tokens of the new row in the index.
TEST_F(BackgroundWrites, ReplaceLeavesNoStaleTokens) {
  const char* create =
      "CREATE VIRTUAL TABLE people USING fts5(name, phone, nick, note, "
      "tokenize = \"mobile fields_explain 'name,number,one,'\")";
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, create);
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO people(rowid, name, phone, nick, note) "
                                  "VALUES(1, '张三丰', '138-1234-5678', 'Old Nick', 'hello world')"));
  // Waiting here gets the first row's tokens into the index before the REPLACE is queued, so that
  // there are old tokens to remove.
  ASSERT_TRUE(WaitForWorker(*main));
  ASSERT_EQ(SQLITE_OK, main->Exec("REPLACE INTO people(rowid, name, phone, nick, note) "
                                  "VALUES(1, '李四', '100', 'New', 'bye')"));
  ASSERT_TRUE(WaitForWorker(*main));

  auto fts = Open(fts_path_);
  // The reference holds just the final row, written directly without a worker. Comparing the whole
  // term lists reveals any leftover token, including ones that no query below asks for.
  auto reference = Open(dir_.File("reference.db"));
  ASSERT_EQ(SQLITE_OK, reference->Exec(create));
  ASSERT_EQ(SQLITE_OK, reference->Exec("INSERT INTO people(rowid, name, phone, nick, note) "
                                       "VALUES(1, '李四', '100', 'New', 'bye')"));
  EXPECT_EQ(Terms(*reference, "people"), Terms(*fts, "people"));
  // The name column can be searched by pinyin initials: "ls" finds 李四 (li si), while "zs", from
  // the replaced 张三丰, must find nothing.
  EXPECT_TRUE(Matches(*fts, "people", "zs").empty());
  EXPECT_EQ(std::vector<sqlite3_int64>{1}, Matches(*fts, "people", "ls"));
  // The integrity-check command makes the INSERT fail if index and content disagree. An INSERT
  // returns no row, so the SELECT supplies something to compare.
  EXPECT_EQ("ok", One(*fts, "INSERT INTO people(people) VALUES('integrity-check'); SELECT 'ok'"));
}

// Tests in this group watch g_FTS5_Async_Mgr.pHead, which is null when no worker is registered.
class WorkerLifecycle : public BackgroundIndexingTest {};

// An empty alias and an empty full-text path are each refused before any work is done: the main
// database gets no tables and no full-text file appears.
TEST_F(WorkerLifecycle, StartRejectsMissingAliasOrPathAndChangesNothing) {
  auto main = Open(main_path_);
  const std::string empty;
  EXPECT_EQ(SQLITE_ERROR, Start(*main, empty));
  EXPECT_EQ(SQLITE_ERROR, Start(*main, kAlias, kKey, &empty));
  EXPECT_EQ("0", One(*main, "SELECT count(*) FROM sqlite_master"));
  EXPECT_FALSE(engine_test::FileExists(fts_path_));
  EXPECT_TRUE(g_log.Contains("fts5asyncinit invalid input params"));
}

// Connections of one file share one worker; it stops when the last of them closes.
TEST_F(WorkerLifecycle, SharedByConnectionsOfAFileAndStoppedByTheLast) {
  auto first = Open(main_path_);
  auto second = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*first));
  ASSERT_NE(nullptr, g_FTS5_Async_Mgr.pHead);
  // Kept as the worker's identity: the same pointer later on means that no second worker replaced
  // it.
  const auto* backend = g_FTS5_Async_Mgr.pHead;
  ASSERT_EQ(SQLITE_OK, Start(*second, "another_alias"));
  ASSERT_EQ(SQLITE_OK, Start(*second, "another_alias"));  // again on the same connection: no second share
  EXPECT_EQ(backend, g_FTS5_Async_Mgr.pHead);
  CreateInBoth(*first, kMessages);

  first->Close();
  ASSERT_EQ(SQLITE_OK, second->Exec("INSERT INTO msg(rowid, body) VALUES(1, 'after')"));
  ASSERT_TRUE(WaitForWorker(*second));
  EXPECT_EQ(backend, g_FTS5_Async_Mgr.pHead);

  second->Close();  // returns once the worker has stopped
  // This also proves that the repeated start took no extra share: one close per connection would
  // otherwise leave a share behind and the worker registered.
  EXPECT_EQ(nullptr, g_FTS5_Async_Mgr.pHead);
  auto fts = Open(fts_path_);
  EXPECT_EQ(std::vector<sqlite3_int64>{1}, Matches(*fts, "msg", "after"));
}

// After unload the connection still queues; a later start resumes at the stored position.
TEST_F(WorkerLifecycle, QueuedTasksWaitForTheNextStart) {
  auto main = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*main));
  CreateInBoth(*main, kMessages);
  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body) VALUES(1, 'first')"));
  // The position must reach 2 before the unload, so that the check below can show that the second
  // task was queued but not run.
  ASSERT_TRUE(WaitForWorker(*main));
  EXPECT_EQ(SQLITE_OK, sqlite3_fts5_async_unload(main->get()));
  EXPECT_EQ(nullptr, g_FTS5_Async_Mgr.pHead);

  ASSERT_EQ(SQLITE_OK, main->Exec("INSERT INTO msg(rowid, body) VALUES(2, 'second')"));
  EXPECT_EQ(2, DeltaPosition());
  // A different connection of the same file does the restart, which shows that the waiting tasks
  // belong to the file and not to the connection that queued them.
  auto other = Open(main_path_);
  ASSERT_EQ(SQLITE_OK, Start(*other));
  ASSERT_TRUE(WaitForWorker(*main));
  auto fts = Open(fts_path_);
  EXPECT_EQ(std::vector<sqlite3_int64>{2}, Matches(*fts, "msg", "second"));
  // Both rows are present, so the restart neither lost the first row nor left out the second.
  EXPECT_EQ("2", One(*fts, "SELECT count(*) FROM msg"));
}

// A worker that cannot attach the main database fails the start, and the key stays out of the log.
TEST_F(WorkerLifecycle, WorkerThatCannotAttachFailsTheStart) {
  {
    auto main = Open(main_path_);
    // Gives the file encrypted content; an empty file would hold nothing that a wrong key fails to
    // read.
    ASSERT_EQ(SQLITE_OK, main->Exec("CREATE TABLE t(x)"));
  }
  auto main = Open(main_path_);
  // The quotes are inside the key on purpose. The log search below uses the part before them, so
  // it would find the key however the quotes were escaped.
  const std::string wrong_key = "a wrong key \"x\"";
  EXPECT_EQ(SQLITE_NOTADB, Start(*main, kAlias, wrong_key));
  EXPECT_EQ(nullptr, g_FTS5_Async_Mgr.pHead);
  // Makes sure that the failed attach was logged at all; otherwise the search for the key could
  // pass on an empty log.
  EXPECT_TRUE(g_log.Contains("fts5AsyncExec attach mainDB"));
  // Not even the engine's own line on the failed statement shows the key.
  for (const auto& line : g_log.Lines()) {
    EXPECT_EQ(std::string::npos, line.message.find("wrong key")) << line.message;
  }

  // A start with the right key then makes a working worker of its own.
  ScratchDir other;
  // A separate path keeps this start independent of anything the failed one left at fts_path_.
  const std::string other_fts = other.File("fts.db");
  ASSERT_EQ(SQLITE_OK, Start(*main, kAlias, kKey, &other_fts));
  EXPECT_NE(nullptr, g_FTS5_Async_Mgr.pHead);
}

// A start that waited for a thread that does not exist would block here for good. It must return
// an error, leave no worker registered, and allow the next start on the same connection to
// succeed.
TEST_F(WorkerLifecycle, ThreadThatCannotBeCreatedFailsTheStartWithoutHanging) {
  auto main = Open(main_path_);
  sqlite3_fts5_async_test_fail_thread_create(1);
  EXPECT_EQ(SQLITE_ERROR, Start(*main));
  // Thread creation is restored before the second start, which needs a real thread.
  sqlite3_fts5_async_test_fail_thread_create(0);
  EXPECT_EQ(nullptr, g_FTS5_Async_Mgr.pHead);
  EXPECT_EQ(SQLITE_OK, Start(*main));
  EXPECT_NE(nullptr, g_FTS5_Async_Mgr.pHead);
}

TEST(FullTextName, IsTheTableNameWithASuffix) {
  char* name = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_get_fts5Name("conversation", &name));
  EXPECT_STREQ("conversation_fts", name);
  // The name is allocated for the caller, who releases it with the C library's free(), not
  // sqlite3_free().
  free(name);
}

}  // namespace
}  // namespace fts_test
