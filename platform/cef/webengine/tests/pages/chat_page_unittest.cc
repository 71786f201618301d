// The chat page against the real families: each control of a message and of a file, the call it makes and the
// effect where it lands (the host event the chat pane gets, the engine's record, the file opened), and what the
// page shows of the events the chat pane fires into it: downloads, the reply bar, new messages (texts and pictures),
// the chat going off the screen. The events carry what the chat view-model sends (its tests check that it sends
// them).
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_message_dict.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "utility/json_parse.h"
#include "utility/url_codec.h"
#include "tools/gateway/account_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/media_service.h"
#include "vonmir_jsapi_handlers/browser/tests/message_page_test_support.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using ostrel::yorb::OVXMessage;
using pages_testing::ClientPagesTest;

// The text member `key` of the JSON object `json`; empty when there is none.
std::string TextMember(const std::string& json, const char* key) {
  rapidjson::Document document;
  if (utility::ParseJson(json, document) != utility::JsonParseResult::kOk || !document.IsObject() ||
      !document.HasMember(key) || !document[key].IsString())
    return std::string();
  return document[key].GetString();
}

// The one message row the page shows for `mid`.
std::string Row(const std::string& mid) {
  return "document.querySelector('#list [data-mid=\"" + mid + "\"]')";
}

class ChatPageTest : public ClientPagesTest {
 protected:
  // The signed-in user's folder, where the client keeps the media it fetched, for one test.
  struct UserFolder {
    explicit UserFolder(const base::FilePath& path) : before(biz::AppContext::Instance().app_current_user_data_path()) {
      biz::AppContext::Instance().set_app_current_user_data_path(path);
    }
    ~UserFolder() { biz::AppContext::Instance().set_app_current_user_data_path(before); }
    base::FilePath before;
  };

  // The chat page with the conversation of A and B open, as the chat pane opens it.
  CefRefPtr<CefBrowser> OpenChat() {
    CefRefPtr<CefBrowser> page = OpenReady("chat/index.html");
    if (page)
      Fire(page, "im.conversation.activeChange", Dictionary({{"cid", cid_}}));
    return page;
  }

  static CefRefPtr<CefDictionaryValue> Dictionary(const std::vector<std::pair<std::string, std::string>>& texts) {
    CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
    for (const auto& entry : texts)
      dictionary->SetString(entry.first, entry.second);
    return dictionary;
  }
  void Fire(CefRefPtr<CefBrowser> page, const std::string& name, CefRefPtr<CefDictionaryValue> payload) {
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetDictionary(0, payload);
    PageHost(page)->FireJsEvent(name, arguments);
  }
  void Shown(CefRefPtr<CefBrowser> page, bool shown) {
    CefRefPtr<CefDictionaryValue> visibility = Dictionary({{"appName", "chatbox"}});
    visibility->SetInt("visibilityState", shown ? 1 : 0);
    Fire(page, "app.webApp.visibilityChange", visibility);
  }

  // A's copy of a text B sent, once A's engine has it.
  OVXMessage FromB(const std::string& text) {
    const OVXMessage sent = user_b_->SendText(cid_, text)->ok.last();
    OVXMessage copy;
    EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) {
      copy = m;
      return m.mid == sent.mid;
    }));
    return copy;
  }
  // B's record of its message `mid`.
  OVXMessage AtB(const std::string& mid) {
    ostrel::yorb::test_support::Outcome<OVXMessage> found;
    user_b_->msg->GetMessage(cid_, mid, found.OnOk(), found.OnFail());
    EXPECT_TRUE(found.Wait()) << mid;
    return found.ok.size() ? found.ok.last() : OVXMessage();
  }

  // A file B sent, once A's engine has it.
  OVXMessage FileFromB(const std::string& name) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    record.content.custom_content.type = biz::kMsgContentTypeFile;
    record.content.custom_content.binary_data =
        R"({"attachments":[{"extension":{"f_name":")" + name + R"(","f_size":"2048"}}]})";
    ostrel::yorb::test_support::Outcome<OVXMessage> sent;
    user_b_->msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    const std::string mid = sent.ok.size() ? sent.ok.last().mid : std::string();
    EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
    Quiet(2);
    return sent.ok.size() ? sent.ok.last() : OVXMessage();
  }

  // A message B sends from another device, once A's engine has it; the media it uploaded are A's to fetch (the
  // media server's files, as the client keeps them once fetched).
  OVXMessage SentByB(ostrel::yorb::OVXMsgSendMessage record) {
    record.cid = cid_;
    ostrel::yorb::test_support::Outcome<OVXMessage> sent;
    user_b_->msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    if (sent.ok.size() == 0)
      return OVXMessage();
    const OVXMessage message = sent.ok.last();
    const ostrel::yorb::OVXMsgContent& content = message.content;
    for (const std::string& id :
         {content.video_content.media_id, content.video_content.cover_media_id, content.audio_content.media_id,
          content.geo_content.pic_media_id, content.image_content.media_id}) {
      if (!id.empty()) {
        fetched_.push_back(id);
        biz::MediaIdManager::Instance().SetMediaFile(id, "origin", davidi_testing::MediaFilePath(id));
      }
    }
    EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == message.mid; }));
    return message;
  }
  // A picture of `sides` sent by `sender` as the client sends one: from its file, with its sides in the content,
  // and, as an encrypting client does, in the extension when `sides_said`. Its media are the receiver's to fetch.
  OVXMessage Picture(ostrel::yorb::test_support::User& sender, const QSize& sides, bool sides_said) {
    QImage picture(sides, QImage::Format_RGB32);
    picture.fill(QColor(0x2e, 0x9d, 0x6a));
    const std::string path = dir_ + "/picture-" + std::to_string(++pictures_) + ".png";
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    ostrel::yorb::OVXMsgImageContent& image = record.content.image_content;
    image.local_path = path;
    image.upload_path = path;
    image.file_name = "picture.png";
    image.width = sides.width();
    image.height = sides.height();
    if (sides_said)
      record.extension = {{"image_width", std::to_string(sides.width())},
                          {"image_height", std::to_string(sides.height())}};
    ostrel::yorb::test_support::Outcome<OVXMessage> sent;
    sender.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    if (sent.ok.size() == 0)
      return OVXMessage();
    const OVXMessage message = sent.ok.last();
    for (const char* mode : {"origin", "thumb"})
      biz::MediaIdManager::Instance().SetMediaFile(message.content.image_content.media_id, mode, path);
    fetched_.push_back(message.content.image_content.media_id);
    if (&sender != user_a_.get()) {
      EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == message.mid; }));
    }
    return message;
  }
  // The user's own message as the chat pane hands it on: first as it is stored, sending, then sent.
  void SentThroughThePage(CefRefPtr<CefBrowser> page, const OVXMessage& message) {
    OVXMessage sending = message;
    sending.mid.clear();
    sending.status = ostrel::yorb::SEND_STATUS_SENDING;
    Received(page, sending);
    CefRefPtr<CefDictionaryValue> change =
        Dictionary({{"cId", cid_}, {"uuid", message.localid}, {"messageId", message.mid}});
    change->SetInt("sendStatus", 1);
    change->SetDictionary("content", biz::getMsgContentDict(message));
    Fire(page, "im.message.sendStatusChange", change);
  }

  void TearDown() override {
    for (const std::string& id : fetched_) {
      for (const char* mode : {"origin", "thumb"})
        biz::MediaIdManager::Instance().RemoveMediaFile(id, mode);
    }
    ClientPagesTest::TearDown();
  }

  // What the second demo user's phone sends in the local run.
  static std::string DemoMedia(const std::string& name) {
    return std::string(VONMIR_SOURCE_DIR) + "/tools/demo/media/" + name;
  }

  // Where the list stands: "newest" at its end, else the distance scrolled from its top.
  static std::string Place() {
    return "(() => { const s = document.getElementById('messages'); "
           "return s.scrollHeight - s.scrollTop - s.clientHeight < 40 ? 'newest' : 'at ' + s.scrollTop; })()";
  }
  // Scrolls the list as the reader does, and answers where it stands once the page has heard of it (two frames
  // later: the page hears of scrolling at the next frame).
  std::string ScrollTo(CefRefPtr<CefBrowser> page, int top) {
    Run(page,
        "window.scrolledTo = ''; const s = document.getElementById('messages'); s.scrollTop = " + std::to_string(top) +
            "; requestAnimationFrame(() => requestAnimationFrame(() => { window.scrolledTo = String(s.scrollTop); "
            "}))");
    return WaitFor(page, "window.scrolledTo");
  }
  static std::string Hint() {
    return "document.getElementById('newer').hidden ? 'none' : "
           "document.getElementById('newer').textContent";
  }
  // How the row of `mid` stands in the list's view: "in view", "above", "below" or "covered by N" pixels.
  static std::string InView(const std::string& mid) {
    return "(() => { const row = " + Row(mid) +
           "; if (!row) return 'missing'; const v = document.getElementById('messages').getBoundingClientRect(); "
           "const r = row.getBoundingClientRect(); if (r.bottom <= v.top) return 'above'; if (r.top >= v.bottom) "
           "return 'below'; return r.top >= v.top - 1 && r.bottom <= v.bottom + 1 ? 'in view' : 'covered by ' + "
           "Math.round(Math.max(v.top - r.top, r.bottom - v.bottom)); })()";
  }
  // Opens another conversation, then this one again: the page opens it afresh.
  void Reopen(CefRefPtr<CefBrowser> page) {
    Fire(page, "im.conversation.activeChange", Dictionary({{"cid", "10001:10003"}}));
    EXPECT_EQ(WaitForTexts(page, "#list .empty", "暂无消息"), "暂无消息");
    Fire(page, "im.conversation.activeChange", Dictionary({{"cid", cid_}}));
  }
  // Holds the page's frames back, or lets them go: a hidden view draws none, and the page hears of a scroll only
  // with its next frame, as on a machine too busy to draw.
  static void HoldFrames(CefRefPtr<CefBrowser> page, bool hold) {
    QWidget* view = QWidget::find(static_cast<WId>(page->GetHost()->GetWindowHandle()));
    ASSERT_TRUE(view);
    view->setVisible(!hold);
    QApplication::processEvents();
  }
  // The chat opened on `own`, the user's latest texts, once the last of them is in view at the newest; null when it
  // never was.
  CefRefPtr<CefBrowser> OpenAtTheNewest(const std::vector<OVXMessage>& own) {
    Quiet(2);
    CefRefPtr<CefBrowser> page = OpenChat();
    if (!page)
      return nullptr;
    const std::string place = WaitFor(page, "(" + InView(own.back().mid) + ") === 'in view' && (" + Place() + ")");
    EXPECT_EQ(place, "newest");
    return place == "newest" ? page : nullptr;
  }

  // `count` texts of B's that come while the chat is off the screen, then the chat on the screen again.
  std::vector<OVXMessage> WhileOffTheScreen(CefRefPtr<CefBrowser> page, int count, const std::string& prefix) {
    Shown(page, false);
    std::vector<OVXMessage> came;
    for (int i = 0; i < count; ++i) {
      came.push_back(FromB(prefix + std::to_string(i)));
      Received(page, came.back());
    }
    if (WaitFor(page, Row(came.back().mid)).empty())
      came.clear();
    Shown(page, true);
    return came;
  }

  // A real click on the element `node` (an expression) names: the engine takes it as the user's gesture.
  void Click(CefRefPtr<CefBrowser> page, const std::string& node) {
    Run(page, node + ".scrollIntoView({block: 'center'})");
    const std::string at = WaitFor(page, "(() => { const r = " + node +
                                             ".getBoundingClientRect(); return Math.round(r.left + r.width / 2) + "
                                             "',' + Math.round(r.top + r.height / 2); })()");
    const size_t comma = at.find(',');
    ASSERT_NE(comma, std::string::npos) << at;
    auto* view = qobject_cast<QWebEngineView*>(QWidget::find(static_cast<WId>(page->GetHost()->GetWindowHandle())));
    ASSERT_TRUE(view);
    ASSERT_TRUE(web_view_testing::Pump([view] { return view->focusProxy() && view->focusProxy()->isVisible(); }));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::stoi(at.substr(0, comma)), std::stoi(at.substr(comma + 1))));
  }

  // A's own texts: never unread.
  std::vector<OVXMessage> OwnTexts(int count, const std::string& prefix) {
    std::vector<OVXMessage> sent;
    for (int i = 0; i < count; ++i)
      sent.push_back(user_a_->SendText(cid_, prefix + std::to_string(i))->ok.last());
    return sent;
  }

  std::vector<std::string> fetched_;
  int pictures_ = 0;
};

