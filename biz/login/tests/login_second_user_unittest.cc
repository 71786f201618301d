// A second user signing in to the same process: what the first user's sign-in set up (the IM facades, the
// push handler, the per-user caches and figures) is undone at sign-out, so that the next user's sends,
// look-ups and receipts are their own. Everything goes through the login service, the local gateway and the
// engine stand-in; nothing is reset by hand between the two users.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_user_id.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/login/tests/login_flow_fixture.h"
#include "davidi/davidi.h"
#include "platform/davidi/testing/davidi_test_user.h"

namespace biz {
namespace login_test {
namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXUserId;
using ostrel::yorb::test_support::Box;
using ostrel::yorb::test_support::User;

constexpr int64_t kColleagueUid = 10002;
const char kPeerUid[] = "10003";

class SecondSignInTest : public LoginFlowTest {
 protected:
  void SetUp() override {
    LoginFlowTest::SetUp();
    // The peer signs in to the engine directly, with tokens of its own.
    davidi_testing::SetTokenValidator([](const OVXUserId& user, const ostrel::yorb::OVXAuthToken& token) {
      return user.uid == kPeerUid || token.access_token.rfind("xv-access-", 0) == 0;
    });
    peer_ = std::make_unique<User>(kPeerUid);
    ASSERT_TRUE(peer_->SignIn());
    IMMessage::Instance().AddMsgCallback(
        kToken, [added = added_](const OVXMessage& msg) { added->Put(msg); }, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr);
  }

  void TearDown() override {
    IMMessage::Instance().RemoveMsgCallback(kToken);
    peer_.reset();
    LoginFlowTest::TearDown();
  }

