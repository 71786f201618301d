// What the file downloader needs of the message content codec: whether a message is end-to-end encrypted,
// and making an image or video message's media local and decrypted ("_dec" files beside the fetched ones).
// The codec installs its own functions with SetIMFileCodecHooks; until then a built-in form serves: the media
// fetched through FetchMessageMediaManager and the container-wrapped files decrypted for the message's cid.
#ifndef BIZ_IM_IM_FILE_CODEC_BRIDGE_H_
#define BIZ_IM_IM_FILE_CODEC_BRIDGE_H_

#include <functional>

namespace ostrel {
namespace yorb {
struct OVXMessage;
}
}  // namespace ostrel

namespace biz {

struct IMFileCodecHooks {
  std::function<bool(const ostrel::yorb::OVXMessage&)> is_msg_crypto;
  std::function<bool(ostrel::yorb::OVXMessage&)> decrypt_image_message;
  std::function<bool(ostrel::yorb::OVXMessage&)> decrypt_video_message;
};

// An empty member keeps the built-in form of that function.
void SetIMFileCodecHooks(const IMFileCodecHooks& hooks);

// True when the extension's "open_crypto" is there and not "0".
bool IMFileIsMsgCrypto(const ostrel::yorb::OVXMessage& msg);
// False when the media could not be made local or could not be decrypted.
bool IMFileDecryptImageMessage(ostrel::yorb::OVXMessage& msg);
bool IMFileDecryptVideoMessage(ostrel::yorb::OVXMessage& msg);

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_CODEC_BRIDGE_H_
