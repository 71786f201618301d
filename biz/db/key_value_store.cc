/*
 * Stores values under text keys in a single SQLite table, KEY_VALUE. Init has to succeed first;
 * until then the item methods refuse to work. Public methods take the mutex, test the state with
 * CanRun or CanUseKey, and then run one statement through private helpers that expect the lock to
 * be held. Strings, numbers and booleans are stored as text, byte items as blobs. SQLite
 * exceptions are caught and logged here, so callers see a plain failure value.
 */
#include "biz/db/key_value_store.h"

#include <cstring>

#include "SQLiteCpp/SQLiteCpp.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/db/security_key.h"

namespace biz {

namespace {

// The primary key on `key` is what makes INSERT OR REPLACE overwrite an item instead of adding a
// second row.
const char kCreateTable[] = "CREATE TABLE IF NOT EXISTS KEY_VALUE ( key TEXT  PRIMARY KEY NOT NULL , value TEXT )";
const char kCountKey[] = "SELECT COUNT(*) From KEY_VALUE WHERE key=?";
const char kDeleteKey[] = "DELETE From KEY_VALUE WHERE key=?";
// The key is bound like the value: a key is never pasted into the statement text.
const char kInsertOrReplace[] = "INSERT OR REPLACE INTO KEY_VALUE ( key, value ) VALUES ( ?, ? )";
const char kSelectValue[] = "SELECT value From KEY_VALUE WHERE key=?";
const char kSelectKeys[] = "SELECT key From KEY_VALUE";
const char kSelectValues[] = "SELECT value From KEY_VALUE";

const int kBusyTimeoutMs = 1000;

void LogSqliteError(const SQLiteCpp::Exception& e) {
  LOG(ERROR) << "error code=" << e.getErrorCode() << ", extended error code=" << e.getExtendedErrorCode()
             << ", reason=" << e.what();
}

// Copies by length, not up to a terminator, so zero bytes inside a value survive. NULL and
// zero-length values both come back as an empty string.
std::string ColumnBytes(const SQLiteCpp::Column& column) {
  const void* data = column.getBlob();
  const int size = column.getBytes();
  return data && size > 0 ? std::string(static_cast<const char*>(data), size) : std::string();
}

}  // namespace

Storage::Storage() = default;

Storage::~Storage() {
  Clear();
}

// May be called again to switch files. The error fields are cleared first, so the GetInit methods
// describe the latest attempt.
bool Storage::Init(const base::FilePath& file_path, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_path_ = file_path;
  initialized_ = false;
  opendb_error_code_ = 0;
  opendb_extended_error_code_ = 0;
  opendb_error_reason_.clear();

  try {
    // The old connection is let go before the new one opens. If the open then throws, the pointer
    // stays empty instead of still naming the previous file.
    user_defaults_db_.reset();
    user_defaults_db_ = std::make_shared<SQLiteCpp::Database>(
        file_path_.AsUTF8Unsafe(), SQLiteCpp::OPEN_READWRITE | SQLiteCpp::OPEN_CREATE, kBusyTimeoutMs, key);
    user_defaults_db_->exec(kCreateTable);
  } catch (const SQLiteCpp::Exception& e) {
    // A failed open leaves no connection; a failed CREATE keeps it, but the store stays closed.
    LogSqliteError(e);
    opendb_error_code_ = e.getErrorCode();
    opendb_extended_error_code_ = e.getExtendedErrorCode();
    opendb_error_reason_ = e.what();
    return false;
  }
  // Set last, once the table is known to exist, because the other methods use the connection and
  // the table on the strength of this flag alone.
  initialized_ = true;
  return true;
}

bool Storage::CanRun() const {
  if (!initialized_) {
    LOG(ERROR) << "error initialized_=" << (initialized_ ? "1" : "0");
    return false;
  }
  return true;
}

bool Storage::CanUseKey(const std::string& key) const {
  if (key.empty() || !initialized_) {
    LOG(ERROR) << "error key=" << key << ", initialized_=" << (initialized_ ? "1" : "0");
    return false;
  }
  return true;
}

// The caller holds the mutex, has checked the state and catches what SQLite throws. False means
// that there is no such row, and `value` is then untouched; a row holding NULL gives true and an
// empty string.
bool Storage::ReadValue(const std::string& key, std::string* value) {
  SQLiteCpp::Statement query(*user_defaults_db_, kSelectValue);
  query.bind(1, key);
  if (!query.executeStep())
    return false;
  *value = ColumnBytes(query.getColumn(0));
  return true;
}

// False also covers an unusable key and a failed query, not just a missing item.
bool Storage::HasItem(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  try {
    SQLiteCpp::Statement query(*user_defaults_db_, kCountKey);
    query.bind(1, key);
    int64_t count = 0;
    while (query.executeStep())
      count = query.getColumn(0).getInt64();
    return count > 0;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return false;
  }
}

bool Storage::RemoveItem(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  try {
    SQLiteCpp::Statement remove(*user_defaults_db_, kDeleteKey);
    remove.bind(1, key);
    // Deleting a key that is not stored is no error, so the method returns true for it too.
    remove.exec();
    return true;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return false;
  }
}

bool Storage::SetStringItem(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  return SetTextValue(key, value);
}

// Runs under the lock its callers hold. The mutex is not recursive, so the setters share this
// helper instead of calling SetStringItem, which would lock a second time.
bool Storage::SetTextValue(const std::string& key, const std::string& value) {
  try {
    SQLiteCpp::Statement insert(*user_defaults_db_, kInsertOrReplace);
    insert.bind(1, key);
    insert.bind(2, value);
    insert.exec();
    return true;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return false;
  }
}

// A missing item, a failure and a stored empty string all return an empty string; HasItem can tell
// the first from the last.
std::string Storage::GetStringItem(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return std::string();
  try {
    std::string value;
    ReadValue(key, &value);
    return value;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return std::string();
  }
}

bool Storage::SetByteItem(const std::string& key, const void* value, int size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  // A negative size, or bytes promised without a buffer, would make SQLite read past the caller's data.
  if (size < 0 || (size > 0 && !value)) {
    LOG(ERROR) << "error key=" << key << ", size=" << size;
    return false;
  }
  try {
    SQLiteCpp::Statement insert(*user_defaults_db_, kInsertOrReplace);
    insert.bind(1, key);
    static const char kEmpty = 0;
    insert.bind(2, size > 0 ? value : &kEmpty, size);  // an empty item is still a blob, not NULL
    insert.exec();
    return true;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return false;
  }
}

// On a hit the caller receives a new[] buffer and must release it with delete[], even when `size`
// is 0.
bool Storage::GetByteItem(const std::string& key, void** value, int& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  try {
    std::string bytes;
    // A missing key still returns true and leaves both outputs as they were passed in, so the
    // caller has to preset them to recognize this case.
    if (!ReadValue(key, &bytes))
      return true;
    char* buffer = new char[bytes.size()];
    memcpy(buffer, bytes.data(), bytes.size());
    *value = buffer;
    size = static_cast<int>(bytes.size());
    return true;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return false;
  }
}

bool Storage::SetIntItem(const std::string& key, int64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  // Numbers are kept as decimal text, so 42 is stored as "42" and GetStringItem can read it too.
  return SetTextValue(key, base::NumberToString(static_cast<long long>(value)));
}

// `default_val` stands in for a missing or empty item only. An unusable key or an SQLite error
// gives -1, which looks the same as a stored -1.
int64_t Storage::GetIntItem(const std::string& key, int64_t default_val) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return -1;
  try {
    std::string text;
    if (!ReadValue(key, &text) || text.empty())
      return default_val;
    // Best effort, as stored texts may not be clean numbers: the leading number, 0 when there is none.
    int64_t number = 0;
    // The return value is ignored on purpose: "12ab" is reported as a failed conversion but still
    // leaves 12 in `number`.
    base::StringToInt64(text, &number);
    return number;
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return -1;
  }
}