  void LogOut() {
    const size_t shown = shell_->Count("login");
    Answer<Done> answer;
    LoginService::Logout(OnDone(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait());
    ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
    ASSERT_TRUE(UiUntil([this, shown] { return shell_->Count("login") > shown; }));
    Settle();
  }

  // The peer opens a chat with the signed-in user `uid`, who finds it, sends into it and hears the peer's
  // answer, each step through the facades.
  void TalkWithPeer(int64_t uid, const std::string& words) {
    const std::string cid = std::to_string(uid) + ":" + kPeerUid;
    ostrel::yorb::OVXConvCreateSingleConvParam param;
    param.uids = {peer_->id, UidToAuid(uid)};
    ostrel::yorb::test_support::Outcome<OVXConversation> opened;
    peer_->conv->CreateSingleConversation(param, opened.OnOk(), opened.OnFail(), {});
    ASSERT_TRUE(opened.Wait());
    ASSERT_EQ(1u, opened.ok.size());
    ASSERT_EQ(cid, opened.ok.last().cid);
    Answer<OVXConversation> found;
    IMConversation::Instance().GetConversation(cid, found.OnSuccess(), found.OnFailure());
    ASSERT_TRUE(found.Wait());
    ASSERT_TRUE(found.succeeded()) << found.error().debugString();
    EXPECT_EQ(cid, found.value().cid);

    Answer<OVXMessage> sent;
    IMMessage::Instance().SendTextMessage(cid, words, {}, {}, sent.OnSuccess(), sent.OnFailure());
    ASSERT_TRUE(sent.Wait());
    ASSERT_TRUE(sent.succeeded()) << sent.error().debugString();
    EXPECT_EQ(std::to_string(uid), sent.value().sender.uid);
    EXPECT_TRUE(peer_->msg_events->added.WaitUntil(
        [&](const OVXMessage& msg) { return msg.cid == cid && msg.sender.uid == std::to_string(uid); }));

    const std::string answer = "answer to " + words;
    ASSERT_TRUE(peer_->SendText(cid, answer)->ok.WaitFor(1));
    EXPECT_TRUE(added_->WaitUntil(
        [&](const OVXMessage& msg) { return msg.cid == cid && msg.content.text_content.text == answer; }));
  }

  static constexpr uint64_t kToken = 0x5ec0;
  std::shared_ptr<Box<OVXMessage>> added_ = std::make_shared<Box<OVXMessage>>();
  std::unique_ptr<User> peer_;
};

TEST_F(SecondSignInTest, TheNextUserSendsLooksUpAndReceivesAfterTheFirstSignedOut) {
  SignInByPassword(false);
  ASSERT_EQ(kDemoUid, store().GetUid());
  TalkWithPeer(kDemoUid, "from the first user");
  LogOut();

  SignInByPassword(false, gateway::ColleagueAccount().account, gateway::ColleagueAccount().password);
  ASSERT_EQ(kColleagueUid, store().GetUid());
  TalkWithPeer(kColleagueUid, "from the second user");

  // The first user's conversation is no longer the facade's to find.
  Answer<OVXConversation> earlier;
  IMConversation::Instance().GetLocalConversation(std::to_string(kDemoUid) + ":" + kPeerUid, earlier.OnSuccess(),
                                                  earlier.OnFailure());
  ASSERT_TRUE(earlier.Wait());
  EXPECT_TRUE(earlier.failed());
}

// What a user's session leaves in the process, planted while the user is signed in; `left` tells whether it
// is still there.
struct Leftover {
  const char* what;
  std::function<void()> plant;
  std::function<bool()> left;
  bool kept_at_kick_out;  // the kick-out notice leaves the tokens to the restart
};

std::vector<Leftover> Leftovers() {
  auto shown = std::make_shared<std::string>();
  auto media = [] { return MediaIdManager::Instance().HasMediaFile("@first-media", "thumb"); };
  auto zell_count = [] { return ZZellStatusStore::Instance().UpdateUnreadZellCount(0, 0); };
  auto zell_read = [] {
    ZellReadStatus status;
    status.zellId = "77";
    return ZZellStatusStore::Instance().GetMyZellReadCount("", "", "", status);
  };
  return {
      {"tokens and account",
       [] { ASSERT_TRUE(biz_testing::WaitUntil([] { return !CurrentUser::GetNick().empty(); })); },
       [] {
         return !KPWAuthManager::Instance().GetToken(kTokenTypeOrvo).empty() ||
                KPWAuthManager::Instance().GetUid() != 0 || !CurrentUser::GetNick().empty();
       },
       true},
      {"addresses of shown files", [shown] { *shown = LocalFileUrl("/home/first/picture.png"); },
       [shown] {
         std::string path;
         return LocalFileOfUrl(*shown, &path);
       },
       false},
      {"record of downloaded media",
       [] { MediaIdManager::Instance().SetMediaFile("@first-media", "thumb", "/home/first/media.jpg"); }, media, false},
      {"urgent-notice unread count", [] { ZZellStatusStore::Instance().UpdateUnreadZellCount(3, 1000); },
       [zell_count] { return zell_count() != 0; }, false},
      {"urgent-notice read figures",
       [] {
         auto status = std::make_shared<ZellReadStatus>();
         status->zellId = "77";
         status->readCount = 2;
         ZZellStatusStore::Instance().UpdateMyZellReadStatus(77, status);
       },
       zell_read, false},
      {"message box counts", [] { MessageBoxManager::Instance().SetUnread(workNotification, 1, 5); },
       [] { return MessageBoxManager::Instance().GetUnread(workNotification) != 0; }, false},
      {"cached contacts",
       [] {
         auto profile = std::make_shared<UserProfile>();
         profile->set_uid(5150);
         profile->set_nick("seen by the first user");
         ContactManager::Instance().CacheUserProfiles({profile});
       },
       [] { return !ContactManager::Instance().GetNickByUid(5150).empty(); }, false},
      {"own avatar id", [] { CurrentUser::Instance().setAvatarMediaId("@first-avatar"); },
       [] { return !CurrentUser::Instance().avatarMediaId().empty(); }, false},
      {"active conversation", [] { IMConversation::Instance().SetActiveCid("10001:10003", false); },
       [] { return !IMConversation::Instance().GetActiveCid().empty(); }, false},
  };
}

class SignOutTest : public SecondSignInTest {
 protected:
  // Signs the demo account in, plants every leftover (each present: the control), leaves by `leave` and
  // checks what is gone.
  void ExpectLeavingForgets(const std::function<void()>& leave, bool kick_out) {
    SignInByPassword(false);
    std::vector<Leftover> leftovers = Leftovers();
    for (const Leftover& leftover : leftovers) {
      leftover.plant();
      ASSERT_TRUE(leftover.left()) << leftover.what;
    }
    leave();
    Settle();
    for (const Leftover& leftover : leftovers)
      EXPECT_EQ(kick_out && leftover.kept_at_kick_out, leftover.left()) << leftover.what;
  }
};

TEST_F(SignOutTest, LogOutForgetsWhatTheUsersSessionLeft) {
  Box<std::string> heard;
  MessageBoxManager::Instance().registerObserver(
      this, [&heard](std::string key, int count) { heard.Put(key + "=" + std::to_string(count)); });
  ExpectLeavingForgets([this] { LogOut(); }, false);
  MessageBoxManager::Instance().registerObserver(this, nullptr);
  // The badge that showed the first user's count is told it is gone.
  ASSERT_NE(0u, heard.size());
  EXPECT_EQ(std::string(workNotification) + "=0", heard.last());
}

TEST_F(SignOutTest, KickOutForgetsWhatTheUsersSessionLeftButTheTokens) {
  ExpectLeavingForgets(
      [this] {
        davidi_testing::KickOut(std::to_string(kDemoUid), "signed in on another device");
        ASSERT_TRUE(UiUntil([this] { return shell_->Count("message_box") > 0; }));
      },
      true);
}

}  // namespace
}  // namespace login_test
}  // namespace biz
