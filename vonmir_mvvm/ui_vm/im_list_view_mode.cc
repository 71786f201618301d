/*
 * Keeps the conversation list and publishes it to the page as properties. Conversations arrive
 * from the one listing, from the engine's change callbacks and from selections not yet held; each
 * becomes a record, is completed with names and lands in conv_map_ or, for an entrance's child, in
 * sub_conv_map_. notify publishes the level chosen by entrance_id_, and publishSoon folds a burst
 * of changes into one such publication. The maps belong to the UI thread, so callbacks hold a weak
 * reference and post back to it. Tickets drop answers that a later update or selection has
 * overtaken.
 */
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
#include "include/wrapper/cef_helpers.h"
#include "utility/cef_and_base_value_transformation.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_mvvm/ui_vm/im_list_order.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;

constexpr int kListingCount = 2000;

// A look-up the sign-out ended is expected: the names stay as the engine gave them.
void LogNamesNotFound(const biz::ErrorResult& error) {
  if (biz::ContactManager::IsSignedOut(error))
    LOG(INFO) << "GetUserProfileByIds ended by the sign-out";
  else
    LOG(ERROR) << "GetUserProfileByIds error=" << error.debugString();
}
// Conversations of the listing's answer stored per UI task: the UI thread turns its loop between two slices.
constexpr size_t kListingSlice = 250;
// Has to equal the "type" that OVXConversationToVariant writes for an entrance.
constexpr char kEntranceType[] = "entrance";
constexpr char kWorkNoticeBox[] = "workNotification";
constexpr char kAnnouncementBox[] = "announcement";

using Profiles = std::vector<IMListProfileNames>;

// Takes just the fields the records use and skips null profiles, so the tasks posted to the UI
// thread carry plain data instead of profile objects.
Profiles CopyNames(const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
  Profiles names;
  for (const auto& profile : profiles) {
    if (profile)
      names.push_back({profile->uid(), profile->nick(), profile->avatar_media_id(), profile->org_Info_str()});
  }
  return names;
}

// Null when the look-up brought no such person, in which case callers leave the record as it is.
// The pointer leads into the given vector and lives no longer than that.
const IMListProfileNames* FindProfile(const Profiles& profiles, int64_t uid) {
  for (const IMListProfileNames& profile : profiles) {
    if (profile.uid == uid)
      return &profile;
  }
  return nullptr;
}

// The person whose names the record of `conversation` takes: the peer of a single conversation, the last sender
// of a group; false for another type.
bool NamedUid(const OVXConversation& conversation, int64_t* uid) {
  if (conversation.type == ostrel::yorb::CONV_TYPE_SINGLE)
    *uid = biz::getPearUid(conversation);
  else if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP)
    *uid = biz::getLastMsgSenderUid(conversation);
  else
    return false;
  return true;
}

// False when the organisation text is not a JSON object; else its "orgline_long", "" when missing.
bool OrgLine(const std::string& org_info, std::string* line) {
  rapidjson::Document document;
  if (utility::ParseJson(org_info, document) != utility::JsonParseResult::kOk || !document.IsObject())
    return false;
  // Cleared before the look-up so that a missing key gives "" rather than text the caller had
  // there.
  line->clear();
  utility::JsonHelper::ParseString(document, "orgline_long", *line);
  return true;
}

// A reference, not a copy: publishing reads three keys of each of up to 2000 records.
const std::string& TextOf(const Variant& record, const char* key) {
  // The result refers either into the record or to this shared empty text, so it must not be used
  // after the record is gone or that key is changed.
  static const std::string empty;
  const Variant* member = page_args::Member(record, key);
  return member && member->isString() ? member->asConstString() : empty;
}

