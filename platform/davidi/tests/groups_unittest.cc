// Groups as their members' engines see them: creation, members, roles, silence and dismissal; and the
// conversation state that only the signed-in user's device keeps.

#include <gtest/gtest.h>

#include <string>

#include "platform/davidi/testing/davidi_test_user.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

// Drives several users' engines through one shared group and checks what each engine gets from the
// others' changes. The fixture resets the test state, signs in Alice, Bob and Carol, lets Alice
// create the group and waits until Carol's engine has announced it. From there a test makes
// changes through Change, which blocks until a call has answered and reduces it to an error code,
// so that tables of cases can compare plain numbers. What a change does to other members arrives
// on their engines separately, so tests wait on an event box or call Barrier before they read
// another user's view.
std::function<void()> Done(Outcome<Nothing>* outcome) {
  return outcome->OnDone();
}

class GroupsTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, so no test runs on a half-made group.
  // Only Carol's engine is waited for; a test that depends on the group having reached Bob waits
  // for that itself.
  void SetUp() override {
    davidi_testing::Reset();
    for (User* user : {&alice, &bob, &carol})
      ASSERT_TRUE(user->SignIn());
    OVXGroupCreateGroupConvParam param;
    // Only the others are listed. The creator is a member without being named, so these two uids
    // make a group of three.
    param.uids = {bob.id, carol.id};
    param.title = "Project Ostara";
    param.icon = "@icon";
    param.operator_nick = "Alice";
    Outcome<OVXConversation> created;
    alice.group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    ASSERT_TRUE(created.Wait());
    ASSERT_EQ(1u, created.ok.size());
    group = created.ok.last();
    ASSERT_TRUE(carol.conv_events->added.WaitUntil([&](const OVXConversation& c) { return c.cid == group.cid; }));
  }
  // Runs while the three users still exist, because the fixture's members are destroyed only after
  // TearDown.
  void TearDown() override { davidi_testing::Reset(); }

  // Runs one group change of `user` and gives back the error code (0 on success).
  int32_t Change(User& user, const std::function<void(OVXGroupService&, Outcome<Nothing>*)>& call) {
    // The callbacks write into this local, so the call has to be waited for before the function
    // returns.
    Outcome<Nothing> outcome;
    call(*user.group, &outcome);
    EXPECT_TRUE(outcome.Wait());
    // A call that never answers also ends in 0 here, but the EXPECT above has by then failed the
    // test.
    return outcome.fail.size() ? outcome.fail.last().code : 0;
  }
  // The second field is the nick that the adder gives, here simply the uid. Dave is thus added as
  // "1004", a value the group's lines must not show as his name.
  static std::vector<OVXGroupUserInfo> Users(std::initializer_list<const User*> users) {
    std::vector<OVXGroupUserInfo> infos;
    for (const User* user : users)
      infos.push_back(OVXGroupUserInfo{user->id, user->id.uid});
    return infos;
  }

  // The tests compare against these uids as literals. "1004" is kept for Dave, whom tests create
  // when they need somebody outside the group.
  User alice{"1001"};
  User bob{"1002"};
  User carol{"1003"};
  // A copy taken when the group was made. Later changes do not reach it, so it serves for the cid,
  // and tests read the current state with GetConversation.
  OVXConversation group;
};

TEST_F(GroupsTest, CreatorOwnsTheGroupAndEveryMemberIsTold) {
  EXPECT_EQ(CONV_TYPE_GROUP, group.type);
  EXPECT_EQ("1001", group.owner_uid.uid);
  EXPECT_EQ(3, group.member_count);
  EXPECT_EQ("@icon", group.extension.at("groupDefaultIcon"));
  // SetUp waited for Carol only, and Bob's local member list is looked at below.
  ASSERT_TRUE(bob.conv_events->added.WaitUntil([&](const OVXConversation& c) { return c.cid == group.cid; }));

  Outcome<std::vector<OVXGroupMember>> members;
  Box<std::vector<OVXGroupMember>> local;
  // The call can answer twice: through the first callback with what the device holds, and through
  // OnOk with the full answer. Separate boxes keep the two apart.
  bob.group->ListAllMembers(
      group.cid, [&](const std::vector<OVXGroupMember>& m) { local.Put(m); }, members.OnOk(), members.OnFail());
  ASSERT_TRUE(members.Wait());
  ASSERT_EQ(1u, members.ok.size());
  std::vector<OVXGroupMember> all = members.ok.last();
  ASSERT_EQ(3u, all.size());
  // The owner is expected at the head of the list, so the index is part of what is checked.
  EXPECT_EQ(GROUP_MEMBER_ROLE_OWNER, all[0].role);
  EXPECT_EQ("1001", all[0].uid.uid);
  EXPECT_EQ(1u, local.size()) << "the local list comes first when the device holds one";
}

