// Full and range sync of source tables into full-text tables, and the trigger switches of a bulk load.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sqlite/tests/fts/fts_test_util.h"

namespace fts_test {
namespace {

// A source table of messages indexed in the full-text table msg_fts.
class FullTextSyncTest : public BackgroundIndexingTest {
 protected:
  // The base SetUp has to run first: it fills main_path_ and fts_path_, which Open and Start read,
  // and clears the captured log that the tests search.
  void SetUp() override {
    BackgroundIndexingTest::SetUp();
    main_ = Open(main_path_);
    ASSERT_EQ(SQLITE_OK, Start(*main_));
    ASSERT_EQ(SQLITE_OK, main_->Exec("CREATE TABLE msg(body TEXT, sender TEXT)"));
    // The full-text table exists in both files. On main_ the name main.msg_fts means the table in
    // the main database, but the tests look for the indexed rows through a connection to
    // fts_path_.
    CreateInBoth(*main_, "CREATE VIRTUAL TABLE msg_fts USING fts5(body, sender, tokenize = 'mobile')");
  }

  // Both ends are inclusive. The recursion seeds with first and stops once i reaches last, so
  // AddRows(51, 51) adds one row. Each body holds its own term, such as text250, which lets a
  // query name a single row.
  void AddRows(int first, int last) {
    ASSERT_EQ(SQLITE_OK, main_->Exec("WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
                                     " UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(last) +
                                     ") INSERT INTO msg(rowid, body, sender) SELECT i, 'text' || i, 'sender' FROM n"));
  }

  // The inner ORDER BY gives the ranges in queueing order. Without tasks group_concat yields NULL,
  // which the tests see as an empty string.
  std::string FullTasks() {
    return One(*main_,
               "SELECT group_concat(biz_rowid_lower || '-' || biz_rowid_upper, ' ') FROM "
               "(SELECT * FROM sql_tbl_full_v1 ORDER BY rowid)");
  }

  // Mode 0 queues nothing for a table already marked as synced, mode 1 queues its chunks again,
  // and mode 2 queues the statement once without a range. On failure *err receives a message that
  // the caller frees with sqlite3_free.
  int FullSync(int mode, char** err = nullptr) {
    return sqlite3_fts5_exec_fullsync(main_->get(), "msg", kTask, mode, err);
  }