// Single records, and entrances where the caller asks, take the peer's names; group records the last
// sender's nick, but for a recall, whose text names the sender already: it is written anew once the sender is
// found, who may not have been known when the record was made.
void CompleteNames(Variant& record, const OVXConversation& conversation, const Profiles& profiles,
                   bool with_entrances) {
  const std::string& type = TextOf(record, "type");
  const OVXMessage& last = conversation.last_msg;
  const Variant* sender_self = page_args::Member(record, "is_sender_self");
  // A record whose is_sender_self is missing or not a boolean is treated as another person's
  // message.
  if (last.is_recall && !(sender_self && sender_self->isBool() && sender_self->asBool())) {
    if (const IMListProfileNames* sender = FindProfile(profiles, biz::getLastMsgSenderUid(conversation)))
      record["last_msg_text"] = Variant(RecalledByText(sender->nick));
  }
  if (type == "single" || (with_entrances && type == kEntranceType)) {
    // Without the peer's profile the title from the engine's data stays.
    if (const IMListProfileNames* peer = FindProfile(profiles, biz::getPearUid(conversation))) {
      record["title"] = Variant(peer->nick);
      record["avatar_media_id"] = Variant(peer->avatar_media_id);
      std::string line;
      // An organisation text that cannot be read leaves the old orgline in place; one without the
      // key sets it to "".
      if (OrgLine(peer->org_info, &line))
        record["orgline"] = Variant(line);
    }
  } else if (type == "group" && !biz::isSystemMsg(conversation.last_msg) && !conversation.last_msg.is_recall) {
    if (const IMListProfileNames* sender = FindProfile(profiles, biz::getLastMsgSenderUid(conversation)))
      record["last_msg_sender"] = Variant(sender->nick);
  }
}

}  // namespace

// Builds two places for each comparison, which is fine for a single pair. notify prepares one
// place per record before it sorts, so that the keys are not read again at each comparison.
bool ConversationListsBefore(const Variant& a, const Variant& b) {
  return ListPlace(a) < ListPlace(b);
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
  page_args::ReadText(value, "cid", &cid);
  return cid;
}

// The event centre takes a list, so the single argument travels as its element 0.
void FirePageEvent(const char* name, CefRefPtr<CefValue> argument) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetValue(0, argument);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

void IgnoreFailure(const biz::ErrorResult&) {}

}  // namespace

// The header boxes' counts, read once per publication.
struct IMListViewModel::Boxes {
  // One reading serves both the total and the separate badges, so the numbers of one publication
  // agree even if a count changes meanwhile.
  Boxes() {
    urgent = biz::ZZellStatusStore::Instance().GetUnreadZellCount(nullptr);
    biz::MessageBoxManager& boxes = biz::MessageBoxManager::Instance();
    work = static_cast<int64_t>(boxes.GetUnread(kWorkNoticeBox));
    work_mute = boxes.GetMute(kWorkNoticeBox);
    announcement = static_cast<int64_t>(boxes.GetUnread(kAnnouncementBox));
    announcement_mute = boxes.GetMute(kAnnouncementBox);
  }
  int64_t urgent;
  int64_t work;
  bool work_mute;
  int64_t announcement;
  bool announcement_mute;
};

namespace {}  // namespace

// The row type is made known to Qt here, before this model can publish a record.
IMListViewModel::IMListViewModel() : selections_(std::make_unique<LatestRequest>()) {
  RegisterIMListItemDataType();
}

// The object's address is the key under which activate subscribed, so the same value has to be
// used here. Tasks already posted hold weak references and do not keep the model alive.
IMListViewModel::~IMListViewModel() {
  biz::IMConversation::Instance().RemoveConvCallback(reinterpret_cast<uint64_t>(this));
  biz::MessageBoxManager::Instance().registerObserver(this, nullptr);
}

// May be called again and again; subscribed_ lets the first call alone register the callbacks.
void IMListViewModel::activate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::activate();
  if (subscribed_)
    return;
  subscribed_ = true;
  // Taken here and not in the constructor, because a weak reference to the model needs a shared
  // pointer that already owns it.
  const std::weak_ptr<IMListViewModel> weak = WeakSelf(this);
  biz::MessageBoxManager::Instance().registerObserver(
      this, [weak](std::string, int) { PostToUi(weak, [](IMListViewModel& model) { model.publishSoon(); }); });
  biz::IMConversation::Instance().AddConvCallback(
      reinterpret_cast<uint64_t>(this),
      [weak](const std::vector<OVXConversation>& added) {
        // The engine's vector is copied into the task, since the reference it came by may be gone
        // when the task runs.
        PostToUi(weak, [added](IMListViewModel& model) {
          for (const OVXConversation& conversation : added)
            model.addConversation(conversation);
        });
      },
      [weak](const std::vector<OVXConversation>& updated) {
        PostToUi(weak, [updated](IMListViewModel& model) {
          for (const OVXConversation& conversation : updated)
            model.updateConversation(conversation);
        });
      },
      [weak](const std::vector<std::string>& removed) {
        PostToUi(weak, [removed](IMListViewModel& model) {
          for (const std::string& cid : removed)
            model.removeConversation(cid);
        });
      },
      [](const std::vector<std::string>&) {},
      // The new rank reaches the list with the conversation's update; pages hear of it at once. Ranks are
      // millisecond times, so they travel by the page values' 64-bit rule rather than cut to 32 bits.
      [](const std::string& cid, int64_t top_rank) {
        // Nothing of the model is read here, hence no weak reference and no posting to it.
        CefRefPtr<CefDictionaryValue> change = CefDictionaryValue::Create();
        change->SetString("cId", cid);
        change->SetValue("sort", utility::Int64ToPageValue(top_rank));
        CefRefPtr<CefValue> argument = CefValue::Create();
        argument->SetDictionary(change);
        FirePageEvent("im.conversation.top", argument);
      });
}

