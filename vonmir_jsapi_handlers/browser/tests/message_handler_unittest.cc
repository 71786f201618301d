/*
 * Calls the message family from pages as a script would and compares, text for text, what comes
 * back. Each test prepares real messages through the two users, opens a hosted page, sends one or
 * more calls, and then looks at four places: the callback's answers, the events the page's host
 * received, the dispatcher's console output and the log. Output and log are emptied by each take,
 * so a check covers only what was written since the one before. Call waits for a number of
 * answers, one unless told otherwise, and can pass them through a script function first; Pending
 * serves calls whose query stays open.
 */
#include "vonmir_jsapi_handlers/browser/message_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "biz/testing/answer.h"
#include "utility/rapidjson_helper.h"
#include "vonmir_jsapi_handlers/browser/tests/message_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::HasLine;
using family_testing::kCanceledAtPage;
using family_testing::kOutsidePage;
using family_testing::kUserA;
using family_testing::kUserB;
using family_testing::MessageFamilyTest;
using family_testing::Quoted;
using family_testing::RefusedAnswer;
using ostrel::yorb::OVXMessage;

// The texts of a page of message dictionaries, in the page's order.
const char kTexts[] =
    "function(a) { return a[1].map(function(m) { return m.baseMessage.content.textContent.text; }); }";

// ---------------------------------------------------------------------------------------------------------------
// Dispatch and refusals.

TEST_F(MessageFamilyTest, DispatcherLinesAndTheRoutersRefusals) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Drops what opening the page wrote, because the comparison at the end covers the whole output
  // and not just a part of it.
  TakeOutput();
  // The refusal carries the full path, so it is the dispatcher's own; no answer with a method's
  // short name comes before it.
  EXPECT_EQ(Call(page, "message.sendTextMsg", "'c', 'hello'"),
            std::vector<std::string>{RefusedAnswer("vonmir.message.sendTextMsg")});
  // Names the page's SDK does not have, as its renderer would send them: exact, case-sensitive names only.
  int request = 0;
  // Unlike a refused call, an unknown name gets the router's cancellation, whose text holds a
  // running request number: "ListMessage" is 1 and the empty name is 4. Adding or reordering
  // forged calls in this context shifts those numbers.
  for (const char* name : {"ListMessage", "listmessage", "comboSaveImageFilesX", ""}) {
    EXPECT_EQ(Forge(page->GetMainFrame(), "message", name),
              std::vector<std::string>{family_testing::Canceled(kForgedContext, ++request)})
        << name;
  }
  // The page gets an error here, yet the dispatcher reports the call as handled: what a method
  // answers and whether it took the call are separate results.
  EXPECT_EQ(Call(page, "message.listRedEnvelopeMessage", "1, 2"),
            std::vector<std::string>{R"([{"code":4,"msg":"not support"},{}])"});
  // Compared as one text, so the order of the six lines and their exact ends count. The "not find
  // function" lines end in "\r\n\n", and the empty name has a line of its own instead of that one.
  EXPECT_EQ(TakeOutput(),
            "[jsapi][error] browser:\"vonmir.message.sendTextMsg\" [falure] at OnQuery \"return false;\"\n"
            "[jsapi][error] browser:\"vonmir.message.ListMessage\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.message.listmessage\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.message.comboSaveImageFilesX\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.message.\" [falure] api_name is empty() frome render \n"
            "[jsapi][info] browser:\"vonmir.message.listRedEnvelopeMessage\" handled [sucessed] at OnQuery\n");
  // The log holds the same text as the console with "0 " in front and without the last line feed.
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(
      HasLine(logged, "0 [jsapi][error] browser:\"vonmir.message.ListMessage\" not find function at OnQuery\r\n"));
}

