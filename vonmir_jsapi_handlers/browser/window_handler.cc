/*
 * Turns the `window` calls of web pages into named events for the host that shows the page.
 * Handlers check their arguments, pack them into a dictionary and pass it on in one of three ways:
 * SendNow delivers at once and says whether a host was found, PostPageHostEvent hands over an
 * event without a reply, and PostPageHostCall takes a function that turns the view's later answer
 * into the page's reply. Returning false refuses the call with 306, while true takes it, sometimes
 * without any answer. Pages depend on these differences, so keep the return values when changing a
 * handler. Page-supplied addresses for panels and modals must pass IsPanelUrl first.
 */
#include "vonmir_jsapi_handlers/browser/window_handler.h"

#include <iterator>

#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/values.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/scheme/unsafe_url.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/url_codec.h"
#include "utility/url_for_log.h"
#include "utility/url_host.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

// The error text and code that a page gets from `resolveData` when no host shows its browser.
const char kNoBrowser[] = "can not found browser";
constexpr int kNoBrowserCode = 3;

// Reads a text argument without trusting the page: a null list, a missing index or a value of
// another type gives empty text. So 42 reads as "", not "42", and a caller that must tell a
// missing argument from an empty one has to check the count itself.
std::string TextAt(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments && index < arguments->GetSize() && arguments->GetType(index) == VTYPE_STRING
             ? arguments->GetString(index).ToString()
             : std::string();
}

// The same tolerant read for integers, with 0 as the fallback. A fractional number has a different
// CEF type, so 2.5 reads as 0 and is not rounded.
int IntAt(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments && index < arguments->GetSize() && arguments->GetType(index) == VTYPE_INT ? arguments->GetInt(index)
                                                                                             : 0;
}

// Gives null for anything but a dictionary. The result refers to data inside the argument list, so
// a caller that changes it or keeps it after the call should take a copy.
CefRefPtr<CefDictionaryValue> DictionaryAt(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments && index < arguments->GetSize() && arguments->GetType(index) == VTYPE_DICTIONARY
             ? arguments->GetDictionary(index)
             : nullptr;
}

// For calls with a fixed number of arguments. A null or no longer valid list fails the test, so
// the code after it may index up to count - 1.
bool Exactly(const CefRefPtr<CefListValue>& arguments, size_t count) {
  return arguments && arguments->IsValid() && arguments->GetSize() == count;
}

// For calls with a minimum number of arguments; a null list counts as 0, so a "too few" test also
// covers it.
size_t CountOf(const CefRefPtr<CefListValue>& arguments) {
  return arguments ? arguments->GetSize() : 0;
}

// A page may open a panel only on web pages or the client's own content: another scheme (a script, a local
// file, an in-app link) would run with the panel's rights.
bool IsPanelUrl(const std::string& url) {
  // The origin is read only after both tests pass, because a failed parse leaves nothing to rely
  // on. The schemes form an allow-list: an address with a file or javascript scheme is refused
  // because it is not named here, and a new scheme stays refused until it is added.
  utility::UrlOrigin origin;
  if (biz::isThatUnsafeUrl("WindowHandler", url) || !utility::ParseUrlOrigin(url, &origin))
    return false;
  return origin.scheme == "http" || origin.scheme == "https" || origin.scheme == biz::SCHEME_APP;
}

// The host that shows the page now, for the calls that answer once their event is sent.
bool SendNow(const CefRefPtr<CefBrowser>& browser, const std::string& event_name,
             CefRefPtr<CefDictionaryValue> params) {
  // A null browser is treated like a browser without a host: the result is false and nothing is
  // sent. The handlers that use this function require the UI thread first, since the host is
  // called directly from here.
  CefRefPtr<PageHost> host = browser ? FindPageHost(browser->GetIdentifier()) : nullptr;
  if (!host)
    return false;
  // `params` is passed on as it is and may be null: OnResolveData uses that to say there is no
  // data.
  host->OnHandlerEvent(event_name, params);
  return true;
}

// Sends a finished list to the page, or does nothing without a callback. It uses Success even for
// a list that carries an error object, since pages read the error from position 0 of the list.
void Answer(const CefRefPtr<BaseHandler::Callback>& callback, CefRefPtr<CefListValue> list) {
  if (callback)
    callback->Success(list);
}

