#ifndef BIZ_CONTACT_USER_PROFILE_SETTINGS_H_
#define BIZ_CONTACT_USER_PROFILE_SETTINGS_H_

#include <memory>
#include <string>

#include "biz/contact/base_object.h"

namespace base {
class DictionaryValue;
}

namespace biz {

// A person's profile settings; both flags start true.
class UserProfileSettings : public BaseObject {
 public:
  bool show_org_to_all() const { return showOrgToAll_; }
  void set_show_org_to_all(bool value) { showOrgToAll_ = value; }
  bool tag_title_on() const { return tagTitleOn_; }
  void set_tag_title_on(bool value) { tagTitleOn_ = value; }

  // {"showOrgToAll": bool, "tagTitleOn": bool}
  std::unique_ptr<base::DictionaryValue> ToJsonValue() const;
  // Sets each flag whose member is a boolean; any other text leaves the record unchanged.
  void FromJsonString(const std::string& json);

 private:
  bool showOrgToAll_ = true;
  bool tagTitleOn_ = true;
};

using UserProfileSettingsPtr = std::shared_ptr<UserProfileSettings>;

}  // namespace biz

#endif  // BIZ_CONTACT_USER_PROFILE_SETTINGS_H_
