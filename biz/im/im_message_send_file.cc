// Sending a local file or image. A file is encrypted here for the conversation, shown as a placeholder while
// it uploads, then sent as a file message; an image is handed to the engine, whose hook encrypts it.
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

// One file send after its encryption, from the placeholder to the sent message.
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

// The sends whose file is still to be read by their upload, by the placeholder's local id.
std::mutex uploads_lock;
std::map<std::string, std::weak_ptr<FileSend>> uploading_sends;

void Uploading(const std::shared_ptr<FileSend>& send, bool uploading) {
  std::lock_guard<std::mutex> hold(uploads_lock);
  if (uploading)
    uploading_sends[send->local_msg.localid] = send;
  else
    uploading_sends.erase(send->local_msg.localid);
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
        LOG(ERROR) << "send file msg success";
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
      param, [](const std::string& task_id) { LOG(INFO) << "create task: " << task_id; },
      [] { LOG(INFO) << "start task: "; },
      [send, throttle](int64_t current, int64_t total) {
        if (throttle->Pass() && send->onProgress)
          send->onProgress(send->local_msg, static_cast<int32_t>(total), static_cast<int32_t>(current));
      },
      [send](const std::string& media_id) {
        Uploading(send, false);
        send->DropEncryptedCopy();
        SendUploaded(send, media_id);
      },
      [send](const OVXError& error) {
        Uploading(send, false);
        send->DropEncryptedCopy();
        LOG(ERROR) << "upload file fail: "
                   << " code:" << error.code << " reason:" << error.reason;
        if (send->onFailure)
          send->onFailure(ErrorResult(error));
        send->SettleWithoutStoredCopy();
      });
}

// File-background thread: stores the placeholder, then uploads.
void StorePlaceholder(const std::shared_ptr<FileSend>& send) {
  send->file_size = SizeOf(send->file_path);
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
      [send](const OVXMessage& local_msg) {
        send->local_msg = local_msg;
        Uploading(send, true);
        if (send->onPrepare)
          send->onPrepare(local_msg);
        Upload(send);
      },
      [send](const OVXError& error) {
        send->DropEncryptedCopy();
        LOG(ERROR) << "SendMessageTolocal fail:"
                   << " code:" << error.code << " reason:" << error.reason;
        if (send->onFailure)
          send->onFailure(ErrorResult(error));
      });
}

// Worker thread: encrypts the file for the conversation while encryption is in force, as texts and images
// are; without it the file goes as it is. What encryption cannot cover does not leave in the clear.
void EncryptFile(const std::shared_ptr<FileSend>& send, const std::string& path_enc) {
  const int64_t size = SizeOf(send->file_path);
  send->encrypted = is_crypto_activated();
  if (send->encrypted && size > kEncryptMaxSize) {
    LOG(ERROR) << "file too large to encrypt: " << size;
    if (send->onFailure)
      send->onFailure(ErrorResult(3, "file too large to encrypt"));
    return;
  }
  send->upload_path = send->file_path;
  if (send->encrypted) {
    cs_buffer_* cwk = nullptr;
    const int result = encrypt_file(send->cid.c_str(), send->file_path.c_str(), path_enc.c_str(), &cwk);
    if (result != 0) {
      crypto_buffer_free(cwk);
      utility::OsShell::ShellDeleteFile(path_enc);
      LOG(ERROR) << "encryption Failed create temp work key: " << result;
      if (send->onFailure)
        send->onFailure(ErrorResult(3, "error send msg"));
      return;
    }
    if (cwk)
      send->base64_cwk = base::Base64Encode(std::string(reinterpret_cast<const char*>(cwk->p_buf), cwk->p_size));
    crypto_buffer_free(cwk);
    send->upload_path = path_enc;
  }
  CefPostTask(TID_FILE_BACKGROUND, [send] { StorePlaceholder(send); });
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
  const std::string path_enc = NewEncryptedFilePath(send->file_path);
  std::thread(&EncryptFile, send, path_enc).detach();
}

bool IMMessage::FileSendUnderWay(const std::string& localid) {
  std::lock_guard<std::mutex> hold(uploads_lock);
  auto found = uploading_sends.find(localid);
  return found != uploading_sends.end() && !found->second.expired();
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
