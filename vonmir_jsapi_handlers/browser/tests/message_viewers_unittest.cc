// The message family's thumbnails and viewers, from pages of the renderer stand-in over the engine stand-in;
// thumbnails come from the local gateway as the media server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QCryptographicHash>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QSize>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/crypto/crypto_records.h"
#include "biz/crypto/crypto_service.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/im/im_message_downloads.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "testing/stalled_pictures.h"
#include "utility/os_shell.h"
#include "cefclient/cef_custom/client_scheme_handler.h"
#include "cefclient/cef_custom/tests/test_support.h"
#include "vonmir_jsapi_handlers/browser/message_handler.h"
#include "vonmir_jsapi_handlers/browser/tests/message_page_test_support.h"
#include "vonmir_jsapi_handlers/browser/tests/page_picture_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::MessageFamilyTest;
using family_testing::Quoted;
using family_testing::RecordingOpener;
using family_testing::RefusedAnswer;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgSendMessage;

class MessageViewersTest : public MessageFamilyTest {
 protected:
  // `jq <filter>` over the JSON text, without its last line end.
  std::string Jq(const std::string& json, const std::string& filter) {
    const std::string input = Scratch() + "/jq-input.json";
    EXPECT_TRUE(base::WriteFile(base::FilePath(input), json));
    return obj_to_dict_testing::RunCommand("jq " + filter + " '" + input + "'").output;
  }

  // The one event the page's host got, as JSON; empty when it got another number.
  std::string OnlyEvent(CefRefPtr<CefBrowser> page, const std::string& name) {
    const std::vector<std::string>& events = host(page)->events;
    EXPECT_EQ(events.size(), 1u) << name;
    if (events.size() != 1 || events[0].compare(0, name.size() + 1, name + " ") != 0)
      return std::string();
    return events[0].substr(name.size() + 1);
  }
};

