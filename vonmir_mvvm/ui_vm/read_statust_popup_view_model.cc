/*
 * Answers page requests for a message's members by read state, for the configured channels, and
 * for a re-send to chosen uids. A member request stores the message's ids, fetches the message and
 * then takes one of two paths, read receipts or a notice's read list. Both reduce to a
 * uid-to-status map, which publishMembers joins with user profiles. Callbacks hold the view-model
 * weakly and hand results to the UI thread, where the stored ids decide whether an answer still
 * applies. A send uses the same ids, so a member request has to come first.
 */
#include "vonmir_mvvm/ui_vm/read_statust_popup_view_model.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_message.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "davidi/davidi.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/json_parse.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/msg_to_zell_seam.h"

namespace client_zell {

namespace {

constexpr char kZellIdKey[] = "zellId";
constexpr char kZellTypeKey[] = "zell_type";
// The one cached group type published as "EXTERNAL_GROUP"; a receipt for a group of another type
// is published as "NORMAL".
constexpr int32_t kExternalGroupType = 1;

std::vector<int64_t> UidsOf(const ReadStatusByUid& members) {
  std::vector<int64_t> uids;
  uids.reserve(members.size());
  for (const auto& member : members)
    uids.push_back(member.first);
  return uids;
}

// Both outputs are written only after both keys have proved to be strings, so on false the
// caller's values are untouched. An empty string passes.
bool ReadTexts(const VariantPtr& args, std::string* cid, std::string* mid) {
  // The order matters: null is ruled out before isMap, and presence is known before at reads a
  // key.
  if (!args || !args->isMap() || !args->has("cid") || !args->has("mid") || !args->at("cid").isString() ||
      !args->at("mid").isString())
    return false;
  *cid = args->at("cid").asConstString();
  *mid = args->at("mid").asConstString();
  return true;
}

}  // namespace

// With own id 5, read texts "5" and "7" and unread texts "7", "9" and "0" give 7 as read and 9 as
// unread. Swapping the two collect calls would turn 7 into unread.
ReadStatusByUid CollectReceiptMembers(const ostrel::yorb::OVXMsgReadStatus& receipt, int64_t own_id) {
  ReadStatusByUid members;
  auto collect = [&](const std::vector<ostrel::yorb::OVXUserId>& uids, MessageReadStatus status) {
    for (const auto& user : uids) {
      int64_t uid = 0;
      if (!page_args::IntFromText(user.uid, &uid) || uid == 0 || uid == own_id)
        continue;
      // The first state recorded stays: read uids come first, so read wins.
      members.emplace(uid, status);
    }
  };
  collect(receipt.read_uids, MessageReadStatus::MESSAGE_READ_STATUS_READ);
  collect(receipt.unread_uids, MessageReadStatus::MESSAGE_READ_STATUS_UNREAD);
  return members;
}

// Any non-zero value counts as read: {3: 1, 4: 0, 5: 2} gives 3 and 5 as read and 4 as unread.
ReadStatusByUid CollectNoticeMembers(const std::map<int64_t, int32_t>& uid2status) {
  ReadStatusByUid members;
  for (const auto& entry : uid2status)
    members[entry.first] =
        entry.second ? MessageReadStatus::MESSAGE_READ_STATUS_READ : MessageReadStatus::MESSAGE_READ_STATUS_UNREAD;
  return members;
}

// Indexes the profiles by uid first, so their order does not matter and each member needs one
// lookup. Null profiles are skipped, the last of two with the same uid wins, and a profile whose
// uid is not among the members adds no record.
ReadStatusLists BuildReadStatusLists(const ReadStatusByUid& members,
                                     const std::list<std::shared_ptr<biz::UserProfile>>& profiles, int64_t tenant_id,
                                     bool zell) {
  std::map<int64_t, std::shared_ptr<biz::UserProfile>> by_uid;
  for (const auto& profile : profiles)
    if (profile)
      by_uid[profile->uid()] = profile;
  ReadStatusLists lists;
  for (const auto& member : members) {
    Variant record{Variant::Map()};
    record["uid"] = Variant(static_cast<long>(member.first));
    record["tenant_id"] = Variant(static_cast<long>(tenant_id));
    record["zell"] = Variant(zell);
    auto found = by_uid.find(member.first);
    // A member without a profile still gets a record, for example "uid(42)" for uid 42, so the two
    // lists together always hold as many records as there are members.
    if (found != by_uid.end()) {
      record["name"] = Variant(found->second->nick());
      record["avatar_media_id"] = Variant(found->second->avatar_media_id());
    } else {
      record["name"] = Variant("uid(" + std::to_string(member.first) + ")");
      record["avatar_media_id"] = Variant("#group_avatar");
    }
    // Every state other than read, unknown included, lands in the unread list.
    if (member.second == MessageReadStatus::MESSAGE_READ_STATUS_READ)
      lists.read.push_back(record);
    else
      lists.unread.push_back(record);
  }
  return lists;
}

// The array ["a", 3, "b"] gives ["a", "b"]. An array without strings gives an empty list, not
// null, and the caller publishes that; null makes it keep the list it has.
VariantPtr ParseZellTypes(const std::string& value) {
  if (value.empty()) {
    LOG(ERROR) << "getZellTypes Data Empty";
    return nullptr;
  }
  rapidjson::Document document;
  if (utility::ParseJson(value, document) != utility::JsonParseResult::kOk) {
    LOG(ERROR) << "getZellTypes Parse Json Failed" << value;
    return nullptr;
  }
  // GetArray below may only be called on an array, and valid JSON can also be an object or a plain
  // value.
  if (!document.IsArray())
    return nullptr;
  auto channels = std::make_shared<Variant>(Variant::Array());
  // The length is passed along with the pointer so that a string with a NUL inside is kept whole.
  for (const auto& element : document.GetArray())
    if (element.IsString())
      channels->asArray().push_back(Variant(std::string(element.GetString(), element.GetStringLength())));
  return channels;
}

ReadStatusPopupViewModel::ReadStatusPopupViewModel() = default;

ReadStatusPopupViewModel::~ReadStatusPopupViewModel() = default;

// The result only tells whether the request was taken up; the data arrives later through the
// properties. Running on the UI thread lets cid_ and mid_ be written here and compared in posted
// tasks without a lock.
bool ReadStatusPopupViewModel::actionImpl(int action, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case read_status_popup_view_mode::kActionGetMembers:
      return getMembers(args);
    case read_status_popup_view_mode::kActionGetZellTypes:
      return getZellTypes(args);
    case read_status_popup_view_mode::kActionSendZellMsg:
      return sendZellMsg(args);
    default:
      return false;
  }
}

