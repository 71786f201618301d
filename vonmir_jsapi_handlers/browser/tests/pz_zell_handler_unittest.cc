// The edition's urgent-notice family from the client's own page: A (10001) is signed in on the local gateway,
// whose urgent-notice endpoints record what they are sent; B (10002) writes to A on the engine stand-in.
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_zell_controller.h"
#include "biz/crypto/crypto_service.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/biz_others/web_constants.h"
#include "biz/contact/user_profile.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/user_profile_db.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "testing/stalled_pictures.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "tools/gateway/gateway_envelope.h"
#include "platform/cef/tests/test_gate.h"
#include "utility/json_parse.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "utility/page_picture.h"
#include "utility/picture_file.h"
#include "vonmir_jsapi_handlers/browser/tests/directory_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_records.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_send.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"
#include "vonmir_jsapi_handlers/browser/tests/page_picture_test_support.h"
#include "biz/im/tests/media_server_test_support.h"
#include "testing/stalled_server.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::kUserA;
using family_testing::kUserB;
using family_testing::RefusedAnswer;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgContent;
using ostrel::yorb::OVXMsgStructElement;
using ostrel::yorb::OVXStringMap;
using ostrel::yorb::test_support::Outcome;
using ostrel::yorb::test_support::User;
using Texts = std::vector<std::string>;

// These paths serve twice: SetUp routes them on the gateway, and TakeForms and Sends compare them
// with the path of each received request. A path changed here changes both ends together.
const char kList[] = "/gov/zell/detailList.json";
const char kMarkRead[] = "/gov/zell/markRead.json";
const char kSend[] = "/gov/zell/send.json";

// Adds single quotes and escapes nothing, so it fits ids, Base64 and JSON without a single quote,
// a backslash or a line break. A text that may hold one of those has to go through Quote, which
// writes the escapes.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Reads byte for byte. A file that cannot be opened reads as an empty text instead of an error, so
// a comparison with expected bytes is what reports it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text as a JSON string literal, and back.
std::string Quote(const std::string& text) {
  // The escapes come from serializing a string value, so an expected answer written with Quote is
  // escaped as JSON. A reply body that is itself JSON gets its inner quotes escaped once more,
  // which is how it appears inside a page's answer.
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetString(text);
  return cef_testing::ToJson(value);
}
// Anything but a JSON string, an error array for example, comes back as a labelled text. The test
// then fails at its own comparison and shows the whole answer, instead of stopping inside this
// helper.
std::string Unquote(const std::string& literal) {
  rapidjson::Document doc;
  if (utility::ParseJson(literal, doc) != utility::JsonParseResult::kOk || !doc.IsString())
    return "not a JSON string: " + literal;
  // The length is passed on so that a text with a zero character inside keeps what follows it.
  return std::string(doc.GetString(), doc.GetStringLength());
}

// The address a page is given for a local file.
std::string Url(const std::string& path) {
  // Only computes the address; it does not make the file readable.
  // ALocalAddressServesOnlyTheFilesHandedOut builds addresses with it for files the page was never
  // given and expects them to resolve to nothing.
  return biz::URL_HTTP_LOC + base::Base64Encode(path);
}

OVXMsgStructElement TextElement(const std::string& text) {
  OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_TEXT;
  element.text_content.text = text;
  return element;
}

// An empty `default_nick` leaves the name to the user's profile, while a given one is used as it
// is. In the detail summaries Mention(kUserA) reads "@Alice" from the planted profile, and
// Mention(kUserB, "Bobby") reads "@Bobby".
OVXMsgStructElement Mention(int64_t uid, const std::string& default_nick = std::string()) {
  OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
  element.uid_element.uid = ostrel::yorb::OVXUserId{std::to_string(uid), "im.test"};
  element.uid_element.default_nick = default_nick;
  return element;
}

// Carries no uid. The expected texts add nothing for it: "ask @Alice and @Bobby" ends where this
// element stands.
OVXMsgStructElement MentionOfAll() {
  OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_AT;
  element.at_element.at_all = true;
  return element;
}

OVXMsgContent Structured(const std::vector<OVXMsgStructElement>& elements) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_STRUCT;
  content.struct_content.elements = elements;
  return content;
}

OVXMsgContent Text(const std::string& text) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  content.text_content.text = text;
  return content;
}

// Fetched, this picture's file is a JPEG whose header claims 20000 x 20000; any other is a small PNG, and any other
// medium a few bytes of text.
constexpr char kClaimingPicture[] = "@claiming";

// Equal sides have to give equal bytes, because the tests compare a fetched or decrypted file with
// a fresh call. Different sides, such as 40 x 30 and 41 x 31, give files that can be told apart.
std::string SmallPicture(int width = 40, int height = 30) {
  return picture_testing::Written(width, height, "PNG").toStdString();
}

// `width` and `height` are what the message claims, not what its file holds. Picture(1000, 500) is
// still fetched as the 40 x 30 PNG unless `media_id` names other bytes, since PictureOf chooses
// the file by `media_id` alone.
OVXMsgContent Picture(int32_t width, int32_t height, const std::string& media_id = "@picture") {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  content.image_content.media_id = media_id;
  content.image_content.width = width;
  content.image_content.height = height;
  return content;
}

// The download hook of SetUp refuses audio, so a voice sent with this stays without a local file.
// Tests use that for the answers that have no path to show.
OVXMsgContent Voice(int64_t duration) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_AUDIO;
  content.audio_content.media_id = "@voice";
  content.audio_content.duration = duration;
  return content;
}

// The movie and its cover are two media with an id each, and the fixture's hook fetches both. That
// lets a test see a cover that is on disk but was not handed to the page.
OVXMsgContent Video(int32_t width, int32_t height, int64_t duration) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  content.video_content.media_id = "@video";
  content.video_content.cover_media_id = "@cover";
  content.video_content.width = width;
  content.video_content.height = height;
  content.video_content.duration = duration;
  return content;
}

// `data` is stored as it stands, so a test can pass attachments, an empty list or a text that is
// no JSON, and check what the readers make of each.
OVXMsgContent Custom(int32_t type, const std::string& data) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  content.custom_content.type = type;
  content.custom_content.binary_data = data;
  return content;
}

// `extension` and `org` are raw JSON texts. The employee code is read from "employeeCode" and the
// unit from "orgline_short"; valid JSON without these keys reads as "undefined", while an empty or
// broken text makes the request fail. Passing both as texts lets a test choose between the two.
biz::ContactManager::UserProfilePtr Profile(int64_t uid, const std::string& nick, const std::string& extension,
                                            const std::string& org) {
  auto profile = std::make_shared<biz::UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  profile->set_extension(extension);
  profile->set_org_Info_str(org);
  return profile;
}