TEST_F(GroupsTest, AddedMembersJoinAndOthersSeeTheCountChange) {
  User dave("1004");
  ASSERT_TRUE(dave.SignIn());
  Outcome<std::vector<OVXGroupMember>> added;
  // Dave is new and Bob is already a member. The mixed request succeeds as a whole and its answer
  // names only those who were really added.
  alice.group->AddMembers(OVXGroupJoin{"Alice", group.cid, Users({&dave, &bob})}, added.OnOk(), added.OnFail());
  ASSERT_TRUE(added.Wait());
  ASSERT_EQ(1u, added.ok.size());
  EXPECT_EQ((std::vector<std::string>{"1004"}), Uids([&] {
              std::vector<OVXUserId> ids;
              for (const OVXGroupMember& m : added.ok.last())
                ids.push_back(m.uid);
              return ids;
            }()))
      << "a user already in the group is not added again";
  ASSERT_TRUE(dave.conv_events->added.WaitUntil([&](const OVXConversation& c) { return c.cid == group.cid; }));
  // Three members and one newcomer make 4; counting Bob again would give 5 and this wait would run
  // out.
  ASSERT_TRUE(bob.conv_events->member_count.WaitUntil([](const OVXConversation& c) { return c.member_count == 4; }));
}

// A member's line of a group message: the names and texts of its elements, with "|" between them.
std::string Line(const OVXMessage& msg) {
  std::string line;
  for (const OVXMsgStructElement& element : msg.content.struct_content.elements) {
    line += line.empty() ? "" : "|";
    // A person becomes uid=nick and any other element its text, so the creation reads
    // "1001=Alice|创建了群聊". Somebody without a nick leaves the part after the sign empty, as in
    // "1004=".
    line += element.element_type == ELEMENT_TYPE_UID
                ? element.uid_element.uid.uid + "=" + element.uid_element.default_nick
                : element.text_content.text;
  }
  return line;
}

