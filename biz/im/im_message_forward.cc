// Forwarding a stored message: the target found or created, then a new outgoing message made from the source's
// content. Encrypted media keep their uploaded files with the file key re-wrapped for the target, or go out
// decrypted to be uploaded (and encrypted) again; a file without a wrapped key is downloaded, opened and sent
// as a new file message.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_file_codec_bridge.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_send_line.h"
#include "biz/im/im_message_target.h"
#include "biz/im/im_message_util.h"
#include "biz/pvnet/http_downloader.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/base64.h"
#include "utility/os_shell.h"
#include "utility/rapidjson_helper.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgSendMessage;
using ostrel::yorb::OVXMsgService;

namespace {

const char kDownloadFailed[] = "download file failed";
const char kDecryptFailed[] = "decrypt file failed";
const char kRewrapFailed[] = "transform cipher header failed";
const char kUnsupported[] = "msg type unsupport forward";
const char kDownloadTarget[] = "dest.tmp";
const char kOriginMode[] = "origin";
// transform_cipher_header's target type for a conversation.
constexpr int kTargetConversation = 4;

struct BufferHolder {
  ~BufferHolder() { crypto_buffer_free(buffer); }
  cs_buffer_* buffer = nullptr;
};

cs_buffer_* BufferOf(const std::string& bytes) {
  return crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()));
}

ErrorResult Refused(const std::string& reason) {
  ErrorResult error;
  error.setResult(-1, reason);
  return error;
}

void Fail(const IMMessage::FailureCallback& onFailure, const ErrorResult& error) {
  if (onFailure)
    onFailure(error);
}

// The wrapped file key `b64_cwk` of conversation `from_cid`, wrapped anew for conversation `cid`, as Base64;
// false when the crypto service cannot re-wrap it.
bool RewrapFileKey(const std::string& b64_cwk, const std::string& from_cid, const std::string& cid,
                   std::string* rewrapped) {
  BufferHolder header, verify, target, result;
  header.buffer = BufferOf(utility::base64_decode(b64_cwk));
  verify.buffer = BufferOf(from_cid);
  target.buffer = BufferOf(cid);
  const int rc =
      transform_cipher_header(kTargetConversation, header.buffer, verify.buffer, target.buffer, &result.buffer);
  if (rc != 0 || !result.buffer || !result.buffer->p_buf || result.buffer->p_size == 0) {
    LOG(ERROR) << "transform_cipher_header failed: " << rc;
    return false;
  }
  *rewrapped = base::Base64Encode(
      std::string(reinterpret_cast<const char*>(result.buffer->p_buf), static_cast<size_t>(result.buffer->p_size)));
  return true;
}

// The source's extension, its file key re-wrapped for `cid`; false when that failed.
bool RewrappedExtension(const OVXMessage& msg, const std::string& from_cid, const std::string& cid,
                        ostrel::yorb::OVXStringMap* extension) {
  std::string rewrapped;
  if (!RewrapFileKey(msg.extension.at(kMsgCryptoCwkKey), from_cid, cid, &rewrapped))
    return false;
  *extension = msg.extension;
  (*extension)[kMsgCryptoCwkKey] = rewrapped;
  extension->erase("resource");
  return true;
}

// An encrypted image's true size travels in the extension; its content record may say otherwise.
void ApplyImageSize(const OVXMessage& msg, ostrel::yorb::OVXMsgImageContent* image) {
  image->width = msg.content.image_content.width;
  image->height = msg.content.image_content.height;
  if (!msg.extension.count(kMsgCryptoKey))
    return;
  auto read = [&msg](const char* key, int32_t* field) {
    auto found = msg.extension.find(key);
    if (found == msg.extension.end())
      return;
    unsigned value = 0;
    base::StringToUint(found->second, &value);  // best effort: the leading number
    *field = static_cast<int32_t>(value);
  };
  read("image_width", &image->width);
  read("image_height", &image->height);
}

// The image decrypted to a local file, to be uploaded again; false when it could not be opened.
bool DecryptedImage(const OVXMessage& msg, ostrel::yorb::OVXMsgContent* content) {
  OVXMessage copy = msg;
  if (!IMFileDecryptImageMessage(copy))
    return false;
  *content = copy.content;
  ostrel::yorb::OVXMsgImageContent& image = content->image_content;
  image.media_id.clear();
  image.original_url.clear();
  image.thumbnail_url.clear();
  image.upload_path = copy.content.image_content.local_path;
  image.orientation = static_cast<ostrel::yorb::OVXMsgOrientation>(0);
  image.type = ostrel::yorb::IMAGE_COMPRESS_TYPE_ORIGINAL;
  image.file_type = static_cast<ostrel::yorb::OVXMsgImageFileType>(getFileType(image.file_name));
  image.mime_type = getMimeFileType(image.file_name);
  return true;
}

