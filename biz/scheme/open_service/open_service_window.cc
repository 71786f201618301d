// The navigation, window and page APIs: each checks the page's parameters and hands a named call or a one-way
// event to the page's host view, which does the work; the host is found by the page's browser id.
#include <string>

#include "base/logging.h"
#include "biz/scheme/open_service/open_page_host.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "biz/scheme/unsafe_url.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/string_helper.h"
#include "utility/url_parser.h"

namespace biz {

namespace {

// The two defaults are used as a pair, never one of them beside a size from the page.
const int kDefaultModalWidth = 640;
const int kDefaultModalHeight = 480;
const char kPreviewPlaceholderImage[] = "https://static.vonmirapp.example/images/preview_placeholder.png";

// The scheme manager's unsafe-URL test, under this service's tag.
bool isUnsafeUrl(const std::string& url) {
  return isThatUnsafeUrl("OpenServiceUrlError", url);
}

// The fallback is for a missing key only; BizUtilOpenModal passes -1 so that a missing size fails
// its range test.
int OptionalInt(CefRefPtr<CefDictionaryValue> params, const char* key, int fallback) {
  return params->HasKey(key) ? params->GetInt(key) : fallback;
}

// The page gets an empty dictionary rather than null, the same form PassThroughReply uses for a
// host without an answer.
void FireEmptySuccess(const OpenCallFrame& frame) {
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, CefDictionaryValue::Create(), true, true);
}

// The host's dictionary goes to the page unchanged; a host that answers without one closes the call with an
// empty success, as its work is done.
OpenPageHost::Reply PassThroughReply(const OpenCallFrame& frame) {
  // The reply runs after the handler has returned, so it holds a copy of the frame.
  return [frame](CefRefPtr<CefDictionaryValue> answer) {
    PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer ? answer : CefDictionaryValue::Create(), true, true);
  };
}

// Posted even from the UI thread like the host calls; a page closed meanwhile gets nothing.
void PostHostEvent(int browser_id, const std::string& event_name, CefRefPtr<CefDictionaryValue> event) {
  // The host is looked up when the task runs, not when it is posted, so the waiting task keeps no
  // view alive and cannot reach one that has gone. The event dictionary is kept alive by the task
  // itself.
  CefPostTask(TID_UI, [browser_id, event_name, event] {
    CefRefPtr<OpenPageHost> host = FindOpenPageHost(browser_id);
    if (!host)
      return;
    host->OnHandlerEvent(event_name, event);
  });
}

// "//" gains "https:", an "http" address stays, anything else becomes the placeholder image.
std::string NormalisedImageAddress(const std::string& address) {
  if (address.compare(0, 2, "//") == 0)
    return "https:" + address;
  if (address.compare(0, 4, "http") == 0)
    return address;
  return kPreviewPlaceholderImage;
}

}  // namespace