// What a phone sends besides texts shows as such, each opening where the client opens it: a video's cover at its
// proportions with its length (the video viewer plays it), a voice message with its seconds (it plays in the page),
// a place with its name over its map (the map opens through the desktop), a link card (it opens as links do); a
// structured text names the person it mentions, and an urgent notice says it is one.
TEST_F(ChatPageTest, EveryKindOfMessageShowsAndOpens) {
  family_testing::RecordingOpener opener;
  ostrel::yorb::OVXMsgSendMessage record;
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  record.content.video_content.upload_path = DemoMedia("clip.webm");
  record.content.video_content.cover_upload_path = DemoMedia("cover.png");
  record.content.video_content.file_name = "巡查记录.webm";
  record.content.video_content.file_type = "webm";
  record.content.video_content.duration = 2;
  record.extension = {{"video_width", "320"}, {"video_height", "180"}};
  const OVXMessage video = SentByB(record);
  record = {};
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_AUDIO;
  record.content.audio_content.local_path = DemoMedia("voice.wav");
  record.content.audio_content.duration = 2;
  const OVXMessage voice = SentByB(record);
  record = {};
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  record.content.geo_content.pic_local_path = DemoMedia("map.png");
  record.content.geo_content.latitude = 39.90872;
  record.content.geo_content.longitude = 116.39748;
  record.content.geo_content.location_name = "市政务服务中心";
  const OVXMessage place = SentByB(record);
  record = {};
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  record.content.custom_content.type = biz::kMsgContentTypeLinked;
  record.content.custom_content.binary_data =
      R"({"attachments":[{"extension":{"source_from":"1","source_url":"https://www.example.org/guide"},)"
      R"("title":"办理指南","url":"https://www.example.org/guide","text":"材料清单与办理流程","mediaid":""}]})";
  const OVXMessage link = SentByB(record);
  record = {};
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_STRUCT;
  ostrel::yorb::OVXMsgStructElement text;
  text.element_type = ostrel::yorb::ELEMENT_TYPE_TEXT;
  text.text_content.text = "请 ";
  ostrel::yorb::OVXMsgStructElement mention;
  mention.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
  mention.uid_element.uid.uid = std::to_string(family_testing::kUserA);
  mention.uid_element.prefix = "@";
  ostrel::yorb::OVXMsgStructElement rest = text;
  rest.text_content.text = " 查收";
  record.content.struct_content.elements = {text, mention, rest};
  const OVXMessage mentioning = SentByB(record);
  const OVXMessage notice = FromB("今晚十点前报送防汛值班表");
  ASSERT_TRUE(davidi_testing::SetMessageUserExtension(cid_, notice.mid, std::to_string(family_testing::kUserA),
                                                      {{"zellId", "z-1"}}));
  EXPECT_TRUE(QuietUntil([&] {
    ostrel::yorb::test_support::Outcome<OVXMessage> found;
    user_a_->msg->GetMessage(cid_, notice.mid, found.OnOk(), found.OnFail());
    return found.Wait() && found.ok.size() && found.ok.last().user_extension.count("zellId");
  }));
  Quiet(2);

  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  auto in = [](const OVXMessage& message, const std::string& selector) {
    return Row(message.mid) + ".querySelector('" + selector + "')";
  };
  const struct {
    const char* kind;
    std::string shown;     // true in the page once the message shows as its kind
    std::string expected;  // what it shows
  } kShown[] = {
      {"video",
       in(video, ".video img") + ".naturalWidth > 0 && " + in(video, ".video") + ".offsetWidth + 'x' + " +
           in(video, ".video") + ".offsetHeight + ' ' + " + in(video, ".video .length") + ".textContent",
       "240x135 0:02"},
      {"voice", in(voice, ".voice .seconds") + ".textContent", "2″"},
      {"location",
       in(place, ".location .map img") + ".naturalWidth > 0 && " + in(place, ".location .place") +
           ".textContent + ' ' + " + in(place, ".location .coords") + ".textContent",
       "市政务服务中心 39.90872, 116.39748"},
      {"link",
       in(link, ".link .title") + ".textContent + '|' + " + in(link, ".link .text") + ".textContent + '|' + " +
           in(link, ".link .source") + ".textContent",
       "办理指南|材料清单与办理流程|www.example.org"},
      {"mention",
       in(mentioning, ".at") + ".textContent + '|' + " + Row(mentioning.mid) + ".querySelector('.bubble').textContent",
       "@Demo 用户|请 @Demo 用户 查收"},
      {"notice", in(notice, ".notice-head") + ".textContent + '|' + " + in(notice, ".bubble") + ".textContent",
       "紧急通知|紧急通知今晚十点前报送防汛值班表"},
  };
  for (const auto& kind : kShown) {
    SCOPED_TRACE(kind.kind);
    EXPECT_EQ(
        WaitFor(page, "(" + kind.shown + ") === " + cef_testing::ToJson(CefValueOf(kind.expected)) + " && 'shown'"),
        "shown")
        << WaitFor(page, "'now: ' + (" + kind.shown + ")");
  }
  KeepScreenshot(page, "chat-kinds");
  // The client quotes texts only: the menu of a video offers no 引用, a structured text's does.
  const std::string menu =
      "(mid) => { document.querySelector('#list [data-mid=\"' + mid + '\"] .bubble').dispatchEvent(new MouseEvent("
      "'contextmenu', {bubbles: true, cancelable: true, clientX: 20, clientY: 20})); return Array.from("
      "document.querySelectorAll('.menu [role=menuitem]')).map((n) => n.textContent).join('|'); }";
  EXPECT_EQ(WaitFor(page, "(" + menu + ")('" + video.mid + "')"), "复制|转发|删除");
  EXPECT_EQ(WaitFor(page, "(" + menu + ")('" + mentioning.mid + "')"), "复制|引用|转发|删除");
  Run(page, "document.body.click()");
  Run(page, "document.getElementById('newer').click()");
  EXPECT_EQ(WaitFor(page, "(" + Place() + ") === 'newest' && (" + Hint() + ")"), "none");
  KeepScreenshot(page, "chat-kinds-newest");

  // The video opens in the viewer, which plays the client's copy of it.
  Run(page, in(video, ".video") + ".click()");
  EXPECT_TRUE(Sent("vonmir.message.openVideoViewer(5 arguments)"));
  const std::string opened = HostEvent(page, "open_video_viewer");
  std::string copy;
  ASSERT_TRUE(biz::LocalFileOfUrl(TextMember(opened, "url_download"), &copy)) << opened;
  std::string bytes, clip;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(copy), &bytes));
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(DemoMedia("clip.webm")), &clip));
  EXPECT_TRUE(bytes == clip) << copy;
  CefRefPtr<CefBrowser> viewer =
      OpenReady("video-viewer/index.html?params=" + utility::encodeUrl(TextMember(opened, "url_param")));
  ASSERT_TRUE(viewer);
  EXPECT_EQ(WaitFor(viewer,
                    "document.getElementById('video').videoWidth + 'x' + "
                    "document.getElementById('video').videoHeight === '320x180' && 'playable'"),
            "playable");
  viewer->GetHost()->CloseBrowser(true);

  // The voice plays in the page on the user's click: its seconds count down, and a click stops it.
  Click(page, in(voice, ".voice"));
  EXPECT_EQ(WaitFor(page, in(voice, ".voice") + ".classList.contains('playing') && " + in(voice, ".seconds") +
                              ".textContent === '1″' && 'counting'"),
            "counting")
      << WaitFor(page, "'now: ' + " + Row(voice.mid) + ".outerHTML");
  Click(page, in(voice, ".voice"));
  EXPECT_EQ(WaitFor(page, "!" + in(voice, ".voice") + ".classList.contains('playing') && " + in(voice, ".seconds") +
                              ".textContent === '2″' && 'stopped'"),
            "stopped");

  // The place opens on the web map through the desktop; the link as links do.
  Run(page, in(place, ".location") + ".click()");
  EXPECT_TRUE(QuietUntil([&] { return opener.Opened().size() == 1; }));
  const std::vector<std::string> maps = opener.Opened();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].substr(0, maps[0].find('?')), "https://map.vonmirgov.gov.cn/regeo");
  EXPECT_NE(maps[0].find("lng=116.39748&lat=39.90872&name=" + utility::encodeUrl("市政务服务中心")), std::string::npos)
      << maps[0];
  Run(page, in(link, ".link") + ".click()");
  EXPECT_TRUE(QuietUntil([&] { return !pages_->popups.empty(); }));
  EXPECT_EQ(pages_->popups, std::vector<std::string>{"https://www.example.org/guide"});
}