// For a selection, false may also mean that the conversation is not held yet and is being fetched;
// it can still open afterwards.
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

// Runs once per model, through fetch_flag. The engine's answer first has its people looked up, and
// storeListing then takes conversations and names together on the UI thread, so rows of the
// listing appear with their names.
void IMListViewModel::fetch() {
  CEF_REQUIRE_UI_THREAD();
  // From here until endListing, noteRemoved remembers each removal, so that the older answer
  // cannot bring a removed row back.
  listing_ = true;
  const std::weak_ptr<IMListViewModel> weak = WeakSelf(this);
  biz::IMConversation::Instance().GetConversations(
      kListingCount,
      [weak](const std::vector<OVXConversation>& answer, bool) {
        // Shared, not copied: the contact manager copies its callbacks once per directory batch.
        auto conversations = std::make_shared<const Conversations>(answer);
        std::vector<int64_t> uids;
        for (const OVXConversation& conversation : *conversations) {
          int64_t uid = 0;
          if (NamedUid(conversation, &uid))
            uids.push_back(uid);
        }
        biz::ContactManager::Instance().GetUserProfileByIds(
            uids,
            [weak, conversations](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
              auto names = std::make_shared<const Names>(CopyNames(profiles));
              PostToUi(weak,
                       [conversations, names](IMListViewModel& model) { model.storeListing(conversations, names, 0); });
            },
            IgnoreFailure);
      },
      nullptr);
}

// Stores the slice starting at first and posts itself for the next. With 600 conversations the
// slices start at 0, 250 and 500; the last one ends at 600 and closes the listing. An empty answer
// closes it at once.
void IMListViewModel::storeListing(std::shared_ptr<const Conversations> conversations,
                                   std::shared_ptr<const Names> names, size_t first) {
  CEF_REQUIRE_UI_THREAD();
  if (first >= conversations->size())
    return endListing();
  const size_t end = std::min(conversations->size(), first + kListingSlice);
  for (size_t n = first; n < end; ++n) {
    const OVXConversation& conversation = (*conversations)[n];
    // A removal reported since the listing was asked for is newer than its answer, as an update is.
    if (removed_while_listing_.count(conversation.cid) != 0)
      continue;
    VariantPtr record = OVXConversationToVariant(conversation);
    if (!record) {
      eraseTop(conversation.cid);
      continue;
    }
    CompleteNames(*record, conversation, *names, true);
    // An entrance's children are fetched along with it, so its sub-list can be ready before the
    // user opens it.
    const std::string& entrance_id = TextOf(*record, "entrance_id");
    if (TextOf(*record, "type") == kEntranceType && !entrance_id.empty())
      fetchSub(entrance_id, false);
    // An update that came before this answer is newer than it.
    storeTop(conversation.cid, record, false);
  }
  // Each slice is published by itself, so the page fills up step by step instead of waiting for
  // the whole listing.
  notify();
  if (end == conversations->size())
    return endListing();
  PostToUi(WeakSelf(this),
           [conversations, names, end](IMListViewModel& model) { model.storeListing(conversations, names, end); });
}

// With the answer stored, no older data can undo a removal, and the remembered ids are dropped.
void IMListViewModel::endListing() {
  listing_ = false;
  removed_while_listing_.clear();
}

// Has to be called before the maps change: it looks in them to tell whether a row was really
// there, and logs just in that case.
void IMListViewModel::noteRemoved(const std::string& cid) {
  if (listing_)
    removed_while_listing_.insert(cid);
  bool held = conv_map_.count(cid) != 0;
  for (const auto& sub_list : sub_conv_map_)
    held = held || sub_list.second.count(cid) != 0;
  // The row's going, for people reading the log (a group disbanded or left goes at once).
  if (held)
    LOG(INFO) << "the conversation leaves the list, cid=" << cid;
}

