/*
 * Holds what the client knows about a person: the profile with its plain fields, the organisation
 * and settings objects it points to, and a small companion that it owns. Setters store what they
 * are given without checking it, and getters for strings, lists and pointers return references
 * into the object. Copying a profile duplicates the plain fields and the companion, while
 * organisations and settings stay shared between the copies. The JSON methods export a chosen part
 * of the fields, some under names that differ from their accessors.
 */
#ifndef BIZ_CONTACT_USER_PROFILE_H_
#define BIZ_CONTACT_USER_PROFILE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/auth_org.h"
#include "biz/contact/base_object.h"
#include "biz/contact/user_profile_settings.h"

namespace base {
// Declared only, so this header does not pull in base/values.h; code that receives and destroys
// the dictionary needs that include itself.
class DictionaryValue;
}

namespace biz {

using UserId = int64_t;

// The companion of a profile: the person's cellphone short number.
class UserProfileExtend : public BaseObject {
 public:
  // Returns a reference to the member: it shows later changes and must not outlive the object.
  const std::string& short_number() const { return short_number_; }
  void set_short_number(const std::string& value) { short_number_ = value; }

  // {"shortNumber": text}
  std::unique_ptr<base::DictionaryValue> ToJsonValue() const;
  std::string ToJson() const;

 private:
  std::string short_number_;
};

// The alias record the page interface hands out for a person.
class UserAlias : public BaseObject {
 public:
  // Starts at 0, unlike the profile's uid, which starts at -1.
  int64_t openId() const { return openId_; }
  void set_openId(int64_t value) { openId_ = value; }
  const std::string& alias() const { return alias_; }
  void set_alias(const std::string& value) { alias_ = value; }
  const std::string& pinyin() const { return pinyin_; }
  void set_pinyin(const std::string& value) { pinyin_ = value; }
  const std::string& audio() const { return audio_; }
  void set_audio(const std::string& value) { audio_ = value; }
  // A map of strings here, while the profile's extension is a single text.
  const std::map<std::string, std::string>& extension() const { return extension_; }
  void set_extension(const std::map<std::string, std::string>& value) { extension_ = value; }

 private:
  int64_t openId_ = 0;
  std::string alias_;
  std::string pinyin_;
  std::string audio_;
  std::map<std::string, std::string> extension_;
};

// A person's profile, shared across the client by pointer. A plain value holder without a lock.
class UserProfile : public BaseObject {
 public:
  // -1 until an id is set; JSON then carries "-1.0" instead of leaving the member out.
  int64_t uid() const { return uid_; }
  void set_uid(int64_t value) { uid_ = value; }
  const std::string& nick() const { return nick_; }
  void set_nick(const std::string& value) { nick_ = value; }
  const std::string& nick_pinyin() const { return nickPinyin_; }
  void set_nick_pinyin(const std::string& value) { nickPinyin_ = value; }
  const std::string& gender() const { return gender_; }
  void set_gender(const std::string& value) { gender_ = value; }
  const std::string& avatar_media_id() const { return avatarMediaId_; }
  // A new media id makes any URL made from the old one stale.
  void set_avatar_media_id(const std::string& value);
  const std::string& avatar_url() const { return avatarUrl_; }
  // -1 until set, and in neither JSON form.
  int64_t dob() const { return dob_; }
  void set_dob(int64_t value) { dob_ = value; }
  const std::string& city() const { return city_; }
  void set_city(const std::string& value) { city_ = value; }
  const std::string& state_code() const { return stateCode_; }
  void set_state_code(const std::string& value) { stateCode_ = value; }
  const std::string& mobile() const { return mobile_; }
  void set_mobile(const std::string& value) { mobile_ = value; }
  bool is_active() const { return isActive_; }
  void set_is_active(bool value) { isActive_ = value; }
  // Kept in `ver_` and written as "ver", so a search for "tag" in the JSON finds nothing.
  int32_t tag() const { return ver_; }
  void set_tag(int32_t value) { ver_ = value; }
  const std::string& alias() const { return alias_; }
  void set_alias(const std::string& value) { alias_ = value; }
  const std::string& alias_pinyin() const { return alias_pinyin_; }
  void set_alias_pinyin(const std::string& value) { alias_pinyin_ = value; }
  // Neither JSON form writes the labels.
  const std::vector<std::string>& labels() const { return labels_; }
  void set_labels(const std::vector<std::string>& value) { labels_ = value; }
  // The JSON member is "isDataComplete", without the final d.
  bool is_data_completed() const { return isDataComplete_; }
  void set_is_data_completed(bool value) { isDataComplete_ = value; }
  // Kept in memory only; no JSON form carries it.
  bool is_org_user() const { return isOrgUser_; }
  void set_is_org_user(bool value) { isOrgUser_ = value; }
  const std::string& real_name() const { return name_; }
  void set_real_name(const std::string& value) { name_ = value; }
  // The getter is `user_type` but the setter is `set_type`; both use the field written as "type".
  int32_t user_type() const { return type_; }
  void set_type(int32_t value) { type_ = value; }
  // Stored as it comes and never parsed here. A text such as {"employeeCode":"E1"} ends up in the
  // JSON as an escaped string.
  const std::string& extension() const { return extension_; }
  void set_extension(const std::string& value) { extension_ = value; }
  const std::string& nick_alpha() const { return nick_alpha_; }
  void set_nick_alpha(const std::string& value) { nick_alpha_ = value; }
  const std::string& vonmir_id() const { return vonmirId_; }
  void set_vonmir_id(const std::string& value) { vonmirId_ = value; }
  const std::string& email() const { return email_; }
  void set_email(const std::string& value) { email_ = value; }
  // The vector is copied on setting, but its pointers still lead to the same organisation objects.
  const std::vector<AuthOrgPtr>& auth_orgs() const { return authOrgs_; }
  void set_auth_orgs(const std::vector<AuthOrgPtr>& value) { authOrgs_ = value; }
  // -1 until set. Written as a real number like the ids, for example "1700000000000.0".
  int64_t active_time() const { return activeTime_; }
  void set_active_time(int64_t value) { activeTime_ = value; }
  int32_t status() const { return status_; }
  void set_status(int32_t value) { status_ = value; }
  const std::string& org_email() const { return orgEmail_; }
  void set_org_email(const std::string& value) { orgEmail_ = value; }
  // May be null. The object is shared, so a change made through this pointer shows in each profile
  // that holds it.
  const AuthOrgPtr& org_info() const { return orgInfo_; }
  void set_org_info(const AuthOrgPtr& value) { orgInfo_ = value; }
  // An empty list is still written, as "[]".
  const std::vector<int64_t>& orgId_list() const { return orgIdList_; }
  void set_orgId_list(const std::vector<int64_t>& value) { orgIdList_ = value; }
  // Null until set, which is not the same as settings at their defaults: null leaves the member
  // out, a new settings object writes both flags as true.
  const UserProfileSettingsPtr& settings() const { return settings_; }
  void set_settings(const UserProfileSettingsPtr& value) { settings_ = value; }
  // Independent of `org_info`: setting one does not update the other, and this text is not written
  // to JSON.
  const std::string& org_Info_str() const { return org_Info_str_; }
  void set_org_Info_str(const std::string& value) { org_Info_str_ = value; }
  // May be null, and separate from `org_info`; either can be set without the other.
  const AuthOrgPtr& businessCardOrgInfo() const { return businessCardOrgInfo_; }
  void set_businessCardOrgInfo(const AuthOrgPtr& value) { businessCardOrgInfo_ = value; }
  // Neither the domain code nor the domain tag below is part of the JSON.
  const std::string& domainCode() const { return domainCode_; }
  void set_domainCode(const std::string& value) { domainCode_ = value; }
  const std::string& domainTag() const { return domainTag_; }
  void set_domainTag(const std::string& value) { domainTag_ = value; }
  // Owned by the profile and copied with it.
  UserProfileExtend* extend() const { return ptr_entend_.get(); }

