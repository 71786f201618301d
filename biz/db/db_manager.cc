/*
 * Opens one writing connection and a pool of read-only ones on the same SQLite file and routes
 * work to them. Open comes first: it connects the writer, then the readers, and raises is_opened_,
 * which lets QuerySync in, and later is_ready_, which lets the ExecAsync family in. A write goes
 * through PostWriteJob to the file-background thread, where a PendingWrite settles whether it runs
 * or times out. A read borrows a connection from ChooseReader on the caller's thread. The two
 * mutexes guard the pointers, not the SQL running on them; shared ownership lets running work
 * outlast Close.
 */
#include "biz/db/db_manager.h"

#include <utility>

#include "SQLiteCpp/SQLiteCpp.h"
#include "base/logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

const int32_t g_SQLITE_BUSY_TIMEOUT = 1000;
const char kDBWriterNotOpened[] = "db writter or writter isn't opened!";

DBErrorResult DBErrorFromException(const SQLiteCpp::Exception& e) {
  return DBErrorResult(e.getErrorCode(), e.what(), e.getExtendedErrorCode());
}

namespace {

const char kReaderNotOpened[] = "db or reader isn't opened!";
const char kNotPosted[] = "file thread isn't running!";

// The columns of a table as this connection sees them now. PRAGMA table_info reads the connection's
// cached schema without checking it, so a reader would not see tables the writer has made or changed
// since; reading sqlite_master first makes the connection reload a schema that has changed.
std::unique_ptr<SQLiteCpp::Statement> TableInfo(SQLiteCpp::Database& db, const std::string& table_name) {
  SQLiteCpp::Statement(db, "SELECT count(*) FROM sqlite_master").executeStep();
  return std::make_unique<SQLiteCpp::Statement>(db, "PRAGMA TABLE_INFO(" + QuoteSqlIdentifier(table_name) + ")");
}

// A posted write either starts or is claimed by its time-out first, never both, so its caller hears of
// it exactly once.
class PendingWrite {
 public:
  bool Start() { return Claim(kStarted); }
  bool Expire() { return Claim(kExpired); }

 private:
  enum State { kPending, kStarted, kExpired };
  bool Claim(State next) {
    // The exchange succeeds only from kPending, so of two threads racing here one gets true and
    // the other false, and the state never changes again.
    int expected = kPending;
    return state_.compare_exchange_strong(expected, next);
  }
  std::atomic<int> state_{kPending};
};

// Keeps a reader's load count right even when a job throws.
class RunningCount {
 public:
  explicit RunningCount(std::atomic<int32_t>& count) : count_(count) { ++count_; }
  ~RunningCount() { --count_; }

 private:
  std::atomic<int32_t>& count_;
};

}  // namespace

DBManager::DBManager() : DBManager(1) {}

DBManager::DBManager(int32_t reader_pool_count) : read_pool_count_(reader_pool_count) {}

DBManager::~DBManager() {
  // The qualified name fits what a destructor can do: the subclass part is already gone, so an
  // override of Close could not be reached from here. After a failed connect the flag is still
  // false and Open has released the connections itself.
  if (is_opened_)
    DBManager::Close();
  user_db_key_.clear();
}

DBManagerPtr DBManager::SharedPtr() {
  return shared_from_this();
}

int64_t DBManager::Open(const base::FilePath& db_file_path, const std::string& key, DBErrorResult& error) {
  user_db_key_ = key;
  if (is_opened_)
    return 1;
  LOG(INFO) << "DBManager::Open: " << db_file_path.value();
  db_file_path_ = db_file_path;
  if (db_file_path_.empty()) {
    error.SetResult(kDBStorageErrorCode, "database name is empty!", -1);
    LOG(ERROR) << "DBManager::Open failed." << error.Description();
    return -1;
  }

  // The writer goes first because it may create the file; the readers open read-only and would
  // fail on a path that does not exist yet.
  int64_t result = OpenWritterDBConnection(error, user_db_key_);
  if (result == 1)
    result = OpenReaderDBConnection(error, user_db_key_);
  if (result != 1) {
    // A file that did not open must not look usable: nothing would be written and nobody told.
    ReleaseConnections();
    LOG(ERROR) << "DBManager::Open failed." << error.Description();
    return -1;
  }
  // Raised before Initialize because QuerySync refuses to run without it. is_ready_ follows only
  // after Initialize succeeds, so no posted write can reach tables that are still being created.
  is_opened_ = true;

  if (Initialize(error) != 1) {
    LOG(ERROR) << "DBManager::Open Initialize failed." << error.Description();
    return -1;
  }
  is_ready_ = true;
  return 1;
}

