/*
 * Keeps two sets of figures about notices: how many received ones are unread, and how many
 * receivers have read each sent one. Both are filled by replies from the controller and adjusted
 * by pushed updates. Replies arrive in callbacks that remember the session number of their
 * request; `Clear` raises that number, so late answers are dropped. Count, per-notice cache and
 * notifier each have their own mutex, and the notifier is called with none of them held. A
 * separate reader fills the receiver lists of a single notice from the same kind of reply.
 */
#include "biz/contact/zzell_status_store.h"

#include <algorithm>
#include <limits>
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

// The request map is moved into shared ownership, so it does not depend on the caller's stack.
CKPWZellController::ArgsPtr_t Args(std::map<std::string, std::vector<std::string>> args) {
  return std::make_shared<std::map<std::string, std::vector<std::string>>>(std::move(args));
}

// The reply's "content"."data" when the gateway and the service report "success" true and "data" is an
// object. `failed` tells whether the reply refused outright: not JSON, or a top-level "success" false.
const Value* ReplyData(const std::string& body, rapidjson::Document& doc, bool& failed) {
  ErrorResult error;
  // Points into `doc`, so the caller's document must live as long as the result is used.
  const Value* data = nullptr;
  const bool read = ReadReply(body, ReplyRule::kSucceededContent, doc, data, error);
  // Only a real boolean false counts as a refusal. With "success" given as the text "true" there
  // is no data, yet `failed` stays false.
  failed = error.type() == kErrorTypeJsonParse || utility::JsonMemberIsFalse(doc, "success");
  return read && data && data->IsObject() ? data : nullptr;
}

bool CopyJsonInt64(const Value& object, const char* key, int64_t& to) {
  const Value* member = utility::JsonMember(object, key);
  if (!member || !member->IsInt64())
    return false;
  to = member->GetInt64();
  return true;
}

// The sum arrives in 64 bits and is cut to the range before narrowing: 3 with a delta of -5 is -2,
// which a low bound of 0 turns into 0.
int32_t ClampToCount(int64_t count, int64_t low) {
  return static_cast<int32_t>(std::min<int64_t>(std::max(count, low), std::numeric_limits<int32_t>::max()));
}

CZZellReadStatusList::ZellReceiver ReadReceiver(const Value& element, bool* has_account) {
  CZZellReadStatusList::ZellReceiver receiver;
  *has_account = element.IsObject() && CopyJsonInt64(element, "accountId", receiver.accountId);
  // Something that is not an object, such as the number 3, still gives a receiver with default
  // fields, and the callers add it to their list.
  if (!element.IsObject())
    return receiver;
  utility::CopyJsonString(element, "accountName", receiver.accountName);
  utility::CopyJsonString(element, "accountOrgName", receiver.accountOrgName);
  utility::CopyJsonString(element, "accountOrgId", receiver.accountOrgId);
  return receiver;
}

// For the readers that tell a refusal (false) from a reply without data (true, `data` null).
bool ReadUnlessRefused(const std::string& body, rapidjson::Document& doc, const Value*& data) {
  bool failed = false;
  data = ReplyData(body, doc, failed);
  return !failed;
}

int64_t NoticeNumber(const std::string& zell_id) {
  // An empty id gives notice 0, the key under which the list reader files an entry that has no
  // text id.
  int64_t number = 0;
  if (!zell_id.empty())
    base::StringToInt64(zell_id, &number);
  return number;
}

}  // namespace

ZZellStatusStore::ZZellStatusStore() = default;

ZZellStatusStore::~ZZellStatusStore() = default;

void ZZellStatusStore::Initialize() {
  // Fetches the figures of sent notices ahead of time, so later lookups can be answered from the
  // cache.
  InitSentZellUnreadStatus();
  UpdateRecvZellUnreadCount(nullptr);
}

void ZZellStatusStore::Clear() {
  {
    // The two locks are taken one after the other, never nested, which rules out a deadlock over
    // their order.
    std::lock_guard<std::mutex> lock(cache_mutex_);
    zell_read_cache_.clear();
    // Makes the replies still under way stale: their callbacks compare the number they captured
    // with this one.
    ++session_;
  }
  std::lock_guard<std::mutex> lock(count_mutex_);
  // Sends the next `GetUnreadZellCount` back to the server. Resetting the order below lets pushes
  // with lower numbers than before apply again.
  initialized_ = false;
  lastDelta_ = 0;
  updateOrder_ = 0;
  unreadRecvZellCount_ = 0;
}

int32_t ZZellStatusStore::GetUnreadZellCount(std::function<void(int32_t)> onSuccess) {
  // A known count is returned at once and `onSuccess` is not called. Otherwise the 0 below means
  // "not known yet", and the figure comes through the callback if the request succeeds.
  if (initialized_)
    return unreadRecvZellCount_;
  UpdateRecvZellUnreadCount(std::move(onSuccess));
  return 0;
}

