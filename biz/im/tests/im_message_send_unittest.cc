// Sending through the message facade between two users of the engine stand-in: what each send path hands the
// engine and what the peer receives, replies with their quoted text, resending by kind, and link cards with
// and without a parse of the address.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "utility/rapidjson_helper.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgContent;
using ostrel::yorb::OVXMsgStructElement;
using ostrel::yorb::OVXUserId;
using Option = std::map<std::string, std::string>;

// Runs each send of the facade as Alice and compares up to three views of the message: the answer
// to the call, the server's copy and what Bob received. Most tests first attach Alice's messages,
// then send, wait for the Answer and only then read its value; the last one runs without a message
// service. Order is a theme of its own: engine calls are held by name to show that a slow lookup
// neither lets a later message overtake nor lets a clear swallow it. The helpers pair a message
// with its push parameters by position and decode the JSON that replies and cards travel in.
class MessageSendTest : public MessageFacadeTest {
 protected:
  // The server's copy of a message (what left Alice's device) with its push parameters.
  OVXMessage OnServer(const std::string& mid, ostrel::yorb::OVXMsgXpnPush* push = nullptr) {
    // Filled alongside the messages, so index i in both vectors belongs to one send. The size
    // check below leaves the caller's push untouched when there is no entry for the message.
    std::vector<ostrel::yorb::OVXMsgXpnPush> pushes;
    std::vector<OVXMessage> msgs = davidi_testing::ServerMessages(cid_, &pushes);
    for (size_t i = 0; i < msgs.size(); ++i) {
      if (msgs[i].mid != mid)
        continue;
      if (push && i < pushes.size())
        *push = pushes[i];
      return msgs[i];
    }
    // An empty message would pass the checks that look for the absence of a text, so it is this
    // recorded failure that fails the test.
    ADD_FAILURE() << "not on the server: " << mid;
    return OVXMessage();
  }

  // Reads the reply out of the JSON in the custom content. The checks are EXPECT and not ASSERT
  // because a function that returns a value cannot use the ASSERT macros, which return nothing.
  static ReplyMsgAttachmentExtension ReplyOf(const OVXMessage& msg) {
    ReplyMsgAttachments replies;
    EXPECT_TRUE(rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, replies));
    EXPECT_EQ(1u, replies.attachments.size());
    // The checks above do not stop the function, so an empty list has to be handled here before
    // element 0 is touched.
    return replies.attachments.empty() ? ReplyMsgAttachmentExtension() : replies.attachments[0].extension;
  }

  // Works like ReplyOf but returns the whole attachment: a card keeps its title, text and picture
  // beside the extension, not inside it.
  static LinkedMsgAttachment CardOf(const OVXMessage& msg) {
    LinkedMsgAttachments cards;
    EXPECT_TRUE(rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, cards));
    EXPECT_EQ(1u, cards.attachments.size());
    return cards.attachments.empty() ? LinkedMsgAttachment() : cards.attachments[0];
  }
};

// 清空聊天记录 followed at once by a send, and by a peer's message: the clear reaches the engine in the order of
// the calls, whatever the listing of the history's long texts takes (held here), and what came after it stays.
TEST_F(MessageSendTest, WhatComesRightAfterAClearIsKept) {
  AttachAliceMessages();
  // Numbers the texts of the two rounds, which share one conversation. It is raised at Bob's text,
  // so both messages of a round carry the same number.
  int round = 0;
  for (bool listing_held : {false, true}) {
    SCOPED_TRACE(listing_held ? "the listing held" : "nothing held");
    // Gives the clear something to remove. In the second round the two messages kept from the
    // first are still there as well and have to go too.
    bob_->SendText(cid_, "history " + std::to_string(round));
    // Set before the clear is called, since the hold takes the next such call of user 1001, who is
    // Alice.
    if (listing_held)
      davidi_testing::HoldNextCall("OVXMsgService::GetLocalMessages", "1001");
    Answer<Done> cleared;
    IMConversation::Instance().ClearConversation(cid_, OnDone(cleared), cleared.OnFailure());
    const std::string mine = "right after the clear " + std::to_string(round);
    Answer<OVXMessage> sent;
    IMMessage::Instance().SendTextMessage(cid_, mine, {}, {}, sent.OnSuccess(), sent.OnFailure());
    // In the held round this wait ends while the listing is still stuck, so a send that queued up
    // behind the whole clear would fail here.
    ASSERT_TRUE(sent.Wait());
    ASSERT_TRUE(sent.succeeded());
    const std::string peers = "bob's after the clear " + std::to_string(round++);
    const std::string peers_mid = bob_->SendText(cid_, peers)->ok.last().mid;
    alice_->Barrier();
    // Released after both new messages exist: a clear that wiped whatever it found at this moment
    // would take them along. With nothing held there is nothing to release.
    davidi_testing::ReleaseHeldCalls("OVXMsgService::GetLocalMessages");
    ASSERT_TRUE(cleared.Wait());
    ASSERT_TRUE(cleared.succeeded());
    // Leaves time for a late removal to show before the store is read.
    Settle();
    std::vector<std::string> kept;
    for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_))
      kept.push_back(msg.mid);
    // Compares the complete store in order, so a leftover of the history fails it just as a lost
    // message does.
    EXPECT_EQ((std::vector<std::string>{sent.value().mid, peers_mid}), kept);
  }
}