// Each change of the group comes to the others as the group's own line (a system message, never unread): its
// making, who joins, is removed or leaves, a new name, a new owner and its end; the lines stay in the group's
// history for a device that signs in afresh, the dismissed group's ending with its dismissal.
TEST_F(GroupsTest, MembersSeeALineForEachChangeOfTheGroup) {
  // Dave is local to the test, and his engine is needed later because he acts as the owner
  // himself.
  User dave("1004");
  ASSERT_TRUE(dave.SignIn());
  Outcome<std::vector<OVXGroupMember>> added;
  alice.group->AddMembers(OVXGroupJoin{"Alice", group.cid, Users({&dave})}, added.OnOk(), added.OnFail());
  ASSERT_TRUE(added.Wait());
  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.RemoveMembers({"Alice", group.cid, Users({&dave})}, Done(o), o->OnFail());
            }));
  EXPECT_EQ(0, Change(carol, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.Leave({"Carol", group.cid}, Done(o), o->OnFail());
            }));
  // Each person is named as they last named themselves, never by whoever adds them (the adder gave "1004"): Dave,
  // who has named himself in no change yet, is left for each client to name.
  std::vector<std::string> lines = {"1001=Alice|创建了群聊", "1001=Alice|邀请|1004=|加入了群聊",
                                    "1001=Alice|将|1004=|移出了群聊", "1003=Carol|退出了群聊"};
  // The last expected line serves as the end mark: it occurs once in the list, whereas the line of
  // Dave's joining comes a second time further down and could not tell the two apart.
  ASSERT_TRUE(bob.msg_events->added.WaitUntil([&](const OVXMessage& m) { return Line(m) == lines.back(); }));

  // Dave comes back to take the group over; his dismissal, which gives no name, is named as he last named himself.
  Outcome<std::vector<OVXGroupMember>> back;
  // Only a member can take the group over in the cases below, so he has to be in again before they
  // start.
  alice.group->AddMembers(OVXGroupJoin{"Alice", group.cid, Users({&dave})}, back.OnOk(), back.OnFail());
  ASSERT_TRUE(back.Wait());
  lines.push_back("1001=Alice|邀请|1004=|加入了群聊");
  struct Case {
    const char* change;
    User* actor;
    std::function<void(OVXGroupService&, Outcome<Nothing>*)> call;
    const char* line;  // none: the change leaves no line
  };
  // The rows run in this order on one group and build on each other. The repeated name needs the
  // rename before it, and Dave can remove Alice and dismiss the group only once he owns it.
  const Case cases[] = {
      {"renamed", &alice,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         g.UpdateDefaultTitle({"Alice", group.cid, "Ostara"}, Done(o), o->OnFail());
       },
       "1001=Alice|将群名称修改为“Ostara”"},
      {"given the same name", &alice,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         // The title is already "Ostara", so the call succeeds without a change and nothing is
         // added to the expected lines.
         g.UpdateDefaultTitle({"Alice", group.cid, "Ostara"}, Done(o), o->OnFail());
       },
       nullptr},
      {"handed over", &alice,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         // Dave's entry carries the nick "1004", yet the line shows "1004=", since he has not
         // named himself so far.
         g.SetOwner({"Alice", group.cid, Users({&dave})[0]}, Done(o), o->OnFail());
       },
       "1001=Alice|将群主转让给|1004="},
      {"its former owner removed", &dave,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         // Here Dave gives a nick of his own for the first time, so his part turns from "1004="
         // into "1004=Dave". The dismissal after it passes only the cid and still shows that name.
         g.RemoveMembers({"Dave", group.cid, Users({&alice})}, Done(o), o->OnFail());
       },
       "1004=Dave|将|1001=Alice|移出了群聊"},
      {"dismissed", &dave, [&](OVXGroupService& g, Outcome<Nothing>* o) { g.Dismiss(group.cid, Done(o), o->OnFail()); },
       "1004=Dave|解散了群聊"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Fatal, because a step that failed would leave the following rows without the state they
    // need.
    ASSERT_EQ(0, Change(*c.actor, c.call));
    if (c.line)
      lines.push_back(c.line);
  }
  // Waits for the dismissal, the last line of all, before the collected messages are read.
  ASSERT_TRUE(bob.msg_events->added.WaitUntil([&](const OVXMessage& m) { return Line(m) == lines.back(); }));
  std::vector<std::string> seen;
  for (const OVXMessage& m : bob.msg_events->added.values()) {
    // The box holds messages of every conversation, and only this group's may enter the
    // comparison.
    if (m.cid != group.cid)
      continue;
    EXPECT_EQ(DISPLAY_STYLE_SYSTEM, m.display_style);
    EXPECT_EQ(CONTENT_TYPE_STRUCT, m.content.content_type);
    EXPECT_TRUE(m.is_read) << Line(m);
    seen.push_back(Line(m));
  }
  // Whole lists are compared: four lines before Dave's return, the one for his return and four
  // from the five cases, nine in all. A line too many, one missing or two swapped fails here, and
  // so would a line for the repeated name.
  EXPECT_EQ(lines, seen);

  // Bob's device signs in afresh: the lines are the group's history, and the group is still his, dismissed.
  User again("1002");
  ASSERT_TRUE(again.SignIn());
  Box<std::vector<OVXMessage>> page;
  Outcome<Nothing> failed;
  // A page of 20 has room for all nine lines, so one request is enough. The failure callback has a
  // different shape from OnFail, and only its error is kept, for the message of the assertion
  // below.
  again.msg->ListPreviousMsgs(
      group.cid, -1, 20, [&](const std::vector<OVXMessage>& msgs, bool) { page.Put(msgs); },
      [&](const std::vector<std::vector<OVXMessage>>&, const OVXError& e) { failed.OnFail()(e); });
  ASSERT_TRUE(page.WaitFor(1)) << (failed.fail.size() ? failed.fail.last().reason : "no answer");
  std::vector<std::string> history;
  for (const OVXMessage& m : page.last()) {
    EXPECT_TRUE(m.is_read) << Line(m);
    history.push_back(Line(m));
  }
  // The same list is expected as the live one, so the page has to come oldest first.
  EXPECT_EQ(lines, history);
  Outcome<OVXConversation> kept;
  again.conv->GetConversation(group.cid, kept.OnOk(), kept.OnFail());
  ASSERT_TRUE(kept.Wait());
  ASSERT_EQ(1u, kept.ok.size());
  EXPECT_EQ(CONV_STATUS_DISMISSED, kept.ok.last().status);
  // Nine lines have arrived on the new device and none of them may count as unread.
  EXPECT_EQ(0, kept.ok.last().red_point);
}

