// The codec follows the pager's page size: a hot journal written at any page size rolls back on a keyed
// file, and VACUUM changes the page size of a database without a key.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "sqlite/tests/engine_test_util.h"

namespace {

using engine_test::RawDb;
using engine_test::ReadFileBytes;
using engine_test::ScratchDir;

const std::string kKey = "page size test key";

// About 1.2 MB: many pages at 512 bytes, a score at 65536.
const char kFill[] =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<400) "
    "INSERT INTO t SELECT i, 'row-' || i, randomblob(3000) FROM c;";
const char kSummary[] = "SELECT count(*), sum(id), group_concat(hex(substr(data, 1, 4)), '') FROM t";

std::string Summary(RawDb& db) {
  int rc = SQLITE_OK;
  std::string s = db.Query(kSummary, &rc);
  EXPECT_EQ(SQLITE_OK, rc) << sqlite3_errmsg(db.get());
  return s;
}

class KeyedHotJournalTest : public ::testing::TestWithParam<int> {};

// A crash in the middle of a transaction leaves the file with pages of the transaction and a journal of
// the pages it replaced. The next connection opens at the default page size and learns the file's from
// the journal's header while it rolls back: the codec must take that size, not the one it started with.
TEST_P(KeyedHotJournalTest, CrashedTransactionRollsBackUnderTheKey) {
  const int page_size = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  const std::string crashed = dir.File("crashed.db");
  std::string committed;
  {
    RawDb db(path, kKey);
    ASSERT_EQ(SQLITE_OK, db.Exec("PRAGMA page_size=" + std::to_string(page_size) +
                                 "; PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF;"));
    ASSERT_EQ(SQLITE_OK, db.Exec(kFill)) << sqlite3_errmsg(db.get());
    ASSERT_EQ(std::to_string(page_size) + "\n", db.Query("PRAGMA page_size"));
    committed = Summary(db);
    const std::string committed_bytes = ReadFileBytes(path);

    // A small cache makes the transaction spill changed pages into the file before it commits.
    ASSERT_EQ(SQLITE_OK,
              db.Exec("PRAGMA cache_size=2; BEGIN; UPDATE t SET data=randomblob(3000) WHERE id%3=0;"
                      "DELETE FROM t WHERE id%7=0; INSERT INTO t(name, data) VALUES('new', zeroblob(9000));"));
    ASSERT_TRUE(engine_test::FileExists(path + "-journal"));
    std::filesystem::copy_file(path, crashed);
    std::filesystem::copy_file(path + "-journal", crashed + "-journal");
    ASSERT_NE(committed_bytes, ReadFileBytes(crashed)) << "nothing was spilled: the journal would not matter";
    ASSERT_EQ(SQLITE_OK, db.Exec("ROLLBACK"));
  }

  RawDb db(crashed, kKey);
  EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
  EXPECT_EQ(committed, Summary(db));
  EXPECT_EQ(std::to_string(page_size) + "\n", db.Query("PRAGMA page_size"));
  EXPECT_FALSE(engine_test::FileExists(crashed + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(PageSizes, KeyedHotJournalTest,
                         ::testing::Values(512, 1024, 2048, 4096, 8192, 16384, 32768, 65536));

// The page size as the file's header stores it (bytes 16-17, big-endian; 1 means 65536).
int HeaderPageSize(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 18)
    return 0;
  const int stored = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  return stored == 1 ? 65536 : stored;
}

// Without a key VACUUM applies a new page size, as stock SQLite does. Under a key it keeps the page size
// (the copy back into a keyed file cannot change it) and still succeeds.
TEST(CodecPageSizeTest, VacuumChangesThePageSizeOnlyWithoutAKey) {
  struct Case {
    const char* name;
    bool keyed;
    int requested;
    int expected;
  };
  const Case cases[] = {
      {"plain, larger", false, 8192, 8192},    {"plain, smallest", false, 512, 512},
      {"plain, largest", false, 65536, 65536}, {"keyed, larger", true, 8192, 4096},
      {"keyed, smaller", true, 1024, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("vacuum.db");
    const std::string* key = c.keyed ? &kKey : nullptr;
    std::string before;
    {
      RawDb db(path, key);
      ASSERT_EQ(SQLITE_OK, db.Exec(std::string("PRAGMA journal_mode=DELETE;") + kFill));
      ASSERT_EQ("4096\n", db.Query("PRAGMA page_size"));
      before = Summary(db);
      ASSERT_EQ(SQLITE_OK, db.Exec("PRAGMA page_size=" + std::to_string(c.requested) + "; VACUUM;"))
          << sqlite3_errmsg(db.get());
      EXPECT_EQ(std::to_string(c.expected) + "\n", db.Query("PRAGMA page_size"));
    }
    if (!c.keyed) {
      EXPECT_EQ(c.expected, HeaderPageSize(path));
    }
    RawDb db(path, key);
    EXPECT_EQ(std::to_string(c.expected) + "\n", db.Query("PRAGMA page_size"));
    EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
    EXPECT_EQ(before, Summary(db));
  }
}

}  // namespace
