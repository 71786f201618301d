// The last signed-in user, as the login window offers it again and automatic login uses it, and the last
// login form.
#ifndef BIZ_LOGIN_LAST_USER_H_
#define BIZ_LOGIN_LAST_USER_H_

#include <cstdint>
#include <string>

#include "base/time/time.h"

namespace biz {

// A plain record without a lock or any checks. The string getters return references into the
// object, so code that shares one record between threads must keep reads and writes apart itself,
// and must copy a string it needs after the next set call.
class LastUser {
 public:
  // Marks a number that was not set. Zero could not do this for the login type, where 0 means
  // sign-in by account name.
  static constexpr int64_t kInvalidValue = -1;

  int64_t tenant_id() const { return tenant_id_; }
  void set_tenant_id(int64_t value) { tenant_id_ = value; }
  int64_t user_id() const { return user_id_; }
  void set_user_id(int64_t value) { user_id_ = value; }
  // 0: signed in by account name (account()), 1: by mobile number (mobile_number()).
  int32_t login_type() const { return type_; }
  // The value is not checked, and the matching text is set separately: type 1 needs
  // set_mobile_number() too.
  void set_login_type(int32_t type) { type_ = type; }
  const std::string& account() const { return account_; }
  void set_account(const std::string& value) { account_ = value; }
  const std::string& mobile_number() const { return mobile_number_; }
  void set_mobile_number(const std::string& value) { mobile_number_ = value; }
  const std::string& nick() const { return nick_; }
  void set_nick(const std::string& value) { nick_ = value; }
  bool auto_login() const { return auto_login_; }
  // Changes the flag alone. Turning it off leaves both tokens in the record, so the code that
  // saves it has to clear them as well.
  void set_auto_login(bool value) { auto_login_ = value; }
  const std::string& avator_media_id() const { return avator_media_id_; }
  void set_avator_media_id(const std::string& value) { avator_media_id_ = value; }
  const std::string& employee_code() const { return employee_code_; }
  void set_employee_code(const std::string& value) { employee_code_ = value; }
  base::Time last_time() const { return last_time_; }
  void set_last_time(base::Time value) { last_time_ = value; }
  const std::string& access_token() const { return access_token_; }
  void set_access_token(const std::string& value) { access_token_ = value; }
  int64_t expired_time() const { return expired_time_; }
  // Kept as given; nothing here compares it with the clock or with last_time().
  void set_expired_time(int64_t value) { expired_time_ = value; }
  const std::string& refresh_token() const { return refresh_token_; }
  void set_refresh_token(const std::string& value) { refresh_token_ = value; }
  // Held in memory only.
  int64_t org_id() const { return org_id_; }
  void set_org_id(int64_t value) { org_id_ = value; }
  const std::string& domain_login_name() const { return domain_login_name_; }
  void set_domain_login_name(const std::string& value) { domain_login_name_ = value; }
  int64_t realm_flag_orgid() const { return realm_flag_orgid_; }
  void set_realm_flag_orgid(int64_t value) { realm_flag_orgid_ = value; }

 private:
  int64_t tenant_id_ = kInvalidValue;
  int64_t user_id_ = kInvalidValue;
  // Starts at -1, so a fresh record matches neither login type 0 nor 1.
  int32_t type_ = kInvalidValue;
  std::string account_;
  std::string mobile_number_;
  std::string nick_;
  bool auto_login_ = false;
  std::string avator_media_id_;
  std::string employee_code_;
  base::Time last_time_;
  std::string access_token_;
  int64_t expired_time_ = kInvalidValue;
  std::string refresh_token_;
  int64_t org_id_ = kInvalidValue;
  std::string domain_login_name_;
  int64_t realm_flag_orgid_ = kInvalidValue;
};

// Unlike LastUser, the login type starts at 0 here, so an untouched form reads as sign-in by
// account name with an empty account.
struct LastLoginConfigData {
  int32_t login_type = 0;
  std::string account;
  std::string mobile_number;
  bool auto_login = false;
};

// Holds what was entered and chosen, without ids or tokens, so this record alone cannot sign a
// user in.
class LastLoginConfig {
 public:
  int32_t login_type() const { return login_config_.login_type; }
  void set_login_type(int32_t value) { login_config_.login_type = value; }
  const std::string& account() const { return login_config_.account; }
  void set_account(const std::string& value) { login_config_.account = value; }
  const std::string& mobile_number() const { return login_config_.mobile_number; }
  void set_mobile_number(const std::string& value) { login_config_.mobile_number = value; }
  bool auto_login() const { return login_config_.auto_login; }
  void set_auto_login(bool value) { login_config_.auto_login = value; }

 private:
  LastLoginConfigData login_config_;
};

}  // namespace biz

#endif  // BIZ_LOGIN_LAST_USER_H_
