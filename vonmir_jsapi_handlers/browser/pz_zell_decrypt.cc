// `decryptZellMessage`: what a notice's page shows of the notice. A message still in the local store is read
// from there (its media decrypted into local files); otherwise the notice body the page holds is decrypted.
#include <cstdlib>
#include <string>

#include <QSize>

#include "base/base64.h"
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_parse.h"
#include "utility/os_shell.h"
#include "utility/picture_decode_lanes.h"
#include "utility/rapidjson_helper.h"
#include "vonmir_jsapi_handlers/browser/page_picture.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_records.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using Callback = BaseHandler::Callback;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using ostrel::yorb::OVXMessage;

// A body under construction: compact JSON, members in the order written.
class Body {
 public:
  // The object is opened at once, so a body without members still ends as "{}".
  Body() : writer_(buffer_) { writer_.StartObject(); }
  Body& Text(const char* key, const std::string& value) {
    writer_.Key(key);
    // The length is passed along, so text with a NUL inside is written whole.
    writer_.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    return *this;
  }
  Body& Int(const char* key, int32_t value) {
    writer_.Key(key);
    writer_.Int(value);
    return *this;
  }
  Body& Int64(const char* key, int64_t value) {
    writer_.Key(key);
    writer_.Int64(value);
    return *this;
  }
  // Call it once, after the last member: it closes the object, and the writer takes no more
  // members after that.
  std::string Done() {
    writer_.EndObject();
    return std::string(buffer_.GetString(), buffer_.GetSize());
  }

 private:
  // Must stay declared before writer_, which is constructed on this buffer and writes into it.
  rapidjson::StringBuffer buffer_;
  JsonWriter writer_;
};

int64_t Number(const std::string& text) {
  // Reads leading digits and never fails: "1024" gives 1024, "12 KB" gives 12, and empty or
  // non-numeric text gives 0.
  return std::strtoll(text.c_str(), nullptr, 10);
}

// A notice's page takes an empty address for a file it does not have, not the bare local-file prefix.
std::string MediaUrl(const std::string& path) {
  return path.empty() ? std::string() : biz::LocalFileUrl(path);
}

// What the page may read of a picture: the file, its preview, or nothing when the reader refuses it.
std::string ShownPicture(const std::string& path) {
  return PagePicture(path, QSize(kNoticePictureWidth, kTallestNoticePicture)).path;
}

// The body travels as a string inside the answer, not as a nested object, so a page that expects
// JSON has to parse it a second time.
void Answer(const CefRefPtr<Callback>& callback, const std::string& type, const std::string& body) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString("msgType", type);
  answer->SetString("msgBody", body);
  BaseHandler::CallbackSucessResult(callback, answer);
}

void Fail(const CefRefPtr<Callback>& callback) {
  BaseHandler::CallbackErrorResult(callback, -1, "Decrypt Message Failed.");
}

// Structured content is joined into one text. Plain content is returned as it stands unless it
// still looks sealed, in which case a copy is decrypted.
std::string TextOf(const OVXMessage& message) {
  const ostrel::yorb::OVXMsgContent& content = message.content;
  if (content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT)
    return JoinedStructuredText(message);
  const std::string& text = content.text_content.text;
  std::string sealed;
  // Equal text in both fields means that the shown text is still the encrypted one. The Base64
  // test keeps out text that cannot be sealed: if it does not decode, or decodes to nothing, it is
  // returned unchanged.
  if (text == content.text_content.encrypted_text && base::Base64Decode(text, &sealed) && !sealed.empty()) {
    // The decrypt call writes its result into the message it is given, and the caller's message is
    // const, so it works on a copy.
    OVXMessage copy = message;
    biz::DecryptTextMessage(copy);
    return copy.content.text_content.text;
  }
  return text;
}