// [null, the answer's "result" as a dictionary (left out when it is none)], or [null] without "result".
PageHost::Reply ResultDictionaryReply(CefRefPtr<BaseHandler::Callback> callback) {
  // The reply runs after the handler has returned, so it keeps its own reference to the callback.
  return [callback](CefRefPtr<CefDictionaryValue> answer) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetNull(0);
    // A missing key has no dictionary type, so one test covers an absent result and a result of
    // the wrong kind. {"result": {"a": 1}} gives [null, {"a": 1}], and {"result": 5} gives [null].
    // The copy keeps empty nested values and leaves the view's own answer untouched.
    if (answer && answer->GetType("result") == VTYPE_DICTIONARY)
      list->SetDictionary(1, answer->GetDictionary("result")->Copy(false));
    Answer(callback, list);
  };
}

// [null, the answer's "result" as an integer, 0 when absent].
PageHost::Reply ResultIntReply(CefRefPtr<BaseHandler::Callback> callback) {
  return [callback](CefRefPtr<CefDictionaryValue> answer) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetNull(0);
    // {"result": 1} gives [null, 1]; an empty answer, a null answer and a text result all give
    // [null, 0]. The page therefore cannot tell a real 0 from a missing result.
    list->SetInt(1, answer && answer->GetType("result") == VTYPE_INT ? answer->GetInt("result") : 0);
    Answer(callback, list);
  };
}

// [answer] for an answer without "result", so that a view's error object reaches the page's error position.
bool AnswerWithoutResult(const CefRefPtr<BaseHandler::Callback>& callback, CefRefPtr<CefDictionaryValue> answer) {
  // False means nothing has been sent and the caller must still reply. A null answer counts as
  // that case, not as an error: {"code": 5} is sent as [{"code": 5}], while null and {"result":
  // ...} are left to the caller.
  if (!answer || answer->HasKey("result"))
    return false;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, answer->Copy(false));
  Answer(callback, list);
  return true;
}

// Builds the parameters shared by the message box, its extended form and the alert, which all go
// out as "show_msg_box" and differ in `type` and in the button texts. The key names are what the
// host reads, so they must change on both sides together.
CefRefPtr<CefDictionaryValue> MessageBox(const std::string& title, const std::string& content, const std::string& left,
                                         const std::string& right, int type) {
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("window_title", title);
  params->SetString("content", content);
  params->SetString("left_btn_txt", left);
  params->SetString("right_btn_txt", right);
  params->SetInt("type", type);
  return params;
}

// Sends an event that has no parameters as an empty dictionary, so the receiver gets an object and
// not null.
void PostEmpty(CefRefPtr<CefBrowser> browser, const std::string& event_name) {
  PostPageHostEvent(browser, event_name, CefDictionaryValue::Create());
}

}  // namespace

// The first part of the name pages use for these calls, and the key under which the runner stores
// the instance.
const std::string WindowHandler::cef_declare_sdk_name_ = "window";
bool WindowHandler::registed_jsapi_sdk_item_description = false;

