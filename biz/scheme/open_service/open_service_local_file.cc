// The file choice and local file APIs: the two choosers hand the page host's file dialog the call and pass its
// answer on; the two local-file APIs look up this run's downloads of the open-file service by URL, never the
// file system.
#include <string>

#include "base/logging.h"
#include "biz/scheme/open_service/open_file_service.h"
#include "biz/scheme/open_service/open_page_host.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

namespace {

const int kOpenTypeFiles = 1;
const int kOpenTypeImages = 2;

// Each "path" of the file records that a dialog answered with, kept as files the user chose for a page.
void RememberChosenPaths(CefRefPtr<CefDictionaryValue> answer) {
  CefDictionaryValue::KeyList keys;
  if (!answer->GetKeys(keys))
    return;
  for (const CefString& key : keys) {
    if (answer->GetType(key) != VTYPE_LIST)
      continue;
    CefRefPtr<CefListValue> records = answer->GetList(key);
    for (size_t i = 0; i < records->GetSize(); ++i) {
      if (records->GetType(i) != VTYPE_DICTIONARY)
        continue;
      CefRefPtr<CefDictionaryValue> record = records->GetDictionary(i);
      if (record->GetType("path") == VTYPE_STRING)
        OpenFileService::Instance().AddChosenPath(record->GetString("path"));
    }
  }
}

void ChooseFiles(CefRefPtr<CefDictionaryValue> params, int open_type) {
  const OpenCallFrame frame = ReadCallFrame(params);
  const bool multi_selection = params->HasKey("multiSelection") ? params->GetBool("multiSelection") : false;
  // Posted even from the UI thread, so the dialog opens in a later turn; a page closed meanwhile gets nothing.
  CefPostTask(TID_UI, [frame, multi_selection, open_type] {
    CefRefPtr<OpenPageHost> host = FindOpenPageHost(frame.browser_id);
    if (!host)
      return;
    CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
    call->SetBool("multiSelection", multi_selection);
    call->SetInt("openType", open_type);
    host->OnCall("show_choose_file_dialog", call, [frame, open_type](CefRefPtr<CefDictionaryValue> answer) {
      if (open_type == kOpenTypeFiles)
        LOG(INFO) << "select_file_backcall ---- ";
      if (!answer) {
        FireJsEventError(frame, -1, "Cancel");
        return;
      }
      RememberChosenPaths(answer);
      PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
    });
  });
}

}  // namespace

void VXOpenService::BizUtilChooseFile(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                      OpenSuccessFunc success, const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilChooseFile ----------";
  ChooseFiles(params, kOpenTypeFiles);
}

void VXOpenService::BizUtilZvChooseImage(CefRefPtr<client_zell::CefWidget> pageHost,
                                         CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                         const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilZvChooseImage ----------";
  ChooseFiles(params, kOpenTypeImages);
}

void VXOpenService::BizUtilOpenLocalFile(CefRefPtr<client_zell::CefWidget> pageHost,
                                         CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                         const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilOpenLocalFile ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string url = params->GetString("url");
  // The oldest finished, successful download of exactly this URL.
  std::string path;
  if (!url.empty()) {
    for (const OpenFileService::TaskState& task : OpenFileService::Instance().GetTaskStatesByUrl(url)) {
      if (task.complete && task.success) {
        path = task.save_path;
        break;
      }
    }
  }
  CefPostTask(TID_UI, [frame, path] {
    CefRefPtr<OpenPageHost> host = FindOpenPageHost(frame.browser_id);
    if (!host)
      return;
    CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
    call->SetString("local_file", path);
    host->OnCall("open_local_file", call, [frame](CefRefPtr<CefDictionaryValue> answer) {
      // A host that answers without a dictionary did not open the file.
      CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
      result->SetBool("body", answer ? answer->GetBool("result") : false);
      PrivateFireJsEvent(frame.browser_id, frame.msg_id, result, true, true);
    });
  });
}

void VXOpenService::BizUtilIsLocalFileExist(CefRefPtr<client_zell::CefWidget> pageHost,
                                            CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                            const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilIsLocalFileExist ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  if (params->GetType("params") != VTYPE_LIST)
    return;
  CefRefPtr<CefListValue> asked = params->GetList("params");
  CefRefPtr<CefListValue> body = CefListValue::Create();
  for (size_t i = 0; i < asked->GetSize(); ++i) {
    if (asked->GetType(i) != VTYPE_DICTIONARY)
      continue;
    const std::string url = asked->GetDictionary(i)->GetString("url");
    if (url.empty())
      continue;
    for (const OpenFileService::TaskState& task : OpenFileService::Instance().GetTaskStatesByUrl(url)) {
      const bool exists = task.complete && task.success;
      CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
      entry->SetString("url", url);
      entry->SetBool("isExist", exists);
      entry->SetString("path", exists ? task.save_path : std::string());
      body->SetDictionary(body->GetSize(), entry);
    }
  }
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  result->SetList("body", body);
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, result, true, true);
}

}  // namespace biz