// Each test opens a page, calls the API through it and checks three ends: the page's answer, the
// host's events and the forms the gateway accepted. The gateway's replies come from `body_` and
// `drop_`, set by Serve, or from `inboxes_` after KeepNotices. Requests are read back through a
// cursor, `seen_requests_`, which TakeForms moves on. Route handlers and test code share this
// state, so it is read and written under `mutex_`.
class PzzellFamilyTest : public family_testing::DirectoryPageTest {
 protected:
  // A fatal failure in the base set-up ends only that function, so without the check this one
  // would go on to use a gateway, tokens and users that may not be there.
  void SetUp() override {
    DirectoryPageTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char* path : {kList, kMarkRead, kSend}) {
      // One handler serves the three endpoints. The token is checked first, so a refused request
      // does not see the served body. `body_` and `drop_` are read when the request arrives, so a
      // Serve call has to come before the call it is meant for.
      gateway_->Route(path, gateway::Check::kGateway, [this](const gateway::ReceivedRequest& request) {
        const std::string refusal = tokens_->Refusal(request);
        if (!refusal.empty())
          return gateway::Reply::Json(refusal);
        std::lock_guard<std::mutex> lock(mutex_);
        gateway::Reply reply = gateway::Reply::Json(body_);
        reply.close_connection = drop_;
        return reply;
      });
    }
    biz::IMMessage::Instance().Initialize();
    // The signed-in user's folder, where pictures' previews are kept.
    previous_user_dir_ = biz::AppContext::Instance().app_current_user_data_path();
    // PreviewOf rebuilds this folder as `dir_` + "/user/". The two have to stay the same, or
    // expected preview addresses no longer match the files that are made.
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/user"));
    // B opens the chat, yet its id has A's number first. Tests use `cid_` for sending, for sealing
    // and as the expected source of a notice, so the fixture stops here if the id is another one.
    cid_ = user_b_->OpenSingle(*user_a_).cid;
    ASSERT_EQ(cid_, "10001:10002");
    // Media reach this device as the fetcher would bring them: a file per media id, named by the message.
    std::filesystem::create_directories(dir_ + "/fetched");
    biz::IMMessageDownloads downloads;
    const std::string fetched = dir_ + "/fetched/";
    // Fills the local paths in the message it is given and returns whether the media are there.
    // Files are named by message id and then media id: a picture of message "m1" lands at
    // fetched/m1@picture. Tests build their expected addresses from that same rule.
    downloads.fetch_message_media = [this, fetched](OVXMessage& msg) {
      auto fetch = [&](const std::string& media_id, const std::string& bytes, std::string* local_path) {
        *local_path = fetched + msg.mid + media_id;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the hook reports success and before anything reads it.
        std::ofstream(*local_path, std::ios::binary) << bytes;
        return true;
      };
      // The content names its media id, as in "bytes of @video", so a test can tell from a served
      // file which of a message's media it got.
      auto fetch_text = [&](const std::string& media_id, std::string* local_path) {
        return fetch(media_id, "bytes of " + media_id, local_path);
      };
      OVXMsgContent& content = msg.content;
      if (content.content_type == ostrel::yorb::CONTENT_TYPE_IMAGE) {
        const std::string& media_id = content.image_content.media_id;
        return fetch(media_id, PictureOf(media_id), &content.image_content.local_path);
      }
      if (content.content_type == ostrel::yorb::CONTENT_TYPE_VIDEO) {
        // The cover is fetched only once the movie has been, and the message counts as fetched
        // when both are there.
        return fetch_text(content.video_content.media_id, &content.video_content.local_path) &&
               fetch_text(content.video_content.cover_media_id, &content.video_content.cover_local_path);
      }
      // Voices, texts, custom contents and all other kinds count as not fetched and keep the paths
      // they came with.
      return false;
    };
    biz::SetIMMessageDownloads(downloads);
  }
  // The toast hook and the download hook may hold a pointer to this fixture, so both are taken out
  // here. Left in place, they would be called on a destroyed object by whatever runs next.
  void TearDown() override {
    media_.Stop();
    SetZellToastHook(nullptr);
    biz::SetIMMessageDownloads(biz::IMMessageDownloads());
    biz::IMMessage::Instance().UnInitialize();
    // Drops the addresses handed out so far. Otherwise a path given to a page in one test could
    // still resolve in the next, and a check that an address serves nothing would depend on the
    // order of the tests.
    biz::ForgetLocalFileUrls();
    // The folder belongs to a process-wide instance that outlives this fixture, so it gets back
    // the value it had before SetUp.
    biz::AppContext::Instance().set_app_current_user_data_path(previous_user_dir_);
    DirectoryPageTest::TearDown();
    crypto_testing::Reset();
  }

  // Where the preview of a picture of `bytes` fitted into `shown` is kept: by its content.
  std::string PreviewOf(const std::string& bytes, const QSize& shown) const {
    // The path depends on the bytes and on the size they are fitted into, not on the message or
    // the media id. Two messages with the same picture therefore share one preview, which is why
    // tests that need a fresh decode use different bytes.
    return utility::PreviewPath(dir_ + "/user/" + utility::kPagePreviewFolder,
                                utility::PictureFile::OfBytes(QByteArray::fromStdString(bytes)).ContentKey(), shown);
  }

  base::FilePath previous_user_dir_;

  // Conversation ciphers for A over the SDK stand-in.
  void StartCrypto() { ASSERT_TRUE(crypto_testing::StartNegotiated(dir_, std::to_string(kUserA))); }
  // The local gateway is the media server too, serving what the engine's users uploaded.
  void ServeMedia() { media_.Start(*gateway_, dir_); }
  // The file at `path` uploaded through B's engine, as B's client uploads a notice's media; its media id.
  std::string Upload(const std::string& path) {
    ostrel::yorb::OVXUploadFileParam param;
    param.path = path;
    Outcome<std::string> uploaded;
    user_b_->manager->GetMediaService()->UploadFile(param, nullptr, nullptr, nullptr, uploaded.OnOk(),
                                                    uploaded.OnFail());
    EXPECT_TRUE(uploaded.Wait());
    EXPECT_EQ(uploaded.ok.size(), 1u) << path;
    // A failed upload is recorded as a failure and gives an empty id, so the test goes on. What
    // follows then works on a notice that names no media.
    return uploaded.ok.size() ? uploaded.ok.last() : std::string();
  }
  // B's media for a notice in `cid`, encrypted and uploaded: behind the message container's header when `cwk`
  // is null, else under a file key wrapped for the conversation, whose Base64 goes to `cwk`. Its media id.
  std::string UploadSealed(const std::string& cid, const std::string& plain, std::string* cwk) {
    // The counter gives each call files of its own, plain-1 and plain-1.sealed, then plain-2 and
    // so on, so one test can prepare several media side by side.
    const std::string source = dir_ + "/plain-" + std::to_string(++files_);
    const std::string sealed = source + ".sealed";
    std::ofstream(source, std::ios::binary) << plain;
    // The last argument of encrypt_file picks the form. A pointer to a buffer asks for the wrapped
    // file key, which the notice then carries as "cwk"; a size asks for the cipher behind a header
    // already written, and the notice carries no key.
    if (cwk) {
      cs_buffer_* key = nullptr;
      EXPECT_EQ(encrypt_file(cid.c_str(), source.c_str(), sealed.c_str(), &key), 0);
      *cwk = key ? base::Base64Encode(std::string(reinterpret_cast<const char*>(key->p_buf), key->p_size)) : "";
      // The key buffer is the caller's to free, and this can happen here because its bytes were
      // already copied into the Base64 text.
      crypto_buffer_free(key);
    } else {
      biz::EncryptMessage container(1, cid);
      std::string header, nothing;
      biz::ZvcryptoError error;
      container.Write(header, nothing, error);
      // The header has to be written before the encryption. Opening the stream empties the file,
      // so writing it afterwards would wipe the cipher. Its size is handed on so that the cipher
      // starts right behind it.
      std::ofstream(sealed, std::ios::binary) << header;
      EXPECT_EQ(encrypt_file(cid.c_str(), source.c_str(), sealed.c_str(), header.size()), 0);
    }
    return Upload(sealed);
  }
  // Where A's client keeps the download of `media_id`, fetching it first.
  static std::string Fetched(const std::string& media_id) { return biz::im_test::LocalMediaServer::Fetch(media_id); }
  // The notice body the page holds: `text` sealed for `cid`.
  static std::string Sealed(const std::string& cid, const std::string& text) {
    // Needs StartCrypto first: without ciphers a body cannot be sealed. A failure is recorded, and
    // the text returned is then whatever Seal left in it.
    std::string sealed;
    EXPECT_EQ(CCreateZellTasks::Seal(cid, text, &sealed), 0) << text;
    return sealed;
  }
  // What `decryptZellMessage` answers for a notice of `type` about message `mid` of the single chat:
  // "type|body", or the answer as it came.
  std::string Decrypt(CefRefPtr<CefBrowser> page, const std::string& mid, const std::string& type,
                      const std::string& notice) {
    // The script reduces a successful answer, whose first element is null, to one string such as
    // "text|{...}". An error answer comes back as the array it was, and Unquote labels it, so a
    // failed call cannot pass for a body.
    const Texts got = Call(page, "pzzell.decryptZellMessage",
                           Quoted(cid_) + ", " + Quoted(mid) + ", " + Quoted(type) + ", " + Quoted(notice), 1,
                           "function(a) { return a[0] === null ? a[1].msgType + '|' + a[1].msgBody : a; }");
    return got.size() == 1 ? Unquote(got[0]) : "no answer";
  }
  // As Decrypt, for a message A no longer has.
  std::string DecryptGone(CefRefPtr<CefBrowser> page, const std::string& type, const std::string& notice) {
    // No message has the id "gone", so the lookup of the stored message fails and the answer has
    // to come from the body of the notice.
    return Decrypt(page, "gone", type, notice);
  }

  // From now on the gateway keeps the notices it accepts and lists each receiver's, oldest first.
  void KeepNotices() {
    // The token check is repeated because this handler stands in for the one SetUp installed. Only
    // sending and listing change; marking as read still answers with `body_`.
    gateway_->Route(kSend, gateway::Check::kGateway, [this](const gateway::ReceivedRequest& request) {
      const std::string refusal = tokens_->Refusal(request);
      if (!refusal.empty())
        return gateway::Reply::Json(refusal);
      // An absent field and one without values both read as an empty text, and of several values
      // the first one counts.
      auto field = [&](const char* name) {
        auto found = request.form.find(name);
        return found == request.form.end() || found->second.empty() ? std::string() : found->second[0];
      };
      // "receivers" arrives as a JSON text inside a form field. When it is no array, the request
      // is answered with an error and nothing is stored.
      rapidjson::Document receivers;
      if (utility::ParseJson(field("receivers"), receivers) != utility::JsonParseResult::kOk || !receivers.IsArray())
        return gateway::Reply::Json(gateway::ServiceError(400, "bad receivers"));
      std::lock_guard<std::mutex> lock(mutex_);
      rapidjson::StringBuffer notice;
      rapidjson::Writer<rapidjson::StringBuffer> writer(notice);
      writer.StartObject();
      writer.Key("zellId");
      // The id is given once per request, not per receiver: "z1" for the first notice, "z2" for
      // the second. Receivers of the same notice see the same id.
      writer.String(("z" + std::to_string(++notices_)).c_str());
      for (const char* name : {"creator", "source"}) {
        writer.Key(name);
        // These two fields are already JSON objects, so they are embedded as they are and the page
        // can read n.creator.accountName directly. RawValue does not check its text, so they must
        // arrive as valid JSON. The three fields below are plain texts and get quoted and escaped
        // instead.
        writer.RawValue(field(name).c_str(), field(name).size(), rapidjson::kObjectType);
      }
      for (const char* name : {"bodyType", "body", "notifyType"}) {
        writer.Key(name);
        writer.String(field(name).c_str());
      }
      writer.EndObject();
      // Each receiver with a textual account id gets a copy of the notice. Other entries are
      // passed over and the request is still accepted.
      for (const rapidjson::Value& receiver : receivers.GetArray()) {
        if (receiver.IsObject() && receiver.HasMember("accountId") && receiver["accountId"].IsString())
          inboxes_[receiver["accountId"].GetString()].push_back(notice.GetString());
      }
      return gateway::Reply::Json(gateway::GatewayOk());
    });
    // Lists by account only; the tab, the cursor, the direction and the page size have no effect
    // here. An account without notices gets {"list":[]}, and two notices give
    // {"list":[{...},{...}]} in the order they were sent.
    gateway_->Route(kList, gateway::Check::kGateway, [this](const gateway::ReceivedRequest& request) {
      const std::string refusal = tokens_->Refusal(request);
      if (!refusal.empty())
        return gateway::Reply::Json(refusal);
      auto account = request.form.find("accountId");
      std::lock_guard<std::mutex> lock(mutex_);
      std::string list;
      if (account != request.form.end() && !account->second.empty()) {
        for (const std::string& notice : inboxes_[account->second[0]])
          list += (list.empty() ? "" : ",") + notice;
      }
      return gateway::Reply::Json(gateway::GatewayOk(R"({"list":[)" + list + "]}"));
    });
  }
  // A notice B's client posts to the gateway, to A, about message `mid` of the single chat. The bench signs
  // one account in on the gateway, so the post goes through the client's urgent-notice service.
  void SendAsB(const std::string& mid, const std::string& type, const std::string& body) {
    // Builds the notice field by field as a finished job would hold it, then posts its form
    // directly. The looking up of messages and profiles that the sending paths do is left out, so
    // `mid` may name a message that does not exist.
    CCreateZellTasks notice;
    notice.dc = ZZellCreator{std::to_string(kUserB), "Bob", "E2", "Unit B"};
    notice.drs.receiver_list.push_back({std::to_string(kUserA), "Alice", "E1", "Unit A", ""});
    notice.ds = ZZellSource{cid_, "", ""};
    // The message id travels inside the source's "extJson", where the listing page finds it again
    // as "msgId".
    notice.ds.AddMid("msgId", mid);
    notice.body = Sealed(cid_, body);
    notice.bodyType = type;
    notice.notifyType = "app";
    // The flag is shared because the reply may come after the wait below has given up. A reference
    // to a local variable would then be written to after this function has returned.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    biz::CKPWZellController::Instance().SendZellMessage(
        std::make_shared<std::map<std::string, std::vector<std::string>>>(notice.Form(false)),
        [answered](int, const std::string&) { *answered = true; }, nullptr);
    EXPECT_TRUE(biz_testing::WaitUntil([answered] { return answered->load(); })) << mid;
  }

  // The Base64 cipher `body` opened for conversation `cid`.
  static std::string Opened(const std::string& cid, const std::string& body) {
    // Failures come back as texts, such as "not Base64: ..." or "decrypt_text gave 5" for a result
    // of 5. The caller's comparison with the expected body then fails and shows the reason.
    std::string bytes;
    if (!base::Base64Decode(body, &bytes))
      return "not Base64: " + body;
    // The buffer points into `bytes` and does not copy it, so `bytes` has to stay unchanged and
    // alive until decrypt_text has returned.
    cs_buffer_ cipher{reinterpret_cast<crypto_byte*>(&bytes[0]), bytes.size()};
    cs_buffer_* plain = nullptr;
    const int result = decrypt_text(cid.c_str(), &cipher, &plain);
    std::string text = result == 0 && plain ? std::string(reinterpret_cast<const char*>(plain->p_buf), plain->p_size)
                                            : "decrypt_text gave " + std::to_string(result);
    crypto_buffer_free(plain);
    return text;
  }

  // Log lines from now until one holds `part`.
  std::vector<std::string> LogsUntil(const std::string& part) {
    // Taking the log empties it, so the lines of earlier polls are collected here and the search
    // runs over all of them. Lines taken by this wait are gone for a later Take and have to be
    // checked in the returned list.
    std::vector<std::string> lines;
    EXPECT_TRUE(biz_testing::WaitUntil([&] {
      for (const std::string& line : logs_->Take())
        lines.push_back(line);
      return HasLine(lines, part);
    })) << part;
    return lines;
  }
  // The notices the gateway accepted since the last take, once `count` are there and the file thread is idle.
  std::vector<gateway::Form> Sends(size_t count) {
    // Counts from the cursor without moving it, so the wait can look at the same requests again
    // and again. TakeForms at the end collects them and moves the cursor.
    EXPECT_TRUE(biz_testing::WaitUntil([&] {
      size_t seen = 0;
      const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
      for (size_t i = seen_requests_; i < requests.size(); ++i)
        seen += requests[i].path == kSend && requests[i].accepted;
      return seen >= count;
    })) << count;
    // Once `count` notices are in, the file thread is emptied, so a surplus send still queued
    // there can show up too. The result can therefore be longer than `count`, and callers check
    // its size to prove that nothing more was sent.
    EXPECT_TRUE(biz_testing::FlushFileThread());
    return TakeForms(kSend);
  }
  // A toast hook that records into `toasts`.
  void InstallNativeSender(std::shared_ptr<std::vector<std::string>> toasts) {
    // A toast is recorded as its text, a slash and its type, so "no such channel" of type 1 reads
    // "no such channel/1". The list is shared with the test, and the hook adds to it under
    // `mutex_`.
    SetZellToastHook([toasts, this](const std::string& message, int type) {
      std::lock_guard<std::mutex> lock(mutex_);
      toasts->push_back(message + "/" + std::to_string(type));
    });
  }
  // Returns a copy made under the lock, so that a toast arriving during a comparison cannot change
  // the list being compared.
  std::vector<std::string> Toasts(const std::shared_ptr<std::vector<std::string>>& toasts) {
    std::lock_guard<std::mutex> lock(mutex_);
    return *toasts;
  }

  // Both values change under one lock, so a request sees them as a pair. Leaving out `drop` sets
  // it back to false, so the next Serve also ends a spell of dropped connections.
  void Serve(const std::string& body, bool drop = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = body;
    drop_ = drop;
  }
  // The forms the urgent-notice endpoint at `path` accepted since the last take.
  std::vector<gateway::Form> TakeForms(const std::string& path) {
    std::vector<gateway::Form> forms;
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    for (size_t i = seen_requests_; i < requests.size(); ++i) {
      if (requests[i].path == path && requests[i].accepted)
        forms.push_back(requests[i].form);
    }
    // The cursor moves past everything received so far, whatever its path. Taking the send forms
    // also skips list requests that came in meanwhile, and a later TakeForms(kList) will not
    // return them. A test that needs two paths from the same stretch reads gateway_->requests()
    // itself.
    seen_requests_ = requests.size();
    return forms;
  }

  // These profiles, as the contact store and cache hold them from now on (whatever lookups stored before).
  void Plant(const std::list<biz::ContactManager::UserProfilePtr>& profiles) {
    // Cache and database both get the profiles, so a lookup finds the same person whichever of
    // them it asks. Waiting for the merge matters, because a call made right after could otherwise
    // still read the older record.
    biz::ContactManager::Instance().CacheUserProfiles({profiles.begin(), profiles.end()});
    auto stored = std::make_shared<std::atomic<bool>>(false);
    biz::ContactDBManager::Instance()->user_profile_db()->BulkMergeUser(
        profiles, [stored] { *stored = true; }, nullptr);
    ASSERT_TRUE(biz_testing::WaitUntil([stored] { return stored->load(); }));
  }

  // A message `sender` sends in `cid`, once A's engine has it.
  OVXMessage Sent(User& sender, const std::string& cid, const OVXMsgContent& content,
                  const OVXStringMap& local_extension = {}) {
    // Returns only when the message can be looked up from A's side, which is what the page's calls
    // do. Without that wait a detail or decrypt call could come before the message.
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid;
    record.content = content;
    record.local_extension = local_extension;
    Outcome<OVXMessage> sent;
    sender.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    EXPECT_EQ(sent.ok.size(), 1u);
    if (sent.ok.size() == 0)
      return OVXMessage();
    const OVXMessage msg = sent.ok.last();
    // The sender is recognised by address. When A itself sends, its engine already has the message
    // and there is no arrival to wait for.
    if (&sender != user_a_.get()) {
      EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == msg.mid; }));
    }
    return msg;
  }

  // A group of A and B, which B writes in.
  std::string Group() {
    // The title "notices" comes back later as the expected source name of notices about this
    // group. A failed creation gives an empty id.
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    param.uids.push_back(user_a_->id);
    param.title = "notices";
    Outcome<ostrel::yorb::OVXConversation> created;
    user_b_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // The detail of a message, both forms: the V1 dictionary as the page got it, the V2 text as sent.
  std::string Detail(CefRefPtr<CefBrowser> page, const std::string& cid, const std::string& mid) {
    // Returns the dictionary as JSON text, or null when the call failed and the answer has just
    // its error element. DetailV2 keeps the whole error answer instead.
    const Texts got =
        Call(page, "pzzell.getMessageDetail", Quoted(cid) + ", " + Quoted(mid), 1, "function(a) { return a[1]; }");
    return got.size() == 1 ? got[0] : "no answer";
  }
  std::string DetailV2(CefRefPtr<CefBrowser> page, const std::string& cid, const std::string& mid) {
    // Only the exact success shape, a null and one string, is reduced to that string. Anything
    // else is returned whole, and Unquote marks it, so a wrong number of elements or another type
    // does not go unnoticed.
    const Texts got =
        Call(page, "pzzell.getMessageDetailV2", Quoted(cid) + ", " + Quoted(mid), 1,
             "function(a) { return a.length == 2 && a[0] === null && typeof a[1] == 'string' ? a[1] : a; }");
    return got.size() == 1 ? Unquote(got[0]) : "no answer";
  }
  // jq's reading of the V2 text `text` under `filter`.
  std::string JqOfText(const std::string& text, const std::string& filter) {
    // The same file is overwritten by each call, so the result has to be taken from the returned
    // text and not from the file later. The filter keys_unsorted shows the members in the order
    // they were written.
    const std::string path = dir_ + "/text.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return obj_to_dict_testing::Jq(filter, path).output;
  }

  // The file a picture of `media_id` is fetched as: one a test made a picture of, or the fixture's own.
  std::string PictureOf(const std::string& media_id) {
    // A picture registered by MakePicture comes first, then the claiming one, then the small PNG.
    // The download hook and the test both call this, so the map is read under its own lock and the
    // bytes are returned as a copy.
    std::lock_guard<std::mutex> lock(pictures_mutex_);
    const auto made = pictures_.find(media_id);
    if (made != pictures_.end())
      return made->second;
    return media_id == kClaimingPicture ? picture_testing::JpegClaiming(20000, 20000).toStdString() : SmallPicture();
  }
  // Pictures of `media_id` are fetched as `bytes` from now on.
  void MakePicture(const std::string& media_id, const QByteArray& bytes) {
    // Register the bytes before sending a message that names `media_id`, since the file is written
    // from the bytes that are registered at the moment of the fetch.
    std::lock_guard<std::mutex> lock(pictures_mutex_);
    pictures_[media_id] = bytes.toStdString();
  }

  std::string cid_;
  // Serves nothing until ServeMedia starts it. Tests that need only the fixture's download hook
  // leave it alone.
  biz::im_test::LocalMediaServer media_;
  // Guards `pictures_` alone. It is separate from `mutex_`, so looking up a picture during a fetch
  // does not wait for a gateway reply.
  std::mutex pictures_mutex_;
  std::map<std::string, std::string> pictures_;
  int files_ = 0;
  // Guards the gateway's side of the fixture, namely `notices_`, `inboxes_`, `body_` and `drop_`,
  // and the recorded toasts as well. Serve, Toasts and the handlers take it themselves, so a test
  // must not hold it while calling them.
  std::mutex mutex_;
  int notices_ = 0;
  std::map<std::string, std::vector<std::string>> inboxes_;  // notices by receiver
  // Until Serve is called, the three endpoints accept requests and answer with a well-formed empty
  // list.
  std::string body_ = gateway::GatewayOk(R"({"list":[]})");
  bool drop_ = false;
  // Index of the first request in gateway_->requests() that no TakeForms has passed yet. That list
  // is not emptied, so this cursor is what separates one step of a test from the next.
  size_t seen_requests_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Dispatch and refusals.

TEST_F(PzzellFamilyTest, UnservedNamesAre306AndNamesOutsideTheTableAreCanceled) {
  // A name the family knows but does not serve is answered with a refusal, whatever its arguments.
  // A name it does not know is canceled. The two look different to the page and in the output, so
  // both are pinned down.
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  TakeOutput();
  for (const char* api : {"composeZellReceivers"}) {
    for (const char* arguments : {"", "'{\"target\":[]}'", "'a', 'b', 'c', 'd'"}) {
      EXPECT_EQ(Call(page, std::string("pzzell.") + api, arguments),
                Texts{RefusedAnswer(std::string("vonmir.pzzell.") + api)})
          << api << "(" << arguments << ")";
    }
  }
  EXPECT_NE(TakeOutput().find("[jsapi][error] browser:\"vonmir.pzzell.composeZellReceivers\" [falure] at OnQuery "
                              "\"return false;\"\n"),
            std::string::npos);
  // The cancel text carries a running request number, so the four forged calls are expected with 1
  // to 4. Another forged call put in between would shift the numbers after it.
  int request = 0;
  // The first two differ from served names only in capitals, which shows that names are matched
  // exactly. The empty name is stopped earlier than the others and has an output line of its own.
  for (const char* name : {"MarkZellAsRead", "getzelllist", "backNativeX", ""}) {
    EXPECT_EQ(Forge(page->GetMainFrame(), "pzzell", name), Texts{family_testing::Canceled(kForgedContext, ++request)})
        << name;
  }
  EXPECT_EQ(TakeOutput(),
            "[jsapi][error] browser:\"vonmir.pzzell.MarkZellAsRead\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.pzzell.getzelllist\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.pzzell.backNativeX\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.pzzell.\" [falure] api_name is empty() frome render \n");
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_TRUE(TakeForms(kList).empty());
}

TEST_F(PzzellFamilyTest, AnOutsidePageIsCanceledBeforeTheFamily) {
  const OVXMessage text = Sent(*user_b_, cid_, Text("private"));
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  TakeOutput();
  // The arguments are ones the list, detail and navigation calls would accept, with a real message
  // behind them. The cancellation therefore cannot come from an argument check, and no log line,
  // request or host event may appear.
  for (const auto& call :
       std::vector<std::pair<std::string, std::string>>{{"getZellList", "'unread', '0', 'down', '10'"},
                                                        {"markZellAsRead", "'z1'"},
                                                        {"getMessageDetail", Quoted(cid_) + ", " + Quoted(text.mid)},
                                                        {"getMessageDetailV2", Quoted(cid_) + ", " + Quoted(text.mid)},
                                                        {"gotoConversation", Quoted(cid_) + ", " + Quoted(text.mid)},
                                                        {"backNative", ""},
                                                        {"sendZellMessage", Quoted(R"({"target":[]})")},
                                                        {"decryptZellMessage", "'c', 'm', 'text', 'x'"}}) {
    EXPECT_EQ(Call(outside, "pzzell." + call.first, call.second), Texts{kCanceledAtPage}) << call.first;
  }
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  EXPECT_TRUE(TakeForms(kList).empty());
  EXPECT_TRUE(TakeForms(kMarkRead).empty());
  EXPECT_TRUE(host(outside)->events.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// The notice list and read state on the gateway.

TEST_F(PzzellFamilyTest, ListSendsTheCursorOnlyAfterTheFirstPageAndHandsTheBodyOver) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::string body = gateway::GatewayOk(R"({"list":[{"zellId":"z1"}]})");
  Serve(body);
  // The first page is marked by the cursor '0', and then "startCursor" is left out of the form
  // altogether. An empty cursor is not the same: it is sent, as an empty value. In the third case
  // the number 3 given as a direction goes out as an empty text.
  struct Case {
    std::string arguments;
    std::map<std::string, std::vector<std::string>> form;  // besides "access_token"
  } cases[] = {
      {"'unread', '0', 'down', '10'",
       {{"accountId", {"10001"}}, {"tab", {"unread"}}, {"direction", {"down"}}, {"pageSize", {"10"}}}},
      {"'all', '', 'up', '20'",
       {{"accountId", {"10001"}},
        {"tab", {"all"}},
        {"startCursor", {""}},
        {"direction", {"up"}},
        {"pageSize", {"20"}}}},
      // Numbers read as empty texts; nothing is checked.
      {"'read', 'c-77', 3, ''",
       {{"accountId", {"10001"}},
        {"tab", {"read"}},
        {"startCursor", {"c-77"}},
        {"direction", {""}},
        {"pageSize", {""}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, "pzzell.getZellList", c.arguments, 1, "function(a) { return [a[0], Object.keys(a[1])]; }"),
              Texts{R"([null,["currentUid","zellList"]])"})
        << c.arguments;
    const std::vector<gateway::Form> forms = TakeForms(kList);
    ASSERT_EQ(forms.size(), 1u) << c.arguments;
    // The token is checked by itself and then removed, so that the remaining form can be compared
    // as a whole. A field too many fails that comparison just like one that is absent.
    gateway::Form form = forms[0];
    ASSERT_EQ(form.count("access_token"), 1u);
    EXPECT_EQ(form["access_token"].size(), 1u);
    EXPECT_EQ(form["access_token"][0], tokens_->access_token());
    form.erase("access_token");
    EXPECT_EQ(form, c.form) << c.arguments;
  }
  // The reply is handed over as one string and not as an object, so the page has to parse
  // "zellList" itself. `currentUid` is a string as well.
  EXPECT_EQ(Call(page, "pzzell.getZellList", "'unread', '0', 'down', '10'", 1,
                 "function(a) { return [a[0], a[1].currentUid, a[1].zellList]; }"),
            Texts{"[null,\"10001\"," + Quote(body) + "]"});
  EXPECT_TRUE(HasLine(logs_->Take(),
                      "web api GetZellList arg:  accountId = 10001, tab = read, startCursor = c-77, "
                      "direction = , pageSize = "));
}

TEST_F(PzzellFamilyTest, MarkReadSendsTheOneIdAndAnswersWhateverTheServerSaid) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The first element stays null even when the body is a service error. The page has to look into
  // the body to learn whether the notice was marked.
  for (const std::string& body :
       {gateway::GatewayOk(R"({"result":true})"), gateway::ServiceError(500, "no such notice")}) {
    Serve(body);
    EXPECT_EQ(Call(page, "pzzell.markZellAsRead", "'z-42'"), Texts{"[null," + Quote(body) + "]"});
    const std::vector<gateway::Form> forms = TakeForms(kMarkRead);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].at("zellId"), std::vector<std::string>{"z-42"});
    EXPECT_EQ(forms[0].at("access_token"), std::vector<std::string>{tokens_->access_token()});
    // Two fields are the id and the token, so nothing else may travel with them; in particular no
    // account id does.
    EXPECT_EQ(forms[0].size(), 2u);
  }
}