  // The members the profile shares with pages: ids and times as real numbers ("-1.0"), "extension" as its
  // text, "orgInfo", "settings" and "businessCardOrgInfo" only when set. Names, mobile, organisations and the
  // organisation line are not written.
  std::unique_ptr<base::DictionaryValue> ToJsonValue() const;
  // The same object as compact text; 64-bit ids keep every digit (no detour through a double).
  std::string ToJson() const;

 private:
  // -1 marks a number that has not been set; the numeric fields of this class all start that way.
  int64_t uid_ = -1;
  std::string nick_;
  std::string nickPinyin_;
  std::string gender_;
  std::string avatarMediaId_;
  std::string avatarUrl_;
  int64_t dob_ = -1;
  std::string city_;
  std::string stateCode_;
  std::string mobile_;
  bool isActive_ = false;
  int32_t ver_ = -1;
  std::string alias_;
  std::string alias_pinyin_;
  std::vector<std::string> labels_;
  bool isDataComplete_ = false;
  bool isOrgUser_ = false;
  std::string name_;
  int32_t type_ = -1;
  std::string extension_;
  std::string nick_alpha_;
  std::string vonmirId_;
  std::string email_;
  std::vector<AuthOrgPtr> authOrgs_;
  int64_t activeTime_ = -1;
  int32_t status_ = -1;
  std::string orgEmail_;
  // A copied profile gets the pointer, not a new organisation; only the companion at the end is
  // duplicated.
  AuthOrgPtr orgInfo_;
  std::vector<int64_t> orgIdList_;
  UserProfileSettingsPtr settings_;
  std::string org_Info_str_;
  AuthOrgPtr businessCardOrgInfo_;
  std::string domainCode_;
  std::string domainTag_;
  // An owning pointer that copies its object when the profile is copied.
  class OwnedExtend {
   public:
    // Allocated at once, so `extend()` on a new profile gives a usable object and callers need no
    // null test.
    OwnedExtend() : extend_(std::make_unique<UserProfileExtend>()) {}
    // Declaring the copy operations leaves this class without a move. Moving a profile therefore
    // copies the companion, and the source keeps its own instead of a null pointer.
    OwnedExtend(const OwnedExtend& other) : extend_(std::make_unique<UserProfileExtend>(*other.extend_)) {}
    // Assigns into the existing object rather than replacing it, so a pointer obtained from
    // `extend()` earlier stays valid after the profile is assigned to.
    OwnedExtend& operator=(const OwnedExtend& other) {
      *extend_ = *other.extend_;
      return *this;
    }
    UserProfileExtend* get() const { return extend_.get(); }

   private:
    std::unique_ptr<UserProfileExtend> extend_;
  };
  // Thanks to this member the profile needs no copy constructor of its own; a bare unique_ptr here
  // would make profiles impossible to copy.
  OwnedExtend ptr_entend_;
};

using UserProfilePtr = std::shared_ptr<UserProfile>;

}  // namespace biz

#endif  // BIZ_CONTACT_USER_PROFILE_H_
