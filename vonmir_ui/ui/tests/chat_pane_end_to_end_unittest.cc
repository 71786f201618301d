// The chat pane with the real "ChatViewModel": Alice signed in on the engine stand-in, Bob writing to her, and the
// pane's page on the tests' Xvfb with a recording render process. The pane's side panel, rich-text editor and
// emoticon picker are the real screens over their real view-models.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "biz/application/general_config.h"
#include "biz/im/tests/im_message_fixture.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_scheme.h"
#include "include/cef_task.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "vonmir_mvvm/ui_vm/chat_title_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/conv_setting_side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/rich_text_view_model.h"
#include "vonmir_mvvm/ui_vm/zell_side_panel_view_model.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/emoji_popup.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/rich_text_view.h"
#include "vonmir_ui/ui/side_panel.h"
#include "vonmir_ui/ui/title_bar.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/chat_view_test_support.h"
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::Variant;
using client_zell::VariantPtr;

// Every page outside the client's own packed pages: the side panel's and the rich-text editor's.
constexpr char kOutsidePage[] = "vonmir_ui/ui/tests/testdata/page_popups/page.html";
constexpr char kPanelHost[] = "panel.test";

// The last view-model of each kind the screens made.
std::weak_ptr<client_zell::ChatViewModel>& LastChat() {
  static std::weak_ptr<client_zell::ChatViewModel> last;
  return last;
}
std::weak_ptr<client_zell::ZellSidePanelViewModel>& LastPanelModel() {
  static std::weak_ptr<client_zell::ZellSidePanelViewModel> last;
  return last;
}

// The host of the gateway the editor's address names, without scheme or port.
std::string GatewayHost() {
  std::string host = biz::GeneralConfig::Instance().gateway();
  if (host.find("://") != std::string::npos)
    host.erase(0, host.find("://") + 3);
  return host.substr(0, host.find_first_of(":/"));
}

// The pane's other screens as the client registers them, and the view-models they make by name.
void RegisterPaneScreens() {
  static const bool registered = [] {
    auto& views = client_zell::ChildViewFactory::Instance();
    views.registerObjectCreator("SidePanel", [] { return std::make_shared<client_zell::SidePanel>(); });
    views.registerObjectCreator("RichTextView", [] { return std::make_shared<client_zell::RichTextView>(); });
    auto& models = client_zell::ViewModeFactory::Instance();
    models.registerObjectCreator("ChatViewModel", [] {
      auto model = std::make_shared<client_zell::ChatViewModel>();
      LastChat() = model;
      return model;
    });
    models.registerObjectCreator("ZellSidePanelViewModel", [] {
      auto model = std::make_shared<client_zell::ZellSidePanelViewModel>();
      LastPanelModel() = model;
      return model;
    });
    models.registerObjectCreator("ChatTitleBarViewModel",
                                 [] { return std::make_shared<client_zell::ChatTitleBarViewModel>(); });
    models.registerObjectCreator("ConvSettingSidePanelViewModel",
                                 [] { return std::make_shared<client_zell::ConvSettingSidePanelViewModel>(); });
    models.registerObjectCreator("RichTextViewModel",
                                 [] { return std::make_shared<client_zell::RichTextViewModel>(); });
    client_zell::PopupViewContainer::Instance().getObjectFactory().registerObjectCreator("EmojiPopup", [] {
      auto popup = std::make_shared<client_zell::EmojiPopup>();
      popup->create(nullptr);
      return std::static_pointer_cast<client_zell::PopupView>(popup);
    });
    // The editor's address is on the deployment's gateway.
    if (biz::GeneralConfig::Instance().gateway().empty())
      biz::GeneralConfig::Instance().LoadLocalConfig(std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini",
                                                     biz::DISTRIBUTION);
    return true;
  }();
  (void)registered;
}

