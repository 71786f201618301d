// End-to-end encryption of message contents by content type, just before the engine sends them.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_encrypt.h"
#include "utility/os_shell.h"
#include "utility/string_helper.h"

namespace biz {

using ostrel::yorb::OVXMessage;

const char kMsgCryptoKey[] = "open_crypto";
// The presence of this entry also tells the image and video encryption that the media already have
// a wrapped key.
const char kMsgCryptoCwkKey[] = "open_crypto_cwk";
const char kMsgCryptoVersionKey[] = "open_crypto_version";
// SendForwardCopy sets this local entry when the target conversation has a parent; IsForwardedCopy
// tests only that it is there, not its value.
const char kLocalExtParentCid[] = "parent_cid";

namespace {

// The envelope version of encrypted texts, and the version mark of media encrypted here.
constexpr uint32_t kTextContainerVersion = 1;
const char kMediaCryptoVersion[] = "20";
const char kEncryptedMimeType[] = "file/unknown";
// NewEncryptedFilePath appends this and IsEncryptedUpload looks for it, so both must keep using
// the same suffix.
const char kEncryptedSuffix[] = ".enc";
// Re-wraps a work key for a conversation.
constexpr int kTargetConversation = 4;

// Releases a crypto buffer at the end of its scope.
struct BufferHolder {
  // Runs on every return path, also when no buffer was filled in. Do not copy a holder: both
  // copies would free the same buffer.
  ~BufferHolder() { crypto_buffer_free(buffer); }
  cs_buffer_* buffer = nullptr;
};

// Copies by the stored size, so zero bytes inside a key or ciphertext are kept; a missing buffer
// gives an empty string.
std::string Bytes(const cs_buffer_* buffer) {
  return buffer && buffer->p_buf ? std::string(reinterpret_cast<const char*>(buffer->p_buf), buffer->p_size)
                                 : std::string();
}

bool IsForwardedCopy(const OVXMessage& msg) {
  return msg.local_extension.count(kLocalExtParentCid) != 0;
}

// Base64 of the text envelope around the ciphertext of `text` under the key of `cid`; false when the crypto
// service refuses.
bool SealText(const std::string& cid, const std::string& text, std::string* sealed) {
  BufferHolder cipher;
  if (encrypt_text(cid.c_str(), text.c_str(), &cipher.buffer) != 0 || !cipher.buffer)
    return false;
  // The ciphertext is binary: it is copied out by size, put in the envelope, and only then turned
  // into Base64 so that it fits a text field.
  std::string payload = Bytes(cipher.buffer);
  std::string container;
  ZvcryptoError err;
  EncryptMessage(kTextContainerVersion, cid).Write(container, payload, err);
  *sealed = base::Base64Encode(container);
  return true;
}

// The extension entries of encrypted media: the marker, the wrapped key, the version and the picture's size
// as "<kind>_width" and "<kind>_height".
void MarkEncryptedMedia(const cs_buffer_* cwk, const std::string& kind, int32_t width, int32_t height,
                        OVXMessage* msg) {
  msg->extension[kMsgCryptoKey] = "1";
  msg->extension[kMsgCryptoCwkKey] = base::Base64Encode(Bytes(cwk));
  msg->extension[kMsgCryptoVersionKey] = kMediaCryptoVersion;
  // For kind "image" and a 640 by 480 picture this writes image_width = "640" and image_height =
  // "480", the entries ApplyImageSize reads back on a forward.
  msg->extension[kind + "_width"] = std::to_string(width);
  msg->extension[kind + "_height"] = std::to_string(height);
}

// The error_code overload does not throw for a missing or unreadable file; such a file counts as 0
// bytes.
int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// True only for a path inside the temporary folder that ends in the encrypted suffix. Tracked
// files are deleted later, so this test keeps the user's own pictures and videos off that list.
bool IsEncryptedUpload(const std::string& path) {
  const std::string tmp = AppContext::Instance().tmp_files_dir().AsUTF8Unsafe() + "/";
  return path.size() > tmp.size() && path.compare(0, tmp.size(), tmp) == 0 &&
         utility::EndsWith(path, kEncryptedSuffix, true);
}

std::mutex uploads_lock_;
// Encrypted upload files by "<cid>\n<localid>".
std::map<std::string, std::vector<std::string>>& Uploads() {
  static auto* uploads = new std::map<std::string, std::vector<std::string>>();
  return *uploads;
}

// The newline keeps pairs apart that would otherwise join to the same text: "ab" with "c" gives
// "ab\nc", "a" with "bc" gives "a\nbc".
std::string UploadKey(const std::string& cid, const std::string& localid) {
  return cid + "\n" + localid;
}

}  // namespace

// The fresh GUID gives each call its own path, so encrypting the same source twice does not
// overwrite a file still being uploaded. For photo.jpg the name is "<guid>_photo.jpg.enc".
std::string NewEncryptedFilePath(const std::string& source) {
  const std::string base_name = base::FilePath(source).BaseName().AsUTF8Unsafe();
  return AppContext::Instance().tmp_files_dir().AsUTF8Unsafe() + "/" + utility::GenerateGUID() + "_" + base_name +
         kEncryptedSuffix;
}

// A missing marker or "0" means plain; any other value, not just the "1" written here, means
// encrypted.
bool isMsgCrypto(const OVXMessage& msg) {
  auto marker = msg.extension.find(kMsgCryptoKey);
  return marker != msg.extension.end() && marker->second != "0";
}

// Only the presence of the entry counts, not its value.
int getPrivateTag(const OVXMessage& msg) {
  return static_cast<int>(msg.user_extension.count("zellId") ? MessageTag::MESSAGE_TAG_PRIVATE
                                                             : MessageTag::MESSAGE_TAG_GAP);
}

// On false the message is unchanged, either because it is a forwarded copy or because sealing
// failed. EncryptionRequired tells the two apart, being false for the forwarded copy.
bool EncryptTextMessage(OVXMessage& msg) {
  if (IsForwardedCopy(msg))
    return false;
  ostrel::yorb::OVXMsgTextContent& text = msg.content.text_content;
  std::string sealed;
  if (!SealText(msg.cid, text.text, &sealed))
    return false;
  text.encrypted_text = sealed;
  // Only the sealed form may leave the device.
  text.text.clear();
  msg.extension[kMsgCryptoKey] = "1";
  return true;
}

bool EncryptImageMessage(OVXMessage& msg) {
  if (IsForwardedCopy(msg))
    return false;
  // A forward that kept its upload arrives with a re-wrapped key and no upload path. Encrypting
  // again would replace that key and no longer match the uploaded file.
  if (msg.extension.count(kMsgCryptoCwkKey))
    return true;
  ostrel::yorb::OVXMsgImageContent& image = msg.content.image_content;
  const std::string des = NewEncryptedFilePath(image.local_path);
  BufferHolder cwk;
  const int rc = encrypt_file(msg.cid.c_str(), image.local_path.c_str(), des.c_str(), &cwk.buffer);
  if (rc != 0 || !cwk.buffer) {
    LOG(INFO) << "encryption Failed: " << rc;
    // A failed run may leave a partial file behind. No field of the message has been changed yet,
    // so it still describes the plain picture.
    utility::OsShell::ShellDeleteFile(des);
    return false;
  }
  // The size must be that of the encrypted file, because that is the one uploaded.
  image.size = static_cast<int32_t>(FileSize(des));
  image.upload_path = des;
  image.mime_type = kEncryptedMimeType;
  MarkEncryptedMedia(cwk.buffer, "image", image.width, image.height, &msg);
  return true;
}

// Unlike images, forwarded copies are not exempt, which matches EncryptionRequired being true for
// every video. The files are encrypted first under a temporary key, then that key is wrapped for
// the conversation, and the message is changed only after both have worked.
bool EncryptVideoMessage(OVXMessage& msg) {
  if (msg.extension.count(kMsgCryptoCwkKey))
    return true;
  ostrel::yorb::OVXMsgVideoContent& video = msg.content.video_content;
  BufferHolder lwk;
  int rc = generate_temp_key(&lwk.buffer);
  if (rc != 0 || !lwk.buffer) {
    LOG(INFO) << "encryption Failed create temp work key: " << rc;
    return false;
  }
  // Cover and video share the work key, so one wrapped key opens both; a cover that fails keeps its fields.
  const std::string cover = NewEncryptedFilePath(video.cover_local_path);
  const bool cover_done = general_encrypt_file(video.cover_local_path.c_str(), cover.c_str(), lwk.buffer) == 0;
  if (!cover_done)
    utility::OsShell::ShellDeleteFile(cover);
  const std::string des = NewEncryptedFilePath(video.local_path);
  rc = general_encrypt_file(video.local_path.c_str(), des.c_str(), lwk.buffer);
  // Without a key wrapped for the conversation the files could not be opened by anyone.
  BufferHolder verify, target, cwk;
  if (rc == 0) {
    // RewrapFileKey passes the source conversation in this place; the key here was just generated
    // and comes from no conversation, so the buffer is empty.
    verify.buffer = crypto_buffer_alloc(0ul);
    target.buffer = crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(msg.cid.data()), msg.cid.size());
    rc = transform_cipher_header(kTargetConversation, lwk.buffer, verify.buffer, target.buffer, &cwk.buffer);
    // Success without a key is turned into an error, so that the cleanup below handles it like the
    // other failures.
    if (rc == 0 && !cwk.buffer)
      rc = -1;
  }
  if (rc != 0) {
    LOG(INFO) << "encryption Failed: " << rc;
    utility::OsShell::ShellDeleteFile(des);
    // A cover that failed was already deleted above.
    if (cover_done)
      utility::OsShell::ShellDeleteFile(cover);
    return false;
  }
  if (cover_done) {
    video.cover_upload_path = cover;
    video.cover_mime_type = kEncryptedMimeType;
  }
  video.file_size = FileSize(des);
  video.upload_path = des;
  video.mime_type = kEncryptedMimeType;
  MarkEncryptedMedia(cwk.buffer, "video", video.width, video.height, &msg);
  return true;
}

