// The modal web dialog's view-model changes a group's avatar on the engine stand-in: Alice behind the facades,
// Bob in the same group on the same loopback server; upload and icon change faults injected into the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "biz/im/im_conversation.h"
#include "biz/im/tests/im_conversation_fixture.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "include/cef_task.h"
#include "vonmir_mvvm/ui_vm/web_modal_model.h"

namespace client_zell {
namespace {

using biz::im_test::ConversationOpsTest;

// The page's reply function: each answer, and whether it came on the file-background thread.
class PageReply {
 public:
  Variant::Function Function() {
    auto state = state_;
    return [state](VariantPtr answer) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->answers.push_back(answer ? answer->dump() : "<none>");
      state->on_file_thread.push_back(CefCurrentlyOn(TID_FILE_BACKGROUND));
    };
  }
  std::vector<std::string> answers() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->answers;
  }
  std::vector<bool> threads() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->on_file_thread;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> answers;
    std::vector<bool> on_file_thread;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class WebModalModelTest : public ConversationOpsTest {
 protected:
  void SetUp() override {
    ConversationOpsTest::SetUp();
    davidi_testing::SetMediaStoreDir(dir_ + "/media-store");
    AttachAlice();
    cid_ = AliceGroup({kBob}, "avatars", "old-icon");
    ASSERT_FALSE(cid_.empty());
    picture_ = dir_ + "/avatar.png";
    std::ofstream(picture_, std::ios::binary) << "\x89PNG cropped avatar";
  }

  VariantPtr Request(PageReply& reply) {
    Variant::Map request;
    request["cid"] = Variant(cid_);
    request["avatar_path"] = Variant(picture_);
    request["callback"] = Variant(reply.Function());
    return std::make_shared<Variant>(request);
  }

  // Starts a change through a view-model that is dropped at once, as a disposed dialog drops its own.
  void Change(PageReply& reply) {
    ViewModelPtr model = std::make_shared<WebModalModel>();
    EXPECT_TRUE(static_cast<ViewModel&>(*model).actionImpl(web_modal_model::kActionChangeGroupAvatar, Request(reply)));
    model.reset();
    Settle();
  }

  std::string BobsIcon() {
    ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> got;
    bob_->conv->GetConversation(cid_, got.OnOk(), got.OnFail());
    EXPECT_TRUE(got.Wait());
    return got.ok.size() ? got.ok.last().icon : std::string();
  }

  static std::string ReadAll(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  }

  std::string cid_;
  std::string picture_;
};

TEST_F(WebModalModelTest, BothMembersSeeTheUploadedPictureAsTheGroupsIcon) {
  PageReply reply;
  Change(reply);
  EXPECT_EQ(std::vector<std::string>{"{result:true; }"}, reply.answers());
  EXPECT_EQ(std::vector<bool>{true}, reply.threads());
  const std::string icon = AliceConv(cid_).icon;
  ASSERT_NE("old-icon", icon);
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(ReadAll(picture_), ReadAll(davidi_testing::MediaFilePath(icon)));
  EXPECT_EQ(icon, BobsIcon());
  // The plain upload: the picture as it is.
  const std::vector<davidi_testing::UploadRequest> uploads = davidi_testing::UploadRequests();
  ASSERT_FALSE(uploads.empty());
  EXPECT_EQ(picture_, uploads.back().param.path);
}

TEST_F(WebModalModelTest, AFailedStepAnswersItsCodeAndReasonOnce) {
  struct Case {
    const char* label;
    const char* fail_call;
    int32_t code;
    const char* reason;
  } cases[] = {
      {"upload refused", "OVXMediaService::UploadFile", 500, "media store down"},
      {"icon refused", "OVXGroupService::UpdateIcon", 403, "not the owner"},
  };
  for (const Case& c : cases) {
    ostrel::yorb::OVXError refused;
    refused.code = c.code;
    refused.reason = c.reason;
    davidi_testing::FailNextCall(c.fail_call, refused);
    PageReply reply;
    Change(reply);
    const std::vector<std::string> answers = reply.answers();
    ASSERT_EQ(1u, answers.size()) << c.label;
    EXPECT_EQ("{code:" + std::to_string(c.code) + "; reason:" + c.reason + "; result:false; }", answers[0]) << c.label;
    EXPECT_EQ(std::vector<bool>{true}, reply.threads()) << c.label;
    // No icon change after a failed upload, nor from a refused one.
    EXPECT_EQ("old-icon", AliceConv(cid_).icon) << c.label;
    EXPECT_EQ("old-icon", BobsIcon()) << c.label;
  }
}

TEST_F(WebModalModelTest, OnlyTheAvatarActionIsServed) {
  PageReply reply;
  WebModalModel model;
  ViewModel& base = model;
  for (int action : {1000, 1002, 1003, 1005}) {
    EXPECT_FALSE(base.actionImpl(action, Request(reply))) << action;
  }
  // A request without a reply function still changes the icon.
  EXPECT_TRUE(base.actionImpl(
      1004, std::make_shared<Variant>(Variant::Map{{"cid", Variant(cid_)}, {"avatar_path", Variant(picture_)}})));
  Settle();
  EXPECT_NE("old-icon", AliceConv(cid_).icon);
  EXPECT_TRUE(reply.answers().empty());
}

}  // namespace
}  // namespace client_zell
