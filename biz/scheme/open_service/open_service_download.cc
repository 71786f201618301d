// The page's file download: the page host's save dialog picks the target, then the open-file service
// downloads into it and keeps the task for the local-file APIs.
#include <string>

#include "base/logging.h"
#include "biz/scheme/open_service/open_file_service.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"

namespace biz {

namespace {

// Only a file name is proposed to the dialog: a page's "name" must not steer it to another folder.
// The name offered in the save dialog: never a way into another folder.
std::string LastPathComponent(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return last == "." || last == ".." ? std::string() : last;
}

void StartDownload(const OpenCallFrame& frame, const std::string& url, const std::string& cookie,
                   const std::string& target) {
  OpenFileService::Instance().DownloadFile(
      url, cookie, target, nullptr, nullptr,
      [frame, target](OpenFileService::TaskId) {
        CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
        result->SetBool("body", true);
        result->SetString("filePath", target);
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, result, true, true);
      },
      [frame](OpenFileService::TaskId, const ErrorResult& error) {
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(error), false, true);
      });
}

}  // namespace

void VXOpenService::BizUtilDownloadFile(CefRefPtr<client_zell::CefWidget> pageHost,
                                        CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                        const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilDownloadFile ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  auto text = [&params](const char* key) { return params ? params->GetString(key).ToString() : std::string(); };
  const std::string url = ResolveOpenDownloadUrl(text("url"));
  std::string name = text("name");
  if (name.empty() && url.find('/') != std::string::npos)
    name = url.substr(url.rfind('/') + 1);
  name = LastPathComponent(name);
  const std::string cookie = text("extension_cookies");
  if (url.empty()) {
    FireJsEventError(frame, 2, "Invalid Parameter");
    return;
  }
  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("name", name);
  PostHostCall(frame, "show_save_file_dialog", call, [frame, url, cookie](CefRefPtr<CefDictionaryValue> answer) {
    // The base web view answers with the whole path in "file_path"; other hosts split it in two.
    const std::string target =
        answer ? answer->GetString("file_path").ToString() + answer->GetString("file_name").ToString() : std::string();
    if (target.empty()) {
      FireJsEventError(frame, -1, "Cancel");
      return;
    }
    StartDownload(frame, url, cookie, target);
  });
}

}  // namespace biz
