// The profile card over its real view-model, offscreen: Alice signed in on the engine stand-in, Bob in the
// directory of the loopback gateway. The card is opened as the shell opens it, loads Bob's card, sends a friend
// request from its form, and shows the directory's refusal of a stranger; under the local run's configuration, the
// card of a colleague of the demo user's unit, opened from the contacts tab, shows the colleague's full card, and
// its masked values are revealed in full.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "biz/crypto/crypto_service_testing.h"
#include "biz/im/tests/im_conversation_fixture.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "pylor/pylor_testing.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/profile/profile_view_item.h"
#include "vonmir_ui/ui/profile_popup.h"
#include "vonmir_ui/ui/tests/profile_card_test_support.h"

namespace client_zell {
namespace {

using profile_card_testing::Tr;

class ProfilePopupOnGatewayTest : public biz::im_test::ConversationOpsTest {
 protected:
  void SetUp() override {
    profile_card_testing::Setup();
    ConversationOpsTest::SetUp();
    AttachAlice();
    gateway::DirectoryPerson bob;
    bob.account_id = kBob;
    bob.tenant_id = kTenant;
    bob.employee_code = "E1002";
    bob.account = "bob";
    bob.name = "Bob Budget";
    directory_->SetPerson(bob);

    ViewModeCreator::Instance();
    main_widget_ = std::make_unique<QWidget>();
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    main_->view()->widget = main_widget_.get();
    main_->view()->events.clear();
    popup_ = std::make_shared<ProfilePopup>();
    popup_->create(nullptr);
    ASSERT_NE(nullptr, popup_->ui());
  }

  void TearDown() override {
    cef_testing::FlushThread(TID_UI);
    popup_->ui()->hide();
    popup_.reset();
    main_->view()->events.clear();
    main_->view()->widget = nullptr;
    main_widget_.reset();
    ConversationOpsTest::TearDown();
    crypto_testing::Reset();
    sorrin::testing::Reset();
  }

  void Open(int64_t uid, bool from_contacts_tab = false) {
    Variant::Map map;
    map["uid"] = Variant(static_cast<long>(uid));
    map["tenant_id"] = Variant(static_cast<long>(kTenant));
    map["popup_px"] = Variant(1000L);
    map["popup_py"] = Variant(100L);
    map["apply_id"] = Variant(0L);
    map["is_from_contact"] = Variant(from_contacts_tab);
    popup_->showPopup(std::make_shared<Variant>(map), nullptr);
  }

  // The client's configuration as the local run writes it, for this test's gateway, which seals revealed values
  // with the run's key server as the local run starts it; the encryption service, activated for Alice, shares it.
  void UseRunConfiguration() {
    const std::string key_server = dir_ + "/key-server";
    directory_->SetKeyServer(key_server);
    ASSERT_TRUE(crypto_testing::StartNegotiated(dir_ + "/sdk", std::to_string(kAlice), "file://" + key_server));
    const std::filesystem::path resources = std::filesystem::path(dir_) / "run-resources";
    std::filesystem::create_directories(resources);
    std::filesystem::copy_file(std::filesystem::path(VONMIR_SOURCE_DIR) / "resources/general.ini",
                               resources / "general.ini", std::filesystem::copy_options::overwrite_existing);
    const std::string command = "bash '" + std::string(VONMIR_SOURCE_DIR) + "/tools/demo/run_config.sh' '" +
                                resources.string() + "' " + gateway_->host() + " tcp://127.0.0.1:1 " +
                                biz::pvnet_test::kApiKey + " " + biz::pvnet_test::kSecret + " '" + key_server + "'";
    ASSERT_EQ(0, system(command.c_str()));
    ASSERT_TRUE(biz::AppContext::Instance().server_information().InitByConfigFile((resources / "general.ini").string(),
                                                                                  biz::DISTRIBUTION));
  }

  // The card's value rows as "caption key=value", top to bottom.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (NumberMaskEditUI* row : ui()->body()->findChildren<NumberMaskEditUI*>()) {
      if (row->isVisible())
        rows.push_back(row->labelKey().toStdString() + "=" + row->valueEdit()->text().toStdString());
    }
    return rows;
  }

  // The visible row of `label_key`, masked or plain; null when there is none.
  NumberMaskEditUI* RowOf(const QString& label_key) {
    for (NumberMaskEditUI* row : ui()->body()->findChildren<NumberMaskEditUI*>()) {
      if (row->isVisible() && row->labelKey() == label_key)
        return row;
    }
    return nullptr;
  }

  std::vector<std::string> Toasts() { return profile_card_testing::Toasts(*main_->view()); }

