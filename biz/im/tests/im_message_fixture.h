// Shared by the tests of the message facade: Alice signed in behind the facade (and the conversation facade),
// Bob and Carol on the same loopback server, and a recorder of the facade's eight registries.
#ifndef BIZ_IM_TESTS_IM_MESSAGE_FIXTURE_H_
#define BIZ_IM_TESTS_IM_MESSAGE_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "biz/crypto/crypto_service.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/tests/im_conversation_fixture.h"
#include "pylor/pylor_testing.h"

namespace biz {
namespace im_test {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::test_support::Outcome;

// Structured contents as senders build them.
inline ostrel::yorb::OVXMsgStructElement TextElement(const std::string& text) {
  ostrel::yorb::OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_TEXT;
  element.text_content.text = text;
  return element;
}

inline ostrel::yorb::OVXMsgStructElement Mention(const std::string& uid,
                                                 const std::string& default_nick = std::string()) {
  ostrel::yorb::OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
  element.uid_element.uid = ostrel::yorb::OVXUserId{uid, "im.test"};
  element.uid_element.default_nick = default_nick;
  return element;
}

inline ostrel::yorb::OVXMsgContent Structured(const std::vector<ostrel::yorb::OVXMsgStructElement>& elements) {
  ostrel::yorb::OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_STRUCT;
  content.struct_content.elements = elements;
  return content;
}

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
    crypto_testing::Reset();
    sorrin::testing::Reset();
  }

  // The crypto service created, activated for Alice and negotiated, over the SDK stand-in.
  void StartCrypto() {
    crypto_testing::Reset();
    sorrin::testing::Reset();
    crypto_testing::SetNegotiationPollInterval(std::chrono::milliseconds(1));
    auto counted = [](const std::string& text) { return crypto_string{const_cast<char*>(text.c_str()), text.size()}; };
    const std::string host = "https://127.0.0.1:9", dir = dir_;
    service_param param{counted(host), counted(dir)};
    ASSERT_EQ(0, create_crypto(service_type_zv, &param));
    const std::string tid = "77", uid = "1001", ksid = "0123456789ABCDEF", token = "access-token";
    service_activate_param activate{counted(tid), counted(uid), counted(ksid), counted(token), true};
    ASSERT_EQ(0, activate_crypto(&activate));
    ASSERT_TRUE(biz_testing::WaitUntil(crypto_testing::IsNegotiated));
  }

  // A text content as an encrypting sender makes it for conversation `cid`: only the sealed form.
  static ostrel::yorb::OVXMsgContent Sealed(const std::string& cid, const std::string& text) {
    cs_buffer_* cipher = nullptr;
    EXPECT_EQ(0, encrypt_text(cid.c_str(), text.c_str(), &cipher));
    std::string payload = cipher ? std::string(reinterpret_cast<const char*>(cipher->p_buf), cipher->p_size) : "";
    crypto_buffer_free(cipher);
    std::string container;
    ZvcryptoError err;
    EncryptMessage(1, cid).Write(container, payload, err);
    ostrel::yorb::OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    content.text_content.encrypted_text = base::Base64Encode(container);
    return content;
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

  // Waits until Bob's engine has received the message with this server id, and returns his copy.
  OVXMessage AtBob(const std::string& mid) {
    OVXMessage found;
    EXPECT_TRUE(bob_->msg_events->added.WaitUntil([&](const OVXMessage& m) {
      if (m.mid != mid)
        return false;
      found = m;
      return true;
    }));
    return found;
  }

  std::string cid_;
  std::unique_ptr<FacadeRecorder> recorder_;
};

}  // namespace im_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_IM_MESSAGE_FIXTURE_H_