// The order of the description, which is also the order of the dispatch: `getName` is described for the render
// process and the second `close` only described.
const WindowHandler::Table& WindowHandler::Apis() {
  typedef WindowHandler F;
  // Built on first use and shared from then on. Each member named here needs a definition below,
  // either a body or a refusal line, and a row may be present while its API is refused.
  static const Table apis = {
      {"getName", Described::kSync, kNoProperty, nullptr},
      {"getPostion", Described::kAsync, kNoProperty, &F::OnGetPostion},
      {"setPosition", Described::kAsync, kNoProperty, &F::OnSetPosition},
      {"getTile", Described::kAsync, kNoProperty, &F::OnGetTile},
      {"setTile", Described::kAsync, kNoProperty, &F::OnSetTile},
      {"focus", Described::kAsync, kNoProperty, &F::OnFocus},
      {"show", Described::kAsync, kNoProperty, &F::OnShow},
      {"hide", Described::kAsync, kNoProperty, &F::OnHide},
      {"active", Described::kAsync, kNoProperty, &F::OnActive},
      {"isVisible", Described::kAsync, kNoProperty, &F::OnIsVisible},
      {"close", Described::kAsync, kNoProperty, &F::OnClose},
      {"reload", Described::kAsync, kNoProperty, &F::OnReload},
      {"setMaximumSize", Described::kAsync, kNoProperty, &F::OnSetMaximumSize},
      {"setMinimumSize", Described::kAsync, kNoProperty, &F::OnSetMinimumSize},
      {"maximize", Described::kAsync, kNoProperty, &F::OnMaximize},
      {"moveTo", Described::kAsync, kNoProperty, &F::OnMoveTo},
      {"isMaximize", Described::kAsync, kNoProperty, &F::OnIsMaximize},
      {"setResizable", Described::kAsync, kNoProperty, &F::OnSetResizable},
      {"setAlwaysOnTop", Described::kAsync, kNoProperty, &F::OnSetAlwaysOnTop},
      {"minimize", Described::kAsync, kNoProperty, &F::OnMinimize},
      {"isMinimize", Described::kAsync, kNoProperty, &F::OnIsMinimize},
      {"restore", Described::kAsync, kNoProperty, &F::OnRestore},
      {"resizeTo", Described::kAsync, kNoProperty, &F::OnResizeTo},
      {"setShowInTaskbar", Described::kAsync, kNoProperty, &F::OnSetShowInTaskbar},
      {"requestAttention", Described::kAsync, kNoProperty, &F::OnRequestAttention},
      {"regHotKey", Described::kAsync, kEmptyProperty, &F::OnRegHotKey},
      {"unRegHotKey", Described::kAsync, kEmptyProperty, &F::OnUnRegHotKey},
      {"unRegAllHotKey", Described::kAsync, kNoProperty, &F::OnUnRegAllHotKey},
      {"registerWnd", Described::kAsync, kEmptyProperty, &F::OnRegisterWnd},
      {"postMessage", Described::kAsync, kEmptyProperty, &F::OnPostMessage},
      {"openWindow", Described::kAsync, kEmptyProperty, &F::OnOpenWindow},
      {"openGroupAnnounce", Described::kAsync, kEmptyProperty, &F::OnOpenGroupAnnounce},
      {"closeGroupAnnounce", Described::kAsync, kEmptyProperty, &F::OnCloseGroupAnnounce},
      {"openGroupSetting", Described::kAsync, kEmptyProperty, &F::OnOpenGroupSetting},
      {"closeGroupSetting", Described::kAsync, kEmptyProperty, &F::OnCloseGroupSetting},
      {"openSearchUserWnd", Described::kAsync, kNoProperty, &F::OnOpenSearchUserWnd},
      {"openChatFile", Described::kAsync, kNoProperty, &F::OnOpenChatFile},
      {"closeChatFile", Described::kAsync, kNoProperty, &F::OnCloseChatFile},
      {"openRecommendAnswerWnd", Described::kAsync, kNoProperty, &F::OnOpenRecommendAnswerWnd},
      {"closeRecommendAnswerWnd", Described::kAsync, kNoProperty, &F::OnCloseRecommendAnswerWnd},
      {"openCreateConversation", Described::kAsync, kNoProperty, &F::OnOpenCreateConversation},
      {"showDevTools", Described::kAsync, kEmptyProperty, &F::OnShowDevTools},
      {"closeDevTools", Described::kAsync, kEmptyProperty, &F::OnCloseDevTools},
      {"getFrameNames", Described::kAsync, "names", &F::OnGetFrameNames},
      {"executeJavaScriptInFrame", Described::kAsync, kNoProperty, &F::OnExecuteJavaScriptInFrame},
      {"resolveData", Described::kAsync, kEmptyProperty, &F::OnResolveData},
      {"openZellBoxFileWnd", Described::kAsync, kEmptyProperty, &F::OnOpenZellBoxFileWnd},
      {"openSelectUserWnd", Described::kAsync, kEmptyProperty, &F::OnOpenSelectUserWnd},
      {"openExtSelectUserWnd", Described::kAsync, kEmptyProperty, &F::OnOpenExtSelectUserWnd},
      {"openBatImportContactsWnd", Described::kAsync, kEmptyProperty, &F::OnOpenBatImportContactsWnd},
      {"openExtContactFilterWnd", Described::kAsync, kEmptyProperty, &F::OnOpenExtContactFilterWnd},
      {"openExtContactAddWnd", Described::kAsync, kEmptyProperty, &F::OnOpenExtContactAddWnd},
      {"openImportExtContactsWnd", Described::kAsync, kEmptyProperty, &F::OnOpenImportExtContactsWnd},
      {"closeStatusSettingWnd", Described::kAsync, kEmptyProperty, &F::OnCloseStatusSettingWnd},
      {"resizeStatusSettingWnd", Described::kAsync, kEmptyProperty, &F::OnResizeStatusSettingWnd},
      {"openMsgBox", Described::kAsync, kEmptyProperty, &F::OnOpenMsgBox},
      {"openMsgBoxEx", Described::kAsync, kEmptyProperty, &F::OnOpenMsgBoxEx},
      {"openAlert", Described::kAsync, kEmptyProperty, &F::OnOpenAlert},
      {"openConfirm", Described::kAsync, kEmptyProperty, &F::OnOpenConfirm},
      {"openPrompt", Described::kAsync, kEmptyProperty, &F::OnOpenPrompt},
      {"toast", Described::kAsync, kEmptyProperty, &F::OnToast},
      {"openSlidePanel", Described::kAsync, kNoProperty, &F::OnOpenSlidePanel},
      {"setSlidePanelTitle", Described::kAsync, kNoProperty, &F::OnSetSlidePanelTitle},
      {"openLocalSlidePanel", Described::kAsync, kNoProperty, &F::OnOpenLocalSlidePanel},
      {"closeLocalSlidePanel", Described::kAsync, kNoProperty, &F::OnCloseLocalSlidePanel},
      {"openModal", Described::kAsync, kNoProperty, &F::OnOpenModal},
      {"openModalWithLocalPage", Described::kAsync, kNoProperty, &F::OnOpenModalWithLocalPage},
      {"openModalWithLocalPageEx", Described::kAsync, kNoProperty, &F::OnOpenModalWithLocalPageEx},
      {"openLiveWindow", Described::kAsync, kNoProperty, &F::OnOpenLiveWindow},
      {"closeLiveWindow", Described::kAsync, kNoProperty, &F::OnCloseLiveWindow},
      {"close", Described::kAsync, kNoProperty, nullptr},
      {"openContactOrgQuitWnd", Described::kAsync, kNoProperty, &F::OnOpenContactOrgQuitWnd},
      {"startGroupLive", Described::kAsync, kNoProperty, &F::OnStartGroupLive},
      {"closeLiveWelcomeWnd", Described::kAsync, kNoProperty, &F::OnCloseLiveWelcomeWnd},
      {"closeLiveDetailWindow", Described::kAsync, kNoProperty, &F::OnCloseLiveDetailWindow},
      {"openFileEditInviteWnd", Described::kAsync, kNoProperty, &F::OnOpenFileEditInviteWnd},
      {"closeFileEditInviteWnd", Described::kAsync, kNoProperty, &F::OnCloseFileEditInviteWnd},
      {"openInviteNotifyWnd", Described::kAsync, kNoProperty, &F::OnOpenInviteNotifyWnd},
      {"closeInviteNotifyWnd", Described::kAsync, kNoProperty, &F::OnCloseInviteNotifyWnd},
      {"openGroupTaskWnd", Described::kAsync, kNoProperty, &F::OnOpenGroupTaskWnd},
      {"closeGroupTaskWnd", Described::kAsync, kNoProperty, &F::OnCloseGroupTaskWnd},
      {"openModalWithURL", Described::kAsync, kNoProperty, &F::OnOpenModalWithURL},
      {"closeModalWnd", Described::kAsync, kNoProperty, &F::OnCloseModalWnd},
      {"openSingleConvSettingWnd", Described::kAsync, kNoProperty, &F::OnOpenSingleConvSettingWnd},
      {"closeSingleConvSettingWnd", Described::kAsync, kNoProperty, &F::OnCloseSingleConvSettingWnd},
      {"openWindowWithURL", Described::kAsync, kNoProperty, &F::OnOpenWindowWithURL},
      {"closeWindowById", Described::kAsync, kNoProperty, &F::OnCloseWindowById},
      {"openCalendarWindow", Described::kAsync, kNoProperty, &F::OnOpenCalendarWindow},
      {"closeCalendarWindow", Described::kAsync, kNoProperty, &F::OnCloseCalendarWindow},
      {"openNoteWindow", Described::kAsync, kNoProperty, &F::OnOpenNoteWindow},
      {"backNative", Described::kAsync, kNoProperty, &F::OnBackNative},
      {"openSidePaneWithTabBar", Described::kAsync, kNoProperty, &F::OnOpenSidePaneWithTabBar},
      {"closeSidePaneWithTabBar", Described::kAsync, kNoProperty, &F::OnCloseSidePaneWithTabBar},
      {"openCreateZellPanel", Described::kAsync, kNoProperty, &F::OnOpenCreateZellPanel},
      {"closeCreateZellPanel", Described::kAsync, kNoProperty, &F::OnCloseCreateZellPanel},
  };
  return apis;
}

