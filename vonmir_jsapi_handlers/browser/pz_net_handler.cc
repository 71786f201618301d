/*
 * Gives pages two network services: a gateway request through the contact controller, and a file
 * download to a place the user picks. A request's reply is taken apart into code, message and
 * result before it goes back. A download passes through several steps: the id becomes a web
 * address, a later UI task asks the host for a path, the downloader runs, and its final report
 * answers the page and posts a toast. Between steps the browser is carried as its identifier and
 * looked up again, since the view may close meanwhile.
 */
#include "vonmir_jsapi_handlers/browser/pz_net_handler.h"

#include <memory>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/pvnet/http_downloader.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/pz_parse_helper.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzNetHandler::cef_declare_sdk_name_ = "pznet";
bool PzNetHandler::registed_jsapi_sdk_item_description = false;

namespace {

using biz::CKPWContactController;
using Parameters = pvxv::CPZParseHelper::ArgsPtr_t;

const bool kServicesMade = [] {
  // Made during static initialisation, so that the first page call finds both services in place.
  CKPWContactController::Instance();
  biz::HttpDownloader::Instance();
  return true;
}();

// Gives empty text for an argument that is no string. The index is not checked here: callers test
// the argument count first.
std::string Text(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments->GetType(index) == VTYPE_STRING ? arguments->GetString(index).ToString() : std::string();
}

// A save dialog must never be offered a local or unknown scheme: the downloader would read it for the page.
bool IsWebUrl(const std::string& url) {
  return base::StartsWith(url, "http://", base::CompareCase::INSENSITIVE_ASCII) ||
         base::StartsWith(url, "https://", base::CompareCase::INSENSITIVE_ASCII);
}

// Media ids of either kind are turned into http addresses; anything else comes back unchanged. The
// result may therefore still be any text the page sent, and must go through IsWebUrl before use.
std::string DownloadUrl(const std::string& id) {
  if (biz::MediaIdManager::IsMediaIdUrl(id))
    return biz::MediaIdManager::TransferToHttpUrl(id, biz::IMAGE_NORMAL, false, false, false, 100);
  if (biz::MediaIdManager::IsAuthMediaIdUrl(id))
    return biz::MediaIdManager::AuthMediaIdTransferToHttpUrl(id, biz::IMAGE_NORMAL, false, false);
  return id;
}

// One answer serves both a page without a host and a dialog closed without a path, so the page
// cannot tell them apart.
void AnswerCancel(const CefRefPtr<BaseHandler::Callback>& callback) {
  BaseHandler::CallbackErrorResult(callback, -1, std::string("Cancel"));
}

void PostToast(int browser_id, bool success) {
  // The download reports on its own thread, while the host is looked up and called on the UI
  // thread. If the view has closed by then, the toast is dropped.
  CefPostTask(TID_UI, [browser_id, success] {
    CefRefPtr<PageHost> host = FindPageHost(browser_id);
    if (!host)
      return;
    CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
    toast->SetInt("type", success ? 0 : 1);
    toast->SetString("message",
                     success ? "pc_common_download_file_success" : "pc_common_download_file_failed file failed");
    toast->SetInt("duration", 2);
    toast->SetInt("delay", 0);
    // Nothing is done with the host's answer to a toast, so the function is empty.
    host->OnCall("show_toast", toast, [](CefRefPtr<CefDictionaryValue>) {});
  });
}

// Download's thread: acts on the final report only.
void OnDownloaded(int browser_id, const std::string& path, const CefRefPtr<BaseHandler::Callback>& callback,
                  const biz::DownloaderTaskPtr& task) {
  // Progress reports come through the same function. Without this test the first of them, not yet
  // a success, would answer the page with a failure.
  if (!task->complete())
    return;
  if (task->success()) {
    CefRefPtr<CefDictionaryValue> saved = CefDictionaryValue::Create();
    // The code is sent as text, as in the startRequest reply, so pages can compare both in the
    // same way.
    saved->SetString("errorCode", "0");
    saved->SetString("errorMessage", "");
    saved->SetString("path", path);
    BaseHandler::CallbackSucessResult(callback, saved);
  } else {
    BaseHandler::CallbackErrorResult(callback, -1, std::string("download file failed"));
  }
  PostToast(browser_id, task->success());
}

// UI thread.
void AskWhereToSave(int browser_id, const std::string& url, const std::string& file_name,
                    const CefRefPtr<BaseHandler::Callback>& callback) {
  CEF_REQUIRE_UI_THREAD();
  // This runs in a later task than the page's call, so the host may be gone even though the call
  // came from a live page.
  CefRefPtr<PageHost> host = FindPageHost(browser_id);
  if (!host) {
    AnswerCancel(callback);
    return;
  }
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("url", url);
  params->SetString("file_name", file_name);
  // The answer arrives after this function has returned, hence the captures by value. A null
  // answer, a missing "file_path" and one that is no string all count as a cancel.
  host->OnCall("show_save_file_dialog", params, [browser_id, url, callback](CefRefPtr<CefDictionaryValue> answer) {
    const std::string path =
        answer && answer->GetType("file_path") == VTYPE_STRING ? answer->GetString("file_path").ToString() : "";
    if (path.empty()) {
      AnswerCancel(callback);
      return;
    }
    // The file goes to the path from the dialog; the page's file name was only a proposal and
    // plays no part from here on.
    biz::DownloaderTaskPtr task = biz::HttpDownloader::Instance().CreateTask(url, path);
    biz::HttpDownloader::Instance().RunTask(
        task,
        [browser_id, path, callback](biz::DownloaderTaskPtr done) { OnDownloaded(browser_id, path, callback, done); },
        true);
  });
}

}  // namespace