// Loads an entrance's children with their peers' names into sub_conv_map_. With update set the old
// sub-list is replaced; without it emplace keeps a sub-list already stored, which may hold newer
// records than this answer. The optional last argument runs on the UI thread.
void IMListViewModel::fetchSub(const std::string& entrance_id, bool update,
                               std::function<void(IMListViewModel&)> then) {
  CEF_REQUIRE_UI_THREAD();
  const std::weak_ptr<IMListViewModel> weak = WeakSelf(this);
  biz::IMConversation::Instance().GetSubConversationsById(
      entrance_id,
      [weak, entrance_id, update, then](const std::vector<OVXConversation>& answer) {
        auto children = std::make_shared<const Conversations>(answer);
        std::vector<int64_t> uids;
        for (const OVXConversation& child : *children)
          uids.push_back(biz::getPearUid(child));
        biz::ContactManager::Instance().GetUserProfileByIds(
            uids,
            [weak, entrance_id, update, then,
             children](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
              auto names = std::make_shared<const Names>(CopyNames(profiles));
              PostToUi(weak, [entrance_id, update, then, children, names](IMListViewModel& model) {
                // Built completely before the old sub-list is erased; both happen in one UI task,
                // so no publication finds the sub-list missing.
                ConversationMap sub_list;
                for (const OVXConversation& child : *children) {
                  VariantPtr record = OVXConversationToVariant(child);
                  if (!record)
                    continue;
                  CompleteNames(*record, child, *names, false);
                  sub_list.emplace(child.cid, record);
                }
                if (update)
                  model.sub_conv_map_.erase(entrance_id);
                model.sub_conv_map_.emplace(entrance_id, std::move(sub_list));
                // Another level's sub-list changes no row shown.
                if (model.entrance_id_ == entrance_id)
                  model.notify();
                else
                  model.publishSoon();
                // Called last, when the children are already in the map: Miss::Store relies on
                // that to select one of them.
                if (then)
                  then(model);
              });
            },
            IgnoreFailure);
      },
      nullptr);
}

// An added conversation may be held already, from the listing for instance. The update path
// inserts or replaces, so it serves both.
void IMListViewModel::addConversation(const OVXConversation& conversation) {
  updateConversation(conversation);
}

// Makes the record first, then asks for the one person it names, and stores it when that answer is
// in. The row therefore changes after the look-up, not at once, and a failed look-up still stores
// it without the new names.
void IMListViewModel::updateConversation(const OVXConversation& conversation) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToUi(WeakSelf(this), [conversation](IMListViewModel& model) { model.updateConversation(conversation); });
    return;
  }
  VariantPtr record = OVXConversationToVariant(conversation);
  // This update supersedes any earlier one of the conversation still waiting for its names.
  name_requests_.erase(conversation.cid);
  int64_t uid = 0;
  // A type with nobody to name needs no look-up; storeUpdate also copes with a null record.
  if (!NamedUid(conversation, &uid))
    return storeUpdate(conversation, record);
  if (!record)
    return dropNamed(conversation);

  std::unique_ptr<LatestRequest>& requests = name_requests_[conversation.cid];
  if (!requests)
    requests = std::make_unique<LatestRequest>();
  // The ticket guards the order of answers: if two updates of one conversation follow closely and
  // the first one's names arrive last, its task is dropped and the newer record stays.
  const LatestRequest::Ticket ticket = requests->Next();
  const std::weak_ptr<IMListViewModel> weak = WeakSelf(this);
  biz::ContactManager::Instance().GetUserProfileByIds(
      {uid},
      [weak, conversation, record, ticket](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
        PostToUi(weak, ticket, [conversation, record, names = CopyNames(profiles)](IMListViewModel& model) {
          // The answer is in, so the entry goes; the map then holds just conversations still
          // waiting for names.
          model.name_requests_.erase(conversation.cid);
          CompleteNames(*record, conversation, names, true);
          const std::string& entrance_id = TextOf(*record, "entrance_id");
          // The entrance itself has changed, so its sub-list is loaded anew and replaces the old
          // one.
          if (TextOf(*record, "type") == kEntranceType && !entrance_id.empty())
            model.fetchSub(entrance_id, true);
          model.storeUpdate(conversation, record);
        });
      },
      [weak, conversation, record, ticket](const biz::ErrorResult& error) {
        LogNamesNotFound(error);
        // The update must not be lost for want of a name, so the record is stored as the engine's
        // data made it.
        PostToUi(weak, ticket, [conversation, record](IMListViewModel& model) {
          model.name_requests_.erase(conversation.cid);
          model.storeUpdate(conversation, record);
        });
      });
}