void DBManager::Close() {
  if (!is_opened_)
    return;
  // The flags drop before the connections do, so new calls are turned away first. A call already
  // past its check finds an empty writer or an empty pool and reports that instead.
  is_opened_ = false;
  is_ready_ = false;
  ReleaseConnections();
}

int64_t DBManager::Initialize(DBErrorResult& error) {
  return 1;
}

void DBManager::ReleaseConnections() {
  // A query still running keeps its connection until it ends.
  {
    std::lock_guard<std::mutex> lock(db_writter_mutex_);
    db_writter_.reset();
  }
  std::lock_guard<std::recursive_mutex> lock(db_reader_pool_mutex_);
  db_reader_pool_.clear();
}

// Hands out a shared copy, so the connection stays open while the caller holds it, even if
// ReleaseConnections runs meanwhile. The lock covers the copying only, not what is then done with
// the connection.
DBManager::DBPtr DBManager::writer() const {
  std::lock_guard<std::mutex> lock(db_writter_mutex_);
  return db_writter_;
}

int64_t DBManager::OpenWritterDBConnection(DBErrorResult& error, const std::string& key) {
  std::lock_guard<std::mutex> lock(db_writter_mutex_);
  if (db_writter_)
    return 1;
  try {
    // If the constructor throws, the assignment never happens and db_writter_ stays empty.
    db_writter_ = std::make_shared<SQLiteCpp::Database>(
        db_file_path_.AsUTF8Unsafe(), SQLiteCpp::OPEN_READWRITE | SQLiteCpp::OPEN_CREATE, g_SQLITE_BUSY_TIMEOUT, key);
  } catch (const SQLiteCpp::Exception& e) {
    error.SetResult(e.getErrorCode(), e.what(), e.getExtendedErrorCode());
    LOG(ERROR) << "OpenWritterDBConnection failed." << error.Description();
    return -1;
  }
  return 1;
}

int64_t DBManager::OpenReaderDBConnection(DBErrorResult& error, const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(db_reader_pool_mutex_);
  for (int32_t i = 0; i < read_pool_count_; ++i) {
    try {
      auto reader = std::make_shared<DBReader>();
      reader->reader_ptr = std::make_shared<SQLiteCpp::Database>(db_file_path_.AsUTF8Unsafe(), SQLiteCpp::OPEN_READONLY,
                                                                 g_SQLITE_BUSY_TIMEOUT, key);
      // A reader joins the pool only once its connection is open. When a later one fails, the
      // earlier ones stay in the pool until Open calls ReleaseConnections.
      db_reader_pool_.push_back(std::move(reader));
    } catch (const SQLiteCpp::Exception& e) {
      error.SetResult(e.getErrorCode(), e.what(), e.getExtendedErrorCode());
      LOG(ERROR) << "OpenReaderDBConnection failed." << error.Description();
      return -1;
    }
  }
  return 1;
}

// Walks the pool from the front. With loads 2, 1, 1 the second reader is returned: it beats the
// first, and the third does not beat it. With 2, 0, 1 the walk ends at the idle second one.
// Returns null for an empty pool.
DBReaderPtr DBManager::ChooseReader() {
  std::lock_guard<std::recursive_mutex> lock(db_reader_pool_mutex_);
  DBReaderPtr chosen;
  for (const DBReaderPtr& reader : db_reader_pool_) {
    if (!reader || !reader->reader_ptr)
      continue;
    // Other threads change the counter at any time, so one copy serves both tests below.
    const int32_t load = reader->running_count;
    if (load == 0)
      return reader;
    // Strictly less: among equally busy readers the one nearest the front wins.
    if (!chosen || load < chosen->running_count)
      chosen = reader;
  }
  return chosen;
}

// A result of 1 says that the job ran, not that its SQL worked; the job has to pass its outcome
// out through what it captures.
int64_t DBManager::QuerySync(const ExecCallback& onExecCallback, DBErrorResult& error) {
  DBReaderPtr reader = is_opened_ ? ChooseReader() : nullptr;
  if (!reader) {
    // Also without a usable reader: a query that did not run must not look like one that found nothing.
    error.SetResult(kDBStorageErrorCode, kReaderNotOpened, -1);
    LOG(ERROR) << "QuerySync failed." << error.Description();
    return -1;
  }
  // The pool lock is already released here, so queries on other readers run in parallel. The local
  // `reader` keeps this one alive if Close empties the pool during the callback.
  RunningCount running(reader->running_count);
  onExecCallback(reader->reader_ptr);
  return 1;
}