// The refused names are computed from the handler's table, not listed here, so a new row in the
// table is tested as refused until it is added to the served names.
TEST_F(MessageFamilyTest, EveryRefusedNameAnswers306ForItsPathAndReadsNothing) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  std::vector<std::string> refused;
  // The 21 names with behaviour of their own. A misspelt entry would exclude nothing, and the real
  // name would then be counted among the refused.
  const std::vector<std::string> served = {
      "listMessage",          "listRedEnvelopeMessage", "getMessageById",    "resendMessage",   "forwardMessage",
      "recallMessage",        "recallVizoduMsg",        "deleteMessage",     "updateToRead",    "getImageMessageThumb",
      "openReadStatusViewer", "openImageViewer",        "openImageViewerEx", "openVideoViewer", "openGeoLocationViewer",
      "saveImageFile",        "openMessageFile",        "quoteMessage",      "copyMessage",     "reeditRecallMessage",
      "sendLocalImage"};
  for (const auto& row : MessageHandler::Apis()) {
    // Rows without a member are left out of both groups.
    if (row.member && std::find(served.begin(), served.end(), row.name) == served.end())
      refused.push_back(row.name);
  }
  // Pins the size of the remainder, so a change in the table cannot pass unnoticed: one more row
  // with a member and no entry above makes it 77.
  EXPECT_EQ(refused.size(), 76u);
  for (const std::string& api : refused) {
    // Each name gets the same two values, a real conversation and an id, so the refusal does not
    // come from an empty argument list.
    EXPECT_EQ(Call(page, "message." + api, Quoted(cid_) + ", 'm1'"),
              std::vector<std::string>{RefusedAnswer("vonmir.message." + api)})
        << api;
  }
  // The methods' own lines contain "web api"; none in the log means that no call got as far as a
  // method that logs.
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  EXPECT_TRUE(host(page)->events.empty());
}

TEST_F(MessageFamilyTest, ArgumentListsTheMethodsCannotTake) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The number of expected answers does double duty: it tells Call how many to wait for, and it
  // decides below which line the dispatcher must print.
  struct Case {
    const char* api;
    const char* arguments;
    std::vector<std::string> answers;
  } cases[] = {
      // Refused by the method's short name, then by the dispatcher with the path.
      {"listMessage",
       "'c', '0', 10, false",
       {RefusedAnswer("ListMessage"), RefusedAnswer("vonmir.message.listMessage")}},
      {"listMessage",
       "'c', '0', 10, false, {}, 1",
       {RefusedAnswer("ListMessage"), RefusedAnswer("vonmir.message.listMessage")}},
      {"getMessageById", "'c'", {RefusedAnswer("GetMessageById"), RefusedAnswer("vonmir.message.getMessageById")}},
      {"forwardMessage", "'c'", {RefusedAnswer("ForwardMessage"), RefusedAnswer("vonmir.message.forwardMessage")}},
      {"recallMessage", "'c', 'm', 1", {RefusedAnswer("RecallMessage"), RefusedAnswer("vonmir.message.recallMessage")}},
      {"recallVizoduMsg", "", {RefusedAnswer("RecallVizoduMsg"), RefusedAnswer("vonmir.message.recallVizoduMsg")}},
      {"deleteMessage", "'c'", {RefusedAnswer("DeleteMessage"), RefusedAnswer("vonmir.message.deleteMessage")}},
      // These take the call after their own refusal.
      {"resendMessage", "'c'", {RefusedAnswer("ResendMessage")}},
      {"updateToRead", "'c', [], 1", {RefusedAnswer("UpdateMessageToRead")}},
  };
  for (const Case& c : cases) {
    TakeOutput();
    // With two expected answers Call has to wait for both; stopping after the first would leave
    // the dispatcher's refusal unchecked.
    EXPECT_EQ(Call(page, std::string("message.") + c.api, c.arguments, c.answers.size()), c.answers)
        << c.api << "(" << c.arguments << ")";
    // One answer means that the method refused but took the call, so the dispatcher prints
    // "handled"; two mean that it returned false and the dispatcher added its refusal. For
    // example, resendMessage with one value gives one answer, deleteMessage with one value gives
    // two.
    const bool handled = c.answers.size() == 1;
    EXPECT_NE(TakeOutput().find(handled ? "handled [sucessed]" : "\"return false;\""), std::string::npos) << c.api;
  }
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api, invalid arguments"));
  // Argument lines are written as "arg:" by some methods and "arg," by others, so both spellings
  // must be absent to show that a bad list is turned down before its values are logged.
  EXPECT_FALSE(HasLine(logged, "arg:"));
  EXPECT_FALSE(HasLine(logged, "arg,"));
}

