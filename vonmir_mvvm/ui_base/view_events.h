// The numbers views and view-models send one another: the events a view takes through notify() and the actions a
// view-model takes through action(), for every view and view-model that another library talks to. Each number has
// this one home, below every view and view-model, so that a library that may not include the view (or view-model)
// it talks to includes this instead of repeating the number.
#ifndef VONMIR_MVVM_UI_BASE_VIEW_EVENTS_H_
#define VONMIR_MVVM_UI_BASE_VIEW_EVENTS_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

// The login window "LoginView": its screens and the switch between them.
namespace login_view {
enum view_type {
  kViewTypeTitle = 1011,
  kViewTypeLogin,
  kVieWTypeLoginQrcode,
  kViewTypeLoginWaiting,
  kViewTypeFindPassword,
  kViewTypeActiveAccount,
  kViewTypeModifyPassword,
  kViewTypeLoginSmsVerify,
  kViewTypeLoginDomain,
  kViewTypeLoginDomainVerify,
};

enum view_event {
  kViewEventSwitchView = base_event::kViewEventBaseEnd,  // 1011
};
}  // namespace login_view

// The main window "MainView".
namespace main_view {
enum view_event {
  kViewEventStart = base_event::kViewEventBaseEnd,  // 1011, not handled
  kViewEventSwitchView,                             // 1012 int64 page index
  kViewEventCreateConversation,                     // 1013 passed on to the view-model
  kViewEventSetFocus,                               // 1014, not handled
  kViewEventShowZellMail,                           // 1015, not handled
};
}  // namespace main_view

// The main window's navigation bar "MainView.VerticalBar".
namespace vertical_bar_view {
enum view_event {
  kViewEventLogout = base_event::kViewEventBaseEnd,  // 1011
  kViewEventShowProfile,                             // 1012 {"px", "py"}
  kViewEventShowAbout,                               // 1013
  kViewEventShowSystemConfig,                        // 1014
  kViewEventModifyPassword,                          // 1015 {"account"}
  kViewEventManageBackend,                           // 1016
  kViewEventSwitchView,                              // 1017 int64 page index
  kViewEventUpdateRedPoint,                          // 1018 {"button_name", "count" as decimal text}
  kViewEventGetCurrentView,                          // 1019 a callback, called at once with the page number
  kViewEventShowMainMenu,                            // 1020, not handled
};
}  // namespace vertical_bar_view

// The message page "MainView.IMView".
namespace im_view {
enum view_event {
  kViewEventSwitchConversation = 1011,  // a swtich_conversation record
  kViewEventShowWebView = 1012,         // {"url", "show_title"}
  kViewEventCloseConversation = 1013,   // null: the open conversation left the list
};
}  // namespace im_view

// The conversation list "MainView.IMView.ListView".
namespace im_list_view {
// Each but the last goes on to the view-model as the action 7 below it.
enum view_event {
  kViewEventShowProfile = base_event::kViewEventBaseEnd,  // 1011 a row record with "px", "py"
  kViewEventGetConversation,                              // 1012 null
  kViewEventGetSubConversation,                           // 1013 {"entrance_id"}
  kViewEventSetTopConversation,                           // 1014 {"cid"}
  kViewEventCancelTopConversation,                        // 1015 {"cid"}
  kViewEventRemoveConversation,                           // 1016 {"cid"}
  kViewEventClearConversation,                            // 1017 {"cid"}
  kViewEventSelectConversation,                           // 1018 a swtich_conversation record
  kViewEventSwitchRedConversation,                        // 1019 null
  kViewEventSetNotifyOff,                                 // 1020 {"cid"}
  kViewEventCancelNotifyOff,                              // 1021 {"cid"}
  kViewEventUpdateConvById,                               // 1022, ignored
};
}  // namespace im_list_view

// The chat pane "MainView.IMView.ChatView".
namespace chat_view {
enum view_event {
  kViewEventShowEmojiPopup = base_event::kViewEventBaseEnd,  // 1011
  kViewEventShowMemberAtPopup,                               // 1012
  kViewEventOpenBroadCast,                                   // 1013
  kViewEventSwitchConversation,                              // 1014
  kViewEventSendText,                                        // 1015
  kViewEventSendFiles,                                       // 1016
  kViewEventSendDocFiles,                                    // 1017
  kViewEventCreateConference,                                // 1018
  kViewEventSetReplyState,                                   // 1019
  kViewEventSendForward,                                     // 1020
  kViewEventAddMembers,                                      // 1021
  kViewEventAddGroupAdmin,                                   // 1022
  kViewEventAddSilencedMember,                               // 1023
  kViewEventAddSilencedWhiteMember,                          // 1024
  kViewEventSelectUsers,                                     // 1025
  kViewEventCopyMessage,                                     // 1026
  kViewEventSaveImage,                                       // 1027
  kViewEventDownload,                                        // 1028
  kViewEventOpenImageViewer,                                 // 1029
  kViewEventOpenImageViewerByUrl,                            // 1030
  kViewEventOpenVideoViewer,                                 // 1031
  kViewEventOpenReadStatusViewer,                            // 1032
  kViewEventOpenCreateZellPanel,                             // 1033
  kViewEventCloseCreateZellPanel,                            // 1034
  kViewEventSetVisible,                                      // 1035
  kViewEventSendLikes,                                       // 1036
  kViewEventSendCard,                                        // 1037
  kViewEventGetCursorPosition,                               // 1038
  kViewEventHideSidePanel,                                   // 1039
  kViewEventCopyText,                                        // 1040
  kViewEventSendZell,                                        // 1041
  kViewOpenImageViewerEx,                                    // 1042
  kViewNotifySystemState,                                    // 1043
  kViewEventShowRichTextView,                                // 1044
  kViewEventKeepDraft,                                       // 1045 null: keep the box's text as the draft
};
}  // namespace chat_view