TEST_F(PzzellFamilyTest, ListsTheyCannotTakeAndLostRepliesAnswerNothing) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    const char* api;
    const char* arguments;
  } cases[] = {
      {"markZellAsRead", ""},
      {"markZellAsRead", "''"},
      {"markZellAsRead", "7"},
      {"markZellAsRead", "'z1', 'z2'"},
      {"getZellList", "'a', '0', 'down'"},
      {"getZellList", "'a', '0', 'down', '10', 'x'"},
  };
  // Such calls are reported as handled in the output, yet the page hears nothing: no answer and no
  // error. Wrong counts, an empty id and a number as the id all end this way.
  for (const Case& c : cases) {
    TakeOutput();
    EXPECT_EQ(Pending(page, std::string("pzzell.") + c.api, c.arguments), Texts{}) << c.api << c.arguments;
    EXPECT_NE(TakeOutput().find("handled [sucessed]"), std::string::npos) << c.api << c.arguments;
  }
  EXPECT_FALSE(HasLine(logs_->Take(), "web api GetZellList"));
  // Answered calls after them: the gateway saw only these.
  EXPECT_EQ(Call(page, "pzzell.markZellAsRead", "'z9'").size(), 1u);
  EXPECT_EQ(Call(page, "pzzell.getZellList", "'unread', '0', 'down', '10'").size(), 1u);
  const std::vector<gateway::Form> marked = TakeForms(kMarkRead);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].at("zellId"), std::vector<std::string>{"z9"});
  // The requests are counted over the whole list because taking the mark-read forms has already
  // moved the cursor past the list request. Exactly one also proves that the refused calls above
  // did not reach the gateway.
  const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const gateway::ReceivedRequest& request) { return request.path == kList; }),
            1);

  // The gateway drops the connection: the request went out, the page hears nothing.
  Serve("", true);
  const std::pair<const char*, const char*> calls[] = {{"pzzell.getZellList", "'unread', '0', 'down', '10'"},
                                                       {"pzzell.markZellAsRead", "'z1'"}};
  for (const auto& call : calls) {
    // The count before the call lets the wait stop at this call's own request. Only after the
    // request is in does the quiet time begin, so an empty slot means a lost reply that was not
    // answered, not a call still on its way.
    const size_t before = gateway_->requests().size();
    std::string slot;
    ASSERT_EQ(StartCall(page->GetMainFrame(), call.first, call.second, std::string(), &slot), "0");
    QuietUntil([&] { return gateway_->requests().size() > before; });
    ASSERT_GT(gateway_->requests().size(), before) << call.first;
    Quiet(6);
    EXPECT_EQ(Script(page, slot), "[]") << call.first;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation.

TEST_F(PzzellFamilyTest, GotoConversationTellsTheHostAndNeverAnswersThePage) {
  const OVXMessage text = Sent(*user_b_, cid_, Text("about this"));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Pending(page, "pzzell.gotoConversation", Quoted(cid_) + ", " + Quoted(text.mid)), Texts{});
  // The host gets the message's creation time as a string, with the members in alphabetical order.
  // The chat is activated at a certain message, so both the conversation and the message id are
  // needed.
  EXPECT_EQ(host(page)->events,
            Texts{"active_conv {\"cid\":\"" + cid_ + "\",\"created_at\":\"" + std::to_string(text.created_at) +
                  "\",\"keyword\":\"\",\"mid\":\"" + text.mid + "\"}"});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api GotoConversation arg: cid=" + cid_ + ", msgId=" + text.mid));

  host(page)->events.clear();
  EXPECT_EQ(Pending(page, "pzzell.gotoConversation", Quoted(cid_) + ", 'no-such-mid'"), Texts{});
  // An unknown message opens no conversation; the host is asked to show a toast in its place. The
  // page gets no answer in this case either.
  EXPECT_EQ(host(page)->events,
            Texts{"show_toast {\"message\":" + Quote(LS("pc_im_zell_goconv_error")) + ",\"type\":1}"});
  EXPECT_TRUE(HasLine(logs_->Take(), "GetMessageById fail, error="));

  host(page)->events.clear();
  // Two kinds of bad calls are told apart. With two arguments of which one is empty, the page gets
  // a refusal; with a wrong number of arguments it gets nothing. The host hears of neither.
  struct Case {
    std::string arguments;
    Texts answers;
  } cases[] = {
      {Quoted(cid_) + ", ''", {RefusedAnswer("OnGotoConversation")}},
      {"'', " + Quoted(text.mid), {RefusedAnswer("OnGotoConversation")}},
      {Quoted(cid_), {}},
      {Quoted(cid_) + ", " + Quoted(text.mid) + ", 'x'", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pending(page, "pzzell.gotoConversation", c.arguments), c.answers) << c.arguments;
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_TRUE(HasLine(logs_->Take(), "OnGotoConversation, invalid arguments"));

  // A page whose host has gone is told nothing.
  hosts_.clear();
  EXPECT_EQ(Pending(page, "pzzell.gotoConversation", Quoted(cid_) + ", " + Quoted(text.mid)), Texts{});
}

TEST_F(PzzellFamilyTest, BackNativeTellsTheHostWithoutPayload) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  for (const char* arguments : {"", "'x', 2"})
    EXPECT_EQ(Pending(page, "pzzell.backNative", arguments), Texts{}) << arguments;
  // Two calls give two events, and the arguments of the second leave no trace, because the payload
  // is null both times.
  EXPECT_EQ(host(page)->events, (Texts{"back_native null", "back_native null"}));
}

// ---------------------------------------------------------------------------------------------------------------
// Message details.

// A notice's details fetch a picture that is not here yet before its decode is asked for: a media server that does
// not answer holds neither the picture lane, where another picture decodes meanwhile, nor the end of the decodes.
TEST_F(PzzellFamilyTest, AMissingPictureIsFetchedBeforeItsDecodeIsAsked) {
  TestGate server;
  // Tells the two fetches apart. While it is false, the fetch at the message's arrival reports
  // that nothing is there; once it is true, the fetch for the details enters the gate and waits.
  std::atomic<bool> held{false};
  std::atomic<bool> fetching{false};
  const std::string fetched = dir_ + "/fetched/";
  biz::IMMessageDownloads downloads;
  // Not here when it arrives; the details' fetch waits for the server.
  downloads.fetch_message_media = [&server, &held, &fetching, fetched](OVXMessage& msg) {
    if (msg.content.content_type != ostrel::yorb::CONTENT_TYPE_IMAGE || !held)
      return false;
    // Set before the wait, so the test knows that the fetch has really begun. Only from then on
    // does a free decode lane prove anything.
    fetching = true;
    server.Wait();
    msg.content.image_content.local_path = fetched + msg.mid + "@held";
    std::ofstream(msg.content.image_content.local_path, std::ios::binary) << SmallPicture();
    return true;
  };
  biz::SetIMMessageDownloads(downloads);
  const OVXMessage picture = Sent(*user_b_, cid_, Picture(40, 30, "@held"));
  held = true;
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::string slot;
  ASSERT_EQ(StartCall(page->GetMainFrame(), "pzzell.getMessageDetail", Quoted(cid_) + ", " + Quoted(picture.mid),
                      "function(a) { return a[1].msgInfo.localPath; }", &slot),
            "0");
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return fetching.load(); }, std::chrono::seconds(60)));

  const std::string other = fetched + "other.png";
  std::ofstream(other, std::ios::binary) << SmallPicture(20, 10);
  std::promise<bool> decoded;
  // This decode shares the background lane with the notice pictures. If the waiting fetch occupied
  // that lane, the promise would stay unset and the wait of 60 seconds below would run out.
  utility::StartPictureDecode(utility::DecodeLane::kBackground, [&decoded, other] {
    decoded.set_value(
        utility::DecodeStill(utility::DecodeLane::kBackground, QString::fromStdString(other), {20, 20}).decoded());
  });
  std::future<bool> done = decoded.get_future();
  ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(60))) << "the lane waited for the fetch";
  EXPECT_TRUE(done.get());
  const auto ending = std::chrono::steady_clock::now();
  // Ending the decodes has to finish while the fetch still hangs. The limit of ten seconds would
  // be missed if the fetch counted as a running decode.
  utility::EndPictureDecodes();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(10));
  // Still no answer, which shows that the gate was closed during both checks above. Without this
  // line they could have passed after the fetch was already over.
  EXPECT_EQ(AnswerCount(page, slot), 0u);

  // The hook refers to local variables of this test, so the gate has to open and the call has to
  // end before the test returns.
  server.Open();
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return AnswerCount(page, slot) >= 1; }, std::chrono::seconds(60)));
  EXPECT_EQ(Answers(page, slot), Texts{"\"" + Url(fetched + picture.mid + "@held") + "\""});
}