void ZZellStatusStore::UpdateRecvZellUnreadCount(std::function<void(int32_t)> onSuccess) {
  const std::string open_id = base::NumberToString(static_cast<long long>(KPWAuthManager::Instance().GetUid()));
  CKPWZellController::Instance().GetZellList(
      Args({{"accountId", {open_id}}, {"tab", {"unread"}}, {"direction", {"down"}}, {"pageSize", {"5"}}}),
      [onSuccess, session = session_.load()](int, const std::string& body) {
        ZZellStatusStore& store = ZZellStatusStore::Instance();
        // A sign-out between request and reply changes the session; without this test the old
        // account's count would land in the cleared store.
        if (store.session_ != session)
          return;
        if (store.ParseUnreadCount(body) && onSuccess)
          onSuccess(store.unreadRecvZellCount_);
      },
      nullptr);
}

int32_t ZZellStatusStore::UpdateUnreadZellCount(int32_t delta, int64_t order) {
  std::lock_guard<std::mutex> lock(count_mutex_);
  // Only a push newer than the last applied one counts. After order 1005, a second 1005 or a late
  // 1004 returns the present count unchanged.
  if (order > updateOrder_) {
    // Replaces the remembered delta and does not add to it; the next server read takes up this
    // latest one.
    lastDelta_ = delta;
    updateOrder_ = order;
    unreadRecvZellCount_ = ClampToCount(static_cast<int64_t>(unreadRecvZellCount_) + delta, 0);
  }
  return unreadRecvZellCount_;
}

void ZZellStatusStore::InitSentZellUnreadStatus() {
  CKPWZellController::Instance().GetMyZellReadStatus(
      Args({{"pageSize", {"100"}}}),
      [session = session_.load()](int, const std::string& body) {
        ZZellStatusStore& store = ZZellStatusStore::Instance();
        if (store.session_ == session)
          store.ParseUnreadList(body);
      },
      nullptr);
}

bool ZZellStatusStore::GetMyZellReadCount(const std::string& cid, const std::string& uuid, const std::string& mid,
                                          ZellReadStatus& drs) {
  int64_t number = 0;
  // A hit fills in only the two figures and leaves the other fields of `drs` as they are. An id
  // that is not a number skips the cache and goes to the request.
  if (base::StringToInt64(drs.zellId, &number)) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    auto it = zell_read_cache_.find(number);
    if (it != zell_read_cache_.end()) {
      drs.readCount = it->second->readCount;
      drs.unreadCount = it->second->unreadCount;
      return true;
    }
  }
  // The message layer holds a sent notice back until the store has its figures: the answer tells its message.
  ZellReadStatus waiter = drs;
  // The ids already in `drs` win; the arguments only fill the gaps.
  if (waiter.cid.empty())
    waiter.cid = cid;
  if (waiter.mid.empty())
    waiter.mid = mid;
  LOG(INFO) << "[KPW - Zell] Call GetZellUnreadList";
  CKPWZellController::Instance().GetMyZellReadStatus(
      Args({{"pageSize", {"20"}}, {"startCursor", {base::NumberToString(static_cast<long long>(number))}}}),
      [number, waiter, session = session_.load()](int, const std::string& body) {
        ZZellStatusStore& store = ZZellStatusStore::Instance();
        if (store.session_ != session)
          return;
        // Parsing has to come first, because `TellAnswered` takes its figures from the cache that
        // this call fills.
        store.ParseUnreadList(body);
        store.TellAnswered(number, waiter);
      },
      nullptr);
  // `drs` is unchanged at this point. The figures arrive later through the notifier, not through
  // this call.
  return false;
}

void ZZellStatusStore::TellAnswered(int64_t number, const ZellReadStatus& waiter) {
  if (waiter.zellId.empty())
    return;
  // Starts from the waiter, so that its message ids reach the notifier, and takes only the figures
  // from the cache.
  auto status = std::make_shared<ZellReadStatus>(waiter);
  {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    auto found = zell_read_cache_.find(number);
    // The reply did not bring this notice and the cache has no earlier figures, so there is
    // nothing to tell.
    if (found == zell_read_cache_.end())
      return;
    status->readCount = found->second->readCount;
    status->unreadCount = found->second->unreadCount;
  }
  // Called after the lock is released: the notifier may ask the store for figures, and taking the
  // same mutex again would deadlock.
  NotifyMyZellReadStatusChange(status);
}

