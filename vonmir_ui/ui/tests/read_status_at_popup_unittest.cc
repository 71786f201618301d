// The read-status popup offscreen over its real view-model: a group message's receipts from the engine stand-in
// and an urgent notice's read list from the local gateway in the two columns, an answer for an earlier message
// dropped, the re-send reaching the urgent-notice seam only with a message and receivers, the placement and
// heights, the select-all box, and the channels a configuration value allows.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QStandardItemModel>
#include <QToolButton>

#include <gtest/gtest.h>

#include "biz/contact/user_profile.h"
#include "biz/testing/answer.h"
#include "davidi/davidi.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "vonmir_mvvm/ui_vm/msg_to_zell_seam.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/ui/read_status_list_widgets.h"
#include "vonmir_ui/ui/tests/chat_popups_test_support.h"

namespace client_zell {
namespace {

using ostrel::yorb::OVXMessage;

// One call of the urgent-notice sender as the recorder in SetUp saw it. Tests compare the size of
// the list as well as its last entry, so a second or unwanted send shows up too.
struct SentNotice {
  std::vector<int64_t> uids;
  std::string cid;
  std::string mid;
  std::string channel;
};

// Arguments in the form both showPopup and kActionGetMembers take. The default point 1000, 500 is
// the one the placement test works from, so changing it moves the position expected there.
VariantPtr Opening(const std::string& cid, const std::string& mid, long px = 1000, long py = 500) {
  auto args = std::make_shared<Variant>(Variant::Map());
  (*args)["cid"] = Variant(cid);
  (*args)["mid"] = Variant(mid);
  (*args)["popup_px"] = Variant(px);
  (*args)["popup_py"] = Variant(py);
  return args;
}

// Reads the ids in row order, so a comparison with this list checks the sorting too. A list
// without a model gives an empty result, the same as a model without rows.
std::vector<int64_t> Uids(QListView* list) {
  std::vector<int64_t> uids;
  QAbstractItemModel* model = list->model();
  for (int row = 0; model && row < model->rowCount(); ++row)
    uids.push_back(model->index(row, 0).data(Qt::UserRole + 1).value<MemberReadIemData>().data.at("uid").asInt64());
  return uids;
}

// The value comes back as dumped text, so numbers and flags are compared as "77" or "true". The
// record is copied out of the model first, and the row must exist.
std::string Field(QListView* list, int row, const char* key) {
  Variant record = list->model()->index(row, 0).data(Qt::UserRole + 1).value<MemberReadIemData>().data;
  return record[key].dump();
}

// A record with the same five keys that BuildReadStatusLists produces, for tests that fill the
// columns by hand instead of waiting for the engine or the gateway.
Variant MemberRecord(long uid) {
  Variant record{Variant::Map()};
  record["uid"] = Variant(uid);
  record["tenant_id"] = Variant(77L);
  record["zell"] = Variant(false);
  record["name"] = Variant("m" + std::to_string(uid));
  record["avatar_media_id"] = Variant(std::string("#group_avatar"));
  return record;
}

// A negative count leaves the key out altogether, which is a different input from a count of 0.
// The placement test passes both and expects 200 pixels for each.
VariantPtr Infos(const std::string& type, long count) {
  auto infos = std::make_shared<Variant>(Variant::Map());
  (*infos)["type"] = Variant(type);
  if (count >= 0)
    (*infos)["max_members_count"] = Variant(count);
  return infos;
}

// The lists sit under two nested "content" and "data" levels, each id wrapped in an object: a read
// list of 1004 and 1003 becomes [{"accountId":1004},{"accountId":1003}]. The given order is kept,
// so a test can send ids unsorted.
std::string ReadListReply(const std::vector<int>& read, const std::vector<int>& unread) {
  // The comma goes in front of an entry once the text has content, so no list ends in a comma and
  // an empty one becomes "[]".
  auto list = [](const std::vector<int>& uids) {
    std::string text;
    for (int uid : uids)
      text += (text.empty() ? "" : ",") + std::string("{\"accountId\":") + std::to_string(uid) + "}";
    return "[" + text + "]";
  };
  return "{\"success\":true,\"content\":{\"success\":true,\"data\":{\"readList\":" + list(read) +
         ",\"unreadList\":" + list(unread) + "}}}";
}

// Puts recorders behind the two process-wide seams the popup reaches out through, the
// urgent-notice sender and the profile card hook, and gives each test a fresh group. Alice is the
// client's own user, 1001; Bob is 1002 and Carol 1003.
class ReadStatusPopupTest : public popup_test::ChatPopupsTest {
 protected:
  void SetUp() override {
    ChatPopupsTest::SetUp();
    sent_ = std::make_shared<std::vector<SentNotice>>();
    // The lambda captures a copy of the shared pointer and not the fixture, so a call arriving
    // late still writes into a live list. The profile hook below does the same.
    auto sent = sent_;
    SetMsgToZellSender([sent](const std::vector<int64_t>& uids, const std::string& cid, const std::string& mid,
                              const std::string& channel) {
      sent->push_back({uids, cid, mid, channel});
    });
    // Only the profile hook is filled in; the others keep their default state.
    ShellViewModelHooks hooks;
    profiles_ = std::make_shared<std::vector<int64_t>>();
    auto profiles = profiles_;
    hooks.show_profile_popup = [profiles](int64_t, int64_t, int64_t uid, int64_t tenant, int64_t apply, bool contact) {
      // Of the card's arguments the uid alone is kept, which is enough to tell which row was
      // clicked.
      profiles->push_back(uid);
    };
    SetShellViewModelHooks(hooks);
    group_ = AliceGroup({kBob, kCarol});
    Settle();
  }

