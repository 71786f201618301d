// The search pages against the real families: the search popup's people (by name or pinyin initials, from the
// gateway's directory), groups and messages (from A's engine), each once, a message as a line around the match
// with its sender, and a result opening its conversation through the hosting view; the history page's search of
// one conversation, newest first as before it, and a found message opening it.
#include <QApplication>

#include <string>
#include <vector>

#include "biz/im/im_message_util.h"

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class SearchPagesTest : public ClientPagesTest {
 protected:
  // Fifty lines with 季度预算 on the thirtieth, then 季度预算 alone.
  void SendALongMessageAndAShortOne() {
    std::string text;
    for (int line = 1; line <= 50; ++line)
      text += "第" + std::to_string(line) + "行 会议材料" + (line == 30 ? "，季度预算请周五前交" : "") + "\n";
    std::string created_at;
    SendAndIndex(cid_, text, &created_at);
    SendAndIndex(cid_, "季度预算", &created_at);
  }

  // The search bar hands the popup's page each keyword as the user types it.
  void Type(CefRefPtr<CefBrowser> page, const std::string& keyword) {
    CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
    payload->SetString("keyword", keyword);
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetDictionary(0, payload);
    PageHost(page)->FireJsEvent("search.main.callSearch", arguments);
  }

  // The popup's sections once they are there: "heading: row|row; ...".
  std::string Sections(CefRefPtr<CefBrowser> page, const std::string& expected) {
    const std::string sections =
        "Array.from(document.querySelectorAll('#results h2')).map((h) => h.textContent + ': ' + "
        "Array.from(h.nextElementSibling.children).map((li) => li.firstChild.textContent).join('|')).join('; ')";
    const std::string quoted = cef_testing::ToJson(CefValueOf(expected));
    if (!WaitFor(page, sections + " === " + quoted + " && 'same'").empty())
      return expected;
    return WaitFor(page, "'now: ' + " + sections + " + ' ' + document.getElementById('root').textContent");
  }

  // What the user searches the history page for, with Return.
  void SearchHistory(CefRefPtr<CefBrowser> page, const std::string& keyword) {
    Run(page, "var i = document.querySelector('input'); i.value = " + cef_testing::ToJson(CefValueOf(keyword)) +
                  "; i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}))");
  }

  std::string SendAndIndex(const std::string& cid, const std::string& text, std::string* created_at) {
    const ostrel::yorb::OVXMessage sent = user_b_->SendText(cid, text)->ok.last();
    Quiet(2);
    *created_at = std::to_string(sent.created_at);
    return sent.mid;
  }
};

// What the user types and what the popup lists, each section once.
TEST_F(SearchPagesTest, ThePopupFindsPeopleGroupsAndMessagesOnce) {
  GroupOfAAndB("季度项目组");
  // A disbanded group has left A's conversation list: the search offers neither it nor its messages.
  const std::string disbanded = GroupOfAAndB("季度旧项目组").cid;
  std::string disbanded_at;
  SendAndIndex(disbanded, "季度旧项目的消息", &disbanded_at);
  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> dismissed;
  user_a_->group->Dismiss(disbanded, dismissed.OnDone(), dismissed.OnFail());
  ASSERT_TRUE(dismissed.Wait());
  ASSERT_EQ(dismissed.fail.size(), 0u);
  Quiet(2);
  std::string created_at;
  SendAndIndex(cid_, "季度报告已发", &created_at);
  const struct {
    std::vector<std::string> typed;  // keystrokes, the last one searched for
    std::string sections;
  } kCases[] = {
      {{"同事"}, "联系人: 同事 二"},
      // Pinyin initials, typed one letter after the other: the earlier keystroke's answers do not stay.
      {{"t", "ts"}, "联系人: 同事 二"},
      {{"ts", "ts", "ts"}, "联系人: 同事 二"},
      {{"季度"}, "群聊: 季度项目组; 聊天记录: 季度报告已发"},
  };
  CefRefPtr<CefBrowser> page = OpenReady("search/index.html");
  ASSERT_TRUE(page);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed.back());
    for (const std::string& keyword : c.typed)
      Type(page, keyword);
    EXPECT_EQ(Sections(page, c.sections), c.sections);
    // Answers that come late change nothing.
    Quiet(4);
    EXPECT_EQ(Sections(page, c.sections), c.sections);
  }
  KeepScreenshot(page, "search-found");
}

