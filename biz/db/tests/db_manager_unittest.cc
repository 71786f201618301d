/*
 * Exercises a keyed SQLite manager that has a writer connection and a set of readers. Writes are
 * posted to the file-background thread and run there in order, while QuerySync runs its job on a
 * reader before it returns. Tests therefore wait, through FlushWrites or a latch, before they look
 * at what a write recorded. FileThreadHold blocks the write thread so that a timeout, a Close or a
 * reopen can happen while jobs are still queued. A return of 1 means the call was accepted and -1
 * that it was refused; the result of an accepted SQL write arrives through its callbacks.
 */
#include "biz/db/db_manager.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SQLiteCpp/SQLiteCpp.h"
#include "biz/db/tests/db_test_util.h"
#include "biz/db/user_profile_table.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

using db_test::FileThreadHold;
using db_test::FlushWrites;
using db_test::Latch;
using db_test::Outcomes;
using db_test::TempDir;

const char kKey[] = "contact key for the tests";

class DBManagerTest : public ::testing::Test {
 protected:
  // A failed Open is recorded but the manager is still returned, so the calling test goes on and
  // reports its own failures too.
  std::shared_ptr<DBManager> OpenManager(int32_t readers, const std::string& key = kKey) {
    auto manager = std::make_shared<DBManager>(readers);
    DBErrorResult error;
    EXPECT_EQ(1, manager->Open(path_, key, error)) << error.Description();
    return manager;
  }
  // Runs SQL on the writer and waits for it.
  void Write(DBManager& manager, const std::string& sql) {
    Outcomes outcomes;
    // The 1 returned here only says the job was posted. Whether the SQL worked is known after the
    // latch has been signalled, which is why successes is read last.
    ASSERT_EQ(1, manager.ExecAsyncSql(sql, outcomes.OnSuccess(), outcomes.OnFailure()));
    ASSERT_TRUE(outcomes.done.WaitFor(1));
    ASSERT_EQ(1, outcomes.successes) << (outcomes.failures.empty() ? "" : outcomes.failures[0].Description());
  }

  // dir_ must be declared before path_, whose initializer uses it. Managers created inside a test
  // body are locals, so they are released before the fixture removes the directory.
  TempDir dir_;
  base::FilePath path_ = dir_.Path("contact");
};

TEST_F(DBManagerTest, EmptyPathFailsWith306AndStaysClosed) {
  DBManager manager;
  DBErrorResult error;
  EXPECT_EQ(-1, manager.Open(base::FilePath(), kKey, error));
  EXPECT_EQ(306, error.code());
  EXPECT_EQ("database name is empty!", error.reason());
  EXPECT_EQ(-1, error.extended_code());
  EXPECT_FALSE(manager.IsOpened());
  EXPECT_FALSE(manager.IsReady());
}

TEST_F(DBManagerTest, KeyThatDoesNotFitFailsOpenAndEveryLaterUseFailsLoudly) {
  {
    // The write puts real content in the file under kKey, so that the later Open has something its
    // different key fails to read. The block drops this manager before the second one opens the
    // file.
    auto manager = OpenManager(1);
    Write(*manager, "CREATE TABLE t(x)");
  }
  auto manager = std::make_shared<DBManager>(2);
  DBErrorResult error;
  EXPECT_EQ(-1, manager->Open(path_, "another key", error));
  // 26 is SQLite's SQLITE_NOTADB, the result when the file header cannot be read with the given
  // key. It comes through unchanged, unlike 306, which the manager reports itself.
  EXPECT_EQ(26, error.code());
  EXPECT_FALSE(manager->IsOpened());
  EXPECT_FALSE(manager->IsReady());

  bool ran = false;
  DBErrorResult query_error;
  // Both refused jobs share the flag ran, which is checked only after the flush below, so a job
  // that was wrongly posted would also be noticed.
  EXPECT_EQ(-1, manager->QuerySync([&ran](DBManager::DBPtr) { ran = true; }, query_error));
  EXPECT_EQ(306, query_error.code());
  EXPECT_EQ("db or reader isn't opened!", query_error.reason());

  DBErrorResult write_error;
  EXPECT_EQ(-1, manager->ExecAsync([&ran](DBManager::DBPtr) { ran = true; }, write_error));
  EXPECT_EQ(306, write_error.code());
  EXPECT_EQ("db writter or writter isn't opened!", write_error.reason());

  Outcomes outcomes;
  // Unlike ExecAsync, which fills an error argument, the SQL variant reports a refusal through its
  // failure callback as well as by returning -1.
  EXPECT_EQ(-1, manager->ExecAsyncSql("INSERT INTO t VALUES(1)", outcomes.OnSuccess(), outcomes.OnFailure()));
  ASSERT_TRUE(FlushWrites());
  EXPECT_EQ(0, outcomes.successes);
  ASSERT_EQ(1u, outcomes.failures.size());
  EXPECT_EQ(306, outcomes.failures[0].code());
  EXPECT_FALSE(ran);

  // The right key still opens the file afterwards.
  DBErrorResult reopen_error;
  EXPECT_EQ(1, manager->Open(path_, kKey, reopen_error)) << reopen_error.Description();
}