// Takes away a single or group conversation that no longer gives a record. It tries the parent's
// sub-list as well as the main list, and erasing an id that is not there does nothing. noteRemoved
// comes first, while the row can still be found.
void IMListViewModel::dropNamed(const OVXConversation& conversation) {
  noteRemoved(conversation.cid);
  if (conversation.cid == current_id_)
    closeCurrent();
  auto sub_list = sub_conv_map_.find(conversation.parent_id);
  if (sub_list != sub_conv_map_.end())
    sub_list->second.erase(conversation.cid);
  eraseTop(conversation.cid);
  notify();
}

// Ends an update in one of three ways: a child's record goes into its parent's sub-list, another
// record into the main list, and a null record takes the row away.
void IMListViewModel::storeUpdate(const OVXConversation& conversation, VariantPtr record) {
  auto sub_list = sub_conv_map_.find(conversation.parent_id);
  if (record && record->at("is_multi_sub_conv").asBool()) {
    // A child of an entrance never listed has no place to go until that entrance is opened.
    if (sub_list != sub_conv_map_.end()) {
      // Erased first, because emplace alone would keep the old record.
      sub_list->second.erase(conversation.cid);
      sub_list->second.emplace(conversation.cid, record);
    }
    publishSoon();
    return;
  }
  if (record) {
    storeTop(conversation.cid, record, true);
    publishSoon();
    return;
  }
  noteRemoved(conversation.cid);
  // A null record has no flags to tell a child by, so a known sub-list under the parent id decides
  // which map loses the row.
  if (sub_list != sub_conv_map_.end())
    sub_list->second.erase(conversation.cid);
  else
    eraseTop(conversation.cid);
  // The chat pane must not keep showing a conversation the list dropped: it closes with the row.
  if (conversation.cid == current_id_ && (entrance_id_.empty() || entrance_id_ == conversation.parent_id))
    closeCurrent();
  // Published in this same task rather than by publishSoon, so that a dropped row disappears
  // without waiting for another turn of the loop.
  notify();
}

// The id is copied before it is cleared, because the property still has to name it. With no
// conversation open the property carries an empty id; Miss::Store uses that to bring the welcome
// back.
void IMListViewModel::closeCurrent() {
  const std::string closed = current_id_;
  current_id_.clear();
  // Each closing is told, also of a conversation closed before.
  setProperty("close_conv", nullptr, false);
  setProperty("close_conv", std::make_shared<Variant>(closed), true);
}

void IMListViewModel::removeConversation(const std::string& cid) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToUi(WeakSelf(this), [cid](IMListViewModel& model) { model.removeConversation(cid); });
    return;
  }
  noteRemoved(cid);
  // An update still waiting for its names would otherwise put the row back after the removal.
  name_requests_.erase(cid);
  // The chat pane closes with the row of its conversation.
  if (cid == current_id_)
    closeCurrent();
  // The engine reports the id alone, without a parent, so each sub-list is searched.
  for (auto& sub_list : sub_conv_map_)
    sub_list.second.erase(cid);
  sub_conv_map_.erase(cid);
  eraseTop(cid);
  publishSoon();
}

// Neither argument is used: the publication reads the counts anew, and a late call cannot publish
// an old number.
void IMListViewModel::onUnreadCountChanged(const std::string& key, int count) {
  if (!CefCurrentlyOn(TID_UI)) {
    PostToUi(WeakSelf(this), [](IMListViewModel& model) { model.publishSoon(); });
    return;
  }
  publishSoon();
}

// The first call posts one task and the calls that come before it runs return at once, so 100
// updates in a burst cost one sort and one publication.
void IMListViewModel::publishSoon() {
  CEF_REQUIRE_UI_THREAD();
  if (publish_pending_)
    return;
  publish_pending_ = true;
  PostToUi(WeakSelf(this), [](IMListViewModel& model) {
    // A direct notify in the meantime has cleared the flag and published the same changes, which
    // leaves nothing to do here.
    if (model.publish_pending_)
      model.notify();
  });
}