TEST_F(MessageFamilyTest, AnOutsidePageIsRefusedBeforeTheFamily) {
  // A real message of the page's own user, which a hosted page could recall; the refusal is
  // therefore due to the page and not to the arguments.
  const OVXMessage mine = Sent(*user_a_, "mine");
  CefRefPtr<CefBrowser> outside = OpenHostedPage(kOutsidePage);
  TakeOutput();
  EXPECT_EQ(Call(outside, "message.listMessage", Quoted(cid_) + ", '-1', 10, false, {isFirstPull: true}"),
            std::vector<std::string>{kCanceledAtPage});
  EXPECT_EQ(Call(outside, "message.recallMessage", Quoted(cid_) + ", " + Quoted(mine.mid)),
            std::vector<std::string>{kCanceledAtPage});
  // Not even a dispatcher line is printed, so the call ended before the dispatcher saw it.
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_FALSE(HasLine(logs_->Take(), "web api"));
  // The barrier has to come before the count: without it, zero could also mean that a recall was
  // still on its way to B.
  user_b_->Barrier();
  EXPECT_EQ(user_b_->msg_events->recalled.size(), 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups.

TEST_F(MessageFamilyTest, ListMessagePagesInTheEnginesOrderByLeadingDigitsOfTheCursor) {
  // The messages are sent one after another, and their creation times serve as cursors below, so
  // the order of these three lines is part of the test.
  const OVXMessage one = Sent(*user_b_, "one");
  const OVXMessage two = Sent(*user_b_, "two");
  Sent(*user_b_, "three");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // A cursor is exclusive in both directions: with the time of "two", forward gives only "three"
  // and backward only "one". "abc" counts as 0, and nothing is older than that, so backward gives
  // an empty page, while forward from 0 gives all three.
  struct Case {
    std::string cursor;
    bool forward;
    // Only a true isFirstPull starts from the first page: the string 'yes' and the number 7 in
    // place of the options leave the cursor in force, or those rows would list all three texts.
    std::string options;
    std::string texts;
  } cases[] = {
      // The first page of the conversation whatever the cursor says.
      {"12abc", false, "{isFirstPull: true}", R"(["one","two","three"])"},
      // Cursors read by their leading digits: none is 0.
      {"", true, "{}", R"(["one","two","three"])"},
      {"abc", false, "{}", "[]"},
      {std::to_string(two.created_at) + "abc", true, "{isFirstPull: 'yes'}", R"(["three"])"},
      {std::to_string(two.created_at), false, "7", R"(["one"])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Call(page, "message.listMessage",
             Quoted(cid_) + ", " + Quoted(c.cursor) + ", 10, " + (c.forward ? "true" : "false") + ", " + c.options, 1,
             kTexts),
        std::vector<std::string>{c.texts})
        << c.cursor << " " << c.options;
  }
  // A successful listing writes no line of its own, whereas getMessageById logs its arguments, as
  // checked further down.
  EXPECT_FALSE(HasLine(logs_->Take(), "web api ListMessage"));
  // The whole dictionary of one message.
  const std::vector<std::string> got =
      Call(page, "message.getMessageById", Quoted(cid_) + ", " + Quoted(one.mid), 1,
           "function(a) { var m = a[1].baseMessage; return [a[0], m.messageId, m.content.textContent.text]; }");
  EXPECT_EQ(got, std::vector<std::string>{"[null,\"" + one.mid + "\",\"one\"]"});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api GetMessageById arg: cid=" + cid_ + ", mid=" + one.mid));
}

TEST_F(MessageFamilyTest, LookupFailuresEndTheQueryWithTheServicesCodeAndReason) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The script keeps only the second value: on failure it is an empty object, not an empty list,
  // so a page cannot treat it as a list of messages.
  const std::vector<std::string> listed =
      Call(page, "message.listMessage", "'10001:99999', '-1', 10, false, {}", 1, "function(a) { return a[1]; }");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], "{}");
  // The code and the reason come from the service, so only their types and a code other than 0 are
  // checked, not fixed values.
  const std::vector<std::string> code =
      Call(page, "message.getMessageById", Quoted(cid_) + ", 'no-such-mid'", 1,
           "function(a) { return [typeof a[0].code, a[0].code !== 0, typeof a[0].msg]; }");
  EXPECT_EQ(code, std::vector<std::string>{R"(["number",true,"string"])"});
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api ListMessage biz fail, err: "));
  EXPECT_TRUE(HasLine(logged, "web api GetMessageById biz fail, err: "));
}

