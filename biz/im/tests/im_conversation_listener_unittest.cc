// The engine's conversation and group events on their way to the registered owners: which registries each
// event reaches, once per owner, on the file-background thread; owners that leave during a dispatch.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "biz/im/im_conversation_listener.h"
#include "biz/im/tests/im_conversation_fixture.h"

namespace biz {
namespace im_test {
namespace {

using Convs = std::vector<OVXConversation>;
using Cids = std::vector<std::string>;

std::string Joined(const Convs& convs) {
  std::string text;
  for (const OVXConversation& conv : convs)
    text += (text.empty() ? "" : ",") + conv.cid;
  return text;
}

std::string Joined(const Cids& cids) {
  std::string text;
  for (const std::string& cid : cids)
    text += (text.empty() ? "" : ",") + cid;
  return text;
}

// One registered owner: what each of its six callbacks heard, in order, and whether off the file-background thread.
class Owner {
 public:
  explicit Owner(uint64_t token) : token_(token) {
    IMConversation& facade = IMConversation::Instance();
    facade.AddConvCallback(
        token, [this](const Convs& c) { Put("add:" + Joined(c)); },
        [this](const Convs& c) { Put("update:" + Joined(c)); }, [this](const Cids& c) { Put("remove:" + Joined(c)); },
        [this](const Cids& c) { Put("dismiss:" + Joined(c)); },
        [this](const std::string& cid, int64_t rank) { Put("top:" + cid + "/" + std::to_string(rank)); });
    facade.AddCallbackConvMemberCountChanged(
        token, [this](const std::string& cid, int64_t count) { Put("count:" + cid + "/" + std::to_string(count)); });
  }
  ~Owner() {
    IMConversation::Instance().RemoveConvCallback(token_);
    IMConversation::Instance().RemoveCallbackConvMemberCountChanged(token_);
  }
  std::vector<std::string> TakeHeard() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> heard;
    heard.swap(heard_);
    return heard;
  }
  bool heard_off_file_thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return off_file_thread_;
  }
  Box<std::string>& all() { return all_; }

 private:
  void Put(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back(what);
    off_file_thread_ |= !CefCurrentlyOn(TID_FILE_BACKGROUND);
    all_.Put(what);
  }
  uint64_t token_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
  bool off_file_thread_ = false;
  Box<std::string> all_;
};

OVXConversation Conv(const std::string& cid, int64_t top_rank = 0, int32_t member_count = 0) {
  OVXConversation conv;
  conv.cid = cid;
  conv.top_rank = top_rank;
  conv.member_count = member_count;
  return conv;
}

class ConversationListenerTest : public ImServiceTest {};

TEST_F(ConversationListenerTest, EachEngineEventReachesEachOwnerOnceInItsRegistries) {
  auto list = std::make_shared<IMConvListListener>();
  auto change = std::make_shared<IMConvChangeListener>();
  auto group = std::make_shared<IMGroupChangeListener>();
  auto members = std::make_shared<IMGroupMemberChangeListener>();
  const Convs two = {Conv("a", 5, 12), Conv("b", 0, 3)};
  const Convs one = {Conv("a", 5, 12)};
  const std::vector<std::string> update_then_tops = {"update:a,b", "top:a/5", "top:b/0"};
  struct Case {
    const char* label;
    std::function<void()> event;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"added", [&] { list->OnAddedConversations(two); }, {"add:a,b"}},
      {"removed",
       [&] {
         list->OnRemovedConversations({"x", "y"});
       },
       {"remove:x,y"}},
      {"refreshed", [&] { list->OnRefreshedConversations(one); }, {"update:a"}},
      {"status", [&] { change->OnConvStatusChanged(one); }, {"update:a"}},
      {"last message", [&] { change->OnConvLastMessageChanged(one); }, {"update:a"}},
      {"unread count", [&] { change->OnConvUnreadCountChanged(one); }, {"update:a"}},
      {"extension", [&] { change->OnConvExtensionChanged(one); }, {"update:a"}},
      {"local extension", [&] { change->OnConvLocalExtensionChanged(one); }, {"update:a"}},
      {"notification", [&] { change->OnConvNotificationChanged(two); }, update_then_tops},
      {"top", [&] { change->OnConvTopChanged(two); }, update_then_tops},
      {"draft", [&] { change->OnConvDraftChanged(two); }, update_then_tops},
      {"empty draft change", [&] { change->OnConvDraftChanged({}); }, {"update:"}},
      {"title", [&] { group->OnGroupTitleChanged(one); }, {"update:a"}},
      {"icon", [&] { group->OnGroupIconChanged(one); }, {"update:a"}},
      {"owner", [&] { group->OnGroupOwnerChanged(one); }, {"update:a"}},
      {"member count", [&] { group->OnGroupMemberCountChanged(two); }, {"update:a,b", "count:a/12", "count:b/3"}},
      {"dismissed", [&] { group->OnGroupDismissed({"g"}); }, {"dismiss:g"}},
      {"kicked", [&] { group->OnGroupKicked({"g"}); }, {"remove:g"}},
      {"ignored",
       [&] {
         change->OnConvBizTypeChanged(one);
         change->OnConvUserExtensionChanged(one);
         change->OnConvTypingEvent("a", ostrel::yorb::CONV_TYPING_COMMAND_TYPING,
                                   ostrel::yorb::CONV_TYPING_MESSAGE_TYPE_TEXT);
         change->OnConvClearMessage(one);
         change->OnConvUTagsChanged(one);
         group->OnGroupSilenceAllChanged(one);
         group->OnGroupSilencedStatusChanged(one);
         group->OnGroupSilencedEndtimeChanged(one);
         group->OnGroupAdminChanged(one);
         group->OnGroupMemberRoleChanged(ostrel::yorb::OVXGroupRoleChangedNotify());
         group->OnGroupMemberPermissionsChanged(one);
         members->OnAddedMembers({OVXGroupMember()});
         members->OnRemovedMembers({OVXGroupMember()});
         members->OnUpdatedMembers({OVXGroupMember()});
       },
       {}},
  };
  Owner first(0xa1), second(0xa2), third(0xa3);
  for (const Case& c : cases) {
    // As the engine does: from a thread of its own.
    std::thread engine(c.event);
    engine.join();
    ASSERT_TRUE(FlushFileThread()) << c.label;
    for (Owner* owner : {&first, &second, &third})
      EXPECT_EQ(c.heard, owner->TakeHeard()) << c.label;
  }
  EXPECT_FALSE(first.heard_off_file_thread());
}