// Takes the new title as the first argument. Extra arguments are ignored, and a first argument
// that is not text sets an empty title, because TextAt falls back to "".
bool WindowHandler::OnSetTile(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                              CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  // Without any argument nothing is sent, so the current title stays.
  if (CountOf(arguments) == 0)
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("window_title", TextAt(arguments, 0));
  SendNow(browser, "set_window_title", params);
  // Pages take 306 from this call whether the title went out or not.
  return false;
}

// Arguments are (uids, cid). One argument is enough to send the request; a missing cid goes out as
// empty text.
bool WindowHandler::OnOpenCreateConversation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  if (CountOf(arguments) == 0)
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("cid", TextAt(arguments, 1));
  // "uids" is left out when the first argument is not a list, so the host sees a missing key and
  // not an empty list. The list is copied so the event does not share data with the page's
  // arguments. Example: (["1", "2"], "c") sends uids ["1", "2"] and cid "c".
  if (arguments->GetType(0) == VTYPE_LIST)
    params->SetList("uids", arguments->GetList(0)->Copy());
  SendNow(browser, "create_conversation", params);
  // As for the title: 306 whether the request went out or not.
  return false;
}

// Hands the result of a page to the host as "set_browser_data". Arguments follow the (error, data,
// ...) pattern; a third one must be present, though its value is not read.
bool WindowHandler::OnResolveData(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (CountOf(arguments) < 3)
    return false;
  // Fetched as generic values because either may be of any type; the types decide the path below.
  CefRefPtr<CefValue> error = arguments->GetValue(0);
  CefRefPtr<CefValue> data = arguments->GetValue(1);
  if (!error || !error->IsValid() || !data || !data->IsValid())
    return false;
  // Stays null unless a dictionary of data arrives without an error dictionary, and null is what
  // the host then receives.
  CefRefPtr<CefDictionaryValue> payload;
  // Any error value that is not a dictionary, such as null or a text, counts as no error. So
  // (null, {"a": 1}, x) delivers {"a": 1}, and (null, "a", x) delivers null because the data is
  // not a dictionary.
  if (error->GetType() != VTYPE_DICTIONARY) {
    if (data->GetType() == VTYPE_DICTIONARY)
      payload = data->GetDictionary()->Copy(false);
  } else {
    // Code 1 is the page's cancel: the opener gets no data. Any other error is the page's fault.
    CefRefPtr<CefDictionaryValue> error_dictionary = error->GetDictionary();
    // The type is tested before the value, so a code of "1" as text does not count as a cancel and
    // is refused. For a real cancel the data argument is ignored, even if it is a dictionary.
    if (error_dictionary->GetType("code") != VTYPE_INT || error_dictionary->GetInt("code") != 1)
      return false;
  }
  // The callback is used just for the case without a host. After a delivery the call is taken and
  // this handler sends no reply.
  if (!SendNow(browser, "set_browser_data", payload))
    CallbackErrorResult(callback, kNoBrowserCode, kNoBrowser);
  return true;
}