TEST_F(MessageSendTest, TextMentionAndCodeReachThePeerAsTheirKinds) {
  AttachAliceMessages();
  IMMessage& facade = IMMessage::Instance();
  Answer<OVXMessage> text, mention, code, ignored_option;
  // The options map ends up in the local extension of the sent message, checked below as "draft"
  // with the value "7".
  facade.SendTextMessage(cid_, "plain words", {{"draft", "7"}}, {}, text.OnSuccess(), text.OnFailure());
  facade.SendTextMessage(cid_, "hi @1002 look", {{"draft", "8"}}, {{"1002", "Bob"}}, mention.OnSuccess(),
                         mention.OnFailure());
  facade.SendCodeMessage(cid_, "int main() {}", "cpp", code.OnSuccess(), code.OnFailure());
  // An empty text is still a message: it is expected to succeed and to reach Bob as an empty
  // string.
  facade.SendTextMessage(cid_, "", {}, {}, ignored_option.OnSuccess(), ignored_option.OnFailure());
  // All four sends are under way before the first wait, and each must have succeeded before its
  // value is read further down.
  for (Answer<OVXMessage>* answer : {&text, &mention, &code, &ignored_option}) {
    ASSERT_TRUE(answer->Wait());
    ASSERT_TRUE(answer->succeeded()) << answer->error().reasonA();
  }

  EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_TEXT, text.value().content.content_type);
  EXPECT_EQ("7", text.value().local_extension.at("draft"));
  // A mention goes out structured, without the options.
  EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_STRUCT, mention.value().content.content_type);
  EXPECT_EQ(0u, mention.value().local_extension.count("draft"));
  // Comparing the whole map also shows that code carries these two entries and nothing else. The
  // code itself stays an ordinary text, as Bob's copy shows.
  EXPECT_EQ((ostrel::yorb::OVXStringMap{{"code_language", "cpp"}, {"text_type", "code_snippet"}}),
            code.value().local_extension);

  const OVXMessage plain = AtBob(text.value().mid);
  EXPECT_EQ("plain words", plain.content.text_content.text);
  const OVXMessage mentioned = AtBob(mention.value().mid);
  ASSERT_EQ(ostrel::yorb::CONTENT_TYPE_STRUCT, mentioned.content.content_type);
  bool names_bob = false;
  // Looks through all the elements, because the place of the mention among the text pieces is not
  // part of the check. The type is tested along with the uid, so a text element cannot count as a
  // mention.
  for (const OVXMsgStructElement& element : mentioned.content.struct_content.elements)
    names_bob |= element.element_type == ostrel::yorb::ELEMENT_TYPE_UID && element.uid_element.uid.uid == "1002";
  EXPECT_TRUE(names_bob);
  EXPECT_EQ("int main() {}", AtBob(code.value().mid).content.text_content.text);
  EXPECT_EQ("", AtBob(ignored_option.value().mid).content.text_content.text);

  // Every send carries the offline-push template and the sender's name.
  for (const OVXMessage& sent : {text.value(), mention.value(), code.value()}) {
    // Filled by OnServer; the message it returns is not needed here.
    ostrel::yorb::OVXMsgXpnPush push;
    OnServer(sent.mid, &push);
    EXPECT_EQ("szcdyiomzu780", push.template_id);
    EXPECT_EQ("Alice Operator", push.sender_nick);
  }
}

