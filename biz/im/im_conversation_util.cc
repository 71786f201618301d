/*
 * Builds one-to-one conversation ids and reads user ids and permissions out of engine records.
 * User ids arrive as text and go through one lenient parser, so unreadable ones become numbers
 * instead of errors. Finding a single chat's peer also asks the auth manager for the signed-in
 * user on each call. The functions at the end give fixed answers without reading their arguments.
 */
#include "biz/im/im_conversation_util.h"

#include "base/strings/string_number_conversions.h"
#include "biz/login/kpw_auth_manager.h"

namespace biz {

using ostrel::yorb::OVXConversation;

namespace {

int64_t ParseUid(const std::string& text) {
  int64_t value = 0;
  // The success flag is dropped: "12x" leaves 12 and an empty text leaves 0.
  base::StringToInt64(text, &value);
  return value;
}

// The signed-in user's open id, as the token store holds it.
int64_t CurrentOpenId() {
  return KPWAuthManager::Instance().GetUid();
}

}  // namespace

std::string makeCid(const int64_t& uid1, const int64_t& uid2) {
  // Ordering makes the id independent of who asks: (7, 3) and (3, 7) both give "3:7".
  if (uid1 < uid2)
    return base::NumberToString(static_cast<long long>(uid1)) + ":" +
           base::NumberToString(static_cast<long long>(uid2));
  return base::NumberToString(static_cast<long long>(uid2)) + ":" + base::NumberToString(static_cast<long long>(uid1));
}

int64_t getPearUid(const OVXConversation& conv) {
  switch (conv.type) {
    case ostrel::yorb::CONV_TYPE_SINGLE: {
      // Both members are read by index below, so a shorter list must stop here.
      if (conv.userids.size() < 2)
        return 0;
      int64_t first = ParseUid(conv.userids[0].uid);
      int64_t second = ParseUid(conv.userids[1].uid);
      // With members 5 and 9, user 5 gets 9 and user 9 gets 5.
      return first == CurrentOpenId() ? second : first;
    }
    case ostrel::yorb::CONV_TYPE_GROUP:
      return ParseUid(conv.owner_uid.uid);
    default:
      return 0;
  }
}

int64_t getLastMsgSenderUid(const OVXConversation& conv) {
  return ParseUid(conv.last_msg.sender.uid);
}

int getConvMemberPermission(const OVXConversation& conv, const std::string& key, int default_value) {
  for (const ostrel::yorb::OVXGroupPermission& permission : conv.member_permissions) {
    if (permission.permission_group == key)
      return permission.status;
  }
  return default_value;
}

bool isSecretChat(const std::string& cid) {
  return false;
}
bool isGroupChat(const std::string& cid) {
  return false;
}
bool isVoidCid(const std::vector<std::string>& cids) {
  return false;
}
bool isVoidCidV2(const std::string& cid) {
  return false;
}
bool isMultiConv(const OVXConversation& conv) {
  return false;
}
bool convertCid2Uid(const std::string& cid, int64_t& uid1, int64_t& uid2) {
  return false;
}
bool convertCid2Uid2(const std::string& cid, std::string& uid1, std::string& uid2) {
  return false;
}
bool cId2EntranceId(const std::string& cid, std::string& entrance_id) {
  return false;
}
bool cId2EntranceId(const std::wstring& cid, std::wstring& entrance_id) {
  return false;
}
std::string entranceId2CId(const std::string& entrance_id) {
  return std::string();
}

}  // namespace biz