// A long message found shows as one line around what was searched for, marked, with who sent it: the popup's row
// is no taller for fifty lines than for one.
TEST_F(SearchPagesTest, AMessageFoundShowsALineAroundTheMatchWithItsSender) {
  SendALongMessageAndAShortOne();
  CefRefPtr<CefBrowser> page = OpenReady("search/index.html");
  ASSERT_TRUE(page);
  Type(page, "季度预算");
  // Per row: the text before the mark, the mark, what follows; the sender; the row's height in pixels.
  const std::string rows =
      "Array.from(document.querySelectorAll('#results li')).every((li) => li.querySelector('.who') && "
      "li.querySelector('.who').textContent !== li.querySelector('.who').dataset.uid) && "
      "Array.from(document.querySelectorAll('#results li')).map((li) => { const e = li.querySelector('.excerpt'); "
      "const m = e.querySelector('mark'); return [e.textContent.slice(0, e.textContent.indexOf(m.textContent)), "
      "m.textContent, li.querySelector('.who').textContent, Math.round(li.getBoundingClientRect().height)]; })";
  const std::string found = WaitFor(page, "document.querySelectorAll('#results li').length === 2 && " + rows);
  KeepScreenshot(page, "search-found-long-message");
  EXPECT_NE(std::string::npos, found.find(R"(["…第30行 会议材料，","季度预算","同事 二",)")) << found;
  EXPECT_NE(std::string::npos, found.find(R"(["","季度预算","同事 二",)")) << found;
  // Both rows as tall as each other: one line of text and one of sender and time.
  const std::string heights =
      WaitFor(page,
              "(() => { const h = Array.from(document.querySelectorAll('#results li'), (li) => "
              "li.getBoundingClientRect().height); return h[0] === h[1] && h[0] < 80 && 'one line'; })()");
  EXPECT_EQ("one line", heights) << found;
}

// A group or message found opens its conversation in the hosting view, at the message found.
TEST_F(SearchPagesTest, AResultOpensItsConversationAtTheMessage) {
  const std::string group = GroupOfAAndB("季度项目组").cid;
  std::string created_at;
  const std::string mid = SendAndIndex(cid_, "季度报告已发", &created_at);
  const struct {
    const char* heading;
    std::string opened;
  } kCases[] = {
      {"群聊", R"({"cid":")" + group + R"(","created_at":"","keyword":"季度","mid":""})"},
      {"聊天记录",
       R"({"cid":")" + cid_ + R"(","created_at":")" + created_at + R"(","keyword":"季度","mid":")" + mid + R"("})"},
  };
  CefRefPtr<CefBrowser> page = OpenReady("search/index.html");
  ASSERT_TRUE(page);
  Type(page, "季度");
  ASSERT_EQ(Sections(page, "群聊: 季度项目组; 聊天记录: 季度报告已发"), "群聊: 季度项目组; 聊天记录: 季度报告已发");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.heading);
    const size_t before = PageHost(page)->events.size();
    Run(page, std::string("Array.from(document.querySelectorAll('#results h2')).find((h) => h.textContent === '") +
                  c.heading + "').nextElementSibling.firstChild.click()");
    EXPECT_EQ(HostEvent(page, "active_conv", before), c.opened);
  }
}