class ChatPaneEndToEndTest : public biz::im_test::MessageFacadeTest {
 protected:
  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAliceMessages();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    host_testing::EnsureQtApplication();
    process_.reset(new host_testing::BrowserProcess({"vonmirgov", "--url=about:blank"}));
    ASSERT_TRUE(process_->Initialize());
    renderer_ = chat_view_testing::ServeChatPage();
    chat_view_testing::RegisterSurroundings();
    RegisterPaneScreens();
    for (const std::string& host : {std::string(kPanelHost), GatewayHost()})
      ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", host, new web_view_testing::FilePageFactory(kOutsidePage)));

    window_.reset(new QWidget());
    window_->resize(900, 700);
    page_ = std::make_shared<chat_view_testing::MessagePage>();
    page_->frame = new QWidget(window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_->frame);
    view_ = std::make_shared<client_zell::ChatView>();
    view_->create(std::weak_ptr<client_zell::View>(page_), std::make_shared<Variant>(Variant::Map()));
    client_zell::ChatViewUI::SystemTimer()->stop();
    window_->show();
    ASSERT_TRUE(web_view_testing::Pump([this] { return view_->ui()->GetBrowserId() != -1; }));
    web_view_testing::Settle();
  }

  void TearDown() override {
    if (view_)
      view_->dispose();
    view_.reset();
    window_.reset();
    web_view_testing::Settle();
    process_.reset();
    MessageFacadeTest::TearDown();
  }

  int BrowserId() { return view_->ui()->GetBrowserId(); }

  std::shared_ptr<client_zell::ChatViewModel> ChatModel() { return LastChat().lock(); }

  // Under VONMIR_SCREENSHOT_DIR=dir, the whole screen for a look: pages and the panel are windows of their own.
  void Picture(const std::string& name) {
    web_view_testing::Settle();
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
      cef_testing::CommandOutput(std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                                 "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir + "/" + name +
                                 ".png')\"");
    }
  }

  // Turns both loops until the page took an event named `name` whose items hold `part`; its record.
  std::string PageEvent(const std::string& name, const std::string& part) {
    std::string found;
    const std::string prefix = std::to_string(BrowserId()) + " [\"" + name + "\",";
    web_view_testing::Pump([&] {
      for (const std::string& event : renderer_->Take()) {
        if (event.rfind(prefix, 0) == 0 && event.find(part) != std::string::npos)
          found = event;
      }
      return !found.empty();
    });
    return found;
  }

  std::unique_ptr<host_testing::BrowserProcess> process_;
  CefRefPtr<chat_view_testing::RecordingRenderer> renderer_;
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<chat_view_testing::MessagePage> page_;
  std::shared_ptr<client_zell::ChatView> view_;
};

TEST_F(ChatPaneEndToEndTest, ATextFromThePeerReachesThePanesPage) {
  const std::string mid = davidi_testing::InjectText(ostrel::yorb::OVXUserId{"1002", "im.test"}, cid_, "ping");
  ASSERT_FALSE(mid.empty());
  const std::string event = PageEvent("im.message.receiveMsgs", mid);
  ASSERT_FALSE(event.empty()) << "the page never took the message";
  EXPECT_NE(std::string::npos, event.find("\"ping\"")) << event;
}

TEST_F(ChatPaneEndToEndTest, TheOwnerOfAGroupMutedAsAWholeFindsHerDraftInTheBox) {
  const std::string group = AliceGroup({1002, 1003}, "muted");
  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> muted;
  alice_->group->SilenceAll(ostrel::yorb::OVXGroupUpdateSilenceAll{"alice", group}, muted.OnDone(), muted.OnFail());
  ASSERT_TRUE(muted.Wait());
  const std::string draft = "kept for the team";
  biz::IMConversation::Instance().UpdateDraft(draft, group, nullptr, nullptr);
  Settle();
  ASSERT_EQ(draft, AliceConv(group).draft);

  // The list's record of a group muted as a whole: the pane knows no rights yet.
  view_->notify(client_zell::chat_view::kViewEventSwitchConversation,
                std::make_shared<Variant>(Variant::Map{{"cid", Variant(group)},
                                                       {"type", Variant("group")},
                                                       {"draft", Variant(draft)},
                                                       {"is_mute_all", Variant(true)}}));
  client_zell::ZVChatEdit* box = view_->ui()->textEdit();
  EXPECT_EQ(draft, view_->ui()->draft());
  // The engine's update of the group tells the pane that its owner may talk; the draft is still there.
  ASSERT_TRUE(web_view_testing::Pump([&] { return box->isEnabled(); }));
  EXPECT_EQ(draft, view_->ui()->draft());
  Picture("chat_pane_muted_group_owner");
}

