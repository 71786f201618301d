#ifndef BIZ_DB_USER_PROFILE_DB_H_
#define BIZ_DB_USER_PROFILE_DB_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/user_profile.h"
#include "biz/db/base_db.h"
#include "biz/db/content_values.h"
#include "biz/db/db_error_result.h"

namespace biz {

// The table object over the full and the light user-profile tables of the contact database.
// Reads run at once on a reader and return the manager's result; writes are posted to the writer and
// report through their callbacks (-1 from a write means it was not posted and onFailure has been called).
class UserProfileDB : public BaseDB {
 public:
  using SuccessCallback = std::function<void()>;
  using FailureCallback = std::function<void(const DBErrorResult&)>;

  // The most ids bound in one statement of an id-list or e-mail-list read.
  static const int64_t QUERY_MAX_ROW = 100;
  static const int64_t kWriteTimeoutMilliseconds = 30000;

  explicit UserProfileDB(std::shared_ptr<DBManager> db_manager);
  ~UserProfileDB() override;

  // Reads. A single-row read leaves `contact` as passed when no row matches; list reads append.
  int64_t QueryUser(UserId open_id, UserProfilePtr& contact, DBErrorResult& error);
  int64_t QueryUserLight(UserId open_id, UserProfilePtr& contact, DBErrorResult& error);
  int64_t QueryUser(const std::string& email, UserProfilePtr& contact, DBErrorResult& error);
  int64_t QueryUserByMobile(const std::string& mobile, UserProfilePtr& contact, DBErrorResult& error);
  int64_t QueryUser(const std::vector<int64_t>& user_ids, std::list<UserProfilePtr>& contacts, DBErrorResult& error);
  int64_t QueryUserLight(const std::vector<int64_t>& user_ids, std::list<UserProfilePtr>& contacts,
                         DBErrorResult& error);
  int64_t QueryUser(const std::vector<std::string>& user_emails, std::list<UserProfilePtr>& contacts,
                    DBErrorResult& error);
  // The first profile, by nickAlpha then nickPinyin, among `user_ids` whose nick or nick pinyin contains
  // `nick_keyword` (taken literally: % and _ match only themselves).
  int64_t QueryUser(const std::vector<int64_t>& user_ids, const std::string& nick_keyword,
                    std::list<UserProfilePtr>& contacts, DBErrorResult& error);
  int64_t ListUser(std::list<UserProfilePtr>& user_list, std::list<UserProfilePtr>& user_light_list,
                   DBErrorResult& error);

  // Writes: a merge replaces the whole row of the profile's uid.
  int64_t MergeUser(const UserProfilePtr& contact, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  // One transaction: either every profile of the list is stored or none.
  int64_t BulkMergeUser(const std::list<UserProfilePtr>& contacts, const SuccessCallback& onSuccess,
                        const FailureCallback& onFailure);
  int64_t BulkMergeUserLight(const std::list<UserProfilePtr>& contacts, const SuccessCallback& onSuccess,
                             const FailureCallback& onFailure);
  int64_t UpdateUser(UserId open_id, const ContentValues& content, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure);
  int64_t DeleteUser(UserId open_id, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  int64_t DeleteUser(const std::string& email, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  int64_t DeleteAllUser(const SuccessCallback& onSuccess, const FailureCallback& onFailure);

  // How long a write may wait for the writer before it is reported as timed out.
  void set_write_timeout_milliseconds(int64_t timeout) { write_timeout_milliseconds_ = timeout; }

 protected:
  UserProfilePtr BuildUserProfile(SQLiteCpp::Statement& statement);
  void JsonToLabels(const std::string& json, std::vector<std::string>& labels);
  void JsonToAuthOrg(const std::string& json, std::vector<AuthOrgPtr>& labels);
  void JsonToIdList(const std::string& json, std::vector<int64_t>& vecId);

  // Binds parameters 1 to 33 in the column order of the profile tables.
  void BindConatct(SQLiteCpp::Statement& statement, const UserProfilePtr& contact);
  std::string JsonFromLabels(const std::vector<std::string>& labels);
  std::string JsonFromAuthOrg(const std::vector<AuthOrgPtr>& labels);
  std::string JsonFromOrgInfo(const AuthOrgPtr& orgInfo);
  std::string JsonFromIdList(const std::vector<int64_t>& vecId);
  std::string JsonFromSettings(const UserProfileSettingsPtr& settings);

 private:
  using Binder = std::function<void(SQLiteCpp::Statement&)>;
  using RowSink = std::function<void(const UserProfilePtr&)>;
  using Work = std::function<void(UserProfileDB& self, SQLiteCpp::Database&)>;
  // Fills the failure log text and the notification details from the failure's description.
  using FailureReport =
      std::function<void(const std::string& desc, std::string& log_text, std::map<std::string, std::string>& details)>;

  // Runs `job` on a reader; -1 without a manager.
  int64_t RunQuery(const std::function<void(SQLiteCpp::Database&)>& job, DBErrorResult& error);
  // One row where `column` equals the bound value; `contact` is left as passed when none matches.
  int64_t QueryOne(const std::string& table, const char* column, const Binder& bind, UserProfilePtr& contact,
                   DBErrorResult& error);
  // One select over all columns; false after a database failure, which it has reported into `error`.
  bool SelectRows(SQLiteCpp::Database& db, const std::string& table, const std::string& where,
                  const std::string& order_by, const std::string& limit, const Binder& bind, const RowSink& sink,
                  DBErrorResult& error);
  // Reads by a list of keys, QUERY_MAX_ROW per statement.
  template <typename Key>
  int64_t QueryInBatches(const std::string& table, const char* column, const std::vector<Key>& keys,
                         const char* empty_reason, std::list<UserProfilePtr>& contacts, DBErrorResult& error);
  int64_t RejectInput(const char* check_text, const char* reason, const FailureCallback& onFailure);
  int64_t PostWrite(const Work& work, const FailureReport& report, int32_t ops_type, const std::string& table,
                    const std::string& timeout_text, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure);
  int64_t BulkMerge(const char* table, const char* check_text, const char* timeout_text,
                    const std::list<UserProfilePtr>& contacts, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure);

  std::atomic<int64_t> write_timeout_milliseconds_{kWriteTimeoutMilliseconds};
};

using UserProfileDBPtr = std::shared_ptr<UserProfileDB>;

}  // namespace biz

#endif  // BIZ_DB_USER_PROFILE_DB_H_
