// Sending a local file or image. A file is shown at once as a placeholder, encrypted here for the
// conversation, uploaded, then sent as a file message; until it is sent the user may cancel it. An image is
// handed to the engine, whose hook encrypts it.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/image_info.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_file_uploader.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_send_line.h"
#include "biz/im/im_message_util.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/os_shell.h"
#include "utility/rapidjson_helper.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgSendMessage;
using ostrel::yorb::OVXMsgService;

namespace {

// The engine stores a failed send's copy just before it answers: it is among the newest file messages.
constexpr int32_t kFailedCopyLookBack = 50;

std::mutex clock_lock;
std::function<int64_t()> progress_clock;

std::function<int64_t()> ProgressClock() {
  std::lock_guard<std::mutex> lock(clock_lock);
  return progress_clock;
}

int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

std::string FileJson(const std::string& name, int64_t size, const std::string& encrypted, const std::string& media_id) {
  FileMsgAttachment file;
  file.extension.f_name = name;
  file.extension.f_size = std::to_string(size);
  file.extension.f_encrypt = encrypted;
  file.extension.f_mediaId = media_id;
  FileMsgAttachments files;
  files.attachments.push_back(file);
  std::string json;
  rapid_json::JsonStrFromClass(json, files, false);
  return json;
}

// One file send, from the placeholder to the sent message.
struct FileSend {
  std::string cid;
  std::string file_path;
  std::string file_name;
  std::string upload_path;
  bool encrypted = false;
  std::string base64_cwk;
  int64_t file_size = 0;
  OVXMsgSendMessage placeholder;
  OVXMessage local_msg;
  std::shared_ptr<OVXMsgService> msg_service;
  std::shared_ptr<ostrel::yorb::OVXMediaService> media_service;
  IMMessage::MessageCallback onPrepare;
  IMMessage::FileProgressCallback onProgress;
  IMMessage::MessageCallback onSuccess;
  IMMessage::FailureCallback onFailure;
  // A cancel comes from any thread; the upload's task id once the engine gave it.
  std::mutex lock;
  bool cancelled = false;
  std::string upload_task;