TEST_F(GroupsTest, OnlyPrivilegedMembersChangeTheGroup) {
  struct Case {
    const char* name;
    User* actor;
    std::function<void(OVXGroupService&, Outcome<Nothing>*)> call;
    int32_t expected;
  };
  // A copy of the id for the lambdas and for the permission record built next.
  const std::string cid = group.cid;
  // Bob sends this very request twice, once as a plain member and once as an administrator, so
  // only his role can explain the different answers.
  OVXGroupSetMemberPermission no_reads{cid, "Bob", OVXGroupPermission{"disableRead", 1}};
  // The order matters: the last row succeeds only because the row before it made Bob an
  // administrator. The first row expects 0, since renaming is open to plain members while no group
  // permission restricts it.
  const Case cases[] = {
      {"a member renames", &bob,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         g.UpdateDefaultTitle({"Bob", cid, "Ostara"}, Done(o), o->OnFail());
       },
       0},
      {"a member removes another", &bob,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         g.RemoveMembers({"Bob", cid, Users({&carol})}, Done(o), o->OnFail());
       },
       OVX_ERR_CODE_FORBIDDEN},
      {"a member sets a permission", &bob,
       [&](OVXGroupService& g, Outcome<Nothing>* o) { g.SetMemberPermission(no_reads, Done(o), o->OnFail()); },
       OVX_ERR_CODE_FORBIDDEN},
      {"a member dismisses", &bob,
       [&](OVXGroupService& g, Outcome<Nothing>* o) { g.Dismiss(cid, Done(o), o->OnFail()); }, OVX_ERR_CODE_FORBIDDEN},
      {"the owner leaves without handing over", &alice,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         // Alice is the owner, and leaving would take the group's owner away. SetOwner has to come
         // first.
         g.Leave({"Alice", cid}, Done(o), o->OnFail());
       },
       OVX_ERR_CODE_FORBIDDEN},
      {"the owner makes an administrator", &alice,
       [&](OVXGroupService& g, Outcome<Nothing>* o) {
         g.AddAdmins({"Alice", cid, Users({&bob})}, Done(o), o->OnFail());
       },
       0},
      {"the administrator sets a permission", &bob,
       [&](OVXGroupService& g, Outcome<Nothing>* o) { g.SetMemberPermission(no_reads, Done(o), o->OnFail()); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Change(*c.actor, c.call));
  }
  Outcome<OVXConversation> after;
  // Carol neither made the change nor has a role in the group, so her view shows that it reached
  // an ordinary member.
  carol.conv->GetConversation(group.cid, after.OnOk(), after.OnFail());
  ASSERT_TRUE(after.Wait());
  // Bob's refused attempt and his accepted one carried the same permission, and a single entry may
  // result.
  ASSERT_EQ(1u, after.ok.last().member_permissions.size());
  EXPECT_EQ("disableRead", after.ok.last().member_permissions[0].permission_group);
  EXPECT_EQ(1, after.ok.last().member_permissions[0].status);
}