// Only the presence of "title" is required, so a page may set an empty title; a call without the
// key is answered with code 2 and never reaches the host.
void VXOpenService::BizNavigationSetTitle(CefRefPtr<client_zell::CefWidget> pageHost,
                                          CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                          const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  if (!params->HasKey("title")) {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("title", params->GetString("title"));
  PostHostCall(frame, "set_title", call, PassThroughReply(frame));
}

// Needs no parameter: a missing "message" goes to the host as empty text.
void VXOpenService::BizNavigationQuit(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                      OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("message", params->GetString("message"));
  // The same id by which the host is found also travels in the call, so the host can tell which
  // page asked to close.
  call->SetInt("cef_widget_id", frame.browser_id);
  PostHostCall(frame, "close_page", call, PassThroughReply(frame));
}

void VXOpenService::BizNavigationClose(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                       OpenSuccessFunc success, const OpenFailureFunc& failure) {}

// Opens nothing itself: it settles the address and the size, then leaves the dialog to the host
// under "show_modal".
void VXOpenService::BizUtilOpenModal(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                     OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string url = params->GetString("url");
  // The test comes before anything is posted, so a refused address never gets to the host.
  if (isUnsafeUrl(url))
    return;
  int width = OptionalInt(params, "customizeCx", -1);
  int height = OptionalInt(params, "customizeCy", -1);
  // One bad side replaces both, which keeps the default proportions: 800 by 600 stays, but a width
  // of 800 without a height gives 640 by 480, and so does 800 by 0.
  if (width < 1 || height < 1) {
    width = kDefaultModalWidth;
    height = kDefaultModalHeight;
  }
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  // Handed on as text beside the numeric width and height; nothing here reads it or weighs it
  // against them.
  call->SetString("size", params->GetString("size"));
  call->SetString("url", url);
  call->SetString("title", params->GetString("title"));
  call->SetInt("width", width);
  call->SetInt("height", height);
  PostHostCall(frame, "show_modal", call, MakeHostCallReply(frame));
}

// The host is called within this turn, not through a posted task, and receives the page's own
// dictionary. Every key the page sent therefore reaches it, not a chosen few as in the modal call.
void VXOpenService::BizUtilOpenSlidePanel(CefRefPtr<client_zell::CefWidget> pageHost,
                                          CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                          const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  // The host loads "redirectUrl" when "url" is empty, so both are tested.
  if (isUnsafeUrl(params->GetString("url")) || isUnsafeUrl(params->GetString("redirectUrl")))
    return;
  // The lookup comes after the address test and its result is used at once, so the host cannot
  // close in between on this thread.
  CefRefPtr<OpenPageHost> host = FindOpenPageHost(frame.browser_id);
  if (!host)
    return;
  host->OnCall("open_slider_panel", params, PassThroughReply(frame));
}

// "profile" is the only name that opens something; any other name does nothing and is still
// answered with a success.
void VXOpenService::BizUtilOpen(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string name = params->GetString("name");
  // Stays empty when "params" is missing or is no dictionary. The type is tested first because
  // GetDictionary would otherwise give null and the chained call would fail.
  std::string id;
  if (params->GetType("params") == VTYPE_DICTIONARY)
    id = params->GetDictionary("params")->GetString("id");
  if (name == "profile") {
    CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
    event->SetString("uid", id);
    // The page supplies neither this nor "apply_id"; both are sent empty so that the event carries
    // the keys.
    event->SetString("tenant_id", "");
    event->SetString("apply_id", "");
    // A one-way event: the success below is sent without waiting for the profile to open, or for a
    // host to be found.
    PostHostEvent(frame.browser_id, "show_profile", event);
  }
  FireEmptySuccess(frame);
}

// Limits a page to web and ftp addresses before the host is asked to open one; the page's success
// waits for the host's reply.
void VXOpenService::BizUtilOpenLink(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                    OpenSuccessFunc success, const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilOpenLink ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string url = params->GetString("url");
  // A plain text search over the whole address, so the place of the parameter in the query does
  // not matter.
  const bool xvtab = url.find("xvtab=true") != std::string::npos;
  utility::UrlParser* parser = utility::UrlParser::parseUrl(url);
  const std::string scheme = utility::ToLowerASCII(parser->scheme);
  utility::UrlParser::destroy(&parser);
  // A list of what is let through, so "file" and any scheme not thought of here are refused with
  // code 2.
  if (scheme != "http" && scheme != "https" && scheme != "ftp") {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetBool("xvtab", xvtab);
  call->SetString("url", url);
  // What the host answers is dropped; the page learns only that the call has been dealt with.
  PostHostCall(frame, "open_link", call, [frame](CefRefPtr<CefDictionaryValue>) { FireEmptySuccess(frame); });
}

// Finds the position of "current" in "urls" and sends it with the rewritten list as one event. The
// viewer gets an index, not an address, so the list must keep its order and length.
void VXOpenService::BizUtilPreviewImage(CefRefPtr<client_zell::CefWidget> pageHost,
                                        CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                        const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilPreviewImage ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string current = NormalisedImageAddress(params->GetString("current"));
  CefRefPtr<CefListValue> urls = params->GetType("urls") == VTYPE_LIST ? params->GetList("urls") : nullptr;
  int index = -1;
  if (urls) {
    // A copy: the page's own list stays as it sent it.
    urls = urls->Copy();
    for (size_t i = 0; i < urls->GetSize(); ++i) {
      const std::string address = NormalisedImageAddress(urls->GetString(i));
      urls->SetString(i, address);
      // The loop runs on after a match because later entries still need rewriting, so the last of
      // several equal addresses wins: with "current" at positions 0 and 2 the index is 2.
      if (address == current)
        index = static_cast<int>(i);
    }
  }
  // The index is still -1 when "urls" is missing, is no list, is empty or does not contain
  // "current"; all four get the same error.
  if (index < 0) {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  // Calls from pages carry no host of their own: the viewer opens in the host of the calling page.
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetInt("type", 0);
  event->SetInt("current", index);
  // The copy has no owner yet, so CEF moves it into `event`; `urls` must not be used after this.
  event->SetList("urls", urls);
  PostHostEvent(frame.browser_id, "open_image_viewer", event);
  // Sent as soon as the event is posted, so it does not tell the page that the viewer opened.
  FireEmptySuccess(frame);
}

}  // namespace biz