// The opened text of an urgent-notice card's first attachment that carries one.
std::string CardText(const OVXMessage& message) {
  OVXMessage copy = message;
  biz::DecryptCustomMessage(copy);
  rapidjson::Document doc;
  // The order of these tests matters: rapidjson allows HasMember only on an object and the lookup
  // only for a member that exists.
  if (utility::ParseJson(copy.content.custom_content.binary_data, doc) != utility::JsonParseResult::kOk ||
      !doc.IsObject() || !doc.HasMember("attachments") || !doc["attachments"].IsArray())
    return std::string();
  for (const rapidjson::Value& attachment : doc["attachments"].GetArray()) {
    if (!attachment.IsObject() || !attachment.HasMember("extension") || !attachment["extension"].IsObject())
      continue;
    const rapidjson::Value& extension = attachment["extension"];
    // The first attachment with an object "extension" ends the search. If its "bizContent" is
    // missing or no string, empty text goes to the parser and later attachments are not tried.
    const std::string content = extension.HasMember("bizContent") && extension["bizContent"].IsString()
                                    ? extension["bizContent"].GetString()
                                    : std::string();
    return biz::ParseZell2Attachments(content);
  }
  return std::string();
}

// Chooses the answer by the stored message's content type. Media cases decrypt a copy, as the
// message is const, and read the local paths from that copy. Each case answers once, the picture
// case later from a picture thread.
void AnswerFromMessage(const CefRefPtr<Callback>& callback, const OVXMessage& message) {
  const ostrel::yorb::OVXMsgContent& content = message.content;
  switch (static_cast<biz::MessageContentType>(biz::getContentType(message))) {
    case biz::MessageContentType::CONTENT_TYPE_TEXT:
      Answer(callback, "text", Body().Text("text", TextOf(message)).Done());
      return;
    case biz::MessageContentType::CONTENT_TYPE_IMAGE: {
      OVXMessage copy = message;
      biz::DecryptImageMessage(copy);
      const ostrel::yorb::OVXMsgImageContent& image = copy.content.image_content;
      // The reader decodes in the background lane of the picture threads: a slow picture holds back none of the
      // engine's other answers.
      utility::StartPictureDecode(
          utility::DecodeLane::kBackground,
          [callback, path = image.local_path, width = image.width, height = image.height] {
            // This runs after the function has returned, when `copy` is gone, so the lambda owns
            // its path and sizes. Width and height are those of the message, even where the path
            // is that of a preview.
            Answer(callback, "picture",
                   Body()
                       .Text("localPath", MediaUrl(ShownPicture(path)))
                       .Int("width", width)
                       .Int("height", height)
                       .Done());
          },
          image.local_path);
      return;
    }
    case biz::MessageContentType::CONTENT_TYPE_AUDIO: {
      OVXMessage copy = message;
      biz::DecryptAudioMessage(copy);
      const ostrel::yorb::OVXMsgAudioContent& audio = copy.content.audio_content;
      Answer(callback, "voice",
             Body().Text("localPath", MediaUrl(audio.local_path)).Int64("duration", audio.duration).Done());
      return;
    }
    case biz::MessageContentType::CONTENT_TYPE_COMMON_VIDEO: {
      OVXMessage copy = message;
      biz::DecryptVideoMessage(copy);
      const ostrel::yorb::OVXMsgVideoContent& video = copy.content.video_content;
      // The cover's path goes out as it is, without the picture reader that the image case uses.
      Answer(callback, "video",
             Body()
                 .Text("coverLocalPath", MediaUrl(video.cover_local_path))
                 .Text("localPath", MediaUrl(video.local_path))
                 .Int("width", video.width)
                 .Int("height", video.height)
                 .Int64("duration", video.duration)
                 .Int64("fileSize", video.file_size)
                 .Done());
      return;
    }
    case biz::MessageContentType::CONTENT_TYPE_IM_SPACE_FILE: {
      Body body;
      // File messages come in two layouts, told apart by the custom type. Both end in the same
      // three keys; the second takes "mediaId" from its spaceId. Only the first attachment is
      // used, and with none the body is "{}".
      if (content.custom_content.type == biz::kMsgContentTypeFile) {
        biz::FileMsgAttachments files;
        rapid_json::JsonStrToClass(content.custom_content.binary_data, files);
        if (!files.attachments.empty()) {
          const auto& file = files.attachments[0].extension;
          // The size is held as text in the attachment and goes to the page as a number: "2048"
          // becomes 2048.
          body.Text("mediaId", file.f_mediaId).Text("fileName", file.f_name).Int64("fileSize", Number(file.f_size));
        }
      } else {
        biz::CustomContentAttachments files;
        rapid_json::JsonStrToClass(content.custom_content.binary_data, files);
        if (!files.attachments.empty()) {
          const auto& file = files.attachments[0].extension;
          body.Text("mediaId", file.spaceId).Text("fileName", file.fileName).Int64("fileSize", Number(file.fileSize));
        }
      }
      Answer(callback, "file", body.Done());
      return;
    }
    case biz::MessageContentType::CONTENT_TYPE_ZELL_CARD_V2:
      Answer(callback, "text", Body().Text("text", CardText(message)).Done());
      return;
    default:
      // A type without a case above still gets an answer, with both fields empty, so the page's
      // call does not stay open.
      Answer(callback, "", "");
      return;
  }
}