TEST_F(GroupsTest, RemovedMemberIsKickedAndCannotSend) {
  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.RemoveMembers({"Alice", group.cid, Users({&carol})}, Done(o), o->OnFail());
            }));
  // The event comes to Carol's engine apart from the answer to Alice's call, hence the wait.
  ASSERT_TRUE(carol.conv_events->kicked.WaitFor(1));
  EXPECT_EQ(group.cid, carol.conv_events->kicked.last());
  Outcome<OVXMessage>* refused = carol.SendText(group.cid, "still here?");
  // SendText hands back an outcome that is read at once, with no wait of its own here.
  ASSERT_EQ(1u, refused->fail.size());
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, refused->fail.last().code);
  Outcome<OVXConversation> view;
  carol.conv->GetConversation(group.cid, view.OnOk(), view.OnFail());
  ASSERT_TRUE(view.Wait());
  // The conversation stays on her device after the removal and only its status tells that she is
  // out.
  EXPECT_EQ(CONV_STATUS_KICKED, view.ok.last().status);
}

// A member acts in the group only while she is in it: once she has left or been removed, her own messages are no
// longer hers to recall.
TEST_F(GroupsTest, RecallIsForMembersOnly) {
  // All three send while they are still members, so each has a message with a mid to recall
  // afterwards.
  Outcome<OVXMessage>* carols = carol.SendText(group.cid, "carol's");
  Outcome<OVXMessage>* bobs = bob.SendText(group.cid, "bob's");
  Outcome<OVXMessage>* alices = alice.SendText(group.cid, "alice's");
  for (Outcome<OVXMessage>* sent : {carols, bobs, alices})
    ASSERT_EQ(1u, sent->ok.size());
  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.RemoveMembers({"Alice", group.cid, Users({&carol})}, Done(o), o->OnFail());
            }));
  EXPECT_EQ(0, Change(bob, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.Leave({"Bob", group.cid}, Done(o), o->OnFail());
            }));
  struct Case {
    const char* name;
    User* actor;
    Outcome<OVXMessage>* sent;
    int32_t expected;
  };
  // Each actor recalls a message of their own. Authorship is therefore the same in all rows and
  // only membership differs.
  const Case cases[] = {
      {"a removed member", &carol, carols, OVX_ERR_CODE_FORBIDDEN},
      {"a member who left", &bob, bobs, OVX_ERR_CODE_FORBIDDEN},
      {"a member", &alice, alices, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome<Nothing> recalled;
    c.actor->msg->RecallMessage(group.cid, c.sent->ok.last().mid, Done(&recalled), recalled.OnFail());
    ASSERT_TRUE(recalled.Wait());
    EXPECT_EQ(c.expected, recalled.fail.size() ? recalled.fail.last().code : 0);
  }
}

// A removed member keeps the group as it was when she left it: its later name and members are not hers to see,
// on the device she had nor on a new one.
TEST_F(GroupsTest, AFormerMemberSeesTheGroupAsItWasWhenSheLeft) {
  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.RemoveMembers({"Alice", group.cid, Users({&carol})}, Done(o), o->OnFail());
            }));
  // The removal has to be complete at Carol's engine before the group changes further, so that
  // everything below clearly belongs to the time after her.
  ASSERT_TRUE(carol.conv_events->kicked.WaitFor(1));
  User dave("1004");
  ASSERT_TRUE(dave.SignIn());
  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.UpdateDefaultTitle({"Alice", group.cid, "Secret plans"}, Done(o), o->OnFail());
            }));
  Outcome<std::vector<OVXGroupMember>> added;
  alice.group->AddMembers(OVXGroupJoin{"Alice", group.cid, Users({&dave})}, added.OnOk(), added.OnFail());
  ASSERT_TRUE(added.Wait());
  ASSERT_EQ(1u, added.ok.size());
  // The third thing she must not get, after the new title and the new member. It is also the only
  // text message sent in this test.
  ASSERT_EQ(1u, alice.SendText(group.cid, "after carol")->ok.size());

  // A second engine for the same uid, signed in only after all the changes. What it shows of the
  // group cannot come from what the first device had kept.
  User carol_again("1003");
  ASSERT_TRUE(carol_again.SignIn());
  for (User* device : {&carol, &carol_again}) {
    SCOPED_TRACE(device == &carol ? "the device she had" : "a new device");
    device->Barrier();
    Outcome<OVXConversation> view;
    device->conv->GetConversation(group.cid, view.OnOk(), view.OnFail());
    ASSERT_TRUE(view.Wait());
    ASSERT_EQ(1u, view.ok.size());
    EXPECT_EQ("Project Ostara", view.ok.last().title);
    EXPECT_EQ(CONV_STATUS_KICKED, view.ok.last().status);
    // Neither Carol herself nor Dave, who joined later, is listed: three members at the creation
    // less Carol leaves Alice and Bob.
    EXPECT_EQ((std::vector<std::string>{"1001", "1002"}), Uids(view.ok.last().userids));
  }
  // Looks for text only, because the group's own lines are struct messages and those up to her
  // removal may reach her.
  for (const OVXMessage& m : carol_again.msg_events->added.values())
    EXPECT_NE(CONTENT_TYPE_TEXT, m.content.content_type) << "a message after her removal reached her";
}

