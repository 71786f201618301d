// Decryption of received and stored message contents by content type, and of urgent-notice payloads.
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "base/base64.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "utility/base64.h"
#include "utility/os_shell.h"
#include "utility/string_helper.h"

namespace biz {

using ostrel::yorb::OVXMessage;

const char kZellDecryptFailedText[] = R"({"text":"Decrypt Message Failed.","attachments":[]})";

namespace {

constexpr uint32_t kContainerVersion = 1;
const char kHasDecryptKey[] = "has_decypt";
// Longest extension a sender may choose for a decrypted file name.
constexpr size_t kMaxExtensionLength = 10;

struct BufferHolder {
  ~BufferHolder() { crypto_buffer_free(buffer); }
  cs_buffer_* buffer = nullptr;
};

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The plain text of `sealed` (strict Base64 of an envelope around the ciphertext) under the key of `cid`;
// false, with `plain` untouched, when it does not open.
bool DecryptTextField(const std::string& cid, const std::string& sealed, std::string* plain) {
  std::string bytes;
  if (!base::Base64Decode(sealed, &bytes) || bytes.empty())
    return false;
  EncryptMessage container(kContainerVersion, cid);
  std::string payload;
  ZvcryptoError err;
  if (!container.Read(bytes, payload, err))
    return false;
  BufferHolder cipher, opened;
  cipher.buffer = crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  if (decrypt_text(cid.c_str(), cipher.buffer, &opened.buffer) != 0 || !opened.buffer)
    return false;
  plain->assign(reinterpret_cast<const char*>(opened.buffer->p_buf), opened.buffer->p_size);
  return true;
}

// ".<ext>" when the sender's extension is a short run of letters and digits; anything else (path
// characters included) gives `fallback`.
std::string SafeExtension(std::string ext, const std::string& fallback) {
  if (!ext.empty() && ext[0] == '.')
    ext.erase(0, 1);
  if (ext.empty() || ext.size() > kMaxExtensionLength)
    return fallback;
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c)))
      return fallback;
  }
  return "." + ext;
}

// Beside the source: cut at its last "." and marked "_dec", then the extension.
std::string DecryptedName(const std::string& source, const std::string& extension) {
  std::string name = source;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    name = name.substr(0, dot) + "_dec";
  return name + extension;
}

std::string ImageExtension(const ostrel::yorb::OVXMsgImageContent& image) {
  const size_t dot = image.file_name.rfind('.');
  if (dot != std::string::npos)
    return SafeExtension(image.file_name.substr(dot), ".dec");
  switch (image.file_type) {
    case ostrel::yorb::IMAGE_FILE_TYPE_WEBP:
      return ".webp";
    case ostrel::yorb::IMAGE_FILE_TYPE_PNG:
      return ".png";
    case ostrel::yorb::IMAGE_FILE_TYPE_JPG:
      return ".jpg";
    case ostrel::yorb::IMAGE_FILE_TYPE_GIF:
      return ".gif";
    default:
      return ".dec";
  }
}

// Decrypts `source` into `target` with the message's wrapped file key, or, without one, under the
// conversation key after the envelope at the file's start. Each transfer writes a name of its own, renamed
// into place only once it is whole. False, with nothing left behind, when it does not open.
bool DecryptFile(const OVXMessage& msg, const std::string& source, const std::string& target, bool log_header_failure) {
  const std::string part = target + "." + utility::GenerateGUID() + ".part";
  int rc = 0;
  auto cwk = msg.extension.find(kMsgCryptoCwkKey);
  if (cwk != msg.extension.end() && !cwk->second.empty()) {
    const std::string key = utility::base64_decode(cwk->second);
    BufferHolder wrapped;
    wrapped.buffer = crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    rc = decrypt_file(msg.cid.c_str(), source.c_str(), part.c_str(), wrapped.buffer);
  } else {
    EncryptMessage container(kContainerVersion, msg.cid);
    ZvcryptoError err;
    if (!container.ReadFileHeader(source, err)) {
      if (log_header_failure)
        LOG(INFO) << "decrypt file failed";
      return false;
    }
    rc = decrypt_file(msg.cid.c_str(), source.c_str(), part.c_str(),
                      static_cast<unsigned long>(container.GetHeaderSize()));
  }
  std::error_code ec;
  if (rc == 0)
    std::filesystem::rename(part, target, ec);
  if (rc != 0 || ec) {
    utility::OsShell::ShellDeleteFile(part);
    LOG(INFO) << "decrypt file failed, error code: " << rc;
    return false;
  }
  return true;
}