// The IM web view "MainView.IMView.WebView".
namespace im_web_view {
enum view_event {
  kViewEventNavigate = base_event::kViewEventBaseEnd,  // 1011 {"url", "show_title"}
  kViewEventOpenSidePanel,                             // 1012 view-model action 1004
  kViewEventOpenSettingSidePanel,                      // 1013 view-model action 1005
  kViewEventSwitchConversation,                        // 1014 view-model action 1006
  kViewEventHideSidePanel,                             // 1015
};
}  // namespace im_web_view

// Its view-model's actions.
namespace im_web_view_mode {
enum view_action {
  kActionOpenSidePannel = base_view_mode::kViewActionBaseEnd,  // 1004 {"redirect_url", "with_tab_bar"}
  kActionOpenSettingSidePannel,                                // 1005 the title bar's header {"app_key", "msg_key"}
  kActionSwitchConversation,                                   // 1006 {"cid", "mid", "created_at"}
};
}  // namespace im_web_view_mode

// The chat title bar "TitleBar" (of the chat pane and of the IM web view).
namespace title_bar_view {
enum view_event {
  kViewEventUpdateInfo = base_event::kViewEventBaseEnd,  // 1011 the conversation record; null hides the bar
  kViewEventAvatarClicked,                               // 1012
  kViewEventAddChatMember,                               // 1013
  kViewEventOpenHistoryRecord,                           // 1014
  kViewEventOpenSetting,                                 // 1015
  kViewEventOpenBroadCast,                               // 1016, not handled
  kViewEventOpenChatFile,                                // 1017, not handled
};
}  // namespace title_bar_view

// The side panel "SidePanel"; its reload is base_event::kViewEventReloadWindow.
namespace side_panel {
enum view_event {
  kViewEventCreateConversation = 1014,  // view-model action 1004
  kViewEventAddMembers,                 // 1015, action 1005
  kViewEventAddGroupAdmin,              // 1016, action 1006
  kViewEventAddSilencedMember,          // 1017, action 1007
  kViewEventAddSilencedWhiteMember,     // 1018, action 1008
  kViewEventSelectUsers,                // 1019, action 256
  kViewEventSwitchConversation,         // 1020, action 1009
  kViewEventCloseLocalSidePanel,        // 1021
  kViewEventSetNavigationLeft,          // 1022, unused
};
}  // namespace side_panel

// The workbench "MainView.WorkbenchView".
namespace workbench_view {
enum view_event {
  kViewEventOpenApp = base_event::kViewEventBaseEnd,  // 1011 {"title", "redirectUrl"}
  kViewEventClosePage,                                // 1012 {"cef_widget_id"}
  kViewEventChangeCorp,                               // 1013 the organisation id
  kViewEventPageBeforePopup,                          // 1014
  kViewEventShowCorpList,                             // 1015
  kViewEventPageViewCreated,                          // 1016 the page's browser id
  kViewEventPageViewClossing,                         // 1017 the page's browser id
  kViewEventOpenRedirectURL,                          // 1018
};
}  // namespace workbench_view

// Its view-model's actions.
namespace workbench_view_model {
enum view_action {
  kActionChangeCorp = base_view_mode::kViewActionBaseEnd,  // 1004 the organisation id as a string
  kActionUninitCorp,                                       // 1005
  kActionUpdateCorp,                                       // 1006
  kActionPageBeforePopup,                                  // 1007 not served
  kActionOpenRedirectURL,                                  // 1008 not served
};
}  // namespace workbench_view_model

// The schedule page "MainView.ScheduleView".
namespace schedule_view {
enum view_event {
  kViewEventOpenSetting = base_event::kViewEventBaseEnd,  // 1011, the settings button; view-model action 1004
  kViewEventInitSetting,                                  // 1012, the page's "switch_tab" {"url", "title"}
  kViewEventOpenSidePanel,                                // 1013, the page's "open_side_panel"; action 1005
  kViewEventEnd,
};
enum view_action {
  kViewFireUnread = 1014,  // {"approval", "calendar"} from the view-model, into the page
  kViewSelectUsers,        // 1015, a picker request with its "callback", from the schedule side panel
};
}  // namespace schedule_view

