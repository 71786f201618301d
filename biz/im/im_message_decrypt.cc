// Decryption of received and stored message contents by content type, and of urgent-notice payloads.
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "utility/base64.h"
#include "utility/os_shell.h"
#include "utility/part_file.h"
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

// A local path counts while its file is there; an address of the media server stands for itself.
bool Present(const std::string& path) {
  return !path.empty() && (path.find("http://") != std::string::npos || Exists(path));
}

void ForgetIfMissing(std::string& path) {
  if (!path.empty() && !Present(path))
    path.clear();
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

// Beside the source: its name cut at its own last "." (a folder's dot does not count), marked "_dec", then
// the extension. Each fetched file so gets a decrypted name of its own in the same folder.
std::string DecryptedName(const std::string& source, const std::string& extension) {
  const size_t slash = source.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = source.rfind('.');
  const bool cut = dot != std::string::npos && dot > name_start;
  return (cut ? source.substr(0, dot) : source) + "_dec" + extension;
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
  const std::string part = utility::CreatePartPathBeside(target);
  if (part.empty())
    return false;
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

// An earlier call's decrypted file is reused. A file that does not open is never pointed at: its path is
// cleared, and the answer is false.
bool DecryptMedia(const OVXMessage& msg, const std::string& source, const std::string& target,
                  const std::function<void(const std::string&)>& point) {
  if (!source.empty() && (Exists(target) || DecryptFile(msg, source, target, false))) {
    point(target);
    return true;
  }
  point(std::string());
  return false;
}

bool FetchMedia(OVXMessage& msg) {
  // A recalled message's media is gone with it: there is nothing to fetch or show.
  if (msg.is_recall)
    return false;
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

// The media fetched (local paths set, as the fetch left them), decrypted where the message is encrypted.
bool OpenFetchedImage(OVXMessage& msg) {
  if (!isMsgCrypto(msg))
    return true;
  ostrel::yorb::OVXMsgImageContent& image = msg.content.image_content;
  return DecryptMedia(msg, image.local_path, DecryptedName(image.local_path, ImageExtension(image)),
                      [&msg](const std::string& path) {
                        ostrel::yorb::OVXMsgImageContent& shown = msg.content.image_content;
                        shown.local_path = path;
                        if (path.empty())
                          return;
                        shown.width = static_cast<int32_t>(UnsignedOf(msg.extension["image_width"]));
                        shown.height = static_cast<int32_t>(UnsignedOf(msg.extension["image_height"]));
                      });
}

bool OpenFetchedVideo(OVXMessage& msg) {
  if (!isMsgCrypto(msg))
    return true;
  // The cover is only a preview: the video itself decides.
  const std::string cover = msg.content.video_content.cover_local_path;
  DecryptMedia(msg, cover, DecryptedName(cover, ".jpg"),
               [&msg](const std::string& path) { msg.content.video_content.cover_local_path = path; });
  const std::string file = msg.content.video_content.local_path;
  return DecryptMedia(msg, file, DecryptedName(file, SafeExtension(msg.content.video_content.file_type, ".dec")),
                      [&msg](const std::string& path) { msg.content.video_content.local_path = path; });
}

bool OpenFetchedAudio(OVXMessage& msg) {
  if (!isMsgCrypto(msg))
    return true;
  const std::string source = msg.content.audio_content.local_path;
  return DecryptMedia(msg, source, DecryptedName(source, ".dec"),
                      [&msg](const std::string& path) { msg.content.audio_content.local_path = path; });
}

// False also when the location is not marked encrypted.
bool OpenFetchedGeo(OVXMessage& msg);

bool OpenFetched(OVXMessage& msg) {
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return OpenFetchedImage(msg);
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      return OpenFetchedAudio(msg);
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return OpenFetchedVideo(msg);
    case ostrel::yorb::CONTENT_TYPE_GEO:
      return OpenFetchedGeo(msg);
    default:
      return true;
  }
}

// The media ids a fetch of the message asks for.
std::vector<std::string> MediaIdsOf(const OVXMessage& msg) {
  const ostrel::yorb::OVXMsgContent& content = msg.content;
  switch (content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return {content.image_content.media_id};
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      return {content.audio_content.media_id};
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return {content.video_content.media_id, content.video_content.cover_media_id};
    case ostrel::yorb::CONTENT_TYPE_GEO:
      return {content.geo_content.pic_media_id};
    default:
      return {};
  }
}

}  // namespace

bool MediaIsLocal(const OVXMessage& msg) {
  const ostrel::yorb::OVXMsgContent& content = msg.content;
  switch (content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return Present(content.image_content.local_path);
    case ostrel::yorb::CONTENT_TYPE_AUDIO:
      return Present(content.audio_content.local_path);
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return Present(content.video_content.local_path) && Present(content.video_content.cover_local_path);
    case ostrel::yorb::CONTENT_TYPE_GEO:
      return Present(content.geo_content.pic_local_path);
    default:
      return true;
  }
}

void ForgetMissingMedia(OVXMessage& msg) {
  ostrel::yorb::OVXMsgContent& content = msg.content;
  for (std::string* path :
       {&content.image_content.local_path, &content.audio_content.local_path, &content.video_content.local_path,
        &content.video_content.cover_local_path, &content.geo_content.pic_local_path})
    ForgetIfMissing(*path);
}

bool MediaAtHand(const OVXMessage& msg) {
  if (msg.is_recall || MediaIsLocal(msg))
    return true;
  // A replacement of the fetcher (a test's) answers from the files it holds.
  if (GetIMMessageDownloads().fetch_message_media)
    return true;
  for (const std::string& media_id : MediaIdsOf(msg)) {
    if (!media_id.empty() && !FetchMessageMediaManager::Instance().IsCached(media_id))
      return false;
  }
  return true;
}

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

void OpenSealedTexts(OVXMessage& msg) {
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
      if (msg.content.text_content.text.empty())
        DecryptTextMessage(msg);
      break;
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      DecryptStructMessage(msg);
      break;
    default:
      break;
  }
}

