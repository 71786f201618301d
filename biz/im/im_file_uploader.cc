/*
 * Hands files to the IM engine's media service and turns its reports into the caller's callbacks.
 * Both paths first move to the file-background thread, fetch the media service and wrap the
 * callbacks, with a throttle per upload between the engine's progress and the caller. The plain
 * path uploads the source itself. The encrypting path makes a temporary copy, uploads that,
 * removes it and then stores the keys under the new media id, so its success waits for two
 * answers.
 */
#include "biz/im/im_file_uploader.h"

#include <chrono>
#include <memory>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_file_temp.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_service.h"
#include "davidi/davidi.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/base64.h"

namespace biz {

namespace {

const char kDumpBizType[] = "crash_dump";
const char kNoMediaService[] = "GetIMMediaService failed.";

// Before the IM login there is no engine to upload with; the caller hears so at once.
ErrorResult NoMediaService() {
  return ErrorResult(BIZ_ERROR_INTERNAL, kNoMediaService);
}

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Base64(const std::string& bytes) {
  return utility::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<unsigned int>(bytes.size()));
}

ostrel::yorb::OVXUploadFileParam UploadParam(const std::string& path, const std::string& biz_type) {
  ostrel::yorb::OVXUploadFileParam param;
  param.path = path;
  param.mime_type = getMimeFileType(path);
  param.biz_type = biz_type;
  return param;
}

}  // namespace

// An empty clock falls back to the wall clock, so Pass can call clock_ without a test.
UploadProgressThrottle::UploadProgressThrottle(Clock clock) : clock_(clock ? std::move(clock) : Clock(&WallClockMs)) {}

// Moves the reference time only for the first report and for those that pass, so held reports do
// not push the next one back. With reports at 5000, 5999 and 6000 ms, the first starts the clock,
// the second is 999 ms on and is held, and the third passes and becomes the new reference.
bool UploadProgressThrottle::Pass() {
  const int64_t now = clock_();
  // Zero stands for not started, so a clock passed in must not begin at 0, or the next report
  // would be taken as the first again.
  if (last_time_ == 0) {
    last_time_ = now;
    return false;
  }
  if (now - last_time_ <= 999)
    return false;
  last_time_ = now;
  return true;
}

void IMFileUploader::UploadFile(const std::string& src_path, const CreateCallback& onCreate,
                                const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                                const FailureCallback& onFailure) {
  UploadPlain(src_path, std::string(), onCreate, onProgress, onSuccess, onFailure);
}

void IMFileUploader::UploadDump(const std::string& src_path, const CreateCallback& onCreate,
                                const ProgressCallback& onProgress, const SuccessCallback& onSuccess,
                                const FailureCallback& onFailure) {
  UploadPlain(src_path, kDumpBizType, onCreate, onProgress, onSuccess, onFailure);
}

void IMFileUploader::UploadPlain(const std::string& src_path, const std::string& biz_type,
                                 const CreateCallback& onCreate, const ProgressCallback& onProgress,
                                 const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  // On another thread the call repeats itself as a task with copies of its arguments, since the
  // caller's references may end with this call. self is a raw pointer, so the uploader must
  // outlive the task.
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileUploader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, src_path, biz_type, onCreate, onProgress, onSuccess, onFailure] {
      self->UploadPlain(src_path, biz_type, onCreate, onProgress, onSuccess, onFailure);
    });
    return;
  }
  std::shared_ptr<ostrel::yorb::OVXMediaService> media = IMService::Instance().GetOVXMediaService();
  if (!media) {
    LOG(ERROR) << kNoMediaService;
    // Here onFailure comes alone; the encrypting overload calls onCreate before it.
    if (onFailure)
      onFailure(NoMediaService());
    return;
  }

  // One throttle per upload; the engine reports one upload's progress one report at a time.
  auto throttle = std::make_shared<UploadProgressThrottle>();
  auto on_upload_create = [onCreate](const std::string& task) {
    LOG(INFO) << "create task: " << task;
    if (onCreate)
      onCreate();
  };
  auto on_upload_start = [] { LOG(INFO) << "start task: "; };
  auto on_upload_progress = [throttle, onProgress](int64_t current_size, int64_t total_size) {
    if (!throttle->Pass() || !onProgress)
      return;
    LOG(INFO) << "onProgress " << current_size << "/" << total_size;
    // The engine's report carries no speed, so the last argument is a constant 0.
    onProgress(current_size, total_size, 0);
  };
  auto on_upload_sucess = [onSuccess](const std::string& media_id) {
    if (!onSuccess)
      return;
    LOG(INFO) << "on_upload_sucess " << media_id;
    onSuccess(media_id);
  };
  auto on_upload_failure = [src_path, onFailure](const ostrel::yorb::OVXError& error) {
    LOG(ERROR) << "Upload failed. " << error.reason;
    if (onFailure)
      onFailure(ErrorResult(error));
  };
  media->UploadFile(UploadParam(src_path, biz_type), on_upload_create, on_upload_start, on_upload_progress,
                    on_upload_sucess, on_upload_failure);
}

