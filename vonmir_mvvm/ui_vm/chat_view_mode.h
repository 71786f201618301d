// The chat pane's view-model: the conversation on show and its switch (drafts handed between the input box and
// the engine, the engine's active conversation, the pane's properties), the IM layer's message events as named
// events for the chat page, sending text and files, the reply bar, and the JSAPI pivot of the chat page.
//
// Which file holds what: the switch, visibility, actions and the pivot in chat_view_mode.cc; the page events of
// the message registries in chat_view_mode_page_events.cc; sending in chat_view_mode_send.cc; the reply bar in
// chat_view_mode_reply.cc; forwarding in chat_view_mode_forward.cc; moderation in chat_view_mode_moderation.cc;
// members and rights in chat_view_mode_members.cc; downloads in chat_view_mode_download.cc; popups in
// chat_view_mode_popups.cc; copy and viewers in chat_view_mode_outward.cc.
//
// Actions, properties and the pivot belong to the UI thread. The page-event handlers are static: the facades
// call them on the file-background thread, and they touch no view-model. Work handed to business threads holds
// the view-model weakly.
#ifndef VONMIR_MVVM_UI_VM_CHAT_VIEW_MODE_H_
#define VONMIR_MVVM_UI_VM_CHAT_VIEW_MODE_H_

#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "vonmir_mvvm/ui_vm/cef_view_model.h"

namespace client_zell {

class LatestRequest;

namespace chat_view_mode {
enum view_action {
  kActionShowEmojiPopup = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionShowMemberAtPopup,                                    // 1005
  kActionOpenBroadCast,                                        // 1006, no handler
  kActionSwitchConversation,                                   // 1007 a swtich_conversation record
  kActionSendText,                                             // 1008 {"text", "at"}
  kActionSendFiles,                                            // 1009 an array of paths
  kActionSendDocFiles,                                         // 1010, no handler
  kActionCreateConference,                                     // 1011
  kActionSetReplyState,                                        // 1012 {"cid", "mid"} or {"cid", "clear"}
  kActionSendForward,                                          // 1013
  kActionCopyMessage,                                          // 1014
  kActionAddMembers,                                           // 1015
  kActionAddGroupAdmin,                                        // 1016
  kActionAddSilencedMember,                                    // 1017
  kActionAddSilencedWhiteMember,                               // 1018
  kActionSelectUsers,                                          // 1019
  kActionSaveImage,                                            // 1020
  kActionDownload,                                             // 1021
  kActionOpenImageViewer,                                      // 1022
  kActionOpenImageViewerByUrl,                                 // 1023, no handler
  kActionOpenVideoViewer,                                      // 1024
  kActionOpenReadStatusViewer,                                 // 1025
  kActionOpenCreateZellPanel,                                  // 1026
  kActionCloseCreateZellPanel,                                 // 1027
  kActionSetVisible,                                           // 1028 a bool
  kActionSendLikes,                                            // 1029, no handler
  kActionSendCard,                                             // 1030, no handler
  kActionSendZell,                                             // 1031, no handler
  kActionOpenImageViewerEx,                                    // 1032, no handler
  kActionNotifySystemState,                                    // 1033, no handler
  kActionShowRichTextView,                                     // 1034, no handler
  kActionKeepDraft,                                            // 1035 {"draft"}
};
}  // namespace chat_view_mode

// 16 bytes in memory order.
struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string GuidToString(const _GUID& guid);
// A new random GUID from the system's UUID generator.
_GUID CreateGuid();

// The text of download / total as a page script writes a number (String(x)): the shortest decimal that reads
// back as the same double, with an exponent below 1e-6; "0" for a total of 0.
std::string UploadProgressText(int total_size, int download_size);

class ChatViewModel : public CefViewModel {
 public:
  // More wide characters than this go as a ".txt" file.
  static constexpr size_t kTextMaxLength = 5000;
  // A file above this asks before it is sent (and goes without content encryption).
  static constexpr int64_t kFileSizeLimit = 209715200;
  // The parent id of an external chat, which gets no link cards.
  static constexpr char kExternalParentCid[] = "1000000000000000";

  // Registers with the conversation and message facades; the destructor removes both. UI thread.
  ChatViewModel();
  ~ChatViewModel() override;

  // The action table: false, doing nothing, for a code without handler.
  bool actionImpl(int code, VariantPtr args) override;
  // Also tell the IM service whether the chat view is active.
  void activate() override;
  void inactivate() override;
  // Serves event 45 (the local file path of a message) only; every other event is logged and left unanswered.
  void onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
               vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) override;

  // The switch and visibility.
  bool registerWebEvent(VariantPtr args);
  // An int64 browser id registers the pivot under it (a different earlier id is left first); null unregisters.
  bool onSetBrowserID(VariantPtr id);
  bool switchConversation(VariantPtr record);
  bool setVisible(VariantPtr visible);
  // The box's text as the open conversation's draft, where the list and the next sign-in find it.
  bool keepDraft(VariantPtr args);
  bool appVisibilityChange(VariantPtr visible);

  // Sending (chat_view_mode_send.cc).
  bool sendText(VariantPtr args);
  bool sendFiles(VariantPtr paths);
  // Answers once through `success` (an empty map) or `failure`; a null `args` is not answered.
  void UpdateMessageFilePath(VariantPtr args, vonmir_jsapi_pivot::SuccessCallBack success,
                             vonmir_jsapi_pivot::FailureCallBack failure);

  // The reply bar (chat_view_mode_reply.cc): {"cid", "mid"} quotes the message and mentions another's sender in
  // the box; {"cid", "clear": true} drops the reply, leaving that mention there.
  bool setReplyState(VariantPtr request);

