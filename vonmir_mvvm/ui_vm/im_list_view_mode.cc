#include "vonmir_mvvm/ui_vm/im_list_view_mode.h"

#include <algorithm>
#include <list>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_util.h"
#include "biz/im/im_message_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/cef_and_base_value_transformation.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;

constexpr int kListingCount = 2000;
constexpr char kEntranceType[] = "entrance";
constexpr char kWorkNoticeBox[] = "workNotification";
constexpr char kAnnouncementBox[] = "announcement";
// vertical_bar_view::kViewEventUpdateRedPoint of the navigation bar.
constexpr int kBarEventUpdateRedPoint = 1018;

// What the list reads of a profile, copied on the answering thread: the contact cache shares its profiles
// with other threads.
struct ProfileNames {
  int64_t uid;
  std::string nick;
  std::string avatar_media_id;
  std::string org_info;
};
using Profiles = std::vector<ProfileNames>;

Profiles CopyNames(const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
  Profiles names;
  for (const auto& profile : profiles) {
    if (profile)
      names.push_back({profile->uid(), profile->nick(), profile->avatar_media_id(), profile->org_Info_str()});
  }
  return names;
}

const ProfileNames* FindProfile(const Profiles& profiles, int64_t uid) {
  for (const ProfileNames& profile : profiles) {
    if (profile.uid == uid)
      return &profile;
  }
  return nullptr;
}

// False when the organisation text is not a JSON object; else its "orgline_long", "" when missing.
bool OrgLine(const std::string& org_info, std::string* line) {
  rapidjson::Document document;
  if (utility::ParseJson(org_info, document) != utility::JsonParseResult::kOk || !document.IsObject())
    return false;
  line->clear();
  utility::JsonHelper::ParseString(document, "orgline_long", *line);
  return true;
}

const std::string& TextOf(const Variant& record, const char* key) {
  static const std::string empty;
  return record.has(key) && record.at(key).isString() ? record.at(key).asConstString() : empty;
}

int64_t IntOf(const Variant& record, const char* key) {
  return record.has(key) && record.at(key).isInt64() ? record.at(key).asInt64() : 0;
}

// Single records, and entrances where the caller asks, take the peer's names; group records the last
// sender's nick.
void CompleteNames(Variant& record, const OVXConversation& conversation, const Profiles& profiles,
                   bool with_entrances) {
  const std::string& type = TextOf(record, "type");
  if (type == "single" || (with_entrances && type == kEntranceType)) {
    if (const ProfileNames* peer = FindProfile(profiles, biz::getPearUid(conversation))) {
      record["title"] = Variant(peer->nick);
      record["avatar_media_id"] = Variant(peer->avatar_media_id);
      std::string line;
      if (OrgLine(peer->org_info, &line))
        record["orgline"] = Variant(line);
    }
  } else if (type == "group" && !biz::isSystemMsg(conversation.last_msg)) {
    if (const ProfileNames* sender = FindProfile(profiles, biz::getLastMsgSenderUid(conversation)))
      record["last_msg_sender"] = Variant(sender->nick);
  }
}

}  // namespace

namespace {

// What the order reads of a record, read once per publication rather than at every comparison.
struct SortKey {
  explicit SortKey(const Variant& record)
      : pinned(IntOf(record, "top_rank") > 0),
        time(IntOf(record, "modify_time")),
        cid(&TextOf(record, "cid")),
        record(&record) {}
  bool operator<(const SortKey& other) const {
    if (pinned != other.pinned)
      return pinned;
    if (time != other.time)
      return time > other.time;
    return *cid < *other.cid;
  }
  bool pinned;
  int64_t time;
  const std::string* cid;
  const Variant* record;
};

}  // namespace

bool ConversationListsBefore(const Variant& a, const Variant& b) {
  return SortKey(a) < SortKey(b);
}

namespace {

VariantPtr Badge(int64_t count, bool mute) {
  auto badge = std::make_shared<Variant>(Variant::Map());
  (*badge)["count"] = Variant(static_cast<long>(count));
  (*badge)["mute"] = Variant(mute);
  return badge;
}

std::string CidOf(const VariantPtr& value) {
  std::string cid;
  shell_vm::ReadString(value, "cid", &cid);
  return cid;
}

void FirePageEvent(const char* name, CefRefPtr<CefValue> argument) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetValue(0, argument);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

void IgnoreFailure(const biz::ErrorResult&) {}

}  // namespace