// Each change of a group shows as the group's own line, centred and grey, with the names in it: its making, who
// leaves or is removed, from its history when the chat opens; who joins, a new name, a new owner and its
// dismissal as they come while it is open.
TEST_F(ChatPageTest, EachChangeOfAGroupShowsAsTheGroupsOwnLine) {
  using ostrel::yorb::test_support::Nothing;
  using ostrel::yorb::test_support::Outcome;
  ostrel::yorb::test_support::User carol("10003");
  ASSERT_TRUE(carol.SignIn());
  // The server names only those it has seen act; the client names the others from the directory.
  AddPerson(10003, "Carol");
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  param.uids = {user_b_->id, carol.id};
  param.title = "同事 二、同事 三";
  param.operator_nick = "Alice";
  Outcome<ostrel::yorb::OVXConversation> created;
  user_a_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  ASSERT_EQ(created.ok.size(), 1u);
  const std::string group = created.ok.last().cid;
  // The group's lines as A's engine has them, the first `count` once that many came.
  auto lines = [&](size_t count) {
    std::vector<OVXMessage> found;
    EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) {
      const bool known = std::any_of(found.begin(), found.end(), [&](const OVXMessage& f) { return f.mid == m.mid; });
      if (!known && m.cid == group && biz::isSystemMsg(m))
        found.push_back(m);
      return found.size() >= count;
    })) << count;
    return found;
  };
  Outcome<Nothing> left, removed;
  user_b_->group->Leave({"Bob", group}, left.OnDone(), left.OnFail());
  ASSERT_TRUE(left.Wait());
  user_a_->group->RemoveMembers({"Alice", group, {{carol.id, "Carol"}}}, removed.OnDone(), removed.OnFail());
  ASSERT_TRUE(removed.Wait());
  ASSERT_EQ(lines(3).size(), 3u);
  Quiet(2);

  CefRefPtr<CefBrowser> page = OpenReady("chat/index.html");
  ASSERT_TRUE(page);
  Fire(page, "im.conversation.activeChange", Dictionary({{"cid", group}}));
  std::string shown = "Alice创建了群聊|Bob退出了群聊|Alice将Carol移出了群聊";
  EXPECT_EQ(WaitForTexts(page, "#list .mark.system", shown), shown);

  Outcome<std::vector<ostrel::yorb::OVXGroupMember>> added;
  user_a_->group->AddMembers({"Alice", group, {{carol.id, "Carol"}}}, added.OnOk(), added.OnFail());
  ASSERT_TRUE(added.Wait());
  struct Case {
    const char* change;
    ostrel::yorb::test_support::User* actor;
    std::function<void(ostrel::yorb::OVXGroupService&, Outcome<Nothing>*)> call;
    const char* line;
  };
  const Case cases[] = {
      {"joined", nullptr, nullptr, "Alice邀请Carol加入了群聊"},
      {"renamed", &carol,
       [&](ostrel::yorb::OVXGroupService& g, Outcome<Nothing>* o) {
         g.UpdateDefaultTitle({"Carol", group, "周例会"}, o->OnDone(), o->OnFail());
       },
       "Carol将群名称修改为“周例会”"},
      {"handed over", user_a_.get(),
       [&](ostrel::yorb::OVXGroupService& g, Outcome<Nothing>* o) {
         g.SetOwner({"Alice", group, {carol.id, "Carol"}}, o->OnDone(), o->OnFail());
       },
       "Alice将群主转让给Carol"},
      {"dismissed", &carol,
       [&](ostrel::yorb::OVXGroupService& g, Outcome<Nothing>* o) { g.Dismiss(group, o->OnDone(), o->OnFail()); },
       "Carol解散了群聊"},
  };
  size_t count = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    if (c.call) {
      Outcome<Nothing> done;
      c.call(*c.actor->group, &done);
      ASSERT_TRUE(done.Wait());
      ASSERT_EQ(done.fail.size(), 0u) << done.fail.last().reason;
    }
    const std::vector<OVXMessage> now = lines(++count);
    ASSERT_EQ(now.size(), count);
    Received(page, now.back());
    shown += std::string("|") + c.line;
    EXPECT_EQ(WaitForTexts(page, "#list .mark.system", shown), shown);
  }
  EXPECT_EQ(WaitFor(page, "getComputedStyle(document.querySelector('#list .mark.system')).textAlign"), "center");
  KeepScreenshot(page, "group-member-lines");
}

// A default emoticon's name in brackets, as the picker puts it in the box, shows as its picture, also right after
// an "@" that mentions nobody; other brackets stay as they were written.
TEST_F(ChatPageTest, EmoticonNamesShowAsTheirPictures) {
  const OVXMessage text = FromB("好[强]，[不认识] [微笑]@[强]");
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  const std::string bubble = Row(text.mid) + ".querySelector('.bubble')";
  EXPECT_EQ(WaitFor(page, Row(text.mid) + " && Array.from(" + bubble +
                              ".querySelectorAll('img.emoticon')).every((i) => i.complete && i.naturalWidth > 0) && "
                              "JSON.stringify(Array.from(" +
                              bubble + ".childNodes).map((n) => n.nodeType === 3 ? n.textContent : n.alt))"),
            R"(["好","[强]","，","[不认识]"," ","[微笑]","@","[强]"])");
  KeepScreenshot(page, "chat-emoticons");
}

// The controls of a message: the call each makes, and the host event the chat pane gets for it.
TEST_F(ChatPageTest, TheControlsOfAMessageReachTheChatPane) {
  const OVXMessage text = FromB("季度报告已发");
  const OVXMessage own = user_a_->SendText(cid_, "收到")->ok.last();
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  ASSERT_FALSE(WaitFor(page, Row(own.mid) + " && " + Row(text.mid)).empty());
  const std::string ids = R"("cid":")" + cid_ + R"(","mid":")" + text.mid + R"(")";
  const std::string menu =
      "(label, mid) => { const bubble = document.querySelector("
      "'#list [data-mid=\"' + mid + '\"] .bubble'); bubble.dispatchEvent(new MouseEvent("
      "'contextmenu', {bubbles: true, cancelable: true, clientX: 20, clientY: 20})); "
      "Array.from(document.querySelectorAll('.menu [role=menuitem]')).find((n) => "
      "n.textContent === label).click(); }";
  const struct {
    const char* control;
    std::string act;  // in the page
    std::string call;
    std::string event;
    std::string payload;
  } kControls[] = {
      {"复制", "(" + menu + ")('复制', '" + text.mid + "')", "vonmir.message.copyMessage(2 arguments)", "copy_msg",
       "{" + ids + "}"},
      {"引用", "(" + menu + ")('引用', '" + text.mid + "')", "vonmir.message.quoteMessage(1 arguments)", "reply_msg",
       "{" + ids + "}"},
      {"转发", "(" + menu + ")('转发', '" + text.mid + "')", "vonmir.message.forwardMessage(2 arguments)",
       "forward_msg", "{" + ids + R"(,"type":1})"},
      {"the sender's name", Row(text.mid) + ".querySelector('.who').click()",
       "vonmir.user.showProfileWithCid(2 arguments)", "show_profile", ""},
      {"the read mark", Row(own.mid) + ".querySelector('.read').click()",
       "vonmir.message.openReadStatusViewer(1 arguments)", "open_read_status_viewer",
       R"({"cid":")" + cid_ + R"(","mid":")" + own.mid + R"("})"},
  };
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.control);
    const size_t calls = calls_->size();
    const size_t events = PageHost(page)->events.size();
    Run(page, c.act);
    EXPECT_TRUE(Sent(c.call, calls));
    const std::string payload = HostEvent(page, c.event, events);
    if (!c.payload.empty()) {
      EXPECT_EQ(payload, c.payload);
    }
  }
}

