// Conversation ids and facts read out of an engine conversation record. No state, no engine call; any
// thread.
#ifndef BIZ_IM_IM_CONVERSATION_UTIL_H_
#define BIZ_IM_IM_CONVERSATION_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace biz {

// The one-to-one conversation id of two users: both ids in decimal, the smaller first, joined by ":".
std::string makeCid(const int64_t& uid1, const int64_t& uid2);

// The peer of a single chat (the member who is not the signed-in user; the first member when neither is),
// the owner of a group, else 0. A single chat without two members gives 0.
int64_t getPearUid(const ostrel::yorb::OVXConversation& conv);

// The sender of the last message; a text that is not wholly a number gives its leading number (or 0).
int64_t getLastMsgSenderUid(const ostrel::yorb::OVXConversation& conv);

// The status of the first member permission named exactly `key`, or `default_value`.
int getConvMemberPermission(const ostrel::yorb::OVXConversation& conv, const std::string& key, int default_value);

// Kept for callers of older conversation kinds: none of these kinds exists any more, so every answer is no
// and the outputs are left as they were.
bool isSecretChat(const std::string& cid);
bool isGroupChat(const std::string& cid);
bool isVoidCid(const std::vector<std::string>& cids);
bool isVoidCidV2(const std::string& cid);
bool isMultiConv(const ostrel::yorb::OVXConversation& conv);
bool convertCid2Uid(const std::string& cid, int64_t& uid1, int64_t& uid2);
bool convertCid2Uid2(const std::string& cid, std::string& uid1, std::string& uid2);
bool cId2EntranceId(const std::string& cid, std::string& entrance_id);
bool cId2EntranceId(const std::wstring& cid, std::wstring& entrance_id);
std::string entranceId2CId(const std::string& entrance_id);

}  // namespace biz

#endif  // BIZ_IM_IM_CONVERSATION_UTIL_H_
