// The notification APIs: each reads its parameters, then hands a named call to the page's host view in a later
// turn of the UI loop; the view's answer closes the page's call.
#include <algorithm>
#include <string>

#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"

namespace biz {

namespace {

// Used only when the page sends no "duration" at all; a value it does send goes to the host
// unchanged.
const int kDefaultToastDuration = 2;
const int kMaxToastDelay = 10;

// A missing key gives an empty string, so the host's dictionary has the same keys whatever the
// page left out.
std::string OptionalText(CefRefPtr<CefDictionaryValue> params, const char* key) {
  return params->HasKey(key) ? params->GetString(key).ToString() : std::string();
}

// The fallback stands in for a missing key only: an explicit 0 is read as 0, not as the fallback.
int OptionalInt(CefRefPtr<CefDictionaryValue> params, const char* key, int fallback) {
  return params->HasKey(key) ? params->GetInt(key) : fallback;
}

// The match is exact and case-sensitive: "success" gives 0 and "error" gives 1, while "Success",
// an unknown word or the empty text of a missing "type" all give 2.
int ToastTypeCode(const std::string& type) {
  if (type == "success")
    return 0;
  if (type == "error")
    return 1;
  return 2;
}

// Confirm and prompt share their parameters and their check.
void ShowButtonDialog(const std::string& call_name, CefRefPtr<CefDictionaryValue> params) {
  const OpenCallFrame frame = ReadCallFrame(params);
  // A missing key has no list type either, so absent labels and labels of another kind both end as
  // null and share the check below.
  CefRefPtr<CefListValue> labels =
      params->GetType("buttonLabels") == VTYPE_LIST ? params->GetList("buttonLabels") : nullptr;
  // Entries 0 and 1 are read without a further test, so two labels are the minimum; a third or
  // later label is ignored.
  if (!labels || labels->GetSize() < 2) {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("message", OptionalText(params, "message"));
  call->SetString("title", OptionalText(params, "title"));
  // The key goes to the host in exactly this spelling, so a change here has to be matched by
  // whatever reads it there.
  call->SetString("button_lable_0", labels->GetString(0));
  call->SetString("button_lable_1", labels->GetString(1));
  PostHostCall(frame, call_name, call, MakeHostCallReply(frame));
}

}  // namespace

// Nothing is checked, so every call reaches the host: a toast without "text" is sent with an empty
// message. The view is found through the frame read from `params`, not through `pageHost`.
void VXOpenService::DeviceNotificationToast(CefRefPtr<client_zell::CefWidget> pageHost,
                                            CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                            const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("message", OptionalText(params, "text"));
  call->SetInt("type", ToastTypeCode(OptionalText(params, "type")));
  call->SetInt("duration", OptionalInt(params, "duration", kDefaultToastDuration));
  // A "delay" of 30 is sent as 10, one of 4 stays 4, and a missing one is 0.
  call->SetInt("delay", std::min(OptionalInt(params, "delay", 0), kMaxToastDelay));
  PostHostCall(frame, "show_toast", call, MakeHostCallReply(frame));
}

// Differs from the prompt only in the call name; the label check and the answers are those of
// ShowButtonDialog.
void VXOpenService::DeviceNotificationConfirm(CefRefPtr<client_zell::CefWidget> pageHost,
                                              CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                              const OpenFailureFunc& failure) {
  ShowButtonDialog("show_confirm", params);
}

void VXOpenService::DeviceNotificationPrompt(CefRefPtr<client_zell::CefWidget> pageHost,
                                             CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                             const OpenFailureFunc& failure) {
  ShowButtonDialog("show_prompt", params);
}

void VXOpenService::DeviceNotificationActionsheet(CefRefPtr<client_zell::CefWidget> pageHost,
                                                  CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                                  const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  CefRefPtr<CefListValue> buttons =
      params->GetType("otherButtons") == VTYPE_LIST ? params->GetList("otherButtons") : nullptr;
  // An empty list is refused like a missing one, so the host gets at least one button to show;
  // "cancelButton" and "title" may be missing and then go as empty text.
  if (!buttons || buttons->GetSize() == 0) {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("cancelButton", OptionalText(params, "cancelButton"));
  call->SetString("title", OptionalText(params, "title"));
  // The list goes over whole, without a look at its entries. It still belongs to `params`, so CEF
  // stores a copy of it in `call`.
  call->SetList("other_buttons", buttons);
  PostHostCall(frame, "show_action_sheet", call, MakeHostCallReply(frame));
}

}  // namespace biz