// 删除 asks first in a box the page draws itself, as the chat pane serves no host call: 取消, Esc and a click beside
// the box keep the message, 确定 deletes it, and its row goes; the conversation's last message is then the one before
// it, with that one's time. The page asks its host nothing on the way.
TEST_F(ChatPageTest, ADeletionAsksInThePageAndOnlyItsConfirmationDeletes) {
  const OVXMessage earlier = user_a_->SendText(cid_, "先发的")->ok.last();
  const OVXMessage own = user_a_->SendText(cid_, "要删除的")->ok.last();
  ASSERT_TRUE(QuietUntil([&] { return EngineRecord(cid_).last_msg.mid == own.mid; }));
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  ASSERT_FALSE(WaitFor(page, Row(own.mid) + " && " + Row(earlier.mid)).empty());
  const std::string remove =
      "(() => { " + Row(own.mid) +
      ".querySelector('.bubble').dispatchEvent(new MouseEvent('contextmenu', "
      "{bubbles: true, cancelable: true, clientX: 20, clientY: 20})); Array.from(document.querySelectorAll("
      "'.menu [role=menuitem]')).find((n) => n.textContent === '删除').click(); })()";
  const std::string box =
      "(() => { const b = document.querySelector('.shade .confirm'); return b ? "
      "[b.getAttribute('role'), b.querySelector('h2').textContent, b.querySelector('p').textContent, "
      "Array.from(b.querySelectorAll('button')).map((n) => n.textContent).join('/')].join('|') : ''; "
      "})()";
  const struct {
    const char* label;
    const char* answer;  // what the user does in the box
  } keeps[] = {
      {"取消", "document.querySelectorAll('.shade .confirm button')[1].click()"},
      {"Esc", "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))"},
      {"beside", "document.querySelector('.shade').click()"},
  };
  for (const auto& c : keeps) {
    Run(page, remove);
    EXPECT_EQ(WaitFor(page, box), "alertdialog|删除消息|删除后将不再显示这条消息，确定删除吗？|确定/取消") << c.label;
    Run(page, c.answer);
    EXPECT_EQ(WaitFor(page, "!document.querySelector('.shade') && 'closed'"), "closed") << c.label;
    Quiet(2);
    EXPECT_EQ(own.mid, EngineRecord(cid_).last_msg.mid) << c.label;
    EXPECT_EQ(WaitFor(page, "!!" + Row(own.mid) + " && 'kept'"), "kept") << c.label;
  }

  Run(page, remove);
  EXPECT_EQ(WaitFor(page, box), "alertdialog|删除消息|删除后将不再显示这条消息，确定删除吗？|确定/取消");
  KeepScreenshot(page, "chat-delete-asked");
  Run(page, "document.querySelector('.shade .confirm button.primary').click()");
  EXPECT_EQ(WaitFor(page, "!" + Row(own.mid) + " && !!" + Row(earlier.mid) + " && 'gone'"), "gone");
  ASSERT_TRUE(QuietUntil([&] { return EngineRecord(cid_).last_msg.mid == earlier.mid; }));
  EXPECT_EQ(earlier.created_at, EngineRecord(cid_).last_msg.created_at);
  EXPECT_EQ(PageHost(page)->calls, std::vector<std::string>());
  KeepScreenshot(page, "chat-deleted");
}

// The user's own message shows once, sent, whatever order its stored copy, its send status and the server's copy
// reach the page in: a status that comes before its message waits for it, and a stored copy that comes after the
// sent one is no news.
TEST_F(ChatPageTest, AnOwnMessageShowsOnceSentInEveryOrderOfItsReports) {
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  enum Report { kStored, kStatus, kServer };
  const struct {
    const char* label;
    std::vector<Report> order;
  } cases[] = {
      {"stored, status, server", {kStored, kStatus, kServer}}, {"status, stored, server", {kStatus, kStored, kServer}},
      {"status, server, stored", {kStatus, kServer, kStored}}, {"server, status, stored", {kServer, kStatus, kStored}},
      {"stored, server, status", {kStored, kServer, kStatus}},
  };
  for (const auto& c : cases) {
    const OVXMessage message = user_a_->SendText(cid_, std::string("@所有人 ") + c.label)->ok.last();
    for (Report report : c.order) {
      if (report == kStored) {
        OVXMessage sending = message;
        sending.mid.clear();
        sending.status = ostrel::yorb::SEND_STATUS_SENDING;
        Received(page, sending);
      } else if (report == kServer) {
        Received(page, message);
      } else {
        CefRefPtr<CefDictionaryValue> change =
            Dictionary({{"cId", cid_}, {"uuid", message.localid}, {"messageId", message.mid}});
        change->SetInt("sendStatus", 1);
        change->SetDictionary("content", biz::getMsgContentDict(message));
        Fire(page, "im.message.sendStatusChange", change);
      }
    }
    const std::string shown =
        "(() => { const rows = Array.from(document.querySelectorAll('#list [data-key]')).filter((n) => "
        "n.textContent.includes(" +
        cef_testing::ToJson(CefValueOf(std::string(c.label))) +
        ")); "
        "return rows.length === 1 && rows[0].dataset.mid === " +
        cef_testing::ToJson(CefValueOf(message.mid)) + " && !rows[0].querySelector('.sending') && 'once, sent'; })()";
    EXPECT_EQ(WaitFor(page, shown), "once, sent") << c.label;
    Quiet(2);
    EXPECT_EQ(WaitFor(page, shown), "once, sent") << c.label;
  }
}

// 下载 asks the chat pane for the file; the page follows the download the pane reports, and 打开 opens the file
// where it landed, 打开文件夹 the folder it landed in.
TEST_F(ChatPageTest, AFileShowsItsDownloadAndOpensWhereItLanded) {
  const OVXMessage file = FileFromB("季度报告.pdf");
  family_testing::RecordingOpener opener;
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  const std::string row = Row(file.mid);
  const std::string shows = "[" + row + ".querySelector('.download-status').textContent, " + row +
                            ".querySelectorAll('.file button')[0].disabled, " + row +
                            ".querySelectorAll('.file button')[1].disabled, " + row +
                            ".querySelectorAll('.file button')[2].disabled].join('|')";
  ASSERT_EQ(WaitFor(page, row + " && " + row + ".querySelector('.file .name').textContent"), "季度报告.pdf");
  EXPECT_EQ(WaitFor(page, row + ".querySelectorAll('.file button')[2].textContent"), "打开文件夹");
  EXPECT_EQ(WaitFor(page, shows), "|false|true|true");

  Run(page, row + ".querySelectorAll('.file button')[0].click()");
  EXPECT_TRUE(Sent("vonmir.download.createTask(2 arguments)"));
  const std::string asked = HostEvent(page, "download_file");
  EXPECT_NE(asked.find(R"("cid":")" + cid_ + R"(")"), std::string::npos) << asked;
  EXPECT_NE(asked.find(R"("mid":")" + file.mid + R"(")"), std::string::npos) << asked;
  EXPECT_NE(asked.find(R"("file_name":"季度报告.pdf")"), std::string::npos) << asked;

  const std::string target = dir_ + "/下载/季度报告.pdf";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir_ + "/下载")));
  ASSERT_EQ(base::WriteFile(base::FilePath(target), "%PDF", 4), 4);
  CefRefPtr<CefDictionaryValue> option = Dictionary({{"conversationId", cid_}, {"messageId", file.mid}});
  const std::string cancel =
      "Array.from(" + row + ".querySelectorAll('.file button')).find((b) => b.textContent === '取消')";
  // While it comes the row offers its cancel, which names the task to the chat pane and says so until it ends.
  const struct {
    int status;
    std::vector<std::pair<std::string, std::string>> texts;
    std::string shown;
    bool cancelled_then;
  } kReports[] = {
      {0, {{"downloadSize", "0"}, {"totalSize", "0"}}, "下载中 0%|true|true|true", false},
      {0, {{"downloadSize", "1024"}, {"totalSize", "2048"}}, "下载中 50%|true|true|true", true},
      {3, {}, "已取消下载|false|true|true", false},
      {2, {{"errorMsg", "download file failed"}}, "下载失败：download file failed|false|true|true", false},
      {1, {{"targetPath", target}}, "已下载|false|false|false", false},
      // A second save that is cancelled leaves the first one's file to open.
      {0, {{"downloadSize", "0"}, {"totalSize", "0"}}, "下载中 0%|true|false|false", false},
      {3, {}, "已取消下载|false|false|false", false},
  };
  for (const auto& report : kReports) {
    SCOPED_TRACE(report.shown);
    CefRefPtr<CefDictionaryValue> status = Dictionary(report.texts);
    status->SetDictionary("option", option->Copy(false));
    status->SetString("taskId", "7");
    status->SetInt("status", report.status);
    Fire(page, "im.download.statusChange", status);
    EXPECT_EQ(WaitFor(page, "(" + shows + ") === '" + report.shown + "' && 'same'"), "same")
        << WaitFor(page, "'now: ' + " + shows);
    EXPECT_EQ(WaitFor(page, "String(!!(" + cancel + "))"), report.status == 0 ? "true" : "false");
    if (!report.cancelled_then)
      continue;
    KeepScreenshot(page, "chat-downloading");
    Run(page, "(" + cancel + ").click()");
    EXPECT_TRUE(Sent("vonmir.download.cancelTask(1 arguments)"));
    EXPECT_EQ(HostEvent(page, "cancel_download"), R"({"task_id":"7"})");
    EXPECT_EQ(WaitFor(page, row + ".querySelector('.download-status').textContent"), "正在取消…");
  }
  KeepScreenshot(page, "chat-downloaded");

  // The chat pane showed pages the path with the report.
  biz::ShowLocalFile(target);
  Run(page, row + ".querySelectorAll('.file button')[1].click()");
  EXPECT_TRUE(Sent("vonmir.message.openMessageFile(4 arguments)"));
  EXPECT_TRUE(QuietUntil([&] { return opener.Opened() == std::vector<std::string>{target}; }))
      << testing::PrintToString(opener.Opened());
  Run(page, row + ".querySelectorAll('.file button')[2].click()");
  EXPECT_TRUE(QuietUntil([&] {
    return opener.Opened() == std::vector<std::string>{target, dir_ + "/下载/"};
  })) << testing::PrintToString(opener.Opened());

  // The engine keeps where the file landed (as the download records it): listed afresh, as after signing in
  // again, the file still shows downloaded and opens from there.
  ostrel::yorb::test_support::Outcome<OVXMessage> copy;
  user_a_->msg->GetMessage(cid_, file.mid, copy.OnOk(), copy.OnFail());
  ASSERT_TRUE(copy.Wait());
  ostrel::yorb::test_support::Outcome<bool> recorded;
  user_a_->msg->UpdateLocalExtension({{cid_, copy.ok.last().localid, {{biz::kLocalExtFilePath, target}}}},
                                     recorded.OnDone(), recorded.OnFail());
  ASSERT_TRUE(recorded.Wait());
  Reopen(page);
  EXPECT_EQ(WaitFor(page, row + " && (" + shows + ") === '已下载|false|false|false' && 'same'"), "same")
      << WaitFor(page, "'now: ' + " + shows);
  Run(page, row + ".querySelectorAll('.file button')[1].click()");
  EXPECT_TRUE(QuietUntil([&] {
    return opener.Opened() == std::vector<std::string>{target, dir_ + "/下载/", target};
  })) << testing::PrintToString(opener.Opened());
}