// ---------------------------------------------------------------------------------------------------------------
// Acting on one message.

TEST_F(MessageFamilyTest, ForwardHandsTheMessageToTheHostAndNeverAnswers) {
  const OVXMessage text = Sent(*user_b_, "pass it on");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Set from inside the host's callback, at the moment the event arrives. It becomes true only if
  // the dispatcher had already printed its "handled" line by then, and it stays false if no event
  // comes at all.
  bool dispatched_first = false;
  host(page)->on_event = [&](const std::string&) {
    dispatched_first = TakeOutput().find("\"vonmir.message.forwardMessage\" handled [sucessed]") != std::string::npos;
  };
  // The empty list is the success case here: the page's callback is not called when the host takes
  // over the message.
  EXPECT_EQ(Pending(page, "message.forwardMessage", Quoted(cid_) + ", " + Quoted(text.mid)),
            std::vector<std::string>{});
  EXPECT_TRUE(dispatched_first);
  EXPECT_EQ(host(page)->events,
            std::vector<std::string>{"forward_msg {\"cid\":\"" + cid_ + "\",\"mid\":\"" + text.mid + "\",\"type\":1}"});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api ForwardMessage arg, str_from_cId=" + cid_ + ", str_mId=" + text.mid));

  // A message that cannot be loaded ends the query; a page without a host gets nothing.
  const std::vector<std::string> missing =
      Call(page, "message.forwardMessage", Quoted(cid_) + ", 'gone'", 1, "function(a) { return a[0].code !== 0; }");
  EXPECT_EQ(missing, std::vector<std::string>{"true"});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api ForwardMessage biz fail, err: "));
  // From here on the page has no host, so no events can be read. The message is the one that was
  // forwarded before, which leaves the missing host as the only difference.
  hosts_.clear();
  EXPECT_EQ(Pending(page, "message.forwardMessage", Quoted(cid_) + ", " + Quoted(text.mid)),
            std::vector<std::string>{});
}

TEST_F(MessageFamilyTest, RecallReachesBothUsersAndOnlyTheSendersRecallIsTaken) {
  const OVXMessage mine = Sent(*user_a_, "take it back");
  const OVXMessage theirs = Sent(*user_b_, "not yours");
  // B must have A's message before it is recalled, so that the recall awaited below concerns a
  // message B already holds.
  ASSERT_TRUE(user_b_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mine.mid; }));
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Call(page, "message.recallMessage", Quoted(cid_) + ", " + Quoted(mine.mid)),
            std::vector<std::string>{"[]"});
  // The page's "[]" only tells that the call was accepted; the events show that the recall arrived
  // at both users.
  ASSERT_TRUE(user_b_->msg_events->recalled.WaitUntil([&](const OVXMessage& m) { return m.mid == mine.mid; }));
  ASSERT_TRUE(user_a_->msg_events->recalled.WaitUntil([&](const OVXMessage& m) { return m.mid == mine.mid; }));
  EXPECT_TRUE(HasLine(logs_->Take(), "web api RecallMessage  arg: cid=" + cid_ + ", mid=" + mine.mid));

  // The page acts for A, so B's message stands for one that its user did not send.
  const std::vector<std::string> refused =
      Call(page, "message.recallVizoduMsg", Quoted(cid_) + ", " + Quoted(theirs.mid), 1,
           "function(a) { return a[0].code !== 0; }");
  EXPECT_EQ(refused, std::vector<std::string>{"true"});
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api RecallVizoduMsg  arg: cid=" + cid_ + ", mid=" + theirs.mid));
  // The argument line carries the name the page called, but the failure line says RecallMessage
  // for recallVizoduMsg too; a search of the log has to know both.
  EXPECT_TRUE(HasLine(logged, "web api RecallMessage biz fail, err: "));
}