IMListViewModel::IMListViewModel() : anchor_(std::make_shared<Anchor>(Anchor{this})) {
  RegisterIMListItemDataType();
  const std::weak_ptr<Anchor> weak = anchor_;
  biz::MessageBoxManager::Instance().registerObserver(this, [weak](std::string, int) {
    PostToModel(weak, [](const std::shared_ptr<IMListViewModel>& model) { model->notify(); });
  });
  biz::IMConversation::Instance().AddConvCallback(
      reinterpret_cast<uint64_t>(this),
      [weak](const std::vector<OVXConversation>& added) {
        PostToModel(weak, [added](const std::shared_ptr<IMListViewModel>& model) {
          for (const OVXConversation& conversation : added)
            model->addConversation(conversation);
        });
      },
      [weak](const std::vector<OVXConversation>& updated) {
        PostToModel(weak, [updated](const std::shared_ptr<IMListViewModel>& model) {
          for (const OVXConversation& conversation : updated)
            model->updateConversation(conversation);
        });
      },
      [weak](const std::vector<std::string>& removed) {
        PostToModel(weak, [removed](const std::shared_ptr<IMListViewModel>& model) {
          for (const std::string& cid : removed)
            model->removeConversation(cid);
        });
      },
      [](const std::vector<std::string>&) {},
      // The new rank reaches the list with the conversation's update; pages hear of it at once. Ranks are
      // millisecond times, so they travel by the page values' 64-bit rule rather than cut to 32 bits.
      [](const std::string& cid, int64_t top_rank) {
        CefRefPtr<CefDictionaryValue> change = CefDictionaryValue::Create();
        change->SetString("cId", cid);
        change->SetValue("sort", utility::Int64ToPageValue(top_rank));
        CefRefPtr<CefValue> argument = CefValue::Create();
        argument->SetDictionary(change);
        FirePageEvent("im.conversation.top", argument);
      });
}

IMListViewModel::~IMListViewModel() {
  anchor_.reset();
  biz::IMConversation::Instance().RemoveConvCallback(reinterpret_cast<uint64_t>(this));
  biz::MessageBoxManager::Instance().registerObserver(this, nullptr);
}

// static
void IMListViewModel::PostToModel(const std::weak_ptr<Anchor>& anchor,
                                  std::function<void(const std::shared_ptr<IMListViewModel>&)> step) {
  auto run = [anchor, step] {
    std::shared_ptr<Anchor> held = anchor.lock();
    if (!held)
      return;
    // Kept alive while the step runs, even if a view that a publication reaches lets it go.
    std::shared_ptr<ViewModel> model = held->owner->weak_from_this().lock();
    if (model)
      step(std::static_pointer_cast<IMListViewModel>(model));
  };
  if (CefCurrentlyOn(TID_UI))
    run();
  else
    CefPostTask(TID_UI, run);
}

bool IMListViewModel::actionImpl(int code, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case im_list_view_mode::kActionShowProfile:
      return showProfile(value);
    case im_list_view_mode::kActionGetConversation:
      return getConversations(value);
    case im_list_view_mode::kActionGetSubConversation:
      return getSubConversations(value);
    case im_list_view_mode::kActionSetTopConversation:
      return setTopConversations(value);
    case im_list_view_mode::kActionCancelTopConversation:
      return cancelTopConversations(value);
    case im_list_view_mode::kActionRemoveConversation:
      return removeConversations(value);
    case im_list_view_mode::kActionClearConversation:
      return clearConversation(value);
    case im_list_view_mode::kActionSelectConversation:
      return selectConversation(value);
    case im_list_view_mode::kActionSwitchRedConversation:
      return switchRedConversation(value);
    case im_list_view_mode::kActionSetNotifyOff:
      return setNotifyOff(value);
    case im_list_view_mode::kActionCancelNotifyOff:
      return cancelNotifyOff(value);
    default:
      return false;
  }
}

