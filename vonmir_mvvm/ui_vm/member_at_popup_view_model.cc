/*
 * A listing takes two service calls in a row: the group's members first, then the light profiles
 * of the ids that SelectMemberAtIds keeps. BuildMemberAtRows joins ids and profiles into rows and
 * filters them with MatchKeyword. The keyword, the permission and the request number are captured
 * by value along the way, so a later listing cannot change an earlier one. The finished rows go to
 * the UI thread, where the number decides whether they are still wanted.
 */
#include "vonmir_mvvm/ui_vm/member_at_popup_view_model.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "davidi/davidi.h"
#include "utility/pinyin.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {

namespace {

// A listing asks for one page starting at offset 0, so this is also the largest number of members
// it requests.
constexpr int64_t kMemberPageSize = 1000;

// Length of the UTF-8 sequence a lead byte starts; a stray byte counts as one.
size_t Utf8Length(unsigned char lead) {
  // The limits must be tested from the highest down, because a byte of 0xF0 or more would pass the
  // lower tests too. 0xE4 gives 3, 0xC3 gives 2, and ASCII or a continuation byte such as 0x80
  // gives 1.
  if (lead >= 0xF0)
    return 4;
  if (lead >= 0xE0)
    return 3;
  if (lead >= 0xC0)
    return 2;
  return 1;
}

// Only A to Z change; the bytes of multi-byte UTF-8 characters stay as they are, whatever the
// locale.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool ReadArgs(const VariantPtr& vt, std::string* cid, std::string* keyword, bool* at_all_permission) {
  if (!vt || !vt->isMap() || !vt->has("cid") || !vt->has("keyword") || !vt->has("at_all_permission"))
    return false;
  const Variant& c = vt->at("cid");
  const Variant& k = vt->at("keyword");
  const Variant& p = vt->at("at_all_permission");
  // The outputs are written only after all three kinds have been checked, so a refusal leaves them
  // untouched.
  if (!c.isString() || !k.isString() || !p.isBool())
    return false;
  *cid = c.asConstString();
  *keyword = k.asConstString();
  *at_all_permission = p.asBool();
  return true;
}

}  // namespace

bool MatchKeyword(const std::string& str, const std::string& keyword) {
  // An empty keyword is found at position 0, so it matches any text here.
  if (str.find(keyword) != std::string::npos)
    return true;
  // If a first character reads "zhang" and the ASCII letters "San" after it have no reading, full
  // becomes "zhangSan" and initials "zSan". The keyword "ZhangS" is then folded to "zhangs" and
  // found in the folded full text.
  std::string full;
  std::string initials;
  for (size_t i = 0; i < str.size();) {
    // The length is cut to the bytes that remain, so a sequence broken off at the end is not read
    // past it. It is at least 1, which keeps the loop moving.
    const size_t length = std::min(Utf8Length(static_cast<unsigned char>(str[i])), str.size() - i);
    const std::string character = str.substr(i, length);
    const std::string pinyin = utility::pinyin::chineseToPinyin(character);
    if (pinyin.empty()) {
      full += character;
      initials += character;
    } else {
      full += pinyin;
      initials += pinyin[0];
    }
    i += length;
  }
  const std::string folded = AsciiLower(keyword);
  return AsciiLower(full).find(folded) != std::string::npos || initials.find(folded) != std::string::npos;
}

MemberAtIds SelectMemberAtIds(const std::vector<ostrel::yorb::OVXGroupMember>& members, int64_t own_id,
                              bool at_all_permission) {
  MemberAtIds ids;
  ids.can_at_all = at_all_permission;
  for (const auto& member : members) {
    int64_t uid = 0;
    page_args::IntFromText(member.uid.uid, &uid);
    // With own id 7 as owner and the members 7, 9 and 11, the ids become {9, 11} and can_at_all
    // turns true even without the group's permission. Where the group permits it, the role makes
    // no difference.
    if (uid != 0 && uid != own_id) {
      ids.uids.push_back(uid);
      continue;
    }
    ids.can_at_all = at_all_permission || member.role == ostrel::yorb::GROUP_MEMBER_ROLE_OWNER ||
                     member.role == ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN;
  }
  return ids;
}