TEST_F(MessageSendTest, WithEncryptionTypedTextLeavesSealed) {
  StartCrypto();
  AttachAliceMessages();
  Answer<OVXMessage> text, mention;
  IMMessage::Instance().SendTextMessage(cid_, "the vault code is 4711", {}, {}, text.OnSuccess(), text.OnFailure());
  // Uses the entry point made for mentions. The next test reaches the mention path through
  // SendTextMessage with a filled name map instead.
  IMMessage::Instance().SendAtMessage(cid_, "@1002 the code is 4711", {{"1002", "Bob"}}, mention.OnSuccess(),
                                      mention.OnFailure());
  ASSERT_TRUE(text.Wait());
  ASSERT_TRUE(mention.Wait());
  ASSERT_TRUE(text.succeeded());
  ASSERT_TRUE(mention.succeeded());
  for (const std::string& mid : {text.value().mid, mention.value().mid}) {
    const OVXMessage left = OnServer(mid);
    // A text keeps its words in the text content and a mention keeps them in its elements. Both
    // places are searched for both messages; the one a kind does not use has nothing to find.
    EXPECT_EQ(std::string::npos, left.content.text_content.text.find("4711"));
    for (const OVXMsgStructElement& element : left.content.struct_content.elements)
      EXPECT_EQ(std::string::npos, element.text_content.text.find("4711"));
  }
}

// What leaves is sealed, but the sender's own side keeps the words it typed: in the send's answer and in the
// status events of its message.
TEST_F(MessageSendTest, WithEncryptionTheSenderKeepsWhatItTyped) {
  StartCrypto();
  AttachAliceMessages();
  // Recording starts before the first send, so the early status events of a message are caught
  // too.
  Record();
  struct Case {
    const char* label;
    std::string typed;
    // Chooses the form of the message: an empty map gives a plain text, a filled one a structured
    // message with a mention.
    std::map<std::string, std::string> at;
  } cases[] = {
      {"text", "the vault code is 4711", {}},
      {"mention", "@1002 the code is 4711", {{"1002", "Bob"}}},
  };
  for (const Case& c : cases) {
    Answer<OVXMessage> sent;
    IMMessage::Instance().SendTextMessage(cid_, c.typed, {}, c.at, sent.OnSuccess(), sent.OnFailure());
    ASSERT_TRUE(sent.Wait()) << c.label;
    ASSERT_TRUE(sent.succeeded()) << c.label;
    // Status events are matched by local id, as an event raised before the server has answered may
    // not have a mid to compare.
    const std::string localid = sent.value().localid;
    // Waiting for the success event first means that the list read below holds it together with
    // the earlier events of this message.
    ASSERT_TRUE(recorder_->WaitFor("send_status", [&](const MsgEvent& e) {
      return e.msg.localid == localid && e.msg.status == ostrel::yorb::SEND_STATUS_SENT_SUCCESS;
    })) << c.label;
    // The answer and the events are held to the same check, so sealed words showing up in just one
    // of them are noticed.
    std::vector<OVXMessage> seen = {sent.value()};
    for (const MsgEvent& event : recorder_->Of("send_status")) {
      if (event.msg.localid == localid)
        seen.push_back(event.msg);
    }
    for (const OVXMessage& msg : seen) {
      if (c.at.empty()) {
        EXPECT_EQ(c.typed, msg.content.text_content.text) << c.label;
        continue;
      }
      std::string words, typed_words;
      for (const OVXMsgStructElement& element : msg.content.struct_content.elements)
        words += element.text_content.text;
      // The expected words come from running the same splitter over the typed text and joining the
      // pieces, which avoids spelling out how a mention is cut up.
      for (const OVXMsgStructElement& element : splitMsgToStructElement(c.typed, c.at))
        typed_words += element.text_content.text;
      // Guards the comparison that follows: if the splitter dropped the words, two empty strings
      // would compare equal and prove nothing.
      EXPECT_NE(std::string::npos, typed_words.find("4711")) << c.label;
      EXPECT_EQ(typed_words, words) << c.label;
    }
    // The server still holds only the sealed form.
    EXPECT_EQ(std::string::npos, OnServer(sent.value().mid).content.text_content.text.find("4711")) << c.label;
  }
}