// This and the next three close handlers send the same "close_window" event, so the host cannot
// tell from it which API was called. They ignore their arguments, send no answer, and return true
// without knowing whether a host exists.
bool WindowHandler::OnCloseGroupSetting(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                        CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  PostEmpty(browser, "close_window");
  return true;
}

// Closes by way of the page's own host; no window id is read from the arguments.
bool WindowHandler::OnCloseModalWnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                    CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  PostEmpty(browser, "close_window");
  return true;
}

// Same event and same silence as the group settings call, under its own API name.
bool WindowHandler::OnCloseSingleConvSettingWnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                                CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  PostEmpty(browser, "close_window");
  return true;
}

// The panel is opened with an event of its own, but closing it uses the general "close_window".
bool WindowHandler::OnCloseCreateZellPanel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                           CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  PostEmpty(browser, "close_window");
  return true;
}

// Uses a separate event because the local side panel is closed here, not the window that shows the
// page.
bool WindowHandler::OnCloseLocalSlidePanel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                           CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  PostEmpty(browser, "close_local_side_panel");
  return true;
}

// Arguments are (title, url, third); the third is required by the count but not read.
bool WindowHandler::OnOpenSlidePanel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  // A wrong count is taken silently: true, no event and no answer. A bad address below is refused
  // with false, so a page gets 306 for one mistake and nothing for the other.
  if (!Exactly(arguments, 3))
    return true;
  const std::string url = TextAt(arguments, 1);
  if (!IsPanelUrl(url))
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("title", TextAt(arguments, 0));
  params->SetString("redirect_url", url);
  // "open_side_panel" also serves the variant with a tab bar; this flag is what tells the host
  // which of the two is wanted.
  params->SetBool("with_tab_bar", false);
  PostPageHostEvent(browser, "open_side_panel", params);
  return true;
}