// The pane's pages close inside its deletion, and each page's close turns the runtime's UI queue: the view-model's
// updates waiting there (the engine's answer on who may talk) arrive then, at every stage of the deletion, and find
// no screen.
TEST_F(ChatPaneEndToEndTest, UpdatesThatArriveWhileThePaneIsDeletedFindNoScreen) {
  struct Chain {
    std::weak_ptr<client_zell::ChatViewModel> model;
    int left = 40;  // each turn of the queue runs one, which posts the next
    void Next() {
      CefPostTask(TID_UI, [this] {
        if (std::shared_ptr<client_zell::ChatViewModel> chat = model.lock()) {
          chat->setProperty("can_at_all", std::make_shared<Variant>(left % 2 == 0), true);
          chat->setProperty("can_talk", std::make_shared<Variant>(left % 2 == 0), true);
        }
        if (--left > 0)
          Next();
      });
    }
  } chain;
  chain.model = ChatModel();
  ASSERT_FALSE(chain.model.expired());
  chain.Next();
  view_->dispose();
  EXPECT_EQ(nullptr, view_->getWidget());
  ASSERT_TRUE(web_view_testing::Pump([&] { return chain.left == 0; }));
}

TEST_F(ChatPaneEndToEndTest, TheFilePathThePageOpenedReachesTheViewModelAndComesBack) {
  const std::string mid = davidi_testing::InjectText(ostrel::yorb::OVXUserId{"1002", "im.test"}, cid_, "notes");
  ASSERT_FALSE(mid.empty());
  AliceCopy(mid);
  const std::string path = dir_ + "/opened.txt";
  std::vector<std::string> answers;
  auto args = std::make_shared<Variant>(
      Variant::Map{{"cid", Variant(cid_)}, {"mid", Variant(mid)}, {"file_path", Variant(path)}});
  vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(
      vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath, args, BrowserId(), 0,
      [&answers](VariantPtr) { answers.push_back("success"); },
      [&answers](int code, const std::string& reason) { answers.push_back("failure " + reason); });

  // The page hears of the message again (a text's content carries no path).
  ASSERT_FALSE(PageEvent("im.message.localFilePathChange", "\"messageId\":\"" + mid + "\"").empty());
  ASSERT_TRUE(web_view_testing::Pump([&] { return !answers.empty(); }));
  EXPECT_EQ(std::vector<std::string>{"success"}, answers);
  EXPECT_EQ(path, AliceCopy(mid).local_extension["file_path"]);
}

TEST_F(ChatPaneEndToEndTest, ACopiedMessageLandsOnTheSystemClipboard) {
  const std::string mid = davidi_testing::InjectText(ostrel::yorb::OVXUserId{"1002", "im.test"}, cid_, "copy me");
  ASSERT_FALSE(mid.empty());
  AliceCopy(mid);
  QApplication::clipboard()->setText("before");
  view_->notify(client_zell::chat_view::kViewEventCopyMessage,
                std::make_shared<Variant>(Variant::Map{{"cid", Variant(cid_)}, {"mid", Variant(mid)}}));
  ASSERT_TRUE(web_view_testing::Pump([] { return QApplication::clipboard()->text() == "copy me"; }))
      << QApplication::clipboard()->text().toStdString();
}

