// Cloud-disk file messages: the entry's media id and keys come from the gateway, then the file downloads as a
// file message's does.
#include <memory>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_cloud_disk_records.h"
#include "biz/im/im_file_downloader.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_message_attachment.h"
#include "biz/login/kpw_token_task_mgr.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/orvo_contact.h"
#include "davidi/davidi.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

namespace {

const char kDentryInfoPath[] = "/api/zelldisk/v1/dentry/info";

// Token task that asks the gateway for one cloud-disk entry. The base class holds the result and
// failure callbacks and provides token_, which InterfaceCall puts into the request.
class CGetCloudDiskItemInfo : public CTokenTask {
 public:
  CGetCloudDiskItemInfo(const std::string& space_id, const std::string& id, ResultFunc_t on_result,
                        FailureFunc_t on_failure)
      : CTokenTask(std::move(on_result), std::move(on_failure), nullptr), space_id_(space_id), id_(id) {}

 protected:
  void InterfaceCall(ResponseFunc_t on_response, FailureFunc_t on_failure) override {
    // The parameters are built here and not in the constructor, because they include the access
    // token held by the base class.
    args_ = std::make_shared<QueryParams>();
    (*args_)["access_token"] = {token_};
    (*args_)["spaceId"] = {space_id_};
    (*args_)["id"] = {id_};
    OrvoContact().StartRequest(kDentryInfoPath, *args_, CallbackHttpResponse(std::move(on_response)),
                               CallbackFailure(std::move(on_failure)));
  }

 private:
  // A member, so the parameters live as long as the task does.
  std::shared_ptr<QueryParams> args_;
  std::string space_id_;
  std::string id_;
};

// The leading decimal digits of a text; 0 when there are none.
int LeadingNumber(const std::string& text) {
  size_t end = 0;
  // Nine digits at most, as 999999999 still fits an int while ten digits might not. "404 x" gives
  // 404, "E12" gives 0, and "1234567890" gives 123456789.
  while (end < text.size() && end < 9 && text[end] >= '0' && text[end] <= '9')
    ++end;
  int value = 0;
  base::StringToInt(text.substr(0, end), &value);
  return value;
}

}  // namespace

void IMFileDownloader::DownloadFileForDiskCompatible(const ostrel::yorb::OVXMessage& msg, const std::string& dest_path,
                                                     const CreateCallback& onCreate, const ProgressCallback& onProgress,
                                                     const SuccessCallback& onSuccess,
                                                     const FailureCallback& onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileDownloader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, msg, dest_path, onCreate, onProgress, onSuccess, onFailure] {
      self->DownloadFileForDiskCompatible(msg, dest_path, onCreate, onProgress, onSuccess, onFailure);
    });
    return;
  }
  const std::string& custom = msg.content.custom_content.binary_data;
  LOG(INFO) << "DownloadFileForDiskCompatible : " << custom.size() << " bytes";
  CustomContentAttachments attachments;
  rapid_json::JsonStrToClass(custom, attachments);
  std::string space_id, dentry_id;
  if (!attachments.attachments.empty()) {
    space_id = attachments.attachments.front().extension.spaceId;
    dentry_id = attachments.attachments.front().extension.dentryId;
  }
  // Both ids are needed for the lookup, so a message without attachments, or with one id missing,
  // ends here before any request is made.
  if (space_id.empty() || dentry_id.empty()) {
    if (onFailure) {
      LOG(ERROR) << "wrong message format";
      onFailure(0, ErrorResult(0, "wrong message format"));
    }
    return;
  }
  LOG(INFO) << "start download spaceid:" << space_id << ", dentry_id:" << dentry_id;

  IMFileDownloader* self = this;
  // Runs when the gateway has answered, long after this call returned, hence the copies of the
  // message and callbacks.
  auto on_result = [self, msg, dest_path, onCreate, onProgress, onSuccess, onFailure](int code,
                                                                                      const std::string& body) {
    // Task id 0 is reported because no transfer exists yet. Capturing onFailure by reference is
    // enough, as the helper is used only within this callback.
    auto fail = [&onFailure](const ErrorResult& error) {
      if (onFailure)
        onFailure(0, error);
    };
    if (code != 0) {
      LOG(ERROR) << "download filed. " << code << ", " << body.size() << " bytes";
      fail(ErrorResult(code, "unknown"));
      return;
    }
    ZellDiskResult<UpdateCloudDiskData> reply;
    if (!rapid_json::JsonStrToClass(body, reply)) {
      LOG(ERROR) << "json parse error. " << 0 << ", " << body.size() << " bytes";
      fail(ErrorResult(0, "json parse error"));
      return;
    }
    // The reply has two success flags, one for the gateway's envelope and one for the content
    // inside it. Both must hold before the entry's data is used.
    if (!reply.success) {
      LOG(ERROR) << "gateway error. " << 0 << ", " << body.size() << " bytes";
      fail(ErrorResult(0, "gateway error "));
      return;
    }
    if (!reply.content.success) {
      LOG(ERROR) << "content error. " << 0 << ", " << body.size() << " bytes";
      // The response code is text, while ErrorResult is given a number, so its leading digits are
      // used; a code that starts with a letter is reported as 0.
      fail(ErrorResult(LeadingNumber(reply.content.responseCode), reply.content.responseMessage));
      return;
    }
    IMFileService::CloudDiskEncryptionMeta meta;
    rapid_json::JsonStrToClass(reply.content.data.extra, meta);
    // The nested pair counts only when complete; otherwise both values come from the top level, so
    // an acl is never joined with a cwk from the other place.
    const bool params_pair = !meta.params.acl.empty() && !meta.params.cwk.empty();
    const std::string acl = params_pair ? meta.params.acl : meta.acl;
    const std::string cwk = params_pair ? meta.params.cwk : meta.cwk;
    // This moves itself to the file-background thread, so the gateway's answer may arrive on
    // another one. An empty mediaId falls back to the first attachment's, and an incomplete key
    // pair to the message's own metadata. From here on the transfer reports to the caller.
    self->DownloadCommonFile(reply.content.data.mediaId, msg, dest_path, onCreate, onProgress, onSuccess, onFailure,
                             acl, cwk);
  };
  auto on_failure = [onFailure](const ErrorResult& error) {
    LOG(ERROR) << " download on_failure " << error.debugString();
    if (onFailure)
      onFailure(0, error);
  };
  // The task keeps its own copies of the ids and callbacks, so nothing local to this call has to
  // survive it.
  CKPWTokenTaskMgr::Instance().AddTask(
      std::make_shared<CGetCloudDiskItemInfo>(space_id, dentry_id, on_result, on_failure));
}

}  // namespace biz