  bool Cancelled() {
    std::lock_guard<std::mutex> hold(lock);
    return cancelled;
  }
  // Once the engine has stored the message itself, sent or failed, that one names the file.
  void HandOverToStored() const { DeleteLocalMessageHandingOverFile(msg_service, cid, local_msg.localid); }
  // With no message of the engine's to name the file: a long text's file is all that is left of its text, so its
  // placeholder stays as the failed message, which names the file and sends it again; any other file stays where
  // the user keeps it, and its placeholder goes.
  void SettleWithoutStoredCopy() const {
    if (IsLongTextFile(file_path))
      KeepPlaceholderAsFailed();
    else
      msg_service->DeleteLocalMessage(cid, {local_msg.localid}, nullptr, nullptr);
  }
  void KeepPlaceholderAsFailed() const {
    ostrel::yorb::OVXMsgLocalExtensionUpdateInfo info;
    info.cid = cid;
    info.localid = local_msg.localid;
    info.extension = {{kLocalExtSendStatus, std::to_string(static_cast<int>(MessageStatus::MESSAGE_STATUS_SENDFAIL))}};
    msg_service->UpdateLocalExtension({info}, nullptr, [](const OVXError& error) {
      LOG(ERROR) << "a file's placeholder is not marked failed, code:" << error.code;
    });
  }
  // The encrypted copy is only needed until the upload has ended.
  void DropEncryptedCopy() const {
    if (encrypted)
      utility::OsShell::ShellDeleteFile(upload_path);
  }
};

// The sends that may still be cancelled, by the placeholder's local id.
std::mutex sends_lock;
std::map<std::string, std::weak_ptr<FileSend>> cancellable_sends;

void Cancellable(const std::shared_ptr<FileSend>& send) {
  std::lock_guard<std::mutex> hold(sends_lock);
  cancellable_sends[send->local_msg.localid] = send;
}

// Past the upload a send goes through or fails on its own.
void NoLongerCancellable(const std::shared_ptr<FileSend>& send) {
  std::lock_guard<std::mutex> hold(sends_lock);
  cancellable_sends.erase(send->local_msg.localid);
}

// The end of a cancelled send: nothing of it stays, its placeholder neither.
void EndCancelled(const std::shared_ptr<FileSend>& send) {
  NoLongerCancellable(send);
  send->DropEncryptedCopy();
  LOG(INFO) << "a file send was cancelled";
  if (send->onFailure)
    send->onFailure(ErrorResult(ostrel::yorb::OVX_ERR_CODE_CANCELLED, IMMessage::kFileSendCancelled));
  send->msg_service->DeleteLocalMessage(send->cid, {send->local_msg.localid}, nullptr, nullptr);
}

// A send can fail before the engine stored its message (the conversation gone): only a failed copy of the
// engine's naming the file takes it over.
void SettleFailedSend(const std::shared_ptr<FileSend>& send) {
  send->msg_service->GetLocalMessages(
      send->cid, -1, kFailedCopyLookBack, false, FileMessagesFilter(),
      [send](const std::vector<OVXMessage>& newest) {
        for (const OVXMessage& msg : newest) {
          const auto file = msg.local_extension.find(kLocalExtFilePath);
          if (msg.localid != send->local_msg.localid && msg.status == ostrel::yorb::SEND_STATUS_SEND_FAIL &&
              file != msg.local_extension.end() && file->second == send->file_path)
            return send->HandOverToStored();
        }
        send->SettleWithoutStoredCopy();
      },
      [send](const OVXError&) { send->SettleWithoutStoredCopy(); });
}

void SendUploaded(const std::shared_ptr<FileSend>& send, const std::string& media_id) {
  LOG(INFO) << "upload file media id : " << media_id;
  OVXMsgSendMessage msg = send->placeholder;
  msg.extension = {{"source_from_type", "1"}};
  if (send->encrypted) {
    msg.extension["resource"] = send->cid;
    msg.extension["open_crypto"] = "1";
    msg.extension["open_crypto_cwk"] = send->base64_cwk;
    msg.extension["open_crypto_version"] = "20";
  }
  msg.local_extension = {
      {kLocalExtEncrytStatus, "0"}, {kLocalExtFilePath, send->file_path}, {kLocalExtUploadStatus, "1"}};
  msg.content.custom_content.binary_data =
      FileJson(send->file_name, send->file_size, send->encrypted ? "true" : "false", media_id);
  send->msg_service->SendMessage(
      msg, nullptr,
      [send](const OVXMessage& sent) {
        LOG(INFO) << "send file msg success";
        if (send->onSuccess)
          send->onSuccess(sent);
        send->HandOverToStored();
      },
      [send](const OVXError& error) {
        LOG(ERROR) << "send file msg fail:"
                   << " code:" << error.code << " reason:" << error.reason;
        if (send->onFailure)
          send->onFailure(ErrorResult(error));
        SettleFailedSend(send);
      },
      {});
}

void Upload(const std::shared_ptr<FileSend>& send) {
  ostrel::yorb::OVXUploadFileParam param;
  param.path = send->upload_path;
  // The engine takes the image file type as one byte here, 0xFF for anything else.
  param.mime_type = std::string(1, static_cast<char>(getFileType(send->upload_path)));
  auto throttle = std::make_shared<UploadProgressThrottle>(ProgressClock());
  send->media_service->UploadFile(
      param,
      [send](const std::string& task_id) {
        LOG(INFO) << "create task: " << task_id;
        bool cancelled = false;
        {
          std::lock_guard<std::mutex> hold(send->lock);
          send->upload_task = task_id;
          cancelled = send->cancelled;
        }
        if (cancelled)
          send->media_service->CancelUpload(task_id);
      },
      [] { LOG(INFO) << "start task: "; },
      [send, throttle](int64_t current, int64_t total) {
        if (throttle->Pass() && send->onProgress)
          send->onProgress(send->local_msg, static_cast<int32_t>(total), static_cast<int32_t>(current));
      },
      [send](const std::string& media_id) {
        NoLongerCancellable(send);
        send->DropEncryptedCopy();
        SendUploaded(send, media_id);
      },
      [send](const OVXError& error) {
        if (error.code == ostrel::yorb::OVX_ERR_CODE_CANCELLED && send->Cancelled())
          return EndCancelled(send);
        NoLongerCancellable(send);
        send->DropEncryptedCopy();
        LOG(ERROR) << "upload file fail: "
                   << " code:" << error.code << " reason:" << error.reason;
        if (send->onFailure)
          send->onFailure(ErrorResult(error));
        send->SettleWithoutStoredCopy();
      });
}

void EncryptFile(const std::shared_ptr<FileSend>& send, const std::string& path_enc);

// File-background thread: stores the placeholder, shown at once, then encrypts and uploads.
void StorePlaceholder(const std::shared_ptr<FileSend>& send, const std::string& path_enc) {
  OVXMsgSendMessage& msg = send->placeholder;
  msg.xpn_push = IMMessage::Instance().BuildXpnPushParam();
  msg.cid = send->cid;
  msg.extension = {{kLocalExtEncrytStatus, "0"}, {kLocalExtUploadStatus, "1"}};
  msg.local_extension = {{kLocalExtFilePath, send->file_path}, {kLocalExtSendStatus, "0"}};
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  msg.content.custom_content.type = kMsgContentTypeFile;
  msg.content.custom_content.binary_data = FileJson(send->file_name, send->file_size, "", "");
  send->msg_service->SendMessageTolocal(
      msg,
      [send, path_enc](const OVXMessage& local_msg) {
        send->local_msg = local_msg;
        Cancellable(send);
        if (send->onPrepare)
          send->onPrepare(local_msg);
        // Encrypting a large file takes seconds: on a thread of its own, with the placeholder on show.
        std::thread(&EncryptFile, send, path_enc).detach();
      },
      [send](const OVXError& error) {
        LOG(ERROR) << "SendMessageTolocal fail:"
                   << " code:" << error.code << " reason:" << error.reason;
        if (send->onFailure)
          send->onFailure(ErrorResult(error));
      });
}

// Worker thread: encrypts the file for the conversation while encryption is in force, as texts and images
// are; without it the file goes as it is. What encryption cannot cover does not leave in the clear.
void EncryptFile(const std::shared_ptr<FileSend>& send, const std::string& path_enc) {
  if (send->Cancelled())
    return EndCancelled(send);
  send->upload_path = send->file_path;
  if (send->encrypted) {
    cs_buffer_* cwk = nullptr;
    const int result = encrypt_file(send->cid.c_str(), send->file_path.c_str(), path_enc.c_str(), &cwk);
    if (result != 0) {
      crypto_buffer_free(cwk);
      utility::OsShell::ShellDeleteFile(path_enc);
      LOG(ERROR) << "encryption Failed create temp work key: " << result;
      NoLongerCancellable(send);
      if (send->onFailure)
        send->onFailure(ErrorResult(3, "error send msg"));
      send->SettleWithoutStoredCopy();
      return;
    }
    if (cwk)
      send->base64_cwk = base::Base64Encode(std::string(reinterpret_cast<const char*>(cwk->p_buf), cwk->p_size));
    crypto_buffer_free(cwk);
    send->upload_path = path_enc;
  }
  // A cancel that came while the file was being encrypted ends it here.
  if (send->Cancelled())
    return EndCancelled(send);
  CefPostTask(TID_FILE_BACKGROUND, [send] { Upload(send); });
}

// The sends of a local file and image, told apart from their overloads that share by URL.
using SendFileMethod = void (IMMessage::*)(const std::string&, const std::string&, bool,
                                           const IMMessage::MessageCallback&, const IMMessage::FileProgressCallback&,
                                           const IMMessage::MessageCallback&, const IMMessage::FailureCallback&);
using SendImageMethod = void (IMMessage::*)(const std::string&, const std::string&,
                                            const std::map<std::string, std::string>&,
                                            const IMMessage::MessageCallback&, const IMMessage::FailureCallback&);

}  // namespace