TEST_F(ChatPaneEndToEndTest, ThePageOpensTheSidePanelAtItsWidthAndTheChatClosesIt) {
  auto* panel = dynamic_cast<client_zell::SidePanel*>(view_->getChild("SidePanel"));
  ASSERT_NE(nullptr, panel);
  const std::string url = std::string("https://") + kPanelHost + "/notice?cid=" + cid_;
  view_->notify(client_zell::chat_view::kViewEventOpenCreateZellPanel,
                std::make_shared<Variant>(Variant::Map{{"title", Variant("Urgent notice")},
                                                       {"bkcolor", Variant("#FFFFFF")},
                                                       {"redirect_url", Variant(url)},
                                                       {"with_tab_bar", Variant(true)}}));
  client_zell::SidePanelUI* ui = panel->ui();
  ASSERT_TRUE(ui);
  ASSERT_TRUE(
      web_view_testing::Pump([&] { return ui->isVisible() && web_dialog_testing::PageUrl(ui->pageWidget()) == url; }));
  web_view_testing::Settle();
  EXPECT_EQ(540, ui->width());
  EXPECT_EQ("Urgent notice", ui->titleLabel()->text().toStdString());
  EXPECT_TRUE(ui->titleWidget()->isVisible());
  // The panel serves its page with the view-model the request named.
  EXPECT_NE(nullptr, LastPanelModel().lock());
  Picture("chat_pane_side_panel");

  ChatModel()->action(client_zell::chat_view_mode::kActionCloseCreateZellPanel, nullptr);
  EXPECT_FALSE(ui->isVisible());
  // Closing again, with the panel already closed, changes nothing.
  ChatModel()->action(client_zell::chat_view_mode::kActionCloseCreateZellPanel, nullptr);
  EXPECT_FALSE(ui->isVisible());
}

TEST_F(ChatPaneEndToEndTest, TheSettingsButtonOpensThePanelBesideTheOwnMessagesAndClosesItAgain) {
  auto* panel = dynamic_cast<client_zell::SidePanel*>(view_->getChild("SidePanel"));
  auto* bar = dynamic_cast<client_zell::TitleBarView*>(view_->getChild("TitleBar"));
  ASSERT_TRUE(panel && panel->ui() && bar && bar->ui());
  bar->notify(client_zell::title_bar_view::kViewEventUpdateInfo,
              std::make_shared<Variant>(Variant::Map{{"type", Variant("single")},
                                                     {"cid", Variant(cid_)},
                                                     {"title", Variant("Bob")},
                                                     {"uid", Variant(static_cast<long>(2))}}));
  QToolButton* button = bar->ui()->settingButton();
  ASSERT_TRUE(button->isVisible());
  client_zell::SidePanelUI* ui = panel->ui();
  QWidget* pane = view_->ui();
  QWidget* page = view_->ui()->cefWidget().get();
  QWidget* input = view_->ui()->textEditFrame();
  auto right_edge = [](QWidget* widget) { return widget->mapToGlobal(QPoint(widget->width(), 0)).x(); };
  const int pane_right = right_edge(pane);
  ASSERT_EQ(pane_right, right_edge(page));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(web_view_testing::Pump([&] { return ui->isVisible(); }));
    ASSERT_TRUE(web_view_testing::Pump([&] { return right_edge(page) <= ui->mapToGlobal(QPoint(0, 0)).x(); }));
    EXPECT_EQ(360, ui->width());
    // The page and the box end where the panel begins: the own messages on the right stay in sight.
    EXPECT_EQ(pane_right - ui->width(), right_edge(page));
    EXPECT_EQ(pane_right - ui->width(), right_edge(input));
    EXPECT_EQ(pane_right, ui->mapToGlobal(QPoint(ui->width(), 0)).x());
    if (round == 0)
      Picture("chat_pane_settings_panel");

    // A second click on the button: the press first activates the main window, which the panel would take for
    // another window; then the click closes the panel instead of opening it again.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(web_view_testing::Pump([&] { return button->rect().contains(button->mapFromGlobal(QCursor::pos())); }));
    emit client_zell::GlobalBridge::Instance()->signalTopWindowActived(window_.get());
    QTest::mouseClick(button, Qt::LeftButton);
    web_view_testing::Settle();
    EXPECT_FALSE(ui->isVisible());
    // The page and the box widen back once their layout has run, which a loaded machine may take a while for.
    EXPECT_TRUE(web_view_testing::Pump([&] {
      return right_edge(page) == pane_right && right_edge(input) == pane_right;
    })) << right_edge(page)
        << " " << right_edge(input);
  }
  // Another window's activation still closes an open panel.
  QCursor::setPos(QPoint(0, 0));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(web_view_testing::Pump([&] { return ui->isVisible(); }));
  emit client_zell::GlobalBridge::Instance()->signalTopWindowActived(window_.get());
  EXPECT_FALSE(ui->isVisible());
  EXPECT_EQ(pane_right, right_edge(page));
}