TEST_F(DBManagerTest, SecondOpenKeepsTheConnectionsAndCloseTwiceIsHarmless) {
  auto manager = OpenManager(1);
  Write(*manager, "CREATE TABLE t(x)");
  DBErrorResult error;
  // An Open on an opened manager returns 1 without looking at the new path or key. Finding t
  // afterwards proves the readers are still on the first file.
  EXPECT_EQ(1, manager->Open(dir_.Path("elsewhere"), "other", error));
  EXPECT_TRUE(manager->DoesTableExist("t"));
  manager->Close();
  manager->Close();
  EXPECT_FALSE(manager->IsOpened());
  EXPECT_FALSE(manager->DoesTableExist("t"));
}

TEST_F(DBManagerTest, WritesRunInPostingOrderOnTheFileBackgroundThread) {
  auto manager = OpenManager(1);
  // These locals need no lock: the jobs touch them one at a time on the file thread, and the test
  // reads them only after FlushWrites has returned.
  std::vector<int> order;
  bool all_on_file_thread = true;
  for (int i = 0; i < 50; ++i) {
    DBErrorResult error;
    ASSERT_EQ(1, manager->ExecAsync(
                     [i, &order, &all_on_file_thread](DBManager::DBPtr db) {
                       all_on_file_thread = all_on_file_thread && db && CefCurrentlyOn(TID_FILE_BACKGROUND);
                       order.push_back(i);
                     },
                     error));
  }
  ASSERT_TRUE(FlushWrites());
  ASSERT_EQ(50u, order.size());
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(i, order[i]);
  EXPECT_TRUE(all_on_file_thread);
}

TEST_F(DBManagerTest, SqlJobsReportExactlyOneOutcome) {
  auto manager = OpenManager(1);
  struct Case {
    const char* sql;
    int successes;
    int failure_code;
    const char* reason;
  } cases[] = {
      {"CREATE TABLE t(x); INSERT INTO t VALUES(1)", 1, 0, ""},
      {"INSERT INTO missing VALUES(1)", 0, 1, "no such table: missing"},
      {"", 0, 306, "sql can't be empty!"},
  };
  // The first text holds two statements yet counts as one success. The second fails inside SQLite
  // with its general error code 1, and the empty text is turned down by the manager with 306.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Outcomes outcomes;
    manager->ExecAsyncSql(c.sql, outcomes.OnSuccess(), outcomes.OnFailure());
    // Flushing before counting gives a second, unwanted callback time to arrive, which waiting for
    // the first signal would not.
    ASSERT_TRUE(FlushWrites());
    EXPECT_EQ(c.successes, outcomes.successes);
    ASSERT_EQ(c.successes ? 0u : 1u, outcomes.failures.size());
    if (!c.successes) {
      EXPECT_EQ(c.failure_code, outcomes.failures[0].code());
      EXPECT_EQ(c.reason, outcomes.failures[0].reason());
    }
  }
}