  void TearDown() override {
    // The seams are global, so they are cleared before the base fixture goes; otherwise the next
    // test would start with this one's recorders installed.
    SetMsgToZellSender(nullptr);
    SetShellViewModelHooks(ShellViewModelHooks());
    ChatPopupsTest::TearDown();
  }

  ReadStatusPopupUI* ui() { return ReadStatus()->popup(); }

  // Sends a plain text into the group as the given user and returns it as sent; the tests need its
  // mid.
  OVXMessage Text(biz::im_test::User& sender) {
    ostrel::yorb::OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    content.text_content.text = "read me";
    return MessageFacadeTest::Sent(sender, group_, content);
  }

  // A message re-sent as urgent notice `zell_id`: the notice service marks it for Alice, as it does.
  OVXMessage Notice(biz::im_test::User& sender, const std::string& zell_id) {
    // The returned message is the state before the mark was set, so its own user_extension lacks
    // "zellId". Callers use the mid and let the popup look the message up again.
    const OVXMessage message = Text(sender);
    EXPECT_TRUE(davidi_testing::SetMessageUserExtension(group_, message.mid, "1001", {{"zellId", zell_id}}));
    // The mark is polled for through the client's own message lookup, so a popup opened right
    // afterwards does not race with its arrival.
    EXPECT_TRUE(biz_testing::WaitUntil([&] {
      biz_testing::Answer<OVXMessage> got;
      biz::IMMessage::Instance().GetMessageById(group_, message.mid, got.OnSuccess(), got.OnFailure());
      return got.Wait() && got.succeeded() && got.value().user_extension.count("zellId");
    }));
    return message;
  }

  // Bob reads Alice's message, and the engine's receipt says so.
  void BobReads(const std::string& mid) {
    // Bob has to hold the message before he can mark it read. A failed ASSERT here leaves this
    // helper but not the calling test, which goes on with its next line.
    ASSERT_TRUE(bob_->msg_events->added.WaitUntil([&](const OVXMessage& m) { return m.mid == mid; }));
    bob_->msg->UpdateMessageToRead(group_, {mid});
    // Asks for the receipt again and again until it names a reader. Without this wait the popup
    // could be opened on a receipt that still shows Bob as unread.
    ASSERT_TRUE(biz_testing::WaitUntil([&] {
      biz_testing::Answer<ostrel::yorb::OVXMsgReadStatus> receipt;
      biz::IMMessage::Instance().ListMemberStatusByMessageId(group_, mid, receipt.OnSuccess(), receipt.OnFailure());
      return receipt.Wait() && receipt.succeeded() && !receipt.value().read_uids.empty();
    }));
  }