// Publishes the total, the sorted rows of the level shown, and then the current conversation with
// the boxes' badges. Returns the id of the top row, or "" when the level is empty.
std::string IMListViewModel::notify() {
  CEF_REQUIRE_UI_THREAD();
  publish_pending_ = false;
  const Boxes boxes;
  publishTotal(boxes);
  // A reference to the live map, from which raw record pointers are taken below: no entry may
  // change until the rows have been copied into the new array.
  const ConversationMap& shown = shownLevel();
  // Sorted by place, then each record copied once.
  std::vector<std::pair<ListPlace, const Variant*>> order;
  order.reserve(shown.size());
  for (const auto& entry : shown)
    order.emplace_back(ListPlace(*entry.second), entry.second.get());
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto list = std::make_shared<Variant>(Variant::Array());
  Variant::Array& rows = list->asArray();
  rows.reserve(order.size());
  for (const auto& entry : order)
    rows.push_back(*entry.second);

  handOn("conv_list", list);
  publishState(boxes);
  return rows.empty() ? std::string() : order.front().first.cid;
}

// Handed on as stored rather than copied once more, as setProperty would: a published value is never changed.
void IMListViewModel::handOn(const char* property, VariantPtr value) {
  // Read before the new value is stored, since fireProperty reports both the old and the new one.
  VariantPtr previous = pickProperty(property);
  setProperty(property, value, false);
  fireProperty(property, previous, value);
}

// Keeps listed_unread_ equal to the sum of "red_point" over conv_map_, so the map may be changed
// through here and eraseTop alone. With a sum of 10, replacing a record of 3 by one of 5 gives 10
// - 3 + 5 = 12. The record must not be null.
void IMListViewModel::storeTop(const std::string& cid, VariantPtr record, bool replace) {
  auto [at, stored] = conv_map_.emplace(cid, record);
  if (!stored) {
    // The row already there stays, and its count is in the sum already.
    if (!replace)
      return;
    listed_unread_ -= page_args::Int(*at->second, "red_point");
    at->second = record;
  }
  listed_unread_ += page_args::Int(*record, "red_point");
}

// An unknown id changes neither the map nor the sum, so callers need not check first.
void IMListViewModel::eraseTop(const std::string& cid) {
  auto at = conv_map_.find(cid);
  if (at == conv_map_.end())
    return;
  listed_unread_ -= page_args::Int(*at->second, "red_point");
  conv_map_.erase(at);
}

// An empty entrance_id_ means the main list. An entrance whose children have not arrived yet shows
// as an empty level; the empty map is static because a reference to it is returned.
const IMListViewModel::ConversationMap& IMListViewModel::shownLevel() const {
  static const ConversationMap kNoSubList;
  if (entrance_id_.empty())
    return conv_map_;
  auto sub_list = sub_conv_map_.find(entrance_id_);
  return sub_list == sub_conv_map_.end() ? kNoSubList : sub_list->second;
}

void IMListViewModel::publishTotal(const Boxes& boxes) {
  // A muted box still counts; a muted conversation's red point is already 0; sub-lists do not count.
  const int64_t total = boxes.work + boxes.urgent + boxes.announcement + listed_unread_;
  // The count travels as text: 2 in work, 1 urgent, 4 announcements and 5 in the list give "12".
  // Without the bar there is nobody to tell, and the next publication tries again.
  if (View* bar = View::getViewFromPath("MainView.VerticalBar")) {
    auto badge = std::make_shared<Variant>(Variant::Map());
    (*badge)["button_name"] = Variant("button_message");
    (*badge)["count"] = Variant(std::to_string(total));
    bar->notify(vertical_bar_view::kViewEventUpdateRedPoint, badge);
  }
}

void IMListViewModel::publishState(const Boxes& boxes) {
  setProperty("conv_current", std::make_shared<Variant>(current_id_), true);
  setProperty("show_sub_list", std::make_shared<Variant>(!entrance_id_.empty()), true);
  // No mute state is read for this count, so its badge says false.
  setProperty("un_read_zell", Badge(boxes.urgent, false), true);
  setProperty("un_read_work_notice", Badge(boxes.work, boxes.work_mute), true);
  setProperty("un_read_announcement", Badge(boxes.announcement, boxes.announcement_mute), true);
}

// A type without a popup is logged and still counts as handled, so the result is true.
bool IMListViewModel::showProfile(VariantPtr value) {
  std::string type;
  page_args::ReadText(value, "type", &type);
  if (type != "single") {
    LOG(WARNING) << "unknown chat_type = " << type;
    return true;
  }
  // The popup is reached through a hook; while none is set, the click has no effect.
  if (auto show = GetShellViewModelHooks().show_profile_popup)
    show(page_args::Int(*value, "px"), page_args::Int(*value, "py"), page_args::Int(*value, "uid"),
         biz::CurrentUser::GetTenantId(), 0, false);
  return true;
}