// The fetched media of a notice decrypted beside it; its path, empty when it failed.
std::string OpenMedia(const std::string& cid, const std::string& media_id, const std::string& cwk) {
  // An empty path is this function's one sign of failure: no id, nothing fetched, an unreadable
  // header and a failed decryption all look alike to the caller.
  if (media_id.empty())
    return std::string();
  biz::FetchMessageMediaManager::PathMap paths;
  biz::FetchMessageMediaManager::Instance().FetchMediaSync(false, {media_id}, paths);
  auto found = paths.find(media_id);
  if (found == paths.end() || found->second.empty())
    return std::string();
  const std::string& source = found->second;
  // The output keeps the source's full name and adds a suffix: "a.jpg" gives "a.jpg.dec" in the
  // same directory.
  const std::string destination = source + ".dec";
  int result = 0;
  // Without a key from the notice, the file's own header is read and its size passed to the
  // decryption. With one, the decoded key is passed and no header is read.
  if (cwk.empty()) {
    biz::EncryptMessage header(1, cid);
    biz::ZvcryptoError error;
    // Nothing has been written to the destination yet, so there is nothing to delete here.
    if (!header.ReadFileHeader(source, error))
      return std::string();
    result = decrypt_file(cid.c_str(), source.c_str(), destination.c_str(),
                          static_cast<unsigned long>(header.GetHeaderSize()));
  } else {
    std::string key;
    base::Base64Decode(cwk, &key);
    // The buffer only points into `key`, so `key` must stay alive and unchanged until decrypt_file
    // returns.
    cs_buffer_ buffer{reinterpret_cast<crypto_byte*>(&key[0]), key.size()};
    result = decrypt_file(cid.c_str(), source.c_str(), destination.c_str(), &buffer);
  }
  if (result != 0) {
    // Removes whatever a failed decryption wrote, so no half-finished file stays beside the
    // source.
    utility::OsShell::ShellDeleteFile(destination);
    LOG(ERROR) << "decrypt file failed, error code: " << result;
    return std::string();
  }
  return destination;
}