TEST_F(MessageFamilyTest, DeleteAnswersAnEmptyListAndTheMessageIsGone) {
  const OVXMessage text = Sent(*user_b_, "delete me");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Call(page, "message.deleteMessage", Quoted(cid_) + ", " + Quoted(text.mid)),
            std::vector<std::string>{"[]"});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api DeleteMessage  arg: cid=" + cid_ + ", mid=" + text.mid));
  // Reads the conversation again from its first page, since the empty list answered by the
  // deletion would not by itself prove that the message is gone.
  EXPECT_EQ(Call(page, "message.listMessage", Quoted(cid_) + ", '-1', 10, false, {isFirstPull: true}", 1, kTexts),
            std::vector<std::string>{"[]"});
}

TEST_F(MessageFamilyTest, ARefusedResendIsAnErrorListInTheSuccessChannel) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The shape tells the channels apart: an error answer has two values, with "code" and "msg" in
  // the first, while this one is a single value with "code" and "message".
  const std::vector<std::string> got = Call(page, "message.resendMessage", Quoted(cid_) + ", 'no-such-local-id'", 1,
                                            "function(a) { return [a.length, Object.keys(a[0])]; }");
  EXPECT_EQ(got, std::vector<std::string>{R"([1,["code","message"]])"});
  const std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "web api ResendMessage arg, cId: " + cid_ + ",  uuid: no-such-local-id"));
  EXPECT_TRUE(HasLine(logged, "web api ResendMessage biz fail, err: "));
}

// ---------------------------------------------------------------------------------------------------------------
// Read state.

TEST_F(MessageFamilyTest, UpdateToReadReachesTheSendersReadStatus) {
  const OVXMessage text = Sent(*user_b_, "read me");
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // The number 7 among the ids does not spoil the call: the real id beside it is still marked and
  // the answer is the usual empty list.
  EXPECT_EQ(Call(page, "message.updateToRead", Quoted(cid_) + ", [" + Quoted(text.mid) + ", 7]"),
            std::vector<std::string>{"[]"});
  // Seen from the sender's side: B's copy of the message must drop to an unread count of 0, which
  // the page's answer alone would not show.
  EXPECT_TRUE(user_b_->msg_events->unread_changed.WaitUntil(
      [&](const OVXMessage& m) { return m.mid == text.mid && m.unread_count == 0; }));
  // An empty list is asked for too; an id list that is no list marks nothing.
  EXPECT_EQ(Call(page, "message.updateToRead", Quoted(cid_) + ", []"), std::vector<std::string>{"[]"});
  // A bare string in place of the list is answered through the success channel, as one error
  // object whose message is the code -1 written as text.
  EXPECT_EQ(Call(page, "message.updateToRead", Quoted(cid_) + ", " + Quoted(text.mid)),
            std::vector<std::string>{R"([{"code":-1,"message":"-1"}])"});
  EXPECT_TRUE(HasLine(logs_->Take(), "web api UpdateToRead biz fail, err: -1"));
}

// ---------------------------------------------------------------------------------------------------------------
// The chat input.