TEST_F(ConversationListenerTest, AnOwnerThatLeavesDuringADispatchHearsNothingMore) {
  auto group = std::make_shared<IMGroupChangeListener>();
  IMConversation& facade = IMConversation::Instance();
  Owner staying(0xb1);
  std::vector<std::string> leaving_heard;
  // Leaves from inside its first update, taking its member-count callback with it, and takes a second owner
  // along.
  const uint64_t kLeaving = 0xb2, kTakenAlong = 0xb3;
  Owner taken_along(kTakenAlong);
  facade.AddConvCallback(
      kLeaving, nullptr,
      [&](const Convs& convs) {
        leaving_heard.push_back("update:" + Joined(convs));
        facade.RemoveConvCallback(kLeaving);
        facade.RemoveCallbackConvMemberCountChanged(kLeaving);
        facade.RemoveConvCallback(kTakenAlong);
        facade.RemoveCallbackConvMemberCountChanged(kTakenAlong);
      },
      nullptr, nullptr, nullptr);
  facade.AddCallbackConvMemberCountChanged(
      kLeaving, [&](const std::string& cid, int64_t) { leaving_heard.push_back("count:" + cid); });

  group->OnGroupMemberCountChanged({Conv("g", 0, 4)});
  ASSERT_TRUE(FlushFileThread());  // a deadlock would time out here
  EXPECT_EQ(std::vector<std::string>{"update:g"}, leaving_heard);
  EXPECT_EQ((std::vector<std::string>{"update:g", "count:g/4"}), staying.TakeHeard());
  // The owner taken along heard the update only if the walk reached it before the leaving one.
  std::vector<std::string> along = taken_along.TakeHeard();
  EXPECT_LE(along.size(), 1u);

  group->OnGroupMemberCountChanged({Conv("g", 0, 5)});
  ASSERT_TRUE(FlushFileThread());
  EXPECT_EQ(1u, leaving_heard.size());
  EXPECT_TRUE(taken_along.TakeHeard().empty());
  EXPECT_EQ((std::vector<std::string>{"update:g", "count:g/5"}), staying.TakeHeard());
}

class ConversationEventsTest : public ConversationOpsTest {};

TEST_F(ConversationEventsTest, OtherUsersChangesReachAlicesOwners) {
  // Bob's groups with Alice in them.
  auto bobs_group = [&](const std::string& title) {
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    param.uids = {alice_->id, carol_->id};
    param.title = title;
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    bob_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    return created.ok.size() ? created.ok.last().cid : std::string();
  };
  const std::string renamed = bobs_group("one");
  const std::string kicked = bobs_group("two");
  const std::string dismissed = bobs_group("three");
  Settle();
  AttachAlice();
  Owner owner(0xc1);

  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> done;
  auto ok = done.OnDone();
  bob_->group->UpdateDefaultTitle({"", renamed, "renamed"}, ok, done.OnFail());
  ASSERT_TRUE(owner.all().WaitUntil([&](const std::string& s) { return s == "update:" + renamed; }));

  bob_->group->RemoveMembers({"", kicked, {{alice_->id, ""}}}, ok, done.OnFail());
  ASSERT_TRUE(owner.all().WaitUntil([&](const std::string& s) { return s == "remove:" + kicked; }));

  bob_->group->Dismiss(dismissed, ok, done.OnFail());
  ASSERT_TRUE(owner.all().WaitUntil([&](const std::string& s) { return s == "dismiss:" + dismissed; }));
  Settle();
  EXPECT_EQ(0u, done.fail.size());
  for (const std::string& heard : owner.all().values()) {
    EXPECT_NE("dismiss:" + kicked, heard);
    EXPECT_NE("remove:" + dismissed, heard);
  }
  EXPECT_FALSE(owner.heard_off_file_thread());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