// Its view-model's actions.
namespace schedule_view_model {
enum view_action {
  kActionOpenSetting = base_view_mode::kViewActionBaseEnd,  // 1004, argument unread
  kActionOpenSidePanel,                                     // 1005, {"redirect_url", "title", "with_tab_bar"}
};
}  // namespace schedule_view_model

// The conference page "MainView.ConferenceView".
namespace conference_view {
enum view_event {
  // The prepare dialog is asked for, by the page or by a view that finds this one by its path; the request map.
  kViewEventShowPrepareView = base_event::kViewEventBaseEnd,  // 1011, view-model action 1004
};
}  // namespace conference_view

// Its view-model's actions.
namespace conference_view_mode {
enum view_action {
  kActionShowPrepareView = base_view_mode::kViewActionBaseEnd,  // 1004, the request map
};
}  // namespace conference_view_mode

// The meeting window "ConferenceVideoView".
namespace conference_video_view {
enum view_event {
  kViewEventInviteMemberClicked = base_event::kViewEventBaseEnd,  // 1011, view-model action 5000
  kViewEventConferenceEnding,                                     // 1012 {"code"}, view-model action 5002
  // From the view-model: a function value, called before notify returns with the page's browser id.
  kViewActionGetBrowserID,  // 1013
  kViewEventEnd = kViewActionGetBrowserID,
};
}  // namespace conference_video_view

// The member picker "MemberAtPopup" (beside base_popup's events).
namespace member_at_popup {
enum view_event {
  kViewEventSelectPrev = base_popup::kViewEventEnd,  // 1014
  kViewEventSelectNext,
  kViewEventSelected,
};
}  // namespace member_at_popup

// The image viewer "ImagePreview".
namespace image_preview_view {
enum view_event {
  kViewEventReload = 1014,             // the image list
  kViewEventGetUserProfile = 1015,     // {"uid", "tenant_id"}
  kViewEventForwoadImage = 1016,       // {"cid", "mid"}
  kViewEventSaveImage = 1017,          // {"file_name", "file_real_path"}
  kViewEventDownloadImageDone = 1018,  // {"status", "media_id", "file_path"}
};
}  // namespace image_preview_view

// Its view-model's actions.
namespace image_preview_view_model {
enum view_action {
  kActionGetUserProfile = base_view_mode::kViewActionBaseEnd,  // 1004 {"uid", "tenant_id"}
  kActionForwardImage,                                         // 1005 {"cid", "mid"}
  kActionSaveImage,                                            // 1006 {"file_name", "file_real_path"}
};
}  // namespace image_preview_view_model

// The video viewer.
namespace video_preview_view {
enum view_event {
  kViewEventReload = 1014,          // the video's record
  kViewEventGetUserProfile = 1015,  // {"uid", "tenant_id"}
  kViewEventRotateVideo = 1016,     // the record
  kViewEventLocateVideo = 1017,     // the record
  kViewEventSaveVideo = 1018,       // the record with "file_name"
};
}  // namespace video_preview_view

// The contacts tab "MainView.AddressBookView".
namespace address_book_view {
enum view_event {
  kViewEventSwitchConversation = 2011,  // the page's "active_conv" value: view-model action 1004
  kViewEventNavigate,                   // 2012 a query suffix for the page's address
  kViewEventNavigateByJsEvent,          // 2013 {"key", "code"}
  kViewEventGetCursorPosition,          // 2014 ignored
};
}  // namespace address_book_view

// The search popup "SearchPopup".
namespace search_popup {
enum view_event {
  kViewEventSwitchConversation = 2011,  // a search result {"cid", "mid", "keyword", "created_at"}
  kViewEventGetCefBrowserID,            // 2012 a callback, given the page's browser id (int64)
  kViewEventNativeFocus,                // 2013 hide, show, then focus the page
  kViewEventFakeCefFocus,               // 2014 show, hide, then focus the page
  kViewEventGetCursorPosition,          // 2015 a callback, given {"x", "y"}
};
}  // namespace search_popup

// The modal web dialog "WebModal"'s view-model's actions.
namespace web_modal_model {
enum view_action {
  kActionChangeGroupAvatar = base_view_mode::kViewActionBaseEnd,  // 1004 {"cid", "avatar_path", "callback"}
};
}  // namespace web_modal_model

// The tray "TrayView"; the desktop integration's notification codes (1016 to 1019) are its own.
namespace tray_view {
enum tray_event {
  kViewEventEnter = 1011,  // {"x", "y"}: a click at the pointer
  kViewEventLeave,         // 1012
  kViewEventDBClicked,     // 1013
  kViewEventExitApp = 1015,
};
// From the view-models.
enum view_event {
  kViewEventShowMainView = 1014,
};
}  // namespace tray_view

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_VIEW_EVENTS_H_