TEST_F(MessageFamilyTest, QuoteAndCopyReachTheHostAfterTheDispatcherReturnedAndNeverAnswer) {
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Each row is a method, its arguments and the event expected from the host, with an empty text
  // for no event. A conversation id that is absent, or a message id that is a number, does not
  // stop the event: the value is handed on as an empty string.
  ExpectHostEvents(page, {
                             {"quoteMessage", "{baseMessage: {conversationId: 'c1', messageId: 'm1', content: {}}}",
                              R"(reply_msg {"cid":"c1","mid":"m1"})"},
                             {"quoteMessage", "{baseMessage: {messageId: 'm1'}}", R"(reply_msg {"cid":"","mid":"m1"})"},
                             {"copyMessage", "'c1', 'm1'", R"(copy_msg {"cid":"c1","mid":"m1"})"},
                             {"copyMessage", "'c1', 7", R"(copy_msg {"cid":"c1","mid":""})"},
                             // Other counts: taken, and nothing is done.
                             {"quoteMessage", "{baseMessage: {conversationId: 'c1', messageId: 'm1'}}, 2", ""},
                             {"copyMessage", "'c1'", ""},
                             {"sendLocalImage", "1, '/tmp/a.png'", ""},
                             {"sendLocalImage", "", ""},
                         });
  // A quote without a message to quote: the dispatcher's refusal; no event.
  for (const char* arguments : {"{conversationId: 'c1', messageId: 'm1'}", "{baseMessage: 'm1'}", "'m1'"}) {
    // Only the refusal with the path arrives, so the method returned false without an answer of
    // its own. In each of the three, baseMessage is absent or is not an object.
    EXPECT_EQ(Call(page, "message.quoteMessage", arguments),
              std::vector<std::string>{RefusedAnswer("vonmir.message.quoteMessage")})
        << arguments;
  }
  EXPECT_TRUE(host(page)->events.empty());
  // A page without a host: nothing.
  hosts_.clear();
  EXPECT_EQ(Pending(page, "message.copyMessage", "'c1', 'm1'"), std::vector<std::string>{});
}

TEST_F(MessageFamilyTest, ReeditHandsARecalledTextBackUnchangedAndNothingElse) {
  // Holds two pieces that look like mentions, a name and a number, to show that neither is
  // rewritten. It has no quotes or backslashes, so it can be put into the expected JSON as it
  // stands.
  const std::string text = "@Bob see the plan @10002 before noon";
  const OVXMessage mine = Sent(*user_a_, text);
  ostrel::yorb::OVXMsgSendMessage record;
  record.cid = cid_;
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  record.content.image_content.media_id = "@picture";
  const OVXMessage image = SentRecord(*user_a_, record);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  EXPECT_EQ(Call(page, "message.recallMessage", Quoted(cid_) + ", " + Quoted(mine.mid)),
            std::vector<std::string>{"[]"});
  // The recall must have reached the page's own user before the text is asked for; "[]" alone does
  // not say that it has.
  ASSERT_TRUE(user_a_->msg_events->recalled.WaitUntil([&](const OVXMessage& m) { return m.mid == mine.mid; }));
  // Discards the lines of the recall, so that the checks below see only what the re-edit logs.
  logs_->Take();

  EXPECT_EQ(Pending(page, "message.reeditRecallMessage", Quoted(cid_) + ", " + Quoted(mine.mid)),
            std::vector<std::string>{});
  EXPECT_EQ(host(page)->events, std::vector<std::string>{R"(reedit_msg {"message_content":")" + text + R"("})"});
  EXPECT_TRUE(HasLine(logs_->Take(), "ReditRecallMessage, cid=" + cid_ + ", mid=" + mine.mid));

  // An image is not handed back: the line only.
  host(page)->events.clear();
  EXPECT_EQ(Pending(page, "message.reeditRecallMessage", Quoted(cid_) + ", " + Quoted(image.mid)),
            std::vector<std::string>{});
  EXPECT_TRUE(host(page)->events.empty());
  std::vector<std::string> logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "ReEditRecallMessage failed, reason =code=-1"));
  EXPECT_TRUE(HasLine(logged, ", cid=" + cid_ + ", mid=" + image.mid));

  // Three values: the line, taken, no answer.
  TakeOutput();
  // The ids are the ones that worked above, so a method that ignored the extra value would send
  // the event again.
  EXPECT_EQ(Pending(page, "message.reeditRecallMessage", Quoted(cid_) + ", " + Quoted(mine.mid) + ", 1"),
            std::vector<std::string>{});
  EXPECT_TRUE(host(page)->events.empty());
  EXPECT_NE(TakeOutput().find("handled [sucessed]"), std::string::npos);
  logged = logs_->Take();
  EXPECT_TRUE(HasLine(logged, "[CMessage] ReEditRecallMessage invalid param"));
  // The usual argument line is missing because the number of values is checked before it is
  // written.
  EXPECT_FALSE(HasLine(logged, "ReditRecallMessage, cid="));
}