// Works in two stages after the thread change: encryption here, before the engine sees anything,
// then an upload whose success only starts the storing of the keys. The callbacks are given
// src_path, not the path of the copy.
void IMFileUploader::UploadFile(const std::string& src_path, const PathCreateCallback& onCreate,
                                const PathProgressCallback& onProgress, const PathSuccessCallback& onSuccess,
                                const PathFailureCallback& onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    IMFileUploader* self = this;
    CefPostTask(TID_FILE_BACKGROUND, [self, src_path, onCreate, onProgress, onSuccess, onFailure] {
      self->UploadFile(src_path, onCreate, onProgress, onSuccess, onFailure);
    });
    return;
  }
  std::shared_ptr<ostrel::yorb::OVXMediaService> media = IMService::Instance().GetOVXMediaService();
  if (!media) {
    LOG(ERROR) << kNoMediaService;
    if (onCreate)
      onCreate(src_path);
    if (onFailure)
      onFailure(src_path, NoMediaService());
    return;
  }

  // Fetched once, because the value that encrypts the file must be the value stored with it in
  // meta.
  const std::string acl = get_todo_acl();
  // Each upload encrypts into a directory of its own, so that two uploads of files with one name (or a
  // media file already kept there) never share a copy.
  const std::string dest_path_encrypt = UniqueTransferPath(AppContext::Instance().app_current_user_data_path().value(),
                                                           "upload", base::FilePath(src_path).BaseName().value());
  LOG(INFO) << "upload file encrypt : " << (dest_path_encrypt.empty() ? "no folder" : "own folder");
  std::string cipher_header;
  // An empty path means that no directory could be made or the name was refused; -1 then takes the
  // same exit as a failed encryption.
  const int ret = dest_path_encrypt.empty() ? -1 : encrypt_sym_file(acl, src_path, dest_path_encrypt, 0, cipher_header);
  if (ret != 0) {
    RemoveTransferPath(dest_path_encrypt);
    if (onCreate)
      onCreate(src_path);
    // The constructor negates the code, so -10 reaches the caller as 10.
    if (onFailure)
      onFailure(src_path, ErrorResult(-10, "empty file"));
    return;
  }

  auto throttle = std::make_shared<UploadProgressThrottle>();
  auto on_upload_create = [src_path, onCreate](const std::string& task) {
    LOG(ERROR) << "create task: " << task;
    if (onCreate)
      onCreate(src_path);
  };
  auto on_upload_start = [] { LOG(INFO) << "start task: "; };
  auto on_upload_progress = [throttle, src_path, onProgress](int64_t current_size, int64_t total_size) {
    if (!throttle->Pass() || !onProgress)
      return;
    LOG(INFO) << "onProgress " << current_size << "/" << total_size;
    onProgress(src_path, current_size, total_size, 0);
  };
  // The copy is useless without its keys: they are stored whether or not the caller listens, and success
  // waits for the store to be confirmed.
  const IMFileService::MetaMap meta = {{"cwk", Base64(cipher_header)},
                                       {"acl", Base64(acl)},
                                       {IMFileService::kEncryptedKey, IMFileService::kEncryptedValue}};
  // meta is captured by value because it and the locals it was built from are gone when the engine
  // answers.
  auto on_upload_sucess = [src_path, dest_path_encrypt, meta, onSuccess, onFailure](const std::string& media_id) {
    LOG(INFO) << "on_upload_sucess " << media_id;
    // The server has the copy: it is not needed here any more, whatever the store of its keys answers.
    RemoveTransferPath(dest_path_encrypt);
    IMFileService::setMeta(
        media_id, meta,
        [src_path, media_id, onSuccess] {
          if (onSuccess)
            onSuccess(src_path, media_id);
        },
        [src_path, onFailure](ErrorResult error) {
          // error is already an ErrorResult made by setMeta, so it is passed on without a second
          // negation.
          LOG(ERROR) << "Upload failed, metadata not stored: " << error.reasonA();
          if (onFailure)
            onFailure(src_path, error);
        });
  };
  // Removes the copy here too, before onFailure, so that a failed upload does not leave it behind.
  auto on_upload_failure = [src_path, dest_path_encrypt, onFailure](const ostrel::yorb::OVXError& error) {
    RemoveTransferPath(dest_path_encrypt);
    LOG(ERROR) << "Upload failed. " << error.reason;
    if (onFailure)
      onFailure(src_path, ErrorResult(error));
  };
  // The copy keeps the source's base name inside its own directory, so a MIME type judged by the
  // name comes out the same: photo.jpg stays photo.jpg.
  media->UploadFile(UploadParam(dest_path_encrypt, std::string()), on_upload_create, on_upload_start,
                    on_upload_progress, on_upload_sucess, on_upload_failure);
}

}  // namespace biz
