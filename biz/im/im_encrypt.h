// End-to-end encryption of message contents: the binary envelope around encrypted contents and encrypted media
// files (magic, version, conversation id and an opaque extension in front of the ciphertext; integers are 32-bit
// big-endian), the marker of an encrypted message, and the decryption of its contents in place.
#ifndef BIZ_IM_IM_ENCRYPT_H_
#define BIZ_IM_IM_ENCRYPT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace biz {

class ZvcryptoError {
 public:
  int32_t code() const { return m_code; }
  void setCode(int code) { m_code = code; }
  const std::string& reason() const { return m_reason; }
  void setReason(const std::string& reason) { m_reason = reason; }

 private:
  int32_t m_code = 0;
  std::string m_reason;
};

class EncryptMessage {
 public:
  static constexpr char kMagic[] = "\xA1\xBA\xBApvxv\xEC";
  static constexpr size_t kMagicSize = 8;
  // The magic and the version, cid length and extension length fields.
  static constexpr uint32_t kFixedHeaderSize = 20;
  static constexpr uint32_t kMaxCidLength = 255;
  // Far above any extension a sender writes; it keeps every header length within an int.
  static constexpr uint32_t kMaxExtentionLength = 16u << 20;

  EncryptMessage(uint32_t version, const std::string& cid);

  // Always succeeds; `err` is not touched.
  bool Write(std::string& output, std::string& encrypt_data, ZvcryptoError& err);
  // Fields read before a failure keep their new values. A declared length that the input does not hold, or
  // an extension above kMaxExtentionLength, fails before anything is allocated for it.
  bool Read(const std::string& input, std::string& encrypt_data, ZvcryptoError& err);
  // Reads only the header of a possibly large file; an unopenable file fails with `err` untouched. The header
  // length steps over the extension, which the file must hold.
  bool ReadFileHeader(const std::string& file_path, ZvcryptoError& err);

  int GetHeaderSize() const { return static_cast<int>(header_length_); }
  std::string GetExtention() const { return extention_.substr(0, extention_length_); }

  uint32_t version() const { return version_; }
  uint32_t cid_length() const { return cid_length_; }
  const std::string& cid() const { return cid_; }
  uint32_t extention_length() const { return extention_length_; }
  const std::string& magic_code() const { return magic_code_; }

 private:
  std::string magic_code_;
  uint32_t version_ = 0;
  uint32_t cid_length_ = 0;
  std::string cid_;
  uint32_t extention_length_ = 0;
  std::string extention_;
  std::string encrypt_data_;
  uint32_t header_length_ = 0;
};

// Message tags of the pages.
enum class MessageTag : int {
  MESSAGE_TAG_GAP = -1,
  MESSAGE_TAG_NORMAL = 1,
  MESSAGE_TAG_PRIVATE = 2,
  MESSAGE_TAG_ENCRYPTED = 5,
  MESSAGE_TAG_SILENCE = 100,
  MESSAGE_TAG_DROP_MSG = 200,
  MESSAGE_TAG_SAFETY_TIPS = 300,
  MESSAGE_TAG_LIVE = 600,
};

// Message extension keys of end-to-end encrypted contents.
extern const char kMsgCryptoKey[];         // "open_crypto"
extern const char kMsgCryptoCwkKey[];      // "open_crypto_cwk": Base64 of the wrapped file key
extern const char kMsgCryptoVersionKey[];  // "open_crypto_version"
// A forwarded copy whose content is already final (local extension).
extern const char kLocalExtParentCid[];  // "parent_cid"

// The message extension's end-to-end marker: "open_crypto" with any value but "0".
bool isMsgCrypto(const ostrel::yorb::OVXMessage& msg);
// MESSAGE_TAG_PRIVATE for an urgent notice (user extension "zellId"), else MESSAGE_TAG_GAP.
int getPrivateTag(const ostrel::yorb::OVXMessage& msg);

// Encryption just before the engine sends a message, in place, under the conversation's key. True: the
// message may leave as it now is. False: it was not encrypted (a forwarded copy, an audio message, nothing
// to encrypt, or a crypto failure) and the caller decides. Encrypted texts keep no plain text; encrypted media
// go out as new files in the temporary folder (see TrackEncryptedUpload).
bool EncryptTextMessage(ostrel::yorb::OVXMessage& msg);
bool EncryptImageMessage(ostrel::yorb::OVXMessage& msg);
bool EncryptVideoMessage(ostrel::yorb::OVXMessage& msg);
bool EncryptAudioMessage(ostrel::yorb::OVXMessage& msg);
// False at the first text element that does not encrypt; true unmarked when there is no text element.
bool EncryptStructMessage(ostrel::yorb::OVXMessage& msg);
// Whether a message of this content must travel encrypted while encryption is in force: texts and
// structured texts with something to encrypt, images and videos, unless it is a forwarded copy.
bool EncryptionRequired(const ostrel::yorb::OVXMessage& msg);

