// The engine's memory use under an allocator that fails on demand and overwrites what is freed: opening
// reports running out of memory as stock SQLite does, and a codec stays valid while a shared cache
// outlives the connection that gave its key.
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "sqlite/tests/engine_test_util.h"

namespace {

using engine_test::RawDb;
using engine_test::ScratchDir;

const std::string kKey = "shared cache key";

// Installs, for its lifetime, an allocator over SQLite's default one that fills freed blocks with a
// pattern (so a read of freed memory sees garbage, not the old values) and can fail one allocation.
class TestAllocator {
 public:
  TestAllocator() {
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base_);
    sqlite3_mem_methods methods = base_;
    methods.xMalloc = Malloc;
    methods.xFree = Free;
    methods.xRealloc = Realloc;
    EXPECT_EQ(SQLITE_OK, sqlite3_config(SQLITE_CONFIG_MALLOC, &methods));
    EXPECT_EQ(SQLITE_OK, sqlite3_initialize());
  }
  ~TestAllocator() {
    FailAt(-1);
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_MALLOC, &base_);
    sqlite3_initialize();
  }
  TestAllocator(const TestAllocator&) = delete;
  TestAllocator& operator=(const TestAllocator&) = delete;

  // Allocation number `n` from now (0 = the next) fails; a negative `n` fails none.
  static void FailAt(int n) {
    countdown_ = n;
    failed_ = false;
  }
  static bool Failed() { return failed_; }

 private:
  static bool FailNow() {
    if (countdown_ < 0 || countdown_-- > 0)
      return false;
    failed_ = true;
    return true;
  }
  static void* Malloc(int n) { return FailNow() ? nullptr : base_.xMalloc(n); }
  static void* Realloc(void* p, int n) { return FailNow() ? nullptr : base_.xRealloc(p, n); }
  static void Free(void* p) {
    if (p)
      memset(p, 0xa5, static_cast<size_t>(base_.xSize(p)));
    base_.xFree(p);
  }

  static inline sqlite3_mem_methods base_{};
  static inline int countdown_ = -1;
  static inline bool failed_ = false;
};

// Every allocation of an open fails in turn: open either succeeds or answers SQLITE_NOMEM with no handle,
// never another code with a handle marked bad (the "mobile" tokenizer's registration included).
TEST(EngineMemoryTest, OpenReportsOutOfMemoryAsStockSqliteDoes) {
  TestAllocator allocator;
  ScratchDir dir;
  const std::string path = dir.File("open.db");
  int nomem = 0;
  for (int n = 0;; ++n) {
    ASSERT_LT(n, 5000) << "open never got through";
    sqlite3* db = nullptr;
    TestAllocator::FailAt(n);
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const bool failed = TestAllocator::Failed();
    TestAllocator::FailAt(-1);
    if (rc == SQLITE_OK) {
      EXPECT_NE(nullptr, db);
      sqlite3_close(db);
      if (!failed)
        break;
      continue;
    }
    ++nomem;
    EXPECT_EQ(SQLITE_NOMEM, rc) << "allocation " << n << ": " << (db ? sqlite3_errmsg(db) : "no handle");
    EXPECT_EQ(nullptr, db) << "allocation " << n;
    sqlite3_close(db);
  }
  EXPECT_GT(nomem, 0);

  // What an open under the key writes stays readable.
  RawDb db(path, kKey);
  EXPECT_EQ(SQLITE_OK, db.Exec("CREATE TABLE t(x); INSERT INTO t VALUES(1);"));
  EXPECT_EQ("1\n", db.Query("SELECT x FROM t"));
}

int OpenShared(const std::string& path, sqlite3** db) {
  int rc =
      sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_SHAREDCACHE, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_key(*db, kKey.data(), static_cast<int>(kKey.size()));
  return rc;
}

std::string QueryOne(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  else
    out = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return out;
}

// Two keyed connections share one cache, so one pager and one codec record: the record installed by
// either must stay valid while the other goes on writing after it closed.
TEST(EngineMemoryTest, SharedCacheOutlivesEitherKeyedConnection) {
  struct Case {
    const char* name;
    const char* journal_mode;
    bool first_closes;
  };
  const Case cases[] = {
      {"second closes, rollback journal", "DELETE", false},
      {"first closes, rollback journal", "DELETE", true},
      {"second closes, WAL", "WAL", false},
  };
  TestAllocator allocator;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("shared.db");
    {
      RawDb db(path, kKey);
      ASSERT_EQ(SQLITE_OK, db.Exec(std::string("PRAGMA journal_mode=") + c.journal_mode +
                                   "; CREATE TABLE t(x, y); INSERT INTO t VALUES(1, randomblob(500));"));
    }
    sqlite3* first = nullptr;
    sqlite3* second = nullptr;
    ASSERT_EQ(SQLITE_OK, OpenShared(path, &first));
    ASSERT_EQ(SQLITE_OK, OpenShared(path, &second));
    EXPECT_EQ("1", QueryOne(first, "SELECT count(*) FROM t"));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(second, "INSERT INTO t VALUES(2, randomblob(500))", nullptr, nullptr, nullptr));

    sqlite3* closing = c.first_closes ? first : second;
    sqlite3* staying = c.first_closes ? second : first;
    sqlite3_close(closing);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(staying,
                                      "WITH RECURSIVE c(i) AS (SELECT 3 UNION ALL SELECT i+1 FROM c WHERE i<200) "
                                      "INSERT INTO t SELECT i, randomblob(500) FROM c",
                                      nullptr, nullptr, nullptr))
        << sqlite3_errmsg(staying);
    EXPECT_EQ("ok", QueryOne(staying, "PRAGMA integrity_check"));
    sqlite3_close(staying);

    RawDb db(path, kKey);
    EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
    EXPECT_EQ("200|20100\n", db.Query("SELECT count(*), sum(x) FROM t"));
    RawDb unkeyed(path);
    int rc = SQLITE_OK;
    unkeyed.Query("SELECT count(*) FROM t", &rc);
    EXPECT_EQ(SQLITE_NOTADB, rc);
  }
}

}  // namespace