// The local gateway serves media too; downloads land in a user folder of the test's own.
class ThumbnailTest : public MessageViewersTest {
 protected:
  void SetUp() override {
    MessageViewersTest::SetUp();
    if (HasFatalFailure())
      return;
    const std::string ini = Scratch() + "/general.ini";
    ASSERT_TRUE(base::WriteFile(base::FilePath(ini), "[com]\nenv=0\n[svr0]\norvo=" + gateway_->host() +
                                                         "\norvoprot=443\ngateway=" + gateway_->host() +
                                                         "\ngatewayak=" + biz::pvnet_test::kApiKey +
                                                         "\ngatewaysk=" + biz::pvnet_test::kSecret +
                                                         "\nfilesvr=" + gateway_->host() + "\nfileport=443\n"));
    ASSERT_TRUE(biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION));
    previous_user_dir_ = biz::AppContext::Instance().app_current_user_data_path();
    user_dir_ = Scratch() + "/media-user";
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(user_dir_)));
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(user_dir_));
    gateway_->RoutePrefix("/xvmedia/", gateway::Check::kNone, [this](const gateway::ReceivedRequest& r) {
      if (refuse_media_)
        return gateway::Reply::Bytes("not found", 404);
      std::lock_guard<std::mutex> lock(served_mutex_);
      return gateway::Reply::Bytes(served_.empty() ? Thumbnail(r.path) : served_);
    });
  }
  void TearDown() override {
    biz::MediaIdManager::Instance().ClearMediaFiles();
    biz::AppContext::Instance().set_app_current_user_data_path(previous_user_dir_);
    MessageViewersTest::TearDown();
  }

  // What the media server serves by default: a small PNG that names the path it was asked at.
  static std::string Thumbnail(const std::string& path) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // Short enough to stay plain text: a compressed text keeps a picture from reaching a page whole.
    picture.setText("served",
                    QString::fromLatin1(
                        QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Md5).toHex()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
  }
  // Every thumbnail is `bytes` from now on.
  void Serve(const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(served_mutex_);
    served_ = bytes.toStdString();
  }

  // An image of an encrypted chat whose fetched file is `plain` sealed for `sealed_for`.
  OVXMessage SealedImage(const std::string& plain, const std::string& sealed_for) {
    const std::string source = Scratch() + "/picture" + std::to_string(++sealed_) + ".png";
    EXPECT_TRUE(base::WriteFile(base::FilePath(source), plain));
    cs_buffer_* key = nullptr;
    const std::string sealed = source + "." + sealed_for + ".sealed";
    EXPECT_EQ(0, encrypt_file(sealed_for.c_str(), source.c_str(), sealed.c_str(), &key));
    const std::string cwk =
        key ? base::Base64Encode(std::string(reinterpret_cast<const char*>(key->p_buf), key->p_size)) : std::string();
    crypto_buffer_free(key);
    biz::IMMessageDownloads downloads;
    downloads.fetch_message_media = [this, sealed](OVXMessage& msg) {
      msg.content.image_content.local_path = user_dir_ + "/" + msg.mid + ".fetched";
      return utility::OsShell::ShellCopyFile(sealed, msg.content.image_content.local_path);
    };
    biz::SetIMMessageDownloads(downloads);
    OVXMsgSendMessage record;
    record.cid = cid_;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    record.content.image_content.media_id = PictureId(9000);
    record.content.image_content.file_name = "picture.png";
    record.extension = {{"open_crypto", "1"}, {"open_crypto_cwk", cwk}};
    return SentRecord(*user_b_, record);
  }

  static std::string PictureId(int64_t sequence) {
    biz::MediaId id;
    id.media_id_type = biz::IMAGE_PNG;
    id.sequence = sequence;
    id.width = 64;
    id.height = 48;
    return biz::MediaIdManager::TransferToMediaId(id);
  }

  OVXMessage Image(const std::string& media_id, const std::string& named_id = std::string()) {
    OVXMsgSendMessage record;
    record.cid = cid_;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    record.content.image_content.media_id = media_id;
    record.content.image_content.file_name = "picture.png";
    if (!named_id.empty())
      record.content.image_content.extension["e_id"] = named_id;
    return SentRecord(*user_b_, record);
  }

  std::string user_dir_;
  base::FilePath previous_user_dir_;
  std::atomic<bool> refuse_media_{false};
  std::mutex served_mutex_;
  std::string served_;  // empty: Thumbnail()
  int sealed_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Thumbnails.

TEST_F(ThumbnailTest, AnImageIsAnsweredWithTheLocalAddressOfItsFetchedThumbnail) {
  const OVXMessage by_media_id = Image(PictureId(4242));
  const OVXMessage by_extension = Image(PictureId(1111), PictureId(5353));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  struct Case {
    OVXMessage message;
    std::string fetched_id;
  } cases[] = {{by_media_id, PictureId(4242)}, {by_extension, PictureId(5353)}};
  for (const Case& c : cases) {
    const std::vector<std::string> got =
        Call(page, "message.getImageMessageThumb", Quoted(cid_) + ", " + Quoted(c.message.mid), 1,
             "function(a) { return [a.length, a[0], a[1]]; }");
    ASSERT_EQ(got.size(), 1u);
    const std::string url = Jq(got[0], "-r '.[2]'");
    EXPECT_EQ(Jq(got[0], "-c '.[0:2]'"), "[2,null]");
    // The address names the thumbnail of the right picture, and the location host serves it.
    std::string path;
    ASSERT_TRUE(biz::LocalFileOfUrl(url, &path)) << url;
    EXPECT_EQ(path.compare(0, user_dir_.size() + 1, user_dir_ + "/"), 0) << path;
    const std::string name = base::FilePath(path).BaseName().value();
    EXPECT_EQ(name.compare(0, c.fetched_id.size() - 1, c.fetched_id.substr(1)), 0) << name;
    EXPECT_EQ(path, biz::MediaIdManager::Instance().GetMediaFile(c.fetched_id, "thumb"));
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    CefRefPtr<CefResourceHandler> served =
        CefRefPtr<cef_custom::ClientSchemeHandlerFactory>(new cef_custom::ClientSchemeHandlerFactory(biz::URL_HTTP_LOC))
            ->Create(nullptr, nullptr, "http", request);
    ASSERT_TRUE(served) << url;
    EXPECT_EQ(cef_custom_test::Serve(served).body, Thumbnail("/xvmedia/" + name));
  }
}