  // The quoted schema name must equal kAlias, the alias given to Start. For a chunk the range goes
  // in before the final semicolon, giving "... from 'bizdb'.msg where rowid>=1 and rowid<=100;".
  static constexpr const char* kTask =
      "replace into main.msg_fts(rowid, body, sender) select rowid, body, sender from 'bizdb'.msg;";
  std::unique_ptr<RawDb> main_;
};

TEST_F(FullTextSyncTest, FullSyncQueuesOneTaskPerHundredRowsAndIsIndexed) {
  AddRows(1, 250);
  ASSERT_EQ(SQLITE_OK, FullSync(0));
  // The last chunk is cut at the highest row id, so 250 rows give 201-250 and not 201-300.
  EXPECT_EQ("1-100 101-200 201-250", FullTasks());
  EXPECT_EQ("1", One(*main_, "SELECT bFullSync FROM full_sync_info_v1 WHERE tblName='msg'"));
  EXPECT_EQ(
      "msg|replace into main.msg_fts(rowid, body, sender) select rowid, body, sender from 'bizdb'.msg "
      "where rowid>=1 and rowid<=100;",
      One(*main_, "SELECT tblName, sql_task FROM sql_tbl_full_v1 ORDER BY rowid LIMIT 1"));

  // WaitForWorker reads the highest queued task ids when it is called, so it has to come after the
  // sync has queued its chunks.
  ASSERT_TRUE(WaitForWorker(*main_));
  auto fts = Open(fts_path_);
  EXPECT_EQ("250", One(*fts, "SELECT count(*) FROM msg_fts"));
  EXPECT_EQ(std::vector<sqlite3_int64>{250}, Matches(*fts, "msg_fts", "text250"));
  // Polled and not checked once, because the worker logs from outside this thread and may do so
  // after its position has moved.
  EXPECT_TRUE(WaitUntil([] { return g_log.Contains("msg fullsync exec over"); }));

  // The mark in full_sync_info_v1 makes this call succeed without adding a task.
  ASSERT_EQ(SQLITE_OK, FullSync(0));  // already synced
  EXPECT_EQ("1-100 101-200 201-250", FullTasks());
  ASSERT_EQ(SQLITE_OK, FullSync(1));  // forced
  EXPECT_EQ("1-100 101-200 201-250 1-100 101-200 201-250", FullTasks());
  // The uncut statement is stored with -1 as its lower row id, which is how the query below finds
  // it among the chunks.
  ASSERT_EQ(SQLITE_OK, FullSync(2));  // the statement once, as it stands
  EXPECT_EQ(std::string(kTask), One(*main_, "SELECT sql_task FROM sql_tbl_full_v1 WHERE biz_rowid_lower=-1"));
}

TEST_F(FullTextSyncTest, ChunksFollowTheRowIdRange) {
  struct Case {
    int first, last;
    const char* tasks;
  };
  // Chunks count from the lowest row id present, not from multiples of 100: rows 5 to 105 are 101
  // rows, so the first chunk is 5-104 and the last holds row 105 alone.
  for (const Case& c : {Case{1, 200, "1-100 101-200"}, Case{51, 51, "51-51"}, Case{5, 105, "5-104 105-105"}}) {
    // The mark goes too. If it stayed, mode 0 would take the table as synced and queue nothing for
    // the next case.
    main_->Exec("DELETE FROM msg; DELETE FROM sql_tbl_full_v1; DELETE FROM full_sync_info_v1");
    AddRows(c.first, c.last);
    ASSERT_EQ(SQLITE_OK, FullSync(0));
    EXPECT_EQ(c.tasks, FullTasks()) << c.first << ".." << c.last;
  }
  // An empty table only gets its mark.
  main_->Exec("DELETE FROM msg; DELETE FROM sql_tbl_full_v1; DELETE FROM full_sync_info_v1");
  ASSERT_EQ(SQLITE_OK, FullSync(0));
  EXPECT_EQ("", FullTasks());
  EXPECT_EQ("msg|1", One(*main_, "SELECT * FROM full_sync_info_v1"));
}

// Inside the caller's transaction the sync neither commits nor discards the caller's work.
TEST_F(FullTextSyncTest, FullSyncInsideTheCallersTransaction) {
  AddRows(1, 10);
  ASSERT_EQ(SQLITE_OK, main_->Exec("BEGIN; INSERT INTO msg(rowid, body) VALUES(11, 'callers')"));
  ASSERT_EQ(SQLITE_OK, FullSync(0));
  EXPECT_EQ(0, sqlite3_get_autocommit(main_->get())) << "the caller's transaction is still open";
  // The rollback takes the queued tasks along with row 11, which shows that the sync wrote them
  // inside the caller's transaction.
  ASSERT_EQ(SQLITE_OK, main_->Exec("ROLLBACK"));
  EXPECT_EQ("10", One(*main_, "SELECT count(*) FROM msg"));
  EXPECT_EQ("", FullTasks());

  // A failing sync undoes its own chunks only.
  ASSERT_EQ(SQLITE_OK, main_->Exec("BEGIN; INSERT INTO msg(rowid, body) VALUES(11, 'callers')"));
  // A TEMP trigger belongs to this connection alone, so the worker's connection does not see it.
  // It makes writing the mark fail, and with it the sync.
  ASSERT_EQ(SQLITE_OK, main_->Exec("CREATE TEMP TRIGGER no_full BEFORE INSERT ON full_sync_info_v1 "
                                   "BEGIN SELECT RAISE(ABORT, 'mark refused'); END"));
  char* err = nullptr;
  // RAISE(ABORT) backs out just the statement that failed and leaves the transaction open, so
  // chunks already queued have to be undone by the sync itself.
  EXPECT_EQ(SQLITE_CONSTRAINT, FullSync(1, &err));
  ASSERT_NE(nullptr, err);
  EXPECT_STREQ("mark refused", err);
  sqlite3_free(err);
  EXPECT_EQ(0, sqlite3_get_autocommit(main_->get()));
  EXPECT_EQ("", FullTasks());
  // Row 11 was written before the failed sync and survives it: 10 rows plus the caller's one make
  // 11.
  ASSERT_EQ(SQLITE_OK, main_->Exec("COMMIT"));
  EXPECT_EQ("11", One(*main_, "SELECT count(*) FROM msg"));
  EXPECT_TRUE(g_log.Contains("fts5ExecFullSync"));
}

// A bulk load: triggers quiet, inserted row ids tracked, one range task per table.
TEST_F(FullTextSyncTest, RangeSyncIndexesTheLoadedRowsUnderTheTag) {
  ASSERT_EQ(SQLITE_OK, main_->Exec("CREATE TABLE other(body TEXT, sender TEXT)"));
  // Row 3 is there before the table is registered, so it must not pull the lower end of the range
  // below 12.
  ASSERT_EQ(SQLITE_OK, main_->Exec("INSERT INTO msg(rowid, body) VALUES(3, 'already there')"));
  // The order of a bulk load: quiet the triggers, register the tables with their tags, insert,
  // queue the range tasks, then enable the triggers again.
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_trigger_disable(main_->get(), SQLITE_FTS5_TRIGGER_INSERT));
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_set_lower_bound(main_->get(), "msg", "msg_fts", 5));
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_set_lower_bound(main_->get(), "msg", "msg_fts", 9));  // keeps tag 5
  // Two sources feed one full-text table. Their different tags keep equal source row ids apart in
  // it.
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_set_lower_bound(main_->get(), "other", "msg_fts", 6));
  // The highest row id comes before the last one inserted, 13, so the range has to be kept as a
  // minimum and maximum, here 12 and 14.
  ASSERT_EQ(SQLITE_OK, main_->Exec("INSERT INTO msg(rowid, body) VALUES(12, 'alpha'), (14, 'gamma')"));
  ASSERT_EQ(SQLITE_OK, main_->Exec("INSERT INTO msg(rowid, body) SELECT 13, 'beta'"));
  // If this update counted as an insert, the upper end would become 1000.
  ASSERT_EQ(SQLITE_OK, main_->Exec("UPDATE msg SET rowid=1000 WHERE rowid=3"));  // not an insert
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_semi_fullsync(main_->get()));
  ASSERT_EQ(SQLITE_OK, main_->Exec("INSERT INTO msg(rowid, body) VALUES(20, 'after')"));  // tracking is off
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_trigger_enable(main_->get(), SQLITE_FTS5_TRIGGER_INSERT));

  // Range tasks go to the delta queue, not the full one. The LIKE pattern picks the task by its
  // source table, since the task for other names the same target.
  EXPECT_EQ(
      "msg_fts|replace into 'main'.msg_fts(rowid,body,sender) select (5<<(63-16))+rowid,body,sender "
      "from 'bizdb'.msg where rowid>=12 and rowid<=14;|-1",
      One(*main_, "SELECT * FROM sql_tbl_delta_v1 WHERE sql_task LIKE '%.msg where%'"));
  // A registered table without inserts gets a range that selects nothing.
  EXPECT_NE(std::string::npos, One(*main_, "SELECT sql_task FROM sql_tbl_delta_v1 WHERE sql_task LIKE '%.other where%'")
                                   .find("where rowid>=9223372036854775807 and rowid<=0;"));

  ASSERT_TRUE(WaitForWorker(*main_));
  auto fts = Open(fts_path_);
  // The tag sits above the low 47 bits: 5<<47 is 703687441776640, so source row 12 is indexed as
  // 703687441776652.
  const sqlite3_int64 base = sqlite3_int64(5) << 47;
  EXPECT_EQ((std::vector<sqlite3_int64>{base + 12, base + 13, base + 14}),
            Matches(*fts, "msg_fts", "alpha OR beta OR gamma"));
  EXPECT_TRUE(Matches(*fts, "msg_fts", "after").empty());
}