// A file on its way up shows how much of it has gone, from the upload reports the chat pane passes on, on the
// placeholder the send shows at once.
TEST_F(ChatPageTest, AFileOnItsWayUpShowsItsProgress) {
  ostrel::yorb::OVXMsgSendMessage record;
  record.cid = cid_;
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  record.content.custom_content.type = biz::kMsgContentTypeFile;
  record.content.custom_content.binary_data =
      R"({"attachments":[{"extension":{"f_name":"年报.zip","f_size":"4096"}}]})";
  ostrel::yorb::test_support::Outcome<OVXMessage> stored;
  user_a_->msg->SendMessageTolocal(record, stored.OnOk(), stored.OnFail());
  ASSERT_TRUE(stored.Wait());
  ASSERT_EQ(1u, stored.ok.size());
  const OVXMessage placeholder = stored.ok.last();
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  Received(page, placeholder);
  const std::string row = "document.querySelector('#list [data-key=\"" + placeholder.localid + "\"]')";
  ASSERT_EQ(WaitFor(page, row + " && " + row + ".querySelector('.file .name').textContent"), "年报.zip");
  // From the start, before the first report.
  EXPECT_EQ(WaitFor(page, row + ".querySelector('.download-status').textContent"), "上传中 0%");
  for (const char* part : {"0.25", "0.5", "1"}) {
    SCOPED_TRACE(part);
    CefRefPtr<CefDictionaryValue> progress = Dictionary({{"cId", cid_}, {"uuid", placeholder.localid}});
    progress->SetString("uploadProgress", part);
    progress->SetInt("speed", -1);
    Fire(page, "im.message.uploadProgress", progress);
    const std::string shown = "上传中 " + std::to_string(static_cast<int>(std::stod(part) * 100)) + "%";
    EXPECT_EQ(WaitFor(page, row + ".querySelector('.download-status').textContent === '" + shown + "' && 'shown'"),
              "shown")
        << WaitFor(page, row + ".querySelector('.download-status').textContent");
    if (std::string(part) == "0.5")
      KeepScreenshot(page, "chat-uploading");
  }
  // Another conversation's report changes nothing here.
  CefRefPtr<CefDictionaryValue> elsewhere = Dictionary({{"cId", "10001:10003"}, {"uuid", placeholder.localid}});
  elsewhere->SetString("uploadProgress", "0.1");
  Fire(page, "im.message.uploadProgress", elsewhere);
  Quiet(2);
  EXPECT_EQ(WaitFor(page, row + ".querySelector('.download-status').textContent"), "上传中 100%");

  // Its cancel names the placeholder to the chat pane; the row says so until the placeholder goes, and then goes.
  Run(page, "Array.from(" + row + ".querySelectorAll('.file button')).find((b) => b.textContent === '取消').click()");
  EXPECT_TRUE(Sent("vonmir.fileTask.cancelTask(1 arguments)"));
  EXPECT_EQ(HostEvent(page, "cancel_file_task"), R"({"uuid":")" + placeholder.localid + R"("})");
  EXPECT_EQ(WaitFor(page, row + ".querySelector('.download-status').textContent"), "正在取消…");
  KeepScreenshot(page, "chat-upload-cancelling");
  CefRefPtr<CefDictionaryValue> gone = Dictionary({{"cId", cid_}, {"messageId", ""}, {"uuid", placeholder.localid}});
  gone->SetBool("deleted", true);
  Fire(page, "im.message.delete", gone);
  EXPECT_EQ(WaitFor(page, "!" + row + " && 'gone'"), "gone");
  KeepScreenshot(page, "chat-upload-cancelled");
}

// 引用's quotation shows above the input box until the reply goes or the user cancels it there; it stays with its
// conversation.
TEST_F(ChatPageTest, AQuotationShowsAboveTheBoxUntilCancelled) {
  const OVXMessage text = FromB("请速回电");
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  const std::string bar =
      "document.getElementById('reply').hidden ? 'hidden' : "
      "document.querySelector('#reply .quote').textContent.replace(/\\n/g, '|')";
  auto footer = [&](const std::string& cid, bool show) {
    CefRefPtr<CefDictionaryValue> payload = Dictionary({{"cid", cid}, {"type", "replyMsg"}});
    payload->SetBool("isShow", show);
    payload->SetDictionary("extension", show ? Dictionary({{"mdStr", "> ###### 同事 二\n> 请速回电\n"},
                                                           {"cid", cid},
                                                           {"msgId", text.mid},
                                                           {"createdAt", std::to_string(text.created_at)}})
                                             : CefDictionaryValue::Create());
    Fire(page, "im.conversation.footerBarVisibilityChange", payload);
  };
  EXPECT_EQ(WaitFor(page, bar), "hidden");
  // The sender is named from the directory.
  const std::string who = Row(text.mid) + " && " + Row(text.mid) + ".querySelector('.who').textContent";
  EXPECT_EQ(WaitFor(page, "(" + who + ") === '同事 二' && 'named'"), "named") << WaitFor(page, who);
  footer(cid_, true);
  EXPECT_EQ(WaitFor(page, "(" + bar + ") !== 'hidden' && (" + bar + ")"), "同事 二|请速回电");
  KeepScreenshot(page, "chat-quoting");

  // Another conversation's bar is not this one's; back in this one, the quotation is there again.
  Fire(page, "im.conversation.activeChange", Dictionary({{"cid", "10001:10003"}}));
  EXPECT_EQ(WaitFor(page, "(" + bar + ") === 'hidden' && 'hidden'"), "hidden");
  Fire(page, "im.conversation.activeChange", Dictionary({{"cid", cid_}}));
  EXPECT_EQ(WaitFor(page, "(" + bar + ") !== 'hidden' && (" + bar + ")"), "同事 二|请速回电");

  Run(page, "document.querySelector('#reply button.cancel').click()");
  EXPECT_TRUE(Sent("vonmir.conversation.closeFooterbar(1 arguments)"));
  EXPECT_EQ(HostEvent(page, "clear_reply_msg"), R"({"cid":")" + cid_ + R"("})");
  footer(cid_, false);
  EXPECT_EQ(WaitFor(page, "(" + bar + ") === 'hidden' && 'hidden'"), "hidden");
}

// A default emoticon in a quotation shows as its picture, as in the bubble: in the bar above the box and in a
// reply's quoted part.
TEST_F(ChatPageTest, EmoticonsInQuotationsShowAsTheirPictures) {
  const OVXMessage text = FromB("好的[微笑]");
  ostrel::yorb::OVXMsgSendMessage record;
  record.cid = cid_;
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  record.content.custom_content.type = biz::kMsgContentTypeReply;
  record.content.custom_content.binary_data =
      R"({"attachments":[{"extension":{"sourceMessageModel":"{\"type\":1,\"text\":\"好的[微笑]\",\"origin_mid\":\")" +
      text.mid + R"(\"}","sourceNick":"同事 二","replyContent":"收到[大笑]","atListJson":"{}"}}]})";
  ostrel::yorb::test_support::Outcome<OVXMessage> sent;
  user_b_->msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
  ASSERT_TRUE(sent.Wait());
  ASSERT_EQ(sent.ok.size(), 1u);
  const std::string reply = sent.ok.last().mid;
  EXPECT_TRUE(user_a_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == reply; }));
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  // Each picture by its name, the rest as text.
  auto shown = [](const std::string& node) {
    return "(() => { const n = " + node +
           "; return n ? Array.from(n.childNodes).map((c) => c.nodeType === 3 ? "
           "c.textContent : (c.tagName === 'IMG' ? 'img:' + c.title : c.textContent)).join('|').replace(/\\n/g, '/') : "
           "''; "
           "})()";
  };
  const std::string quoted = shown(Row(reply) + " && " + Row(reply) + ".querySelector('.bubble .quote')");
  EXPECT_EQ(WaitFor(page, "(" + quoted + ").includes('img:微笑') && (" + quoted + ")"), "同事 二/好的|img:微笑")
      << WaitFor(page, quoted);
  EXPECT_EQ(WaitFor(page, Row(reply) + ".querySelector('.bubble img[title=\"大笑\"]') && 'answer'"), "answer");

  CefRefPtr<CefDictionaryValue> payload = Dictionary({{"cid", cid_}, {"type", "replyMsg"}});
  payload->SetBool("isShow", true);
  payload->SetDictionary("extension", Dictionary({{"mdStr", "> ###### 同事 二\n> 好的[微笑]\n"},
                                                  {"cid", cid_},
                                                  {"msgId", text.mid},
                                                  {"createdAt", std::to_string(text.created_at)}}));
  Fire(page, "im.conversation.footerBarVisibilityChange", payload);
  const std::string bar = shown("document.querySelector('#reply .quote')");
  EXPECT_EQ(WaitFor(page, "(" + bar + ").includes('img:') && (" + bar + ")"), "同事 二/好的|img:微笑")
      << WaitFor(page, bar);
  // Every picture loaded, as the user sees them.
  EXPECT_EQ(WaitFor(page,
                    "Array.from(document.querySelectorAll('img.emoticon')).every((i) => i.complete && "
                    "i.naturalWidth > 0) && 'loaded'"),
            "loaded");
  KeepScreenshot(page, "chat-quoting-emoticons");
}

