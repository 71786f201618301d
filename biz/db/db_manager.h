#ifndef BIZ_DB_DB_MANAGER_H_
#define BIZ_DB_DB_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SQLiteCpp/Database.h"
#include "base/files/file_path.h"
#include "biz/db/db_error_result.h"
#include "biz/db/db_sql_format.h"

namespace biz {

// Every connection waits this long (ms) on a locked database before SQLite reports it busy.
extern const int32_t g_SQLITE_BUSY_TIMEOUT;

// Reason of a write that finds no ready writer.
extern const char kDBWriterNotOpened[];  // "db writter or writter isn't opened!"

// A failure result from what the database layer threw: SQLite's code, message and extended code.
DBErrorResult DBErrorFromException(const SQLiteCpp::Exception& e);

// One read-only connection of the pool, with the number of queries running on it right now.
struct DBReader {
  std::shared_ptr<SQLiteCpp::Database> reader_ptr;
  std::atomic<int32_t> running_count{0};
};
using DBReaderPtr = std::shared_ptr<DBReader>;

class DBManager;
using DBManagerPtr = std::shared_ptr<DBManager>;

// One encrypted database file with one writer and a pool of readers. Writes are jobs that run one after
// the other, in posting order, on the file-background thread; reads run at once on the calling thread on
// the least busy reader. Always owned by a shared pointer. A subclass creates its tables in Initialize.
class DBManager : public std::enable_shared_from_this<DBManager> {
 public:
  using DBPtr = std::shared_ptr<SQLiteCpp::Database>;
  using SuccessCallback = std::function<void()>;
  using FailureCallback = std::function<void(const DBErrorResult&)>;
  using ExecCallback = std::function<void(DBPtr)>;
  using TimeoutCallback = std::function<void()>;

  DBManager();
  explicit DBManager(int32_t reader_pool_count);
  virtual ~DBManager();

  DBManagerPtr SharedPtr();

  // Opens the writer and the readers with `key`, then runs Initialize. Returns 1 or -1. A file that does
  // not open (a key that does not fit gives 26) fails here and leaves the manager closed.
  virtual int64_t Open(const base::FilePath& db_file_path, const std::string& key, DBErrorResult& error);
  virtual void Close();
  // Runs inside Open on the opening thread, with the connections open but before write jobs are taken:
  // use writer() directly and QuerySync for reads.
  virtual int64_t Initialize(DBErrorResult& error);

  bool IsOpened() const { return is_opened_; }
  bool IsReady() const { return is_ready_; }

  bool DoesTableExist(const std::string& table_name);
  bool DoesColumnExist(const std::string& table_name, const std::string& column_name);
  size_t GetTableColumnCount(std::string table_name);
  // Appends the schema's columns past the table's current count, on the writer, in one transaction.
  // Schemas only ever grow at the end, so the count alone tells which columns are missing.
  bool UpgradeTable(const std::string& table_name, const DBSQLFormat::Columns& columns);

  // Posts a write job; the job gets the writer, or an empty pointer when there is none by the time it
  // runs. A job that has not started `timeout_milliseconds` after posting is dropped and `onTimeout`
  // runs instead (on another thread); a job that has started reports its own outcome. -1 for no time-out.
  int64_t ExecAsync(const ExecCallback& onExecCallback, DBErrorResult& error);
  int64_t ExecAsyncWithTimeout(const ExecCallback& onExec, DBErrorResult& error, const TimeoutCallback& onTimeout,
                               int64_t timeout_milliseconds);
  int64_t ExecAsyncSql(const std::string& sql, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  int64_t ExecAsyncSqlWithTimeout(const std::string& sql, const SuccessCallback& onSuccess,
                                  const FailureCallback& onFailure, int64_t timeout_milliseconds);

  // Runs the job now, on this thread, on the least busy reader. The job catches its own exceptions.
  int64_t QuerySync(const ExecCallback& onExecCallback, DBErrorResult& error);

  int64_t OpenWritterDBConnection(DBErrorResult& error, const std::string& key);
  int64_t OpenReaderDBConnection(DBErrorResult& error, const std::string& key);

 protected:
  DBPtr writer() const;

 private:
  // Chooses the first idle reader, else the first of the least busy ones.
  DBReaderPtr ChooseReader();
  void ReleaseConnections();
  // Posts `job` to the file-background thread; arms the time-out when asked for.
  bool PostWriteJob(const ExecCallback& job, const TimeoutCallback& onTimeout, int64_t timeout_milliseconds);

  base::FilePath db_file_path_;
  mutable std::mutex db_writter_mutex_;
  DBPtr db_writter_;
  std::recursive_mutex db_reader_pool_mutex_;
  std::vector<DBReaderPtr> db_reader_pool_;
  int32_t read_pool_count_;
  std::atomic<bool> is_opened_{false};
  std::atomic<bool> is_ready_{false};
  std::string user_db_key_;
};

}  // namespace biz

#endif  // BIZ_DB_DB_MANAGER_H_