TEST_F(ChatPaneEndToEndTest, TheRichTextEditorIsTheRegisteredScreenOverThePane) {
  auto* editor = dynamic_cast<client_zell::RichTextView*>(view_->getChild("RichTextView"));
  ASSERT_NE(nullptr, editor);
  client_zell::RichTextViewUI* ui = editor->ui();
  ASSERT_TRUE(ui);
  // Made hidden on the pane's widget, and no child widget of the pane's own.
  EXPECT_EQ(view_->getWidget(), ui->parentWidget());
  EXPECT_FALSE(ui->isVisible());
  EXPECT_EQ(nullptr, view_->getChildWidget("RichTextView"));

  editor->notify(client_zell::rich_text_view::kViewEventShowInChatView,
                 std::make_shared<Variant>(Variant::Map{{"cid", Variant(cid_)}, {"title", Variant("Bob")}}));
  ASSERT_TRUE(web_view_testing::Pump([&] {
    return ui->isVisible() && ui->page() &&
           web_dialog_testing::PageUrl(ui->page()).find("/we-message/index.html") != std::string::npos;
  }));
  web_view_testing::Settle();
  const QWidget* pane = view_->getWidget();
  EXPECT_EQ(QRect(0, client_zell::RichTextViewUI::kTopOffset, pane->width(),
                  pane->height() - client_zell::RichTextViewUI::kTopOffset),
            ui->geometry());
  std::string coded_cid = cid_;
  coded_cid.replace(coded_cid.find(':'), 1, "%3A");
  EXPECT_NE(std::string::npos, web_dialog_testing::PageUrl(ui->page()).find("cid=" + coded_cid + "&conv_title=Bob"))
      << web_dialog_testing::PageUrl(ui->page());
  Picture("chat_pane_rich_text");
  editor->hide();
  EXPECT_FALSE(ui->isVisible());
}

TEST_F(ChatPaneEndToEndTest, AnEmoticonPickedInThePickerGoesIntoTheInputBox) {
  auto* picker = static_cast<client_zell::EmojiPopup*>(
      client_zell::PopupViewContainer::Instance().getObject("EmojiPopup", "EmojiPopup", true));
  ASSERT_TRUE(picker && picker->ui());
  view_->ui()->textEdit()->clearContent();
  // The toolbar's emoticon button. Xvfb has no window manager to grant the picker's request for activation: the
  // test activates it as one would.
  view_->ui()->showEmojiPopup();
  ASSERT_TRUE(web_view_testing::Pump([&] { return picker->ui()->testAttribute(Qt::WA_Mapped); }));
  QApplication::setActiveWindow(picker->ui());
  ASSERT_TRUE(web_view_testing::Pump([&] { return picker->ui()->isVisible() && picker->ui()->hasFocus(); }));
  Picture("chat_pane_emoji_picker");
  web_dialog_testing::SendPageEvent(picker->ui()->page(), "insert_emotion",
                                    Variant(Variant::Map{{"emotion", Variant("[smile]")}}));
  ASSERT_TRUE(web_view_testing::Pump([&] { return view_->ui()->draft() == "[smile]"; })) << view_->ui()->draft();
  EXPECT_FALSE(picker->ui()->isVisible());
  // A picker closed without a choice adds nothing.
  view_->ui()->showEmojiPopup();
  ASSERT_TRUE(web_view_testing::Pump([&] { return picker->ui()->isVisible(); }));
  picker->hide();
  web_view_testing::Settle();
  EXPECT_EQ("[smile]", view_->ui()->draft());
}

}  // namespace