void IMMessage::SetFileProgressClockForTesting(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> lock(clock_lock);
  progress_clock = std::move(clock);
}

void IMMessage::SendFileMessage(const std::string& cid, const std::string& path, bool overwrite,
                                const MessageCallback& onPrepare, const FileProgressCallback& onProgress,
                                const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, static_cast<SendFileMethod>(&IMMessage::SendFileMessage),
                            &IMMessage::Instance(), cid, path, overwrite, onPrepare, onProgress, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  std::shared_ptr<ostrel::yorb::OVXMediaService> media = media_service();
  if (!media) {
    LOG(ERROR) << "media service is nullptr";
    AnswerServiceMissing(onFailure);
    return;
  }
  auto send = std::make_shared<FileSend>();
  send->cid = cid;
  const base::FilePath file_path_org = base::FilePath::FromUTF8Unsafe(path);
  send->file_path = file_path_org.AsUTF8Unsafe();
  send->file_name = file_path_org.BaseName().AsUTF8Unsafe();
  send->msg_service = service;
  send->media_service = media;
  send->onPrepare = onPrepare;
  send->onProgress = onProgress;
  send->onSuccess = onSuccess;
  send->onFailure = onFailure;
  // A file that cannot be read, or cannot be encrypted while encryption is in force, shows no placeholder.
  send->file_size = SizeOf(send->file_path);
  send->encrypted = is_crypto_activated();
  if (send->encrypted && send->file_size > kEncryptMaxSize) {
    LOG(ERROR) << "file too large to encrypt: " << send->file_size;
    if (onFailure)
      onFailure(ErrorResult(3, "file too large to encrypt"));
    return;
  }
  if (access(send->file_path.c_str(), R_OK) != 0) {
    LOG(ERROR) << "a file to send cannot be read, errno=" << errno;
    if (onFailure)
      onFailure(ErrorResult(3, "error send msg"));
    return;
  }
  StorePlaceholder(send, NewEncryptedFilePath(send->file_path));
}