TEST_F(DBManagerTest, QueryTakesTheFirstIdleReaderElseTheFirstOfTheLeastBusy) {
  auto manager = OpenManager(3);
  std::vector<SQLiteCpp::Database*> chosen;
  DBErrorResult error;
  // Each query starts the next while still running, so the loads grow: 1,0,0 / 1,1,0 / 1,1,1 / 2,1,1.
  std::function<void(int)> nest = [&](int depth) {
    // The job runs before QuerySync returns, so the reader at each depth still counts as busy
    // while the next one is chosen. Query 4 sees loads 1,1,1 and takes the first reader again;
    // query 5 sees 2,1,1 and takes the second.
    manager->QuerySync(
        [&, depth](DBManager::DBPtr db) {
          chosen.push_back(db.get());
          if (depth < 5)
            nest(depth + 1);
        },
        error);
  };
  nest(1);
  ASSERT_EQ(5u, chosen.size());
  EXPECT_NE(chosen[0], chosen[1]);
  EXPECT_NE(chosen[1], chosen[2]);
  EXPECT_NE(chosen[0], chosen[2]);
  EXPECT_EQ(chosen[0], chosen[3]);
  EXPECT_EQ(chosen[1], chosen[4]);

  // A job that throws still gives its reader back: the first reader is idle again.
  EXPECT_THROW(manager->QuerySync([](DBManager::DBPtr) { throw std::runtime_error("job"); }, error),
               std::runtime_error);
  SQLiteCpp::Database* next = nullptr;
  // With all loads back at 0 the first reader wins. Had the throwing job kept its reader, the
  // loads would be 1,0,0 and the second would be chosen.
  manager->QuerySync([&next](DBManager::DBPtr db) { next = db.get(); }, error);
  EXPECT_EQ(chosen[0], next);
}

TEST_F(DBManagerTest, QueriesFromManyThreadsAllRunAndReadTheWritersData) {
  auto manager = OpenManager(3);
  Write(*manager, "CREATE TABLE t(x); INSERT INTO t VALUES(42)");
  // Atomic because jobs from the six threads can run at the same time on different readers. With
  // 20 queries each, the total must be 6 * 20 = 120, so one lost query shows.
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        DBErrorResult error;
        manager->QuerySync(
            [&found](DBManager::DBPtr db) {
              if (db->execAndGet("SELECT x FROM t").getInt() == 42)
                ++found;
            },
            error);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(120, found);
}

TEST_F(DBManagerTest, ManagerWithoutReadersFailsQueriesInsteadOfSkippingThem) {
  auto manager = OpenManager(0);
  bool ran = false;
  DBErrorResult error;
  // Opening with no readers succeeds, so the lack of one must surface here as -1 and 306. The
  // column count has no error argument and gives 0 instead.
  EXPECT_EQ(-1, manager->QuerySync([&ran](DBManager::DBPtr) { ran = true; }, error));
  EXPECT_FALSE(ran);
  EXPECT_EQ(306, error.code());
  EXPECT_EQ(0u, manager->GetTableColumnCount("anything"));
}

TEST_F(DBManagerTest, UpgradeAppendsOnlyTheMissingTrailingColumns) {
  auto manager = OpenManager(1);
  const DBSQLFormat::Columns& columns = UserProfileTable::columns;
  // The first 30 of the 33 columns stand for a table made with a shorter schema. The upgrade then
  // has to add the entries at positions 30 to 32, in that order.
  const DBSQLFormat::Columns older(columns.begin(), columns.begin() + 30);
  Write(*manager, DBSQLFormat::BuildCreateTableSql("profiles", older, false));
  Write(*manager, "INSERT INTO profiles(uid, modifyTime, nick) VALUES(1, 0, 'kept')");
  ASSERT_EQ(30u, manager->GetTableColumnCount("profiles"));

  EXPECT_TRUE(manager->UpgradeTable("profiles", columns));
  EXPECT_EQ(33u, manager->GetTableColumnCount("profiles"));
  std::vector<std::string> names;
  std::string nick;
  DBErrorResult error;
  manager->QuerySync(
      [&](DBManager::DBPtr db) {
        // Field 1 of a table_info row is the column name. The row inserted earlier is read too,
        // since its surviving nick shows that the table was altered and not made anew.
        SQLiteCpp::Statement info(*db, "PRAGMA table_info(profiles)");
        while (info.executeStep())
          names.push_back(info.getColumn(1).getString());
        nick = db->execAndGet("SELECT nick FROM profiles WHERE uid = 1").getString();
      },
      error);
  ASSERT_EQ(33u, names.size());
  EXPECT_EQ("orgInfoStr", names[30]);
  EXPECT_EQ("domainCode", names[31]);
  EXPECT_EQ("domainTag", names[32]);
  EXPECT_EQ("kept", nick);

  // Nothing to do at the full count or beyond; a missing table is for the caller to create.
  EXPECT_TRUE(manager->UpgradeTable("profiles", columns));
  // The list passed here has 30 columns and the table 33, so there is nothing to append and the
  // extra columns are left in place.
  EXPECT_TRUE(manager->UpgradeTable("profiles", older));
  EXPECT_EQ(33u, manager->GetTableColumnCount("profiles"));
  EXPECT_FALSE(manager->UpgradeTable("missing", columns));
}