// An earlier call's decrypted file is reused.
void DecryptMedia(const OVXMessage& msg, const std::string& source, const std::string& target,
                  const std::function<void(const std::string&)>& point) {
  if (Exists(target) || DecryptFile(msg, source, target, false))
    point(target);
}

bool FetchMedia(OVXMessage& msg) {
  IMMessageDownloads downloads = GetIMMessageDownloads();
  if (downloads.fetch_message_media)
    return downloads.fetch_message_media(msg);
  return FetchMessageMediaManager::Instance().FetchMessageMediaSync(msg);
}

uint32_t UnsignedOf(const std::string& text) {
  unsigned value = 0;
  if (!base::StringToUint(text, &value))
    return 0;
  return value;
}

}  // namespace

bool DecryptTextMessage(OVXMessage& msg) {
  if (!isMsgCrypto(msg))
    return false;
  ostrel::yorb::OVXMsgTextContent& text = msg.content.text_content;
  std::string plain;
  if (DecryptTextField(msg.cid, text.encrypted_text, &plain)) {
    text.text = plain;
    text.encrypted_text.clear();
  }
  return true;
}

bool DecryptStructMessage(OVXMessage& msg) {
  if (!isMsgCrypto(msg))
    return false;
  for (ostrel::yorb::OVXMsgStructElement& element : msg.content.struct_content.elements) {
    if (element.element_type != ostrel::yorb::ELEMENT_TYPE_TEXT)
      continue;
    std::string plain;
    if (DecryptTextField(msg.cid, element.text_content.encrypted_text, &plain)) {
      element.text_content.text = plain;
      element.text_content.encrypted_text.clear();
    }
  }
  return true;
}

bool DecryptImageMessage(OVXMessage& msg) {
  if (!msg.content.image_content.local_path.empty())
    return true;
  if (!FetchMedia(msg))
    return false;
  if (!isMsgCrypto(msg))
    return true;
  ostrel::yorb::OVXMsgImageContent& image = msg.content.image_content;
  DecryptMedia(msg, image.local_path, DecryptedName(image.local_path, ImageExtension(image)),
               [&msg](const std::string& path) {
                 ostrel::yorb::OVXMsgImageContent& shown = msg.content.image_content;
                 shown.local_path = path;
                 shown.width = static_cast<int32_t>(UnsignedOf(msg.extension["image_width"]));
                 shown.height = static_cast<int32_t>(UnsignedOf(msg.extension["image_height"]));
               });
  return true;
}

bool DecryptAudioMessage(OVXMessage& msg) {
  if (!msg.content.audio_content.local_path.empty())
    return true;
  if (!FetchMedia(msg))
    return false;
  if (!isMsgCrypto(msg))
    return true;
  const std::string source = msg.content.audio_content.local_path;
  DecryptMedia(msg, source, DecryptedName(source, ".dec"),
               [&msg](const std::string& path) { msg.content.audio_content.local_path = path; });
  return true;
}