// When the arguments are refused, the stored ids stay, so pending answers and a later send still
// refer to the previous message.
bool ReadStatusPopupViewModel::getMembers(VariantPtr args) {
  std::string cid;
  std::string mid;
  if (!ReadTexts(args, &cid, &mid)) {
    LOG(WARNING) << "ReadStatusPopupViewModel getMembers: arguments need cid and mid";
    return false;
  }
  // Stored before the request starts, because publishMembers compares each answer with these.
  // After asking for A and then B, a late answer for A finds B here and is dropped.
  cid_ = cid;
  mid_ = mid;
  updateReadStatusMembers(cid, mid);
  return true;
}

// Chooses the source of the read state. The notice list is used only when the message carries the
// "zellId" extension and the signed-in user is its sender; with one of the two missing, the read
// receipts are asked for. A failed fetch is logged and leaves the properties as they were.
void ReadStatusPopupViewModel::updateReadStatusMembers(const std::string& cid, const std::string& mid) {
  std::weak_ptr<ReadStatusPopupViewModel> weak = WeakSelf(this);
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [weak, cid, mid](const ostrel::yorb::OVXMessage& message) {
        // Only the next question is asked here; its answers reach the view-model on the UI thread.
        std::shared_ptr<ReadStatusPopupViewModel> model = weak.lock();
        if (!model)
          return;
        auto zell = message.user_extension.find(kZellIdKey);
        // The sender's uid is text, so the numeric own id is converted before the two are
        // compared.
        const std::string own_id = std::to_string(biz::CurrentUser::GetOpenId());
        if (zell != message.user_extension.end() && message.sender.uid == own_id)
          model->updateZellReadStatusMembers(cid, mid, zell->second);
        else
          model->updateMsgReadStatusMembers(cid, mid);
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GetMessageById failed, " << error.debugString(); });
}

// The weak handle is only carried through to publishMembers; the callback itself touches nothing
// of the view-model.
void ReadStatusPopupViewModel::updateMsgReadStatusMembers(const std::string& cid, const std::string& mid) {
  LOG(INFO) << "ReadStatusPopupViewModel::updateMsgReadStatusMembers";
  std::weak_ptr<ReadStatusPopupViewModel> weak = WeakSelf(this);
  biz::IMMessage::Instance().ListMemberStatusByMessageId(
      cid, mid,
      [weak, cid, mid](const ostrel::yorb::OVXMsgReadStatus& receipt) {
        // A receipt with two empty lists is not published, so the properties keep their earlier
        // values. One that names only the signed-in user passes this check and becomes an empty
        // map when the own id is left out.
        if (receipt.read_uids.empty() && receipt.unread_uids.empty()) {
          LOG(ERROR) << "ListMemberStatusByMessageId result is empty";
          return;
        }
        // Counts the raw entries, before the own id, unparsable texts and duplicates are dropped,
        // so it can exceed the number of members published.
        LOG(INFO) << "ListMemberStatusByMessageId result model total size is "
                  << receipt.read_uids.size() + receipt.unread_uids.size();
        publishMembers(weak, cid, mid, CollectReceiptMembers(receipt, biz::CurrentUser::GetOpenId()), false);
      },
      [](const biz::ErrorResult&) {});
}

void ReadStatusPopupViewModel::updateZellReadStatusMembers(const std::string& cid, const std::string& mid,
                                                           const std::string& zell_id) {
  LOG(INFO) << "ReadStatusPopupViewModel::updateZellReadStatusMembers";
  // Each parameter name maps to a list of values, so the single id travels as a list of one: "n1"
  // becomes {"zellId": ["n1"]}.
  auto params = std::make_shared<std::map<std::string, std::vector<std::string>>>();
  (*params)[kZellIdKey] = {zell_id};
  LOG(INFO) << "[KPW - Zell] Call GetZellReadStatus";
  std::weak_ptr<ReadStatusPopupViewModel> weak = WeakSelf(this);
  biz::CKPWZellController::Instance().GetMyZellReadList(
      params,
      [weak, cid, mid](int code, const std::string& body) {
        // The reply names receivers: its size, not its text, goes to the log.
        LOG(INFO) << "GetZellReadStatus Input: " << body.size() << " bytes";
        biz::CZZellReadStatusList list;
        if (!list.FromJson(body, true))
          return;
        publishMembers(weak, cid, mid, CollectNoticeMembers(list.uid2status), true);
      },
      [](const biz::ErrorResult&) {});
}

// Both paths end here. It is static because it is called from callbacks during which the
// view-model may already be gone; only the task posted at the end works on the object. The members
// are captured by value, since the caller's map is a temporary that need not last until the
// profiles arrive.
void ReadStatusPopupViewModel::publishMembers(const std::weak_ptr<ReadStatusPopupViewModel>& weak,
                                              const std::string& cid, const std::string& mid,
                                              const ReadStatusByUid& members, bool zell) {
  biz::ContactManager::Instance().GetUserProfileLightByIds(
      UidsOf(members),
      [weak, cid, mid, members, zell](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
        // The records are built before the change to the UI thread, which leaves only the
        // comparison and the property updates to run there.
        ReadStatusLists lists = BuildReadStatusLists(members, profiles, biz::CurrentUser::GetTenantId(), zell);
        // Held by shared pointers so that copying the posted task does not copy the records.
        auto read = std::make_shared<Variant>(std::move(lists.read));
        auto unread = std::make_shared<Variant>(std::move(lists.unread));
        PostToUi(weak, [cid, mid, zell, read, unread](ReadStatusPopupViewModel& model) {
          // An answer for an earlier message: a re-send must not reach its members.
          if (cid != model.cid_ || mid != model.mid_)
            return;
          auto infos = std::make_shared<Variant>(Variant::Map());
          // The group type cache belongs to the UI thread.
          (*infos)["type"] = Variant(zell                                                    ? "ZELL"
                                     : SearchGroupTypeByIdInCache(cid) == kExternalGroupType ? "EXTERNAL_GROUP"
                                                                                             : "NORMAL");
          // The length of the longer list, not the sum: 3 read and 8 unread give 8.
          const size_t most = std::max(read->asConstArray().size(), unread->asConstArray().size());
          (*infos)["max_members_count"] = Variant(static_cast<long>(most));
          // Set before the lists, so whoever reacts to them already finds this message's type and
          // count.
          model.setProperty("set_member_infos", infos, true);
          model.setProperty("read_members", read, true);
          model.setProperty("unread_members", unread, true);
        });
      },
      [](const biz::ErrorResult&) {});
}

// The arguments are not used, and true only means that the request was started. The channels do
// not depend on a message, so the answer is not compared with the stored ids.
bool ReadStatusPopupViewModel::getZellTypes(VariantPtr args) {
  std::weak_ptr<ReadStatusPopupViewModel> weak = WeakSelf(this);
  biz::ConfigCentreManager::Instance().GetTenantConfigurationByKey(
      kZellTypeKey,
      [weak](int code, const std::string& value) {
        LOG(INFO) << "GetTenantConfigurationByKey.code " << code << ", data:" << value;
        if (code != 0)
          return;
        VariantPtr channels = ParseZellTypes(value);
        if (channels)
          PostToUi(weak, [channels](ReadStatusPopupViewModel& model) {
            model.setProperty("zell_type_list", channels, true);
          });
      },
      [](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetTenantConfigurationByKey Failed " << error.code() << ", " << base::WideToUTF8(error.reason());
      },
      false);
  return true;
}

// The elements ["a", 12, "x", 15] send channel "a" to 12 and 15: the first names the channel, and
// later ones that are not int64 are skipped. The message itself is not an argument; it is the one
// stored by the last accepted getMembers.
bool ReadStatusPopupViewModel::sendZellMsg(VariantPtr args) {
  if (!args)
    return false;
  // Anything but an array counts as zero elements, so it is refused together with an empty array,
  // and element 0 is read only when it exists.
  const size_t count = args->isArray() ? args->asConstArray().size() : 0;
  LOG(INFO) << "sendZellMsg " << count << args->dump();
  if (count == 0 || !args->asConstArray()[0].isString()) {
    LOG(WARNING) << "sendZellMsg: no channel named; nothing sent";
    return false;
  }
  const Variant::Array& elements = args->asConstArray();
  const std::string channel = elements[0].asConstString();
  std::vector<int64_t> receivers;
  for (size_t i = 1; i < elements.size(); ++i)
    if (elements[i].isInt64())
      receivers.push_back(elements[i].asInt64());
  LOG(INFO) << "MsgToZell " << receivers.size();
  // The notice service judges the request: one it rejects is told to the user by the sender.
  MsgToZell(receivers, cid_, mid_, channel);
  return true;
}

}  // namespace client_zell
