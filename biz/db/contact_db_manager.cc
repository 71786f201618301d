/*
 * Manages the life of the contact database: opening and closing it, preparing the full and light
 * profile tables, and handing out one shared table object. Initialize runs the steps in order and
 * stops at the first result other than 1, the value for success throughout. Both tables go through
 * CreateProfileTable, which extends an existing table or creates a new one. The table object is
 * shared between callers, so each access to its pointer here takes user_profile_db_mutex_.
 */
#include "biz/db/contact_db_manager.h"

#include "SQLiteCpp/SQLiteCpp.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "biz/db/db_sql_format.h"
#include "biz/db/user_profile_table.h"

namespace biz {

namespace {

using T = UserProfileTable;

const int32_t kContactReaderCount = 3;

}  // namespace

ContactDBManager::ContactDBManager() : DBManager(kContactReaderCount) {}

// Closing has to happen here, while the mutex and the table object still exist; the base
// destructor can no longer reach this class's override.
ContactDBManager::~ContactDBManager() {
  if (IsOpened())
    ContactDBManager::Close();
}

int64_t ContactDBManager::Open(const base::FilePath& db_file_path, const std::string& key, DBErrorResult& error) {
  // The open goes on and creates the file.
  if (!base::PathExists(db_file_path))
    LOG(ERROR) << "ContactDBManager path not exist, " << db_file_path.AsUTF8Unsafe();
  if (DBManager::Open(db_file_path, key, error) == 1) {
    LOG(INFO) << "open db mamanger, path=" << db_file_path.AsUTF8Unsafe();
    return 1;
  }
  // A failed open is undone in full, which also drops a table object handed out earlier.
  Close();
  LOG(ERROR) << "ContactDBManaget db open failed." << db_file_path.AsUTF8Unsafe();
  return -1;
}

void ContactDBManager::Close() {
  {
    // The lock covers only the table object and is released before the base closes, so
    // DBManager::Close does not run with it held.
    std::lock_guard<std::mutex> lock(user_profile_db_mutex_);
    if (user_profile_db_) {
      // Holders of other references keep a closed object that finds no manager.
      user_profile_db_->Close();
      user_profile_db_.reset();
    }
  }
  DBManager::Close();
}

int64_t ContactDBManager::Initialize(DBErrorResult& error) {
  int64_t result = CreateUserProfileDB(error);
  if (result != 1) {
    LOG(ERROR) << "open user profile db failed! reason=" << error.reason();
    return result;
  }
  result = CreateUserProfileDBLight(error);
  if (result != 1) {
    LOG(ERROR) << "open user profile db failed! reason=" << error.reason();
    return result;
  }
  {
    std::lock_guard<std::mutex> lock(user_profile_db_mutex_);
    // A table object requested before the open is switched on here; if there is none,
    // user_profile_db() creates it on demand.
    if (user_profile_db_)
      user_profile_db_->Open();
  }
  result = UpgradeDB(error);
  if (result != 1)
    LOG(ERROR) << "upgrade db failed! reason=" << error.reason();
  return result;
}

UserProfileDBPtr ContactDBManager::user_profile_db() {
  // Test and creation share one lock, so two threads cannot end up with two table objects.
  std::lock_guard<std::mutex> lock(user_profile_db_mutex_);
  if (!user_profile_db_)
    user_profile_db_ = std::make_shared<UserProfileDB>(SharedPtr());
  return user_profile_db_;
}

bool ContactDBManager::IsWriterReady() const {
  return IsOpened() && writer();
}

int64_t ContactDBManager::CreateProfileTable(const char* table_name, const char* failure_text, DBErrorResult& error) {
  // Without a ready writer nothing is created, yet the result is 1 and Initialize carries on.
  if (!IsWriterReady())
    return 1;
  // An existing table is only ever extended at its end, never re-created, and its indexes are left alone.
  if (UpgradeTable(table_name, T::columns))
    return 1;
  DBPtr db = writer();
  try {
    // Leaving the block without commit rolls back, so a failed index also undoes the new table.
    // Otherwise the next call would find the table, take the upgrade path and skip the indexes.
    SQLiteCpp::Transaction transaction(*db);
    db->exec(DBSQLFormat::BuildCreateTableSql(table_name, T::columns, false));
    // Index names are database-wide: on the light table these find the full table's names taken.
    for (const TableIndex& index : T::indexs)
      db->exec(DBSQLFormat::BuildCreateIndexSql(table_name, index));
    transaction.commit();
  } catch (const SQLiteCpp::Exception& e) {
    error.SetResult(e.getErrorCode(), e.what(), e.getExtendedErrorCode());
    LOG(ERROR) << failure_text << error.Description();
    return -1;
  }
  return 1;
}

int64_t ContactDBManager::CreateUserProfileDB(DBErrorResult& error) {
  return CreateProfileTable(T::TABLE_NAME, "CreateUserProfileDB failed.", error);
}

int64_t ContactDBManager::CreateUserProfileDBLight(DBErrorResult& error) {
  return CreateProfileTable(T::TABLE_LIGHT_NAME, "CreateUserProfileDBLight failed.", error);
}

int64_t ContactDBManager::UpgradeDB(DBErrorResult& error) {
  return 1;
}

int64_t ContactDBManager::MergeProfileDB(DBErrorResult& error) {
  LOG(INFO) << "ContactDBManager::MergeProfileDBData begin";
  if (!IsWriterReady())
    return 1;
  std::string names;
  // The same list names the target and the source columns, so values line up by position; both
  // tables need every column in it.
  for (const TableColumn& column : T::columns)
    names += (names.empty() ? "" : " , ") + column.name();
  try {
    writer()->exec("insert into tbuser_profile_v2(" + names + ") select " + names + " from tbuser_profile");
  } catch (const SQLiteCpp::Exception& e) {
    error.SetResult(e.getErrorCode(), e.what(), e.getExtendedErrorCode());
    LOG(ERROR) << "MergeProfileDB failed." << error.Description();
  }
  return 1;
}

int64_t ContactDBManager::CorrectProfileDB(DBErrorResult& error) {
  if (!IsWriterReady())
    return 1;
  DBPtr db = writer();
  // The loop works on a copy, so the shared index list keeps its names and a second call does not
  // add the suffix twice. Index "idx" on table "t" becomes "idx_t".
  for (TableIndex index : T::indexs) {
    index.set_index_name(index.index_name() + "_" + T::TABLE_NAME);
    db->exec(DBSQLFormat::BuildCreateIndexSql(T::TABLE_NAME, index));
  }
  return 1;
}

int64_t ContactDBManager::ClearProfileDB(DBErrorResult& error) {
  if (IsWriterReady())
    writer()->exec(DBSQLFormat::BuildClearTableSql(T::TABLE_NAME));
  return 1;
}

}  // namespace biz
