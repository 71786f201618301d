// The wrapper's keyed connection: open, busy time-out, key, WAL, and a first statement that proves the key.
#include <sqlite3.h>

#include <string>

#include "SQLiteCpp/SQLiteCpp.h"
#include "gtest/gtest.h"
#include "sqlite/tests/engine_test_util.h"

namespace {

using engine_test::ReadFileBytes;
using engine_test::ScratchDir;

// Creates the file when it is missing and opens an existing one as it is, so the key cases below
// can reopen files already written.
const int kCreate = SQLiteCpp::OPEN_READWRITE | SQLiteCpp::OPEN_CREATE;

// One SQLite in the process: the wrapper is compiled against, and runs over, the project's engine.
TEST(KeyedDatabaseTest, WrapperRunsOverTheProjectsEngine) {
  EXPECT_STREQ("3.15.2", SQLiteCpp::VERSION);
  EXPECT_STREQ("3.15.2", SQLiteCpp::getLibVersion());
  // Compares the two pointers, not the text: they are equal only when both calls return the same
  // string in the same copy of the library.
  EXPECT_EQ(sqlite3_libversion(), SQLiteCpp::getLibVersion());
}

TEST(KeyedDatabaseTest, NewFileOpensWithAnyKeyAndIsWrittenEncryptedInWalMode) {
  ScratchDir dir;
  const std::string path = dir.File("new.db");
  {
    SQLiteCpp::Database db(path, kCreate, 1000, "a key for a new file");
    EXPECT_EQ("wal", db.execAndGet("PRAGMA journal_mode").getString());
    db.exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES('hello')");
  }
  // The last connection has closed by here, which moves the log's pages into the main file. The
  // explicit length 16 keeps the header's closing NUL, which a plain C string would drop.
  EXPECT_NE(std::string("SQLite format 3\0", 16), ReadFileBytes(path).substr(0, 16));

  SQLiteCpp::Database again(path, SQLiteCpp::OPEN_READONLY, 0, "a key for a new file");
  EXPECT_EQ("hello", again.execAndGet("SELECT x FROM t").getString());
}

TEST(KeyedDatabaseTest, KeyThatDoesNotFitFailsAtOpenWithNotADatabase) {
  ScratchDir dir;
  const std::string keyed = dir.File("keyed.db");
  const std::string plain = dir.File("plain.db");
  {
    SQLiteCpp::Database db(keyed, kCreate, 1000, "right key");
    db.exec("CREATE TABLE t(x)");
    SQLiteCpp::Database stock(plain, kCreate);
    stock.exec("CREATE TABLE t(x)");
  }
  struct Case {
    const char* name;
    std::string path;
    std::string key;
  };
  const Case cases[] = {
      {"wrong key", keyed, "wrong key"},
      {"no key", keyed, ""},
      {"key on a plain file", plain, "right key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // sqlite3_open alone does not read the file, so a key that does not fit shows only at the
      // first read; the constructor has to make that read for this to throw.
      SQLiteCpp::Database db(c.path, kCreate, 1000, c.key);
      ADD_FAILURE() << "opened";
    } catch (const SQLiteCpp::Exception& e) {
      EXPECT_EQ(SQLITE_NOTADB, e.getErrorCode());
      EXPECT_STREQ("file is encrypted or is not a database", e.what());
    }
  }
}

TEST(KeyedDatabaseTest, FileThatCannotBeOpenedThrowsSqliteCodes) {
  ScratchDir dir;
  try {
    SQLiteCpp::Database db(dir.File("no/such/dir.db"), kCreate, 1000, "key");
    ADD_FAILURE() << "opened";
  } catch (const SQLiteCpp::Exception& e) {
    EXPECT_EQ(SQLITE_CANTOPEN, e.getErrorCode());
    // An extended code holds the primary one in its low 8 bits; equality here means no further
    // detail was added.
    EXPECT_EQ(SQLITE_CANTOPEN, e.getExtendedErrorCode());
  }
}

TEST(KeyedDatabaseTest, ZeroBusyTimeOutKeepsSqliteDefaultOfNoWaiting) {
  ScratchDir dir;
  const std::string path = dir.File("busy.db");
  SQLiteCpp::Database writer(path, kCreate, 0, "key");
  writer.exec("CREATE TABLE t(x)");
  // Takes the write lock at once, before any write, and holds it until COMMIT.
  writer.exec("BEGIN IMMEDIATE");

  // Opens while the lock is held: in WAL mode a writer does not block readers.
  SQLiteCpp::Database other(path, kCreate, 0, "key");
  EXPECT_EQ(SQLITE_BUSY, other.tryExec("INSERT INTO t VALUES(1)"));
  writer.exec("COMMIT");
  // The same statement now succeeds, so the earlier refusal came from the lock alone.
  EXPECT_EQ(SQLITE_OK, other.tryExec("INSERT INTO t VALUES(1)"));
}

}  // namespace
