// The family `message`: an image message's thumbnail and the viewers of a message (read status, image, video,
// and the map of a location).
#include <cstdlib>
#include <functional>
#include <string>

#include <QSize>

#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/values.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_util.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/cef_and_base_value_transformation.h"
#include "utility/os_shell.h"
#include "utility/picture_decode_lanes.h"
#include "utility/url_codec.h"
#include "utility/url_for_log.h"
#include "vonmir_jsapi_handlers/browser/message_handler.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/page_picture.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using ostrel::yorb::OVXMessage;
using Callback = BaseHandler::Callback;

// The web map whose reverse-geocoding page shows a place from "lng", "lat" and "name".
const char kMapHost[] = "map.vonmirgov.gov.cn";

// The rendition a thumbnail is fetched in.
const char kThumbMode[] = "thumb";

// An image whose content carries this extension names its picture here rather than by its media id.
const char kImageIdExtension[] = "e_id";

// The page shows a message's thumbnail in a square of this side.
constexpr int kThumbnailSide = 240;

std::string Text(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments->GetString(index).ToString();
}

// The dictionary at `index`; an empty one for any other value.
CefRefPtr<CefDictionaryValue> DictionaryOrEmpty(const CefRefPtr<CefListValue>& arguments, size_t index) {
  if (arguments->GetType(index) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> dictionary = arguments->GetDictionary(index);
    if (dictionary && dictionary->IsValid())
      return dictionary;
  }
  return CefDictionaryValue::Create();
}

// "lng", "lat" and "name" each percent-encoded: a value cannot add a key of its own to the map's query.
std::string MapUrl(const std::string& longitude, const std::string& latitude, const std::string& name) {
  return std::string("https://") + kMapHost + "/regeo?lng=" + utility::encodeUrl(longitude) +
         "&lat=" + utility::encodeUrl(latitude) + "&name=" + utility::encodeUrl(name);
}

// The same address as people read it: the place's own characters stay whole, only ASCII is encoded as in the
// address itself, where it could change the address's meaning.
std::string ReadableMapUrl(const std::string& longitude, const std::string& latitude, const std::string& name) {
  std::string readable;
  for (unsigned char c : name)
    readable += c >= 0x80 ? std::string(1, static_cast<char>(c)) : utility::encodeUrl(std::string(1, c));
  return std::string("https://") + kMapHost + "/regeo?lng=" + utility::encodeUrl(longitude) +
         "&lat=" + utility::encodeUrl(latitude) + "&name=" + readable;
}

// A thumbnail goes through the picture reader as every picture a page gets: a page's own decoder takes whatever
// a peer's file claims. The decode waits in the background lane of the picture threads, not on the file thread
// or a download's: a slow picture holds back no download and nothing the user opened, and told its file, the lane
// lets a heavy one wait beside the ordinary ones.
void AnswerThumbnail(const CefRefPtr<Callback>& callback, const std::string& path) {
  utility::StartPictureDecode(
      utility::DecodeLane::kBackground,
      [callback, path] {
        const PagePictureFile shown = PagePicture(path, QSize(kThumbnailSide, kThumbnailSide));
        if (shown.shown()) {
          BaseHandler::CallbackSucessResult(callback, biz::LocalFileUrl(shown.path));
          return;
        }
        LOG(ERROR) << "web api GetImageMessageThumb picture refused, "
                   << (shown.kind == PagePictureFile::Kind::kUnknown ? "sides unknown" : "refused");
        callback->Failure(biz::BIZ_ERROR_INTERNAL, CefString("the picture cannot be shown"));
      },
      path);
}

// The local file of a video message, handed to `then` (empty when there is none): one that is gone (清除缓存
// took it) is fetched and decrypted again first, as for a client that never had it. Media at hand answers on
// the caller's thread; fetched media on the thread that fetched it.
void WithVideoFile(const OVXMessage& msg, const std::function<void(const std::string&)>& then) {
  // Paths left are files that are there or were fetched just now; an address of the media server is no file.
  auto file_of = [](const OVXMessage& video) {
    const std::string& path = video.content.video_content.local_path;
    return path.find("http://") == std::string::npos ? path : std::string();
  };
  if (msg.content.content_type != ostrel::yorb::CONTENT_TYPE_VIDEO) {
    then(std::string());
    return;
  }
  OVXMessage copy = msg;
  biz::ForgetMissingMedia(copy);
  if (biz::MediaAtHand(copy)) {
    biz::DecryptVideoMessage(copy);
    then(file_of(copy));
    return;
  }
  biz::DecryptMediaMessageLater(
      copy, [then, file_of](const OVXMessage& ready, bool ok) { then(ok ? file_of(ready) : std::string()); });
}

}  // namespace