// The server's renditions of an encrypted picture are ciphertext: the page gets the picture opened, or an error
// when it does not open (sealed for another conversation). A picture whose header claims more than the page
// shows comes as a preview of the page's size; one the reader cannot size or refuses, not at all.
TEST_F(ThumbnailTest, AnEncryptedPictureIsAnsweredOpened) {
  ASSERT_TRUE(crypto_testing::StartNegotiated(Scratch() + "/sdk", std::to_string(family_testing::kUserA)));
  const QByteArray small = picture_testing::Written(40, 20, "PNG");
  const std::string refused = R"([true,"the picture cannot be shown"])";
  struct Case {
    std::string label;
    std::string sealed_for;
    std::string plain;
    std::string answer;  // "opened", "preview" or the refusal
  } cases[] = {
      {"small picture", cid_, small.toStdString(), "opened"},
      {"sealed for another", "1001:1003", small.toStdString(), R"([true,"the picture did not open"])"},
      {"no picture", cid_, "\x89PNG picture bytes of B", refused},
      {"jpeg claiming 20000 x 20000", cid_, picture_testing::JpegClaiming(20000, 20000).toStdString(), "preview"},
      {"png claiming 20000 x 20000", cid_, picture_testing::PngClaiming(20000, 20000).toStdString(), refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const OVXMessage image = SealedImage(c.plain, c.sealed_for);
    CefRefPtr<CefBrowser> page = OpenHostedPage();
    const std::vector<std::string> got =
        Call(page, "message.getImageMessageThumb", Quoted(cid_) + ", " + Quoted(image.mid), 1,
             "function(a) { return a[0] === null ? ['opened', a[1]] : [a[0].code !== 0, a[0].msg]; }");
    ASSERT_EQ(got.size(), 1u);
    if (c.answer != "opened" && c.answer != "preview") {
      EXPECT_EQ(got[0], c.answer);
      continue;
    }
    EXPECT_EQ(Jq(got[0], "-r '.[0]'"), "opened") << got[0];
    std::string path;
    ASSERT_TRUE(biz::LocalFileOfUrl(Jq(got[0], "-r '.[1]'"), &path)) << got[0];
    std::string shown;
    ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &shown)) << path;
    if (c.answer == "opened") {
      EXPECT_EQ(shown, c.plain);
      continue;
    }
    const QImage preview = QImage::fromData(QByteArray::fromStdString(shown));
    EXPECT_EQ(preview.size(), QSize(240, 240));
  }
  biz::SetIMMessageDownloads(biz::IMMessageDownloads());
  crypto_testing::Reset();
}

// Every received picture reaches the chat page's thumbnail through the picture reader, in a plain chat (the
// server's rendition) and an encrypted one (the picture opened): whole when small, as a preview of the thumbnail's
// square when larger, not at all when the reader cannot size it or refuses it; each within the bounds of memory
// and UI stall.
TEST_F(ThumbnailTest, EveryReceivedPictureReachesThePageBoundedOrNotAtAll) {
  ASSERT_TRUE(crypto_testing::StartNegotiated(Scratch() + "/sdk", std::to_string(family_testing::kUserA)));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  int64_t sequence = 20000;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    for (const bool encrypted : {false, true}) {
      SCOPED_TRACE(picture.name + (encrypted ? " in an encrypted chat" : " in a plain chat"));
      Serve(picture.bytes);
      const OVXMessage image =
          encrypted ? SealedImage(picture.bytes.toStdString(), cid_) : Image(PictureId(++sequence));
      const Metered got = MeteredCall(page, "message.getImageMessageThumb", Quoted(cid_) + ", " + Quoted(image.mid),
                                      "function(a) { return a[0] === null ? a[1] : ''; }");
      page_picture_testing::ExpectOnPage(picture, Jq(got.answer, "-r '.'"), QSize(240, 240));
      EXPECT_LT(got.growth_mb, picture_testing::kMostGrowthMb);
      EXPECT_LT(got.stall_ms, picture_testing::kLongestStallMs);
    }
  }
  biz::SetIMMessageDownloads(biz::IMMessageDownloads());
  crypto_testing::Reset();
}