TEST_F(MessageSendTest, RepliesQuoteTheMessageWithNamesForIds) {
  AttachAliceMessages();
  IMMessage& facade = IMMessage::Instance();
  // Sends a reply as Alice and returns Bob's copy, or an empty message on failure. The first
  // option map and the argument "ignored" leave no trace in what is checked; "nick-1002" is
  // expected back as the nick of the quoted sender.
  auto reply = [&](const std::string& origin, const Option& at, const std::string& typed) {
    Answer<OVXMessage> sent;
    facade.SendReplyMessage(cid_, origin, {{"ignored", "x"}}, at, typed, "ignored", "nick-1002", sent.OnSuccess(),
                            sent.OnFailure());
    EXPECT_TRUE(sent.Wait());
    EXPECT_TRUE(sent.succeeded());
    return sent.succeeded() ? AtBob(sent.value().mid) : OVXMessage();
  };
  // The quoted message is a JSON string inside the reply's own JSON, so it takes a second parse
  // after ReplyOf.
  auto model = [](const ReplyMsgAttachmentExtension& extension) {
    ReplyMsgAttachmentExtensionSrcMsgModel source;
    EXPECT_TRUE(rapid_json::JsonStrToClass(extension.sourceMessageModel, source));
    return source;
  };

  // A plain text, no mentions.
  const OVXMessage hello = SentText(*bob_, "hello there");
  AliceCopy(hello.mid);
  const OVXMessage first = reply(hello.mid, {}, "hi back");
  ASSERT_EQ(ostrel::yorb::CONTENT_TYPE_CUSTOM, first.content.content_type);
  EXPECT_EQ(kMsgContentTypeReply, first.content.custom_content.type);
  ReplyMsgAttachmentExtension extension = ReplyOf(first);
  EXPECT_EQ(1, model(extension).type);
  EXPECT_EQ("hello there", model(extension).text);
  EXPECT_EQ(hello.mid, model(extension).origin_mid);
  EXPECT_EQ("nick-1002", extension.sourceNick);
  EXPECT_EQ("hi back", extension.replyContent);
  // Without mentions the list is an empty string, not an empty JSON object.
  EXPECT_EQ("", extension.atListJson);

  // A mention message; the reply names two users.
  const OVXMessage ask = Sent(*bob_, cid_, Structured({TextElement("ask "), Mention("1003"), TextElement(" now")}));
  AliceCopy(ask.mid);
  // Here the names come from the map given by the caller: "@1003 see @1001 later" turns into
  // "@Carol see @Alice later".
  const OVXMessage second = reply(ask.mid, {{"1001", "Alice"}, {"1003", "Carol"}}, "@1003 see @1001 later");
  extension = ReplyOf(second);
  EXPECT_EQ("ask @nick-1003 now", model(extension).text);
  EXPECT_EQ("@Carol see @Alice later", extension.replyContent);
  // Compared as exact text, which works because a std::map is ordered by key: 1001 comes before
  // 1003 however the caller listed them.
  EXPECT_EQ(R"({"1001":"Alice","1003":"Carol"})", extension.atListJson);

  // Quoting a reply: a known user keeps the name this device knows, whatever the sender's list says; an
  // unknown one takes the list's name.
  ReplyMsgAttachments forged;
  // Built by hand and sent through Bob's engine, so the list can claim a name for 1003 that
  // differs from the one Alice's device knows.
  ReplyMsgAttachment forged_reply;
  forged_reply.extension.replyContent = "@1003 and @4242 agreed";
  forged_reply.extension.atListJson = R"({"1003":"The Boss","4242":"Stranger"})";
  forged.attachments.push_back(forged_reply);
  OVXMsgContent custom;
  custom.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  custom.custom_content.type = kMsgContentTypeReply;
  rapid_json::JsonStrFromClass(custom.custom_content.binary_data, forged, false);
  const OVXMessage quoted_reply = Sent(*bob_, cid_, custom);
  AliceCopy(quoted_reply.mid);
  // The quote is made from the text of the quoted reply. "@1003" becomes "@nick-1003" and not
  // "@The Boss", while "@4242" has no other source than the list and becomes "@Stranger".
  EXPECT_EQ("@nick-1003 and @Stranger agreed", model(ReplyOf(reply(quoted_reply.mid, {}, "ok"))).text);

  // A message that is not there: nothing is sent.
  Answer<OVXMessage> missing;
  facade.SendReplyMessage(cid_, "no-such-mid", {}, {}, "lost", "", "", missing.OnSuccess(), missing.OnFailure());
  ASSERT_TRUE(missing.Wait());
  // The failed lookup of the quoted message is the answer to the send.
  EXPECT_EQ(404, missing.error().code());
}

