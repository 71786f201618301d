/*
 * Forwards message encryption checks and media decryption to the codec's functions, passing each
 * message and result through unchanged.
 */
#include "biz/im/im_file_codec_bridge.h"

#include "biz/im/im_encrypt.h"
#include "davidi/davidi.h"

namespace biz {

bool IMFileIsMsgCrypto(const ostrel::yorb::OVXMessage& msg) {
  return isMsgCrypto(msg);
}

bool IMFileDecryptImageMessage(ostrel::yorb::OVXMessage& msg) {
  return OpenImageMessage(msg);
}

bool IMFileDecryptVideoMessage(ostrel::yorb::OVXMessage& msg) {
  return OpenVideoMessage(msg);
}

}  // namespace biz
