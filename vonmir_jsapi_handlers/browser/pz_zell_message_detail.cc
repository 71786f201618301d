// The message a notice is about, for the notice's page: its content summary and the accounts it is aimed at.
// Both forms run the same stages (fetch the message, make its picture or video local, sum it up and work out its
// targets, look their profiles up, answer) on whatever thread delivers each step: the media on the downloads'
// threads, never the IM engine's, a picture's summary in the picture threads; only the answer's shape differs.
#include <algorithm>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QSize>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_parse.h"
#include "utility/picture_decode_lanes.h"
#include "utility/rapidjson_helper.h"
#include "vonmir_jsapi_handlers/browser/page_picture.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_records.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using ostrel::yorb::OVXMessage;
using Callback = BaseHandler::Callback;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

using DetailForm = PzzellHandler::DetailForm;

// A picture on the notice page: as tall as its proportions give at the page's width, up to the tallest it shows;
// without known sides, a fixed height.
constexpr int64_t kShownImageWidth = kNoticePictureWidth;
constexpr int64_t kTallestShownImage = kTallestNoticePicture;
constexpr int64_t kUnknownShownImageHeight = 240;

// A signed decimal number; a text that is no whole number gives the value of its leading digits, 0 without.
int64_t LeadingNumber(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

// What the page is shown of the message, whichever form carries it.
struct ContentSummary {
  int type = 0;
  std::string text;
  std::string media_url;     // picture, voice or video
  std::string picture_path;  // a picture's file, here once the summary is made
  int64_t width = 0;
  int64_t height = 0;
  int64_t duration = 0;
  std::string file_name;
  std::string file_size;
  std::string file_path;
};

// Of a message whose picture or video was made local and decrypted (a copy: the stored message stays as it is). A
// picture's address is left to ShowPicture: what a page may read of it is decided in the picture lane, and only
// that, never a fetch, waits there.
ContentSummary Summarize(const OVXMessage& message) {
  ContentSummary summary;
  summary.type = biz::getContentType(message);
  const ostrel::yorb::OVXMsgContent& content = message.content;
  switch (static_cast<biz::MessageContentType>(summary.type)) {
    case biz::MessageContentType::CONTENT_TYPE_TEXT:
      summary.text = content.content_type == ostrel::yorb::CONTENT_TYPE_STRUCT ? JoinedStructuredText(message)
                                                                               : content.text_content.text;
      break;
    case biz::MessageContentType::CONTENT_TYPE_IMAGE: {
      const ostrel::yorb::OVXMsgImageContent& image = content.image_content;
      summary.picture_path = image.local_path;
      // Shown 320 wide, keeping the picture's proportions when both sides are known. The sides are a peer's
      // claim: the height stays within what the page can lay out and what an int carries.
      summary.width = kShownImageWidth;
      summary.height =
          image.width > 0 && image.height > 0
              ? std::clamp<int64_t>(int64_t{image.height} * kShownImageWidth / image.width, 1, kTallestShownImage)
              : kUnknownShownImageHeight;
      break;
    }
    case biz::MessageContentType::CONTENT_TYPE_AUDIO:
      summary.media_url = biz::LocalFileUrl(content.audio_content.local_path);
      summary.duration = content.audio_content.duration;
      break;
    case biz::MessageContentType::CONTENT_TYPE_COMMON_VIDEO: {
      const ostrel::yorb::OVXMsgVideoContent& video = content.video_content;
      summary.media_url = biz::LocalFileUrl(video.local_path);
      // The notice pages read the sides the other way round; they are handed over as those pages expect.
      summary.width = video.height;
      summary.height = video.width;
      summary.duration = video.duration;
      break;
    }
    case biz::MessageContentType::CONTENT_TYPE_IM_SPACE_FILE: {
      const std::string& data = content.custom_content.binary_data;
      if (content.custom_content.type == biz::kMsgContentTypeFile) {
        biz::FileMsgAttachments files;
        rapid_json::JsonStrToClass(data, files);
        if (!files.attachments.empty()) {
          summary.file_name = files.attachments[0].extension.f_name;
          summary.file_size = files.attachments[0].extension.f_size;
        }
      } else {
        biz::CustomContentAttachments files;
        rapid_json::JsonStrToClass(data, files);
        if (!files.attachments.empty()) {
          summary.file_name = files.attachments[0].extension.fileName;
          summary.file_size = files.attachments[0].extension.fileSize;
        }
      }
      auto path = message.local_extension.find(biz::kLocalExtFilePath);
      if (path != message.local_extension.end())
        summary.file_path = path->second;
      break;
    }
    default:
      break;
  }
  return summary;
}

// A picture larger than the page shows comes as a preview of what it shows; one the reader refuses, not at all. On
// the background lane's thread.
void ShowPicture(ContentSummary* summary) {
  const PagePictureFile shown = PagePicture(summary->picture_path, QSize(kNoticePictureWidth, kTallestNoticePicture));
  summary->media_url = shown.shown() ? biz::LocalFileUrl(shown.path) : std::string();
}

CefRefPtr<CefDictionaryValue> SummaryDictionary(const ContentSummary& summary) {
  CefRefPtr<CefDictionaryValue> info = CefDictionaryValue::Create();
  info->SetInt("type", summary.type);
  switch (static_cast<biz::MessageContentType>(summary.type)) {
    case biz::MessageContentType::CONTENT_TYPE_TEXT:
      info->SetString("text", summary.text);
      break;
    case biz::MessageContentType::CONTENT_TYPE_IMAGE:
      info->SetString("localPath", summary.media_url);
      info->SetInt("imageWidth", static_cast<int>(summary.width));
      info->SetInt("imageHeight", static_cast<int>(summary.height));
      break;
    case biz::MessageContentType::CONTENT_TYPE_AUDIO:
      info->SetString("localPath", summary.media_url);
      info->SetString("audioDuration", std::to_string(summary.duration));
      break;
    case biz::MessageContentType::CONTENT_TYPE_COMMON_VIDEO:
      info->SetString("localPath", summary.media_url);
      info->SetString("videoHeight", std::to_string(summary.height));
      info->SetString("videoWidth", std::to_string(summary.width));
      info->SetString("videoDuration", std::to_string(summary.duration));
      break;
    case biz::MessageContentType::CONTENT_TYPE_IM_SPACE_FILE:
      info->SetString("fileName", summary.file_name);
      info->SetString("fileSize", summary.file_size);
      break;
    default:
      break;
  }
  return info;
}

void WriteSummary(JsonWriter& writer, const ContentSummary& summary) {
  writer.StartObject();
  writer.Key("type");
  writer.Int(summary.type);
  auto text = [&writer](const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  };
  auto number = [&writer](const char* key, int64_t value) {
    writer.Key(key);
    writer.Int64(value);
  };
  switch (static_cast<biz::MessageContentType>(summary.type)) {
    case biz::MessageContentType::CONTENT_TYPE_TEXT:
      text("text", summary.text);
      break;
    case biz::MessageContentType::CONTENT_TYPE_IMAGE:
      text("image_path", summary.media_url);
      number("image_height", summary.height);
      number("image_width", summary.width);
      break;
    case biz::MessageContentType::CONTENT_TYPE_AUDIO:
      text("audio_path", summary.media_url);
      number("audio_duration", summary.duration);
      break;
    case biz::MessageContentType::CONTENT_TYPE_COMMON_VIDEO:
      text("video_path", summary.media_url);
      number("video_height", summary.height);
      number("video_width", summary.width);
      number("video_duration", summary.duration);
      break;
    case biz::MessageContentType::CONTENT_TYPE_IM_SPACE_FILE:
      text("file_path", summary.file_path);
      text("file_name", summary.file_name);
      number("file_size", LeadingNumber(summary.file_size));
      break;
    default:
      break;
  }
  writer.EndObject();
}

// In a group every user mentioned but everybody; in a single chat the member who did not send it.
std::vector<int64_t> Targets(const std::string& cid, const OVXMessage& message) {
  std::vector<int64_t> targets;
  const size_t colon = cid.find(':');
  if (colon == std::string::npos) {
    for (const auto& mention : biz::getAtOpenMap(message)) {
      if (mention.first != std::to_string(biz::kAtAllOpenId))
        targets.push_back(LeadingNumber(mention.first));
    }
    return targets;
  }
  const std::string first(base::TrimWhitespaceASCII(cid.substr(0, colon), base::TRIM_ALL));
  const size_t end = cid.find(':', colon + 1);
  const std::string second(base::TrimWhitespaceASCII(cid.substr(colon + 1, end - colon - 1), base::TRIM_ALL));
  targets.push_back(LeadingNumber(first == message.sender.uid ? second : first));
  return targets;
}

struct TargetAccount {
  std::string id;
  std::string name;
  std::string org_id;
  std::string org_name;
};

void Answer(DetailForm form, CefRefPtr<Callback> callback, const std::string& current_uid,
            const ContentSummary& summary, bool has_targets, const std::vector<TargetAccount>& accounts) {
  if (form == DetailForm::kDictionary) {
    CefRefPtr<CefDictionaryValue> detail = CefDictionaryValue::Create();
    detail->SetString("currentUid", current_uid);
    detail->SetDictionary("msgInfo", SummaryDictionary(summary));
    if (has_targets) {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      for (const TargetAccount& account : accounts) {
        CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
        entry->SetString("accountId", account.id);
        entry->SetString("accountName", account.name);
        entry->SetString("accountOrgId", account.org_id);
        entry->SetString("accountOrgName", account.org_name);
        list->SetDictionary(list->GetSize(), entry);
      }
      detail->SetList("msgTarg", list);
    }
    BaseHandler::CallbackSucessResult(callback, detail);
    return;
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("msg_info");
  WriteSummary(writer, summary);
  if (has_targets) {
    writer.Key("msg_targ");
    writer.StartArray();
    for (const TargetAccount& account : accounts) {
      writer.StartObject();
      for (const auto& member :
           {std::make_pair("accountId", &account.id), std::make_pair("accountName", &account.name),
            std::make_pair("accountOrgId", &account.org_id), std::make_pair("accountOrgName", &account.org_name)}) {
        writer.Key(member.first);
        writer.String(member.second->c_str(), static_cast<rapidjson::SizeType>(member.second->size()));
      }
      writer.EndObject();
    }
    writer.EndArray();
  }
  writer.EndObject();
  BaseHandler::CallbackSucessResult(callback, std::string(buffer.GetString(), buffer.GetSize()));
}

// The profiles' accounts in the order they came; a profile whose texts are no JSON ends the request.
void AnswerWithProfiles(DetailForm form, CefRefPtr<Callback> callback, const std::string& current_uid,
                        const ContentSummary& summary, const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
  std::vector<TargetAccount> accounts;
  for (const biz::ContactManager::UserProfilePtr& profile : profiles) {
    if (!profile)
      continue;
    ZZellReceiver receiver;
    if (const char* failure = ReceiverOf(*profile, &receiver)) {
      BaseHandler::CallbackErrorResult(callback, -1, failure);
      return;
    }
    TargetAccount account{receiver.account_id, receiver.account_name, receiver.account_org_id,
                          receiver.account_org_name};
    accounts.push_back(account);
  }
  Answer(form, callback, current_uid, summary, true, accounts);
}

void AnswerDetail(DetailForm form, const std::string& cid, const OVXMessage& message, const ContentSummary& summary,
                  CefRefPtr<Callback> callback) {
  const std::string current_uid = std::to_string(biz::CurrentUser::GetOpenId());
  const std::vector<int64_t> targets = Targets(cid, message);
  if (targets.empty()) {
    Answer(form, callback, current_uid, summary, false, {});
    return;
  }
  biz::ContactManager::Instance().GetUserProfileByIds(
      targets,
      [form, callback, current_uid, summary](const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
        AnswerWithProfiles(form, callback, current_uid, summary, profiles);
      },
      [form, callback](const biz::ErrorResult& error) {
        LOG(ERROR) << (form == DetailForm::kDictionary ? "web api GetUserProfileByIds biz fail, err: "
                                                       : "GetUserProfile fail, error=")
                   << error.debugString();
        BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
      });
}

}  // namespace

bool PzzellHandler::OnGetMessageDetail(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  StartMessageDetail(DetailForm::kDictionary, arguments, callback);
  return true;
}

bool PzzellHandler::OnGetMessageDetailV2(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  StartMessageDetail(DetailForm::kJsonText, arguments, callback);
  return true;
}

void PzzellHandler::StartMessageDetail(DetailForm form, CefRefPtr<CefListValue> arguments,
                                       CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 2) {
    LOG(ERROR) << "web api GetMessageDetail, arguments size error";
    CallbackInvalidArguments("GetMessageDetail", callback);
    return;
  }
  const std::string cid = arguments->GetString(0).ToString();
  const std::string mid = arguments->GetString(1).ToString();
  const bool dictionary = form == DetailForm::kDictionary;
  LOG(INFO) << (dictionary ? "web api GetMessageDetail arg: cid=" : "web api GetMessageDetailV2 arg: cid=") << cid
            << (dictionary ? ", mid=" : ", msgId=") << mid;
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [form, cid, callback](const OVXMessage& message) {
        // A picture or a video not here yet is fetched without waiting: a slow file server holds back none of
        // the engine's other answers, nor a lane.
        biz::DecryptMediaMessageLater(message, [form, cid, callback](const OVXMessage& local, bool) {
          ContentSummary summary = Summarize(local);
          // What a page gets of a picture is decided in the background lane of the picture threads.
          if (static_cast<biz::MessageContentType>(summary.type) == biz::MessageContentType::CONTENT_TYPE_IMAGE) {
            utility::StartPictureDecode(
                utility::DecodeLane::kBackground,
                [form, cid, local, summary, callback]() mutable {
                  ShowPicture(&summary);
                  AnswerDetail(form, cid, local, summary, callback);
                },
                summary.picture_path);
            return;
          }
          AnswerDetail(form, cid, local, summary, callback);
        });
      },
      [dictionary, callback](const biz::ErrorResult& error) {
        if (dictionary)
          LOG(ERROR) << "web api GetMessageById biz fail, err: " << error.debugString();
        else
          LOG(ERROR) << "GetMessageById fail, error=" << error.reasonA();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
}

}  // namespace jsapi_handler
}  // namespace client_zell