// A notice's details against a file server that never answers: the picture and the video are fetched on the
// downloads' threads, and every call of the user's IM engine is answered meanwhile, in both forms.
TEST_F(PzzellFamilyTest, AStalledFileServerHoldsNoCallOfTheIMEngine) {
  ServeMedia();
  // Uploads go through the working media server, so they all have to be done before the stalling
  // one is started further down.
  auto uploaded = [this](const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return Upload(dir_ + "/" + name);
  };
  const std::string picture_id = uploaded("stalled.png", SmallPicture());
  const std::string video_id = uploaded("stalled.mp4", "bytes of a video");
  const std::string cover_id = uploaded("stalled.jpg", SmallPicture());
  OVXMsgContent video = Video(1280, 720, 9);
  video.video_content.media_id = video_id;
  video.video_content.cover_media_id = cover_id;
  const OVXMessage picture = Sent(*user_b_, cid_, Picture(40, 30, picture_id));
  const OVXMessage film = Sent(*user_b_, cid_, video);
  const OVXMessage text = Sent(*user_b_, cid_, Text("asked meanwhile"));
  // The engine's own query finds no media here; the details' fetch is the media fetcher's own, from a file server
  // that takes the connection and stays silent.
  biz::IMMessageDownloads nothing_here;
  nothing_here.fetch_message_media = [](OVXMessage&) { return false; };
  biz::SetIMMessageDownloads(nothing_here);
  biz::im_test::StalledFileServer stalling;
  ASSERT_TRUE(stalling.Start(*gateway_, dir_));
  testing_net::StalledServer& stalled = stalling.server;

  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::string picture_slot, video_slot;
  ASSERT_EQ(StartCall(page->GetMainFrame(), "pzzell.getMessageDetail", Quoted(cid_) + ", " + Quoted(picture.mid),
                      "function(a) { return a[1].msgInfo.localPath; }", &picture_slot),
            "0");
  ASSERT_EQ(StartCall(page->GetMainFrame(), "pzzell.getMessageDetailV2", Quoted(cid_) + ", " + Quoted(film.mid),
                      "function(a) { return JSON.parse(a[1]).msg_info.video_path; }", &video_slot),
            "0");
  // Two connections taken, one for the picture and one for the video, mean that both calls have
  // got as far as the silent server. Asking the engine earlier would prove nothing.
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return stalled.Taken() >= 2; }, std::chrono::seconds(60)));

  // These lookups use the same engine as the two waiting calls. Had one of those fetched on the
  // engine's own thread, the first round would already not return.
  for (int round = 0; round < 3; ++round)
    ASSERT_EQ("asked meanwhile", biz::im_test::TextTheEngineAnswers(cid_, text.mid)) << "round " << round;
  // The server has said nothing yet: both details still wait for it.
  EXPECT_EQ(AnswerCount(page, picture_slot), 0u);
  EXPECT_EQ(AnswerCount(page, video_slot), 0u);

  // Gone, it leaves them without their media, and nothing in flight.
  stalled.Close();
  ASSERT_TRUE(cef_testing::RunUIUntil(
      [&] { return AnswerCount(page, picture_slot) >= 1 && AnswerCount(page, video_slot) >= 1; },
      std::chrono::seconds(120)));
  // Without a file the two kinds differ: the picture's address is an empty text, whereas the
  // video's is the bare prefix, the address form of an empty path.
  EXPECT_EQ(Answers(page, picture_slot), Texts{"\"\""});
  EXPECT_EQ(Answers(page, video_slot), Texts{"\"" + biz::URL_HTTP_LOC + "\""});
}

TEST_F(PzzellFamilyTest, DetailSummariesByContentKindInBothForms) {
  const OVXMessage text = Sent(*user_b_, cid_, Text("plain words"));
  const OVXMessage mention = Sent(*user_b_, cid_,
                                  Structured({TextElement("ask "), Mention(kUserA), TextElement(" and "),
                                              Mention(kUserB, "Bobby"), MentionOfAll()}));
  // The shown width is 320 and the height follows the claimed sides: 1000 x 500 gives 320 x 160,
  // and 3 x 2 gives 213 from 213.3. The height stays between 1 and 10000, so 100000 x 1 is raised
  // to 1 and 1 x 2147483647 is cut to 10000. A width of 0 cannot be scaled and falls back to 320 x
  // 240.
  const OVXMessage wide = Sent(*user_b_, cid_, Picture(1000, 500));
  const OVXMessage odd = Sent(*user_b_, cid_, Picture(3, 2));
  const OVXMessage unknown = Sent(*user_b_, cid_, Picture(0, 500));
  const OVXMessage tall = Sent(*user_b_, cid_, Picture(1, 2147483647));
  const OVXMessage flat = Sent(*user_b_, cid_, Picture(100000, 1));
  const OVXMessage claiming = Sent(*user_b_, cid_, Picture(20000, 20000, kClaimingPicture));
  const OVXMessage voice = Sent(*user_b_, cid_, Voice(12));
  const OVXMessage video = Sent(*user_b_, cid_, Video(1280, 720, 9));
  const OVXMessage file =
      Sent(*user_b_, cid_,
           Custom(biz::kMsgContentTypeFile, R"({"attachments":[{"extension":{"f_name":"a.pdf","f_size":"2048"}},)"
                                            R"({"extension":{"f_name":"b.pdf","f_size":"1"}}]})"));
  const OVXMessage safety = Sent(*user_b_, cid_,
                                 Custom(biz::kMsgContentTypeOnlineSafetyFile,
                                        R"({"attachments":[{"extension":{"fileName":"s.docx","fileSize":"77"}}]})"));
  const OVXMessage empty_file = Sent(*user_b_, cid_, Custom(biz::kMsgContentTypeFile, R"({"attachments":[]})"));
  const OVXMessage card = Sent(*user_b_, cid_, Custom(biz::kMsgContentTypeZellCard, "{}"));
  const std::string fetched = dir_ + "/fetched/";
  // The expected path is computed from the bytes and the size that bounds the preview, before the
  // page has asked for anything. The check of the image's size near the end then shows that the
  // file was really made there.
  const std::string claimed_preview =
      PreviewOf(PictureOf(kClaimingPicture), QSize(kNoticePictureWidth, kTallestNoticePicture));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // After the sends, whose arrival may have fetched profiles of their own.
  Plant({Profile(kUserA, "Alice", R"({"employeeCode":"E1"})", R"({"orgline_short":"Unit A"})")});

  // Each answers with the one target, A, as the member of the single chat who did not send it.
  const std::string targ = R"([{"accountId":"10001","accountName":"Alice","accountOrgId":"E1",)"
                           R"("accountOrgName":"Unit A"}])";
  // The forms differ in more than their key names. The dictionary lists its members alphabetically
  // and gives durations, video sides and file sizes as strings, so a voice has "12"; the text has
  // its own fixed order and gives them as numbers, 12. An absent file size is "" in the first and
  // 0 in the second.
  struct Case {
    std::string label;
    std::string mid;
    std::string info;     // "msgInfo" of the dictionary
    std::string info_v2;  // "msg_info" of the text, as written
  } cases[] = {
      {"text", text.mid, R"({"text":"plain words","type":1})", R"({"type":1,"text":"plain words"})"},
      {"mentions", mention.mid, R"({"text":"ask @Alice and @Bobby","type":1})",
       R"({"type":1,"text":"ask @Alice and @Bobby"})"},
      {"picture 1000 x 500", wide.mid,
       R"({"imageHeight":160,"imageWidth":320,"localPath":")" + Url(fetched + wide.mid + "@picture") + R"(","type":2})",
       R"({"type":2,"image_path":")" + Url(fetched + wide.mid + "@picture") +
           R"(","image_height":160,"image_width":320})"},
      {"picture 3 x 2", odd.mid,
       R"({"imageHeight":213,"imageWidth":320,"localPath":")" + Url(fetched + odd.mid + "@picture") + R"(","type":2})",
       R"({"type":2,"image_path":")" + Url(fetched + odd.mid + "@picture") +
           R"(","image_height":213,"image_width":320})"},
      // A peer's extreme sides, bounded before either form is written (unbounded, the first wrapped to -320).
      {"picture 1 x 2147483647", tall.mid,
       R"({"imageHeight":10000,"imageWidth":320,"localPath":")" + Url(fetched + tall.mid + "@picture") +
           R"(","type":2})",
       R"({"type":2,"image_path":")" + Url(fetched + tall.mid + "@picture") +
           R"(","image_height":10000,"image_width":320})"},
      {"picture 100000 x 1", flat.mid,
       R"({"imageHeight":1,"imageWidth":320,"localPath":")" + Url(fetched + flat.mid + "@picture") + R"(","type":2})",
       R"({"type":2,"image_path":")" + Url(fetched + flat.mid + "@picture") +
           R"(","image_height":1,"image_width":320})"},
      // A picture claiming more than the page shows reaches it as a preview of what it shows.
      {"picture claiming 20000 x 20000", claiming.mid,
       R"({"imageHeight":320,"imageWidth":320,"localPath":")" + Url(claimed_preview) + R"(","type":2})",
       R"({"type":2,"image_path":")" + Url(claimed_preview) + R"(","image_height":320,"image_width":320})"},
      {"picture of unknown width", unknown.mid,
       R"({"imageHeight":240,"imageWidth":320,"localPath":")" + Url(fetched + unknown.mid + "@picture") +
           R"(","type":2})",
       R"({"type":2,"image_path":")" + Url(fetched + unknown.mid + "@picture") +
           R"(","image_height":240,"image_width":320})"},
      // Not fetched: the voice as stored, here without a local file.
      {"voice", voice.mid, R"({"audioDuration":"12","localPath":")" + biz::URL_HTTP_LOC + R"(","type":3})",
       R"({"type":3,"audio_path":")" + biz::URL_HTTP_LOC + R"(","audio_duration":12})"},
      // The sides under each other's keys.
      {"video 1280 x 720", video.mid,
       R"({"localPath":")" + Url(fetched + video.mid + "@video") +
           R"(","type":202,"videoDuration":"9","videoHeight":"1280","videoWidth":"720"})",
       R"({"type":202,"video_path":")" + Url(fetched + video.mid + "@video") +
           R"(","video_height":1280,"video_width":720,"video_duration":9})"},
      {"file", file.mid, R"({"fileName":"a.pdf","fileSize":"2048","type":501})",
       R"({"type":501,"file_path":"","file_name":"a.pdf","file_size":2048})"},
      {"online safety file", safety.mid, R"({"fileName":"s.docx","fileSize":"77","type":501})",
       R"({"type":501,"file_path":"","file_name":"s.docx","file_size":77})"},
      {"file without attachments", empty_file.mid, R"({"fileName":"","fileSize":"","type":501})",
       R"({"type":501,"file_path":"","file_name":"","file_size":0})"},
      {"urgent-notice card", card.mid, R"({"type":1700})", R"({"type":1700})"},
  };
  // Whole texts are compared, so the order of the members is checked along with their values. The
  // target is the same in both forms; only its key differs, "msgTarg" or "msg_targ".
  for (const Case& c : cases) {
    EXPECT_EQ(Detail(page, cid_, c.mid), R"({"currentUid":"10001","msgInfo":)" + c.info + R"(,"msgTarg":)" + targ + "}")
        << c.label;
    EXPECT_EQ(DetailV2(page, cid_, c.mid), R"({"msg_info":)" + c.info_v2 + R"(,"msg_targ":)" + targ + "}") << c.label;
  }
  EXPECT_EQ(QImage(QString::fromStdString(claimed_preview)).size(), QSize(320, 320));
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api GetMessageDetail arg: cid=" + cid_ + ", mid=" + text.mid));
  EXPECT_TRUE(HasLine(logged, "web api GetMessageDetailV2 arg: cid=" + cid_ + ", msgId=" + text.mid));
  // The stored message keeps no fetched path.
  for (const OVXMessage& stored : davidi_testing::LocalMessages(user_a_->manager, cid_)) {
    if (stored.mid == wide.mid) {
      EXPECT_EQ(stored.content.image_content.local_path, "");
    }
  }
}

TEST_F(PzzellFamilyTest, ALocalAddressServesOnlyTheFilesHandedOut) {
  const OVXMessage wide = Sent(*user_b_, cid_, Picture(1000, 500));
  const OVXMessage video = Sent(*user_b_, cid_, Video(1280, 720, 9));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The path follows the naming of the fixture's hook: message id, then media id. The file exists
  // after the fetch, so its refusal below is due to its not having been handed out, not to its
  // absence.
  const std::string never = dir_ + "/fetched/" + video.mid + "@cover";
  std::string path;
  const Texts picture = Call(page, "pzzell.getMessageDetail", Quoted(cid_) + ", " + Quoted(wide.mid), 1,
                             "function(a) { return a[1].msgInfo.localPath; }");
  ASSERT_EQ(picture.size(), 1u);
  ASSERT_TRUE(biz::LocalFileOfUrl(Unquote(picture[0]), &path));
  EXPECT_EQ(ReadAll(path), SmallPicture());
  // jq prints the address as a JSON string literal, quotes included, so it has to be unquoted
  // before it can be resolved.
  const std::string movie = Unquote(JqOfText(DetailV2(page, cid_, video.mid), ".msg_info.video_path"));
  ASSERT_TRUE(biz::LocalFileOfUrl(movie, &path));
  EXPECT_EQ(ReadAll(path), "bytes of @video");
  // The cover was fetched too, but never shown: its address and made-up ones serve nothing.
  EXPECT_EQ(ReadAll(never), "bytes of @cover");
  // Four ways to miss: an existing file nobody handed out, a path outside the test's folder, the
  // prefix with nothing behind it, and a rest that is no Base64. In each case the output path has
  // to stay empty.
  for (const std::string& url : {Url(never), Url("/etc/passwd"), biz::URL_HTTP_LOC, biz::URL_HTTP_LOC + "!!"}) {
    path.clear();
    EXPECT_FALSE(biz::LocalFileOfUrl(url, &path)) << url;
    EXPECT_EQ(path, "");
  }
}

