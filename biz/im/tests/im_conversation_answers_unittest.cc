// Before IM sign-in the engine offers no service: every operation still answers its caller, once, with
// -1 "nullptr" on the file-background thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "biz/im/tests/im_test_support.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXGroupMember;

// Adds nothing to ImServiceTest; no test here signs in, and that is the state under test.
class ConversationAnswersTest : public ImServiceTest {};

// Each row makes one call and the loop at the end applies the same checks to all of them. A new
// operation needs only a new row, with a success callback that matches its signature.
TEST_F(ConversationAnswersTest, EveryOperationFailsOnceWithNullptrBeforeSignIn) {
  IMConversation& f = IMConversation::Instance();
  // Flushing afterwards lets work already queued on the file thread finish before the first case,
  // so it cannot mix with the answers being counted.
  f.Initialize();
  ASSERT_TRUE(FlushFileThread());
  // Builds the success callback for operations that report success without arguments. It takes a
  // pointer because the rows receive one, while OnDone wants the object.
  auto done = [](Answer<Done>* a) { return OnDone(*a); };
  // No conversation is created under this id, and the expected failure does not depend on one.
  const std::string cid = "7000";
  struct Case {
    const char* label;
    // Hides the different parameter lists behind one signature, so that a single loop can run them
    // all.
    std::function<void(Answer<Done>*)> call;
  };
  // The rows capture f, cid and done by reference, which holds because they are run before this
  // function returns.
  const Case cases[] = {
      {"CreateSingleConversation",
       [&](Answer<Done>* a) {
         // Success here carries a conversation, which the lambda drops before it builds the OnDone
         // callback and calls it at once. An unexpected success is thus still counted as an
         // answer.
         f.CreateSingleConversation(
             1002, [a](const OVXConversation&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"CreateGroupConversation",
       [&](Answer<Done>* a) {
         f.CreateGroupConversation(
             {1, 2}, "g", "", [a](const OVXConversation&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"UpdateTypingStatus",
       [&](Answer<Done>* a) {
         f.UpdateTypingStatus(cid, ostrel::yorb::CONV_TYPING_MESSAGE_TYPE_TEXT,
                              ostrel::yorb::CONV_TYPING_COMMAND_TYPING, done(a), a->OnFailure());
       }},
      {"SearchConversation",
       [&](Answer<Done>* a) {
         // The empty first argument must still lead to the error, not to a success with an empty
         // result.
         f.SearchConversation(
             {}, [a](const std::vector<OVXConversation>&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"GetGroups",
       [&](Answer<Done>* a) {
         // This callback takes a std::list where SearchConversation's takes a std::vector; the
         // lambda's parameter type has to follow the operation.
         f.GetGroups(
             1, 1, [a](const std::list<OVXConversation>&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"RemoveConversation", [&](Answer<Done>* a) { f.RemoveConversation(cid, done(a), a->OnFailure()); }},
      {"ClearConversation", [&](Answer<Done>* a) { f.ClearConversation(cid, done(a), a->OnFailure()); }},
      {"QuitConversation", [&](Answer<Done>* a) { f.QuitConversation(cid, done(a), a->OnFailure()); }},
      {"ShowConversation", [&](Answer<Done>* a) { f.ShowConversation(cid, done(a), a->OnFailure()); }},
      {"SetTopConversation",
       [&](Answer<Done>* a) {
         f.SetTopConversation(
             cid, true, [a](int64_t, int64_t, int64_t) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"MoveToHeadConversation",
       [&](Answer<Done>* a) {
         f.MoveToHeadConversation(
             cid, [a](int64_t) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"UpdateDraft", [&](Answer<Done>* a) { f.UpdateDraft("d", cid, done(a), a->OnFailure()); }},
      {"UpdateDraftText", [&](Answer<Done>* a) { f.UpdateDraftText(cid, "d", done(a), a->OnFailure()); }},
      {"UpdateNotificationOffStatus",
       [&](Answer<Done>* a) { f.UpdateNotificationOffStatus(cid, 1, done(a), a->OnFailure()); }},
      {"UpdateLocalExtension",
       [&](Answer<Done>* a) {
         f.UpdateLocalExtension(cid, {{"k", "v"}}, done(a), a->OnFailure());
       }},
      {"UpdateConversationLocalExtensionField",
       [&](Answer<Done>* a) { f.UpdateConversationLocalExtensionField(cid, "k", "v", done(a), a->OnFailure()); }},
      {"UpdateTitle",
       [&](Answer<Done>* a) {
         // The title comes before the conversation id, as the text does in UpdateDraft, while
         // UpdateDraftText takes the id first. Both are strings, so a swapped pair would compile.
         f.UpdateTitle(
             "t", cid, [a](const std::string&, const std::string&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"UpdateIcon",
       [&](Answer<Done>* a) {
         // An empty icon is passed on purpose of the same check: the error must come back even
         // when there is nothing to set.
         f.UpdateIcon(
             "", cid, [a](const std::string&, const std::string&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"AddMembers",
       [&](Answer<Done>* a) {
         // Success would deliver both the members and their profiles; both are ignored, as only
         // the fact of an answer matters.
         f.AddMembers(
             cid, {1002},
             [a](const std::vector<OVXGroupMember>&, const std::list<std::shared_ptr<UserProfile>>&) { OnDone (*a)(); },
             a->OnFailure());
       }},
      {"RemoveMembers", [&](Answer<Done>* a) { f.RemoveMembers(cid, {1002}, done(a), a->OnFailure()); }},
      {"ListMembers",
       [&](Answer<Done>* a) {
         f.ListMembers(
             cid, 0, 20, [a](const std::vector<OVXGroupMember>&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"ListAdmins",
       [&](Answer<Done>* a) {
         f.ListAdmins(
             cid, [a](const std::vector<OVXGroupMember>&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"DisbandGroup", [&](Answer<Done>* a) { f.DisbandGroup(cid, done(a), a->OnFailure()); }},
      {"TransferGroupOwnerWithUid",
       [&](Answer<Done>* a) {
         f.TransferGroupOwnerWithUid(
             cid, 1002, [a](const std::string&) { OnDone (*a)(); }, a->OnFailure());
       }},
      {"UpdateRoles", [&](Answer<Done>* a) { f.UpdateRoles(cid, 2, {1002}, done(a), a->OnFailure()); }},
      {"UpdateAuthority", [&](Answer<Done>* a) { f.UpdateAuthority(cid, 1, done(a), a->OnFailure()); }},
      {"UpdateConversationDisableRead",
       [&](Answer<Done>* a) { f.UpdateConversationDisableRead(cid, 1, done(a), a->OnFailure()); }},
      {"UpdateConversationAtAllType",
       [&](Answer<Done>* a) { f.UpdateConversationAtAllType(cid, 1, done(a), a->OnFailure()); }},
      {"UpdateConversationSilenceAll",
       [&](Answer<Done>* a) { f.UpdateConversationSilenceAll(cid, 1, done(a), a->OnFailure()); }},
      {"GetSilencedInfo",
       [&](Answer<Done>* a) {
         // One success callback receives the blacklist and the whitelist together, so a single
         // answer is expected for the two.
         f.GetSilencedInfo(
             cid,
             [a](const std::vector<ostrel::yorb::OVXGroupSilencedBlackListMemberInfo>&,
                 const std::vector<ostrel::yorb::OVXGroupSilencedWhiteListMemberInfo>&) { OnDone (*a)(); },
             a->OnFailure());
       }},
      {"UpdateSilencedBlacklist",
       [&](Answer<Done>* a) { f.UpdateSilencedBlacklist(cid, {1002}, 1, 60, done(a), a->OnFailure()); }},
      {"UpdateSilencedWhitelist",
       [&](Answer<Done>* a) { f.UpdateSilencedWhitelist(cid, {1002}, 1, done(a), a->OnFailure()); }},
  };
  for (const Case& c : cases) {
    // A new Answer per case keeps the counts apart. The callbacks hold a pointer to it, so it must
    // stay alive until the operation has answered, which the wait and the flush below ensure for
    // work on the file thread.
    Answer<Done> answer;
    c.call(&answer);
    // ASSERT and not EXPECT: an operation that stays silent ends the test here, since the checks
    // below mean nothing without an answer. The label tells which row it was.
    ASSERT_TRUE(answer.Wait()) << c.label;
    // Wait returns at the first answer. Draining the file thread gives a second one, if already
    // queued there, time to land, so that the count of 1 really means once.
    ASSERT_TRUE(FlushFileThread());
    EXPECT_EQ(1, answer.answers()) << c.label;
    EXPECT_EQ(-1, answer.error().code()) << c.label;
    EXPECT_EQ("nullptr", answer.error().reasonA()) << c.label;
    // Callers get the failure on the same thread whichever operation they used, even though it
    // could have been reported directly from the call.
    EXPECT_TRUE(answer.on_file_thread()) << c.label;
  }
}

}  // namespace
}  // namespace im_test
}  // namespace biz
