// The chat pane with the real "ChatViewModel": Alice signed in on the engine stand-in, Bob writing to her, and the
// pane's page on the tests' Xvfb with a recording render process.
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "biz/im/tests/im_message_fixture.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "include/cef_task.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/ui/tests/chat_view_test_support.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::Variant;
using client_zell::VariantPtr;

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
    static const bool registered = [] {
      client_zell::ViewModeFactory::Instance().registerObjectCreator(
          "ChatViewModel", [] { return std::make_shared<client_zell::ChatViewModel>(); });
      return true;
    }();
    (void)registered;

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

}  // namespace
