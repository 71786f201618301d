// End-to-end encryption of message contents: the binary envelope around encrypted contents and encrypted media
// files (magic, version, conversation id and an opaque extension in front of the ciphertext; integers are 32-bit
// big-endian), the marker of an encrypted message, and the decryption of its contents in place.
#ifndef BIZ_IM_IM_ENCRYPT_H_
#define BIZ_IM_IM_ENCRYPT_H_

#include <cstdint>
#include <string>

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

  EncryptMessage(uint32_t version, const std::string& cid);

  // Always succeeds; `err` is not touched.
  bool Write(std::string& output, std::string& encrypt_data, ZvcryptoError& err);
  // Fields read before a failure keep their new values.
  bool Read(const std::string& input, std::string& encrypt_data, ZvcryptoError& err);
  // Reads only the header of a possibly large file; an unopenable file fails with `err` untouched.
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

// The message extension's end-to-end marker: "open_crypto" with any value but "0".
extern const char kMsgCryptoKey[];  // "open_crypto"
bool isMsgCrypto(const ostrel::yorb::OVXMessage& msg);

// A text message whose `encrypted_text` opens under its conversation's key gets the plain `text` back and
// `encrypted_text` cleared; one that does not open stays as it came. False only when the message is not
// marked encrypted.
bool DecryptTextMessage(ostrel::yorb::OVXMessage& msg);

}  // namespace biz

#endif  // BIZ_IM_IM_ENCRYPT_H_