// "atAllPermission" other than 0 takes the mention of everybody from every member, the owner too;
// "groupAdminPermission" other than 0 leaves renaming and inviting to the owner and the administrators.
TEST_F(GroupsTest, GroupPermissionsAreKept) {
  // Sends a message made of one mention and gives back the error code, 0 when it was accepted. The
  // uid "10" stands for everybody and a member's uid for that one person.
  auto mention = [&](User& user, const std::string& uid) {
    OVXMsgSendMessage record;
    record.cid = group.cid;
    record.content.content_type = CONTENT_TYPE_STRUCT;
    OVXMsgStructElement element;
    element.element_type = ELEMENT_TYPE_UID;
    element.uid_element.uid.uid = uid;
    element.uid_element.prefix = "@";
    record.content.struct_content.elements = {element};
    Outcome<OVXMessage> sent;
    user.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    return sent.fail.size() ? sent.fail.last().code : 0;
  };
  // Builds a call for Change. The name and status are captured by value, because the returned
  // function is run after these parameters are gone.
  auto permission = [&](const char* name, int32_t status) {
    return [this, name, status](OVXGroupService& g, Outcome<Nothing>* o) {
      g.SetMemberPermission({group.cid, "Alice", OVXGroupPermission{name, status}}, Done(o), o->OnFail());
    };
  };
  auto rename = [&](const char* nick, const char* title) {
    return [this, nick, title](OVXGroupService& g, Outcome<Nothing>* o) {
      g.UpdateDefaultTitle({nick, group.cid, title}, Done(o), o->OnFail());
    };
  };
  User dave("1004");
  ASSERT_TRUE(dave.SignIn());
  // Always invites Dave. Bob's first try is refused, so Dave is still outside when Bob tries again
  // as an administrator.
  auto invite = [&](User& user) {
    Outcome<std::vector<OVXGroupMember>> added;
    user.group->AddMembers(OVXGroupJoin{"", group.cid, Users({&dave})}, added.OnOk(), added.OnFail());
    EXPECT_TRUE(added.Wait());
    return added.fail.size() ? added.fail.last().code : 0;
  };

  ASSERT_EQ(0, Change(alice, permission("atAllPermission", 1)));
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, mention(bob, "10")) << "a member mentions everybody";
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, mention(alice, "10")) << "the owner mentions everybody";
  // Under the same setting a mention of a single member goes through, so the refusals above are
  // about everybody and not about mentions as such.
  EXPECT_EQ(0, mention(bob, "1003")) << "a member mentions one";
  ASSERT_EQ(0, Change(alice, permission("atAllPermission", 0)));
  EXPECT_EQ(0, mention(bob, "10")) << "a member mentions everybody again";

  ASSERT_EQ(0, Change(alice, permission("groupAdminPermission", 1)));
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, Change(bob, rename("Bob", "Bob's"))) << "a member renames";
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, invite(bob)) << "a member invites";
  EXPECT_EQ(0, Change(alice, rename("Alice", "Alice's"))) << "the owner renames";
  // The permission stays at 1 while Bob's role changes, so the next two calls show that the role
  // alone lets him through.
  ASSERT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.AddAdmins({"Alice", group.cid, Users({&bob})}, Done(o), o->OnFail());
            }));
  EXPECT_EQ(0, Change(bob, rename("Bob", "Bob's"))) << "an administrator renames";
  EXPECT_EQ(0, invite(bob)) << "an administrator invites";
  ASSERT_EQ(0, Change(alice, permission("groupAdminPermission", 0)));
  // Carol is used here because Bob is an administrator by now and would be let through under
  // either setting.
  EXPECT_EQ(0, Change(carol, rename("Carol", "Carol's"))) << "a member renames again";
}