// The history page searches its own conversation only; a message found opens the conversation at it.
TEST_F(SearchPagesTest, TheHistoryPageFindsTheConversationsMessagesAndOpensOne) {
  const std::string group = GroupOfAAndB("季度项目组").cid;
  user_b_->SendText(group, "季度会议纪要");
  std::string created_at;
  const std::string mid = SendAndIndex(cid_, "季度报告已发", &created_at);
  CefRefPtr<CefBrowser> page = OpenReady("search-more/index.html?cid=" + cid_);
  ASSERT_TRUE(page);
  SearchHistory(page, "季度");
  const std::string found = WaitFor(page,
                                    "document.querySelector('#found li') && "
                                    "Array.from(document.querySelectorAll('#found li')).map((li) => "
                                    "li.querySelector('.excerpt').textContent).join('|')");
  EXPECT_EQ(found, "季度报告已发");
  KeepScreenshot(page, "search-more-found");
  Run(page, "document.querySelector('#found li').click()");
  EXPECT_EQ(HostEvent(page, "active_conv"), R"({"cid":")" + cid_ + R"(","created_at":")" + created_at +
                                                R"(","keyword":"季度","mid":")" + mid + R"("})");
}

// The history page names a file by its name and a picture as such, and searches as the user types: once the
// typing pauses, without Return.
TEST_F(SearchPagesTest, TheHistoryPageNamesFilesAndPicturesAndSearchesAsTheUserTypes) {
  ostrel::yorb::OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.media_id = "@history-picture";
  ostrel::yorb::OVXMsgContent file;
  file.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  file.custom_content.type = biz::kMsgContentTypeFile;
  file.custom_content.binary_data = R"({"attachments":[{"extension":{"f_name":"季度报告.pdf","f_size":"2048"}}]})";
  for (const ostrel::yorb::OVXMsgContent& content : {image, file}) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content = content;
    ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXMessage> sent;
    user_b_->msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    ASSERT_TRUE(sent.Wait());
  }
  std::string created_at;
  SendAndIndex(cid_, "季度报告已发", &created_at);
  CefRefPtr<CefBrowser> page = OpenReady("search-more/index.html?cid=" + cid_);
  ASSERT_TRUE(page);
  const std::string rows =
      "Array.from(document.querySelectorAll('#found li')).map((li) => "
      "li.querySelector('.excerpt').textContent).join('|')";
  EXPECT_EQ(WaitFor(page, "(" + rows + ").split('|').length === 3 && (" + rows + ")"),
            "季度报告已发|[文件] 季度报告.pdf|[图片]");
  KeepScreenshot(page, "search-more-kinds");
  Run(page, "var i = document.querySelector('input'); i.value = '已发'; i.dispatchEvent(new Event('input'))");
  EXPECT_EQ(WaitFor(page, "(" + rows + ") === '季度报告已发' && 'found'"), "found") << WaitFor(page, rows);
  EXPECT_TRUE(Sent("vonmir.search.searchMessageEx(4 arguments)"));
}