TEST_F(MessageSendTest, ResendGoesByKind) {
  AttachAliceMessages();
  IMMessage& facade = IMMessage::Instance();
  // An image whose file is not there yet fails to upload and stays as a failed send.
  const std::string picture = dir_ + "/later.png";
  OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.local_path = picture;
  image.image_content.upload_path = picture;
  ostrel::yorb::OVXMsgSendMessage record;
  record.cid = cid_;
  record.content = image;
  Outcome<OVXMessage> blocked;
  // Goes through the engine directly, because the point is to leave a failed message in Alice's
  // store for the facade to resend.
  alice_->msg->SendMessage(record, nullptr, blocked.OnOk(), blocked.OnFail(), {});
  ASSERT_TRUE(blocked.Wait());
  ASSERT_EQ(1u, blocked.fail.size());
  std::string failed_localid;
  // The failure does not hand over a message, so its local id is found in the store by status.
  // This is the one failed send in the conversation.
  for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
    if (msg.status == ostrel::yorb::SEND_STATUS_SEND_FAIL)
      failed_localid = msg.localid;
  }
  ASSERT_FALSE(failed_localid.empty());
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // resend reads it.
  std::ofstream(picture, std::ios::binary) << "pixels";

  Answer<OVXMessage> resent;
  facade.ResendMessage(cid_, failed_localid, resent.OnSuccess(), resent.OnFailure());
  ASSERT_TRUE(resent.Wait());
  ASSERT_TRUE(resent.succeeded()) << resent.error().reasonA();
  // The same local id shows that the stored message was sent again, not a new one made beside it.
  EXPECT_EQ(failed_localid, resent.value().localid);
  // A media id at Bob's end shows that the upload, which failed the first time, has now taken
  // place.
  EXPECT_FALSE(AtBob(resent.value().mid).content.image_content.media_id.empty());

  // The engine resends only failed messages; its refusal is the answer.
  Answer<OVXMessage> again;
  facade.ResendMessage(cid_, failed_localid, again.OnSuccess(), again.OnFailure());
  ASSERT_TRUE(again.Wait());
  EXPECT_TRUE(again.failed());

  // Custom kinds are not resent: a reply, a file without its local path.
  struct Case {
    const char* label;
    int32_t type;
    ostrel::yorb::OVXStringMap local_extension;
  };
  for (const Case& c : {Case{"reply", kMsgContentTypeReply, {}}, Case{"file without path", kMsgContentTypeFile, {}}}) {
    OVXMsgContent custom;
    custom.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    custom.custom_content.type = c.type;
    custom.custom_content.binary_data = "{}";
    // This send succeeds; the refusal checked next comes from the facade. Its code and text are
    // both compared, which sets it apart from the engine's refusal above.
    const OVXMessage sent = Sent(*alice_, cid_, custom);
    Answer<OVXMessage> refused;
    facade.ResendMessage(cid_, sent.localid, refused.OnSuccess(), refused.OnFailure());
    ASSERT_TRUE(refused.Wait()) << c.label;
    EXPECT_EQ(-3, refused.error().code()) << c.label;
    EXPECT_EQ("error send msg", refused.error().reasonA()) << c.label;
  }

  Answer<OVXMessage> unknown;
  facade.ResendMessage(cid_, "no-such-local-id", unknown.OnSuccess(), unknown.OnFailure());
  ASSERT_TRUE(unknown.Wait());
  EXPECT_EQ(404, unknown.error().code());
}