  ProfilePopupUI* ui() { return popup_->ui(); }

  std::unique_ptr<QWidget> main_widget_;
  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<ProfilePopup> popup_;
};

TEST_F(ProfilePopupOnGatewayTest, TheCardLoadsThePersonAndSendsAFriendRequestFromItsForm) {
  Open(kBob);
  EXPECT_TRUE(ui()->loadingPage()->isVisible());
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return ui()->contentFrame()->isVisible(); }));
  EXPECT_FALSE(ui()->loadingPage()->isVisible());
  EXPECT_EQ("Bob Budget", ui()->header()->nickLabel()->text());
  NumberMaskEditUI* name = ui()->body()->row("pc_profile_name");
  ASSERT_NE(nullptr, name);
  EXPECT_EQ("Bob Budget", name->valueEdit()->text());
  const char* pictures = getenv("VONMIR_SCREENSHOT_DIR");
  if (pictures)
    ui()->grab().save(QString(pictures) + "/profile_card_on_gateway.png");
  // Not a contact yet: the header offers the request.
  ASSERT_TRUE(ui()->header()->addContactButton()->isEnabled());
  QTest::mouseClick(ui()->header()->addContactButton(), Qt::LeftButton);
  ASSERT_TRUE(ui()->addFriendFrame()->isVisible());
  // The signed-in user's own name in the request.
  EXPECT_NE(-1, ui()->addFriendForm()->message().indexOf("Alice Operator"));
  if (pictures)
    ui()->grab().save(QString(pictures) + "/profile_card_add_friend_on_gateway.png");
  ui()->addFriendForm()->messageEdit()->setText("hello Bob");
  QTest::mouseClick(ui()->sendApplyButton(), Qt::LeftButton);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !Toasts().empty(); }));
  EXPECT_EQ(std::vector<std::string>{"0:" + Tr("pc_profile_addfriend_send_success").toStdString()}, Toasts());
  EXPECT_FALSE(ui()->isVisible());
}

// The demo user's colleague of the same unit, as the local run's gateway has them, is a contact: from the contacts
// tab the card shows every row, among them the masked mobile number deciphered under the run configuration's key.
TEST_F(ProfilePopupOnGatewayTest, AColleaguesCardFromTheContactsTabShowsInFull) {
  UseRunConfiguration();
  directory_->SetSignedInAccount(10001);
  Open(10002, true);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return ui()->contentFrame()->isVisible(); }));
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(std::vector<std::string>({"pc_profile_name=同事 二", "pc_profile_phone=139****0002",
                                      "pc_profile_organization=本地 单位", "pc_profile_jobtitle=科员",
                                      "pc_profile_bizemail=c****@local", "pc_profile_office=101"}),
            rows);
  // A colleague is a contact already: the card offers a message, not a friend request.
  EXPECT_FALSE(ui()->header()->addContactButton()->isEnabled());
  EXPECT_EQ(Tr("pc_profile_send_message"), ui()->actionButton()->text());
  const char* pictures = getenv("VONMIR_SCREENSHOT_DIR");
  if (pictures)
    ui()->grab().save(QString(pictures) + "/profile_card_colleague_on_gateway.png");

  // Each masked row's reveal shows the full value in its row.
  const struct {
    const char* row;
    const char* full;
  } kReveals[] = {{"pc_profile_phone", "13900000002"}, {"pc_profile_bizemail", "colleague@local"}};
  for (const auto& reveal : kReveals) {
    SCOPED_TRACE(reveal.row);
    NumberMaskEditUI* row = RowOf(reveal.row);
    ASSERT_NE(nullptr, row);
    ASSERT_TRUE(row->revealButton()->isVisible());
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    ASSERT_TRUE(cef_testing::RunUIUntil([&] { return row->valueEdit()->text() == reveal.full; }))
        << row->valueEdit()->text().toStdString();
  }
  if (pictures)
    ui()->grab().save(QString(pictures) + "/profile_card_colleague_revealed_on_gateway.png");
}

TEST_F(ProfilePopupOnGatewayTest, APersonTheDirectoryDoesNotKnowClosesTheCardWithItsReason) {
  Open(987654);
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return !Toasts().empty(); }));
  const std::vector<std::string> toasts = Toasts();
  ASSERT_EQ(1u, toasts.size());
  EXPECT_EQ(0u, toasts[0].find("1:")) << toasts[0];
  EXPECT_GT(toasts[0].size(), 2u);
  EXPECT_FALSE(ui()->isVisible());
  EXPECT_FALSE(ui()->contentFrame()->isVisible());
}

}  // namespace
}  // namespace client_zell