// New messages come into view while the reader is at the newest; a reader further up stays there and is told.
TEST_F(ChatPageTest, NewMessagesComeIntoViewUnlessTheReaderIsFurtherUp) {
  for (int i = 0; i < 24; ++i)
    FromB("第 " + std::to_string(i) + " 条");
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  ASSERT_FALSE(WaitFor(page, "document.querySelectorAll('#list [data-mid]').length >= 20").empty());
  // Opened at the first of the unread ones; the hint takes the reader to the newest.
  Run(page, "document.getElementById('newer').click()");
  EXPECT_EQ(WaitFor(page, "(" + Place() + ") === 'newest' && 'same'"), "same") << WaitFor(page, Place());

  // A picture's message may say its sides (as an encrypted one does) or not: either way it loads after it shows.
  const struct {
    const char* what;
    bool mine;
    bool further_up;  // the reader scrolled up first
    QSize picture;    // none: a text
    bool sides_said;
    std::string place;
    std::string hint;
  } kCases[] = {
      {"received at the newest", false, false, {}, false, "newest", "none"},
      {"received further up", false, true, {}, false, "at 100", "↓ 1 条新消息"},
      {"received again further up", false, false, {}, false, "at 100", "↓ 2 条新消息"},
      {"sent further up", true, true, {}, false, "newest", "none"},
      {"a tall picture received at the newest", false, false, {300, 500}, false, "newest", "none"},
      {"a wide picture received at the newest", false, false, {1920, 1080}, true, "newest", "none"},
      {"a tall picture sent at the newest", true, false, {300, 500}, false, "newest", "none"},
      {"a wide picture sent at the newest", true, false, {1920, 1080}, true, "newest", "none"},
      {"a text received after the pictures", false, false, {}, false, "newest", "none"},
      {"a tall picture received further up", false, true, {300, 500}, true, "at 100", "↓ 1 条新消息"},
      {"a wide picture sent further up", true, true, {1920, 1080}, false, "newest", "none"},
  };
  int sent = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.further_up) {
      EXPECT_EQ(ScrollTo(page, 100), "100");
    }
    const std::string text = "新的 " + std::to_string(++sent);
    OVXMessage message;
    if (c.picture.isEmpty())
      message = c.mine ? user_a_->SendText(cid_, text)->ok.last() : FromB(text);
    else
      message = Picture(c.mine ? *user_a_ : *user_b_, c.picture, c.sides_said);
    if (c.mine && !c.picture.isEmpty())
      SentThroughThePage(page, message);
    else
      Received(page, message);
    ASSERT_FALSE(WaitFor(page, Row(message.mid)).empty());
    if (!c.picture.isEmpty()) {
      // Loaded, at its own proportions within the thumbnail's square.
      const QSize shown = c.picture.scaled(240, 240, Qt::KeepAspectRatio);
      const std::string img = Row(message.mid) + ".querySelector('img.thumb')";
      EXPECT_EQ(WaitFor(page, img + ".complete && " + img + ".naturalWidth > 0 && " + img + ".width + 'x' + " + img +
                                  ".height === '" + std::to_string(shown.width()) + "x" +
                                  std::to_string(shown.height()) + "' && 'loaded'"),
                "loaded")
          << WaitFor(page, "'now: ' + " + img + ".width + 'x' + " + img + ".height");
    }
    EXPECT_EQ(WaitFor(page, "(" + Place() + ") === '" + c.place + "' && 'same'"), "same") << WaitFor(page, Place());
    EXPECT_EQ(WaitFor(page, "(" + Hint() + ") === '" + c.hint + "' && 'same'"), "same") << WaitFor(page, Hint());
    // At the newest, the whole row is on the screen: the picture, its time and its read mark.
    if (c.place == "newest") {
      EXPECT_EQ(WaitFor(page, "(" + InView(message.mid) + ") === 'in view' && 'whole'"), "whole")
          << WaitFor(page, InView(message.mid));
    }
  }
  KeepScreenshot(page, "chat-newer-pictures");
  // The hint takes the reader to the newest.
  EXPECT_EQ(ScrollTo(page, 100), "100");
  Received(page, FromB("最后一条"));
  EXPECT_EQ(WaitFor(page, "(" + Hint() + ") === '↓ 1 条新消息' && 'same'"), "same");
  KeepScreenshot(page, "chat-newer");
  Run(page, "document.getElementById('newer').click()");
  EXPECT_EQ(WaitFor(page, "(" + Place() + ") === 'newest' && (" + Hint() + ")"), "none");
}

// A reader who scrolled up stays there when the list is drawn again before the page heard of the scroll: on a
// busy machine the next frame, which brings the scroll to the page, can come after a message.
TEST_F(ChatPageTest, AReaderFurtherUpStaysThereWhenTheListIsDrawnBeforeTheNextFrame) {
  const std::vector<OVXMessage> own = OwnTexts(24, "第 ");
  CefRefPtr<CefBrowser> page = OpenAtTheNewest(own);
  ASSERT_TRUE(page);
  const OVXMessage arrived = FromB("滚动时来的");
  HoldFrames(page, true);
  Run(page, "document.getElementById('messages').scrollTop = 100");
  Received(page, arrived);
  ASSERT_FALSE(WaitFor(page, Row(arrived.mid)).empty());
  HoldFrames(page, false);
  EXPECT_EQ(WaitFor(page, "(" + Hint() + ") === '↓ 1 条新消息' && (" + Place() + ")"), "at 100")
      << WaitFor(page, "(" + Place() + ") + ', ' + (" + Hint() + ")");
  // And once it heard of it, a change of the list's height leaves the reader there too.
  Run(page,
      "window.framed = ''; document.getElementById('list').append(document.createElement('br')); "
      "requestAnimationFrame(() => requestAnimationFrame(() => { window.framed = " +
          Place() + "; }))");
  EXPECT_EQ(WaitFor(page, "window.framed"), "at 100");
}

// Others' messages that came while the chat was off the screen, at the newest, are not scrolled past: back on the
// screen, the list stands at the first of them with the hint counting those further down.
TEST_F(ChatPageTest, BackOnTheScreenTheChatGoesOnFromTheFirstMessageThatCameMeanwhile) {
  const std::vector<OVXMessage> own = OwnTexts(20, "读过的 ");
  CefRefPtr<CefBrowser> page = OpenAtTheNewest(own);
  ASSERT_TRUE(page);
  const std::vector<OVXMessage> came = WhileOffTheScreen(page, 15, "离开时来的 ");
  ASSERT_EQ(came.size(), 15u);
  EXPECT_EQ(WaitFor(page, "(" + InView(came.front().mid) + ") === 'in view' && 'same'"), "same")
      << WaitFor(page, InView(came.front().mid));
  EXPECT_EQ(WaitFor(page, "(" + InView(came.back().mid) + ")"), "below");
  EXPECT_EQ(WaitFor(page, "/^↓ [1-9][0-9]* 条新消息$/.test(" + Hint() + ") && 'hint'"), "hint")
      << WaitFor(page, Hint());
  KeepScreenshot(page, "chat-back-on-screen");
  EXPECT_TRUE(QuietUntil([&] { return AtB(came.front().mid).unread_count == 0; }));
  EXPECT_EQ(AtB(came.back().mid).unread_count, 1);
}

// A chat closed with its row (移除会话) and opened again once new messages brought the row back goes on from the
// first of them, also when a tall picture, whose sides its message does not say, stands before them.
TEST_F(ChatPageTest, AChatOpenedAgainGoesOnFromTheFirstNewMessageAfterATallPicture) {
  const std::vector<OVXMessage> own = OwnTexts(20, "读过的 ");
  CefRefPtr<CefBrowser> page = OpenAtTheNewest(own);
  ASSERT_TRUE(page);
  const OVXMessage tall = Picture(*user_b_, QSize(300, 500), false);
  Received(page, tall);
  const std::string img = Row(tall.mid) + " && " + Row(tall.mid) + ".querySelector('img.thumb')";
  ASSERT_EQ(WaitFor(page, "(" + img + ") && (" + img + ").complete && (" + img + ").naturalWidth > 0 && 'loaded'"),
            "loaded");
  const std::vector<OVXMessage> came = WhileOffTheScreen(page, 8, "移除后来的 ");
  ASSERT_EQ(came.size(), 8u);
  Fire(page, "im.conversation.activeChange", Dictionary({{"cid", cid_}}));
  EXPECT_EQ(WaitFor(page, "(" + InView(came.front().mid) + ") === 'in view' && 'first'"), "first")
      << WaitFor(page, InView(came.front().mid));
  // The rest are on the screen too, or the hint counts them.
  EXPECT_EQ(WaitFor(page, "((" + InView(came.back().mid) + ") === 'in view' || /^↓ [1-9][0-9]* 条新消息$/.test(" +
                              Hint() + ")) && 'told'"),
            "told")
      << WaitFor(page, InView(came.back().mid) + " + ', ' + " + Hint());
  KeepScreenshot(page, "chat-opened-again-after-picture");
}

// Others' messages are read only while the chat is on the user's screen: not on another tab, then at once back.
TEST_F(ChatPageTest, MessagesAreReadOnlyWhileTheChatIsOnTheScreen) {
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  // "请选择会话" stands until the page has its conversation.
  EXPECT_EQ(WaitForTexts(page, "#list .empty", "暂无消息"), "暂无消息");
  Shown(page, false);
  const OVXMessage text = FromB("在别的页面时来的");
  const size_t calls = calls_->size();
  Received(page, text);
  ASSERT_FALSE(WaitFor(page, Row(text.mid)).empty());
  // The row has been on the page's screen for a frame, where the page would have seen it (the row each drawing
  // of the list makes); a call made after that comes after any the page made then.
  const std::string seen =
      "(() => { const row = " + Row(text.mid) +
      "; if (row !== window.probed) { window.probed = row; window.rowSeen = false; new IntersectionObserver("
      "(all) => { if (all.some((e) => e.isIntersecting)) window.rowSeen = true; }, {root: "
      "document.getElementById('messages')}).observe(row); } return window.rowSeen && 'seen'; })()";
  EXPECT_EQ(WaitFor(page, seen), "seen");
  Run(page, "vm.call('my.getMyOpenId')");
  EXPECT_TRUE(QuietUntil([&] {
    return std::any_of(calls_->begin() + calls, calls_->end(),
                       [](const std::string& call) { return call.rfind("vonmir.my.getMyOpenId", 0) == 0; });
  }));
  for (size_t at = calls; at < calls_->size(); ++at)
    EXPECT_NE((*calls_)[at].rfind("vonmir.message.updateToRead", 0), 0u) << "read while off the screen";
  EXPECT_EQ(AtB(text.mid).unread_count, 1);

  Shown(page, true);
  EXPECT_TRUE(Sent("vonmir.message.updateToRead(2 arguments)", calls));
  EXPECT_TRUE(QuietUntil([&] { return AtB(text.mid).unread_count == 0; })) << "B's message is still unread";
}

