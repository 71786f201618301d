// The `pzzell` family: what the edition's urgent-notice pages call to list notices, mark one read, show the
// chat message a notice is about, go to its conversation and return to the native screen.
//
// Every method runs on the UI thread and returns at once. The urgent-notice controller answers on the
// file-background thread and the message facade and the contact manager off the UI thread; answers go from
// there through the query's callback, and work on the page's host is posted to the UI thread first.
// pz_zell_message_detail.cc holds the two message-detail methods, pz_zell_send.cc the native send.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_HANDLER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

// A notice page shows a picture this wide, and at most this tall (the tallest rendition the media server makes of
// a long picture): what the pages get of a picture is fitted into it.
constexpr int kNoticePictureWidth = 320;
constexpr int kTallestNoticePicture = 10000;

class PzzellHandler : public HandlerFamily<PzzellHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzzell"
  static bool registed_jsapi_sdk_item_description;
  // Nine names, no return property.
  static const Table& Apis();

  // ([zellId]): [null, the reply body] whatever it says. Any other list, or an empty id: no answer, no request.
  ApiMember OnMarkZellAsRead;
  // ([tab, startCursor, direction, pageSize]): [null, {"currentUid", "zellList": the reply body}]; a cursor
  // "0" is not sent. Any other list: no answer, no request.
  ApiMember OnGetZellList;
  // ([cid, mid]): never answered. The host gets "active_conv" for a stored message, else "show_toast"; an
  // empty id is refused with 306 "OnGotoConversation invalid arguments".
  ApiMember OnGotoConversation;
  // Never answered; the host gets "back_native" without payload.
  ApiMember OnBackNative;

  // ([cid, mid]): the message's content summary and the accounts it is aimed at, one answer: a dictionary
  // {"currentUid", "msgInfo", "msgTarg"}, or for V2 the JSON text {"msg_info", "msg_targ"} ("msgTarg" and
  // "msg_targ" only when there are targets). Any other list: 306 "GetMessageDetail invalid arguments".
  ApiMember OnGetMessageDetail;
  ApiMember OnGetMessageDetailV2;

  // ([the request as JSON text {"cid", "mid", "notifyType", "target"}]): sends a notice about the message; the
  // page is answered only when the request or a step before the server refuses, an accepted send is not, and a
  // notice the server refuses is a "show_view_toast" for the host. Any other list: no answer. In
  // pz_zell_page_send.cc.
  ApiMember OnSendZellMessage;
  // ([cid, mid, type word, the notice body as the server holds it]): [null, {"msgType", "msgBody"}] from the
  // stored message when there is one, else from the body, or -1 "Decrypt Message Failed.". Any other list: no
  // answer. In pz_zell_decrypt.cc.
  ApiMember OnDecryptZellMessage;
  // Refused with 306 for the path: composing receivers is never served.
  ApiMember OnComposeZellReceivers;

  // Re-sends the chat message (cid, mid) as an urgent notice to `uids` through channel `type`. Returns at once;
  // the work runs on the file thread and only a refusal reaches the user, as a toast. Installed as the
  // read-status popup's sender.
  static void MsgToZell(const std::vector<int64_t>& uids, const std::string& cid, const std::string& mid,
                        const std::string& type);

  // A notice the server refused, as an error toast in the page's host.
  static void ShowSendRefusal(CefRefPtr<CefBrowser> browser, const std::string& text);

  // The two forms of the message detail.
  enum class DetailForm { kDictionary, kJsonText };

 private:
  void StartMessageDetail(DetailForm form, CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback);
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_HANDLER_H_