// A reply, a forward or a link card followed at once by a text: each first waits for a fetch (the quoted message,
// the message forwarded, the page of the address), held here; the text leaves after it all the same, on both sides.
// Nothing held, the order is the same.
TEST_F(MessageSendTest, SendsThatWaitForAFetchLeaveBeforeTheTextSentAfterThem) {
  AttachAliceMessages();
  IMMessage& facade = IMMessage::Instance();
  // Registers a page for the address, so the parse behind the link card has something to return.
  davidi_testing::SetShareLink("https://news.test/order", {"https://news.test/order", "Order", "", ""});
  const OVXMessage quoted = SentText(*bob_, "quote me");
  AliceCopy(quoted.mid);
  struct Case {
    const char* label;
    // Names the engine call to hold in this case. Reply and forward both wait for GetMessage, the
    // card for ParseUrl.
    const char* fetch;
    std::function<void(Answer<OVXMessage>*)> send;
  };
  const Case cases[] = {
      {"reply", "OVXMsgService::GetMessage",
       [&](Answer<OVXMessage>* a) {
         facade.SendReplyMessage(cid_, quoted.mid, {}, {}, "the reply", "", "", a->OnSuccess(), a->OnFailure());
       }},
      {"forward", "OVXMsgService::GetMessage",
       [&](Answer<OVXMessage>* a) {
         // Forwards into the conversation the message came from, so its place can be compared with
         // the text sent after it. The callbacks also carry a conversation id, which is dropped to
         // fit the common Answer.
         facade.ForwardMessage(
             cid_, quoted.mid, {cid_}, [a](const std::string&, const OVXMessage& m) { a->OnSuccess()(m); },
             [a](const std::string&, const ErrorResult& e) { a->OnFailure()(e); });
       }},
      {"link card", "OVXMsgService::ParseUrl",
       [&](Answer<OVXMessage>* a) {
         facade.SendCardLinkMessage(cid_, "https://news.test/order", a->OnSuccess(), a->OnFailure());
       }},
  };
  // Counts through the six rounds, three kinds by two, so the texts run from 0 to 5 and differ.
  int round = 0;
  for (const Case& c : cases) {
    for (bool held : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (held ? ", its fetch held" : ", nothing held"));
      if (held)
        davidi_testing::HoldNextCall(c.fetch, "1001");
      Answer<OVXMessage> first;
      c.send(&first);
      const std::string text = "typed after it " + std::to_string(round++);
      Answer<OVXMessage> second;
      facade.SendTextMessage(cid_, text, {}, {}, second.OnSuccess(), second.OnFailure());
      if (held) {
        // Makes sure the fetch has been reached and is stuck. Without this, zero answers below
        // could just mean that nothing had run yet.
        ASSERT_TRUE(biz_testing::WaitUntil([&] { return davidi_testing::HeldCallCount(c.fetch) == 1; }));
        // Gives the text the time to overtake, if it could.
        Settle();
        EXPECT_EQ(0, second.answers()) << "the text waits for the send made before it";
        davidi_testing::ReleaseHeldCalls(c.fetch);
      }
      ASSERT_TRUE(first.Wait());
      ASSERT_TRUE(second.Wait());
      ASSERT_TRUE(first.succeeded()) << first.error().reasonA();
      ASSERT_TRUE(second.succeeded());
      // The conversation also holds the messages of earlier rounds, so the comparison is with the
      // last two: the waiting send second to last, the text last.
      std::vector<OVXMessage> on_server = davidi_testing::ServerMessages(cid_);
      ASSERT_GE(on_server.size(), 2u);
      EXPECT_EQ(first.value().mid, on_server[on_server.size() - 2].mid);
      EXPECT_EQ(second.value().mid, on_server.back().mid);
      // Asks for the later of the two at Bob's end before his store is listed.
      AtBob(second.value().mid);
      std::vector<std::string> bobs;
      for (const OVXMessage& m : davidi_testing::LocalMessages(bob_->manager, cid_))
        bobs.push_back(m.mid);
      ASSERT_GE(bobs.size(), 2u);
      EXPECT_EQ(first.value().mid, bobs[bobs.size() - 2]);
      EXPECT_EQ(second.value().mid, bobs.back());
    }
  }
}