// The video and its cover decrypted to local files, to be uploaded again.
bool DecryptedVideo(const OVXMessage& msg, ostrel::yorb::OVXMsgContent* content) {
  OVXMessage copy = msg;
  if (!IMFileDecryptVideoMessage(copy))
    return false;
  *content = copy.content;
  ostrel::yorb::OVXMsgVideoContent& video = content->video_content;
  video.media_id.clear();
  video.cover_media_id.clear();
  video.upload_path = video.local_path;
  video.cover_upload_path = video.cover_local_path;
  video.mime_type = getMimeFileType(video.file_name);
  return true;
}

}  // namespace

void IMMessage::ForwardMessage(const std::string& from_cid, std::string mid, const std::vector<std::string>& to_cids,
                               const ForwardSuccessCallback& onSuccess, const ForwardFailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ForwardMessage, &IMMessage::Instance(), from_cid, mid,
                            to_cids, onSuccess, onFailure))
    return;
  auto fail_untargeted = [onFailure](const ErrorResult& error) {
    if (onFailure)
      onFailure(std::string(), error);
  };
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(fail_untargeted);
  if (!service)
    return;
  // Each copy takes its place in line now: what the user sends while the message and its targets are looked up
  // leaves after it.
  std::vector<uint64_t> places;
  for (size_t i = 0; i < to_cids.size(); ++i)
    places.push_back(SendLine::Instance().Reserve());
  auto leave_line = [places] {
    for (uint64_t place : places)
      SendLine::Instance().Fill(place, nullptr);
  };
  auto on_loaded = [from_cid, to_cids, places, leave_line, onSuccess, onFailure,
                    fail_untargeted](const OVXMessage& msg) {
    if (isCloudDiskFile(msg)) {
      LOG(ERROR) << "Forwarding clouddisk file msg, not implement yet.";
      leave_line();
      fail_untargeted(ErrorResult(0, I18NManager::Instance().GetLocalizedString("pc_im_forward_blocked")));
      return;
    }
    for (size_t i = 0; i < to_cids.size(); ++i) {
      const std::string& to_cid = to_cids[i];
      auto sent = [onSuccess](const OVXMessage& copy) {
        if (onSuccess)
          onSuccess(copy.cid, copy);
      };
      auto failed = [to_cid, onFailure](const ErrorResult& error) {
        if (onFailure)
          onFailure(to_cid, error);
      };
      IMMessage::Instance().ForwardOVXMessageInLine(from_cid, msg, to_cid, places[i], sent, failed);
    }
  };
  service->GetMessage(from_cid, mid, on_loaded,
                      [leave_line, failed = FailureWrapper("GetMessage msg fail:", fail_untargeted)](
                          const ostrel::yorb::OVXError& error) {
                        leave_line();
                        failed(error);
                      });
}

void IMMessage::ForwardOVXMessage(const std::string& from_cid, const OVXMessage& msg, const std::string& to_cid,
                                  const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ForwardOVXMessage, &IMMessage::Instance(), from_cid, msg,
                            to_cid, onSuccess, onFailure))
    return;
  ForwardOVXMessageInLine(from_cid, msg, to_cid, SendLine::Instance().Reserve(), onSuccess, onFailure);
}

void IMMessage::ForwardOVXMessageInLine(const std::string& from_cid, const OVXMessage& msg, const std::string& to_cid,
                                        uint64_t place, const MessageCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ForwardOVXMessageInLine, &IMMessage::Instance(), from_cid,
                            msg, to_cid, place, onSuccess, onFailure))
    return;
  // Whatever ends the forward before its engine call gives its place up.
  auto failed = LeavingLine<ErrorResult>(place, onFailure);
  std::shared_ptr<OVXMsgService> service = MsgServiceOrFail(failed);
  if (!service)
    return;
  auto on_target = [service, from_cid, msg, place, onSuccess, failed](const OVXConversation& conv) {
    IMMessage::Instance().SendForwardCopy(service, from_cid, msg, conv.cid, conv.parent_id, place, onSuccess, failed);
  };
  FindOrCreateConversation(to_cid, true, on_target, failed);
}