// A picture or voice notice's body with the local file of its media in place of the media id.
void AnswerMedia(const CefRefPtr<Callback>& callback, const std::string& cid, const std::string& type,
                 const std::string& text) {
  rapidjson::Document doc;
  // Worked out once and tested first in both helpers: a body that is no JSON object then reads as
  // empty texts and zeros, and no member is looked up on it.
  const bool object = utility::ParseJson(text, doc) == utility::JsonParseResult::kOk && doc.IsObject();
  auto text_of = [&](const char* key) {
    return object && doc.HasMember(key) && doc[key].IsString() ? std::string(doc[key].GetString()) : std::string();
  };
  auto int_of = [&](const char* key) -> int64_t {
    if (!object || !doc.HasMember(key))
      return 0;
    const rapidjson::Value& value = doc[key];
    // Only whole numbers count: 640 gives 640, while 3.5 or the text "640" gives 0.
    return value.IsInt64() ? value.GetInt64() : 0;
  };
  const std::string cwk = text_of("cwk");
  // The media is fetched and decrypted here, on the calling thread; only the picture decode below
  // moves to another one. If this fails, a voice notice is still answered, with an empty
  // "localPath".
  const std::string path = OpenMedia(cid, text_of("mediaId"), cwk);
  // A wrapped key marks a notice whose page reads the file through the local-file host.
  auto address = [wrapped = !cwk.empty()](const std::string& file) { return wrapped ? MediaUrl(file) : file; };
  if (type != "picture") {
    Answer(callback, type, Body().Text("localPath", address(path)).Int64("duration", int_of("duration")).Done());
    return;
  }
  // Read before the decode starts, because int_of refers to `doc`, which is gone once this
  // function returns.
  const auto width = static_cast<int32_t>(int_of("width"));
  const auto height = static_cast<int32_t>(int_of("height"));
  // Decoded in the background lane of the picture threads, as a stored message's picture is.
  utility::StartPictureDecode(
      utility::DecodeLane::kBackground,
      [callback, type, path, address, width, height] {
        // `address` is applied to the path the picture reader chose, so a preview gets the same
        // form of address as the original file would.
        Answer(callback, type,
               Body().Text("localPath", address(ShownPicture(path))).Int("width", width).Int("height", height).Done());
      },
      path);
}

// Tries the ways a notice can be sealed in turn. A body that DecryptZell2Content opens is answered
// as it is; otherwise the notice is decoded from Base64 and decrypted with decrypt_text, and
// picture and voice bodies then go on to AnswerMedia to have their file opened.
void AnswerFromNotice(const CefRefPtr<Callback>& callback, const std::string& cid, const std::string& type,
                      const std::string& notice) {
  std::string opened;
  if (biz::DecryptZell2Content(cid, notice, opened)) {
    Answer(callback, type, opened);
    return;
  }
  std::string bytes;
  if (!base::Base64Decode(notice, &bytes) || bytes.empty()) {
    Fail(callback);
    return;
  }
  // Points into `bytes` without copying, so `bytes` must outlive the decrypt call.
  cs_buffer_ sealed{reinterpret_cast<crypto_byte*>(&bytes[0]), bytes.size()};
  cs_buffer_* plain = nullptr;
  const int result = decrypt_text(cid.c_str(), &sealed, &plain);
  // The decrypted bytes are copied with their length, NULs included, before the buffer that holds
  // them is freed on the next line.
  std::string text =
      result == 0 && plain ? std::string(reinterpret_cast<const char*>(plain->p_buf), plain->p_size) : std::string();
  // Freed ahead of the branches, so none of the returns below has to do it.
  crypto_buffer_free(plain);
  if (result != 0) {
    // A text notice may have gone out unencrypted.
    if (type == "text")
      Answer(callback, type, notice);
    else
      Fail(callback);
    return;
  }
  if (type == "picture" || type == "voice") {
    AnswerMedia(callback, cid, type, text);
    return;
  }
  // Other types need no local file, so their decrypted body goes to the page unchanged.
  Answer(callback, type, text);
}

}  // namespace

bool PzzellHandler::OnDecryptZellMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 4)
    return true;
  const std::string cid = arguments->GetString(0).ToString();
  // The message id may come as text or as a number. A number reads as empty text, so it is read
  // again as an integer: 123 becomes "123". An id of 0 or of empty text stays empty.
  std::string mid = arguments->GetString(1).ToString();
  if (mid.empty() && arguments->GetInt(1) != 0)
    mid = std::to_string(arguments->GetInt(1));
  const std::string type = arguments->GetString(2).ToString();
  const std::string notice = arguments->GetString(3).ToString();
  LOG(INFO) << "web api DecryptZellMessage arg: cid=" << cid << ", msgId=" << mid;
  // The local store is asked first, and whatever the lookup's error, the answer falls back to the
  // notice the page sent. The failure callback holds its own copies of cid, type and notice, so it
  // does not depend on this function's locals.
  biz::IMMessage::Instance().GetMessageById(
      cid, mid, [callback](const OVXMessage& message) { AnswerFromMessage(callback, message); },
      [callback, cid, type, notice](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetMessageById fail, error=" << error.reasonA();
        AnswerFromNotice(callback, cid, type, notice);
      });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