// The people of the chat show the pictures the client keeps for them.
TEST_F(ChatPageTest, PeopleShowTheirPictures) {
  const OVXMessage theirs = FromB("有头像");
  const OVXMessage own = user_a_->SendText(cid_, "我也有")->ok.last();
  const base::FilePath user_dir(dir_ + "/10001");
  UserFolder folder(user_dir);
  ASSERT_TRUE(base::CreateDirectory(user_dir));
  const struct {
    const char* who;
    std::string mid;
    std::string media_id;  // the directory's picture of the sender
    int size;
  } kPeople[] = {
      {"the colleague", theirs.mid, gateway::DirectoryService::kColleagueAvatar, 48},
      {"the user", own.mid, gateway::DemoAccount().avatar, 40},
  };
  // The pictures the client fetched for the conversation list, kept under their media address's last part.
  for (const auto& person : kPeople) {
    const std::string url = biz::MediaIdManager::MediaIdToUrl(person.media_id, "thumb");
    const std::string picture = gateway::MediaService::AvatarPng(person.size, 0x2e9d6a, 0xe6f5ee);
    ASSERT_EQ(base::WriteFile(user_dir.Append(url.substr(url.rfind('/') + 1)), picture.data(), picture.size()),
              static_cast<int>(picture.size()));
  }
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  for (const auto& person : kPeople) {
    SCOPED_TRACE(person.who);
    const std::string avatar = Row(person.mid) + ".querySelector('.avatar img')";
    EXPECT_EQ(WaitFor(page, Row(person.mid) + " && " + avatar + " && " + avatar + ".naturalWidth > 0 && " + avatar +
                                ".naturalWidth + 'px'"),
              std::to_string(person.size) + "px")
        << WaitFor(page, Row(person.mid) + ".querySelector('.avatar').innerHTML || 'empty'");
  }
  KeepScreenshot(page, "chat-pictures");
}

// 转发's picker (the chat pane opens it on the recent conversations, with at most one choice) hands the person or
// the group conversation ticked back where the chat's forwarding reads the picked people and conversations.
TEST_F(ChatPageTest, TheForwardPickerHandsThePersonOrConversationTickedBack) {
  const std::string group = GroupOfAAndB("转发测试组").cid;
  const struct {
    const char* what;
    std::string search;  // typed first, when not empty
    std::string row;
    std::string ids;
  } kPicks[] = {
      {"a person found", "同事", "li[data-uid=\"10002\"]", R"("ids":{"cids":[],"uids":["10002"]})"},
      {"a recent group", "", "li[data-cid=\"" + group + "\"]", R"("ids":{"cids":[")" + group + R"("],"uids":[]})"},
  };
  for (const auto& pick : kPicks) {
    SCOPED_TRACE(pick.what);
    CefRefPtr<CefBrowser> page = OpenReady(
        "select-user/index.html?params=%7B%22maxItems%22%3A1%2C%22currentPanelOptions%22%3A%7B%22type%22%3A5%7D%7D");
    ASSERT_TRUE(page);
    if (!pick.search.empty()) {
      Run(page, "var i = document.querySelector('input[type=search]'); i.value = '" + pick.search +
                    "'; i.dispatchEvent(new Event('input'))");
    }
    const std::string box = "document.querySelector('#candidates " + pick.row + " input')";
    ASSERT_EQ(WaitFor(page, box + " && 'listed'"), "listed")
        << WaitFor(page, "Array.from(document.querySelectorAll('#candidates li')).map((n) => n.outerHTML).join('|')");
    Run(page, box + ".click()");
    Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '确定').click()");
    const std::string handed = HostEvent(page, "set_browser_data");
    EXPECT_NE(handed.find(pick.ids), std::string::npos) << handed;
    page->GetHost()->CloseBrowser(true);
  }
}

// The chat's history dialog opens on the conversation's latest messages, newest first; one opens the chat at it.
TEST_F(ChatPageTest, TheHistoryOpensOnTheLatestMessages) {
  FromB("上周的通知");
  const OVXMessage last = FromB("本周的通知");
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenReady("search-more/index.html?cid=" + cid_);
  ASSERT_TRUE(page);
  EXPECT_EQ(
      WaitFor(page,
              "Array.from(document.querySelectorAll('#found li')).map((li) => li.querySelector('.excerpt').textContent)"
              ".join('|') === '本周的通知|上周的通知' && 'listed'"),
      "listed");
  KeepScreenshot(page, "search-more-latest");
  Run(page, "document.querySelector('#found li').click()");
  EXPECT_EQ(HostEvent(page, "active_conv"), R"({"cid":")" + cid_ + R"(","created_at":")" +
                                                std::to_string(last.created_at) + R"(","keyword":"","mid":")" +
                                                last.mid + R"("})");
}

// A chat opens where the reader goes on: at the newest when the unread messages fit below the first of them,
// else at the first unread one, with the hint counting those below; the hint takes the reader to the newest.
TEST_F(ChatPageTest, AChatOpensAtItsFirstUnreadMessage) {
  OwnTexts(20, "读过的 ");
  const struct {
    const char* what;
    int unread;
    std::string first_place;  // of the first unread message
    bool hint;
  } kCases[] = {
      {"a few unread", 2, "in view", false},
      {"more unread than fit", 25, "in view", true},
  };
  CefRefPtr<CefBrowser> page = OpenReady("chat/index.html");
  ASSERT_TRUE(page);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<OVXMessage> unread;
    for (int i = 0; i < c.unread; ++i)
      unread.push_back(FromB(std::string(c.what) + " " + std::to_string(i)));
    Quiet(2);
    Reopen(page);
    ASSERT_FALSE(WaitFor(page, Row(unread.back().mid) + " && " + Row(unread.front().mid)).empty());
    EXPECT_EQ(WaitFor(page, "(" + InView(unread.front().mid) + ") === '" + c.first_place + "' && 'same'"), "same")
        << WaitFor(page, InView(unread.front().mid));
    if (!c.hint) {
      EXPECT_EQ(WaitFor(page, "(" + Place() + ") === 'newest' && (" + Hint() + ")"), "none");
      continue;
    }
    EXPECT_EQ(WaitFor(page, "(" + InView(unread.back().mid) + ") === 'below' && 'below'"), "below");
    EXPECT_EQ(WaitFor(page, "/^↓ [1-9][0-9]* 条新消息$/.test(" + Hint() + ") && 'hint'"), "hint")
        << WaitFor(page, Hint());
    KeepScreenshot(page, "chat-first-unread");
    // What is on the screen is read, what is below is not yet.
    EXPECT_TRUE(QuietUntil([&] { return AtB(unread.front().mid).unread_count == 0; }));
    EXPECT_EQ(AtB(unread.back().mid).unread_count, 1);
    Run(page, "document.getElementById('newer').click()");
    EXPECT_EQ(WaitFor(page, "(" + Place() + ") === 'newest' && (" + Hint() + ")"), "none");
    EXPECT_TRUE(QuietUntil([&] { return AtB(unread.back().mid).unread_count == 0; }));
  }
}

// The reply bar opening over a reader at the newest leaves the last message in view, and one arriving while it
// is open comes into view.
TEST_F(ChatPageTest, TheReplyBarLeavesTheNewestInView) {
  const std::vector<OVXMessage> own = OwnTexts(20, "第 ");
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  ASSERT_EQ(WaitFor(page, "(" + InView(own.back().mid) + ") === 'in view' && 'in view'"), "in view");
  CefRefPtr<CefDictionaryValue> bar = Dictionary({{"cid", cid_}, {"type", "replyMsg"}});
  bar->SetBool("isShow", true);
  bar->SetDictionary("extension", Dictionary({{"mdStr", "> ###### Demo 用户\n> 第 19\n"}, {"msgId", own.back().mid}}));
  Fire(page, "im.conversation.footerBarVisibilityChange", bar);
  ASSERT_FALSE(WaitFor(page, "!document.getElementById('reply').hidden && 'open'").empty());
  EXPECT_EQ(WaitFor(page, "(" + InView(own.back().mid) + ") === 'in view' && 'same'"), "same")
      << WaitFor(page, InView(own.back().mid));
  const OVXMessage arrived = FromB("引用时来的");
  Received(page, arrived);
  EXPECT_EQ(WaitFor(page, "(" + InView(arrived.mid) + ") === 'in view' && (" + Hint() + ")"), "none")
      << WaitFor(page, InView(arrived.mid));
  KeepScreenshot(page, "chat-reply-bar-newest");
}

// After a jump to a message found in the history, what the user sends shows at the newest, with nothing left to
// tell: unread messages on the way do not hold the list back.
TEST_F(ChatPageTest, WhatTheUserSendsAfterAJumpShowsAtTheNewest) {
  const std::vector<OVXMessage> own = OwnTexts(25, "记录 ");
  std::vector<OVXMessage> unread;
  for (int i = 0; i < 25; ++i)
    unread.push_back(FromB("未读 " + std::to_string(i)));
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  ASSERT_FALSE(WaitFor(page, Row(unread.back().mid)).empty());
  const OVXMessage& found = own[3];
  Fire(page, "im.conversation.activeChange",
       Dictionary({{"cid", cid_}, {"messageId", found.mid}, {"createdAt", std::to_string(found.created_at)}}));
  ASSERT_EQ(WaitFor(page, "(" + InView(found.mid) + ") === 'in view' && 'shown'"), "shown");
  const OVXMessage sent = user_a_->SendText(cid_, "跳转后发的")->ok.last();
  Received(page, sent);
  EXPECT_EQ(WaitFor(page, Row(sent.mid) + " && (" + InView(sent.mid) + ") === 'in view' && (" + Hint() + ")"), "none")
      << WaitFor(page, "(" + InView(sent.mid) + ") + ', ' + (" + Hint() + ")");
  KeepScreenshot(page, "chat-sent-after-jump");
}