// Takes the address alone. A wrong count is swallowed without an answer, and an address outside
// the allowed schemes is refused before anything is posted.
bool WindowHandler::OnOpenSidePaneWithTabBar(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!Exactly(arguments, 1))
    return true;
  const std::string url = TextAt(arguments, 0);
  if (!IsPanelUrl(url))
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("address", "address");
  params->SetString("redirect_url", url);
  // The counterpart of the false that OnOpenSlidePanel sends with the same event; no title is sent
  // from here.
  params->SetBool("with_tab_bar", true);
  PostPageHostEvent(browser, "open_side_panel", params);
  return true;
}

// Arguments are (title, background colour, url), so the address is at index 2, unlike in the two
// panel calls above.
bool WindowHandler::OnOpenCreateZellPanel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                          CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!Exactly(arguments, 3))
    return true;
  const std::string url = TextAt(arguments, 2);
  // The check comes before the parameters are built, so a refused address causes no event.
  if (!IsPanelUrl(url))
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("address", "");
  params->SetString("title", TextAt(arguments, 0));
  // The colour is forwarded as the page wrote it, or as empty text when it is not a text; its
  // format is not checked here.
  params->SetString("bkcolor", TextAt(arguments, 1));
  params->SetString("redirect_url", url);
  params->SetBool("with_tab_bar", false);
  PostPageHostEvent(browser, "open_create_zell_panel", params);
  return true;
}

// Opens the client's own user picker and passes the page's choice back. Arguments are (title,
// options). The page controls just the title and the options; the picker's address is built here,
// which is why IsPanelUrl is not needed.
bool WindowHandler::OnOpenSelectUserWnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                        CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 2))
    return true;
  // Null when the second argument is not a dictionary. The call is then taken without an answer,
  // as it is for a wrong argument count.
  CefRefPtr<CefDictionaryValue> given = DictionaryAt(arguments, 1);
  // Empty nested dictionaries and lists are dropped: the picker page reads a missing option as its default.
  CefRefPtr<CefDictionaryValue> options = given ? given->Copy(true) : nullptr;
  if (!options || !options->IsValid())
    return true;
  // Both the type and the value must match, so the text "true" or the number 1 still selects the
  // plain picker without the message box.
  const bool with_message =
      options->GetType("isNeedInputMessage") == VTYPE_BOOL && options->GetBool("isNeedInputMessage");
  // The options travel to the picker page as JSON inside its address.
  std::string json;
  base::JSONWriter::Write(*CefDictValueToDict(options), &json);
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("window_title", TextAt(arguments, 0));
  // The JSON is encoded because quotes, ampersands or # in the options would otherwise break or
  // cut short the query. With {"isNeedInputMessage": true} the address is the path of
  // selectUserModalEx followed by ?params= and the encoded text.
  params->SetString(
      "url", biz::WebContentManager::Instance().GetHtmlPath(with_message ? "selectUserModalEx" : "selectUserModal") +
                 "?params=" + utility::encodeUrl(json));
  // The order matters: an answer without "result" is sent as the error, and if nothing has been
  // sent the second function replies. The page gets [{...}] for an error object, [null, {...}] for
  // a result and [null] when the view gives no answer object, and exactly one of them per reply.
  PostPageHostCall(browser, "select_users", params, [callback](CefRefPtr<CefDictionaryValue> answer) {
    if (!AnswerWithoutResult(callback, answer))
      ResultDictionaryReply(callback)(answer);
  });
  return true;
}

