#ifndef BIZ_DB_CONTACT_DB_MANAGER_H_
#define BIZ_DB_CONTACT_DB_MANAGER_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "biz/db/db_manager.h"
#include "biz/db/user_profile_db.h"
#include "utility/singleton.h"

namespace biz {

// The signed-in user's contact database (the file "contact"): three readers, the user-profile tables
// created or brought up to the current column list at open, and the one user-profile table object.
class ContactDBManager : public DBManager, public utility::SingletonPtr<ContactDBManager> {
 public:
  ContactDBManager();
  ~ContactDBManager() override;

  int64_t Open(const base::FilePath& db_file_path, const std::string& key, DBErrorResult& error) override;
  void Close() override;
  int64_t Initialize(DBErrorResult& error) override;

  // Created on first use, also before Open; Close drops it and the next call makes a fresh one.
  UserProfileDBPtr user_profile_db();

 protected:
  int64_t CreateUserProfileDB(DBErrorResult& error);
  int64_t CreateUserProfileDBLight(DBErrorResult& error);
  int64_t UpgradeDB(DBErrorResult& error);
  // Copies the rows of the older table tbuser_profile; reports a failure in `error` and still gives 1.
  int64_t MergeProfileDB(DBErrorResult& error);
  // Adds indexes named after the full table; a database failure is thrown to the caller.
  int64_t CorrectProfileDB(DBErrorResult& error);
  // Empties the full table; a database failure is thrown to the caller.
  int64_t ClearProfileDB(DBErrorResult& error);

 private:
  // Opened, with a writer.
  bool IsWriterReady() const;
  int64_t CreateProfileTable(const char* table_name, const char* failure_text, DBErrorResult& error);

  std::mutex user_profile_db_mutex_;
  UserProfileDBPtr user_profile_db_;
};

}  // namespace biz

#endif  // BIZ_DB_CONTACT_DB_MANAGER_H_
