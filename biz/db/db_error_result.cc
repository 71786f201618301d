/*
 * Carries the outcome of a database operation and formats it for the log. Whether a table name is
 * set decides which of two forms Description produces.
 */
#include "biz/db/db_error_result.h"

#include "base/strings/stringprintf.h"

namespace biz {

std::string GetOpsDesc(int32_t type) {
  switch (type) {
    case DBOPS_CREATE:
      return "C";
    case DBOPS_ALERT:
      return "A";
    case DBOPS_SELECT:
      return "S";
    case DBOPS_INSERT:
      return "I";
    case DBOPS_UPDATE:
      return "U";
    case DBOPS_DELETE:
      return "D";
    // DBOPS_MERGE, DBOPS_UNKNOWN and numbers outside the enum end here.
    default:
      return "un";
  }
}

// A result nobody has filled in reads as code -1 with an empty reason, not as success.
DBErrorResult::DBErrorResult() : DBErrorResult(-1, std::string(), -1) {}

DBErrorResult::DBErrorResult(int32_t code, const std::string& reason, int32_t extended_code)
    : ops_type_(DBOPS_UNKNOWN), code_(code), extended_code_(extended_code), reason_(reason), table_row_count_(-1) {}

DBErrorResult::DBErrorResult(int32_t code, const std::string& reason, int32_t ops_type, const std::string& table_name,
                             int64_t table_row_count, const std::string& func)
    : ops_type_(ops_type),
      code_(code),
      extended_code_(-1),
      reason_(reason),
      table_name_(table_name),
      table_row_count_(table_row_count),
      func_(func) {}

DBErrorResult::~DBErrorResult() = default;

void DBErrorResult::SetResult(int32_t code, const std::string& reason, int32_t extended_code) {
  code_ = code;
  reason_ = reason;
  extended_code_ = extended_code;
}

std::string DBErrorResult::Description() const {
  // The table form leaves out the extended code. Code 306, reason "bad", an insert on "t", row
  // count -1 and function "f" give ": code[306],reason[bad],ops[I],table[t],row[-1],func[f]".
  if (!table_name_.empty()) {
    return base::StringPrintf(": code[%d],reason[%s],ops[%s],table[%s],row[%ld],func[%s]", code_, reason_.c_str(),
                              GetOpsDesc(ops_type_).c_str(), table_name_.c_str(), static_cast<long>(table_row_count_),
                              func_.c_str());
  }
  return base::StringPrintf(": code[%d],extCode[%d],reason[%s] ", code_, extended_code_, reason_.c_str());
}

}  // namespace biz
