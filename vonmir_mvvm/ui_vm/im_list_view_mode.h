// The conversation list's view-model: the signed-in user's conversations as records (im_list_item_record.h)
// in a top-level list and one sub-list of folded conversations per entrance, kept current from the
// conversation facade's listeners, and published as the sorted list of the level shown, the header boxes' badges and
// the selection; the navigation bar gets the messages entry's unread total.
// The list view's commands are its actions. All state belongs to the UI thread; other threads reach it through PostToUi
// (post_to_ui.h).
#ifndef VONMIR_MVVM_UI_VM_IM_LIST_VIEW_MODE_H_
#define VONMIR_MVVM_UI_VM_IM_LIST_VIEW_MODE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/im_list_order.h"

namespace client_zell {

class LatestRequest;

namespace im_list_view_mode {
enum view_action {
  kActionShowProfile = base_view_mode::kViewActionBaseEnd,  // 1004 a record with "px", "py"
  kActionGetConversation,                                   // 1005
  kActionGetSubConversation,                                // 1006 {"entrance_id"}
  kActionSetTopConversation,                                // 1007 {"cid"}
  kActionCancelTopConversation,                             // 1008 {"cid"}
  kActionRemoveConversation,                                // 1009 {"cid"}
  kActionClearConversation,                                 // 1010 {"cid"}
  kActionSelectConversation,                                // 1011 a swtich_conversation record
  kActionSwitchRedConversation,                             // 1012
  kActionSetNotifyOff,                                      // 1013 {"cid"}
  kActionCancelNotifyOff,                                   // 1014 {"cid"}
  kActionUpdateConvById,                                    // 1015, no handler
};
}  // namespace im_list_view_mode

// Whether `a` comes before `b` in the list (ListPlace, im_list_order.h).
bool ConversationListsBefore(const Variant& a, const Variant& b);

// What the list reads of a person its records name, copied on the answering thread: the contact cache shares
// its profiles with other threads.
struct IMListProfileNames {
  int64_t uid;
  std::string nick;
  std::string avatar_media_id;
  std::string org_info;
};

class IMListViewModel : public ViewModel {
 public:
  using ConversationMap = std::map<std::string, VariantPtr>;
  using ConversationSubMap = std::map<std::string, ConversationMap>;

  IMListViewModel();
  // Unsubscribes from the conversation facade and the message box.
  ~IMListViewModel() override;

  // Subscribes to the conversation facade and the message box the first time: their threads reach this
  // view-model only through a weak pointer, which a shared pointer must own first.
  void activate() override;
  // UI thread; false for an action without handler and for a selection of an id no list holds now.
  bool actionImpl(int code, VariantPtr value) override;

  // The one listing of at most 2000 conversations, stored and published in slices of its answer.
  void fetch();
  // Lists the children of `entrance_id` into its sub-list; `update` replaces a sub-list already there. `then`
  // runs on the UI thread once the sub-list is stored and published.
  void fetchSub(const std::string& entrance_id, bool update, std::function<void(IMListViewModel&)> then = nullptr);
  // From any thread: off the UI thread they move there with copies of their arguments, and do nothing once
  // this view-model is gone.
  void addConversation(const ostrel::yorb::OVXConversation& conversation);
  void updateConversation(const ostrel::yorb::OVXConversation& conversation);
  void removeConversation(const std::string& cid);
  // The open conversation left the list: "close_conv" tells the list's screen, which closes the chat pane.
  void closeCurrent();
  void onUnreadCountChanged(const std::string& key, int count);
  // Publishes the navigation bar's total, the whole list of the level shown as "conv_list" and the five state
  // properties; the first record's "cid" of the published list, or "".
  std::string notify();
  // One publication in a task of its own for all the changes until it runs: the facade often reports one
  // message as two changes, and a burst of messages, published once per change, would hold the UI thread for
  // seconds (vonmir_ui/benchmarks/README.md).
  void publishSoon();

  // The actions.
  bool showProfile(VariantPtr value);
  bool getConversations(VariantPtr value);
  bool getSubConversations(VariantPtr value);
  bool setTopConversations(VariantPtr value);
  bool cancelTopConversations(VariantPtr value);
  bool removeConversations(VariantPtr value);
  bool clearConversation(VariantPtr value);
  // An id no list holds yet (shown again before the list heard of it, or outside the listing) is asked of
  // the engine, stored and then selected, unless another selection came meanwhile.
  bool selectConversation(VariantPtr record);
  bool switchRedConversation(VariantPtr value);
  bool setNotifyOff(VariantPtr value);
  bool cancelNotifyOff(VariantPtr value);

 private:
  using Conversations = std::vector<ostrel::yorb::OVXConversation>;
  using Names = std::vector<IMListProfileNames>;
  struct Boxes;

  // The top-level list's only writers, which keep the sum of its red points for the navigation bar: a
  // publication then reads no record it did not change. `replace` false keeps a record already stored.
  void storeTop(const std::string& cid, VariantPtr record, bool replace);
  void eraseTop(const std::string& cid);
  const ConversationMap& shownLevel() const;
  void handOn(const char* property, VariantPtr value);
  void publishTotal(const Boxes& boxes);
  void publishState(const Boxes& boxes);

  // Stores the listing's answer from `first` on, one slice per UI task, and publishes after each slice.
  void storeListing(std::shared_ptr<const Conversations> conversations, std::shared_ptr<const Names> names,
                    size_t first);
  void endListing();
  // Keeps the listing, while it is stored, from bringing back a conversation removed after its answer was made.
  void noteRemoved(const std::string& cid);
  void storeUpdate(const ostrel::yorb::OVXConversation& conversation, VariantPtr record);
  // A single or group conversation the list no longer shows (hidden, left): it needs no names, and the
  // selection stays as it is.
  void dropNamed(const ostrel::yorb::OVXConversation& conversation);
  // The selection of a record that one of the lists holds; false, changing nothing, when none does.
  bool selectHeld(const VariantPtr& record);
  // A selection of a conversation no list holds yet: asked of the engine, stored, then selected.
  struct Miss;

  std::once_flag fetch_flag;
  ConversationMap conv_map_;
  int64_t listed_unread_ = 0;
  ConversationSubMap sub_conv_map_;
  std::string entrance_id_;
  std::string current_id_;
  // From the listing's request to its last slice: removals then win over its answer.
  bool listing_ = false;
  std::set<std::string> removed_while_listing_;
  // The conversations whose last update waits for its names: a later update or a removal takes the entry away,
  // and the earlier answer's ticket then stores nothing.
  std::map<std::string, std::unique_ptr<LatestRequest>> name_requests_;
  bool subscribed_ = false;
  bool publish_pending_ = false;
  std::unique_ptr<LatestRequest> selections_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IM_LIST_VIEW_MODE_H_