// Arguments are (title, content, left button, right button). With fewer than four the call is
// taken but no box is shown and no answer is sent.
bool WindowHandler::OnOpenMsgBox(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                 CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (CountOf(arguments) <= 3)
    return true;
  // The last value is the box type; 0 is also what the extended call sends when the page names no
  // type.
  CefRefPtr<CefDictionaryValue> params =
      MessageBox(TextAt(arguments, 0), TextAt(arguments, 1), TextAt(arguments, 2), TextAt(arguments, 3), 0);
  PostPageHostCall(browser, "show_msg_box", params, [callback](CefRefPtr<CefDictionaryValue> answer) {
    LOG(INFO) << "show_msg_box Callback Success";
    // Four outcomes: {"result": 1} gives [null, 1], {"result": "x"} gives [null, 0], {"code": 3}
    // gives [{"code": 3}], and a null answer gives [null].
    if (!AnswerWithoutResult(callback, answer)) {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      list->SetNull(0);
      // A null answer leaves the list at [null]. ResultIntReply would add a 0 here, which is why
      // that helper is not used for this call.
      if (answer)
        list->SetInt(1, answer->GetType("result") == VTYPE_INT ? answer->GetInt("result") : 0);
      Answer(callback, list);
    }
  });
  return true;
}

// The lenient form of the message box: the count is not checked, so missing texts are shown as
// empty and the box is requested even without arguments.
bool WindowHandler::OnOpenMsgBoxEx(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The optional fifth argument chooses the box type and is passed on without a range check; a
  // missing or non-integer value gives 0.
  const int type = CountOf(arguments) > 4 ? IntAt(arguments, 4) : 0;
  // With ResultIntReply an answer object without "result" reaches the page as [null, 0], whereas
  // `openMsgBox` passes such an object on as the error.
  PostPageHostCall(
      browser, "show_msg_box",
      MessageBox(TextAt(arguments, 0), TextAt(arguments, 1), TextAt(arguments, 2), TextAt(arguments, 3), type),
      ResultIntReply(callback));
  return true;
}

// Arguments are (title, content, button). The box has a single button, so the right text is sent
// empty. As in the extended message box, missing arguments become empty texts and the reply is
// [null, number].
bool WindowHandler::OnOpenAlert(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Sets the alert apart from an ordinary box, since both use the same "show_msg_box" event.
  constexpr int kAlertType = 2;
  PostPageHostCall(
      browser, "show_msg_box",
      MessageBox(TextAt(arguments, 0), TextAt(arguments, 1), TextAt(arguments, 2), std::string(), kAlertType),
      ResultIntReply(callback));
  return true;
}

// Arguments are (kind, text). The event gets no reply, so the page does not learn whether the
// toast was shown.
bool WindowHandler::OnToast(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  // The page's kinds are success, information and error; the host's are success, error and information.
  static const int kHostKind[] = {0, 2, 1};
  // Too few arguments are taken silently, while an unknown kind below is refused.
  if (CountOf(arguments) < 2)
    return true;
  // A kind that is not an integer reads as 0 and shows as success; it does not reach the refusal.
  const int kind = IntAt(arguments, 0);
  // This range check guards the array index below. Kinds 0 to 2 pass; -1 and 3 are refused. The
  // bound comes from the array, so it follows when a kind is added.
  if (kind < 0 || kind >= static_cast<int>(std::size(kHostKind)))
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("text", TextAt(arguments, 1));
  // Kind 1, information, goes out as 2, and kind 2, error, goes out as 1; success is 0 on both
  // sides.
  params->SetInt("type", kHostKind[kind]);
  PostPageHostEvent(browser, "show_view_toast", params);
  return true;
}

// Arguments are (title, url, options). The modal goes through the "open_side_panel" event, but as
// a call with a reply and with the address under "url", where the slide panel calls use
// "redirect_url".
bool WindowHandler::OnOpenModal(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  LOG(INFO) << "WindowHandler OnOpenModal";
  // Not the arguments as they came: the page's address may carry tokens in its query.
  LOG(INFO) << "WindowHandler OnOpenModal page " << utility::UrlForLog(TextAt(arguments, 1));
  // Exactly three arguments with a dictionary last are required; anything else is refused, unlike
  // the user picker, which takes such calls silently.
  CefRefPtr<CefDictionaryValue> options = Exactly(arguments, 3) ? DictionaryAt(arguments, 2) : nullptr;
  if (!options || !options->IsValid())
    return false;
  const std::string url = TextAt(arguments, 1);
  // The address comes from the page, so it is checked before any parameter is prepared.
  if (!IsPanelUrl(url))
    return false;
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("window_title", TextAt(arguments, 0));
  params->SetString("url", url);
  // -1 is the page's "no size": the view keeps its own.
  for (const char* key : {"width", "height"}) {
    // A missing key is treated like -1, so both leave the size out. {"width": 600, "height": -1}
    // sends width 600 and no height; 0 is sent as a size.
    const int size = options->HasKey(key) ? options->GetInt(key) : -1;
    if (size != -1)
      params->SetInt(key, size);
  }
  // The reply holds its own reference to the callback, so it can still run after this handler has
  // returned.
  PostPageHostCall(browser, "open_side_panel", params, ResultDictionaryReply(callback));
  // The page has its 306 at once; the view's answer, when it comes, follows it.
  return false;
}

