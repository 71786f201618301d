// The page's file upload to the media service: one plain upload per path, the media ids answered together once
// every file is up, each failed file answered on its own.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_file_uploader.h"
#include "biz/scheme/open_service/open_file_service.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"

namespace biz {

namespace {

// The media ids of one call in the order their uploads finished; the engine may report files of one call
// from more than one thread.
struct UploadedIds {
  std::mutex lock;
  std::vector<std::string> ids;
};

void FireUploadFailure(const OpenCallFrame& frame, int code, const std::string& reason) {
  PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(code, reason), false, true);
}

}  // namespace

void VXOpenService::BizUtilZvUploadFile(CefRefPtr<client_zell::CefWidget> pageHost,
                                        CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                        const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilZvUploadFile ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::vector<std::string> paths = GetArrayParameter(params, "filePath");
  const size_t count = paths.size();
  auto uploaded = std::make_shared<UploadedIds>();
  for (const std::string& path : paths) {
    // A page may only send what the user handed it: a file picked for a page or one it downloaded.
    if (!OpenFileService::Instance().MayUpload(path)) {
      LOG(ERROR) << "BizUtilZvUploadFile refused a file the user did not pick";
      FireUploadFailure(frame, 2, "Invalid Parameter");
      continue;
    }
    IMFileUploader::Instance().UploadFile(
        path, IMFileUploader::CreateCallback(), IMFileUploader::ProgressCallback(),
        [frame, count, uploaded](const std::string& media_id) {
          CefRefPtr<CefListValue> body;
          {
            std::lock_guard<std::mutex> lock(uploaded->lock);
            uploaded->ids.push_back(media_id);
            if (uploaded->ids.size() != count)
              return;
            body = CefListValue::Create();
            for (const std::string& id : uploaded->ids)
              body->SetString(body->GetSize(), id);
          }
          CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
          result->SetList("body", body);
          PrivateFireJsEvent(frame.browser_id, frame.msg_id, result, true, true);
        },
        [frame](const ErrorResult& error) { FireUploadFailure(frame, error.code(), error.reasonA()); });
  }
}

}  // namespace biz
