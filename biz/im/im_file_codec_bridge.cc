#include "biz/im/im_file_codec_bridge.h"

#include <mutex>

#include "base/logging.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_encrypt.h"
#include "davidi/davidi.h"

namespace biz {

namespace {

std::mutex hooks_lock;
IMFileCodecHooks& Hooks() {
  static IMFileCodecHooks hooks;
  return hooks;
}

IMFileCodecHooks CurrentHooks() {
  std::lock_guard<std::mutex> lock(hooks_lock);
  return Hooks();
}

bool BuiltInIsMsgCrypto(const ostrel::yorb::OVXMessage& msg) {
  auto found = msg.extension.find("open_crypto");
  return found != msg.extension.end() && found->second != "0";
}

// A container-wrapped media file decrypted into `path` + "_dec"; `path` then names the plain file.
bool DecryptBeside(const std::string& cid, std::string* path) {
  if (path->empty())
    return false;
  EncryptMessage container(1, cid);
  ZvcryptoError error;
  if (!container.ReadFileHeader(*path, error))
    return false;
  const std::string plain = *path + "_dec";
  const int ret =
      decrypt_file(cid.c_str(), path->c_str(), plain.c_str(), static_cast<unsigned long>(container.GetHeaderSize()));
  if (ret != 0) {
    LOG(ERROR) << "decrypt media failed, result " << ret;
    return false;
  }
  *path = plain;
  return true;
}

bool BuiltInDecryptImage(ostrel::yorb::OVXMessage& msg) {
  if (msg.content.image_content.local_path.empty() && !FetchMessageMediaManager::Instance().FetchMessageMediaSync(msg))
    return false;
  if (!BuiltInIsMsgCrypto(msg))
    return true;
  return DecryptBeside(msg.cid, &msg.content.image_content.local_path);
}

bool BuiltInDecryptVideo(ostrel::yorb::OVXMessage& msg) {
  auto& video = msg.content.video_content;
  if ((video.local_path.empty() || video.cover_local_path.empty()) &&
      !FetchMessageMediaManager::Instance().FetchMessageMediaSync(msg)) {
    return false;
  }
  if (!BuiltInIsMsgCrypto(msg))
    return true;
  // The cover is only a preview: the video itself decides.
  if (!video.cover_local_path.empty())
    DecryptBeside(msg.cid, &video.cover_local_path);
  return DecryptBeside(msg.cid, &video.local_path);
}

}  // namespace

void SetIMFileCodecHooks(const IMFileCodecHooks& hooks) {
  std::lock_guard<std::mutex> lock(hooks_lock);
  Hooks() = hooks;
}

bool IMFileIsMsgCrypto(const ostrel::yorb::OVXMessage& msg) {
  IMFileCodecHooks hooks = CurrentHooks();
  return hooks.is_msg_crypto ? hooks.is_msg_crypto(msg) : BuiltInIsMsgCrypto(msg);
}

bool IMFileDecryptImageMessage(ostrel::yorb::OVXMessage& msg) {
  IMFileCodecHooks hooks = CurrentHooks();
  return hooks.decrypt_image_message ? hooks.decrypt_image_message(msg) : BuiltInDecryptImage(msg);
}

bool IMFileDecryptVideoMessage(ostrel::yorb::OVXMessage& msg) {
  IMFileCodecHooks hooks = CurrentHooks();
  return hooks.decrypt_video_message ? hooks.decrypt_video_message(msg) : BuiltInDecryptVideo(msg);
}

}  // namespace biz