TEST_F(DBManagerTest, FailedUpgradeChangesNothing) {
  auto manager = OpenManager(1);
  Write(*manager, "CREATE TABLE t(a INTEGER)");
  // The table already has a, so b and c are missing. Adding b is valid on its own and adding c is
  // not; a final count of 1 shows that b does not stay behind when c fails.
  const DBSQLFormat::Columns columns = {
      TableColumn(1, "a", TableColumn::TYPE_INTEGER, false, true, "", false),
      TableColumn(2, "b", TableColumn::TYPE_TEXT, false, true, "", false),
      // ALTER TABLE cannot add a NOT NULL column without a default.
      TableColumn(3, "c", TableColumn::TYPE_TEXT, false, false, "", false),
  };
  EXPECT_FALSE(manager->UpgradeTable("t", columns));
  EXPECT_EQ(1u, manager->GetTableColumnCount("t"));
}

TEST_F(DBManagerTest, ColumnAndTableChecksAreExact) {
  auto manager = OpenManager(1);
  Write(*manager, "CREATE TABLE t(nick TEXT)");
  EXPECT_TRUE(manager->DoesTableExist("t"));
  EXPECT_FALSE(manager->DoesTableExist("u"));
  EXPECT_TRUE(manager->DoesColumnExist("t", "nick"));
  // SQLite itself ignores case in column names, but this check compares them exactly, so "Nick"
  // does not match "nick".
  EXPECT_FALSE(manager->DoesColumnExist("t", "Nick"));
  EXPECT_FALSE(manager->DoesColumnExist("u", "nick"));
  // A name is taken as a name, whatever it holds.
  EXPECT_EQ(0u, manager->GetTableColumnCount("t); DROP TABLE t; --"));
  EXPECT_TRUE(manager->DoesTableExist("t"));
}

TEST_F(DBManagerTest, WriteThatCannotStartInTimeIsDroppedAndReportedOnce) {
  auto manager = OpenManager(1);
  Write(*manager, "CREATE TABLE t(x)");
  bool job_ran = false;
  Latch timed_out;
  Outcomes sql_outcomes;
  {
    // The hold keeps both writes queued while their limits of 1 run out. Both reports must arrive
    // before the block ends, because releasing the thread earlier could let a write start in time.
    FileThreadHold hold;
    DBErrorResult error;
    ASSERT_EQ(1, manager->ExecAsyncWithTimeout([&job_ran](DBManager::DBPtr) { job_ran = true; }, error,
                                               [&timed_out] { timed_out.Signal(); }, 1));
    ASSERT_EQ(1, manager->ExecAsyncSqlWithTimeout("INSERT INTO t VALUES(1)", sql_outcomes.OnSuccess(),
                                                  sql_outcomes.OnFailure(), 1));
    ASSERT_TRUE(timed_out.WaitFor(1));
    ASSERT_TRUE(sql_outcomes.done.WaitFor(1));
  }
  // After the release the queued entries get their turn. Only now can the test tell that they were
  // dropped and that no second report followed the timeout.
  ASSERT_TRUE(FlushWrites());
  EXPECT_FALSE(job_ran);
  EXPECT_EQ(1, timed_out.count());
  EXPECT_EQ(0, sql_outcomes.successes);
  ASSERT_EQ(1u, sql_outcomes.failures.size());
  EXPECT_EQ(562, sql_outcomes.failures[0].code());
  EXPECT_EQ("timeout", sql_outcomes.failures[0].reason());
  // Starting at -1 keeps a query that never ran from looking like an empty table.
  int rows = -1;
  DBErrorResult error;
  manager->QuerySync([&rows](DBManager::DBPtr db) { rows = db->execAndGet("SELECT count(*) FROM t").getInt(); }, error);
  EXPECT_EQ(0, rows);
}