TEST_F(GroupsTest, SilencedGroupAcceptsOnlyPrivilegedAndWhitelistedSenders) {
  // The same record is used to silence the group and to end the silence.
  OVXGroupUpdateSilenceAll all{"Alice", group.cid};
  EXPECT_EQ(0,
            Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) { g.SilenceAll(all, Done(o), o->OnFail()); }));
  EXPECT_EQ(OVX_ERR_CODE_SILENCED, bob.SendText(group.cid, "hello?")->fail.last().code);
  // Alice is on no whitelist; as the owner she passes without one.
  EXPECT_EQ(1u, alice.SendText(group.cid, "owners may speak")->ok.size());

  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.AddSilencedWhitelist({"Alice", group.cid, Users({&bob})}, Done(o), o->OnFail());
            }));
  EXPECT_EQ(1u, bob.SendText(group.cid, "exempt now")->ok.size());

  // The general silence must end before Carol is muted. Otherwise her refusal would prove nothing
  // about the blacklist, since the code is the same for both.
  EXPECT_EQ(0, Change(alice,
                      [&](OVXGroupService& g, Outcome<Nothing>* o) { g.CancelSilenceAll(all, Done(o), o->OnFail()); }));
  EXPECT_EQ(0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.AddSilencedBlacklist({"Alice", group.cid, Users({&carol}), 600}, Done(o), o->OnFail());
            }));
  EXPECT_EQ(OVX_ERR_CODE_SILENCED, carol.SendText(group.cid, "muted")->fail.last().code);

  Outcome<OVXGroupSilencedInfo> info;
  bob.group->GetSilencedInfo(group.cid, info.OnOk(), info.OnFail());
  ASSERT_TRUE(info.Wait());
  ASSERT_EQ(1u, info.ok.last().blacklistInfo.size());
  EXPECT_EQ("1003", info.ok.last().blacklistInfo[0].uid.uid);
  // The mute was given a length of 600, so its end has to lie after the moment it was set.
  EXPECT_GT(info.ok.last().blacklistInfo[0].end_time, info.ok.last().blacklistInfo[0].operate_time);
  // Bob's exemption is still listed although the silence it was made for has been called off.
  ASSERT_EQ(1u, info.ok.last().whitelist.size());
  EXPECT_EQ("1002", info.ok.last().whitelist[0].uid.uid);
}

TEST_F(GroupsTest, TheRecordOfRequestsKeepsOnlyTheMostRecent) {
  const size_t extra = 5;
  // Goes beyond the limit by five, so that the oldest entries must give way. The number in the
  // nick tells later which requests were kept.
  for (size_t i = 0; i < davidi_testing::kConvRequestLimit + extra; ++i) {
    OVXGroupUpdateSilenceAll all{"Alice " + std::to_string(i), group.cid};
    ASSERT_EQ(0,
              Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) { g.SilenceAll(all, Done(o), o->OnFail()); }));
  }
  const std::vector<davidi_testing::ConvRequest> requests = davidi_testing::ConvRequests();
  ASSERT_EQ(davidi_testing::kConvRequestLimit, requests.size());
  // The creation and the first changes have made room for the latest.
  EXPECT_EQ("Alice " + std::to_string(extra), requests.front().operator_nick);
  EXPECT_EQ("Alice " + std::to_string(davidi_testing::kConvRequestLimit + extra - 1), requests.back().operator_nick);
}

