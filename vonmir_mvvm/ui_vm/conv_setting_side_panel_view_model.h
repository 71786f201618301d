// The conversation settings page in the chat pane's side panel. While it lives it turns group updates and
// member counts of the IM layer into page events; once the panel hands it the page's browser id it registers
// that page for the fifteen conversation page events and withdraws them when released. The page's requests go
// to the main window, the message page and the chat pane that owns the panel. UI thread, except the two change
// handlers, which run on the IM layer's file-background thread.
#ifndef VONMIR_MVVM_UI_VM_CONV_SETTING_SIDE_PANEL_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_CONV_SETTING_SIDE_PANEL_VIEW_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "vonmir_mvvm/ui_vm/side_panel_view_model.h"

namespace ostrel {
namespace yorb {
struct OVXConversation;
}  // namespace yorb
}  // namespace ostrel

namespace client_zell {

namespace conv_setting_side_panel_view_mode {
enum view_action {
  kActionCreateConversation = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionAddMembers,                                               // 1005
  kActionAddGroupAdmin,                                            // 1006
  kActionAddSilencedMember,                                        // 1007
  kActionAddSilencedWhiteMember,                                   // 1008
  kActionSwitchConversation,                                       // 1009
  kActionSelectUsers = 256,
};
}  // namespace conv_setting_side_panel_view_mode

class ConvSettingSidePanelViewModel : public SidePanelViewModel {
 public:
  // Subscribes to group updates and member counts.
  ConvSettingSidePanelViewModel();
  // Removes both subscriptions, then withdraws the page's fifteen registrations.
  ~ConvSettingSidePanelViewModel() override;

  // 1001 and the table of conv_setting_side_panel_view_mode: true; any other code false. The member requests
  // and the user selection go to the panel's owner, the chat pane, with the page's record itself.
  bool actionImpl(int code, VariantPtr args) override;
  // Keeps {"browser_id"} and registers its page widget, when one has it, for the fifteen page events. True.
  bool registerWebEvent(VariantPtr args) override;

  // File-background thread: page events for every page registered for them.
  void OnUpdateConversation(const ostrel::yorb::OVXConversation& conversation);
  void OnUpdateConvMemberCountChanged(const std::string& cid, int64_t count);

  // In registration order.
  static const char* const kPageEvents[15];

 protected:
  // "MainView" gets 1013 with the record.
  bool createConversationWebEvent(VariantPtr args);
  // "MainView.IMView" gets 1011 with a new conversation-switch record for the request's "cid".
  bool switchConversation(VariantPtr args);
  // The chat pane owning the panel gets 1021 to 1025 with the page's record, which carries the reply "callback".
  bool addMembers(VariantPtr args);
  bool addGroupAdmin(VariantPtr args);
  bool addSilencedMember(VariantPtr args);
  bool addSilencedWhiteMember(VariantPtr args);
  bool selectUsers(VariantPtr args);

 private:
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  // The page registered for the fifteen events, held until they are withdrawn: the panel may close its page
  // first, and the event centre keeps bare pointers.
  struct RegisteredPage;
  std::unique_ptr<RegisteredPage> registered_page_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CONV_SETTING_SIDE_PANEL_VIEW_MODEL_H_