TEST_F(PzzellFamilyTest, TargetsAreTheOtherMemberOrTheMentionedUsers) {
  const std::string group = Group();
  ASSERT_FALSE(group.empty());
  const OVXMessage from_b = Sent(*user_b_, cid_, Text("to A"));
  const OVXMessage from_a = Sent(*user_a_, cid_, Text("to B"));
  const OVXMessage mentions =
      Sent(*user_b_, group, Structured({TextElement("see "), Mention(10077), Mention(kUserB), Mention(kUserA)}));
  const OVXMessage everybody = Sent(*user_b_, group, Structured({TextElement("all: "), Mention(10, "")}));
  const OVXMessage plain = Sent(*user_b_, group, Text("nobody"));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Bob's texts are valid JSON but hold neither "employeeCode" nor "orgline_short", so both of his
  // fields are expected as "undefined". The longer unit name is not used in its place.
  Plant({
      Profile(kUserA, "Alice", R"({"employeeCode":"E1"})", R"({"orgline_short":"Unit A"})"),
      Profile(kUserB, "Bob", R"({"visible":true})", R"({"orgline_long":"Unit B long"})"),
      Profile(10077, "Carol", R"({"employeeCode":"E77"})", R"({"orgline_short":"Unit C"})"),
  });
  const std::string alice = R"({"accountId":"10001","accountName":"Alice","accountOrgId":"E1",)"
                            R"("accountOrgName":"Unit A"})";
  const std::string bob = R"({"accountId":"10002","accountName":"Bob","accountOrgId":"undefined",)"
                          R"("accountOrgName":"undefined"})";
  const std::string carol = R"({"accountId":"10077","accountName":"Carol","accountOrgId":"E77",)"
                            R"("accountOrgName":"Unit C"})";
  struct Case {
    std::string label;
    std::string cid;
    std::string mid;
    std::string targets;  // "" for none
  } cases[] = {
      {"sender second", cid_, from_b.mid, "[" + alice + "]"},
      {"sender first", cid_, from_a.mid, "[" + bob + "]"},
      // Mentions in the order of their ids as texts.
      {"group mentions", group, mentions.mid, "[" + alice + "," + bob + "," + carol + "]"},
      {"group mentioning everybody", group, everybody.mid, ""},
      {"group without mentions", group, plain.mid, ""},
  };
  // In a single chat the target is whoever did not send the message. In a group only mentions
  // count, and the sender is a target too when mentioned. The mentions were written as 10077,
  // 10002, 10001 and come back as 10001, 10002, 10077.
  for (const Case& c : cases) {
    const std::string v1 = Detail(page, c.cid, c.mid);
    const std::string v2 = DetailV2(page, c.cid, c.mid);
    EXPECT_EQ(JqOfText(v1, ".msgTarg"), c.targets.empty() ? "null" : c.targets) << c.label;
    EXPECT_EQ(JqOfText(v2, ".msg_targ"), c.targets.empty() ? "null" : c.targets) << c.label;
    // jq reads an absent key as null, so the check of the keys is what proves that the member is
    // left out and not written as null.
    EXPECT_EQ(JqOfText(v1, "keys_unsorted"),
              c.targets.empty() ? R"(["currentUid","msgInfo"])" : R"(["currentUid","msgInfo","msgTarg"])")
        << c.label;
    EXPECT_EQ(JqOfText(v2, "keys_unsorted"), c.targets.empty() ? R"(["msg_info"])" : R"(["msg_info","msg_targ"])")
        << c.label;
  }
  // Someone nobody stored: the directory's card.
  AddPerson(10088, "Dora");
  // Nobody planted this person and the mention calls her "D". The answer "Dora" can therefore only
  // come from the directory's card, which shows that a mention's own nick does not become the
  // target's name.
  const OVXMessage dora = Sent(*user_b_, group, Structured({Mention(10088, "D")}));
  EXPECT_EQ(JqOfText(DetailV2(page, group, dora.mid), "[.msg_targ[] | .accountId, .accountName]"),
            R"(["10088","Dora"])");
}

TEST_F(PzzellFamilyTest, UnreadableProfileTextsEndTheRequestWithMinusOne) {
  const OVXMessage from_b = Sent(*user_b_, cid_, Text("to A"));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    std::string extension;
    std::string org;
    std::string answer;
  } cases[] = {
      {"", R"({"orgline_short":"U"})", R"([{"code":-1,"message":"Parse user employee code failed"}])"},
      {"not json", R"({"orgline_short":"U"})", R"([{"code":-1,"message":"Parse user employee code failed"}])"},
      {R"({"employeeCode":"E1"})", "", R"([{"code":-1,"message":"Parse user organization failed"}])"},
      {R"({"employeeCode":"E1"})", "{", R"([{"code":-1,"message":"Parse user organization failed"}])"},
  };
  // Planting the same uid again replaces the earlier texts in the cache and the database, so each
  // round sees its own pair. An empty text counts as unreadable, unlike "{}", which only yields
  // "undefined".
  for (const Case& c : cases) {
    Plant({Profile(kUserA, "Alice", c.extension, c.org)});
    for (const char* api : {"pzzell.getMessageDetail", "pzzell.getMessageDetailV2"})
      EXPECT_EQ(Call(page, api, Quoted(cid_) + ", " + Quoted(from_b.mid)), Texts{c.answer}) << c.extension << c.org;
  }
  EXPECT_TRUE(HasLine(logs_->Take(), "Parse user profile failed: not json"));
}

TEST_F(PzzellFamilyTest, DetailArgumentAndLookupFailures) {
  // A is the sender, so the target to look up is B. That is the card the directory is told to fail
  // further down.
  const OVXMessage from_a = Sent(*user_a_, cid_, Text("to B"));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  for (const char* api : {"pzzell.getMessageDetail", "pzzell.getMessageDetailV2"}) {
    // None, one or three arguments are answered with a refusal here. This differs from
    // gotoConversation, which leaves a wrong number of arguments without an answer.
    for (const std::string& arguments : {std::string(), Quoted(cid_), Quoted(cid_) + ", " + Quoted(from_a.mid) + ", 1"})
      EXPECT_EQ(Call(page, api, arguments), Texts{RefusedAnswer("GetMessageDetail")}) << api << arguments;
    // An unknown message: the engine's code and reason.
    EXPECT_EQ(Call(page, api, Quoted(cid_) + ", 'no-such-mid'", 1,
                   "function(a) { return [a.length, a[0].code !== 0, typeof a[0].message]; }"),
              Texts{R"([1,true,"string"])"})
        << api;
  }
  // The directory fails the lookup of B's card.
  biz::ContactManager::Instance().ClearCache();
  // The cache was emptied just before, because a card found there would answer the lookup without
  // asking the directory. The page then gets one error element with a code and a reason, as for an
  // unknown message.
  directory_->SetFailingListId(kUserB);
  for (const char* api : {"pzzell.getMessageDetail", "pzzell.getMessageDetailV2"}) {
    EXPECT_EQ(Call(page, api, Quoted(cid_) + ", " + Quoted(from_a.mid), 1,
                   "function(a) { return [a.length, a[0].code !== 0, typeof a[0].message]; }"),
              Texts{R"([1,true,"string"])"})
        << api;
  }
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api GetMessageDetail, arguments size error"));
  EXPECT_TRUE(HasLine(logged, "web api GetMessageById biz fail, err: "));
  EXPECT_TRUE(HasLine(logged, "GetMessageById fail, error="));
  EXPECT_TRUE(HasLine(logged, "web api GetUserProfileByIds biz fail, err: "));
  EXPECT_TRUE(HasLine(logged, "GetUserProfile fail, error="));
}

// ---------------------------------------------------------------------------------------------------------------
// Notice bodies and the native send.

TEST_F(PzzellFamilyTest, BodiesByContentKind) {
  Plant({Profile(10007, "Gina", "{}", "{}")});
  // These messages are built in memory and do not pass through an engine, so ids and local paths
  // stay empty. The composed bodies may depend only on the content and the display style.
  auto message = [](const OVXMsgContent& content, bool system = false) {
    OVXMessage msg;
    msg.content = content;
    if (system)
      msg.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
    return msg;
  };
  OVXMsgContent video = Video(1280, 720, 9);
  // Larger than 32 bits can hold, so a size narrowed on its way into the body would show up as
  // another number.
  video.video_content.file_size = 5000000000;
  OVXMsgContent geo;
  geo.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  // In a normal message the first mention takes the planted name "Gina", the second its own
  // "Bobby", and the mention of all adds nothing. In a system message the mentions are dropped and
  // only the texts remain, which leaves two spaces before "and".
  const std::vector<OVXMsgStructElement> elements = {TextElement("ask \"quoted\" "), Mention(10007),
                                                     TextElement(" and "), Mention(kUserB, "Bobby"), MentionOfAll()};
  struct Case {
    std::string label;
    OVXMessage message;
    std::string body;  // "-" when the kind has none
    std::string type;
  } cases[] = {
      {"text", message(Text("plain \"words\"\n")), R"({"text":"plain \"words\"\n"})", "text"},
      {"picture", message(Picture(1000, 500)), R"({"mediaId":"@picture","width":1000,"height":500})", "picture"},
      {"voice", message(Voice(12)), R"({"mediaId":"@voice","duration":12})", "voice"},
      {"video", message(video),
       R"({"coverMediaId":"@cover","mediaId":"@video","width":1280,"height":720,"duration":9,"fileSize":5000000000})",
       "video"},
      {"structured", message(Structured(elements)), R"({"text":"ask \"quoted\" @Gina and @Bobby"})", "text"},
      {"structured in a system message", message(Structured(elements), true), R"({"text":"ask \"quoted\"  and "})",
       "text"},
      {"file",
       message(Custom(biz::kMsgContentTypeFile,
                      R"({"attachments":[{"extension":{"f_mediaId":"@f","f_name":"a.pdf","f_size":"2048"}},)"
                      R"({"extension":{"f_mediaId":"@g","f_name":"b.pdf","f_size":"1"}}]})")),
       R"({"mediaId":"@f","fileName":"a.pdf","fileSize":2048})", "file"},
      {"file with an unreadable size",
       message(Custom(biz::kMsgContentTypeFile, R"({"attachments":[{"extension":{"f_size":"big"}}]})")),
       R"({"mediaId":"","fileName":"","fileSize":0})", "file"},
      {"file without attachments", message(Custom(biz::kMsgContentTypeFile, R"({"attachments":[]})")), "{}", "file"},
      {"file of no JSON", message(Custom(biz::kMsgContentTypeFile, "not json")), "{}", "file"},
      {"other custom kind", message(Custom(biz::kMsgContentTypeZellCard, "{}")), "-", "-"},
      {"location", message(geo), "-", "-"},
  };
  for (const Case& c : cases) {
    // The dash is a marker: a kind without a body must leave both outputs as they were, and an
    // output that was emptied would no longer read "-". A file without attachments is different,
    // since it has a body, "{}", and a type.
    std::string body = "-";
    std::string type = "-";
    ComposeMessageBody(c.message, body, type);
    EXPECT_EQ(body, c.body) << c.label;
    EXPECT_EQ(type, c.type) << c.label;
    body = type = "-";
    // The job's own composer has to agree with the free function in every case, including the
    // kinds it must leave alone.
    CCreateZellTasks::ComposeBody(c.message, body, type);
    EXPECT_EQ(body + "|" + type, c.body + "|" + c.type) << c.label;
  }
}

TEST_F(PzzellFamilyTest, RecordsAreCompactTextsInOrder) {
  // The quote in the nick and the backslash in the unit check the escaping. Both records are
  // written by hand-picked member order, which the form comparisons of the sending tests rely on.
  ZZellCreator creator{"1", "A \"nick\"", "E1", "Org\\1"};
  EXPECT_EQ(creator.ToJson(),
            R"({"accountId":"1","accountName":"A \"nick\"","accountOrgId":"E1","accountOrgName":"Org\\1"})");
  ZZellReceivers receivers;
  EXPECT_EQ(receivers.ToJson(), "[]");
  // The fifth member, "read" here, is not part of the text. Only the four account fields are sent.
  receivers.receiver_list.push_back({"2", "B", "E2", "O2", "read"});
  receivers.receiver_list.push_back({"3", "C", "", "", ""});
  EXPECT_EQ(receivers.ToJson(), R"([{"accountId":"2","accountName":"B","accountOrgId":"E2","accountOrgName":"O2"},)"
                                R"({"accountId":"3","accountName":"C","accountOrgId":"","accountOrgName":""}])");
  ZZellSource source{"1:2", "title", "old"};
  // Replaces the "old" text instead of adding to it. The id m"1 is escaped twice: once inside the
  // object, giving {"msgId":"m\"1"}, and again when that object becomes the string value of
  // "extJson".
  source.AddMid("msgId", "m\"1");
  EXPECT_EQ(source.ToJson(), R"({"sourceId":"1:2","sourceName":"title","extJson":"{\"msgId\":\"m\\\"1\"}"})");
}

TEST_F(PzzellFamilyTest, NativeSendComposesOneEncryptedNoticeAboutTheMessage) {
  StartCrypto();
  if (HasFatalFailure())
    return;
  auto toasts = std::make_shared<std::vector<std::string>>();
  InstallNativeSender(toasts);
  const OVXMessage single = Sent(*user_b_, cid_, Text("come at once"));
  const std::string group = Group();
  const OVXMessage grouped = Sent(*user_b_, group, Voice(7));
  Plant({Profile(kUserB, "Bob", R"({"employeeCode":"E2"})", R"({"orgline_short":"Unit B"})"),
         Profile(10003, "Carol", "{}", R"({"orgline_short":7})")});
  Serve(gateway::GatewayOk());
  // Taken from the signed-in user at run time, because the creator of a native notice is A and not
  // the author of the message it is about.
  const std::string creator = ZZellCreator{std::to_string(kUserA), biz::CurrentUser::GetNick(),
                                           biz::CurrentUser::GetEmployeeCode(), biz::CurrentUser::GetOrgLine()}
                                  .ToJson();
  // The source is named after the chat: a group by its title, "notices", and a single chat by A's
  // own nick. Carol's unit is the number 7 and her code is absent, and both end as "undefined"
  // without stopping the send. An empty list of receivers is sent as "[]".
  struct Case {
    std::string label;
    std::vector<int64_t> uids;
    std::string cid;
    std::string mid;
    std::string channel;
    std::string body;
    std::string body_type;
    std::string receivers;
    std::string source_name;
  } cases[] = {
      {"single chat, two receivers",
       {kUserB, 10003},
       cid_,
       single.mid,
       "app",
       R"({"text":"come at once"})",
       "text",
       R"([{"accountId":"10002","accountName":"Bob","accountOrgId":"E2","accountOrgName":"Unit B"},)"
       R"({"accountId":"10003","accountName":"Carol","accountOrgId":"undefined","accountOrgName":"undefined"}])",
       biz::CurrentUser::GetNick()},
      {"group, nobody",
       {},
       group,
       grouped.mid,
       "sms",
       R"({"mediaId":"@voice","duration":7})",
       "voice",
       "[]",
       "notices"},
  };
  for (const Case& c : cases) {
    PzzellHandler::MsgToZell(c.uids, c.cid, c.mid, c.channel);
    const std::vector<gateway::Form> forms = Sends(1);
    ASSERT_EQ(forms.size(), 1u) << c.label;
    gateway::Form form = forms[0];
    ASSERT_EQ(form.count("body"), 1u) << c.label;
    // The cipher is opened and compared as plain text, since the sealed bytes are not known in
    // advance. It is then taken out of the form, so that the rest can be compared exactly,
    // "textType" included.
    EXPECT_EQ(Opened(c.cid, form["body"].at(0)), c.body) << c.label;
    form.erase("body");
    const std::string source = ZZellSource{c.cid, c.source_name, R"({"msgId":")" + c.mid + R"("})"}.ToJson();
    EXPECT_EQ(form, (gateway::Form{{"access_token", {tokens_->access_token()}},
                                   {"bodyType", {c.body_type}},
                                   {"textType", {"ciphertext"}},
                                   {"notifyType", {c.channel}},
                                   {"creator", {creator}},
                                   {"receivers", {c.receivers}},
                                   {"source", {source}}}))
        << c.label;
  }
  // The reply is logged as it came.
  EXPECT_TRUE(HasLine(LogsUntil("[Zell] SendZellMessage: "), ", " + gateway::GatewayOk()));
  EXPECT_TRUE(Toasts(toasts).empty());
}

