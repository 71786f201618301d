#ifndef BIZ_DB_KEY_VALUE_STORE_H_
#define BIZ_DB_KEY_VALUE_STORE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SQLiteCpp/Database.h"
#include "base/files/file_path.h"
#include "utility/singleton.h"

namespace biz {

// Small named settings and records in the table KEY_VALUE of an encrypted database of their own.
// Synchronous: every public operation runs on the caller's thread under the store's lock, on one
// read-write connection. Values are stored as text, byte items as blobs; the key and every value
// are bound as statement parameters.
class Storage {
 public:
  Storage();
  virtual ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Opens (or creates) the file under the key and creates the table. A second Init replaces the
  // connection. On failure the store is closed and GetInitError*() tell why (26: the key does not fit).
  virtual bool Init(const base::FilePath& file_path, const std::string& key);

  bool HasItem(const std::string& key);
  // True also when there was no such item.
  bool RemoveItem(const std::string& key);

  bool SetStringItem(const std::string& key, const std::string& value);
  // An empty text when absent or on failure.
  std::string GetStringItem(const std::string& key);

  bool SetByteItem(const std::string& key, const void* value, int size);
  // On a row: `size` and a new buffer in `*value`, which the caller frees with delete[]. No row leaves
  // both untouched and still returns true.
  bool GetByteItem(const std::string& key, void** value, int& size);

  bool SetIntItem(const std::string& key, int64_t value);
  // `default_val` when absent; -1 on failure; otherwise the leading number of the text (0 if none).
  int64_t GetIntItem(const std::string& key, int64_t default_val);

  bool SetBoolItem(const std::string& key, bool value);
  // `default_val` when absent; false on failure; otherwise true exactly for the text "1".
  bool GetBoolItem(const std::string& key, bool default_val);

  std::vector<std::string> GetKeys();
  // Appends every row's value, as bytes.
  void GetByteValues(std::vector<std::string>& values);

  // Closes the connection; the rows stay in the file.
  void Clear();

  int GetInitErrorCode();
  int GetInitExtendedErrorCode();
  std::string GetInitErrorReason();

 private:
  // The caller holds mutex_. Logs and answers false when the item operation cannot run.
  bool CanUseKey(const std::string& key) const;
  bool CanRun() const;

  // Binds the key and the value as text; for SetIntItem and SetBoolItem.
  bool SetTextValue(const std::string& key, const std::string& value);

  // The value of the row as bytes; false when there is no row. Throws what SQLite throws.
  bool ReadValue(const std::string& key, std::string* value);

  base::FilePath file_path_;
  bool initialized_ = false;
  std::mutex mutex_;
  std::shared_ptr<SQLiteCpp::Database> user_defaults_db_;
  int opendb_error_code_ = 0;
  int opendb_extended_error_code_ = 0;
  std::string opendb_error_reason_;
};

// The store of the installation: "GlobalStorage" in the application data directory, under the global
// database key. Holds what is needed before anyone signs in ("auto_start", the last user).
class GlobalStorage : public Storage, public utility::Singleton<GlobalStorage> {
 public:
  ~GlobalStorage() override;
  using Storage::Init;
  bool Init(const base::FilePath& path);
};

// The store of the signed-in user: "UserStorage" in the user's database directory, under the user's key.
class UserStorage : public Storage, public utility::Singleton<UserStorage> {
 public:
  ~UserStorage() override;
  bool Init(const base::FilePath& path, const std::string& key) override;
};

}  // namespace biz

#endif  // BIZ_DB_KEY_VALUE_STORE_H_