bool EncryptAudioMessage(OVXMessage& msg) {
  return false;
}

// Seals the text elements one by one and leaves other elements alone. A refusal stops the loop
// with false, while the elements before it stay sealed. Without a text element the result is true
// and no marker is set.
bool EncryptStructMessage(OVXMessage& msg) {
  for (ostrel::yorb::OVXMsgStructElement& element : msg.content.struct_content.elements) {
    if (element.element_type != ostrel::yorb::ELEMENT_TYPE_TEXT)
      continue;
    std::string sealed;
    if (!SealText(msg.cid, element.text_content.text, &sealed))
      return false;
    element.text_content.encrypted_text = sealed;
    element.text_content.text.clear();
    msg.extension[kMsgCryptoKey] = "1";
  }
  return true;
}

// Tells whether a message has content that must be sealed, judged from the message alone without
// calling the crypto service. A text already sealed has an empty plain text and so no longer
// counts.
bool EncryptionRequired(const OVXMessage& msg) {
  const ostrel::yorb::OVXMsgContent& content = msg.content;
  switch (content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_TEXT:
      return !IsForwardedCopy(msg) && !content.text_content.text.empty();
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return !IsForwardedCopy(msg);
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return true;
    case ostrel::yorb::CONTENT_TYPE_STRUCT:
      for (const ostrel::yorb::OVXMsgStructElement& element : content.struct_content.elements) {
        if (element.element_type == ostrel::yorb::ELEMENT_TYPE_TEXT)
          return true;
      }
      return false;
    default:
      return false;
  }
}

