/*
 * Turns a page's download request into an event for the view that hosts the page, and gives the
 * edit calls fixed replies. OnCreateTask reads the option dictionary into locals, with TruncatedId
 * for ids sent as numbers and LastPathComponent for the file name, then copies them with the url
 * into one dictionary and posts it. Its callback is used just for the refusal of too few
 * arguments.
 */
#include "vonmir_jsapi_handlers/browser/download_handler.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

// Message and space ids may come as numbers: truncated toward zero, kept within 64 bits.
int64_t TruncatedId(double number) {
  // NaN would fail both comparisons below and reach the cast, whose result is undefined for it, so
  // this test has to stay ahead of the cast.
  if (std::isnan(number))
    return 0;
  // As a double this literal rounds up to 2^63, the first value the cast cannot hold, so the test
  // must be >= and not >. For example 1e19 becomes the largest int64_t.
  if (number >= 9223372036854775807.0)
    return std::numeric_limits<int64_t>::max();
  if (number <= -9223372036854775808.0)
    return std::numeric_limits<int64_t>::min();
  // In range by now, so the cast just drops the fraction: 12.9 gives 12 and -12.9 gives -12.
  return static_cast<int64_t>(number);
}

// The chat pane proposes the name as the save name: only its last component may reach the save dialog.
std::string LastPathComponent(const std::string& name) {
  // Both kinds of slash count as separators: "a/b.txt" gives "b.txt", a name ending in a slash
  // gives an empty text, and a name without one comes back whole.
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

const std::string DownloadHandler::cef_declare_sdk_name_ = "download";
bool DownloadHandler::registed_jsapi_sdk_item_description = false;

const DownloadHandler::Table& DownloadHandler::Apis() {
  typedef DownloadHandler F;
  static const Table apis = {
      {"createTask", Described::kAsync, kEmptyProperty, &F::OnCreateTask},
      {"cancelTask", Described::kAsync, kEmptyProperty, &F::OnCancelTask},
      {"canEdit", Described::kAsync, kEmptyProperty, &F::OnCanEdit},
      {"editFile", Described::kAsync, kEmptyProperty, &F::OnEditFile},
  };
  return apis;
}

bool DownloadHandler::OnCreateTask(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!arguments || arguments->GetSize() < 2) {
    // The method's own refusal goes first; the dispatcher's, for the path, follows it.
    CallbackInvalidArguments("CreateTask", callback);
    return false;
  }
  CefRefPtr<CefDictionaryValue> file = CefDictionaryValue::Create();
  std::string cid, mid, file_name, org_id, space_id, file_id, cookie, dentry_version;
  bool is_encrypt = false;
  bool is_folder = false;
  // A second argument that is not a dictionary is not refused: the event still goes out, with the
  // url, empty texts and false flags.
  CefRefPtr<CefDictionaryValue> option =
      arguments->GetType(1) == VTYPE_DICTIONARY ? arguments->GetDictionary(1) : nullptr;
  if (option && option->IsValid()) {
    cid = option->GetString("conversationId").ToString();
    mid = option->GetString("messageId").ToString();
    // Tried when the id did not come as a text. An id that is missing altogether reads as 0 and is
    // sent as "0", unlike spaceId below, which stays empty.
    if (mid.empty())
      mid = std::to_string(TruncatedId(option->GetDouble("messageId")));
    file_name = LastPathComponent(option->GetString("fileName").ToString());
    org_id = option->GetString("orgId").ToString();
    // Read as an integer, so 1 or another nonzero number means encrypted; isFolder is read as a
    // boolean instead.
    is_encrypt = option->GetInt("encrypt") != 0;
    is_folder = option->GetBool("isFolder");
    space_id = option->GetString("spaceId").ToString();
    if (space_id.empty()) {
      const int64_t space = TruncatedId(option->GetDouble("spaceId"));
      // Zero stands for no space and leaves the text empty; 42.7 would be sent as "42".
      if (space != 0)
        space_id = std::to_string(space);
    }
    file_id = option->GetString("fileId").ToString();
    cookie = option->GetString("cookie").ToString();
    dentry_version = option->GetString("dentryVersion").ToString();
  }
  file->SetString("cid", cid);
  file->SetString("mid", mid);
  file->SetString("file_name", file_name);
  file->SetString("orgId", org_id);
  file->SetString("spaceId", space_id);
  file->SetString("fileId", file_id);
  file->SetString("cookie", cookie);
  file->SetString("dentry_version", dentry_version);
  file->SetString("url_download", arguments->GetString(0));
  file->SetBool("is_encrypt", is_encrypt);
  file->SetBool("is_folder", is_folder);
  PostPageHostEvent(browser, "download_file", file);
  return true;
}

VONMIR_JSAPI_REFUSED(DownloadHandler, OnCancelTask)

bool DownloadHandler::OnCanEdit(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue> arguments,
                                CefRefPtr<Callback> callback) {
  if (!arguments || !arguments->IsValid() || arguments->GetSize() == 0) {
    CallbackInvalidArguments("CanEdit", callback);
    return false;
  }
  // The answer is false whatever the argument holds; the check above only asks that there is one.
  CallbackSucessResult(callback, false);
  return true;
}

bool DownloadHandler::OnEditFile(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                 CefRefPtr<Callback> callback) {
  CallbackSucessResult(callback);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