TEST_F(GroupsTest, DismissedGroupRefusesMessages) {
  EXPECT_EQ(
      0, Change(alice, [&](OVXGroupService& g, Outcome<Nothing>* o) { g.Dismiss(group.cid, Done(o), o->OnFail()); }));
  Outcome<OVXConversation> view;
  // Alice's call has answered, but Bob's engine learns of the dismissal on its own path, so his
  // side is brought up to date before the read.
  bob.Barrier();
  bob.conv->GetConversation(group.cid, view.OnOk(), view.OnFail());
  ASSERT_TRUE(view.Wait());
  EXPECT_EQ(CONV_STATUS_DISMISSED, view.ok.last().status);
  EXPECT_EQ(OVX_ERR_CODE_FORBIDDEN, bob.SendText(group.cid, "anyone?")->fail.last().code);
}

TEST_F(GroupsTest, PinDraftMuteAndHideStayOnTheDevice) {
  Outcome<Nothing> pinned;
  // The success callback of SetTop carries a number that Done does not take, so a lambda drops it
  // and calls Done.
  alice.conv->SetTop(
      group.cid, true, [&](int64_t) { Done (&pinned)(); }, pinned.OnFail());
  Outcome<Nothing> drafted;
  alice.conv->UpdateDraftMessage(group.cid, "half a thought", Done(&drafted), drafted.OnFail());
  Outcome<Nothing> extended;
  alice.conv->UpdateLocalExtensionByKeys(group.cid, {{"updateAt", "1"}}, Done(&extended), extended.OnFail());
  // All three have to be stored before Bob's rename, or the test would not show that it leaves
  // them alone.
  for (Outcome<Nothing>* o : {&pinned, &drafted, &extended})
    ASSERT_TRUE(o->Wait());

  // Another member's change of the group keeps what only this device knows.
  EXPECT_EQ(0, Change(bob, [&](OVXGroupService& g, Outcome<Nothing>* o) {
              g.UpdateDefaultTitle({"Bob", group.cid, "Renamed"}, Done(o), o->OnFail());
            }));
  alice.Barrier();
  Outcome<OVXConversation> view;
  alice.conv->GetConversation(group.cid, view.OnOk(), view.OnFail());
  ASSERT_TRUE(view.Wait());
  const OVXConversation& conv = view.ok.last();
  // The new title proves that Bob's change has arrived. Without it the three checks below could
  // pass on a conversation that was never updated.
  EXPECT_EQ("Renamed", conv.title);
  EXPECT_GT(conv.top_rank, 0);
  EXPECT_EQ("half a thought", conv.draft);
  EXPECT_EQ("1", conv.local_extension.at("updateAt"));

  Outcome<Nothing> hidden;
  alice.conv->Hide(group.cid, Done(&hidden), hidden.OnFail());
  ASSERT_TRUE(hidden.Wait());
  Outcome<std::vector<OVXConversation>> visible;
  alice.conv->ListLocalConversationsWithOffset(0, 10, visible.OnOk(), visible.OnFail());
  Outcome<std::vector<OVXConversation>> every;
  // The two lists differ by the hidden conversation: the first leaves it out, this one holds
  // conversations of every status.
  alice.conv->ListAllStatusLocalConvs(0, 10, every.OnOk(), every.OnFail());
  ASSERT_TRUE(visible.Wait() && every.Wait());
  EXPECT_TRUE(visible.ok.last().empty());
  EXPECT_EQ(1u, every.ok.last().size());

  // A new message shows the hidden conversation again.
  bob.SendText(group.cid, "ping");
  ASSERT_TRUE(alice.msg_events->added.WaitFor(1));
  Outcome<std::vector<OVXConversation>> again;
  alice.conv->ListLocalConversationsWithOffset(0, 10, again.OnOk(), again.OnFail());
  ASSERT_TRUE(again.Wait());
  ASSERT_EQ(1u, again.ok.last().size());
  // Only "ping" counts. The lines of the group's making and of the rename are messages too, but
  // they are never unread.
  EXPECT_EQ(1, again.ok.last()[0].red_point);
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
