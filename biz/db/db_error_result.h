#ifndef BIZ_DB_DB_ERROR_RESULT_H_
#define BIZ_DB_DB_ERROR_RESULT_H_

#include <cstdint>
#include <string>

namespace biz {

// Kind of database operation that failed.
enum DBErrorOpsTYpe {
  DBOPS_UNKNOWN = -1,
  DBOPS_CREATE = 0,
  DBOPS_ALERT = 1,
  DBOPS_SELECT = 2,
  DBOPS_INSERT = 3,
  DBOPS_UPDATE = 4,
  DBOPS_MERGE = 5,
  DBOPS_DELETE = 6,
};

// The storage layer's own failure codes, each with extended code -1: bad input or a database that is not
// opened or not ready, and a write that timed out.
constexpr int32_t kDBStorageErrorCode = 306;
constexpr int32_t kDBTimeoutErrorCode = 562;

// Log text of an operation kind; "un" for every kind without a letter of its own.
std::string GetOpsDesc(int32_t type);

// Outcome of a database operation: SQLite's codes and message, or the storage layer's own failures
// (306 bad input or database not open, 562 time-out), with the table it concerned when there is one.
class DBErrorResult {
 public:
  DBErrorResult();
  DBErrorResult(int32_t code, const std::string& reason, int32_t extended_code);
  DBErrorResult(int32_t code, const std::string& reason, int32_t ops_type, const std::string& table_name,
                int64_t table_row_count, const std::string& func);
  DBErrorResult(const DBErrorResult&) = default;
  DBErrorResult& operator=(const DBErrorResult&) = default;
  virtual ~DBErrorResult();

  // Overwrites code, reason and extended code; the table, operation, row count and function stay.
  void SetResult(int32_t code, const std::string& reason, int32_t extended_code);

  // One line that callers append directly to their own log message; begins with ": ".
  std::string Description() const;

  int32_t ops_type() const { return ops_type_; }
  void set_ops_type_(int32_t ops_type) { ops_type_ = ops_type; }
  int32_t code() const { return code_; }
  void setCode(int32_t code) { code_ = code; }
  int32_t extended_code() const { return extended_code_; }
  void set_extended_code(int32_t extended_code) { extended_code_ = extended_code; }
  const std::string& reason() const { return reason_; }
  void setReason(const std::string& reason) { reason_ = reason; }
  const std::string& table_name() const { return table_name_; }
  void set_table_name(const std::string& table_name) { table_name_ = table_name; }
  int64_t table_row_count() const { return table_row_count_; }
  void set_table_row_count(int64_t table_row_count) { table_row_count_ = table_row_count; }
  const std::string& func() const { return func_; }
  void set_func(const std::string& func) { func_ = func; }

 private:
  int32_t ops_type_;
  int32_t code_;
  int32_t extended_code_;
  std::string reason_;
  std::string table_name_;
  int64_t table_row_count_;
  std::string func_;
};

}  // namespace biz

#endif  // BIZ_DB_DB_ERROR_RESULT_H_