bool DecryptVideoMessage(OVXMessage& msg) {
  ostrel::yorb::OVXMsgVideoContent& video = msg.content.video_content;
  if (!video.local_path.empty() && !video.cover_local_path.empty())
    return true;
  if (!FetchMedia(msg))
    return false;
  if (!isMsgCrypto(msg))
    return true;
  const std::string cover = msg.content.video_content.cover_local_path;
  DecryptMedia(msg, cover, DecryptedName(cover, ".jpg"),
               [&msg](const std::string& path) { msg.content.video_content.cover_local_path = path; });
  const std::string file = msg.content.video_content.local_path;
  DecryptMedia(msg, file, DecryptedName(file, SafeExtension(msg.content.video_content.file_type, ".dec")),
               [&msg](const std::string& path) { msg.content.video_content.local_path = path; });
  return true;
}

bool DecryptGeoMessage(OVXMessage& msg) {
  if (!msg.content.geo_content.pic_local_path.empty())
    return true;
  if (!FetchMedia(msg) || !isMsgCrypto(msg))
    return false;
  ostrel::yorb::OVXMsgGeoContent& geo = msg.content.geo_content;
  std::string plain;
  if (DecryptTextField(msg.cid, geo.location_name, &plain))
    geo.location_name = plain;
  for (auto field : {std::make_pair("latitude", &geo.latitude), std::make_pair("longitude", &geo.longitude)}) {
    std::string coordinate;
    if (!DecryptTextField(msg.cid, msg.extension[field.first], &coordinate))
      continue;
    double value = 0;
    base::StringToDouble(coordinate, &value);
    *field.second = value;
  }
  // The picture is decrypted again on each call.
  const std::string target = geo.pic_local_path + ".jpg";
  if (DecryptFile(msg, geo.pic_local_path, target, true))
    geo.pic_local_path = target;
  return true;
}

bool DecryptZell2Content(const std::string& cid, const std::string& encry_data, std::string& decry_data) {
  const std::string bytes = utility::base64_decode(encry_data);
  if (bytes.empty())
    return true;
  EncryptMessage container(kContainerVersion, cid);
  std::string payload;
  ZvcryptoError err;
  if (!container.Read(bytes, payload, err)) {
    LOG(ERROR) << "read encrypt text header failed, error code: " << err.code();
    return false;
  }
  IMFileService::ZellEncryptionMeta meta;
  rapid_json::JsonStrToClass(container.GetExtention(), meta);
  if (!meta.encryptMeta.encrypted)
    return true;
  const std::string acl = utility::base64_decode(meta.encryptMeta.params.acl);
  const std::string cwk = utility::base64_decode(meta.encryptMeta.params.cwk);
  // Key material and the notice itself stay out of the log: their sizes only.
  LOG(INFO) << "acl=" << acl.size() << " bytes,cwk=" << cwk.size() << " bytes";
  const int rc = decrypt_sym_buffer(acl, cwk, payload, decry_data);
  if (rc != 0) {
    LOG(ERROR) << "decrypt message failed, error code: " << rc;
    decry_data = kZellDecryptFailedText;
  }
  LOG(INFO) << "Decrypt success :" << decry_data.size() << " bytes";
  return true;
}

bool DecryptCustomMessage(OVXMessage& msg) {
  if (msg.local_extension.count(kHasDecryptKey))
    return false;
  ostrel::yorb::OVXMsgCustomContent& custom = msg.content.custom_content;
  if (custom.type != kMsgContentTypeZellCard)
    return true;
  std::string cust_content = custom.binary_data;
  ZellCardAttachments card;
  rapid_json::JsonStrToClass(cust_content, card);
  if (card.attachments.empty())
    return false;
  ZellCardAttachmentExtension& first = card.attachments[0].extension;
  const std::string payload = first.bizContent.empty() ? first.zellBody : first.bizContent;
  if (!DecryptZell2Content(msg.cid, payload, cust_content))
    return false;
  first.bizContent = cust_content;
  rapid_json::JsonStrFromClass(cust_content, card, false);
  custom.binary_data = cust_content;
  return true;
}

}  // namespace biz
