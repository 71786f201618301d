// The first connection to a WAL database trusts nothing in a wal-index (-shm) file it finds: the engine
// shortens it to a few bytes instead of emptying it, and a stale index left beside the log is still rebuilt
// from the log, with a key as without.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "sqlite/tests/engine_test_util.h"

namespace {

using engine_test::RawDb;
using engine_test::ReadFileBytes;
using engine_test::ScratchDir;

const std::string kKey = "wal index test key";

class StaleWalIndexTest : public ::testing::TestWithParam<bool> {};

// A process that ended while a second one had the database open leaves the log and an index that
// described it at an earlier commit. The next process to open it must read every commit in the log.
TEST_P(StaleWalIndexTest, FirstConnectionRebuildsTheIndexFromTheLog) {
  const bool keyed = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("live.db");
  const std::string left = dir.File("left.db");
  RawDb writer(path, keyed ? &kKey : nullptr);
  ASSERT_EQ(SQLITE_OK, writer.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                   "CREATE TABLE t(x); INSERT INTO t VALUES(1);"))
      << sqlite3_errmsg(writer.get());
  const std::string stale_index = ReadFileBytes(path + "-shm");
  ASSERT_EQ(SQLITE_OK, writer.Exec("INSERT INTO t VALUES(2); INSERT INTO t VALUES(3);"));
  ASSERT_NE(stale_index, ReadFileBytes(path + "-shm")) << "the index did not change: nothing to tell apart";

  std::filesystem::copy_file(path, left);
  std::filesystem::copy_file(path + "-wal", left + "-wal");
  {
    std::FILE* f = std::fopen((left + "-shm").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(stale_index.size(), std::fwrite(stale_index.data(), 1, stale_index.size(), f));
    std::fclose(f);
  }

  RawDb reader(left, keyed ? &kKey : nullptr);
  int rc = SQLITE_ERROR;
  EXPECT_EQ("1,2,3\n", reader.Query("SELECT group_concat(x) FROM t", &rc));
  EXPECT_EQ(SQLITE_OK, rc) << sqlite3_errmsg(reader.get());
  EXPECT_EQ("ok\n", reader.Query("PRAGMA integrity_check"));
}

INSTANTIATE_TEST_SUITE_P(KeyedAndPlain, StaleWalIndexTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Keyed" : "Plain"; });

}  // namespace