Variant::Array BuildMemberAtRows(const std::string& keyword, bool can_at_all, const std::string& at_all_name,
                                 const std::vector<int64_t>& uids,
                                 const std::list<std::shared_ptr<biz::UserProfile>>& profiles) {
  Variant::Array rows;
  if (keyword.empty()) {
    Variant all{Variant::Map()};
    all["uid"] = Variant(static_cast<long>(kAtAllUid));
    all["name"] = Variant(at_all_name);
    // The row is listed even when mentioning everyone is not allowed; "enable" and the avatar
    // marker then show it as disabled.
    all["avatar_media_id"] = Variant(can_at_all ? "#atall_enable" : "#atall_disable");
    all["enable"] = Variant(can_at_all);
    rows.push_back(all);
  }
  // Profiles are looked up by id, so their order and any gaps among them do not matter: the rows
  // follow the order of uids. Null entries are passed over.
  std::map<int64_t, std::shared_ptr<biz::UserProfile>> by_uid;
  for (const auto& profile : profiles)
    if (profile)
      by_uid[profile->uid()] = profile;
  for (int64_t uid : uids) {
    Variant row{Variant::Map()};
    row["uid"] = Variant(static_cast<long>(uid));
    row["enable"] = Variant(true);
    auto found = by_uid.find(uid);
    if (found != by_uid.end()) {
      const biz::UserProfile& profile = *found->second;
      // Leaving the loop step here drops the half-built row, since it is added only at the end.
      if (!keyword.empty() && !MatchKeyword(profile.nick(), keyword))
        continue;
      row["name"] = Variant(profile.nick());
      row["avatar_media_id"] = Variant(profile.avatar_media_id());
      row["queryed_domain_tag"] = Variant(profile.domainTag());
    } else {
      // Without a profile there is no nick to match, so the id stands in as the name, for example
      // "uid(42)". The row still carries the same keys as the other member rows.
      row["name"] = Variant("uid(" + std::to_string(uid) + ")");
      row["avatar_media_id"] = Variant("#group_avatar");
      row["queryed_domain_tag"] = Variant(std::string());
    }
    rows.push_back(row);
  }
  return rows;
}

bool MemberAtPopupViewModel::actionImpl(int action, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  if (action == member_at_popup_view_mode::kActionGetMembers)
    return getMembers(args);
  return false;
}

bool MemberAtPopupViewModel::getMembers(VariantPtr vt) {
  std::string cid;
  std::string keyword;
  bool at_all_permission = false;
  if (!ReadArgs(vt, &cid, &keyword, &at_all_permission)) {
    LOG(WARNING) << "MemberAtPopupViewModel getMembers: arguments need cid, keyword and at_all_permission";
    return false;
  }
  LOG(INFO) << "[im_conversation][im_list_member] web api ListMembers arg: cid=" << cid << ", offset=" << 0
            << ", size=" << kMemberPageSize;
  // If the keyword "a" starts request 1 and "ab" request 2, rows of request 1 that arrive late
  // find request_ at 2 and are dropped. The counter is touched only on the UI thread, so it needs
  // no lock.
  const uint64_t request = ++request_;
  const std::weak_ptr<MemberAtPopupViewModel> weak = WeakSelf(this);
  biz::IMConversation::Instance().ListMembers(
      cid, 0, kMemberPageSize,
      [weak, request, keyword, at_all_permission](const std::vector<ostrel::yorb::OVXGroupMember>& members) {
        MemberAtIds ids = SelectMemberAtIds(members, biz::CurrentUser::GetOpenId(), at_all_permission);
        // The same list serves as the profile query and later as the row order, so the inner
        // callback keeps a copy.
        const std::vector<int64_t> uids = ids.uids;
        const bool can_at_all = ids.can_at_all;
        biz::ContactManager::Instance().GetUserProfileLightByIds(
            uids,
            [weak, request, keyword, can_at_all, uids](const std::list<biz::ContactManager::UserProfilePtr>& users) {
              const std::string at_all_name = biz::I18NManager::Instance().GetLocalizedString("pc_im_atall");
              auto rows = std::make_shared<Variant>(BuildMemberAtRows(keyword, can_at_all, at_all_name, uids, users));
              PostToUi(weak, [request, rows](MemberAtPopupViewModel& model) {
                // A newer listing is on its way: its rows, not these, match what the input shows.
                if (request != model.request_)
                  return;
                model.setProperty("members", rows, true);
              });
            },
            [](const biz::ErrorResult& error) {
              LOG(ERROR) << "call GetUserProfileLightByIds biz fail, err: " << error.debugString();
            });
      },
      [](const biz::ErrorResult&) {});
  // True means that the listing was started; if either service call fails, this request leaves
  // "members" unchanged.
  return true;
}

}  // namespace client_zell