bool MessageHandler::OnGetImageMessageThumb(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments->IsValid() || arguments->GetSize() != 2) {
    LOG(ERROR) << "web api GetImageMessageThumb, invalid arguments";
    CallbackInvalidArguments("GetImageMessageThumb", callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  biz::IMMessage::FailureCallback fail = [callback](const biz::ErrorResult& error) {
    LOG(ERROR) << "web api GetImageMessageThumb GetMessageById fail, error=" << error.debugString();
    callback->Failure(error.code(), CefString(error.reason()));
  };
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [callback, fail](const OVXMessage& msg) {
        if (msg.content.content_type != ostrel::yorb::CONTENT_TYPE_IMAGE) {
          fail(biz::ErrorResult());
          return;
        }
        // The server's renditions of an encrypted picture are ciphertext as well: the page gets the picture
        // itself, fetched and opened off the engine's thread.
        if (biz::isMsgCrypto(msg)) {
          CefPostTask(TID_FILE_BACKGROUND, [msg, callback] {
            OVXMessage opened = msg;
            if (!biz::OpenImageMessage(opened)) {
              LOG(ERROR) << "web api GetImageMessageThumb OpenImageMessage fail";
              callback->Failure(biz::BIZ_ERROR_INTERNAL, CefString("the picture did not open"));
              return;
            }
            AnswerThumbnail(callback, opened.content.image_content.local_path);
          });
          return;
        }
        const ostrel::yorb::OVXMsgImageContent& image = msg.content.image_content;
        const auto named = image.extension.find(kImageIdExtension);
        const std::string media_id = named != image.extension.end() ? named->second : image.media_id;
        biz::MediaIdManager::Instance().DownloadMedia(
            media_id, kThumbMode, [callback](const std::string& path) { AnswerThumbnail(callback, path); },
            [callback](const biz::ErrorResult& error) {
              LOG(ERROR) << "web api GetImageMessageThumb DownloadMedia fail, error=" << error.debugString();
              callback->Failure(error.code(), CefString(error.reason()));
            });
      },
      fail);
  return true;
}

bool MessageHandler::OnOpenReadStatusViewer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!arguments->IsValid() || arguments->GetSize() != 1)
    return true;
  CefRefPtr<CefDictionaryValue> message = DictionaryOrEmpty(arguments, 0);
  const std::string cid = message->GetString("conversationId").ToString();
  const std::string mid = message->GetString("messageId").ToString();
  LOG(INFO) << "web api OpenReadStatusViewer arg: cid=" << cid << ", mid=" << mid;
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetString("cid", cid);
  event->SetString("mid", mid);
  PostPageHostEvent(browser, "open_read_status_viewer", event);
  return true;
}

bool MessageHandler::OnOpenImageViewer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!arguments->IsValid() || arguments->GetSize() != 3)
    return true;
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetInt("type", 1);
  event->SetString("cid", Text(arguments, 0));
  event->SetString("mid", "");
  event->SetString("name", Text(arguments, 1));
  event->SetString("media", Text(arguments, 2));
  PostPageHostEvent(browser, "open_image_viewer", event);
  return true;
}

bool MessageHandler::OnOpenImageViewerEx(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!arguments->IsValid() || arguments->GetSize() != 2)
    return true;
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetInt("type", 1);
  event->SetString("cid", Text(arguments, 0));
  event->SetString("mid", Text(arguments, 1));
  event->SetString("name", "");
  event->SetString("media", "");
  PostPageHostEvent(browser, "open_image_viewer", event);
  return true;
}

bool MessageHandler::OnOpenVideoViewer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments->IsValid() || arguments->GetSize() != 5) {
    CallbackInvalidArguments("OpenVideoViewer", callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  const std::string file_name = Text(arguments, 2);
  const std::string file_info = Text(arguments, 3);
  CefRefPtr<CefDictionaryValue> params = DictionaryOrEmpty(arguments, 4);
  // The video's address is logged by its origin and path alone.
  std::string logged_param;
  CefRefPtr<CefDictionaryValue> logged = params->Copy(false);
  if (logged->HasKey("src"))
    logged->SetString("src", utility::UrlForLog(logged->GetString("src").ToString()));
  base::JSONWriter::Write(*CefDictValueToDict(logged), &logged_param);
  LOG(INFO) << "web api OpenVideoViewer arg : cid=" << cid << ",mid=" << mid << ",fileName=" << file_name
            << ",url_param" << logged_param;
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [browser, cid, mid, file_name, file_info, params](const OVXMessage& msg) {
        WithVideoFile(msg, [browser, cid, mid, file_name, file_info, params, msg](const std::string& video) {
          // The viewer plays the message's own file where there is one; else what the page named.
          if (!video.empty())
            params->SetString("src", biz::LocalFileUrl(video));
          const std::string url_download = params->HasKey("src") ? params->GetString("src").ToString() : std::string();
          std::string url_param;
          base::JSONWriter::Write(*CefDictValueToDict(params), &url_param);
          // The viewer reads the sender as a number; ids past the 32-bit range go as whole doubles, not cut.
          const int64_t sender = std::strtoll(biz::getSenderUid(msg).c_str(), nullptr, 10);
          CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
          event->SetString("cid", cid);
          event->SetString("mid", mid);
          event->SetString("file_name", file_name);
          event->SetString("file_info", file_info);
          event->SetString("url_param", url_param);
          event->SetString("url_download", url_download);
          event->SetValue("uid", utility::Int64ToPageValue(sender));
          event->SetInt("tenant_id", 0);
          PostPageHostEvent(browser, "open_video_viewer", event);
        });
      },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetMessageById fail, error=" << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

bool MessageHandler::OnOpenGeoLocationViewer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!arguments->IsValid() || arguments->GetSize() != 3) {
    LOG(ERROR) << "web api OpenGeoLocationViewer, invalid arguments";
    return false;
  }
  const std::string url = MapUrl(Text(arguments, 0), Text(arguments, 1), Text(arguments, 2));
  // The query holds where the user is: the log keeps the map's address alone.
  LOG(INFO) << "Begin to browser url=" << utility::UrlForLog(url);
  // As a file's 打开 does, the user learns when nothing opens the map, and where to open it themselves.
  OpenOnDesktop(browser->GetIdentifier(), url, false,
                biz::I18NManager::Instance().GetLocalizedString("pc_link_open_no_program") +
                    ReadableMapUrl(Text(arguments, 0), Text(arguments, 1), Text(arguments, 2)));
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
