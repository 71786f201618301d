// Search over the engine's search service, with the plain business text the stored-messages listener writes
// for texts (decrypted), files and replies, and the markdown quotation of messages.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "biz/im/im_encrypt.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/testing/log_file.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgContent;
using ostrel::yorb::OVXSearchChatContentParams;
using ostrel::yorb::OVXSearchChatResult;
using Hits = std::vector<OVXSearchChatResult>;

// The JSON is stored as the raw bytes of a custom message and is not checked here, so a malformed
// literal only shows up in whatever parses the message later.
OVXMsgContent Custom(int32_t type, const std::string& json) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  content.custom_content.type = type;
  content.custom_content.binary_data = json;
  return content;
}

// Builds a reply whose mention list is JSON held as a string inside JSON, so its quotes must be
// escaped: {"1003":"Carol"} goes in as {\"1003\":\"Carol\"}. Only quotes in the list are escaped,
// and the reply text is pasted in as given, so neither argument may contain a backslash, nor the
// reply a quote.
OVXMsgContent Reply(const std::string& reply, const std::string& at_list_json) {
  std::string escaped;
  for (char c : at_list_json) {
    if (c == '"')
      escaped += '\\';
    escaped += c;
  }
  return Custom(kMsgContentTypeReply, R"({"attachments":[{"extension":{"replyContent":")" + reply +
                                          R"(","atListJson":")" + escaped + R"("}}]})");
}

class MessageSearchTest : public MessageFacadeTest {
 protected:
  // Runs one search to its end and also checks that the answer came on the file thread. These are
  // EXPECTs, so after a failed search the helper still returns whatever the answer holds and the
  // caller's own checks run on that.
  Hits Search(const std::string& keyword) {
    OVXSearchChatContentParams params;
    params.keyword = keyword;
    params.is_auto_highlight = true;
    Answer<Hits> hits;
    IMMessage::Instance().SearchMessage("not the keyword", params, hits.OnSuccess(), hits.OnFailure());
    EXPECT_TRUE(hits.Wait());
    EXPECT_TRUE(hits.on_file_thread());
    EXPECT_TRUE(hits.succeeded()) << hits.error().debugString();
    return hits.value();
  }

  // Waits until Alice's copy of `mid` has its business text.
  void WaitForBizText(const std::string& mid) {
    // The business text is written some time after the message is stored, so a search made right
    // after sending could miss it. A timeout fails the test but returns only from this helper, not
    // from the calling test.
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return !AliceCopy(mid).biz_info.biz_text.empty(); }));
  }
};

TEST_F(MessageSearchTest, SearchFindsTextsOnTheFileThreadWithTheirRanges) {
  AttachAliceMessages();
  const OVXMessage budget = SentText(*bob_, "Quarterly budget review");
  SentText(*bob_, "lunch?");
  WaitForBizText(budget.mid);

  // The keyword argument plays no part: the parameters' keyword is searched.
  Hits hits = Search("BUDGET");
  // The upper-case keyword has to match the lower-case word, and the unrelated "lunch?" must stay
  // out of the result.
  ASSERT_EQ(1u, hits.size());
  EXPECT_EQ(budget.mid, hits[0].message.mid);
  ASSERT_EQ(1u, hits[0].ranges.size());
  // "Quarterly " takes ten characters, so the match starts at offset 10 and covers the six letters
  // of "budget".
  EXPECT_EQ(10, hits[0].ranges[0].start);
  EXPECT_EQ(6, hits[0].ranges[0].length);

  EXPECT_TRUE(Search("nothing like it").empty());

  // The injected error has to reach the caller's failure callback with its code and reason
  // unchanged.
  davidi_testing::FailNextCall("OVXSearchService::SearchChatContent",
                               ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 500, "broken"));
  Answer<Hits> failed;
  IMMessage::Instance().SearchMessage("budget", OVXSearchChatContentParams(), failed.OnSuccess(), failed.OnFailure());
  ASSERT_TRUE(failed.Wait());
  // Settling before the count gives a wrongly repeated callback time to arrive; without it, a
  // second answer could slip past the check for exactly one.
  Settle();
  EXPECT_EQ(1, failed.answers());
  EXPECT_TRUE(failed.on_file_thread());
  EXPECT_EQ(500, failed.error().code());
  EXPECT_EQ("broken", failed.error().reasonA());
}