TEST_F(PzzellFamilyTest, NativeSendStopsQuietlyAtAFailedPart) {
  auto toasts = std::make_shared<std::vector<std::string>>();
  InstallNativeSender(toasts);
  const OVXMessage text = Sent(*user_b_, cid_, Text("words"));
  OVXMsgContent geo;
  geo.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  const OVXMessage place = Sent(*user_b_, cid_, geo);
  // B's empty extension is what makes the second case below fail: the employee code cannot be
  // parsed, so the job gives up although its message and its body are fine.
  Plant({Profile(kUserB, "Bob", "", "{}")});
  Serve(gateway::GatewayOk());
  // Without ciphers the body cannot be sealed.
  PzzellHandler::MsgToZell({}, cid_, text.mid, "app");
  EXPECT_TRUE(HasLine(LogsUntil("Encryption Failed: "), "Encryption Failed: -511"));
  StartCrypto();
  if (HasFatalFailure())
    return;
  struct Case {
    std::string label;
    std::vector<int64_t> uids;
    std::string mid;
    std::string log;
  } cases[] = {
      {"unknown message", {}, "no-such-mid", "GetMessageById fail, error="},
      {"profile of no JSON", {kUserB}, text.mid, "Parse user profile failed: "},
  };
  // Waiting for the log line of each failure makes sure that the job is over before the next one
  // starts. A send it might still make would otherwise be blamed on a later step.
  for (const Case& c : cases) {
    PzzellHandler::MsgToZell(c.uids, cid_, c.mid, "app");
    LogsUntil(c.log);
  }
  // A kind without a body sends nothing and logs nothing; a good notice after it is the only send.
  PzzellHandler::MsgToZell({}, cid_, place.mid, "app");
  PzzellHandler::MsgToZell({}, cid_, text.mid, "after");
  // The channel "after" marks the good notice. Exactly one form with that channel shows that none
  // of the earlier jobs sent anything, even late.
  const std::vector<gateway::Form> forms = Sends(1);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].at("notifyType"), std::vector<std::string>{"after"});
  EXPECT_TRUE(Toasts(toasts).empty());
}

TEST_F(PzzellFamilyTest, NativeSendShowsOnlyARefusalThatSaysSo) {
  StartCrypto();
  if (HasFatalFailure())
    return;
  auto toasts = std::make_shared<std::vector<std::string>>();
  InstallNativeSender(toasts);
  const OVXMessage text = Sent(*user_b_, cid_, Text("words"));
  // Only a "success" inside "content" that is the boolean false brings a toast. The string
  // "false", an absent value, a reply without "content" and a text that is no JSON stay silent.
  // Without a message the toast text is empty, so it is recorded as "/1".
  struct Case {
    std::string reply;
    std::vector<std::string> toasts;
  } cases[] = {
      {gateway::GatewayOk(), {}},
      {gateway::ServiceError(500, "no such channel"), {"no such channel/1"}},
      {R"({"success":true,"content":{"success":false}})", {"/1"}},
      {R"({"success":true,"content":{"success":"false","responseMessage":"x"}})", {}},
      {R"({"success":true,"content":{"responseMessage":"x"}})", {}},
      {R"({"success":false})", {}},
      {"not json", {}},
      {gateway::ServiceError(501, "last"), {"last/1"}},
  };
  for (const Case& c : cases) {
    Serve(c.reply);
    PzzellHandler::MsgToZell({}, cid_, text.mid, "app");
    EXPECT_EQ(Sends(1).size(), 1u) << c.reply;
    // A stray toast of an accepted send would show up with the next case's.
    LogsUntil("[Zell] SendZellMessage: ");
    // The wait ends as soon as enough toasts are there, and for no expected toast it ends at once.
    // The comparison after it is exact, so a surplus toast fails here or in the next case.
    EXPECT_TRUE(biz_testing::WaitUntil([&] { return Toasts(toasts).size() >= c.toasts.size(); })) << c.reply;
    EXPECT_EQ(Toasts(toasts), c.toasts) << c.reply;
    // Cleared under the lock, because the hook writes to the same list. Each case then starts with
    // an empty one.
    std::lock_guard<std::mutex> lock(mutex_);
    toasts->clear();
  }
}

// A notice is put together from three parts, and each part calls SendZellMessage when it is done.
// The third call is the one that sends. Calling too early, twice or not at all are the errors
// looked for, and a thousand runs give such a race a chance to appear.
TEST_F(PzzellFamilyTest, ThreePartsFinishingTogetherSendOnce) {
  Serve(gateway::GatewayOk());
  constexpr int kRuns = 1000;
  for (int run = 0; run < kRuns; ++run) {
    auto job = std::make_shared<CCreateZellTasks>();
    // The run number ends up in the form's source, which makes each notice recognisable on the
    // gateway.
    job->mid = std::to_string(run);
    job->ds.AddMid("msgId", job->mid);
    std::atomic<int> ready{0};
    std::vector<std::thread> parts;
    for (int part = 0; part < 3; ++part) {
      parts.emplace_back([job, &ready] {
        // A small barrier: each thread reports in and spins until all three are there, so that the
        // three calls below start as close together as possible. Started one after another, they
        // would hardly ever meet.
        ready.fetch_add(1);
        while (ready.load() < 3) {
        }
        CCreateZellTasks::SendZellMessage(job);
      });
    }
    // All threads have to be joined before the round ends, since they hold a reference to `ready`,
    // which goes away with it.
    for (std::thread& part : parts)
      part.join();
    EXPECT_EQ(job->status.load(), 3);
  }
  const std::vector<gateway::Form> forms = Sends(kRuns);
  ASSERT_EQ(forms.size(), static_cast<size_t>(kRuns));
  std::set<std::string> sources;
  for (const gateway::Form& form : forms)
    sources.insert(form.at("source").at(0));
  // The number of forms alone could hide one notice sent twice and another lost. A thousand
  // different sources among a thousand forms rule that out.
  EXPECT_EQ(sources.size(), static_cast<size_t>(kRuns));
}

// ---------------------------------------------------------------------------------------------------------------
// Sending a notice from the page.

// The request text as the page hands it over.
std::string Request(const std::string& cid, const std::string& mid, const std::string& notify_type,
                    const std::string& targets) {
  // The ids are put in without escaping, so they must not hold quotes or backslashes. `targets` is
  // inserted as raw JSON, which lets a test pass a malformed entry. The outer Quote turns the
  // whole object into one string argument for the script.
  return Quote(R"({"cid":")" + cid + R"(","mid":")" + mid + R"(","notifyType":")" + notify_type + R"(","target":)" +
               targets + "}");
}

TEST_F(PzzellFamilyTest, PageSendsANoticeToCompleteThenLookedUpReceivers) {
  StartCrypto();
  if (HasFatalFailure())
    return;
  const OVXMessage single = Sent(*user_b_, cid_, Text("see me"));
  const std::string group = Group();
  const OVXMessage grouped = Sent(*user_b_, group, Picture(40, 30));
  OVXMsgContent geo;
  geo.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  const OVXMessage place = Sent(*user_b_, cid_, geo);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Someone with the uid 12 is planted so that the target "12ab" would be found if its leading
  // digits were read as a number. The expected receivers do not have him, so such an id is
  // rejected as a whole.
  Plant({Profile(kUserB, "Bob", R"({"employeeCode":"E2"})", "{}"), Profile(12, "Twelve", "{}", "{}")});
  Serve(gateway::GatewayOk());
  // Entries with all four fields are taken as they are: Eve and Fay. The entry for 10002 has no
  // unit name, so it is looked up and becomes "Bob", not the name the page gave. Complete
  // receivers come first and looked-up ones after them, so Bob is last although he stood second.
  const std::string targets =
      R"([{"accountId":"10005","accountName":"Eve","accountOrgId":"E5","accountOrgName":"Unit \"E\""},)"
      R"({"accountId":"10002","accountName":"not this name","accountOrgId":"X"},)"
      R"({"accountId":"12ab","accountName":"x"},{"accountName":"no id"},{"accountId":7,"accountName":"n"},)"
      R"({"accountId":"10006","accountName":"Fay","accountOrgId":"F","accountOrgName":"U"}, 7])";
  const std::string receivers =
      R"([{"accountId":"10005","accountName":"Eve","accountOrgId":"E5","accountOrgName":"Unit \"E\""},)"
      R"({"accountId":"10006","accountName":"Fay","accountOrgId":"F","accountOrgName":"U"},)"
      R"({"accountId":"10002","accountName":"Bob","accountOrgId":"E2","accountOrgName":"undefined"}])";
  const std::string creator = ZZellCreator{std::to_string(kUserA), biz::CurrentUser::GetNick(),
                                           biz::CurrentUser::GetEmployeeCode(), biz::CurrentUser::GetOrgLine()}
                                  .ToJson();
  // "tel" is sent as "vms", but "TEL" passes unchanged, so the match depends on capitals. Two
  // things differ from the native send: a single chat has an empty source name, and a message kind
  // without a body is still sent, with an empty body and type.
  struct Case {
    std::string label;
    std::string cid;
    std::string mid;
    std::string notify_type;
    std::string sent_type;
    std::string body;  // opened
    std::string body_type;
    std::string source_name;
  } cases[] = {
      {"single chat, by telephone", cid_, single.mid, "tel", "vms", R"({"text":"see me"})", "text", ""},
      {"group, capitals pass", group, grouped.mid, "TEL", "TEL", R"({"mediaId":"@picture","width":40,"height":30})",
       "picture", "notices"},
      {"a kind without a body", cid_, place.mid, "app", "app", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string request = Request(c.cid, c.mid, c.notify_type, targets);
    // A send that is accepted leaves the page without any answer; the gateway's form is the only
    // sign of it.
    EXPECT_EQ(Pending(page, "pzzell.sendZellMessage", request), Texts{}) << c.label;
    const std::vector<gateway::Form> forms = Sends(1);
    ASSERT_EQ(forms.size(), 1u) << c.label;
    gateway::Form form = forms[0];
    ASSERT_EQ(form.count("body"), 1u) << c.label;
    // The location message has an empty body that was not sealed, so it is compared as it came.
    // The others are opened first.
    EXPECT_EQ(c.body.empty() ? form["body"].at(0) : Opened(c.cid, form["body"].at(0)), c.body) << c.label;
    form.erase("body");
    // The comparison covers the whole form, so it also shows that a notice from the page has no
    // "textType", which the native one does carry.
    EXPECT_EQ(form, (gateway::Form{
                        {"access_token", {tokens_->access_token()}},
                        {"bodyType", {c.body_type}},
                        {"notifyType", {c.sent_type}},
                        {"creator", {creator}},
                        {"receivers", {receivers}},
                        {"source", {ZZellSource{c.cid, c.source_name, R"({"msgId":")" + c.mid + R"("})"}.ToJson()}}}))
        << c.label;
    // "extJson" is a text holding the object.
    EXPECT_EQ(JqOfText(form["source"].at(0), ".extJson | fromjson | .msgId"), Quote(c.mid)) << c.label;
  }
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api SendZellMessage: {\"cid\":\"" + cid_ + "\""));
  // Nine lines over three sends of the same targets, so three per send.
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& line) {
                            return line.find("SendZellMessage, invalid receiver") != std::string::npos;
                          }),
            9);
  EXPECT_TRUE(host(page)->events.empty());
}

TEST_F(PzzellFamilyTest, PageSendRefusalsAndFailuresBeforeTheServer) {
  const OVXMessage text = Sent(*user_b_, cid_, Text("words"));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  Serve(gateway::GatewayOk());
  // A complete receiver, so no profile has to be looked up. A failure with it then comes from the
  // message or from the sealing.
  const std::string one = R"([{"accountId":"10005","accountName":"E","accountOrgId":"E","accountOrgName":"U"}])";
  // Without ciphers nothing can be sealed.
  EXPECT_EQ(Call(page, "pzzell.sendZellMessage", Request(cid_, text.mid, "app", one)),
            Texts{R"([{"code":-511,"message":"Encryption Failed"}])"});
  StartCrypto();
  if (HasFatalFailure())
    return;
  // Two people whose profiles fail at different places: Bob at the employee code, Carol at the
  // organisation. Both are reached only because the targets naming them are incomplete and have to
  // be looked up.
  Plant({Profile(kUserB, "Bob", "not json", "{}"), Profile(10003, "Carol", "{}", "")});
  struct Case {
    std::string label;
    std::string arguments;
    std::string answer;
  } cases[] = {
      {"a number", "7", RefusedAnswer("parse json string error")},
      {"no JSON", Quoted("{cid:"), RefusedAnswer("parse json string error")},
      {"target an object", Quoted(R"({"cid":"c","target":{}})"), RefusedAnswer("bad zell receivers")},
      {"no target", Quoted(R"({"cid":"c"})"), RefusedAnswer("bad zell receivers")},
      {"JSON that is no object", Quoted("[1]"), RefusedAnswer("bad zell receivers")},
      {"empty target", Request(cid_, text.mid, "app", "[]"), RefusedAnswer("bad zell receivers")},
      {"only invalid receivers", Request(cid_, text.mid, "app", R"([{"accountId":"12ab","accountName":"x"}])"),
       RefusedAnswer("bad zell receivers")},
      {"ids nobody has", Request(cid_, text.mid, "app", R"([{"accountId":"987654","accountName":"x"}])"),
       RefusedAnswer("bad zell receivers")},
      {"employee code of no JSON", Request(cid_, text.mid, "app", R"([{"accountId":"10002","accountName":"x"}])"),
       R"([{"code":-1,"message":"Parse user employee code failed"}])"},
      {"organisation of no JSON", Request(cid_, text.mid, "app", R"([{"accountId":"10003","accountName":"x"}])"),
       R"([{"code":-1,"message":"Parse user organization failed"}])"},
  };
  for (const Case& c : cases) {
    const Texts got = Call(page, "pzzell.sendZellMessage", c.arguments);
    ASSERT_EQ(got.size(), 1u) << c.label;
    EXPECT_EQ(got[0], c.answer) << c.label;
  }
  // The exact code and text come from the engine, so the script checks only that there is a single
  // error element with a code and a reason.
  const Texts unknown = Call(page, "pzzell.sendZellMessage", Request(cid_, "no-such-mid", "app", one), 1,
                             "function(a) { return a.length == 1 && a[0].code != 0 && a[0].message != ''; }");
  EXPECT_EQ(unknown, Texts{"true"});
  for (const char* arguments : {"", "'{}', '{}'"})
    EXPECT_EQ(Pending(page, "pzzell.sendZellMessage", arguments), Texts{}) << arguments;
  const std::vector<std::string> logged = logs_->Take();
  for (const char* line :
       {"web api SendZellMessage, arguments format error", "SendZellMessage, invalid arguments",
        "SendZellMessage, can't compose valid zell receivers, please check the parameters", "Encryption Failed: -511",
        "Parse user profile failed: not json", "GetMessageById fail, error="}) {
    EXPECT_TRUE(HasLine(logged, line)) << line;
  }
  // Gives a late send time to arrive before the check that none did. An immediate look could miss
  // one.
  Quiet(2);
  EXPECT_TRUE(TakeForms(kSend).empty());
  EXPECT_TRUE(host(page)->events.empty());
}