TEST_F(DBManagerTest, WriteThatStartsInTimeReportsItsOwnOutcomeOnly) {
  auto manager = OpenManager(1);
  Outcomes outcomes;
  // The limit is large enough not to run out during the test, so the flush alone decides when the
  // outcome is read and no timeout report should be among the failures.
  ASSERT_EQ(1,
            manager->ExecAsyncSqlWithTimeout("CREATE TABLE t(x)", outcomes.OnSuccess(), outcomes.OnFailure(), 60000));
  ASSERT_TRUE(FlushWrites());
  EXPECT_EQ(1, outcomes.successes);
  EXPECT_TRUE(outcomes.failures.empty());
}

TEST_F(DBManagerTest, JobsPostedBeforeCloseFindNoConnection) {
  auto manager = OpenManager(1);
  // Starts as true so that the check below passes only if the job really ran and was handed an
  // empty pointer.
  bool got_connection = true;
  bool job_ran = false;
  Outcomes outcomes;
  {
    FileThreadHold hold;
    DBErrorResult error;
    // Both writes are accepted because the manager is still open when they are posted. After Close
    // the plain job is still called, with a null connection, so jobs must test db before using it;
    // the SQL job turns the same state into a 306 failure.
    ASSERT_EQ(1, manager->ExecAsync(
                     [&](DBManager::DBPtr db) {
                       job_ran = true;
                       got_connection = static_cast<bool>(db);
                     },
                     error));
    ASSERT_EQ(1, manager->ExecAsyncSql("CREATE TABLE t(x)", outcomes.OnSuccess(), outcomes.OnFailure()));
    manager->Close();
  }
  ASSERT_TRUE(FlushWrites());
  EXPECT_TRUE(job_ran);
  EXPECT_FALSE(got_connection);
  EXPECT_EQ(0, outcomes.successes);
  ASSERT_EQ(1u, outcomes.failures.size());
  EXPECT_EQ(306, outcomes.failures[0].code());

  DBErrorResult error;
  // Once closed, a write is refused at the call itself and is not posted to find out later.
  EXPECT_EQ(-1, manager->ExecAsync([](DBManager::DBPtr) {}, error));
  EXPECT_EQ(306, error.code());
}

TEST_F(DBManagerTest, JobsPostedBeforeAReopenNeverReachTheNextFile) {
  auto manager = OpenManager(1);
  Outcomes outcomes;
  {
    // Close and the second Open both finish while the old write is still queued. That write must
    // stay tied to the connection it was posted for; if it looked up the current writer when it
    // ran, the first user's table would land in the next user's file.
    FileThreadHold hold;
    ASSERT_EQ(1, manager->ExecAsyncSql("CREATE TABLE first_users_rows(x)", outcomes.OnSuccess(), outcomes.OnFailure()));
    // The next user's file opens before the first user's write has run.
    manager->Close();
    DBErrorResult error;
    ASSERT_EQ(1, manager->Open(dir_.Path("next"), kKey, error)) << error.Description();
  }
  ASSERT_TRUE(FlushWrites());
  EXPECT_EQ(0, outcomes.successes);
  EXPECT_EQ(1u, outcomes.failures.size());
  EXPECT_FALSE(manager->DoesTableExist("first_users_rows"));
}

TEST_F(DBManagerTest, InitializeFailureFailsOpenAndKeepsWritesOut) {
  class FailingInit : public DBManager {
   public:
    // Open calls this hook once the connections exist, and its error reaches the caller of Open as
    // it was set here.
    int64_t Initialize(DBErrorResult& error) override {
      error.SetResult(1, "cannot set up", -1);
      return -1;
    }
  };
  auto manager = std::make_shared<FailingInit>();
  DBErrorResult error;
  EXPECT_EQ(-1, manager->Open(path_, kKey, error));
  EXPECT_EQ("cannot set up", error.reason());
  // The connections stay open after the hook fails, unlike after a wrong key. Writes depend on the
  // ready state and not just on the opened one, so they are still refused.
  EXPECT_TRUE(manager->IsOpened());
  EXPECT_FALSE(manager->IsReady());
  DBErrorResult write_error;
  EXPECT_EQ(-1, manager->ExecAsync([](DBManager::DBPtr) {}, write_error));
}

}  // namespace
}  // namespace biz