// False can mean a missing table, a failed query or a manager that is not ready. Inside Initialize
// is_ready_ is still false, so the answer there is false whatever the file holds.
bool DBManager::DoesTableExist(const std::string& table_name) {
  if (!is_ready_)
    return false;
  bool exists = false;
  DBErrorResult query_error;
  QuerySync(
      [&exists, &table_name](DBPtr db) {
        try {
          exists = db->tableExists(table_name);
        } catch (const SQLiteCpp::Exception& e) {
          LOG(ERROR) << "DoesTableExist QuerySync failed." << DBErrorFromException(e).Description();
        }
      },
      query_error);
  return exists;
}

bool DBManager::DoesColumnExist(const std::string& table_name, const std::string& column_name) {
  if (!is_ready_)
    return false;
  bool exists = false;
  DBErrorResult query_error;
  QuerySync(
      [&exists, &table_name, &column_name](DBPtr db) {
        try {
          // Column 1 of a table_info row is the column's name. The comparison below is exact, so
          // upper and lower case count as different.
          std::unique_ptr<SQLiteCpp::Statement> info = TableInfo(*db, table_name);
          while (!exists && info->executeStep())
            exists = info->getColumn(1).getString() == column_name;
        } catch (const SQLiteCpp::Exception& e) {
          LOG(ERROR) << "DoesColumnExist QuerySync failed." << DBErrorFromException(e).Description();
        }
      },
      query_error);
  return exists;
}

// Returns 0 for a missing table, since table_info then yields no rows, and also when the query
// fails. There is no is_ready_ test, which lets UpgradeTable work from within Initialize.
size_t DBManager::GetTableColumnCount(std::string table_name) {
  size_t count = 0;
  DBErrorResult query_error;
  QuerySync(
      [&count, &table_name](DBPtr db) {
        try {
          std::unique_ptr<SQLiteCpp::Statement> info = TableInfo(*db, table_name);
          while (info->executeStep())
            ++count;
        } catch (const SQLiteCpp::Exception& e) {
          LOG(ERROR) << "GetTableColumnCount QuerySync failed." << DBErrorFromException(e).Description();
        }
      },
      query_error);
  return count;
}

// Runs on the calling thread, not through PostWriteJob. With 3 columns in the table and 5 in the
// schema, the loop adds columns[3] and columns[4]. A table with as many columns as the schema, or
// more, is left alone and counts as success.
bool DBManager::UpgradeTable(const std::string& table_name, const DBSQLFormat::Columns& columns) {
  const size_t exist_count = GetTableColumnCount(table_name);
  if (exist_count == 0) {
    // No table yet: the caller creates it.
    LOG(ERROR) << "UpgradeTable exist_count = 0";
    return false;
  }
  if (exist_count >= columns.size())
    return true;
  DBPtr db = writer();
  if (!db) {
    LOG(ERROR) << "UpgradeTable GetTableColumnCount invalid, exist_count=" << exist_count;
    return false;
  }
  try {
    // If a statement throws, the transaction is destroyed without a commit and rolls back. The
    // table keeps its old column count, so the next call computes the same missing columns again.
    SQLiteCpp::Transaction transaction(*db);
    for (size_t i = exist_count; i < columns.size(); ++i)
      db->exec(DBSQLFormat::BuildAddTableColumnSql(table_name, columns[i]));
    transaction.commit();
  } catch (const SQLiteCpp::Exception& e) {
    LOG(ERROR) << "UpgradeTable failed. table_name " << table_name << "," << DBErrorFromException(e).Description();
    return false;
  }
  return true;
}

bool DBManager::PostWriteJob(const ExecCallback& job, const TimeoutCallback& onTimeout, int64_t timeout_milliseconds) {
  auto pending = std::make_shared<PendingWrite>();
  std::weak_ptr<DBManager> weak_manager = weak_from_this();
  // Held weakly, so a waiting job does not keep a closed file open. The job can still compare this
  // connection with the current one.
  std::weak_ptr<SQLiteCpp::Database> posted_writer = writer();
  // The writer is taken when the job runs: a manager closed or gone by then hands the job no connection,
  // and one reopened (for another user's file) hands it none either.
  if (!CefPostTask(TID_FILE_BACKGROUND, [weak_manager, posted_writer, pending, job] {
        // The time-out came first and its callback has spoken for this write, so the job must not
        // run any more.
        if (!pending->Start())
          return;
        DBPtr db;
        if (DBManagerPtr manager = weak_manager.lock()) {
          DBPtr current = manager->writer();
          if (current && current == posted_writer.lock())
            db = current;
        }
        // Called even with an empty pointer, so that the job can tell its caller that the write
        // did not happen.
        job(db);
      })) {
    // No timer is armed on this path, so `onTimeout` never runs and the return value is the sole
    // report.
    return false;
  }
  // Off the file-background thread, so that a time-out is reported even while that thread is held up.
  if (timeout_milliseconds >= 0 && onTimeout) {
    // The time-out limits the wait, not the work. With 500 ms, a job that starts at 400 and ends
    // at 900 is not timed out; one whose turn comes at 700 is dropped, because Expire claimed it
    // at 500.
    CefPostDelayedTask(
        TID_IO,
        [pending, onTimeout] {
          if (pending->Expire())
            onTimeout();
        },
        timeout_milliseconds);
  }
  return true;
}

