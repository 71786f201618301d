// The `window` family: a page acts on the view that hosts it (its title, closing it, side panels, modal pages,
// message boxes, toasts, the user picker, a new conversation). Ninety-five described entries, `close` twice;
// `getName` is answered in the render process. Seventeen names are served, the others refused with 306.
//
// Immediate events go to the host before the answer; deferred ones from a task on the UI thread that holds the
// browser and finds the host only when it runs. Page URLs that open panels are http, https or the client's
// own content, past the unsafe-URL test; any other is refused with 306 and nothing is sent.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_WINDOW_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_WINDOW_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class WindowHandler : public HandlerFamily<WindowHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "window"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (title): "set_window_title" {"window_title"} to the host when there is one; always 306.
  ApiMember OnSetTile;
  // (uids[, cid]): "create_conversation" {"cid", "uids" when a list} to the host when there is one; always 306.
  ApiMember OnOpenCreateConversation;
  // (error, data, callback data): a non-dictionary error hands the data dictionary (or nothing) to the opener
  // as "set_browser_data"; {"code": 1} hands nothing. Both unanswered. Fewer items, an invalid value or another
  // error: 306; no host: error 3.
  ApiMember OnResolveData;
  // "close_window" {} later; never answered.
  ApiMember OnCloseGroupSetting;
  ApiMember OnCloseModalWnd;
  ApiMember OnCloseSingleConvSettingWnd;
  ApiMember OnCloseCreateZellPanel;
  // "close_local_side_panel" {} later; never answered.
  ApiMember OnCloseLocalSlidePanel;
  // (title, url, options): "open_side_panel" {"title", "redirect_url", "with_tab_bar": false} later.
  ApiMember OnOpenSlidePanel;
  // (url): "open_side_panel" {"address": "address", "redirect_url", "with_tab_bar": true} later.
  ApiMember OnOpenSidePaneWithTabBar;
  // (title, bkcolor, url): "open_create_zell_panel" {"address": "", "title", "bkcolor", "redirect_url",
  // "with_tab_bar": false} later. The three panel calls take exactly their items, else nothing and no answer.
  ApiMember OnOpenCreateZellPanel;

  // (caption, params): the host call "select_users" with the picker page's URL carrying the parameters; the
  // answer's "result" as [null, result], an answer without it as [answer]. Another count: never answered.
  ApiMember OnOpenSelectUserWnd;
  // (title, content, left, right): "show_msg_box" of type 0; [null, result], [answer] or [null]. Fewer than
  // four items: never answered.
  ApiMember OnOpenMsgBox;
  // (title, content, left, right[, type]): "show_msg_box"; always [null, result or 0].
  ApiMember OnOpenMsgBoxEx;
  // (title, content, button): "show_msg_box" of type 2 with no right button; always [null, result or 0].
  ApiMember OnOpenAlert;
  // (kind, text): "show_view_toast" later for kinds 0, 1 and 2; never answered. Another kind: 306.
  ApiMember OnToast;
  // (title, url, {width, height}): 306 at once, then the host call "open_side_panel", whose answer follows as
  // [null, result] or [null]. Another count or no options: 306 alone.
  ApiMember OnOpenModal;

  // Refused.
  ApiMember OnGetPostion;
  ApiMember OnSetPosition;
  ApiMember OnGetTile;
  ApiMember OnFocus;
  ApiMember OnShow;
  ApiMember OnHide;
  ApiMember OnActive;
  ApiMember OnIsVisible;
  ApiMember OnClose;
  ApiMember OnReload;
  ApiMember OnSetMaximumSize;
  ApiMember OnSetMinimumSize;
  ApiMember OnMaximize;
  ApiMember OnMoveTo;
  ApiMember OnIsMaximize;
  ApiMember OnSetResizable;
  ApiMember OnSetAlwaysOnTop;
  ApiMember OnMinimize;
  ApiMember OnIsMinimize;
  ApiMember OnRestore;
  ApiMember OnResizeTo;
  ApiMember OnSetShowInTaskbar;
  ApiMember OnRequestAttention;
  ApiMember OnRegHotKey;
  ApiMember OnUnRegHotKey;
  ApiMember OnUnRegAllHotKey;
  ApiMember OnRegisterWnd;
  ApiMember OnPostMessage;
  ApiMember OnOpenWindow;
  ApiMember OnOpenGroupAnnounce;
  ApiMember OnCloseGroupAnnounce;
  ApiMember OnOpenGroupSetting;
  ApiMember OnOpenSearchUserWnd;
  ApiMember OnOpenChatFile;
  ApiMember OnCloseChatFile;
  ApiMember OnOpenRecommendAnswerWnd;
  ApiMember OnCloseRecommendAnswerWnd;
  ApiMember OnShowDevTools;
  ApiMember OnCloseDevTools;
  ApiMember OnGetFrameNames;
  ApiMember OnExecuteJavaScriptInFrame;
  ApiMember OnOpenZellBoxFileWnd;
  ApiMember OnOpenExtSelectUserWnd;
  ApiMember OnOpenBatImportContactsWnd;
  ApiMember OnOpenExtContactFilterWnd;
  ApiMember OnOpenExtContactAddWnd;
  ApiMember OnOpenImportExtContactsWnd;
  ApiMember OnCloseStatusSettingWnd;
  ApiMember OnResizeStatusSettingWnd;
  ApiMember OnOpenConfirm;
  ApiMember OnOpenPrompt;
  ApiMember OnSetSlidePanelTitle;
  ApiMember OnOpenLocalSlidePanel;
  ApiMember OnOpenModalWithLocalPage;
  ApiMember OnOpenModalWithLocalPageEx;
  ApiMember OnOpenLiveWindow;
  ApiMember OnCloseLiveWindow;
  ApiMember OnOpenContactOrgQuitWnd;
  ApiMember OnStartGroupLive;
  ApiMember OnCloseLiveWelcomeWnd;
  ApiMember OnCloseLiveDetailWindow;
  ApiMember OnOpenFileEditInviteWnd;
  ApiMember OnCloseFileEditInviteWnd;
  ApiMember OnOpenInviteNotifyWnd;
  ApiMember OnCloseInviteNotifyWnd;
  ApiMember OnOpenGroupTaskWnd;
  ApiMember OnCloseGroupTaskWnd;
  ApiMember OnOpenModalWithURL;
  ApiMember OnOpenSingleConvSettingWnd;
  ApiMember OnOpenWindowWithURL;
  ApiMember OnCloseWindowById;
  ApiMember OnOpenCalendarWindow;
  ApiMember OnCloseCalendarWindow;
  ApiMember OnOpenNoteWindow;
  ApiMember OnBackNative;
  ApiMember OnCloseSidePaneWithTabBar;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_WINDOW_HANDLER_H_