bool Storage::SetBoolItem(const std::string& key, bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  return SetTextValue(key, value ? "1" : "0");
}

bool Storage::GetBoolItem(const std::string& key, bool default_val) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanUseKey(key))
    return false;
  try {
    std::string text;
    if (!ReadValue(key, &text) || text.empty())
      return default_val;
    // Exactly "1" counts as true; other non-empty text, such as "true" or "2", reads as false. As
    // above, the default is not used for an unusable key or an error, which give false.
    return text == "1";
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
    return false;
  }
}

// If SQLite fails midway, the keys read so far are returned. The query has no ORDER BY, so callers
// must not rely on an order.
std::vector<std::string> Storage::GetKeys() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> keys;
  if (!CanRun())
    return keys;
  try {
    SQLiteCpp::Statement query(*user_defaults_db_, kSelectKeys);
    while (query.executeStep())
      keys.push_back(query.getColumn("key").getString());
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
  }
  return keys;
}

// Appends to `values` without emptying it first. Text items are included as their raw bytes, and
// without keys the entries cannot be matched to items.
void Storage::GetByteValues(std::vector<std::string>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!CanRun())
    return;
  try {
    SQLiteCpp::Statement query(*user_defaults_db_, kSelectValues);
    while (query.executeStep())
      values.push_back(ColumnBytes(query.getColumn(0)));
  } catch (const SQLiteCpp::Exception& e) {
    LogSqliteError(e);
  }
}

// Closes the connection and deletes no rows. Item methods are refused afterwards until Init
// succeeds again.
void Storage::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialized_) {
    user_defaults_db_.reset();
    initialized_ = false;
  }
}

// Takes the lock like the other getters, since Init rewrites these fields while holding it. The
// value is 0 after a successful Init.
int Storage::GetInitErrorCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opendb_error_code_;
}

int Storage::GetInitExtendedErrorCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opendb_extended_error_code_;
}

std::string Storage::GetInitErrorReason() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opendb_error_reason_;
}

GlobalStorage::~GlobalStorage() = default;

// The key comes from security_key, so the caller supplies just the path.
bool GlobalStorage::Init(const base::FilePath& path) {
  return Init(path, security_key::GlobalDBKey());
}

UserStorage::~UserStorage() = default;

bool UserStorage::Init(const base::FilePath& path, const std::string& key) {
  // The qualified name is needed: without it this method would call itself without end.
  return Storage::Init(path, key);
}

}  // namespace biz