void IMListViewModel::fetch() {
  CEF_REQUIRE_UI_THREAD();
  const std::weak_ptr<Anchor> weak = anchor_;
  biz::IMConversation::Instance().GetConversations(
      kListingCount,
      [weak](const std::vector<OVXConversation>& answer, bool) {
        // Shared, not copied: the contact manager copies its callbacks once per directory batch.
        auto conversations = std::make_shared<const std::vector<OVXConversation>>(answer);
        std::vector<int64_t> uids;
        for (const OVXConversation& conversation : *conversations) {
          if (conversation.type == ostrel::yorb::CONV_TYPE_SINGLE)
            uids.push_back(biz::getPearUid(conversation));
          else if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP)
            uids.push_back(biz::getLastMsgSenderUid(conversation));
        }
        biz::ContactManager::Instance().GetUserProfileByIds(
            uids,
            [weak, conversations](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
              auto names = std::make_shared<const Profiles>(CopyNames(profiles));
              PostToModel(weak, [conversations, names](const std::shared_ptr<IMListViewModel>& model) {
                for (const OVXConversation& conversation : *conversations) {
                  VariantPtr record = OVXConversationToVariant(conversation);
                  if (!record) {
                    model->conv_map_.erase(conversation.cid);
                    continue;
                  }
                  CompleteNames(*record, conversation, *names, true);
                  const std::string& entrance_id = TextOf(*record, "entrance_id");
                  if (TextOf(*record, "type") == kEntranceType && !entrance_id.empty())
                    model->fetchSub(entrance_id, false);
                  // An update that came before this answer is newer than it.
                  model->conv_map_.emplace(conversation.cid, record);
                  model->notify();
                }
              });
            },
            IgnoreFailure);
      },
      nullptr);
}

void IMListViewModel::fetchSub(const std::string& entrance_id, bool update) {
  CEF_REQUIRE_UI_THREAD();
  const std::weak_ptr<Anchor> weak = anchor_;
  biz::IMConversation::Instance().GetSubConversationsById(
      entrance_id,
      [weak, entrance_id, update](const std::vector<OVXConversation>& answer) {
        auto children = std::make_shared<const std::vector<OVXConversation>>(answer);
        std::vector<int64_t> uids;
        for (const OVXConversation& child : *children)
          uids.push_back(biz::getPearUid(child));
        biz::ContactManager::Instance().GetUserProfileByIds(
            uids,
            [weak, entrance_id, update, children](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
              auto names = std::make_shared<const Profiles>(CopyNames(profiles));
              PostToModel(weak, [entrance_id, update, children, names](const std::shared_ptr<IMListViewModel>& model) {
                ConversationMap sub_list;
                for (const OVXConversation& child : *children) {
                  VariantPtr record = OVXConversationToVariant(child);
                  if (!record)
                    continue;
                  CompleteNames(*record, child, *names, false);
                  sub_list.emplace(child.cid, record);
                }
                if (update)
                  model->sub_conv_map_.erase(entrance_id);
                model->sub_conv_map_.emplace(entrance_id, std::move(sub_list));
                model->notify();
              });
            },
            IgnoreFailure);
      },
      nullptr);
}

void IMListViewModel::addConversation(const OVXConversation& conversation) {
  updateConversation(conversation);
}

void IMListViewModel::updateConversation(const OVXConversation& conversation) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToModel(anchor_, [conversation](const std::shared_ptr<IMListViewModel>& model) {
      model->updateConversation(conversation);
    });
    return;
  }
  VariantPtr record = OVXConversationToVariant(conversation);
  int64_t uid = 0;
  if (conversation.type == ostrel::yorb::CONV_TYPE_SINGLE)
    uid = biz::getPearUid(conversation);
  else if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP)
    uid = biz::getLastMsgSenderUid(conversation);
  else
    return storeUpdate(conversation, record);

  const std::weak_ptr<Anchor> weak = anchor_;
  biz::ContactManager::Instance().GetUserProfileByIds(
      {uid},
      [weak, conversation, record](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
        const Profiles names = CopyNames(profiles);
        PostToModel(weak, [conversation, record, names](const std::shared_ptr<IMListViewModel>& model) {
          if (!record) {
            auto sub_list = model->sub_conv_map_.find(conversation.parent_id);
            if (sub_list != model->sub_conv_map_.end())
              sub_list->second.erase(conversation.cid);
            model->conv_map_.erase(conversation.cid);
            model->notify();
            return;
          }
          CompleteNames(*record, conversation, names, true);
          const std::string& entrance_id = TextOf(*record, "entrance_id");
          if (TextOf(*record, "type") == kEntranceType && !entrance_id.empty())
            model->fetchSub(entrance_id, true);
          model->storeUpdate(conversation, record);
        });
      },
      [weak, conversation, record](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetUserProfileByIds error=" << error.debugString();
        PostToModel(weak, [conversation, record](const std::shared_ptr<IMListViewModel>& model) {
          model->storeUpdate(conversation, record);
        });
      });
}