TEST_F(MessageFamilyTest, AReeditedReplyComesBackWithTheMessageItQuotes) {
  // The quoted sender's profile, as the device keeps it.
  auto bob = std::make_shared<biz::UserProfile>();
  bob->set_uid(kUserB);
  bob->set_nick("Bob");
  // These collect the results of callbacks, so they have to stay alive until both waits below have
  // returned.
  biz_testing::Answer<biz_testing::Done> merged, light;
  biz::ContactCache& cache = biz::ContactManager::Instance().contact_cache();
  // The profile goes into the full and the light store by separate calls, and both must be
  // finished before the reply is sent and read back.
  cache.BulkMergeUserProfile({bob}, biz_testing::OnDone(merged), merged.OnFailure());
  cache.BulkMergeUserProfileLight({bob}, biz_testing::OnDone(light), light.OnFailure());
  ASSERT_TRUE(merged.Wait());
  ASSERT_TRUE(light.Wait());
  const OVXMessage question = Sent(*user_b_, "which room?");
  // A's reply, as the chat sends it.
  biz_testing::Answer<OVXMessage> replied;
  biz::IMMessage::Instance().SendReplyMessage(cid_, question.mid, {}, {}, "room 4", "Bob", "Bob", replied.OnSuccess(),
                                              replied.OnFailure());
  // Wait tells only that an answer came; succeeded tells that it was not a failure. The reply's id
  // is read later, so both are required.
  ASSERT_TRUE(replied.Wait());
  ASSERT_TRUE(replied.succeeded());
  // A reply whose quoted message this device does not have.
  biz::ReplyMsgAttachmentExtensionSrcMsgModel source;
  // The record is built from the inside out: the quoted source becomes a JSON string within the
  // attachment, the attachment joins the list, and the list becomes the JSON string of the custom
  // content. Each level must be complete before the next one is made from it.
  source.type = 1;
  source.origin_mid = "no-such-mid";
  biz::ReplyMsgAttachment attachment;
  rapid_json::JsonStrFromClass(attachment.extension.sourceMessageModel, source, false);
  attachment.extension.replyContent = "lost quote";
  biz::ReplyMsgAttachments attachments;
  attachments.attachments.push_back(attachment);
  ostrel::yorb::OVXMsgSendMessage record;
  record.cid = cid_;
  record.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  record.content.custom_content.type = biz::kMsgContentTypeReply;
  rapid_json::JsonStrFromClass(record.content.custom_content.binary_data, attachments, false);
  const OVXMessage orphan = SentRecord(*user_a_, record);
  CefRefPtr<CefBrowser> page = OpenHostedPage();
  // Both replies go through the same steps; they differ in whether the quoted message can be
  // found, which decides the event's fields and the log line.
  struct Case {
    std::string mid;
    std::string event;
    const char* line;  // a line the log must hold
  };
  // The "mid" in the first event is that of the quoted question, not of the recalled reply. The
  // second event has neither "cid" nor "mid", and the failed lookup is logged with code 404.
  const Case cases[] = {
      {replied.value().mid,
       R"(reedit_msg {"cid":")" + cid_ + R"(","message_content":"room 4","mid":")" + question.mid + R"("})",
       "ReditRecallMessage, cid="},
      // The words come back without their quote.
      {orphan.mid, R"(reedit_msg {"message_content":"lost quote"})", "ReeditMessage failed,code = 404,reason="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mid);
    EXPECT_EQ(Call(page, "message.recallMessage", Quoted(cid_) + ", " + Quoted(c.mid)), std::vector<std::string>{"[]"});
    // Log and events are cleared after the recall, so that only the re-edit can satisfy the checks
    // of this round.
    logs_->Take();
    host(page)->events.clear();
    EXPECT_EQ(Pending(page, "message.reeditRecallMessage", Quoted(cid_) + ", " + Quoted(c.mid)),
              std::vector<std::string>{});
    // The event may come after Pending has returned, as the quoted message has to be looked up
    // first. The result needs no check of its own: if nothing came, the next comparison fails on
    // an empty list.
    QuietUntil([&] { return !host(page)->events.empty(); });
    EXPECT_EQ(host(page)->events, std::vector<std::string>{c.event});
    EXPECT_TRUE(HasLine(logs_->Take(), c.line));
  }
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