const PzNetHandler::Table& PzNetHandler::Apis() {
  typedef PzNetHandler F;
  // The page's "downloadFile" leads to OnDownloadfile, with a small f.
  static const Table apis = {
      {"startRequest", Described::kAsync, "value", &F::OnStartRequest},
      {"downloadFile", Described::kAsync, "value", &F::OnDownloadfile},
  };
  return apis;
}

// static
std::string PzNetHandler::LastPathComponent(const std::string& name) {
  // Both separators count on every platform: "a/b.txt" gives "b.txt" and "c:\x\y.doc" gives
  // "y.doc". A name that ends in a separator gives empty text.
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool PzNetHandler::OnStartRequest(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "[KPW - PzNet] Call StartRequest";
  // Returning false refuses the query without using the callback.
  if (arguments->GetSize() < 2)
    return false;
  const std::string path = Text(arguments, 0);
  const std::string parameter_text = Text(arguments, 1);
  bool array_string = false;
  // Options are read only when there are exactly three arguments; with four, array_string stays
  // false.
  if (arguments->GetSize() == 3 && arguments->GetType(2) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> options = arguments->GetDictionary(2);
    array_string = options->GetType("array_string") == VTYPE_BOOL && options->GetBool("array_string");
  }
  Parameters parameters = std::make_shared<Parameters::element_type>();
  // A text that does not parse still sends the request, with the token alone.
  pvxv::CPZParseHelper::ParseParamStr(parameter_text, parameters, array_string);
  CKPWContactController::Instance().StartRequest(
      path, parameters,
      [callback](int, const std::string& text) {
        // Replies may name people: the log holds their size only.
        LOG(INFO) << "[KPW - Contact] StartRequest Input: " << text.size() << " bytes";
        // Set beforehand, so whatever the parser leaves untouched goes to the page as code 0 and
        // empty text.
        int code = 0;
        std::string message;
        std::string result;
        CKPWContactController::ParseStartRequestResult(text, code, message, result);
        CefRefPtr<CefDictionaryValue> reply = CefDictionaryValue::Create();
        reply->SetString("errorCode", std::to_string(code));
        reply->SetString("errorMessage", message);
        reply->SetString("result", result);
        // A reply with an error code is still a success here: the page must look at errorCode.
        // Only a request that failed as such takes the second function.
        CallbackSucessResult(callback, reply);
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "StartRequest failed." << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

bool PzNetHandler::OnDownloadfile(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t query_id,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (arguments->GetSize() != 2)
    return false;
  const std::string id = Text(arguments, 0);
  const std::string file_name = LastPathComponent(Text(arguments, 1));
  LOG(INFO) << "OnDownloadfile " << id << "  id " << query_id << "what " << file_name;
  const std::string url = DownloadUrl(id);
  // The test is made on the converted address and not on the id, because a media id has no web
  // scheme until DownloadUrl has turned it into one.
  if (!IsWebUrl(url)) {
    LOG(ERROR) << "OnDownloadfile refused: not an http or https address";
    CallbackErrorResult(callback, -1, std::string("download file failed"));
    return true;
  }
  const int browser_id = browser->GetIdentifier();
  // Posted even though this is already the UI thread, so that the query is claimed before the
  // dialog opens.
  CefPostTask(TID_UI, [browser_id, url, file_name, callback] { AskWhereToSave(browser_id, url, file_name, callback); });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