// A new path in the temporary folder for the encrypted form of `source`: two sends of same-named files,
// running at once, must not share one.
std::string NewEncryptedFilePath(const std::string& source);
// The encrypted files made for a message's upload live until its send has ended.
void TrackEncryptedUpload(const ostrel::yorb::OVXMessage& msg);
// Removes them; called when the engine reports the send sent or failed.
void DropEncryptedUploads(const std::string& cid, const std::string& localid);

// Decryption of a received or stored message, in place (see each function for its answer). A text that
// does not open stays as it came.
// False only when the message is not marked encrypted.
bool DecryptTextMessage(ostrel::yorb::OVXMessage& msg);
bool DecryptStructMessage(ostrel::yorb::OVXMessage& msg);
// The plain texts of an encrypted text or structured text again, for the sender's own copy that the engine
// hands back sealed; other messages pass unchanged.
void OpenSealedTexts(ostrel::yorb::OVXMessage& msg);
// Media are fetched when the message has no local file yet; encrypted files are decrypted beside the
// fetched one under a "_dec" name, which later calls reuse. False when the fetch failed or the file (for a
// video, the video itself) did not decrypt; a file that did not decrypt has its local path cleared, so that
// ciphertext is never shown as the media.
bool DecryptImageMessage(ostrel::yorb::OVXMessage& msg);
bool DecryptAudioMessage(ostrel::yorb::OVXMessage& msg);
bool DecryptVideoMessage(ostrel::yorb::OVXMessage& msg);
// As the steps of the media kinds (image, audio, video, location), without waiting for a fetch: `done` gets the
// completed copy and the same answer, at once on the caller's thread when nothing is to be fetched, else on a
// thread of the media fetcher's downloads (FetchMessageMediaManager's own, whatever IMMessageDownloads holds).
// Other messages pass as they are, with true.
using MediaMessageCallback = std::function<void(const ostrel::yorb::OVXMessage& msg, bool ok)>;
void DecryptMediaMessageLater(const ostrel::yorb::OVXMessage& msg, const MediaMessageCallback& done);
// The same for each of `msgs`: `done` gets every completed copy, in their order, once the last is ready (on the
// thread that finished it; at once on the caller's when none had to be fetched).
using MediaMessagesCallback = std::function<void(const std::vector<ostrel::yorb::OVXMessage>& msgs)>;
void DecryptMediaMessagesLater(const std::vector<ostrel::yorb::OVXMessage>& msgs, const MediaMessagesCallback& done);
// Whether a message of a media kind has its local paths (for a video, the video's and the cover's), each naming a
// file that is there; other kinds: true.
bool MediaIsLocal(const ostrel::yorb::OVXMessage& msg);
// Clears the local paths of a media message whose files are gone (清除缓存 took them): its media is fetched again.
void ForgetMissingMedia(ostrel::yorb::OVXMessage& msg);
// Whether its decryption step would answer without waiting for a server: the media is local, in the media
// cache or gone with a recall (or a test's fetch stands in for the fetcher).
bool MediaAtHand(const ostrel::yorb::OVXMessage& msg);
// For callers that need the plain media itself (saving, forwarding): as above, but the local paths an
// encrypted message already holds are not trusted, and true only with the plain file local.
bool OpenImageMessage(ostrel::yorb::OVXMessage& msg);
bool OpenVideoMessage(ostrel::yorb::OVXMessage& msg);
// False also when the location is not marked encrypted.
bool DecryptGeoMessage(ostrel::yorb::OVXMessage& msg);

// Urgent notices of version 2: the notice JSON of a Base64 container payload encrypted for an access list.
// False when the container cannot be read; `decry_data` is left as passed when there was nothing to decrypt,
// and becomes kZellDecryptFailedText when the decryption failed.
extern const char kZellDecryptFailedText[];  // {"text":"Decrypt Message Failed.","attachments":[]}
bool DecryptZell2Content(const std::string& cid, const std::string& encry_data, std::string& decry_data);
// Custom messages: an urgent-notice card gets its first attachment's payload decrypted into "bizContent".
// False for "has_decypt" (set in the local extension once a card is opened), a card without attachments and
// a card whose container cannot be read.
bool DecryptCustomMessage(ostrel::yorb::OVXMessage& msg);

}  // namespace biz

#endif  // BIZ_IM_IM_ENCRYPT_H_
