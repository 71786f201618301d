#include "biz/contact/zzell_status_store.h"

#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/login/kpw_auth_manager.h"
#include "rapidjson/document.h"

namespace biz {

namespace {

using Value = rapidjson::Value;

CKPWZellController::ArgsPtr_t Args(std::map<std::string, std::vector<std::string>> args) {
  return std::make_shared<std::map<std::string, std::vector<std::string>>>(std::move(args));
}

bool IsTrue(const Value& object, const char* key) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

// `object`'s member `key` when it is an object with "success" true.
const Value* SucceededObject(const Value& object, const char* key) {
  auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsObject() || !IsTrue(it->value, "success"))
    return nullptr;
  return &it->value;
}

// The gateway reply's "content"."data" when every level says "success" true and "data" is an object.
const Value* ReplyData(const rapidjson::Document& doc) {
  if (!doc.IsObject() || !IsTrue(doc, "success"))
    return nullptr;
  const Value* content = SucceededObject(doc, "content");
  if (!content)
    return nullptr;
  auto it = content->FindMember("data");
  return it != content->MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

bool TopLevelFailed(const rapidjson::Document& doc) {
  if (!doc.IsObject())
    return false;
  auto it = doc.FindMember("success");
  return it != doc.MemberEnd() && it->value.IsBool() && !it->value.GetBool();
}

void CopyText(const Value& object, const char* key, std::string& to) {
  auto it = object.FindMember(key);
  if (it != object.MemberEnd() && it->value.IsString())
    to.assign(it->value.GetString(), it->value.GetStringLength());
}

void CopyCount(const Value& object, const char* key, int32_t& to) {
  auto it = object.FindMember(key);
  if (it != object.MemberEnd() && it->value.IsInt())
    to = it->value.GetInt();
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
  doc.Parse(data.c_str(), data.size());
  if (doc.HasParseError())
    return false;
  const Value* reply = ReplyData(doc);
  if (!reply)
    return false;
  auto it = reply->FindMember("unread");
  if (it == reply->MemberEnd() || !it->value.IsInt())
    return false;
  unreadRecvZellCount_ = it->value.GetInt();
  initialized_ = true;
  return true;
}

bool ZZellStatusStore::ParseUnreadList(const std::string& data) {
  rapidjson::Document doc;
  doc.Parse(data.c_str(), data.size());
  if (doc.HasParseError() || TopLevelFailed(doc))
    return false;
  const Value* reply = ReplyData(doc);
  if (!reply)
    return true;
  auto list = reply->FindMember("data");
  if (list == reply->MemberEnd() || !list->value.IsArray())
    return true;
  for (const Value& element : list->value.GetArray()) {
    if (!element.IsObject())
      continue;
    auto status = std::make_shared<ZellReadStatus>();
    CopyText(element, "zellId", status->zellId);
    CopyText(element, "sourceId", status->sourceId);
    CopyCount(element, "unreadCount", status->unreadCount);
    CopyCount(element, "readCount", status->readCount);
    const int64_t number = NoticeNumber(status->zellId);
    std::lock_guard<std::mutex> lock(cache_mutex_);
    zell_read_cache_[number] = status;
  }
  return true;
}

}  // namespace biz