void IMListViewModel::storeUpdate(const OVXConversation& conversation, VariantPtr record) {
  auto sub_list = sub_conv_map_.find(conversation.parent_id);
  if (record && record->at("is_multi_sub_conv").asBool()) {
    // A child of an entrance never listed has no place to go until that entrance is opened.
    if (sub_list != sub_conv_map_.end()) {
      sub_list->second.erase(conversation.cid);
      sub_list->second.emplace(conversation.cid, record);
    }
    notify();
    return;
  }
  if (record) {
    conv_map_[conversation.cid] = record;
    notify();
    return;
  }
  if (sub_list != sub_conv_map_.end())
    sub_list->second.erase(conversation.cid);
  else
    conv_map_.erase(conversation.cid);
  const std::string first = notify();
  // The chat pane must not keep showing a conversation the list dropped.
  if (first.empty() || conversation.cid != current_id_ ||
      !(entrance_id_.empty() || entrance_id_ == conversation.parent_id))
    return;
  VariantPtr select = shell_vm::SwitchConversationRecord(first);
  ProtoWriter(proto_define::swtich_conversation, select).set_string("parent_cid", entrance_id_);
  selectConversation(select);
}

void IMListViewModel::removeConversation(const std::string& cid) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToModel(anchor_, [cid](const std::shared_ptr<IMListViewModel>& model) { model->removeConversation(cid); });
    return;
  }
  for (auto& sub_list : sub_conv_map_)
    sub_list.second.erase(cid);
  sub_conv_map_.erase(cid);
  conv_map_.erase(cid);
  notify();
}

void IMListViewModel::onUnreadCountChanged(const std::string& key, int count) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToModel(anchor_, [](const std::shared_ptr<IMListViewModel>& model) { model->notify(); });
    return;
  }
  notify();
}

std::string IMListViewModel::notify() {
  CEF_REQUIRE_UI_THREAD();
  const int64_t urgent = biz::ZZellStatusStore::Instance().GetUnreadZellCount(nullptr);
  biz::MessageBoxManager& boxes = biz::MessageBoxManager::Instance();
  const int64_t work = static_cast<int64_t>(boxes.GetUnread(kWorkNoticeBox));
  const bool work_mute = boxes.GetMute(kWorkNoticeBox);
  const int64_t announcement = static_cast<int64_t>(boxes.GetUnread(kAnnouncementBox));
  const bool announcement_mute = boxes.GetMute(kAnnouncementBox);

  // A muted box still counts; a muted conversation's red point is already 0; sub-lists do not count.
  int64_t total = work + urgent + announcement;
  for (const auto& entry : conv_map_)
    total += IntOf(*entry.second, "red_point");
  if (View* bar = View::getViewFromPath("MainView.VerticalBar")) {
    auto badge = std::make_shared<Variant>(Variant::Map());
    (*badge)["button_name"] = Variant("button_message");
    (*badge)["count"] = Variant(std::to_string(total));
    bar->notify(kBarEventUpdateRedPoint, badge);
  }

  static const ConversationMap kNoSubList;
  const ConversationMap* shown = &conv_map_;
  if (!entrance_id_.empty()) {
    auto sub_list = sub_conv_map_.find(entrance_id_);
    shown = sub_list == sub_conv_map_.end() ? &kNoSubList : &sub_list->second;
  }
  // Sorted by pointer and copied once: the listing publishes after every stored conversation.
  std::vector<SortKey> order;
  order.reserve(shown->size());
  for (const auto& entry : *shown)
    order.emplace_back(*entry.second);
  std::sort(order.begin(), order.end());
  auto list = std::make_shared<Variant>(Variant::Array());
  Variant::Array& rows = list->asArray();
  rows.reserve(order.size());
  for (const SortKey& key : order)
    rows.push_back(*key.record);
  const std::string first = rows.empty() ? std::string() : TextOf(rows.front(), "cid");

  setProperty("conv_list", list, true);
  setProperty("conv_current", std::make_shared<Variant>(current_id_), true);
  setProperty("show_sub_list", std::make_shared<Variant>(!entrance_id_.empty()), true);
  setProperty("un_read_zell", Badge(urgent, false), true);
  setProperty("un_read_work_notice", Badge(work, work_mute), true);
  setProperty("un_read_announcement", Badge(announcement, announcement_mute), true);
  return first;
}

bool IMListViewModel::showProfile(VariantPtr value) {
  std::string type;
  shell_vm::ReadString(value, "type", &type);
  if (type != "single") {
    LOG(WARNING) << "unknown chat_type = " << type;
    return true;
  }
  if (auto show = GetShellViewModelHooks().show_profile_popup)
    show(IntOf(*value, "px"), IntOf(*value, "py"), IntOf(*value, "uid"), biz::CurrentUser::GetTenantId(), 0, false);
  return true;
}