TEST_F(PzzellFamilyTest, PageSendShowsARefusedOrUnreadableReplyInTheHost) {
  StartCrypto();
  if (HasFatalFailure())
    return;
  const OVXMessage text = Sent(*user_b_, cid_, Text("words"));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::string one = R"([{"accountId":"10005","accountName":"E","accountOrgId":"E","accountOrgName":"U"}])";
  const std::string bad = R"(show_view_toast {"text":)" + Quote(LS("pc_network_bad_response")) + R"(,"type":1})";
  // The page's send judges replies more strictly than the native one. "success" has to be the
  // boolean true both outside and inside "content". Without the inner value the server's message
  // is shown; without a usable outer value or "content" the general text for a bad response is
  // shown. All of it goes to the host, not to the page.
  struct Case {
    std::string reply;
    std::vector<std::string> events;
  } cases[] = {
      {gateway::GatewayOk(), {}},
      {gateway::ServiceError(500, "channel closed"), {R"(show_view_toast {"text":"channel closed","type":1})"}},
      {R"({"success":true,"content":{"responseCode":0,"responseMessage":"no verdict"}})",
       {R"(show_view_toast {"text":"no verdict","type":1})"}},
      {R"({"success":true})", {bad}},
      {R"({"content":{"success":true,"responseCode":0}})", {bad}},
      {R"({"success":"true","content":{"success":true,"responseCode":0}})", {bad}},
      {"not json", {bad}},
  };
  for (const Case& c : cases) {
    Serve(c.reply);
    EXPECT_EQ(Pending(page, "pzzell.sendZellMessage", Request(cid_, text.mid, "app", one)), Texts{}) << c.reply;
    EXPECT_EQ(Sends(1).size(), 1u) << c.reply;
    // A stray toast of an accepted send would show up with the next case's.
    EXPECT_TRUE(biz_testing::WaitUntil([&] {
      Quiet(1);
      return host(page)->events.size() >= c.events.size();
    })) << c.reply;
    // Compared exactly and then cleared, so each reply is judged only by the events it caused.
    EXPECT_EQ(host(page)->events, c.events) << c.reply;
    host(page)->events.clear();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Decrypting a notice for the page.

TEST_F(PzzellFamilyTest, DecryptAnswersFromTheStoredMessageFirst) {
  Plant({Profile(10007, "Gina", "{}", "{}")});
  const OVXMessage text = Sent(*user_b_, cid_, Text("stored words"));
  const OVXMessage mention = Sent(*user_b_, cid_, Structured({TextElement("ask "), Mention(10007)}));
  const OVXMessage file =
      Sent(*user_b_, cid_,
           Custom(biz::kMsgContentTypeFile,
                  R"({"attachments":[{"extension":{"f_mediaId":"@f","f_name":"a.pdf","f_size":"2048"}}]})"));
  const OVXMessage safety =
      Sent(*user_b_, cid_,
           Custom(biz::kMsgContentTypeOnlineSafetyFile,
                  R"({"attachments":[{"extension":{"spaceId":"sp-1","fileName":"s.docx","fileSize":"77"}}]})"));
  // "{}" is JSON but has no attachments, and the answer is still a file, with an empty object as
  // its body. The page has to cope with a file notice that has no name or media.
  const OVXMessage empty_file = Sent(*user_b_, cid_, Custom(biz::kMsgContentTypeFile, "{}"));
  OVXMsgContent geo;
  geo.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  const OVXMessage place = Sent(*user_b_, cid_, geo);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // For an online safety file the media id comes from "spaceId", and name and size from "fileName"
  // and "fileSize"; an ordinary file uses the "f_" keys. A location has neither body nor type, and
  // the call still succeeds with two empty texts.
  struct Case {
    std::string label;
    std::string mid;
    std::string answer;
  } cases[] = {
      {"text", text.mid, R"([null,{"msgBody":"{\"text\":\"stored words\"}","msgType":"text"}])"},
      {"structured", mention.mid, R"([null,{"msgBody":"{\"text\":\"ask @Gina\"}","msgType":"text"}])"},
      {"file", file.mid,
       R"([null,{"msgBody":"{\"mediaId\":\"@f\",\"fileName\":\"a.pdf\",\"fileSize\":2048}","msgType":"file"}])"},
      {"online safety file", safety.mid,
       R"([null,{"msgBody":"{\"mediaId\":\"sp-1\",\"fileName\":\"s.docx\",\"fileSize\":77}","msgType":"file"}])"},
      {"file without attachments", empty_file.mid, R"([null,{"msgBody":"{}","msgType":"file"}])"},
      {"location", place.mid, R"([null,{"msgBody":"","msgType":""}])"},
  };
  // The type 'voice' and the body '!!' fit none of these messages on purpose. An answer built from
  // the page's arguments would show one of them.
  for (const Case& c : cases) {
    // The page's own body is not read when the message is stored.
    EXPECT_EQ(Call(page, "pzzell.decryptZellMessage", Quoted(cid_) + ", " + Quoted(c.mid) + ", 'voice', '!!'"),
              Texts{c.answer})
        << c.label;
  }
  EXPECT_TRUE(HasLine(logs_->Take(), "web api DecryptZellMessage arg: cid=" + cid_ + ", msgId=" + text.mid));
}

TEST_F(PzzellFamilyTest, DecryptAnswersStoredMediaWithTheirLocalAddressesAndCardsWithTheirText) {
  // The size needs more than 32 bits, so the case for the video also checks that it reaches the
  // page uncut.
  OVXMsgContent clip = Video(1280, 720, 9);
  clip.video_content.file_size = 5000000000;
  const OVXMessage picture = Sent(*user_b_, cid_, Picture(1000, 500));
  const OVXMessage voice = Sent(*user_b_, cid_, Voice(12));
  const OVXMessage video = Sent(*user_b_, cid_, clip);
  // A card holds its notice as a JSON text in "bizContent" of an attachment. Only the first
  // attachment is read, so "second" must not appear.
  const OVXMessage card = Sent(*user_b_, cid_,
                               Custom(biz::kMsgContentTypeZellCard,
                                      R"({"attachments":[{"extension":{"bizContent":"{\"text\":\"card words\"}"}},)"
                                      R"({"extension":{"bizContent":"{\"text\":\"second\"}"}}]})"));
  const OVXMessage empty_card = Sent(*user_b_, cid_, Custom(biz::kMsgContentTypeZellCard, R"({"attachments":[]})"));
  const OVXMessage odd_card = Sent(*user_b_, cid_, Custom(biz::kMsgContentTypeZellCard, "not json"));
  const std::string fetched = dir_ + "/fetched/";
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The sides are those of the message, 1000 x 500, not the scaled 320 x 160 that the details
  // give. A card without attachments and one that is no JSON both give an empty text, so the page
  // always has a "text" member to show for a card.
  struct Case {
    std::string label;
    std::string mid;
    std::string type;
    std::string body;
    std::vector<std::string> shown;  // local files the page may now read
  } cases[] = {
      {"picture",
       picture.mid,
       "picture",
       R"({"localPath":")" + Url(fetched + picture.mid + "@picture") + R"(","width":1000,"height":500})",
       {fetched + picture.mid + "@picture"}},
      // Nothing fetched: no address at all, not the bare prefix.
      {"voice without a file", voice.mid, "voice", R"({"localPath":"","duration":12})", {}},
      {"video",
       video.mid,
       "video",
       R"({"coverLocalPath":")" + Url(fetched + video.mid + "@cover") + R"(","localPath":")" +
           Url(fetched + video.mid + "@video") + R"(","width":1280,"height":720,"duration":9,"fileSize":5000000000})",
       {fetched + video.mid + "@cover", fetched + video.mid + "@video"}},
      {"urgent-notice card", card.mid, "text", R"({"text":"card words"})", {}},
      {"card without attachments", empty_card.mid, "text", R"({"text":""})", {}},
      {"card of no JSON", odd_card.mid, "text", R"({"text":""})", {}},
  };
  for (const Case& c : cases) {
    // The page's own type word and body are not read when the message is stored.
    EXPECT_EQ(Decrypt(page, c.mid, "text", "!!"), c.type + "|" + c.body) << c.label;
    for (const std::string& file : c.shown) {
      std::string served;
      EXPECT_TRUE(biz::LocalFileOfUrl(Url(file), &served)) << c.label << " " << file;
      // The file name ends in the media id, so the part from the last '@' on tells which bytes to
      // expect: a path ending in "@cover" has to hold "bytes of @cover".
      const std::string media_id = file.substr(file.rfind('@'));
      EXPECT_EQ(ReadAll(served), media_id == "@picture" ? SmallPicture() : "bytes of " + media_id) << c.label;
    }
  }
}

TEST_F(PzzellFamilyTest, DecryptOpensTheNoticeBodyWhenTheMessageIsGone) {
  StartCrypto();
  if (HasFatalFailure())
    return;
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::string sealed;
  ASSERT_EQ(CCreateZellTasks::Seal(cid_, R"({"text":"from B"})", &sealed), 0);
  std::string voice;
  ASSERT_EQ(CCreateZellTasks::Seal(cid_, R"({"mediaId":"","duration":12})", &voice), 0);
  // Base64 of an unsealed text. For a text notice this is not an error: the body goes to the page
  // as it came, still in Base64. The same body under the type "picture" fails with -1.
  const std::string plain = base::Base64Encode(R"({"text":"plain"})");
  // The number 12345 as a message id shows that such an argument is accepted and read as text,
  // since it names no stored message and the sealed body is opened. The voice has an empty media
  // id, so there is nothing to fetch and its path stays empty while the duration is kept.
  struct Case {
    std::string label;
    std::string arguments;  // after the cid
    std::string answer;
  } cases[] = {
      {"sealed text", "'gone', 'text', '" + sealed + "'",
       R"([null,{"msgBody":"{\"text\":\"from B\"}","msgType":"text"}])"},
      {"a number as message id", "12345, 'text', '" + sealed + "'",
       R"([null,{"msgBody":"{\"text\":\"from B\"}","msgType":"text"}])"},
      {"text sent without encryption", "'gone', 'text', '" + plain + "'",
       R"([null,{"msgBody":")" + plain + R"(","msgType":"text"}])"},
      {"voice without media", "'gone', 'voice', '" + voice + "'",
       R"([null,{"msgBody":"{\"localPath\":\"\",\"duration\":12}","msgType":"voice"}])"},
      {"picture that does not open", "'gone', 'picture', '" + plain + "'",
       R"([{"code":-1,"message":"Decrypt Message Failed."}])"},
      // Nothing to decrypt is an empty notice.
      {"no Base64", "'gone', 'text', '!!'", R"([null,{"msgBody":"","msgType":"text"}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(page, "pzzell.decryptZellMessage", Quoted(cid_) + ", " + c.arguments), Texts{c.answer}) << c.label;
  }
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api DecryptZellMessage arg: cid=" + cid_ + ", msgId=12345"));
  EXPECT_TRUE(HasLine(logged, "GetMessageById fail, error="));
  // Three or five arguments, or none, leave the page without an answer, whereas a body that cannot
  // be opened is answered with an error.
  for (const char* arguments : {"'a', 'b', 'text'", "'a', 'b', 'text', 'x', 'y'", ""})
    EXPECT_EQ(Pending(page, "pzzell.decryptZellMessage", arguments), Texts{}) << arguments;
}

// A's ciphers and media from the local gateway, as for notices with pictures and voices.
class PzzellMediaTest : public PzzellFamilyTest {
 protected:
  // An assertion that fails in one of these steps ends only that step, so each is followed by a
  // check before the next builds on it. Uploading sealed media needs both the ciphers and the
  // media server.
  void SetUp() override {
    PzzellFamilyTest::SetUp();
    if (HasFatalFailure())
      return;
    StartCrypto();
    if (HasFatalFailure())
      return;
    ServeMedia();
  }
};

// Every received picture reaches the notice pages through the picture reader, in the message's details (both
// forms) and in its decryption, from the stored message or from the notice's own media: whole when small, as a preview
// of the page's width when larger, not at all when the reader cannot size it or refuses it; each within the bounds of
// memory and UI stall.
TEST_F(PzzellMediaTest, EveryReceivedPictureReachesTheNoticePagesBoundedOrNotAtAll) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  Plant({Profile(kUserA, "Alice", R"({"employeeCode":"E1"})", R"({"orgline_short":"Unit A"})")});
  const QSize shown(kNoticePictureWidth, kTallestNoticePicture);
  int made = 0;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    // A fresh id for each picture keeps the registered bytes apart, so no round is served the
    // picture of an earlier one.
    const std::string media_id = "@received-" + std::to_string(++made);
    MakePicture(media_id, picture.bytes);
    const OVXMessage message = Sent(*user_b_, cid_, Picture(1000, 500, media_id));
    std::string cwk;
    // The same bytes once more, this time sealed and uploaded under a wrapped key. The last road
    // uses them to reach the picture from the notice alone, without a stored message.
    const std::string uploaded = UploadSealed(cid_, picture.bytes.toStdString(), &cwk);
    const std::string notice = Sealed(cid_, R"({"mediaId":")" + uploaded + R"(","cwk":")" + cwk + R"("})");
    // Four ways to the same picture: both forms of the details, decryption of the stored message,
    // and decryption of the notice after the message is gone. The script of each returns just the
    // address the page would load.
    const struct Road {
      const char* api;
      std::string arguments;
      const char* view;  // the address the page was given
    } roads[] = {
        {"pzzell.getMessageDetail", Quoted(cid_) + ", " + Quoted(message.mid),
         "function(a) { return a[1].msgInfo.localPath; }"},
        {"pzzell.getMessageDetailV2", Quoted(cid_) + ", " + Quoted(message.mid),
         "function(a) { return JSON.parse(a[1]).msg_info.image_path; }"},
        {"pzzell.decryptZellMessage", Quoted(cid_) + ", " + Quoted(message.mid) + ", 'picture', '!!'",
         "function(a) { return JSON.parse(a[1].msgBody).localPath; }"},
        {"pzzell.decryptZellMessage", Quoted(cid_) + ", 'gone', 'picture', " + Quoted(notice),
         "function(a) { return JSON.parse(a[1].msgBody).localPath; }"},
    };
    for (const Road& road : roads) {
      SCOPED_TRACE(road.api + (" " + road.arguments.substr(0, 40)));
      const Metered got = MeteredCall(page, road.api, road.arguments, road.view);
      // The expectation comes from the picture's own description, so one check covers pictures
      // shown whole, shown as a preview and withheld. An empty address is a valid result for the
      // last kind.
      page_picture_testing::ExpectOnPage(picture, Unquote(got.answer), shown);
      EXPECT_LT(got.growth_mb, picture_testing::kMostGrowthMb);
      EXPECT_LT(got.stall_ms, picture_testing::kLongestStallMs);
    }
  }
}