void IMMessage::SendForwardCopy(const std::shared_ptr<OVXMsgService>& service, const std::string& from_cid,
                                const OVXMessage& msg, const std::string& cid, const std::string& parent_cid,
                                uint64_t place, const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  OVXMsgSendMessage copy;
  copy.xpn_push = BuildXpnPushParam();
  copy.cid = cid;
  copy.content = msg.content;
  if (!parent_cid.empty())
    copy.local_extension[kLocalExtParentCid] = parent_cid;
  // Media keep their upload only with a key to re-wrap, and never into a conversation with a parent.
  const bool wrapped = msg.extension.count(kMsgCryptoCwkKey) != 0;
  const bool keep_media = wrapped && parent_cid.empty();
  // The key goes to the conversation really used, which for a created target is not the id given.
  auto rewrap = [&]() {
    if (RewrappedExtension(msg, from_cid, cid, &copy.extension))
      return true;
    Fail(onFailure, ErrorResult(3, kRewrapFailed));
    return false;
  };
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT: {
      OVXMessage plain = msg;
      DecryptTextMessage(plain);
      copy.content = plain.content;
      break;
    }
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      if (keep_media) {
        if (!rewrap())
          return;
        copy.content.image_content.upload_path.clear();
      } else if (!DecryptedImage(msg, &copy.content)) {
        LOG(ERROR) << "ForwardMessage " << kDecryptFailed;
        Fail(onFailure, ErrorResult(3, kDecryptFailed));
        return;
      }
      ApplyImageSize(msg, &copy.content.image_content);
      break;
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      if (keep_media) {
        if (!rewrap())
          return;
        copy.content.video_content.upload_path.clear();
        copy.content.video_content.cover_upload_path.clear();
      } else if (!DecryptedVideo(msg, &copy.content)) {
        LOG(ERROR) << "ForwardMessage " << kDecryptFailed;
        Fail(onFailure, ErrorResult(3, kDecryptFailed));
        return;
      }
      break;
    case ostrel::yorb::CONTENT_TYPE_CUSTOM:
      if (msg.content.custom_content.type != kMsgContentTypeFile)
        break;
      if (!wrapped) {
        // Sent as a new file once downloaded: not in line.
        SendLine::Instance().Fill(place, nullptr);
        ForwardOVXFileMessage(from_cid, msg, cid, onSuccess, onFailure);
        return;
      }
      if (!rewrap())
        return;
      break;
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
    case ostrel::yorb::CONTENT_TYPE_GEO:
      Fail(onFailure, Refused(kUnsupported));
      return;
    default:
      break;
  }
  SendLine::Instance().Fill(place, [service, copy, onSuccess, onFailure] {
    service->SendMessage(copy, [](double) {}, SentSuccess(onSuccess), FailureWrapper("ForwardMessage fail:", onFailure),
                         {});
  });
}

void IMMessage::ForwardOVXFileMessage(const std::string& from_cid, const OVXMessage& msg, const std::string& to_cid,
                                      const MessageCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMMessage::ForwardOVXFileMessage, &IMMessage::Instance(), from_cid,
                            msg, to_cid, onSuccess, onFailure))
    return;
  FileMsgAttachments files;
  rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, files);
  if (files.attachments.empty()) {
    LOG(ERROR) << "ForwardFileMessage attachment is null";
    Fail(onFailure, Refused("ForwardFileMessage attachment is null"));
    return;
  }
  const FileMsgAttachmentExtension& file = files.attachments.front().extension;
  // Either form of media id; an authenticated one gives the same address as for its original.
  const std::string url = MediaIdManager::MediaIdToUrl(file.f_mediaId, kOriginMode);
  base::FilePath temp_dir;
  base::CreateNewTempDirectory(std::string(), &temp_dir);
  // The downloaded and decrypted copies live only until the new file message has gone, or failed.
  auto done = [temp_dir, onSuccess](const OVXMessage& sent) {
    base::DeleteFile(temp_dir, true);
    if (onSuccess)
      onSuccess(sent);
  };
  auto failed = [temp_dir, onFailure](const ErrorResult& error) {
    base::DeleteFile(temp_dir, true);
    Fail(onFailure, error);
  };
  // The name is the sender's: only a plain last component is used.
  std::string name = base::FilePath(file.f_name).BaseName().AsUTF8Unsafe();
  if (name.empty() || name == "." || name == ".." || name == "/" || name == kDownloadTarget)
    name = "file";
  const std::string plain_path = temp_dir.Append(name).AsUTF8Unsafe();
  const bool crypto = isMsgCrypto(msg);
  const std::string target = crypto ? temp_dir.Append(kDownloadTarget).AsUTF8Unsafe() : plain_path;
  const std::string key = msg.cid;
  auto on_transfer = [key, crypto, plain_path, to_cid, done, failed](DownloaderTaskPtr task) {
    if (!task->complete())
      return;
    if (!task->success()) {
      const ErrorResult error(3, kDownloadFailed);
      LOG(ERROR) << "ForwardFileMessage download failure, error=" << error.reasonA();
      failed(error);
      return;
    }
    std::string path = task->save_path();
    if (crypto) {
      // The payload starts after the container's header, whose length its own fields give.
      EncryptMessage container(1, key);
      ZvcryptoError header_error;
      int rc = -1;
      if (container.ReadFileHeader(path, header_error)) {
        rc = decrypt_file(key.c_str(), path.c_str(), plain_path.c_str(),
                          static_cast<unsigned long>(container.GetHeaderSize()));
      }
      if (rc != 0) {
        LOG(ERROR) << "decrypt file failed";
        failed(ErrorResult(3, kDecryptFailed));
        return;
      }
      // Only the plain copy is sent.
      utility::OsShell::ShellDeleteFile(path);
      path = plain_path;
    }
    IMMessage::Instance().SendFileMessage(to_cid, path, false, nullptr, nullptr, done, failed);
  };
  HttpDownloader& downloader = HttpDownloader::Instance();
  downloader.RunTask(downloader.CreateTask(url, target), on_transfer, true);
}

}  // namespace biz