// Whether a thumbnail's preview has been written anywhere under `folder`.
bool HasPreview(const std::string& folder) {
  QDirIterator files(QString::fromStdString(folder), {"*-240x240.png"}, QDir::Files, QDirIterator::Subdirectories);
  return files.hasNext();
}

// A thumbnail that is slow to decode (its decoder holds it) holds back no download: a media file asked for while the
// thumbnail of an encrypted chat (opened on the file thread) is being made is answered before the thumbnail is written.
TEST_F(ThumbnailTest, ASlowThumbnailHoldsBackNoDownload) {
  ASSERT_TRUE(crypto_testing::StartNegotiated(Scratch() + "/sdk", std::to_string(family_testing::kUserA)));
  picture_testing::StallingDecoders stalls;
  // Past 4 megapixels: made small for the page.
  const QByteArray slow = picture_testing::PngOfZeros(2100, 2000, 8, picture_testing::PngColour::kGrey);
  stalls.Stall(slow);
  const OVXMessage image = SealedImage(slow.toStdString(), cid_);
  // A media file already on disk: answered on the file thread as soon as it gets there.
  const std::string kept = user_dir_ + "/kept-thumbnail.png";
  ASSERT_TRUE(base::WriteFile(base::FilePath(kept), Thumbnail("kept")));
  biz::MediaIdManager::Instance().SetMediaFile(PictureId(31337), "thumb", kept);

  // Opened on the file thread, the thumbnail is made from the file opened: once it is there, its decode begins.
  const base::FilePath opened(user_dir_ + "/" + image.mid + "_dec.png");
  ASSERT_TRUE(biz_testing::FlushFileThread());
  base::DeleteFile(opened);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::string slot;
  ASSERT_EQ(StartCall(page->GetMainFrame(), "message.getImageMessageThumb", Quoted(cid_) + ", " + Quoted(image.mid),
                      "function(a) { return a[0] === null ? 'shown' : a[0].msg; }", &slot),
            "0");
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return base::PathExists(opened); }, std::chrono::seconds(60)));

  std::atomic<bool> answered{false};
  std::atomic<bool> previewed{false};
  biz::MediaIdManager::Instance().DownloadMedia(
      PictureId(31337), "thumb",
      [this, &answered, &previewed](const std::string&) {
        previewed = HasPreview(Scratch());
        answered = true;
      },
      [](const biz::ErrorResult& error) { ADD_FAILURE() << error.debugString(); });
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return answered.load(); }, std::chrono::seconds(120)));
  EXPECT_FALSE(previewed.load()) << "the media file waited for the thumbnail";
  stalls.Release(slow);

  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return AnswerCount(page, slot) >= 1; }, std::chrono::seconds(120)));
  EXPECT_EQ(Answers(page, slot), std::vector<std::string>{"\"shown\""});
  EXPECT_TRUE(HasPreview(Scratch()));
  biz::SetIMMessageDownloads(biz::IMMessageDownloads());
  crypto_testing::Reset();
}

