#include "biz/im/im_file_codec_bridge.h"

#include <string>

#include "biz/im/im_encrypt.h"
#include "davidi/davidi.h"

namespace biz {

namespace {

// A file that still opens as a sealed container was not decrypted.
bool IsSealed(const std::string& cid, const std::string& path) {
  EncryptMessage container(1, cid);
  ZvcryptoError error;
  return container.ReadFileHeader(path, error);
}

bool MadePlain(const ostrel::yorb::OVXMessage& msg, bool crypto, const std::string& path) {
  return !path.empty() && (!crypto || !IsSealed(msg.cid, path));
}

}  // namespace

bool IMFileIsMsgCrypto(const ostrel::yorb::OVXMessage& msg) {
  return isMsgCrypto(msg);
}

bool IMFileDecryptImageMessage(ostrel::yorb::OVXMessage& msg) {
  const bool crypto = isMsgCrypto(msg);
  return DecryptImageMessage(msg) && MadePlain(msg, crypto, msg.content.image_content.local_path);
}

bool IMFileDecryptVideoMessage(ostrel::yorb::OVXMessage& msg) {
  const bool crypto = isMsgCrypto(msg);
  // The cover is only a preview: the video itself decides.
  return DecryptVideoMessage(msg) && MadePlain(msg, crypto, msg.content.video_content.local_path);
}

}  // namespace biz
