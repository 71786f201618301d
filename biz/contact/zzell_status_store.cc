#include "biz/contact/zzell_status_store.h"

#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/pvnet/gateway_protocol.h"
#include "rapidjson/document.h"
#include "utility/json_members.h"

namespace biz {

namespace {

using Value = rapidjson::Value;

CKPWZellController::ArgsPtr_t Args(std::map<std::string, std::vector<std::string>> args) {
  return std::make_shared<std::map<std::string, std::vector<std::string>>>(std::move(args));
}

// The reply's "content"."data" when the gateway and the service report "success" true and "data" is an
// object. `failed` tells whether the reply refused outright: not JSON, or a top-level "success" false.
const Value* ReplyData(const std::string& body, rapidjson::Document& doc, bool& failed) {
  ErrorResult error;
  const Value* data = nullptr;
  const bool read = ReadReply(body, ReplyRule::kSucceededContent, doc, data, error);
  failed = error.type() == kErrorTypeJsonParse || utility::JsonMemberIsFalse(doc, "success");
  return read && data && data->IsObject() ? data : nullptr;
}

int64_t NoticeNumber(const std::string& zell_id) {
  int64_t number = 0;
  if (!zell_id.empty())
    base::StringToInt64(zell_id, &number);
  return number;
}

}  // namespace

ZZellStatusStore::ZZellStatusStore() = default;

ZZellStatusStore::~ZZellStatusStore() = default;

void ZZellStatusStore::Initialize() {
  InitSentZellUnreadStatus();
  UpdateRecvZellUnreadCount(nullptr);
}

int32_t ZZellStatusStore::GetUnreadZellCount(std::function<void(int32_t)> onSuccess) {
  if (initialized_)
    return unreadRecvZellCount_;
  UpdateRecvZellUnreadCount(std::move(onSuccess));
  return 0;
}

void ZZellStatusStore::UpdateRecvZellUnreadCount(std::function<void(int32_t)> onSuccess) {
  const std::string open_id = base::NumberToString(static_cast<long long>(KPWAuthManager::Instance().GetUid()));
  CKPWZellController::Instance().GetZellList(
      Args({{"accountId", {open_id}}, {"tab", {"unread"}}, {"direction", {"down"}}, {"pageSize", {"5"}}}),
      [onSuccess](int, const std::string& body) {
        ZZellStatusStore& store = ZZellStatusStore::Instance();
        if (store.ParseUnreadCount(body) && onSuccess)
          onSuccess(store.unreadRecvZellCount_);
      },
      nullptr);
}

void ZZellStatusStore::InitSentZellUnreadStatus() {
  CKPWZellController::Instance().GetMyZellReadStatus(
      Args({{"pageSize", {"100"}}}),
      [](int, const std::string& body) { ZZellStatusStore::Instance().ParseUnreadList(body); }, nullptr);
}

bool ZZellStatusStore::GetMyZellReadCount(const std::string& cid, const std::string& uuid, const std::string& mid,
                                          ZellReadStatus& drs) {
  int64_t number = 0;
  const bool valid = base::StringToInt64(drs.zellId, &number);
  if (valid) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    auto it = zell_read_cache_.find(number);
    if (it != zell_read_cache_.end()) {
      drs.readCount = it->second->readCount;
      drs.unreadCount = it->second->unreadCount;
      return true;
    }
  }
  LOG(INFO) << "[KPW - Zell] Call GetZellUnreadList";
  CKPWZellController::Instance().GetMyZellReadStatus(
      Args({{"pageSize", {"20"}}, {"startCursor", {base::NumberToString(static_cast<long long>(number))}}}),
      [](int, const std::string& body) { ZZellStatusStore::Instance().ParseUnreadList(body); }, nullptr);
  return false;
}

bool ZZellStatusStore::ParseUnreadCount(const std::string& data) {
  rapidjson::Document doc;
  bool failed = false;
  const Value* reply = ReplyData(data, doc, failed);
  int32_t unread = 0;
  if (!reply || !utility::CopyJsonInt(*reply, "unread", unread))
    return false;
  unreadRecvZellCount_ = unread;
  initialized_ = true;
  return true;
}

bool ZZellStatusStore::ParseUnreadList(const std::string& data) {
  rapidjson::Document doc;
  bool failed = false;
  const Value* reply = ReplyData(data, doc, failed);
  if (failed)
    return false;
  if (!reply)
    return true;
  auto list = reply->FindMember("data");
  if (list == reply->MemberEnd() || !list->value.IsArray())
    return true;
  for (const Value& element : list->value.GetArray()) {
    if (!element.IsObject())
      continue;
    auto status = std::make_shared<ZellReadStatus>();
    utility::CopyJsonString(element, "zellId", status->zellId);
    utility::CopyJsonString(element, "sourceId", status->sourceId);
    utility::CopyJsonInt(element, "unreadCount", status->unreadCount);
    utility::CopyJsonInt(element, "readCount", status->readCount);
    const int64_t number = NoticeNumber(status->zellId);
    std::lock_guard<std::mutex> lock(cache_mutex_);
    zell_read_cache_[number] = status;
  }
  return true;
}

}  // namespace biz