TEST_F(FullTextSyncTest, DiscardingLowerBoundCountsOnlyNewRows) {
  AddRows(1, 30);
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_trigger_disable(main_->get(), SQLITE_FTS5_TRIGGER_INSERT));
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_set_lower_bound_discard(main_->get(), "msg", "msg_fts", 1));
  // unused_src is never created, yet registering it and the later sync both return SQLITE_OK.
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_set_lower_bound(main_->get(), "unused_src", "msg_fts", 2));  // tracking on
  AddRows(31, 33);
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_semi_fullsync(main_->get()));
  ASSERT_EQ(SQLITE_OK, sqlite3_fts5_trigger_enable(main_->get(), SQLITE_FTS5_TRIGGER_INSERT));
  // The 30 rows present before registration stay outside the range, which begins at the first new
  // row, 31.
  EXPECT_NE(std::string::npos, One(*main_, "SELECT sql_task FROM sql_tbl_delta_v1 WHERE sql_task LIKE '%.msg where%'")
                                   .find("where rowid>=31 and rowid<=33;"));

  sqlite3_int64 max_rowid = -1;
  EXPECT_EQ(SQLITE_OK, sqlite3_get_max_rowid(main_->get(), "msg", &max_rowid));
  EXPECT_EQ(33, max_rowid);
  ASSERT_EQ(SQLITE_OK, main_->Exec("CREATE TABLE empty_src(x)"));
  // max_rowid still holds 33 from the call above, so reading 0 proves that an empty table writes
  // its result. A missing table is told apart by the return code.
  EXPECT_EQ(SQLITE_OK, sqlite3_get_max_rowid(main_->get(), "empty_src", &max_rowid));
  EXPECT_EQ(0, max_rowid);
  EXPECT_NE(SQLITE_OK, sqlite3_get_max_rowid(main_->get(), "no_such_table", &max_rowid));
}