TEST_F(MessageSendTest, CardLinksCarryTheParsedPageOrTheBareAddress) {
  AttachAliceMessages();
  IMMessage& facade = IMMessage::Instance();
  ostrel::yorb::OVXShareLink page{"https://news.test/a", "Headline", "Lead text", "pic-77"};
  davidi_testing::SetShareLink("https://news.test/a", page);

  Answer<Option> parsed;
  // ParseUrl reports failure as the engine's error type, so it is converted to the ErrorResult
  // that Answer takes.
  facade.ParseUrl("https://news.test/a", parsed.OnSuccess(),
                  [&](const ostrel::yorb::OVXError& e) { parsed.OnFailure()(ErrorResult(e)); });
  ASSERT_TRUE(parsed.Wait());
  EXPECT_EQ(
      (Option{
          {"url", "https://news.test/a"}, {"title", "Headline"}, {"desc", "Lead text"}, {"pic_media_id", "pic-77"}}),
      parsed.value());

  struct Case {
    std::string url, title, text, mediaid;
  };
  // The address is taken as given, also without a scheme and with blanks.
  for (const Case& c :
       {Case{"https://news.test/a", "Headline", "Lead text", "pic-77"}, Case{"not parsable here", "", "", ""}}) {
    // The second address has no page registered. Its send must succeed all the same, with the
    // address filled in and title, text and picture empty.
    Answer<OVXMessage> sent;
    facade.SendCardLinkMessage(cid_, c.url, sent.OnSuccess(), sent.OnFailure());
    ASSERT_TRUE(sent.Wait());
    ASSERT_TRUE(sent.succeeded()) << c.url;
    const OVXMessage got = AtBob(sent.value().mid);
    ASSERT_EQ(ostrel::yorb::CONTENT_TYPE_CUSTOM, got.content.content_type);
    EXPECT_EQ(kMsgContentTypeLinked, got.content.custom_content.type);
    const LinkedMsgAttachment card = CardOf(got);
    EXPECT_EQ("1", card.extension.source_from);
    // The address is carried twice, in the extension and in the card itself, and both have to be
    // the one given.
    EXPECT_EQ(c.url, card.extension.source_url);
    EXPECT_EQ(c.url, card.url);
    EXPECT_EQ(c.title, card.title);
    EXPECT_EQ(c.text, card.text);
    EXPECT_EQ(c.mediaid, card.mediaid);
  }

  // A complete card goes as given, from the calling thread.
  Answer<OVXMessage> v3;
  // No page is registered for this address, so the title, text and picture checked below can only
  // come from the arguments.
  facade.SendCardLinkMessageV3(cid_, "https://app.test/x", "Title", "Body", "media-1", v3.OnSuccess(), v3.OnFailure());
  ASSERT_TRUE(v3.Wait());
  ASSERT_TRUE(v3.succeeded());
  const LinkedMsgAttachment card = CardOf(AtBob(v3.value().mid));
  EXPECT_EQ("https://app.test/x", card.url);
  EXPECT_EQ("Title", card.title);
  EXPECT_EQ("Body", card.text);
  EXPECT_EQ("media-1", card.mediaid);
}

// Before IM sign-in every send answers once with -1.
TEST_F(MessageSendTest, WithoutAMessageServiceEverySendFailsOnce) {
  IMMessage::Instance().UnInitialize();
  IMMessage::Instance().Initialize();
  // Lets work queued by the restart run before the calls are made.
  ASSERT_TRUE(FlushFileThread());
  IMMessage& facade = IMMessage::Instance();
  const std::vector<std::function<void(Answer<OVXMessage>*)>> calls = {
      [&](Answer<OVXMessage>* a) { facade.SendTextMessage(cid_, "t", {}, {}, a->OnSuccess(), a->OnFailure()); },
      [&](Answer<OVXMessage>* a) {
        facade.SendAtMessage(cid_, "t", {{"1", "x"}}, a->OnSuccess(), a->OnFailure());
      },
      [&](Answer<OVXMessage>* a) { facade.SendCodeMessage(cid_, "t", "c", a->OnSuccess(), a->OnFailure()); },
      [&](Answer<OVXMessage>* a) {
        facade.SendReplyMessage(cid_, "m", {}, {}, "r", "", "", a->OnSuccess(), a->OnFailure());
      },
      [&](Answer<OVXMessage>* a) { facade.ResendMessage(cid_, "l", a->OnSuccess(), a->OnFailure()); },
      [&](Answer<OVXMessage>* a) { facade.SendCardLinkMessage(cid_, "u", a->OnSuccess(), a->OnFailure()); },
      [&](Answer<OVXMessage>* a) {
        facade.SendCardLinkMessageV3(cid_, "u", "", "", "", a->OnSuccess(), a->OnFailure());
      },
  };
  // The callbacks keep a pointer to their Answer. Holding each one by unique_ptr keeps its address
  // fixed while the vector grows.
  std::vector<std::unique_ptr<Answer<OVXMessage>>> answers;
  for (const auto& call : calls) {
    answers.push_back(std::make_unique<Answer<OVXMessage>>());
    call(answers.back().get());
  }
  // One flush in place of a wait for each: an answer that came later would count as 0 below, and a
  // repeated one as 2.
  ASSERT_TRUE(FlushFileThread());
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(1, answers[i]->answers()) << i;
    EXPECT_EQ(-1, answers[i]->error().code()) << i;
  }
}

}  // namespace
}  // namespace im_test
}  // namespace biz