void ZZellStatusStore::UpdateMyZellReadStatus(int64_t zellId, ZellReadStatusPtr drs) {
  if (!drs)
    return;
  std::lock_guard<std::mutex> lock(cache_mutex_);
  auto it = zell_read_cache_.find(zellId);
  if (it == zell_read_cache_.end()) {
    // The caller's object itself goes into the cache, so later changes made here are visible
    // through the caller's pointer too.
    zell_read_cache_[zellId] = drs;
    return;
  }
  // The unread figure decides for both. From 5 unread, a push with 6 is ignored, and one with 2
  // unread and 4 read replaces both figures.
  if (drs->unreadCount < it->second->unreadCount) {
    it->second->unreadCount = drs->unreadCount;
    it->second->readCount = drs->readCount;
  }
}

void ZZellStatusStore::SetReadStatusChangeNotifier(ReadStatusChangeNotifier notifier) {
  std::lock_guard<std::mutex> lock(notifier_mutex_);
  notifier_ = std::move(notifier);
}

void ZZellStatusStore::NotifyMyZellReadStatusChange(ZellReadStatusPtr drs) {
  ReadStatusChangeNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(notifier_mutex_);
    // The copy lets the call run outside the lock, so a notifier may install another one while it
    // runs.
    notifier = notifier_;
  }
  if (drs && notifier)
    notifier(*drs);
}

bool ZZellStatusStore::ParseUnreadCount(const std::string& data) {
  rapidjson::Document doc;
  bool failed = false;
  const Value* reply = ReplyData(data, doc, failed);
  int32_t unread = 0;
  // A figure given as text, or one too large for 32 bits such as 3000000000, is refused and leaves
  // the count as it was.
  if (!reply || !utility::CopyJsonInt(*reply, "unread", unread))
    return false;
  std::lock_guard<std::mutex> lock(count_mutex_);
  // The last pushed delta is added once and then forgotten: after a push of +1, a server figure of
  // 3 gives 4, and the next 3 gives 3.
  unreadRecvZellCount_ = ClampToCount(lastDelta_ + unread, std::numeric_limits<int32_t>::min());
  lastDelta_ = 0;
  initialized_ = true;
  return true;
}

bool ZZellStatusStore::ParseUnreadList(const std::string& data) {
  rapidjson::Document doc;
  const Value* reply = nullptr;
  if (!ReadUnlessRefused(data, doc, reply))
    return false;
  // True only says that the reply was not refused; it may have brought no entries.
  if (!reply)
    return true;
  auto list = reply->FindMember("data");
  if (list == reply->MemberEnd() || !list->value.IsArray())
    return true;
  for (const Value& element : list->value.GetArray()) {
    if (!element.IsObject())
      continue;
    // A new record for each entry; members that are missing or of another kind keep their
    // defaults.
    auto status = std::make_shared<ZellReadStatus>();
    utility::CopyJsonString(element, "zellId", status->zellId);
    utility::CopyJsonString(element, "sourceId", status->sourceId);
    utility::CopyJsonInt(element, "unreadCount", status->unreadCount);
    utility::CopyJsonInt(element, "readCount", status->readCount);
    const int64_t number = NoticeNumber(status->zellId);
    // Locked per entry, so another thread can see the cache with part of the list applied.
    std::lock_guard<std::mutex> lock(cache_mutex_);
    // Replaces the record whole, so a server reply may raise the unread figure, which a pushed
    // state cannot.
    zell_read_cache_[number] = status;
  }
  return true;
}

bool CZZellReadStatusList::FromJson(const std::string& data, bool parseList) {
  rapidjson::Document doc;
  const Value* reply = nullptr;
  if (!ReadUnlessRefused(data, doc, reply))
    return false;
  if (!reply)
    return true;
  // Without `parseList` only the two counts are read, and the lists and the status map stay as
  // they are.
  if (parseList) {
    const Value* read = utility::JsonMember(*reply, "readList");
    if (read && read->IsArray()) {
      for (const Value& element : read->GetArray()) {
        bool has_account = false;
        ZellReceiver receiver = ReadReceiver(element, &has_account);
        uid2status[receiver.accountId] = 1;
        readList_.push_back(receiver);
      }
    }
    const Value* unread = utility::JsonMember(*reply, "unreadList");
    if (unread && unread->IsArray()) {
      for (const Value& element : unread->GetArray()) {
        bool has_account = false;
        ZellReceiver receiver = ReadReceiver(element, &has_account);
        // An entry without an account id joins the list but gets no status. An account on both
        // lists ends as 0, because the unread list is read second.
        if (has_account)
          uid2status[receiver.accountId] = 0;
        unreadList_.push_back(receiver);
      }
    }
  }
  // Each count keeps its former value when its member is missing or not an integer, as with
  // "unreadCount":"1".
  utility::CopyJsonInt(*reply, "readCount", readCount_);
  utility::CopyJsonInt(*reply, "unreadCount", unreadCount_);
  return true;
}

}  // namespace biz