bool IMMessage::FileSendUnderWay(const std::string& localid) {
  std::lock_guard<std::mutex> hold(sends_lock);
  auto found = cancellable_sends.find(localid);
  return found != cancellable_sends.end() && !found->second.expired();
}

bool IMMessage::CancelFileSend(const std::string& localid) {
  std::shared_ptr<FileSend> send;
  {
    std::lock_guard<std::mutex> hold(sends_lock);
    auto found = cancellable_sends.find(localid);
    if (found != cancellable_sends.end())
      send = found->second.lock();
  }
  if (!send)
    return false;
  std::string task;
  {
    std::lock_guard<std::mutex> hold(send->lock);
    if (send->cancelled)
      return true;
    send->cancelled = true;
    task = send->upload_task;
  }
  // Before the upload has its task, the send ends where it next looks (after the encryption, or at the task).
  if (!task.empty())
    send->media_service->CancelUpload(task);
  return true;
}

void IMMessage::SendImageMessage(const std::string& cid, const std::string& path,
                                 const std::map<std::string, std::string>& option, const MessageCallback& onSuccess,
                                 const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, static_cast<SendImageMethod>(&IMMessage::SendImageMessage),
                            &IMMessage::Instance(), cid, path, option, onSuccess, onFailure))
    return;
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(onFailure);
  if (!service)
    return;
  const int64_t file_size = SizeOf(path);
  const std::string file_name = base::FilePath::FromUTF8Unsafe(path).BaseName().AsUTF8Unsafe();
  const ImageInfo image_info = getImageInfo(path);
  OVXMsgSendMessage msg;
  msg.xpn_push = BuildXpnPushParam();
  msg.cid = cid;
  msg.local_extension = ostrel::yorb::OVXStringMap(option.begin(), option.end());
  const std::string temp_local_path = TransImagePath(path);
  ostrel::yorb::OVXMsgImageContent& image = msg.content.image_content;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.local_path = temp_local_path;
  image.upload_path = temp_local_path;
  image.file_name = file_name;
  image.size = static_cast<int32_t>(file_size);
  image.type = ostrel::yorb::IMAGE_COMPRESS_TYPE_ORIGINAL;
  image.orientation = static_cast<ostrel::yorb::OVXMsgOrientation>(0);
  image.file_type = static_cast<ostrel::yorb::OVXMsgImageFileType>(getFileType(file_name));
  image.mime_type = getMimeFileType(file_name);
  if (image_info.is) {
    image.width = image_info.width;
    image.height = image_info.height;
  }
  auto on_failure = [onFailure](const OVXError& error) {
    LOG(ERROR) << " code:" << error.code << " reason:" << error.reason;
    if (onFailure)
      onFailure(ErrorResult(error));
  };
  SendLine::Instance().Run([service, msg, onSuccess, on_failure] {
    service->SendMessage(msg, [](double) {}, DirectSuccess(onSuccess), on_failure, {});
  });
}

}  // namespace biz