TEST_F(ThumbnailTest, WhatIsNoImageOrCannotBeFetchedEndsTheQuery) {
  const OVXMessage text = Sent(*user_b_, "no picture here");
  const OVXMessage image = Image(PictureId(777));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  refuse_media_ = true;
  struct Case {
    std::string mid;
    std::string answer;
    std::string line;
  } cases[] = {
      {text.mid, R"([{"code":-1,"msg":"-1"},{}])",
       "web api GetImageMessageThumb GetMessageById fail, error=code=-1,reason=-1"},
      {image.mid, R"([true,"download file failed"])", "web api GetImageMessageThumb DownloadMedia fail, error="},
      {"no-such-mid", R"([true,"string"])", "web api GetImageMessageThumb GetMessageById fail, error="},
  };
  for (const Case& c : cases) {
    const std::string view = c.mid == text.mid    ? std::string()
                             : c.mid == image.mid ? "function(a) { return [a[0].code !== 0, a[0].msg]; }"
                                                  : "function(a) { return [a[0].code !== 0, typeof a[0].msg]; }";
    EXPECT_EQ(Call(page, "message.getImageMessageThumb", Quoted(cid_) + ", " + Quoted(c.mid), 1, view),
              std::vector<std::string>{c.answer})
        << c.mid;
    EXPECT_TRUE(HasLine(logs_->Take(), c.line)) << c.mid;
  }
  // A list it cannot take: its own refusal, then the dispatcher's; nothing is looked up.
  TakeOutput();
  EXPECT_EQ(Call(page, "message.getImageMessageThumb", Quoted(cid_), 2),
            (std::vector<std::string>{RefusedAnswer("GetImageMessageThumb"),
                                      RefusedAnswer("vonmir.message.getImageMessageThumb")}));
  EXPECT_NE(TakeOutput().find("\"return false;\""), std::string::npos);
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api GetImageMessageThumb, invalid arguments"));
  EXPECT_FALSE(HasLine(logged, "GetMessageById fail"));
}

// ---------------------------------------------------------------------------------------------------------------
// Viewers.

TEST_F(MessageViewersTest, ViewerEventsReachTheHostAfterTheDispatcherReturnedAndNeverAnswer) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  ExpectHostEvents(page,
                   {
                       {"openReadStatusViewer", "{conversationId: 'c1', messageId: 'm1', other: 2}",
                        R"(open_read_status_viewer {"cid":"c1","mid":"m1"})"},
                       // A first value that is no dictionary reads as an empty one.
                       {"openReadStatusViewer", "'c1'", R"(open_read_status_viewer {"cid":"","mid":""})"},
                       {"openImageViewer", "'c1', 'photo.png', '@media'",
                        R"(open_image_viewer {"cid":"c1","media":"@media","mid":"","name":"photo.png","type":1})"},
                       {"openImageViewerEx", "'c1', 'm1'",
                        R"(open_image_viewer {"cid":"c1","media":"","mid":"m1","name":"","type":1})"},
                       // Other counts: taken, and nothing is done.
                       {"openReadStatusViewer", "{conversationId: 'c1', messageId: 'm1'}, 2", ""},
                       {"openReadStatusViewer", "", ""},
                       {"openImageViewer", "'c1', 'photo.png'", ""},
                       {"openImageViewerEx", "'c1', 'm1', 'x'", ""},
                   });
  EXPECT_TRUE(HasLine(logs_->Take(), "web api OpenReadStatusViewer arg: cid=c1, mid=m1"));
  // A page without a host: nothing, and no answer either.
  hosts_.clear();
  EXPECT_EQ(Pending(page, "message.openImageViewerEx", "'c1', 'm1'"), std::vector<std::string>{});
}

