// The conversation list's view-model: the signed-in user's conversations as records (im_list_item_record.h)
// in a top-level list and one sub-list of folded conversations per entrance, kept current from the
// conversation facade's listeners, and published as the sorted list of the level shown, the header boxes'
// badges and the selection; the navigation bar gets the messages entry's unread total. The list view's
// commands are its actions. All state belongs to the UI thread.
#ifndef VONMIR_MVVM_UI_VM_IM_LIST_VIEW_MODE_H_
#define VONMIR_MVVM_UI_VM_IM_LIST_VIEW_MODE_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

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

// The list's order: pinned ("top_rank" above 0; a negative rank is not pinned) first, then the later
// "modify_time" first, then the smaller "cid", so that equal times keep one order between publications.
bool ConversationListsBefore(const Variant& a, const Variant& b);

class IMListViewModel : public ViewModel {
 public:
  using ConversationMap = std::map<std::string, VariantPtr>;
  using ConversationSubMap = std::map<std::string, ConversationMap>;

  // Subscribes to the conversation facade and the message box; the destructor unsubscribes.
  IMListViewModel();
  ~IMListViewModel() override;

  // UI thread; false for an action without handler and for a selection of an id no list holds.
  bool actionImpl(int code, VariantPtr value) override;

  // The one listing of at most 2000 conversations.
  void fetch();
  // Lists the children of `entrance_id` into its sub-list; `update` replaces a sub-list already there.
  void fetchSub(const std::string& entrance_id, bool update);
  // From any thread: off the UI thread they move there with copies of their arguments, and do nothing once
  // this view-model is gone.
  void addConversation(const ostrel::yorb::OVXConversation& conversation);
  void updateConversation(const ostrel::yorb::OVXConversation& conversation);
  void removeConversation(const std::string& cid);
  void onUnreadCountChanged(const std::string& key, int count);
  // Publishes the navigation bar's total, "conv_list" and the five state properties; the first record's
  // "cid" of the published list, or "".
  std::string notify();

  // The actions.
  bool showProfile(VariantPtr value);
  bool getConversations(VariantPtr value);
  bool getSubConversations(VariantPtr value);
  bool setTopConversations(VariantPtr value);
  bool cancelTopConversations(VariantPtr value);
  bool removeConversations(VariantPtr value);
  bool clearConversation(VariantPtr value);
  bool selectConversation(VariantPtr record);
  bool switchRedConversation(VariantPtr value);
  bool setNotifyOff(VariantPtr value);
  bool cancelNotifyOff(VariantPtr value);

 private:
  // What the facade's and the message box's threads hold instead of this view-model: it goes with the
  // view-model, on the UI thread, so that a task that finds it still there finds the view-model too.
  struct Anchor {
    IMListViewModel* owner;
  };

  // Runs `step` on the UI thread while this view-model lives; at once when already there.
  static void PostToModel(const std::weak_ptr<Anchor>& anchor,
                          std::function<void(const std::shared_ptr<IMListViewModel>&)> step);
  void storeUpdate(const ostrel::yorb::OVXConversation& conversation, VariantPtr record);

  std::once_flag fetch_flag;
  ConversationMap conv_map_;
  ConversationSubMap sub_conv_map_;
  std::string entrance_id_;
  std::string current_id_;
  std::shared_ptr<Anchor> anchor_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_IM_LIST_VIEW_MODE_H_