// Looks at the image and video fields whatever the message type, as paths that are not encrypted
// uploads are filtered out. A video can give two files, itself and its cover.
void TrackEncryptedUpload(const OVXMessage& msg) {
  std::vector<std::string> files;
  for (const std::string* path : {&msg.content.image_content.upload_path, &msg.content.video_content.upload_path,
                                  &msg.content.video_content.cover_upload_path}) {
    if (IsEncryptedUpload(*path))
      files.push_back(*path);
  }
  if (files.empty())
    return;
  std::lock_guard<std::mutex> lock(uploads_lock_);
  // Appends to the entry, so files from an earlier attempt with the same localid stay listed and
  // are deleted too.
  std::vector<std::string>& tracked = Uploads()[UploadKey(msg.cid, msg.localid)];
  tracked.insert(tracked.end(), files.begin(), files.end());
}

void DropEncryptedUploads(const std::string& cid, const std::string& localid) {
  std::vector<std::string> files;
  {
    std::lock_guard<std::mutex> lock(uploads_lock_);
    auto it = Uploads().find(UploadKey(cid, localid));
    if (it == Uploads().end())
      return;
    // The list is taken out and its entry erased under the lock, while the slower deletions run
    // after it is released. A second call for the same message finds no entry and does nothing.
    files.swap(it->second);
    Uploads().erase(it);
  }
  for (const std::string& file : files)
    utility::OsShell::ShellDeleteFile(file);
}

}  // namespace biz