  // Opens the popup on a message and waits until the member lists came.
  void Open(
      const std::string& mid, AlertCallback callback = [](VariantPtr) {}) {
    // Hidden first, because a popup still visible from an earlier message would satisfy the wait
    // below at once, before the new lists are there.
    ui()->hide();
    ReadStatus()->showPopup(Opening(group_, mid), std::move(callback));
    ASSERT_TRUE(Until([&] { return ui()->isVisible(); })) << mid;
  }

  std::string group_;
  // Shared with the recorder lambdas, which keep the lists alive independently of the fixture.
  std::shared_ptr<std::vector<SentNotice>> sent_;
  std::shared_ptr<std::vector<int64_t>> profiles_;
};

// Runs three kinds of message through the same popup, so each pass also shows that the rows of the
// pass before are replaced.
TEST_F(ReadStatusPopupTest, ReceiptsAndNoticeReadListsFillTheColumns) {
  const OVXMessage plain = Text(*alice_);
  BobReads(plain.mid);
  const OVXMessage notice = Notice(*alice_, "555");
  const OVXMessage his_notice = Notice(*bob_, "556");
  // The notice's read list names a stranger, whom the directory does not know.
  gateway_->Route("/gov/zell/readList.json", gateway::Check::kGateway,
                  gateway::Reply::Json(ReadListReply({1004, 1003}, {1002})));
  // The flag zell is what the records and the page mode must say; zell_button tells whether the
  // re-send button is offered.
  struct Case {
    std::string mid;
    std::vector<int64_t> read;
    std::vector<int64_t> unread;
    bool zell;
    bool zell_button;
  };
  const Case cases[] = {
      {plain.mid, {1002}, {1003}, false, true},
      // A notice someone else sent: the message's own receipts.
      {his_notice.mid, {}, {1003}, false, true},
      // Nobody is left out of a notice's list, the own user included.
      {notice.mid, {1003, 1004}, {1002}, true, false},
  };
  for (const Case& c : cases) {
    Open(c.mid);
    // The gateway names 1004 before 1003, yet the column must show 1003 first: the rows are in
    // ascending order of id, not in the order of the reply.
    EXPECT_EQ(c.read, Uids(ui()->readList())) << c.mid;
    EXPECT_EQ(c.unread, Uids(ui()->unreadList())) << c.mid;
    // Row 0 of the unread column is read without a check, so every case in the table needs at
    // least one unread member.
    EXPECT_EQ(c.zell ? "true" : "false", Field(ui()->unreadList(), 0, "zell")) << c.mid;
    EXPECT_EQ("77", Field(ui()->unreadList(), 0, "tenant_id")) << c.mid;
    EXPECT_EQ(c.zell_button, !ui()->zellButton()->isHidden()) << c.mid;
    EXPECT_EQ(c.zell ? PageMode_Zelled : PageMode_View, ui()->pageMode()) << c.mid;
    // 48 pixels for each row of the longer column plus 200 for the rest: one unread member gives
    // 248, the notice with two readers 296.
    EXPECT_EQ(48 * static_cast<int>(std::max(c.read.size(), c.unread.size())) + 200, ui()->height()) << c.mid;
    // The text searched for includes the space in the closing tag, exactly as the label's markup
    // has it; tidying that markup breaks this check.
    EXPECT_TRUE(ui()->unreadLabel()->text().contains(QString::number(c.unread.size()) + "</ font>")) << c.mid;
  }
  // Row 1 is the stranger 1004. Without a profile the name is made from the id and the built-in
  // picture is used, while 1003 in row 0 has its directory nickname.
  EXPECT_EQ("uid(1004)", Field(ui()->readList(), 1, "name"));
  EXPECT_EQ("#group_avatar", Field(ui()->readList(), 1, "avatar_media_id"));
  EXPECT_EQ("nick-1003", Field(ui()->readList(), 0, "name"));
  // The stranger's row draws that built-in picture (a Qt resource), not the placeholder.
  EXPECT_TRUE(Until([this] {
    // Row 1 begins at y 48 and its 32 x 32 avatar at 6, 4 within the row. The grab is repeated
    // because the picture may be drawn later than the row itself.
    const QImage rows = ui()->readList()->viewport()->grab().toImage();
    return ui_testing::ShowsPicture(rows, QRect(6, 48 + 4, 32, 32), QImage(":/images/logo.png"));
  }));

  // An empty read list: two empty columns and the smallest popup.
  gateway_->Route("/gov/zell/readList.json", gateway::Check::kGateway, gateway::Reply::Json(ReadListReply({}, {})));
  // The same notice again, with the gateway's answer replaced. The rows of the earlier showing
  // must go, and the height falls back to 48 * 0 + 200.
  Open(notice.mid);
  EXPECT_TRUE(Uids(ui()->readList()).empty());
  EXPECT_TRUE(Uids(ui()->unreadList()).empty());
  EXPECT_EQ(200, ui()->height());
  EXPECT_EQ(PageMode_Zelled, ui()->pageMode());
}

// Overtakes a slow answer: the first message's receipt is held back while the popup moves on to a
// second message, and is let go afterwards. The two receipts differ in Bob's place, so a late
// answer that got through would be visible.
TEST_F(ReadStatusPopupTest, AnAnswerForAnEarlierMessageIsDropped) {
  const OVXMessage read_by_bob = Text(*alice_);
  BobReads(read_by_bob.mid);
  const OVXMessage unread = Text(*alice_);
  // Armed after BobReads, which asks for receipts itself, so that the call caught is the popup's.
  davidi_testing::HoldNextCall("OVXMsgService::ListMessagesReadStatus", "1001");
  ReadStatus()->showPopup(Opening(group_, read_by_bob.mid), [](VariantPtr) {});
  // The second opening has to wait until the first request is really held; otherwise its own
  // request could be the one caught, and Open would time out.
  ASSERT_TRUE(
      biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXMsgService::ListMessagesReadStatus"); }));
  Open(unread.mid);
  EXPECT_EQ((std::vector<int64_t>{1002, 1003}), Uids(ui()->unreadList()));

  // This late answer lists Bob as a reader. Were it taken, 1002 would move from the unread to the
  // read column, which the two checks after it would notice.
  davidi_testing::ReleaseHeldCalls("OVXMsgService::ListMessagesReadStatus");
  Settle();
  Pump();
  EXPECT_EQ((std::vector<int64_t>{1002, 1003}), Uids(ui()->unreadList()));
  EXPECT_TRUE(Uids(ui()->readList()).empty());

  // A re-send now concerns the message on screen.
  ui()->zellButton()->click();
  // Called directly, without the channel list, since the matter here is which mid goes along and
  // not how the channel is picked.
  ui()->onSendZellMsg("sms");
  ASSERT_EQ(1u, sent_->size());
  EXPECT_EQ(unread.mid, sent_->back().mid);
}

// Follows a re-send from the button to the sender, first with one member ticked and then with
// none, and ends on the view-model alone to show that it passes its input on unjudged.
TEST_F(ReadStatusPopupTest, ANoticeGoesOnlyToTickedMembersOfTheMessageOnScreen) {
  const OVXMessage message = Text(*alice_);
  // An empty answer adds 1 and one with a value adds 100, so a total of 1 proves a single answer
  // without a value.
  int answers = 0;
  Open(message.mid, [&answers](VariantPtr value) { answers += value ? 100 : 1; });
  ui()->zellButton()->click();
  ASSERT_EQ(PageMode_Select, ui()->pageMode());
  EXPECT_FALSE(ui()->sendButton()->isHidden());
  // A click anywhere on an unread row unticks it.
  ui()->onUnReadMemberClicked(ui()->unreadList()->model()->index(0, 0));
  // Select mode starts with every row ticked; one row unticked is enough to clear the select-all
  // box.
  EXPECT_FALSE(ui()->selectAllBox()->buttonChecked());
  // The send button does not send yet. It opens the channel list, and the choice of a channel
  // there sends.
  ui()->sendButton()->click();
  EXPECT_TRUE(ui()->channelList()->isVisible());
  const QRect anchor = ui()->zellButton()->geometry();
  // The list hangs 2 pixels below the re-send button and is set from the button's right edge by
  // its own width.
  EXPECT_EQ(QPoint(anchor.right() - ui()->channelList()->width(), anchor.bottom() + 2), ui()->channelList()->pos());

  ui()->channelList()->button("sms")->click();
  ASSERT_EQ(1u, sent_->size());
  // Row 0 was Bob, 1002, and the click unticked him, so Carol alone is left.
  EXPECT_EQ(std::vector<int64_t>{1003}, sent_->back().uids);
  EXPECT_EQ(group_, sent_->back().cid);
  EXPECT_EQ(message.mid, sent_->back().mid);
  EXPECT_EQ("sms", sent_->back().channel);
  EXPECT_FALSE(ui()->isVisible());
  // The events are pumped before counting, so that a second answer still on its way would be
  // counted as well.
  Pump();
  EXPECT_EQ(1, answers);

  // Nothing ticked: the channel alone goes to the sender, which the notice service judges, and the popup hides.
  Open(message.mid, [&answers](VariantPtr value) { answers += value ? 100 : 1; });
  // The popup was closed in select mode and must come back in view mode.
  EXPECT_EQ(PageMode_View, ui()->pageMode());
  ui()->zellButton()->click();
  ui()->onSelectAllClicked(false);
  ui()->onSendZellMsg("vms");
  ASSERT_EQ(2u, sent_->size());
  EXPECT_TRUE(sent_->back().uids.empty());
  EXPECT_EQ(message.mid, sent_->back().mid);
  EXPECT_EQ("vms", sent_->back().channel);
  EXPECT_FALSE(ui()->isVisible());
  Pump();
  EXPECT_EQ(2, answers);

  // The view-model hands on what it is given: before any member listing with empty ids, and a channel alone
  // with no receiver.
  auto model = std::make_shared<ReadStatusPopupViewModel>();
  // The first element is the channel and the ids of the receivers follow it, so an array of one
  // element is a send to nobody.
  auto only_channel = std::make_shared<Variant>(Variant::Array{Variant("sms")});
  auto with_uid = std::make_shared<Variant>(Variant::Array{Variant("sms"), Variant(1002L)});
  EXPECT_FALSE(model->actionImpl(read_status_popup_view_mode::kActionSendZellMsg, nullptr));
  EXPECT_FALSE(model->actionImpl(read_status_popup_view_mode::kActionShowZellMenuPopup, nullptr));
  // No member listing has run on this model, so it holds no ids yet. The call is still accepted
  // and reaches the sender with cid and mid empty.
  EXPECT_TRUE(model->actionImpl(read_status_popup_view_mode::kActionSendZellMsg, with_uid));
  ASSERT_EQ(3u, sent_->size());
  EXPECT_EQ("", sent_->back().cid);
  EXPECT_EQ("", sent_->back().mid);
  EXPECT_EQ(std::vector<int64_t>{1002}, sent_->back().uids);
  EXPECT_TRUE(model->actionImpl(read_status_popup_view_mode::kActionGetMembers, Opening(group_, message.mid)));
  // Sent without waiting for the listing's answer: the mid is already in place once the listing
  // has been asked for.
  EXPECT_TRUE(model->actionImpl(read_status_popup_view_mode::kActionSendZellMsg, only_channel));
  ASSERT_EQ(4u, sent_->size());
  EXPECT_TRUE(sent_->back().uids.empty());
  EXPECT_EQ(message.mid, sent_->back().mid);
  // Lets the listing started above come to its end before the fixture is taken down.
  Settle();
  Pump();
}

TEST_F(ReadStatusPopupTest, PlacementHeightsAndTheScreenBottom) {
  // Fixed beforehand so that the position can be worked out: the popup is centred on y 500, and
  // 500 - 450 / 2 = 275. Across, 1000 - 350 - 20 = 630.
  ui()->setFixedHeight(450);
  ReadStatus()->showPopup(Opening(group_, "no-such-message"), [](VariantPtr) {});
  EXPECT_EQ(QPoint(630, 275), ui()->pos());
  EXPECT_EQ(350, ui()->width());

  struct Case {
    // -1 stands for infos without any count.
    long count;
    int height;
  };
  // The height is 48 * count + 200, cut off at 450: 3 members give 344 and 5 give 440, while 6
  // would need 488 and are held at 450.
  const Case cases[] = {{-1, 200}, {0, 200}, {3, 344}, {5, 440}, {6, 450}, {40, 450}};
  for (const Case& c : cases) {
    // Near the top there is room for any of these heights, so a change of height must leave the
    // position alone.
    ui()->move(10, 10);
    ui()->setMemberInfos(nullptr, Infos("NORMAL", c.count));
    EXPECT_EQ(c.height, ui()->height()) << c.count;
    EXPECT_EQ(QPoint(10, 10), ui()->pos()) << c.count;
  }
  // Moved up, never sideways, to end 10 pixels above the available bottom.
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // Leaves about 100 pixels where 344 are needed, which forces the move. The expectation uses y +
  // height because QRect::bottom() lies one pixel less.
  ui()->move(40, available.bottom() - 100);
  ui()->setMemberInfos(nullptr, Infos("NORMAL", 3));
  EXPECT_EQ(QPoint(40, available.y() + available.height() - 344 - 10), ui()->pos());
  // External groups and notices offer no re-send.
  for (const char* type : {"EXTERNAL_GROUP", "ZELL"}) {
    // Opened anew in each pass to get back to view mode; otherwise the second type would find the
    // mode the first one left behind.
    ReadStatus()->showPopup(Opening(group_, "no-such-message"), [](VariantPtr) {});
    ASSERT_EQ(PageMode_View, ui()->pageMode());
    ui()->setMemberInfos(nullptr, Infos(type, 1));
    EXPECT_EQ(PageMode_Zelled, ui()->pageMode()) << type;
    EXPECT_TRUE(ui()->zellButton()->isHidden()) << type;
  }
  Settle();
}

TEST_F(ReadStatusPopupTest, SelectAllFollowsTheRowsAndClicksOpenCards) {
  ReadStatus()->showPopup(Opening(group_, "no-such-message"), [](VariantPtr) {});
  // The rows are set by hand over a message that does not exist, so they do not depend on
  // receipts.
  ui()->setReadMembers(nullptr, std::make_shared<Variant>(Variant::Array{MemberRecord(2001)}));
  ui()->setUnReadMembers(
      nullptr, std::make_shared<Variant>(Variant::Array{MemberRecord(2002), MemberRecord(2003), MemberRecord(2004)}));
  QAbstractItemModel* rows = ui()->unreadList()->model();
  // Outside select mode a row opens the member's card.
  ui()->onUnReadMemberClicked(rows->index(1, 0));
  EXPECT_EQ(std::vector<int64_t>{2003}, *profiles_);

  ui()->zellButton()->click();
  ZVButtonCheckBox* box = ui()->selectAllBox();
  ASSERT_TRUE(box->buttonChecked());
  // A release with the right button and no press before it: the box reacts to the release alone,
  // whichever button it was. The event is on the stack and can be sent twice, as sendEvent
  // delivers at once and takes no ownership.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &release);
  EXPECT_FALSE(box->buttonChecked());
  EXPECT_TRUE(ui()->getAllSelectedItem().empty());
  for (int row = 0; row < 3; ++row) {
    // Checked before each click, so the box must still be clear after one and after two ticked
    // rows; the third completes it.
    EXPECT_FALSE(box->buttonChecked()) << row;
    ui()->onUnReadMemberClicked(rows->index(row, 0));
  }
  EXPECT_TRUE(box->buttonChecked());
  EXPECT_EQ((std::vector<int64_t>{2002, 2003, 2004}), ui()->getAllSelectedItem());
  QCoreApplication::sendEvent(box, &release);
  EXPECT_TRUE(ui()->getAllSelectedItem().empty());
  // In select mode a read row still opens its card, an unread one only toggles.
  ui()->onReadMemberClicked(ui()->readList()->model()->index(0, 0));
  ui()->onUnReadMemberClicked(rows->index(0, 0));
  // 2003 is left from the click before select mode and 2001 is the read row. 2002 is missing
  // because its click merely changed the tick.
  EXPECT_EQ((std::vector<int64_t>{2003, 2001}), *profiles_);
  Settle();
}

// Parses configuration values first, then applies channel names to the list widget, whose height
// shows how many buttons are left.
TEST(ReadStatusChannelsTest, OnlyAJsonArrayOfConfiguredChannels) {
  struct Case {
    const char* value;
    const char* channels;  // null: nothing set
  };
  const Case cases[] = {
      {"[\"sms\",\"app\"]", "[sms, app, ]"},
      {"[]", "[]"},
      {"{}", nullptr},
      {"", nullptr},
      {"[\"sms\"] x", nullptr},
      {"\"sms\"", nullptr},
      {"[\"vms\",1,\"app\"]", "[vms, app, ]"},
  };
  // A null result and an empty array are different answers: "[]" is a valid list without channels,
  // while text that is not wholly a JSON array gives null, even with a good array at its start. An
  // entry that is not a string is skipped and the rest kept, so the 1 between "vms" and "app"
  // vanishes.
  for (const Case& c : cases) {
    VariantPtr channels = ParseZellTypes(c.value);
    EXPECT_EQ(c.channels ? std::string(c.channels) : "<none>", channels ? channels->dump() : "<none>") << c.value;
  }

  // Qt needs the application object before the first widget is made.
  ui_testing::App();
  ASSERT_TRUE(ui_testing::LoadShippedTexts());
  ZellTypeListWidget list(nullptr);
  // Without a configuration all four channels are offered.
  EXPECT_EQ(QSize(120, 120), list.size());
  // Each offered channel takes 30 pixels: four make 120, and the three named here 90.
  list.setButtonList({"vms", "app", "shan_sms"});
  EXPECT_EQ(QSize(120, 90), list.size());
  // A channel once hidden stays hidden.
  list.setButtonList({"sms", "vms"});
  // "sms" was missing from the list before and is therefore hidden for good, so of the two names
  // given now "vms" alone shows, 30 pixels high.
  EXPECT_TRUE(list.button("sms")->isHidden());
  EXPECT_EQ(QSize(120, 30), list.size());
}

// A configuration that names no channel the client knows, or none at all, leaves a frame 0 pixels high.
TEST(ReadStatusChannelsTest, NoKnownChannelLeavesAnEmptyFrame) {
  ui_testing::App();
  for (const QStringList& names : {QStringList{"unknown"}, QStringList{}}) {
    SCOPED_TRACE(names.join(",").toStdString());
    // A new widget in each pass, since buttons hidden by one list would stay hidden for the next.
    ZellTypeListWidget list(nullptr);
    list.setButtonList(names);
    EXPECT_EQ(QSize(120, 0), list.size());
    for (const char* channel : {"vms", "shan_sms", "sms", "app"})
      EXPECT_TRUE(list.button(channel)->isHidden()) << channel;
  }
}

// A row painted into a picture by the delegate, as a list would ask for it.
QImage PaintRow(MemberReadItemDelegate& delegate, QStandardItem* item, QStyle::State state) {
  // The model takes ownership of the item and deletes it on return, so each call needs a newly
  // made item.
  QStandardItemModel model;
  model.appendRow(item);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 170, 48);
  option.state = state;
  QImage picture(170, 48, QImage::Format_ARGB32);
  // A new QImage has undefined content. Without the fill, two pictures of the same row could
  // differ in pixels the delegate does not touch.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  delegate.paint(&painter, option, model.index(0, 0));
  return picture;
}

TEST(ReadStatusRowsTest, SelectCircleOnlyForCheckableRowsAndHoverWins) {
  ui_testing::App();
  ui_testing::LoadFonts();
  MemberReadItemDelegate delegate(nullptr);
  // Every row is ticked, whether checkable or not, so the checkable flag is the one thing that
  // differs between them.
  auto row = [](bool checkable) {
    auto* item = new QStandardItem;
    item->setCheckable(checkable);
    item->setCheckState(Qt::Checked);
    Variant record = MemberRecord(2002);
    record["avatar_media_id"] = Variant(std::string());
    item->setData(QVariant::fromValue(MemberReadIemData{record}), Qt::UserRole + 1);
    return item;
  };
  const QImage plain = PaintRow(delegate, row(false), QStyle::State_None);
  delegate.setModeSelect(true);
  // Select mode by itself must not change a row that is not checkable, although it carries a tick.
  EXPECT_EQ(plain, PaintRow(delegate, row(false), QStyle::State_None));
  const QImage ticked = PaintRow(delegate, row(true), QStyle::State_None);
  EXPECT_NE(plain, ticked);
  // The tick's circle stands where the avatar was; the avatar moved right by 22.
  EXPECT_EQ(QColor(50, 150, 250), ticked.pixelColor(16, 11));
  // The same avatar pixel, found 22 further right: 22 + 22 = 44.
  EXPECT_EQ(plain.pixelColor(22, 6), ticked.pixelColor(44, 6));
  // With both states set the hover colour must win. The pixel at 160, 44 lies near the lower right
  // corner, where the row's background shows.
  const QImage both = PaintRow(delegate, row(false), QStyle::State_MouseOver | QStyle::State_Selected);
  EXPECT_EQ(QColor("#ebeced"), both.pixelColor(160, 44));
  EXPECT_EQ(QColor("#e3e3e5"), PaintRow(delegate, row(false), QStyle::State_Selected).pixelColor(160, 44));
}

TEST(ReadStatusReceiptsTest, ReadWinsOwnIdAndNonNumbersLeftOut) {
  ostrel::yorb::OVXMsgReadStatus receipt;
  // Of these four 1003 alone may remain: 0 is no member, 1001 is the own id passed below, and
  // "x12" is not a number.
  for (const char* uid : {"1003", "0", "1001", "x12"})
    receipt.read_uids.push_back({uid, "im.test"});
  // 1003 is also among the readers and must not appear twice; the empty id is dropped.
  for (const char* uid : {"1003", "1002", "", "1005"})
    receipt.unread_uids.push_back({uid, "im.test"});
  const ReadStatusByUid members = CollectReceiptMembers(receipt, 1001);
  auto profile = std::make_shared<biz::UserProfile>();
  profile->set_uid(1002);
  profile->set_nick("Bob");
  profile->set_avatar_media_id("@bob");
  // The tenant 77 and the flag false are put into every record. 1002 is the one id with a profile,
  // so 1003 and 1005 take the fallback name and picture.
  const ReadStatusLists lists = BuildReadStatusLists(members, {profile}, 77, false);
  std::string read;
  for (const Variant& record : lists.read)
    read += Variant(record).dump();
  std::string unread;
  for (const Variant& record : lists.unread)
    unread += Variant(record).dump();
  // The keys appear in alphabetical order in the dump, so the whole text can be compared.
  EXPECT_EQ("{avatar_media_id:#group_avatar; name:uid(1003); tenant_id:77; uid:1003; zell:false; }", read);
  EXPECT_EQ(
      "{avatar_media_id:@bob; name:Bob; tenant_id:77; uid:1002; zell:false; }"
      "{avatar_media_id:#group_avatar; name:uid(1005); tenant_id:77; uid:1005; zell:false; }",
      unread);
}

}  // namespace
}  // namespace client_zell