// Returns to the main list and publishes at once what is held, which may be nothing on the first
// call; the listing then publishes as its slices arrive. The value is not read, so selectHeld may
// pass null.
bool IMListViewModel::getConversations(VariantPtr value) {
  entrance_id_.clear();
  // The flag is shared with getSubConversations: whichever level is asked for first starts the
  // listing.
  std::call_once(fetch_flag, [this] { fetch(); });
  notify();
  return true;
}

bool IMListViewModel::getSubConversations(VariantPtr value) {
  std::string entrance_id;
  page_args::ReadText(value, "entrance_id", &entrance_id);
  // An empty id would mean the main list, and the level already shown needs no new publication, so
  // both leave the state alone.
  if (entrance_id.empty() || entrance_id == entrance_id_)
    return true;
  entrance_id_ = entrance_id;
  std::call_once(fetch_flag, [this] { fetch(); });
  notify();
  return true;
}

// The row is not moved here: its new rank arrives with the engine's update and the next sort puts
// it in place.
bool IMListViewModel::setTopConversations(VariantPtr value) {
  biz::IMConversation::Instance().SetTopConversation(CidOf(value), true, nullptr, nullptr);
  return true;
}

bool IMListViewModel::cancelTopConversations(VariantPtr value) {
  biz::IMConversation::Instance().SetTopConversation(CidOf(value), false, nullptr, nullptr);
  return true;
}

// The row is not erased here; removeConversation does that when the engine reports the removal.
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
        // Pages are told after success alone, and get the bare id instead of a dictionary.
        CefRefPtr<CefValue> argument = CefValue::Create();
        argument->SetString(cid);
        FirePageEvent("im.conversation.clearMsg", argument);
      },
      IgnoreFailure);
  return true;
}

namespace {

// Only the id: the record may carry a draft, and logs are uploaded.
void LogNotHeld(const std::string& cid) {
  LOG(ERROR) << "not match in conv_map and sub_conv_map, cid=" << cid;
}

}  // namespace

// The way of a selection the list does not hold: Fetch asks the engine for the conversation and
// the directory for its names, then Store files the record and selects it.
struct IMListViewModel::Miss {
  static void Fetch(IMListViewModel& list, VariantPtr record, LatestRequest::Ticket ticket);
  // UI thread, while `ticket` is the latest selection.
  static void Store(IMListViewModel& list, const OVXConversation& conversation, const Names& names, VariantPtr record,
                    LatestRequest::Ticket ticket);
};

// True means that the conversation was held and is open now. False covers an unusable record as
// well as a conversation that still has to be fetched.
bool IMListViewModel::selectConversation(VariantPtr record) {
  CEF_REQUIRE_UI_THREAD();
  if (!record || !record->isMap()) {
    LOG(ERROR) << "not match in conv_map and sub_conv_map, pointer nullptr.";
    return false;
  }
  // A selection still on its way from the engine gives way to this one.
  const LatestRequest::Ticket ticket = selections_->Next();
  if (selectHeld(record))
    return true;
  Miss::Fetch(*this, record, ticket);
  return false;
}

// Looks in the main list, then in the sub-lists, shows the level where the conversation is, fills
// in the caller's record and fires "select_conv". When the id is not held it returns false and has
// changed nothing.
bool IMListViewModel::selectHeld(const VariantPtr& record) {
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
  if (!found)
    return false;
  // The level is switched before "select_conv" is fired, so the list that contains the row is the
  // one shown by then.
  if (found_entrance.empty()) {
    getConversations(nullptr);
  } else {
    auto entrance = std::make_shared<Variant>(Variant::Map());
    (*entrance)["entrance_id"] = Variant(found_entrance);
    getSubConversations(entrance);
  }
  current_id_ = cid;

  const Variant& item = *found;
  // The caller's own record is filled in instead of a new one, so whatever else it carries travels
  // on with the selection.
  ProtoWriter writer(proto_define::swtich_conversation, record);
  for (const char* key : {"type", "title", "orgline", "avatar_media_id", "draft"})
    writer.set_string(key, TextOf(item, key));
  writer.set_int64("uid", page_args::Int(item, "uid"));
  // A missing flag counts as false.
  writer.set_bool("is_mute_all", item.has("is_mute_all") && item.at("is_mute_all").asBool());
  writer.set_bool("at_all_permission", item.has("at_all_permission") && item.at("at_all_permission").asBool());
  // Let go of the previous selection first: the same record selected again must fire again.
  setProperty("select_conv", nullptr, false);
  setProperty("select_conv", record, true);
  return true;
}