TEST_F(MessageViewersTest, TheVideoViewerGetsTheWholeSenderIdAndTheParametersAsCompactJson) {
  // Above 2^32, and its low 32 bits are A's id.
  const std::string big_id = std::to_string((int64_t{1} << 32) + family_testing::kUserA);
  ostrel::yorb::test_support::User sender(big_id);
  ASSERT_TRUE(sender.SignIn());
  OVXMsgSendMessage record;
  record.cid = sender.OpenSingle(*user_a_).cid;
  ASSERT_FALSE(record.cid.empty());
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  record.content.video_content.media_id = "@video-media";
  record.content.video_content.file_name = "clip.mp4";
  const OVXMessage video = SentRecord(sender, record);
  ASSERT_FALSE(video.mid.empty());
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The video is nowhere to be had: the viewer gets what the page named.
  biz::IMMessageDownloads downloads;
  downloads.fetch_message_media = [](OVXMessage&) { return false; };
  biz::SetIMMessageDownloads(downloads);

  const std::string params =
      R"({"src":"https://media.example/clip.mp4?sig=a1","b":{"c":[1,2,"x"]},"a":true,"n":5,"s":"tea & \"cake\""})";
  struct Case {
    std::string params;
    std::string url_download;
  } cases[] = {
      {params, "https://media.example/clip.mp4?sig=a1"},
      {"{}", ""},
      {R"({"a":{"b":1}})", ""},
      // A fifth value that is no dictionary reads as an empty one.
      {"'not a dictionary'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    host(page)->events.clear();
    EXPECT_EQ(Pending(page, "message.openVideoViewer",
                      Quoted(record.cid) + ", " + Quoted(video.mid) + ", 'clip.mp4', 'size 3 MB', " + c.params),
              std::vector<std::string>{});
    const std::string event = OnlyEvent(page, "open_video_viewer");
    EXPECT_EQ(Jq(event, "-c 'keys'"),
              R"(["cid","file_info","file_name","mid","tenant_id","uid","url_download","url_param"])");
    EXPECT_EQ(Jq(event, "-c '[.cid, .mid, .file_name, .file_info, .uid, .tenant_id, .url_download]'"),
              "[\"" + record.cid + "\",\"" + video.mid + "\",\"clip.mp4\",\"size 3 MB\"," + big_id + ",0,\"" +
                  c.url_download + "\"]");
    const std::string expected_param = c.params[0] == '{' ? Jq(c.params, "-cS .") : "{}";
    EXPECT_EQ(Jq(event, "-r .url_param"), expected_param);
  }
  // The video's address shows by its origin and path alone.
  const std::vector<std::string> lines = logs_->Take();
  const std::string logged_params = Jq(params, "-cS '.src = \"https://media.example/clip.mp4\"'");
  for (const std::string& shown : {std::string("{}"), logged_params})
    EXPECT_TRUE(HasLine(lines, "web api OpenVideoViewer arg : cid=" + record.cid + ",mid=" + video.mid +
                                   ",fileName=clip.mp4,url_param" + shown))
        << shown;

  // A message that cannot be loaded: the error list, no viewer.
  host(page)->events.clear();
  const std::vector<std::string> missing =
      Call(page, "message.openVideoViewer", Quoted(record.cid) + ", 'gone', 'clip.mp4', '', {}", 1,
           "function(a) { return [a.length, Object.keys(a[0]), a[0].code !== 0]; }");
  EXPECT_EQ(missing, std::vector<std::string>{R"([1,["code","message"],true])"});
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_TRUE(HasLine(logs_->Take(), "GetMessageById fail, error="));

  // Four values: its own refusal, then the dispatcher's.
  EXPECT_EQ(
      Call(page, "message.openVideoViewer", Quoted(record.cid) + ", " + Quoted(video.mid) + ", 'a', 'b'", 2),
      (std::vector<std::string>{RefusedAnswer("OpenVideoViewer"), RefusedAnswer("vonmir.message.openVideoViewer")}));
  EXPECT_TRUE(host(page)->events.empty());
  biz::SetIMMessageDownloads(biz::IMMessageDownloads());
}

// A received video was played, then its files went (清除缓存 took them): whatever address the page still holds
// (the old file's, the media server's), the viewer is given the video fetched again, at an address the client
// serves.
TEST_F(ThumbnailTest, TheVideoViewerPlaysAVideoWhoseFileWentAfterFetchingItAgain) {
  auto fetches = std::make_shared<std::atomic<int>>(0);
  biz::IMMessageDownloads downloads;
  downloads.fetch_message_media = [dir = user_dir_, fetches](OVXMessage& msg) {
    const std::string n = std::to_string(++*fetches);
    ostrel::yorb::OVXMsgVideoContent& video = msg.content.video_content;
    video.local_path = dir + "/" + msg.mid + "-" + n + ".mp4";
    video.cover_local_path = dir + "/" + msg.mid + "-" + n + ".jpg";
    return base::WriteFile(base::FilePath(video.local_path), "video " + n) &&
           base::WriteFile(base::FilePath(video.cover_local_path), "cover " + n);
  };
  biz::SetIMMessageDownloads(downloads);
  OVXMsgSendMessage record;
  record.cid = cid_;
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  record.content.video_content.media_id = "@played-video";
  record.content.video_content.cover_media_id = "@played-cover";
  record.content.video_content.file_name = "clip.mp4";
  const OVXMessage video = SentRecord(*user_b_, record);
  ASSERT_FALSE(video.mid.empty());
  CefRefPtr<CefBrowser> page = OpenHostedPage();

  // The viewer's address and the file it serves.
  auto open = [&](const std::string& src) {
    host(page)->events.clear();
    EXPECT_EQ(Pending(page, "message.openVideoViewer",
                      Quoted(cid_) + ", " + Quoted(video.mid) + ", 'clip.mp4', '', {src: " + Quoted(src) + "}"),
              std::vector<std::string>{});
    const std::string event = OnlyEvent(page, "open_video_viewer");
    const std::string address = Jq(event, "-r .url_download");
    EXPECT_EQ(address, Jq(Jq(event, "-r .url_param"), "-r .src"));
    std::string file;
    EXPECT_TRUE(biz::LocalFileOfUrl(address, &file)) << address;
    return std::make_pair(address, file);
  };
  const auto played = open("");
  ASSERT_TRUE(base::PathExists(base::FilePath(played.second)));
  const int fetched = *fetches;
  ASSERT_TRUE(base::DeleteFile(base::FilePath(played.second), false));

  for (const std::string& src :
       {played.first, biz::MediaIdManager::MediaIdToUrl(record.content.video_content.media_id, "origin")}) {
    SCOPED_TRACE(src);
    const auto again = open(src);
    std::string bytes;
    ASSERT_TRUE(base::ReadFileToString(base::FilePath(again.second), &bytes)) << again.second;
    EXPECT_EQ(0u, bytes.rfind("video ", 0));
    EXPECT_GT(*fetches, fetched);
    ASSERT_TRUE(base::DeleteFile(base::FilePath(again.second), false));
  }
  biz::SetIMMessageDownloads(biz::IMMessageDownloads());
}

TEST_F(MessageViewersTest, TheMapOpensThroughTheDesktopWithExactlyItsThreeKeys) {
  RecordingOpener opener;
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  const std::string name = "Tea & Cake = 2 + 1 #3 ?";
  EXPECT_EQ(Pending(page, "message.openGeoLocationViewer", "'116.39', '39.9', " + Quoted(name)),
            std::vector<std::string>{});
  const std::vector<std::string> opened = opener.Opened();
  ASSERT_EQ(opened.size(), 1u);
  const std::string url_file = Scratch() + "/url";
  ASSERT_TRUE(base::WriteFile(base::FilePath(url_file), opened[0]));
  const std::string parsed =
      obj_to_dict_testing::RunCommand(
          "/usr/bin/python3 -c 'import sys, urllib.parse as u; p = u.urlsplit(open(sys.argv[1]).read()); "
          "print(p.scheme, p.netloc, p.path, p.fragment, sorted(u.parse_qs(p.query, keep_blank_values=True).items()))' "
          "'" +
          url_file + "'")
          .output;
  EXPECT_EQ(parsed,
            "https map.vonmirgov.gov.cn /regeo  [('lat', ['39.9']), ('lng', ['116.39']), ('name', ['" + name + "'])]");
  // The log names the map's address, not the place: the line ends at the path, before the query.
  const std::string opening = "Begin to browser url=";
  std::vector<std::string> addresses;
  for (const std::string& line : logs_->Take()) {
    const size_t at = line.find(opening);
    if (at != std::string::npos)
      addresses.push_back(line.substr(at + opening.size(), line.find_last_not_of('\n') + 1 - at - opening.size()));
  }
  EXPECT_EQ(addresses, std::vector<std::string>{"https://map.vonmirgov.gov.cn/regeo"});

  // Two values: the dispatcher's refusal only; nothing is opened.
  EXPECT_EQ(Call(page, "message.openGeoLocationViewer", "'116.39', '39.9'"),
            std::vector<std::string>{RefusedAnswer("vonmir.message.openGeoLocationViewer")});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api OpenGeoLocationViewer, invalid arguments"));
  EXPECT_EQ(opener.Opened().size(), 1u);
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