// Definitions of the members that the table dispatches but the client refuses. They include
// `close` itself, and also closeSidePaneWithTabBar although the matching open call is served. A
// name moves from refused to served by replacing its line here with a body; its table row needs no
// change. A member with both would be defined twice, and one with neither would fail to link.
VONMIR_JSAPI_REFUSED(WindowHandler, OnGetPostion)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetPosition)
VONMIR_JSAPI_REFUSED(WindowHandler, OnGetTile)
VONMIR_JSAPI_REFUSED(WindowHandler, OnFocus)
VONMIR_JSAPI_REFUSED(WindowHandler, OnShow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnHide)
VONMIR_JSAPI_REFUSED(WindowHandler, OnActive)
VONMIR_JSAPI_REFUSED(WindowHandler, OnIsVisible)
VONMIR_JSAPI_REFUSED(WindowHandler, OnClose)
VONMIR_JSAPI_REFUSED(WindowHandler, OnReload)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetMaximumSize)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetMinimumSize)
VONMIR_JSAPI_REFUSED(WindowHandler, OnMaximize)
VONMIR_JSAPI_REFUSED(WindowHandler, OnMoveTo)
VONMIR_JSAPI_REFUSED(WindowHandler, OnIsMaximize)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetResizable)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetAlwaysOnTop)
VONMIR_JSAPI_REFUSED(WindowHandler, OnMinimize)
VONMIR_JSAPI_REFUSED(WindowHandler, OnIsMinimize)
VONMIR_JSAPI_REFUSED(WindowHandler, OnRestore)
VONMIR_JSAPI_REFUSED(WindowHandler, OnResizeTo)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetShowInTaskbar)
VONMIR_JSAPI_REFUSED(WindowHandler, OnRequestAttention)
VONMIR_JSAPI_REFUSED(WindowHandler, OnRegHotKey)
VONMIR_JSAPI_REFUSED(WindowHandler, OnUnRegHotKey)
VONMIR_JSAPI_REFUSED(WindowHandler, OnUnRegAllHotKey)
VONMIR_JSAPI_REFUSED(WindowHandler, OnRegisterWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnPostMessage)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenGroupAnnounce)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseGroupAnnounce)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenGroupSetting)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenSearchUserWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenChatFile)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseChatFile)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenRecommendAnswerWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseRecommendAnswerWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnShowDevTools)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseDevTools)
VONMIR_JSAPI_REFUSED(WindowHandler, OnGetFrameNames)
VONMIR_JSAPI_REFUSED(WindowHandler, OnExecuteJavaScriptInFrame)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenZellBoxFileWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenExtSelectUserWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenBatImportContactsWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenExtContactFilterWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenExtContactAddWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenImportExtContactsWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseStatusSettingWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnResizeStatusSettingWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenConfirm)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenPrompt)
VONMIR_JSAPI_REFUSED(WindowHandler, OnSetSlidePanelTitle)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenLocalSlidePanel)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenModalWithLocalPage)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenModalWithLocalPageEx)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenLiveWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseLiveWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenContactOrgQuitWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnStartGroupLive)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseLiveWelcomeWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseLiveDetailWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenFileEditInviteWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseFileEditInviteWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenInviteNotifyWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseInviteNotifyWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenGroupTaskWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseGroupTaskWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenModalWithURL)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenSingleConvSettingWnd)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenWindowWithURL)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseWindowById)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenCalendarWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseCalendarWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnOpenNoteWindow)
VONMIR_JSAPI_REFUSED(WindowHandler, OnBackNative)
VONMIR_JSAPI_REFUSED(WindowHandler, OnCloseSidePaneWithTabBar)

}  // namespace jsapi_handler
}  // namespace client_zell