void IMListViewModel::Miss::Fetch(IMListViewModel& list, VariantPtr record, LatestRequest::Ticket ticket) {
  const std::string cid = ProtoReader(proto_define::swtich_conversation, record).get_string("cid");
  if (cid.empty())
    return LogNotHeld(cid);
  const std::weak_ptr<IMListViewModel> weak = WeakSelf(&list);
  biz::IMConversation::Instance().GetConversation(
      cid,
      [weak, ticket, record](const OVXConversation& conversation) {
        // One way to the UI thread for three cases: nobody to name, names found, look-up failed.
        // Without names the selection still goes on. The ticket is handed to Store too, which may
        // need a further fetch and has to check it again.
        auto store = [weak, ticket, record, conversation](Names names) {
          PostToUi(weak, ticket, [conversation, names = std::move(names), record, ticket](IMListViewModel& model) {
            Store(model, conversation, names, record, ticket);
          });
        };
        int64_t uid = 0;
        if (!NamedUid(conversation, &uid))
          return store(Names());
        biz::ContactManager::Instance().GetUserProfileByIds(
            {uid},
            [store](const std::list<biz::ContactManager::UserProfilePtr>& profiles) { store(CopyNames(profiles)); },
            [store](const biz::ErrorResult& error) {
              LogNamesNotFound(error);
              store(Names());
            });
      },
      [cid](const biz::ErrorResult&) { LogNotHeld(cid); });
}

// Runs once the conversation and its names are in.
void IMListViewModel::Miss::Store(IMListViewModel& list, const OVXConversation& conversation, const Names& names,
                                  VariantPtr record, LatestRequest::Ticket ticket) {
  // Made here and not in the engine's callback, because the conversion reads the contact cache and
  // belongs on the UI thread.
  VariantPtr item = OVXConversationToVariant(conversation);
  if (!item) {
    // A conversation that left the list (a group disbanded or left, found in a search or the tray) opens
    // nothing: the chat on screen stays, and without one the message page shows its welcome again instead of an
    // empty chat whose box would take text it cannot send.
    LOG(INFO) << "not opened, the conversation is no longer listed, cid=" << conversation.cid;
    if (list.current_id_.empty())
      list.closeCurrent();
    return;
  }
  CompleteNames(*item, conversation, names, true);
  const std::string& entrance_id = TextOf(*item, "entrance_id");
  if (TextOf(*item, "type") == kEntranceType && !entrance_id.empty())
    list.fetchSub(entrance_id, false);
  if (!item->at("is_multi_sub_conv").asBool()) {
    // Replaces a row that came in meanwhile, so the listed unread sum follows the record just
    // fetched.
    list.storeTop(conversation.cid, item, true);
  } else {
    auto sub_list = list.sub_conv_map_.find(conversation.parent_id);
    if (sub_list == list.sub_conv_map_.end()) {
      // The entrance's sub-list was never listed: it comes first, with this conversation in it.
      const std::string cid = conversation.cid;
      list.fetchSub(conversation.parent_id, false, [record, ticket, cid](IMListViewModel& model) {
        // Two more look-ups lie between the request and this point, so the user may have picked
        // something else: the ticket is checked again before selecting.
        if (ticket.IsLatest() && !model.selectHeld(record))
          LogNotHeld(cid);
      });
      return;
    }
    sub_list->second[conversation.cid] = item;
    // Selecting in the level shown changes no level, so nothing else would publish the new row.
    if (list.entrance_id_ == conversation.parent_id)
      list.notify();
  }
  if (!list.selectHeld(record))
    LogNotHeld(conversation.cid);
}

// Chooses no conversation itself; it publishes where the user is, and whoever watches the property
// decides where to go.
bool IMListViewModel::switchRedConversation(VariantPtr value) {
  auto position = std::make_shared<Variant>(Variant::Map());
  (*position)["entrance_id"] = Variant(entrance_id_);
  (*position)["current_id"] = Variant(current_id_);
  setProperty("switch_red_conv", position, true);
  return true;
}

namespace {

// Status 1 turns notifications off and 0 turns them on again. True is returned before the engine
// answers; the outcome is logged and no row is changed here.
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