// A message found by a search or in the history opens in the middle of the view, marked, in the open chat as
// from another one; later ones load on scrolling down, and one arriving meanwhile is counted.
TEST_F(ChatPageTest, AFoundMessageOpensInViewAndMarked) {
  const std::vector<OVXMessage> own = OwnTexts(45, "记录 ");
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenChat();
  ASSERT_TRUE(page);
  ASSERT_FALSE(WaitFor(page, Row(own.back().mid)).empty());
  const OVXMessage& found = own[5];
  const struct {
    const char* what;
    bool from_another;
  } kCases[] = {{"in the open chat", false}, {"from another chat", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.from_another) {
      Fire(page, "im.conversation.activeChange", Dictionary({{"cid", "10001:10003"}}));
      EXPECT_EQ(WaitForTexts(page, "#list .empty", "暂无消息"), "暂无消息");
    }
    Fire(page, "im.conversation.activeChange",
         Dictionary({{"cid", cid_},
                     {"messageId", found.mid},
                     {"keyword", ""},
                     {"createdAt", std::to_string(found.created_at)}}));
    EXPECT_EQ(WaitFor(page, "(" + InView(found.mid) + ") === 'in view' && " + Row(found.mid) +
                                ".classList.contains('found') && 'marked'"),
              "marked")
        << WaitFor(page, InView(found.mid));
    EXPECT_EQ(WaitFor(page, "document.querySelectorAll('#list .found').length"), "1");
  }
  KeepScreenshot(page, "chat-found");
  EXPECT_EQ(WaitFor(page, Row(own.back().mid) + " ? 'shown' : 'not yet'"), "not yet") << "the newest, before scrolling";

  const OVXMessage arrived = FromB("找到时来的");
  Received(page, arrived);
  EXPECT_EQ(WaitFor(page, "(" + Hint() + ") === '↓ 1 条新消息' && 'same'"), "same") << WaitFor(page, Hint());
  // Scrolling down loads the later messages up to the newest.
  const std::string down =
      "(() => { const s = document.getElementById('messages'); s.scrollTop = s.scrollHeight; "
      "return " +
      Row(arrived.mid) + " ? 'newest' : ''; })()";
  EXPECT_EQ(WaitFor(page, down), "newest");
  EXPECT_EQ(WaitFor(page, "(" + Hint() + ") === 'none' && " + Row(own.back().mid) + " && 'all'"), "all");
}

// A burst of a thousand messages into the open chat, with the user's own texts, a recall and a read mark among
// them, shows each message once, in the order of their times under their days, the recall and the read count as
// they came, and the reader at the newest; each message draws its own row, not the whole list again.
TEST_F(ChatPageTest, ABurstIntoTheOpenChatDrawsEachMessageOnceInItsPlace) {
  constexpr int kBurst = 1000;
  const std::vector<OVXMessage> history = OwnTexts(20, "读过的 ");
  CefRefPtr<CefBrowser> page = OpenAtTheNewest(history);
  ASSERT_TRUE(page);
  const std::vector<OVXMessage> burst = TextsFromB(kBurst, "连发 ");
  ASSERT_EQ(burst.size(), static_cast<size_t>(kBurst));
  // Sent after the burst, they come through the page in the middle of it: the later ones of the burst go before
  // them.
  const std::vector<OVXMessage> own = OwnTexts(3, "我的 ");
  // B recalls one of the burst and reads the user's first text.
  const OVXMessage& recalled = burst[10];
  ostrel::yorb::test_support::Outcome<OVXMessage> recall;
  user_b_->msg->RecallMessage(cid_, recalled.mid, recall.OnDone(), recall.OnFail());
  ASSERT_TRUE(recall.Wait());
  ASSERT_TRUE(user_a_->msg_events->recalled.WaitUntil([&](const OVXMessage& m) { return m.mid == recalled.mid; }));
  user_b_->msg->UpdateMessageToRead(cid_, {own[0].mid});
  OVXMessage read;
  ASSERT_TRUE(user_a_->msg_events->unread_changed.WaitUntil([&](const OVXMessage& m) {
    read = m;
    return m.mid == own[0].mid && m.unread_count == 0;
  }));

  // Every row the list is given from here on.
  Run(page,
      "window.drawn = 0; new MutationObserver((changes) => { for (const c of changes) { for (const n of "
      "c.addedNodes) { if (n.dataset && n.dataset.key !== undefined) ++window.drawn; } } })"
      ".observe(document.getElementById('list'), {childList: true})");
  int events = 0;
  std::vector<OVXMessage> fired = history;
  for (int i = 0; i < kBurst; ++i) {
    Received(page, burst[i]);
    fired.push_back(burst[i]);
    ++events;
    if (i == kBurst / 2) {
      for (const OVXMessage& message : own) {
        SentThroughThePage(page, message);
        fired.push_back(message);
        events += 2;
      }
    }
    if (i == kBurst * 3 / 4) {
      Fire(page, "im.message.recall", Dictionary({{"cId", cid_}, {"messageId", recalled.mid}}));
      CefRefPtr<CefDictionaryValue> counted =
          Dictionary({{"cId", cid_}, {"uuid", read.localid}, {"messageId", read.mid}});
      CefRefPtr<CefDictionaryValue> figures = CefDictionaryValue::Create();
      figures->SetInt("unReadCount", read.unread_count);
      figures->SetInt("totalCount", read.receiver_count);
      counted->SetDictionary("senderMessageStatus", figures);
      Fire(page, "im.message.readStatusChange", counted);
      events += 2;
    }
  }
  // However long a loaded machine takes, as long as the page gets on.
  const size_t total = fired.size();
  const std::string shown = "document.querySelectorAll('#list [data-key]').length";
  for (std::string now = "0"; now != std::to_string(total);) {
    now = WaitFor(page, "(" + shown + " === " + std::to_string(total) + " || " + shown + " > " + now + ") && String(" +
                            shown + ")");
    ASSERT_FALSE(now.empty());
  }

  // The list as the page shows it: each day's line, then its messages by their times (those of one time in the
  // order they came).
  std::stable_sort(fired.begin(), fired.end(),
                   [](const OVXMessage& a, const OVXMessage& b) { return a.created_at < b.created_at; });
  std::string expected = "[";
  std::string day;
  size_t items = total;
  for (const OVXMessage& message : fired) {
    const std::string its = QDateTime::fromMSecsSinceEpoch(message.created_at).toString("yyyy-MM-dd").toStdString();
    if (its != day) {
      expected += "'day " + its + "',";
      ++items;
    }
    day = its;
    expected += "'" + message.mid + "',";
  }
  expected += "]";
  // Compared in the page, which names the first place where it differs.
  const std::string listed =
      "(() => { const wanted = " + expected +
      "; const shown = Array.from(document.getElementById('list').children, (n) => n.classList.contains('day') ? "
      "'day ' + n.textContent : n.dataset.mid); for (let i = 0; i < Math.max(wanted.length, shown.length); ++i) { "
      "if (wanted[i] !== shown[i]) return 'at ' + i + ' of ' + shown.length + ': ' + shown[i] + ' for ' + wanted[i]; "
      "} return 'all ' + shown.length; })()";
  EXPECT_EQ(WaitFor(page, listed), "all " + std::to_string(items));
  const auto row = [](const OVXMessage& m) { return "#list [data-mid=\"" + m.mid + "\"]"; };
  EXPECT_EQ(WaitForTexts(page, row(recalled) + ".recalled", "同事 二撤回了一条消息"), "同事 二撤回了一条消息");
  EXPECT_EQ(WaitForTexts(page, row(own[0]) + " .read", "已读"), "已读");
  EXPECT_EQ(WaitForTexts(page, row(own[1]) + " .read", "未读"), "未读");
  EXPECT_EQ(WaitForTexts(page, "#list .sending", ""), "");
  EXPECT_EQ(WaitFor(page, "(" + Place() + ") === 'newest' && (" + Hint() + ")"), "none");
  // A row a message and one for each change of it, and a sender's rows once more when the sender's name and
  // picture come: never the whole list for each message.
  const std::string drawn = WaitFor(page, "String(window.drawn)");
  ASSERT_FALSE(drawn.empty());
  EXPECT_GE(std::stoi(drawn), kBurst);
  EXPECT_LE(std::stoi(drawn), events + 2 * static_cast<int>(total)) << "rows drawn for " << events << " events";
  KeepScreenshot(page, "chat-burst");
}

// Messages of earlier days that come late (as the sync after signing in brings them) take their places among the
// rows on show, each day under its own line, and one of a day on show goes under that day's line.
TEST_F(ChatPageTest, LateMessagesOfEarlierDaysGoUnderTheirOwnDays) {
  const std::vector<OVXMessage> history = OwnTexts(2, "今天的 ");
  CefRefPtr<CefBrowser> page = OpenAtTheNewest(history);
  ASSERT_TRUE(page);
  const std::vector<OVXMessage> came = TextsFromB(3, "晚到的 ");
  ASSERT_EQ(came.size(), 3u);
  constexpr int64_t kDay = 24 * 3600 * 1000;
  // How long before the first text of today each was written: a day, three days, and just before the first.
  const int64_t kBack[] = {kDay, 3 * kDay, kDay + 1};
  std::vector<std::pair<int64_t, std::string>> shown;
  for (const OVXMessage& message : history)
    shown.emplace_back(message.created_at, message.mid);
  const std::string listed =
      "Array.from(document.getElementById('list').children, (n) => n.classList.contains('day') ? 'day ' + "
      "n.textContent : n.dataset.mid).join('|')";
  for (size_t i = 0; i < came.size(); ++i) {
    SCOPED_TRACE(came[i].mid);
    OVXMessage late = came[i];
    late.created_at = history.front().created_at - kBack[i];
    Received(page, late);
    shown.emplace_back(late.created_at, late.mid);
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string expected;
    std::string day;
    for (const auto& [at, mid] : shown) {
      const std::string its = QDateTime::fromMSecsSinceEpoch(at).toString("yyyy-MM-dd").toStdString();
      if (its != day)
        expected += (expected.empty() ? "" : "|") + ("day " + its);
      day = its;
      expected += "|" + mid;
    }
    EXPECT_EQ(WaitFor(page, "(" + listed + ") === '" + expected + "' && 'same'"), "same") << WaitFor(page, listed);
  }
}
}  // namespace