bool IMListViewModel::getConversations(VariantPtr value) {
  entrance_id_.clear();
  std::call_once(fetch_flag, [this] { fetch(); });
  notify();
  return true;
}

bool IMListViewModel::getSubConversations(VariantPtr value) {
  std::string entrance_id;
  shell_vm::ReadString(value, "entrance_id", &entrance_id);
  if (entrance_id.empty() || entrance_id == entrance_id_)
    return true;
  entrance_id_ = entrance_id;
  std::call_once(fetch_flag, [this] { fetch(); });
  notify();
  return true;
}

bool IMListViewModel::setTopConversations(VariantPtr value) {
  biz::IMConversation::Instance().SetTopConversation(CidOf(value), true, nullptr, nullptr);
  return true;
}

bool IMListViewModel::cancelTopConversations(VariantPtr value) {
  biz::IMConversation::Instance().SetTopConversation(CidOf(value), false, nullptr, nullptr);
  return true;
}

bool IMListViewModel::removeConversations(VariantPtr value) {
  biz::IMConversation::Instance().RemoveConversation(
      CidOf(value), [] {}, IgnoreFailure);
  return true;
}

bool IMListViewModel::clearConversation(VariantPtr value) {
  const std::string cid = CidOf(value);
  biz::IMConversation::Instance().ClearConversation(
      cid,
      [cid] {
        CefRefPtr<CefValue> argument = CefValue::Create();
        argument->SetString(cid);
        FirePageEvent("im.conversation.clearMsg", argument);
      },
      IgnoreFailure);
  return true;
}

bool IMListViewModel::selectConversation(VariantPtr record) {
  if (!record || !record->isMap()) {
    LOG(ERROR) << "not match in conv_map and sub_conv_map, pointer nullptr.";
    return false;
  }
  const std::string cid = ProtoReader(proto_define::swtich_conversation, record).get_string("cid");
  VariantPtr found;
  std::string found_entrance;
  auto top = conv_map_.find(cid);
  if (top != conv_map_.end()) {
    found = top->second;
  } else {
    for (const auto& sub_list : sub_conv_map_) {
      auto child = sub_list.second.find(cid);
      if (child != sub_list.second.end()) {
        found = child->second;
        found_entrance = sub_list.first;
      }
    }
  }
  if (!found) {
    // Only the id: the record may carry a draft, and logs are uploaded.
    LOG(ERROR) << "not match in conv_map and sub_conv_map, cid=" << cid;
    return false;
  }
  if (found_entrance.empty()) {
    getConversations(nullptr);
  } else {
    auto entrance = std::make_shared<Variant>(Variant::Map());
    (*entrance)["entrance_id"] = Variant(found_entrance);
    getSubConversations(entrance);
  }
  current_id_ = cid;

  const Variant& item = *found;
  ProtoWriter writer(proto_define::swtich_conversation, record);
  for (const char* key : {"type", "title", "orgline", "avatar_media_id", "draft"})
    writer.set_string(key, TextOf(item, key));
  writer.set_int64("uid", IntOf(item, "uid"));
  writer.set_bool("is_mute_all", item.has("is_mute_all") && item.at("is_mute_all").asBool());
  writer.set_bool("at_all_permission", item.has("at_all_permission") && item.at("at_all_permission").asBool());
  // Let go of the previous selection first: the same record selected again must fire again.
  setProperty("select_conv", nullptr, false);
  setProperty("select_conv", record, true);
  return true;
}

bool IMListViewModel::switchRedConversation(VariantPtr value) {
  auto position = std::make_shared<Variant>(Variant::Map());
  (*position)["entrance_id"] = Variant(entrance_id_);
  (*position)["current_id"] = Variant(current_id_);
  setProperty("switch_red_conv", position, true);
  return true;
}

namespace {

bool UpdateNotificationOff(const std::string& cid, int status) {
  biz::IMConversation::Instance().UpdateNotificationOffStatus(
      cid, status, [cid] { LOG(INFO) << "UpdateNotificationOffStatus success, " << cid; },
      [cid](const biz::ErrorResult& error) {
        LOG(ERROR) << "UpdateNotificationOffStatus failed, cid=" << cid << ", " << error.debugString();
      });
  return true;
}

}  // namespace

bool IMListViewModel::setNotifyOff(VariantPtr value) {
  return UpdateNotificationOff(CidOf(value), 1);
}

bool IMListViewModel::cancelNotifyOff(VariantPtr value) {
  return UpdateNotificationOff(CidOf(value), 0);
}

}  // namespace client_zell