// What arrives sealed, as a file card or as a reply is found by its plain text, which the stored-messages
// listener writes into the business info.
TEST_F(MessageSearchTest, StoredMessagesAreFoundByTheirPlainText) {
  StartCrypto();
  AttachAliceMessages();
  struct Case {
    const char* label;
    OVXMsgContent content;
    ostrel::yorb::OVXStringMap extension;
    std::string keyword;
    std::string biz_text;
  };
  // Each keyword occurs in only one of the messages. In the reply, "Carol" appears only in the
  // mention list, so the message can be found only if "@1003" was replaced by the listed name
  // before the text was stored.
  const Case cases[] = {
      {"sealed text",
       Sealed(cid_, "secret plan for friday"),
       {{"open_crypto", "1"}},
       "friday",
       "secret plan for friday"},
      {"file card",
       Custom(kMsgContentTypeFile, R"({"attachments":[{"extension":{"f_name":"report-q3.pdf","f_size":"12"}}]})"),
       {},
       "report-q3",
       "report-q3.pdf"},
      {"reply", Reply("@1003 please check", R"({"1003":"Carol"})"), {}, "Carol", "@Carol please check"},
  };
  // All cases share one conversation and earlier messages stay in it, so a new case needs a
  // keyword that no other case's text contains, or the single-hit check fails.
  for (const Case& c : cases) {
    const OVXMessage sent = Sent(*bob_, cid_, c.content, c.extension);
    WaitForBizText(sent.mid);
    EXPECT_EQ(c.biz_text, AliceCopy(sent.mid).biz_info.biz_text) << c.label;
    Hits hits = Search(c.keyword);
    ASSERT_EQ(1u, hits.size()) << c.label;
    EXPECT_EQ(sent.mid, hits[0].message.mid) << c.label;
  }

  // A sealed text that does not open under this conversation keeps no plain text to be found.
  OVXMsgContent foreign = Sealed("1001:1003", "hidden elsewhere");
  const OVXMessage unopened = Sent(*bob_, cid_, foreign, {{"open_crypto", "1"}});
  // Nothing signals that a text was left unopened, so a readable message is sent after it. Once
  // that one has its business text, the empty text of the earlier message is taken as final.
  const OVXMessage after = SentText(*bob_, "marker after");
  WaitForBizText(after.mid);
  EXPECT_EQ("", AliceCopy(unopened.mid).biz_info.biz_text);
  EXPECT_TRUE(Search("hidden").empty());
}

TEST_F(MessageSearchTest, MarkdownQuotesTheSenderAndTheText) {
  AttachAliceMessages();
  const std::string smile = "\xF0\x9F\x98\x80";  // one character outside the Basic Multilingual Plane
  // Each of these characters is four bytes in UTF-8 and two units in UTF-16, so a limit that
  // counted bytes or units would cut this text too early. Only counting whole characters keeps all
  // 200.
  std::string two_hundred;
  for (int i = 0; i < 200; ++i)
    two_hundred += smile;
  const std::string heading = "> ###### nick-1002\n";
  struct Case {
    const char* label;
    OVXMsgContent content;
    std::string expected;
  };
  auto text = [](const std::string& t) {
    OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    content.text_content.text = t;
    return content;
  };
  // Both line-break cases expect the same shape: one empty quoted line, then the next text after
  // ">" with no space. In the cut case, "a" plus 200 symbols makes 201 characters; the first 200
  // are kept, which is "a" and 199 symbols of 4 bytes (796 bytes), followed by "...".
  const Case cases[] = {
      {"carriage return and line feed", text("A\r\nB"), heading + "> A\n> \n>B\n"},
      {"three line feeds", text("one\n\n\ntwo"), heading + "> one\n> \n>two\n"},
      {"200 characters kept whole", text(two_hundred), heading + "> " + two_hundred + "\n"},
      {"201 characters cut", text("a" + two_hundred), heading + "> a" + two_hundred.substr(0, 199 * 4) + "...\n"},
      {"empty text", text(""), heading + "> \n"},
      {"reply with a mention", Reply("@1003 see this", R"({"1003":"Carol"})"), heading + "> @Carol see this\n"},
  };
  using Quote = std::tuple<std::string, std::string, std::string, long, std::string, std::string>;
  for (const Case& c : cases) {
    const OVXMessage sent = Sent(*bob_, cid_, c.content);
    AliceCopy(sent.mid);
    Answer<Quote> quote;
    // The success callback takes six arguments while an Answer holds one value, so the lambda
    // packs them into a tuple.
    IMMessage::Instance().MessageConvertToMarkdown(
        cid_, sent.mid,
        [&quote](const std::string& cid, const std::string& mid, const std::string& sender, long created_at,
                 const std::string& markdown,
                 const std::string& nick) { quote.OnSuccess()(Quote(cid, mid, sender, created_at, markdown, nick)); },
        quote.OnFailure());
    ASSERT_TRUE(quote.Wait()) << c.label;
    ASSERT_TRUE(quote.succeeded()) << c.label;
    // The markdown is compared alone first, so a wrong quotation is reported by itself before the
    // comparison of all six values.
    EXPECT_EQ(c.expected, std::get<4>(quote.value())) << c.label;
    EXPECT_EQ(Quote(cid_, sent.mid, "1002", static_cast<long>(sent.created_at), c.expected, "nick-1002"), quote.value())
        << c.label;
  }
}