// A picture slow to decode (its decoder holds it), in a message's details or its decryption, holds back none of the
// engine's other answers: the next lookup, of a text, is answered while the picture is still being made small.
TEST_F(PzzellMediaTest, ASlowPictureHoldsBackTheNextLookup) {
  picture_testing::StallingDecoders stalls;
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  Plant({Profile(kUserA, "Alice", R"({"employeeCode":"E1"})", R"({"orgline_short":"Unit A"})")});
  const OVXMessage text = Sent(*user_b_, cid_, Text("next words"));
  // The question asked in the meantime takes the same API as two of the slow calls. It wants only
  // a stored text, so nothing but the engine's availability can delay it.
  const std::string next = Quoted(cid_) + ", " + Quoted(text.mid) + ", 'text', '!!'";
  // Each road a picture of its own, so that none finds the preview another made: previews are kept by content. Past
  // 4 megapixels, each is made small for the page.
  std::vector<QByteArray> pictures;
  // The widths 2100, 2101 and 2102 make three different files. At a height of 2000 the smallest
  // already has 4,200,000 pixels, so each is past the limit and needs the decoder that is going to
  // be held.
  for (int made = 0; made < 3; ++made)
    pictures.push_back(picture_testing::PngOfZeros(2100 + made, 2000, 8, picture_testing::PngColour::kGrey));
  // The bytes are registered before the message is sent, because the arrival of the message may
  // already fetch its picture.
  auto stored = [&](int made) {
    const std::string media_id = "@slow-" + std::to_string(made);
    MakePicture(media_id, pictures[made]);
    return Sent(*user_b_, cid_, Picture(2100 + made, 2000, media_id)).mid;
  };
  std::string cwk;
  const std::string uploaded = UploadSealed(cid_, pictures[2].toStdString(), &cwk);
  const struct Road {
    const char* api;
    std::string arguments;
    const char* view;  // the address the page was given
    QByteArray picture;
  } roads[] = {
      {"pzzell.getMessageDetail", Quoted(cid_) + ", " + Quoted(stored(0)),
       "function(a) { return a[1].msgInfo.localPath; }", pictures[0]},
      {"pzzell.decryptZellMessage", Quoted(cid_) + ", " + Quoted(stored(1)) + ", 'picture', '!!'",
       "function(a) { return JSON.parse(a[1].msgBody).localPath; }", pictures[1]},
      {"pzzell.decryptZellMessage",
       Quoted(cid_) + ", 'gone', 'picture', " +
           Quoted(Sealed(cid_, R"({"mediaId":")" + uploaded + R"(","cwk":")" + cwk + R"("})")),
       "function(a) { return JSON.parse(a[1].msgBody).localPath; }", pictures[2]},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.api + (" " + road.arguments.substr(0, 40)));
    // Has to come before the call. A decoder that had already started would not be held, and the
    // wait for it below would run out.
    stalls.Stall(road.picture);
    std::string slot;
    ASSERT_EQ(StartCall(page->GetMainFrame(), road.api, road.arguments, road.view, &slot), "0");
    // Waits until the decoder really has the picture. From here on the first call cannot finish
    // before Release.
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return stalls.Held(road.picture) >= 1; }, std::chrono::seconds(120)));
    EXPECT_EQ(Call(page, "pzzell.decryptZellMessage", next, 1, "function(a) { return a[1].msgBody; }"),
              Texts{R"("{\"text\":\"next words\"}")"});
    // Shows that the text was answered during the stall and not after it.
    EXPECT_EQ(AnswerCount(page, slot), 0u) << "the text waited for the picture";
    stalls.Release(road.picture);
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return AnswerCount(page, slot) >= 1; }, std::chrono::seconds(120)));
    const Texts answers = Answers(page, slot);
    ASSERT_EQ(answers.size(), 1u);
    std::string path;
    ASSERT_TRUE(biz::LocalFileOfUrl(Unquote(answers[0]), &path)) << answers[0];
    // The reader takes the size from the file's header, so the large original would be noticed
    // without being decoded.
    const QSize preview = QImageReader(QString::fromStdString(path)).size();
    EXPECT_EQ(preview.width(), kNoticePictureWidth) << path;
  }
}

TEST_F(PzzellMediaTest, DecryptOpensANoticesMediaBesideItsDownload) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::string picture_key, voice_key;
  // The two ways of sealing lead to different answers. Media behind the container header are given
  // as the plain path of the opened file; media under a wrapped key are given as a local address
  // that the page can load.
  const std::string framed_picture = UploadSealed(cid_, SmallPicture(40, 30), nullptr);
  const std::string keyed_picture = UploadSealed(cid_, SmallPicture(41, 31), &picture_key);
  const std::string framed_voice = UploadSealed(cid_, "voice from B", nullptr);
  const std::string keyed_voice = UploadSealed(cid_, "keyed voice from B", &voice_key);
  // The notices carry their members in varying order, and in one of them the key comes first, yet
  // the answer has a fixed order with "localPath" in front. The wrapped key does not appear in it.
  // A duration above 32 bits has to survive as well.
  struct Case {
    std::string label;
    std::string type;
    std::string notice;  // before sealing
    std::string media_id;
    bool url;             // "localPath" as a local address rather than the plain path
    std::string members;  // after "localPath"
    std::string bytes;
  } cases[] = {
      {"picture behind the container header", "picture",
       R"({"mediaId":")" + framed_picture + R"(","width":40,"height":30})", framed_picture, false,
       R"("width":40,"height":30)", SmallPicture(40, 30)},
      {"picture under a wrapped key", "picture",
       R"({"mediaId":")" + keyed_picture + R"(","width":41,"height":31,"cwk":")" + picture_key + R"("})", keyed_picture,
       true, R"("width":41,"height":31)", SmallPicture(41, 31)},
      {"voice behind the container header", "voice", R"({"mediaId":")" + framed_voice + R"(","duration":12})",
       framed_voice, false, R"("duration":12)", "voice from B"},
      {"voice under a wrapped key", "voice",
       R"({"cwk":")" + voice_key + R"(","duration":5000000000,"mediaId":")" + keyed_voice + R"("})", keyed_voice, true,
       R"("duration":5000000000)", "keyed voice from B"},
  };
  for (const Case& c : cases) {
    const std::string answer = DecryptGone(page, c.type, Sealed(cid_, c.notice));
    // The opened file stands beside the download under the same name with ".dec" added, so the
    // encrypted original stays as it was fetched.
    const std::string opened = Fetched(c.media_id) + ".dec";
    const std::string shown = c.url ? Url(opened) : opened;
    EXPECT_EQ(answer, c.type + R"(|{"localPath":")" + shown + R"(",)" + c.members + "}") << c.label;
    EXPECT_EQ(ReadAll(opened), c.bytes) << c.label;
    // The page reaches the opened file through the address it was given, and only so.
    std::string served;
    // Resolving has to succeed exactly when an address was given out. For a plain path the file
    // exists too, but its address must stay unknown.
    EXPECT_EQ(biz::LocalFileOfUrl(Url(opened), &served), c.url) << c.label;
    if (c.url) {
      EXPECT_EQ(served, opened) << c.label;
    }
  }
  // The downloads came from the media server into A's folder.
  EXPECT_EQ(std::filesystem::path(Fetched(framed_picture)).parent_path().string(), media_.user_dir());
}

TEST_F(PzzellMediaTest, DecryptDropsAMediaFileThatDoesNotOpen) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::string key, foreign_key;
  const std::string keyed = UploadSealed(cid_, "keyed picture", &key);
  // Sealed for a chat other than the notice's own. The upload and the download work; it is the
  // opening within `cid_` that has to fail.
  const std::string foreign = UploadSealed("10001:10099", "picture of another chat", &foreign_key);
  const std::string bare = dir_ + "/bare";
  std::ofstream(bare, std::ios::binary) << "no container header";
  const std::string unframed = Upload(bare);
  const std::string framed_elsewhere = UploadSealed("10001:10099", "framed for another chat", nullptr);
  // In each case the download itself succeeds and the opening fails, for a different reason. The
  // last one has no key and so takes the way over the container header.
  struct Case {
    std::string label;
    std::string media_id;
    std::string cwk;
  } failing[] = {
      {"a wrapped key that is no Base64", keyed, "!!"},
      {"a key wrapped for another conversation", foreign, foreign_key},
      {"a file key of another file", keyed, foreign_key},
      {"a container of another conversation", framed_elsewhere, ""},
  };
  for (const Case& c : failing) {
    // A half-written file from an earlier attempt is in the way.
    const std::string opened = Fetched(c.media_id) + ".dec";
    // Left in place, these bytes could be taken for the opened picture. The check that the file
    // does not exist afterwards covers both the leftover and whatever the failed attempt wrote.
    std::ofstream(opened, std::ios::binary | std::ios::trunc) << "half written";
    const std::string cwk = c.cwk.empty() ? "" : R"(,"cwk":")" + c.cwk + R"(")";
    // A failed file does not fail the call. The page gets its notice with an empty path, the width
    // it was sent with, and 0 for the height, which the notice did not mention.
    EXPECT_EQ(DecryptGone(page, "picture", Sealed(cid_, R"({"mediaId":")" + c.media_id + R"(","width":4)" + cwk + "}")),
              R"(picture|{"localPath":"","width":4,"height":0})")
        << c.label;
    EXPECT_FALSE(std::filesystem::exists(opened)) << c.label;
    EXPECT_TRUE(HasLine(LogsUntil("decrypt file failed, error code: "), "decrypt file failed, error code: "))
        << c.label;
  }
  // Nothing to decrypt with, or nothing fetched: no file is made and the answer still succeeds.
  struct Quiet {
    // Within this test the local type hides the fixture's function of the same name, so a pause
    // cannot be written as Quiet(2) after this point.
    std::string label;
    std::string type;
    std::string notice;
    std::string answer;
  } quiet[] = {
      {"a file without the container header", "picture", R"({"mediaId":")" + unframed + R"("})",
       R"(picture|{"localPath":"","width":0,"height":0})"},
      {"media the server does not have", "voice", R"({"mediaId":"@nothing-here","duration":3})",
       R"(voice|{"localPath":"","duration":3})"},
      {"members of other kinds", "voice", R"({"mediaId":7,"duration":"3","cwk":1})",
       R"(voice|{"localPath":"","duration":0})"},
      {"a body that is no JSON object", "picture", "[1]", R"(picture|{"localPath":"","width":0,"height":0})"},
  };
  // Members of the wrong type are read as absent: the id 7 fetches nothing and the duration "3"
  // becomes 0. A body that is no object gives the empty form of its type.
  for (const Quiet& c : quiet)
    EXPECT_EQ(DecryptGone(page, c.type, Sealed(cid_, c.notice)), c.answer) << c.label;
  EXPECT_FALSE(std::filesystem::exists(Fetched(unframed) + ".dec"));
}

// Follows a notice all the way: sealed and sent, kept by the gateway, listed for the page and
// opened with just the values of the list. The earlier tests check these steps one by one with
// prepared replies.
TEST_F(PzzellMediaTest, APageListsTheNoticesBSentAndOpensEach) {
  // Has to come before the first send, because the notices are kept only from here on.
  KeepNotices();
  const OVXMessage kept = Sent(*user_b_, cid_, Text("still here"));
  std::string cwk;
  const std::string picture = UploadSealed(cid_, SmallPicture(), &cwk);
  const std::string voice = UploadSealed(cid_, "voice from B", nullptr);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  SendAsB("gone-1", "text", R"({"text":"come to room 3"})");
  // A still has this message: it wins over what the notice says.
  SendAsB(kept.mid, "text", R"({"text":"what the notice says"})");
  SendAsB("gone-2", "picture", R"({"mediaId":")" + picture + R"(","width":40,"height":30,"cwk":")" + cwk + R"("})");
  SendAsB("gone-3", "voice", R"({"mediaId":")" + voice + R"(","duration":12})");
  // A's own notice goes to B: not in A's list.
  EXPECT_EQ(Pending(page, "pzzell.sendZellMessage",
                    Request(cid_, kept.mid, "app",
                            R"([{"accountId":"10002","accountName":"Bob","accountOrgId":"E2","accountOrgName":"U"}])")),
            Texts{});
  // Four notices of B and one of A. Waiting for all five makes sure that the list requested next
  // is complete, and that A's own notice had its chance to appear in it wrongly.
  EXPECT_EQ(Sends(5).size(), 5u);

  // The list arrives as a text and is parsed in the page, as is "extJson" inside each source. Each
  // notice becomes an array of sender name, conversation, message id, type and sealed body, in the
  // order used by the checks below.
  const Texts listed = Call(
      page, "pzzell.getZellList", "'all', '0', 'down', '10'", 1,
      "function(a) { return JSON.parse(a[1].zellList).content.data.list.map(function(n) { var s = n.source; return ["
      "n.creator.accountName, s.sourceId, JSON.parse(s.extJson).msgId, n.bodyType, n.body]; }); }");
  ASSERT_EQ(listed.size(), 1u);
  rapidjson::Document notices;
  ASSERT_EQ(utility::ParseJson(listed[0], notices), utility::JsonParseResult::kOk) << listed[0];
  ASSERT_TRUE(notices.IsArray()) << listed[0];
  // The picture was sealed under a wrapped key and the voice behind a header, so the first is
  // expected as a local address and the second as a plain path.
  const std::string opened_picture = Fetched(picture) + ".dec", opened_voice = Fetched(voice) + ".dec";
  struct Case {
    std::string mid;
    std::string answer;
  } cases[] = {
      {"gone-1", R"(text|{"text":"come to room 3"})"},
      {kept.mid, R"(text|{"text":"still here"})"},
      {"gone-2", R"(picture|{"localPath":")" + Url(opened_picture) + R"(","width":40,"height":30})"},
      {"gone-3", R"(voice|{"localPath":")" + opened_voice + R"(","duration":12})"},
  };
  // The gateway lists the oldest first, so the four notices can be matched to the cases by
  // position. The count has to be right before the loop indexes both.
  ASSERT_EQ(notices.Size(), std::size(cases)) << listed[0];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const rapidjson::Value& notice = notices[static_cast<rapidjson::SizeType>(i)];
    ASSERT_TRUE(notice.IsArray() && notice.Size() == 5 && notice[4].IsString()) << listed[0];
    EXPECT_EQ(std::string(notice[0].GetString()), "Bob") << i;
    EXPECT_EQ(std::string(notice[1].GetString()), cid_) << i;
    EXPECT_EQ(std::string(notice[2].GetString()), cases[i].mid) << i;
    // What the list said is passed on unchanged, as a page would do it. For the message A still
    // has, the stored text is expected instead of the one in the notice.
    EXPECT_EQ(Decrypt(page, notice[2].GetString(), notice[3].GetString(), notice[4].GetString()), cases[i].answer) << i;
  }
  EXPECT_EQ(ReadAll(opened_picture), SmallPicture());
  EXPECT_EQ(ReadAll(opened_voice), "voice from B");
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