// The history names who wrote each message, and shows the default emoticons of a text as their pictures, as the
// chat does, in the latest messages and among those found.
TEST_F(SearchPagesTest, TheHistoryNamesTheSendersAndShowsEmoticonsAsPictures) {
  std::string created_at;
  SendAndIndex(cid_, "收到[酷]，周五见", &created_at);
  user_a_->SendText(cid_, "好的[微笑]");
  Quiet(2);
  CefRefPtr<CefBrowser> page = OpenReady("search-more/index.html?cid=" + cid_);
  ASSERT_TRUE(page);
  // "sender: text with (alt of each picture)", once every picture has loaded.
  const std::string rows =
      "Array.from(document.querySelectorAll('#found li')).every((li) => Array.from(li.querySelectorAll("
      "'img.emoticon')).every((i) => i.complete && i.naturalWidth > 0)) && Array.from(document.querySelectorAll("
      "'#found li')).map((li) => li.querySelector('.who').textContent + ': ' + "
      "Array.from(li.querySelector('.excerpt').childNodes)"
      ".map((n) => n.nodeType === 3 ? n.textContent : n.tagName === 'MARK' ? '«' + n.textContent + '»' : "
      "'(' + n.alt + ')').join('')).join('|')";
  const struct {
    const char* what;
    std::string keyword;  // typed, when not empty
    std::string rows;
  } kCases[] = {
      {"the latest", "", "Demo 用户: 好的([微笑])|同事 二: 收到([酷])，周五见"},
      {"found", "周五", "同事 二: 收到([酷])，«周五»见"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (!c.keyword.empty())
      SearchHistory(page, c.keyword);
    const std::string quoted = cef_testing::ToJson(CefValueOf(c.rows));
    EXPECT_EQ(WaitFor(page, "(" + rows + ") === " + quoted + " && 'same'"), "same") << WaitFor(page, rows);
  }
  KeepScreenshot(page, "search-more-emoticons");
}

// A long message shows in the history as it does among the popup's results: a few lines around what was searched
// for, with who sent it, not the whole list's height.
TEST_F(SearchPagesTest, TheHistoryShowsALongMessageAsAFewLinesWithItsSender) {
  SendALongMessageAndAShortOne();
  CefRefPtr<CefBrowser> page = OpenReady("search-more/index.html?cid=" + cid_);
  ASSERT_TRUE(page);
  // The latest messages, then those found: how the long message's text starts in each.
  const std::vector<std::pair<std::string, std::string>> kListings = {
      {"", "第1行 会议材料 第2行 会议材料"},
      {"季度预算", "…第30行 会议材料，季度预算请周五前交"},
  };
  for (const auto& [keyword, start] : kListings) {
    SCOPED_TRACE(keyword);
    if (!keyword.empty())
      SearchHistory(page, keyword);
    // Per row, oldest first: the text's start (up to as long as the one expected), the sender, and the text's
    // height in lines of the short message's.
    const std::string expected = cef_testing::ToJson(CefValueOf(start));
    const std::string rows =
        "(() => { const li = Array.from(document.querySelectorAll('#found li')); if (li.length !== 2 || "
        "!li.every((r) => r.querySelector('.who') && r.querySelector('.who').textContent !== "
        "r.querySelector('.who').dataset.uid) || (" +
        std::string(keyword.empty() ? "false" : "true") +
        " && !li[1].querySelector('mark'))) return ''; const line = li[0].querySelector('.excerpt')"
        ".getBoundingClientRect().height; return JSON.stringify(li.reverse().map((r) => { const e = "
        "r.querySelector('.excerpt'); return [e.textContent.slice(0, " +
        expected +
        ".length), r.querySelector('.who').textContent, Math.round(e.getBoundingClientRect().height / "
        "line)]; })); })()";
    const std::string shown = WaitFor(page, rows);
    KeepScreenshot(page, std::string("search-more-long-message-") + (keyword.empty() ? "latest" : "found"));
    EXPECT_EQ(shown, R"([[")" + start + R"(","同事 二",3],["季度预算","同事 二",1]])");
  }
}

// The history lists newest first, the latest messages and those a search found alike.
TEST_F(SearchPagesTest, TheHistoryKeepsItsOrderWhenFiltered) {
  std::string created_at;
  for (const char* text : {"一月 季度小结", "二月 例会", "三月 季度小结"})
    SendAndIndex(cid_, text, &created_at);
  CefRefPtr<CefBrowser> page = OpenReady("search-more/index.html?cid=" + cid_);
  ASSERT_TRUE(page);
  EXPECT_EQ(WaitForTexts(page, "#found li .excerpt", "三月 季度小结|二月 例会|一月 季度小结"),
            "三月 季度小结|二月 例会|一月 季度小结");
  SearchHistory(page, "季度");
  EXPECT_EQ(WaitForTexts(page, "#found li .excerpt", "三月 季度小结|一月 季度小结"), "三月 季度小结|一月 季度小结");
  EXPECT_EQ(WaitForTexts(page, "#found li .excerpt mark", "季度|季度"), "季度|季度");
  KeepScreenshot(page, "search-more-filtered-order");
}

}  // namespace