bool DecryptImageMessage(OVXMessage& msg) {
  if (!msg.content.image_content.local_path.empty())
    return true;
  return FetchMedia(msg) && OpenFetchedImage(msg);
}

bool DecryptAudioMessage(OVXMessage& msg) {
  if (!msg.content.audio_content.local_path.empty())
    return true;
  return FetchMedia(msg) && OpenFetchedAudio(msg);
}

bool DecryptVideoMessage(OVXMessage& msg) {
  const ostrel::yorb::OVXMsgVideoContent& video = msg.content.video_content;
  if (!video.local_path.empty() && !video.cover_local_path.empty())
    return true;
  return FetchMedia(msg) && OpenFetchedVideo(msg);
}

void DecryptMediaMessageLater(const OVXMessage& msg, const MediaMessageCallback& done) {
  const bool local = MediaIsLocal(msg);
  if (local || msg.is_recall) {
    done(msg, local);
    return;
  }
  // Paths whose files 清除缓存 took are fetched again.
  OVXMessage kept = msg;
  ForgetMissingMedia(kept);
  FetchMessageMediaManager::Instance().FetchMessageMedia(
      kept,
      [done](const OVXMessage& fetched) {
        OVXMessage copy = fetched;
        const bool ok = OpenFetched(copy);
        done(copy, ok);
      },
      [msg, done](const ErrorResult&) { done(msg, false); });
}

void DecryptMediaMessagesLater(const std::vector<OVXMessage>& msgs, const MediaMessagesCallback& done) {
  if (msgs.empty()) {
    done(msgs);
    return;
  }
  struct Gathered {
    std::mutex lock;
    std::vector<OVXMessage> msgs;
    size_t left = 0;
  };
  auto gathered = std::make_shared<Gathered>();
  gathered->msgs = msgs;
  gathered->left = msgs.size();
  for (size_t i = 0; i < msgs.size(); ++i) {
    DecryptMediaMessageLater(msgs[i], [gathered, i, done](const OVXMessage& ready, bool) {
      {
        std::lock_guard<std::mutex> hold(gathered->lock);
        gathered->msgs[i] = ready;
        if (--gathered->left > 0)
          return;
      }
      done(gathered->msgs);
    });
  }
}

bool OpenImageMessage(OVXMessage& msg) {
  // A stored path of an encrypted message may name the fetched ciphertext: only a decryption made now counts
  // (it reuses the decrypted file when there is one).
  if (isMsgCrypto(msg))
    msg.content.image_content.local_path.clear();
  return DecryptImageMessage(msg) && !msg.content.image_content.local_path.empty();
}

bool OpenVideoMessage(OVXMessage& msg) {
  if (isMsgCrypto(msg)) {
    msg.content.video_content.local_path.clear();
    msg.content.video_content.cover_local_path.clear();
  }
  return DecryptVideoMessage(msg) && !msg.content.video_content.local_path.empty();
}

bool DecryptGeoMessage(OVXMessage& msg) {
  if (!msg.content.geo_content.pic_local_path.empty())
    return true;
  return FetchMedia(msg) && OpenFetchedGeo(msg);
}

namespace {

bool OpenFetchedGeo(OVXMessage& msg) {
  if (!isMsgCrypto(msg))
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
  if (DecryptFile(msg, geo.pic_local_path, target, true)) {
    geo.pic_local_path = target;
    return true;
  }
  // The fetched file is ciphertext: no picture rather than a broken one, and the message is not decrypted.
  geo.pic_local_path.clear();
  return false;
}

}  // namespace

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
  // Nothing to decrypt leaves the notice as it is, never the card inside itself.
  std::string opened = first.bizContent;
  if (!DecryptZell2Content(msg.cid, payload, opened))
    return false;
  first.bizContent = opened;
  rapid_json::JsonStrFromClass(cust_content, card, false);
  custom.binary_data = cust_content;
  // Opened once: a second pass would take the notice for its own payload.
  msg.local_extension[kHasDecryptKey] = "1";
  return true;
}

}  // namespace biz
