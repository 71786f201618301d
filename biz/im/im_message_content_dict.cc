// Contents of the engine's own kinds. Local media files reach the pages as local addresses (see
// biz/biz_others/local_file_url.h): only the paths of the message's own media are handed out, the sender's
// original file or the client's media store, never a path a page chose.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"

namespace biz {

using ostrel::yorb::OVXMessage;

namespace {

const char kOriginMode[] = "origin";
// Pictures show 320 pixels wide; small ones (up to 320 x 240 pixels in area) keep a 320 x 240 box.
constexpr int kShownWidth = 320;
constexpr int kShownHeight = 240;
constexpr int64_t kSmallPictureArea = 76800;

std::string Decimal(int64_t value) {
  return base::NumberToString(static_cast<long long>(value));
}

bool IsHttpAddress(const std::string& path) {
  return path.find("http://") != std::string::npos;
}

// A local file when there is one; the media server's address otherwise.
std::string LocalOrMediaUrl(const std::string& local_path, const std::string& media_id) {
  if (!local_path.empty() && !IsHttpAddress(local_path))
    return LocalFileUrl(local_path);
  return MediaIdManager::MediaIdToUrl(media_id, kOriginMode);
}

int ShownHeight(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || int64_t{width} * height <= kSmallPictureArea)
    return kShownHeight;
  const int64_t shown = int64_t{height} * kShownWidth / width;
  return static_cast<int>(std::min<int64_t>(shown, std::numeric_limits<int>::max()));
}

void SetTextContent(cef_base::scoped_refptr<CefDictionaryValue> dict, const std::string& text) {
  CefRefPtr<CefDictionaryValue> text_content = CefDictionaryValue::Create();
  text_content->SetString("text", text);
  text_content->SetString("templateId", "");
  text_content->SetList("templateData", CefListValue::Create());
  dict->SetDictionary("textContent", text_content);
}

int64_t UidNumber(const std::string& uid) {
  int64_t number = 0;
  base::StringToInt64(uid, &number);
  return number;
}

}  // namespace

void buildTextMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  SetTextContent(dict, message.content.text_content.text);
}

void buildStructMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  const bool system = message.display_style == ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  std::string text;
  bool after_name = false;
  for (const auto& element : message.content.struct_content.elements) {
    if (element.element_type == ostrel::yorb::ELEMENT_TYPE_TEXT) {
      text += element.text_content.text;
      after_name = false;
    } else if (element.element_type == ostrel::yorb::ELEMENT_TYPE_UID) {
      const std::string& uid = element.uid_element.uid.uid;
      if (!system) {
        // Users' mentions stay ids; the page names them from "atOpenIds".
        text += "@" + uid;
      } else {
        const std::string& nick = element.uid_element.default_nick;
        const std::string name = !nick.empty() ? nick : ContactManager::Instance().GetNickByUid(UidNumber(uid));
        if (after_name)
          text += LS("pc_im_text_comma");
        text += name;
      }
      after_name = true;
    }
  }
  SetTextContent(dict, text);
}

namespace {

// Pages' dictionaries are built on threads that serve IM calls, which never wait for a file server: media not at
// hand shows by its media id until the engine's hook announces it fetched. A path whose file is gone (清除缓存
// took it) is never handed out: the media is had again as by a client that never had it.
void DecryptIfAtHand(OVXMessage& msg, bool (*step)(OVXMessage&)) {
  ForgetMissingMedia(msg);
  if (MediaAtHand(msg))
    step(msg);
}

}  // namespace

void buildImageMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  OVXMessage copy = message;
  DecryptIfAtHand(copy, &DecryptImageMessage);
  const ostrel::yorb::OVXMsgImageContent& image = copy.content.image_content;
  CefRefPtr<CefDictionaryValue> photo = CefDictionaryValue::Create();
  photo->SetString("mediaId", isMsgCrypto(copy) ? std::string() : image.media_id);
  photo->SetString("picSize", Decimal(image.size));
  photo->SetInt("type", static_cast<int>(image.type));
  photo->SetInt("fileType", static_cast<int>(image.file_type));
  photo->SetInt("orientation", static_cast<int>(image.orientation));
  photo->SetString("filename", image.file_name);
  // The kind of path only: paths name the user's files.
  LOG(INFO) << "image path "
            << (image.local_path.empty()          ? "empty"
                : IsHttpAddress(image.local_path) ? "http address"
                                                  : "local file");
  photo->SetString("filePath", LocalOrMediaUrl(image.local_path, image.media_id));
  photo->SetInt("width", kShownWidth);
  photo->SetInt("height", ShownHeight(image.width, image.height));
  photo->SetDictionary("extension", getExtensionCefDict(image.extension));
  dict->SetDictionary("photoContent", photo);
}

void buildAudioMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  OVXMessage copy = message;
  DecryptIfAtHand(copy, &DecryptAudioMessage);
  const ostrel::yorb::OVXMsgAudioContent& audio = copy.content.audio_content;
  std::string address;
  if (audio.local_path.empty())
    address = MediaIdManager::MediaIdToUrl(audio.media_id, kOriginMode);
  else if (IsHttpAddress(audio.local_path))
    address = audio.local_path;
  else
    address = LocalFileUrl(audio.local_path);
  CefRefPtr<CefDictionaryValue> audio_content = CefDictionaryValue::Create();
  audio_content->SetString("mediaId", audio.media_id);
  audio_content->SetString("duration", Decimal(audio.duration));
  audio_content->SetString("filePath", address);
  CefRefPtr<CefDictionaryValue> extension = CefDictionaryValue::Create();
  extension->SetString("filePath", address);
  audio_content->SetDictionary("extension", extension);
  dict->SetDictionary("audioContent", audio_content);
}

void buildVideoMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  OVXMessage copy = message;
  DecryptIfAtHand(copy, &DecryptVideoMessage);
  const ostrel::yorb::OVXMsgVideoContent& video = copy.content.video_content;
  CefRefPtr<CefDictionaryValue> item = CefDictionaryValue::Create();
  item->SetInt("type", 0);
  item->SetString("url", "");
  item->SetString("size", Decimal(video.file_size));
  item->SetBool("isPreload", false);
  item->SetString("filePath", LocalOrMediaUrl(video.local_path, video.media_id));
  CefRefPtr<CefDictionaryValue> extension = CefDictionaryValue::Create();
  extension->SetString("duration", Decimal(video.duration));
  extension->SetString("fileName", video.file_name);
  extension->SetString("fileType", video.file_type);
  extension->SetString("picUrl", !video.cover_local_path.empty()
                                     ? LocalFileUrl(video.cover_local_path)
                                     : MediaIdManager::MediaIdToUrl(video.cover_media_id, kOriginMode));
  extension->SetString("width", Decimal(video.width));
  extension->SetString("height", Decimal(video.height));
  item->SetDictionary("extension", extension);
  CefRefPtr<CefListValue> attachments = CefListValue::Create();
  attachments->SetDictionary(0, item);
  dict->SetList("attachments", attachments);
}

void buildGeoMsgContentDict(cef_base::scoped_refptr<CefDictionaryValue> dict, const OVXMessage& message) {
  OVXMessage copy = message;
  DecryptIfAtHand(copy, &DecryptGeoMessage);
  const ostrel::yorb::OVXMsgGeoContent& geo = copy.content.geo_content;
  CefRefPtr<CefDictionaryValue> geo_content = CefDictionaryValue::Create();
  geo_content->SetString("picMediaId", geo.pic_media_id);
  geo_content->SetString("latitude", base::NumberToString(geo.latitude));
  geo_content->SetString("longitude", base::NumberToString(geo.longitude));
  geo_content->SetString("locationName", geo.location_name);
  // Without a local picture this is the bare prefix.
  geo_content->SetString("url", LocalFileUrl(geo.pic_local_path));
  dict->SetDictionary("geoContent", geo_content);
}

}  // namespace biz