  // Forwarding (chat_view_mode_forward.cc). Opens the picker from a posted task and is true; a request that is
  // not a map starts nothing and is false.
  bool sendForward(VariantPtr args);
  // Forwards `mid` to the targets of the picker's `result`, one after the other; failures set "error".
  void ForwardMessage(const std::string& str_from_cid, const std::string& mid, const VariantPtr& result);

  // Group moderation (chat_view_mode_moderation.cc): the picker over the group's members, then the facade's
  // update, answered through the request's "callback". True once started; a request without a text "cid"
  // starts nothing and is false.
  bool addGroupAdmin(VariantPtr args);
  bool addSilencedMember(VariantPtr args);
  bool addSilencedWhiteMember(VariantPtr args);

  // Members and rights (chat_view_mode_members.cc). addMembers answers {"result": {"profileModelList",
  // "groupMemberModelList"}} through "callback", selectUsers {"result": the picker's answer}; a request without
  // a text "cid" (addMembers), or without "callback" and "url" (selectUsers), starts nothing and is false.
  bool addMembers(VariantPtr args);
  bool selectUsers(VariantPtr args);
  bool createConference(VariantPtr args);
  // UI thread: a conversation the facade reported updated; for the one on show, "can_at_all" and "can_talk".
  // Rights answered after a switch or a later update are dropped.
  void OnUpdateConversation(const ostrel::yorb::OVXConversation& conversation);

  // Downloads (chat_view_mode_download.cc): the save dialog "FileDialog" first; true once it was shown, false,
  // showing nothing, for a request that is not a map.
  bool saveImage(VariantPtr args);
  bool download(VariantPtr args);

  // Popups and the side panel (chat_view_mode_popups.cc). showMemberAtPopup is false, opening nothing, outside
  // a group conversation.
  bool showEmojiPopup(VariantPtr args);
  bool showMemberAtPopup(VariantPtr args);
  bool openReadStatusViewer(VariantPtr args);
  bool openCreateZellPanel(VariantPtr args);
  bool closeCreateZellPanel(VariantPtr args);

  // Copy and viewers (chat_view_mode_outward.cc).
  bool copyMessage(VariantPtr args);
  bool openImageViewer(VariantPtr args);
  bool openVideoViewer(VariantPtr args);

  // The message registries' events as page events (chat_view_mode_page_events.cc); any thread.
  static void OnAddMessage(const ostrel::yorb::OVXMessage& msg);
  static void OnRefreshMessage(const ostrel::yorb::OVXMessage& msg);
  static void OnSendStatusChange(const ostrel::yorb::OVXMessage& msg);
  static void OnRecallMessage(const ostrel::yorb::OVXMessage& msg);
  // `uid` carries the local id.
  static void OnDeleteMessage(const std::string& cid, const std::string& uid, const std::string& mid);
  static void OnUploadProgress(const ostrel::yorb::OVXMessage& msg, int total_size, int download_size);
  static void NotifyOpenFileStatusChange(const ostrel::yorb::OVXMessage& msg);
  static void OnUserExtentionChange(const ostrel::yorb::OVXMessage& msg);
  static void OnMessageUnreadCountChanged(const ostrel::yorb::OVXMessage& msg);

  // Whether `path` is a pasted picture or a screen capture of the input box, in the folder the next start sweeps
  // (chat_view_mode_send.cc), or a picture kept with a draft (chat_view_mode_draft.cc). UI thread.
  static bool IsPastedPicture(const std::string& path);
  static bool IsDraftPicture(const std::string& path);

 private:
  // What the facades' threads hold instead of this view-model: it goes with the view-model, on the UI thread.
  struct Anchor {
    ChatViewModel* owner;
  };
  // A path to send, and whether the client made the file only to send it (it goes when refused).
  struct OutgoingFile {
    std::string path;
    bool made;
  };

  // The text of "cid" of the conversation on show; empty when none.
  std::string currentCid() const;
  // The pictures the box held with the draft of `cid` (paths, or {"path", "at": the byte offset in the draft's
  // text}), kept where a restart leaves them and listed with the conversation; an empty list drops those kept
  // before, unless they have not reached the box yet (chat_view_mode_draft.cc).
  void keepDraftPictures(const std::string& cid, const Variant* pictures);
  // The pictures kept with the draft of `cid` go back into the box ("draft_pictures", each {"path", "at"}) while
  // it is on show.
  void restoreDraftPictures(const std::string& cid);
  // Drops the pending reply and hides the page's bar for `cid`.
  void dropReply(const std::string& cid);
  // Sends one file of sendFiles into the conversation on show now.
  void sendOneFile(const OutgoingFile& file);
  // Asks the user about file `next` of `files` (files above the limit), sends it on the left button, then asks
  // about the next.
  void askLargeFiles(std::shared_ptr<std::vector<OutgoingFile>> files, size_t next);

  VariantPtr conv_vt_;
  VariantPtr reply_state_;
  int64_t browser_id_ = 0;
  bool visiable_ = false;
  std::shared_ptr<Anchor> anchor_;
  // Over-long texts written to files, until sendFiles takes them.
  std::set<std::string> made_files_;
  // The rights of the conversation on show, asked for on its updates; a switch makes every answer stale.
  std::unique_ptr<LatestRequest> rights_requests_;
  // The restore of the draft's pictures of the conversation on show: until it has handed them to the box, the
  // box cannot hold them, and leaving the conversation drops none of them.
  std::unique_ptr<LatestRequest> draft_restores_;
  std::string restoring_cid_;
  bool restore_handed_ = false;
  // The draft texts this pane handed the engine for the conversations it left, until it shows them again: the
  // list's record of a conversation may not have heard of its draft yet (the engine busy), and a quick return
  // takes the box's text from here.
  std::map<std::string, std::string> drafts_left_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CHAT_VIEW_MODE_H_