// 0x10 quiets INSERT triggers only; 0x10, 0x20 and 0x40 together quiet every trigger.
TEST_F(FullTextSyncTest, TriggerSuppression) {
  ASSERT_EQ(SQLITE_OK,
            main_->Exec("CREATE TABLE fired(what TEXT);"
                        "CREATE TRIGGER on_insert AFTER INSERT ON msg BEGIN INSERT INTO fired VALUES('insert'); END;"
                        "CREATE TRIGGER on_update AFTER UPDATE ON msg BEGIN INSERT INTO fired VALUES('update'); END;"
                        "CREATE TRIGGER on_delete AFTER DELETE ON msg BEGIN INSERT INTO fired VALUES('delete'); END;"));
  // Each run inserts, updates and deletes the same row, so msg is empty again for the next one,
  // and enables exactly the mask it disabled. The result lists the triggers that fired, in order.
  auto run = [&](int mask) {
    main_->Exec("DELETE FROM fired");
    sqlite3_fts5_trigger_disable(main_->get(), mask);
    main_->Exec("INSERT INTO msg(rowid, body) VALUES(1, 'a')");
    main_->Exec("UPDATE msg SET body='b' WHERE rowid=1");
    main_->Exec("DELETE FROM msg WHERE rowid=1");
    sqlite3_fts5_trigger_enable(main_->get(), mask);
    return One(*main_, "SELECT group_concat(what, ' ') FROM fired");
  };
  EXPECT_EQ("insert update delete", run(0));
  EXPECT_EQ("update delete", run(0x10));
  EXPECT_EQ("", run(0x70));
  // Without 0x10, neither 0x20 alone nor 0x20 with 0x40 quiets anything, not even the update and
  // delete triggers.
  EXPECT_EQ("insert update delete", run(0x20));
  EXPECT_EQ("insert update delete", run(0x60));
  // A last run with no mask shows that the earlier ones left no trigger switched off.
  EXPECT_EQ("insert update delete", run(0));
}

// Uses no fixture, since the fixture's SetUp calls Start. On a connection without background
// indexing the range sync returns SQLITE_MISUSE.
TEST(RangeSyncWithoutBackgroundIndexing, IsRefused) {
  ScratchDir dir;
  RawDb db(dir.File("plain.db"));
  EXPECT_EQ(SQLITE_MISUSE, sqlite3_fts5_semi_fullsync(db.get()));
}

}  // namespace
}  // namespace fts_test