int64_t DBManager::ExecAsync(const ExecCallback& onExecCallback, DBErrorResult& error) {
  return ExecAsyncWithTimeout(onExecCallback, error, TimeoutCallback(), -1);
}

int64_t DBManager::ExecAsyncWithTimeout(const ExecCallback& onExec, DBErrorResult& error,
                                        const TimeoutCallback& onTimeout, int64_t timeout_milliseconds) {
  if (!is_ready_) {
    error.SetResult(kDBStorageErrorCode, kDBWriterNotOpened, -1);
    LOG(ERROR) << error.Description();
    return -1;
  }
  // A return of 1 means that the job was posted. What happens to it later never reaches `error`,
  // which is gone or reused by then.
  if (!PostWriteJob(onExec, onTimeout, timeout_milliseconds)) {
    error.SetResult(kDBStorageErrorCode, kNotPosted, -1);
    LOG(ERROR) << error.Description();
    return -1;
  }
  return 1;
}

int64_t DBManager::ExecAsyncSql(const std::string& sql, const SuccessCallback& onSuccess,
                                const FailureCallback& onFailure) {
  return ExecAsyncSqlWithTimeout(sql, onSuccess, onFailure, -1);
}

// Failures found before posting call `onFailure` on the calling thread, before this method returns
// -1. Later ones arrive on the file-background thread, or on the IO thread for a time-out, so the
// callbacks must cope with different threads.
int64_t DBManager::ExecAsyncSqlWithTimeout(const std::string& sql, const SuccessCallback& onSuccess,
                                           const FailureCallback& onFailure, int64_t timeout_milliseconds) {
  // Capturing by reference works because this lambda runs only before the method returns; `job`
  // and `on_timeout` outlive the call and therefore copy what they need.
  auto fail_now = [&onFailure](const char* log_text, const char* reason) {
    DBErrorResult result(kDBStorageErrorCode, reason, -1);
    LOG(ERROR) << log_text << result.Description();
    if (onFailure)
      onFailure(result);
    return -1;
  };
  if (!is_ready_)
    return fail_now("ExecAsyncSqlWithTimeout not ready", kDBWriterNotOpened);
  if (sql.empty())
    return fail_now("ExecAsyncSqlWithTimeout sql empty", "sql can't be empty!");

  ExecCallback job = [sql, onSuccess, onFailure](DBPtr db) {
    if (!db) {
      DBErrorResult result(kDBStorageErrorCode, kDBWriterNotOpened, -1);
      LOG(ERROR) << "ExecAsyncSqlWithTimeout not ready" << result.Description();
      if (onFailure)
        onFailure(result);
      return;
    }
    try {
      // The text may hold several statements. Execution stops at the first that fails, and outside
      // a transaction the earlier ones stay applied.
      db->exec(sql);
    } catch (const SQLiteCpp::Exception& e) {
      DBErrorResult result = DBErrorFromException(e);
      LOG(ERROR) << "ExecAsyncSqlWithTimeout failed," << result.Description();
      if (onFailure)
        onFailure(result);
      return;
    }
    // Kept outside the try block, so an exception from the callback is not reported as a failed
    // statement.
    if (onSuccess)
      onSuccess();
  };
  // A separate error code lets the caller tell a write that never started from one that SQLite
  // rejected.
  TimeoutCallback on_timeout = [onFailure] {
    DBErrorResult result(kDBTimeoutErrorCode, "timeout", -1);
    LOG(ERROR) << "ExecAsyncSqlWithTimeout timeout" << result.Description();
    if (onFailure)
      onFailure(result);
  };
  if (!PostWriteJob(job, on_timeout, timeout_milliseconds))
    return fail_now("ExecAsyncSqlWithTimeout", kNotPosted);
  return 1;
}

}  // namespace biz