TEST_F(MessageSearchTest, MarkdownWithoutANickHasNoHeadingAndOtherKindsFail) {
  AttachAliceMessages();
  // A sender the contact manager knows without a nick, and one it cannot find.
  Know({4004}, false);
  // Waits for any message in the sender's conversation, which is enough only because each sender
  // id is injected once and so starts with an empty conversation.
  auto inject = [this](const std::string& uid) {
    const std::string cid = "1001:" + uid;
    const std::string mid = davidi_testing::InjectText(ostrel::yorb::OVXUserId{uid, "im.test"}, cid, "hi");
    EXPECT_TRUE(biz_testing::WaitUntil([&] { return !davidi_testing::LocalMessages(alice_->manager, cid).empty(); }));
    return mid;
  };
  const std::string stranger_cid = "1001:4004";
  const std::string mid = inject("4004");
  ASSERT_FALSE(mid.empty());
  const std::string unknown_mid = inject("4005");
  ASSERT_FALSE(unknown_mid.empty());
  // Keeps only the markdown and drops the other values. The callbacks hold a bare pointer, so the
  // Answer must outlive the call; each use below waits on it before it goes out of scope.
  auto quote = [](const std::string& cid, const std::string& mid, Answer<std::string>* answer) {
    IMMessage::Instance().MessageConvertToMarkdown(
        cid, mid,
        [answer](const std::string&, const std::string&, const std::string&, long, const std::string& markdown,
                 const std::string&) { answer->OnSuccess()(markdown); },
        answer->OnFailure());
  };
  Answer<std::string> plain;
  quote(stranger_cid, mid, &plain);
  ASSERT_TRUE(plain.Wait());
  // With no nick the heading line is left out entirely, not written empty, and the quoted text
  // comes first.
  EXPECT_EQ("> hi\n", plain.value());

  // A sender that cannot be found is a failure, unlike one without a nick: code -1, delivered
  // once, and no markdown.
  Answer<std::string> unknown;
  quote("1001:4005", unknown_mid, &unknown);
  ASSERT_TRUE(unknown.Wait());
  Settle();
  EXPECT_EQ(1, unknown.answers());
  EXPECT_EQ(-1, unknown.error().code());

  OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.media_id = "@already-uploaded";
  const OVXMessage picture = Sent(*bob_, cid_, image);
  AliceCopy(picture.mid);
  // Quoting a picture is ordinary use: refused without an error line.
  biz_testing::ScopedLogFile log;
  // The log is opened only after the picture has arrived, just before the quotation whose lines
  // are checked.
  ASSERT_TRUE(log.opened());
  Answer<std::string> refused;
  quote(cid_, picture.mid, &refused);
  ASSERT_TRUE(refused.Wait());
  Settle();
  EXPECT_EQ(1, refused.answers());
  EXPECT_EQ(-1, refused.error().code());
  // (The fixture's picture is never downloaded: that error is another's.)
  EXPECT_NE(std::string::npos, log.Read().find(":INFO:im_message_search.cc(")) << log.Read();
  EXPECT_EQ(std::string::npos, log.Read().find(":ERROR:im_message_search.cc(")) << log.Read();

  Answer<std::string> missing;
  quote(cid_, "no-such-mid", &missing);
  ASSERT_TRUE(missing.Wait());
  // An unknown message id gives 404, which callers can tell apart from the -1 of a message that
  // exists but cannot be quoted.
  EXPECT_EQ(404, missing.error().code());
}

TEST_F(MessageSearchTest, BusinessInfoUpdatesReachTheEngine) {
  AttachAliceMessages();
  const OVXMessage sent = SentText(*bob_, "tag me");
  const OVXMessage local = AliceCopy(sent.mid);
  ostrel::yorb::OVXMsgBizUpdateInfo info;
  info.cid = cid_;
  // The update addresses the message by the local id of Alice's own copy, not by the mid that
  // Bob's send returned.
  info.localid = local.localid;
  info.update_mode = ostrel::yorb::UPDATE_BIZ_TAG;
  info.biz_info.biz_tag = "pinned";
  Answer<Done> updated;
  IMMessage::Instance().UpdateLocalMessagesBizInfo({info}, OnDone(updated), updated.OnFailure());
  ASSERT_TRUE(updated.Wait());
  EXPECT_TRUE(updated.succeeded());
  // Reading the copy again proves that the tag was stored, which the success callback alone would
  // not show.
  EXPECT_EQ("pinned", AliceCopy(sent.mid).biz_info.biz_tag);

  // An empty list still asks the engine, and its answer comes back.
  Answer<Done> empty;
  IMMessage::Instance().UpdateLocalMessagesBizInfo({}, OnDone(empty), empty.OnFailure());
  ASSERT_TRUE(empty.Wait());
  EXPECT_TRUE(empty.succeeded());

  // Conversation, mode and tag stay as in the update that succeeded, so the 404 can come only from
  // the unknown local id.
  info.localid = "no-such-local-id";
  Answer<Done> missing;
  IMMessage::Instance().UpdateLocalMessagesBizInfo({info}, OnDone(missing), missing.OnFailure());
  ASSERT_TRUE(missing.Wait());
  EXPECT_EQ(404, missing.error().code());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
