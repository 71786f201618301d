// What the file downloader and forwarding need of the message content codec: whether a message is end-to-end
// encrypted, and an image or video message's media made local and decrypted; a sealed file is never taken
// for the picture.
#ifndef BIZ_IM_IM_FILE_CODEC_BRIDGE_H_
#define BIZ_IM_IM_FILE_CODEC_BRIDGE_H_

namespace ostrel {
namespace yorb {
struct OVXMessage;
}
}  // namespace ostrel

namespace biz {

bool IMFileIsMsgCrypto(const ostrel::yorb::OVXMessage& msg);
// False when the media could not be made local or, for an encrypted message, did not decrypt.
bool IMFileDecryptImageMessage(ostrel::yorb::OVXMessage& msg);
bool IMFileDecryptVideoMessage(ostrel::yorb::OVXMessage& msg);

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_CODEC_BRIDGE_H_
