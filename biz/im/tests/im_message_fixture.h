// Shared by the tests of the message facade: Alice signed in behind the facade (and the conversation facade),
// Bob and Carol on the same loopback server, and a recorder of the facade's eight registries.
#ifndef BIZ_IM_TESTS_IM_MESSAGE_FIXTURE_H_
#define BIZ_IM_TESTS_IM_MESSAGE_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "biz/im/im_message.h"
#include "biz/im/tests/im_conversation_fixture.h"

namespace biz {
namespace im_test {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::test_support::Outcome;

// One dispatch a registry made: which registry, what it carried, and whether it ran on the file thread.
struct MsgEvent {
  std::string kind;  // "add", "update", "send_status", "user_ext", "unread", "read", "recall", "delete"
  OVXMessage msg;
  std::string cid;  // delete only, with uid (the local id) and mid
  std::string uid;
  std::string mid;
  bool on_file_thread = false;
};

// Registers under `token` in all eight registries; the callbacks hold the recorded events, not the recorder.
class FacadeRecorder {
 public:
  explicit FacadeRecorder(uint64_t token) : token_(token), events_(std::make_shared<Box<MsgEvent>>()) {
    std::shared_ptr<Box<MsgEvent>> events = events_;
    auto kind = [events](const std::string& name) {
      return [events, name](const OVXMessage& msg) {
        MsgEvent event;
        event.kind = name;
        event.msg = msg;
        event.on_file_thread = CefCurrentlyOn(TID_FILE_BACKGROUND);
        events->Put(event);
      };
    };
    IMMessage::Instance().AddMsgCallback(
        token, kind("add"), kind("update"), kind("send_status"), kind("user_ext"), kind("unread"), kind("read"),
        kind("recall"), [events](const std::string& cid, const std::string& uid, const std::string& mid) {
          MsgEvent event;
          event.kind = "delete";
          event.cid = cid;
          event.uid = uid;
          event.mid = mid;
          event.on_file_thread = CefCurrentlyOn(TID_FILE_BACKGROUND);
          events->Put(event);
        });
  }
  ~FacadeRecorder() { IMMessage::Instance().RemoveMsgCallback(token_); }

  // Waits until an event of `kind` for which `match` holds has come.
  bool WaitFor(const std::string& kind, const std::function<bool(const MsgEvent&)>& match = nullptr) {
    return events_->WaitUntil([&](const MsgEvent& e) { return e.kind == kind && (!match || match(e)); });
  }
  std::vector<MsgEvent> Of(const std::string& kind) {
    std::vector<MsgEvent> found;
    for (const MsgEvent& event : events_->values()) {
      if (event.kind == kind)
        found.push_back(event);
    }
    return found;
  }
  std::vector<MsgEvent> all() { return events_->values(); }

 private:
  uint64_t token_;
  std::shared_ptr<Box<MsgEvent>> events_;
};

class MessageFacadeTest : public ConversationOpsTest {
 protected:
  void SetUp() override {
    ConversationOpsTest::SetUp();
    cid_ = alice_->OpenSingle(*bob_).cid;
    ASSERT_EQ("1001:1002", cid_);
  }

  void TearDown() override {
    recorder_.reset();
    IMMessage::Instance().UnInitialize();
    ASSERT_TRUE(FlushFileThread());
    ConversationOpsTest::TearDown();
  }

  // Alice's engine behind both facades.
  void AttachAliceMessages() {
    AttachAlice();
    IMMessage::Instance().Initialize();
    ASSERT_TRUE(FlushFileThread());
  }

  void Record() { recorder_ = std::make_unique<FacadeRecorder>(0xfacade); }

  // A message sent by `sender`'s engine, as the engine reported it sent.
  OVXMessage Sent(User& sender, const std::string& cid, const ostrel::yorb::OVXMsgContent& content,
                  const ostrel::yorb::OVXStringMap& extension = {}) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid;
    record.content = content;
    record.extension = extension;
    Outcome<OVXMessage> sent;
    sender.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    EXPECT_EQ(1u, sent.ok.size());
    return sent.ok.size() ? sent.ok.last() : OVXMessage();
  }

  OVXMessage SentText(User& sender, const std::string& text) {
    ostrel::yorb::OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    content.text_content.text = text;
    return Sent(sender, cid_, content);
  }

  // Waits until Alice's store holds a message with this server id, and returns her copy of it.
  OVXMessage AliceCopy(const std::string& mid) {
    OVXMessage found;
    EXPECT_TRUE(biz_testing::WaitUntil([&] {
      for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
        if (msg.mid == mid) {
          found = msg;
          return true;
        }
      }
      return false;
    }));
    return found;
  }

  std::string cid_;
  std::unique_ptr<FacadeRecorder> recorder_;
};

}  // namespace im_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_IM_MESSAGE_FIXTURE_H_
