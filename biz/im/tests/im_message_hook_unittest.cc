// Two users exchange messages through the loopback server, the signed-in user's messages passing the hook
// that the engine service installed with her manager.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "biz/im/im_authorization.h"
#include "biz/im/im_message_hook.h"
#include "biz/im/tests/im_test_support.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::test_support::MsgRecorder;
using ostrel::yorb::test_support::Outcome;
using ostrel::yorb::test_support::TokenSource;

class IMMessageHookTest : public ImServiceTest {
 protected:
  // Alice signs in through the IM login; Bob is a plain user of the engine stand-in.
  void SignInAlice() {
    ImLoginHooks hooks;
    hooks.on_connection_status_changed = [this](ostrel::yorb::OVXConnectionStatus status) {
      if (status == ostrel::yorb::CS_AUTHED)
        authed_.Put(1);
    };
    SetImLoginHooks(hooks);
    ASSERT_TRUE(IMService::Instance().Initialize());
    AnswerTokensLocally(std::make_shared<TokenSource>());
    ImAuthorization::Instance().StartLoginIM("1001", nullptr, nullptr);
    ASSERT_TRUE(authed_.WaitFor(1));
    SetImLoginHooks(ImLoginHooks());
    msg_ = IMService::Instance().GetOVXMsgService();
    ASSERT_NE(nullptr, msg_);
    msg_->AddMsgListener(alice_events_);
  }

  std::string OpenChatWith(const User& peer) {
    ostrel::yorb::OVXConvCreateSingleConvParam param;
    param.uids = {IMService::Instance().GetOVXManager()->GetUserId(), peer.id};
    Outcome<ostrel::yorb::OVXConversation> created;
    IMService::Instance().GetOVXConvService()->CreateSingleConversation(param, created.OnOk(), created.OnFail(), {});
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  ostrel::yorb::OVXMsgSendMessage Text(const std::string& cid, const std::string& text) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    record.content.text_content.text = text;
    return record;
  }

  bool Send(const ostrel::yorb::OVXMsgSendMessage& record) {
    Outcome<OVXMessage> sent;
    msg_->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    return sent.Wait() && sent.ok.size() == 1;
  }

  static bool HasText(Box<OVXMessage>& box, const std::string& text) {
    return box.WaitUntil([&](const OVXMessage& msg) { return msg.content.text_content.text == text; });
  }

  Box<int> authed_;
  std::shared_ptr<ostrel::yorb::OVXMsgService> msg_;
  std::shared_ptr<MsgRecorder> alice_events_ = std::make_shared<MsgRecorder>();
};

TEST_F(IMMessageHookTest, TwoUsersExchangeMessagesWithTheHookApplied) {
  User bob("1002");
  ASSERT_TRUE(bob.SignIn());
  SignInAlice();
  const std::string cid = OpenChatWith(bob);
  ASSERT_EQ("1001:1002", cid);

  // A handler bound to one message finishes it on the file-background thread before it leaves.
  std::shared_ptr<IMMessageHook> hook = IMService::Instance().GetMessageHook();
  ASSERT_NE(nullptr, hook);
  std::atomic<int> handler_runs{0};
  std::atomic<bool> handler_on_file_thread{false};
  ostrel::yorb::OVXMsgSendMessage checked = Text(cid, "hello");
  hook->BindProccessHandler(checked, [&](OVXMessage& msg, std::function<void(OVXMessage&)> done) {
    ++handler_runs;
    handler_on_file_thread = CefCurrentlyOn(TID_FILE_BACKGROUND);
    msg.content.text_content.text += " (checked)";
    done(msg);
  });
  ASSERT_TRUE(Send(checked));
  EXPECT_TRUE(HasText(bob.msg_events->added, "hello (checked)"));
  EXPECT_EQ(1, handler_runs.load());
  EXPECT_TRUE(handler_on_file_thread.load());

  // Without a handler the message leaves as it was given; the handler above does not run again.
  ASSERT_TRUE(Send(Text(cid, "plain")));
  EXPECT_TRUE(HasText(bob.msg_events->added, "plain"));
  EXPECT_EQ(1, handler_runs.load());

  // What Bob sends reaches Alice's engine and stays as it arrived.
  bob.SendText(cid, "reply");
  EXPECT_TRUE(HasText(alice_events_->added, "reply"));
  std::vector<OVXMessage> stored = davidi_testing::LocalMessages(IMService::Instance().GetOVXManager(), cid);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ("reply", stored.back().content.text_content.text);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
