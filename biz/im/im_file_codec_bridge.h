// What the file downloader needs of the message content codec: whether a message is end-to-end encrypted, and
// an image or video message's media made local and decrypted. The codec answers true after a failed decryption
// too (its callers show what they have); a download must not save the sealed file as if it were the picture.
#ifndef BIZ_IM_IM_FILE_CODEC_BRIDGE_H_
#define BIZ_IM_IM_FILE_CODEC_BRIDGE_H_

namespace ostrel {
namespace yorb {
struct OVXMessage;
}
}  // namespace ostrel

namespace biz {

bool IMFileIsMsgCrypto(const ostrel::yorb::OVXMessage& msg);
// False when the media could not be made local or, for an encrypted message, is still sealed.
bool IMFileDecryptImageMessage(ostrel::yorb::OVXMessage& msg);
bool IMFileDecryptVideoMessage(ostrel::yorb::OVXMessage& msg);

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_CODEC_BRIDGE_H_
