// The pages the message pane shows in place of the chat, against the real families and the client's own IM web
// view: each page sends its header to the page information family, the header reaches the web view's title bar
// from the client's view table, and the title bar's gear opens the settings side panel.
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/web_content_manager.h"
#include "cef_jsapi/tests/log_capture.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/im_web_view.h"
#include "vonmir_ui/ui/side_panel.h"
#include "vonmir_ui/ui/title_bar.h"
#include "vonmir_ui/vonmir_application.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using client_zell::ChildViewFactory;
using client_zell::IMWebViewUI;
using client_zell::SidePanel;
using client_zell::TitleBarView;
using client_zell::View;
using pages_testing::ClientPagesTest;

const struct {
  const char* path;
  const char* title;
  const char* box;
} kPanePages[] = {
    {"notification/index.html", "工作通知", "workNotification"},
    {"announcement/index.html", "公告", "announcement"},
};

// Records what the page's families send, and hands it on to the page widget of a view, as the web runtime
// host's lookup does for a page that view hosts.
class ViewPageHost : public family_testing::RecordingPageHost {
 public:
  ViewPageHost(CefRefPtr<CefBrowser> browser, client_zell::CefWidget* widget)
      : RecordingPageHost(browser), widget_(widget) {}
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    RecordingPageHost::OnHandlerEvent(event_name, params);
    if (widget_)
      widget_->OnHandlerEvent(event_name, params);
  }

 private:
  CefRefPtr<client_zell::CefWidget> widget_;
};

// The search bar's popup, quiet: the client's own would start the client's browser handler, whose page hosts
// would then stand in for the bench's.
class QuietPopup : public client_zell::BaseQtPopupView {
 public:
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(client_zell::VariantPtr) override {}
  void hide() override {}
  void notify(int, client_zell::VariantPtr) override {}
  void showPopup(client_zell::VariantPtr, client_zell::AlertCallback) override {}
};

// The message page: its "WebView" container and the web view as its child.
class MessagePage : public ui_testing::TestView {
 public:
  QWidget* getChildContainer(std::string name) override { return name == "WebView" ? container : nullptr; }
  View* getChild(std::string name) override { return name == "WebView" ? web_view.get() : nullptr; }
  QWidget* container = nullptr;
  std::shared_ptr<View> web_view;
};

class MessagePanePagesTest : public ClientPagesTest {
 protected:
  void TearDown() override {
    if (web_view_) {
      if (auto* panel = dynamic_cast<SidePanel*>(web_view_->getChild("SidePanel")))
        panel->dispose();
      web_view_->dispose();
    }
    if (main_)
      main_->view()->children.clear();
    ClientPagesTest::TearDown();
  }

  // The client's IM web view, made through its view table as the message page's child, in the bench's window;
  // the pages opened afterwards are hosted by its page widget.
  void BuildWebView() {
    // Registered before the client's table, whose first creator of a name stays.
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    client_zell::PopupViewContainer::Instance().getObjectFactory().registerObjectCreator(
        "SearchPopup", [] { return std::make_shared<QuietPopup>(); });
    client_zell::VonmirApplication::Instance().InitRouter();
    message_page_ = std::make_shared<MessagePage>();
    main_->view()->children["IMView"] = message_page_;
    // No wider than the message pane of the main window at its smallest (800 less the navigation bar): the title
    // bar beside the search frame has the room it has there at the least.
    constexpr int kPaneWidth = 716;
    window_->resize(kPaneWidth, kHeight);
    message_page_->container = new QWidget(window_.get());
    message_page_->container->setGeometry(0, 0, kPaneWidth, kHeight);
    new QVBoxLayout(message_page_->container);
    message_page_->container->show();
    web_view_ = ChildViewFactory::Instance().createObject("WebView");
    ASSERT_NE(nullptr, web_view_);
    message_page_->web_view = web_view_;
    web_view_->create(std::weak_ptr<View>(message_page_), nullptr);
    auto* ui = dynamic_cast<IMWebViewUI*>(web_view_->getWidget());
    ASSERT_NE(nullptr, ui);
    client_zell::CefWidget* widget = ui->pageWidget();
    make_host_ = [widget](CefRefPtr<CefBrowser> browser) { return new ViewPageHost(browser, widget); };
    QApplication::processEvents();
  }

  TitleBarView* TitleBar() { return dynamic_cast<TitleBarView*>(View::getViewFromPath(kTitleBarPath)); }

  static constexpr char kTitleBarPath[] = "MainView.IMView.WebView.TitleBar";
  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<MessagePage> message_page_;
  std::shared_ptr<View> web_view_;
};

// Each page names its title and its message box; the family refuses no argument of it (the bench's guard).
TEST_F(MessagePanePagesTest, EachPageSendsItsHeaderToThePageInformationFamily) {
  for (const auto& p : kPanePages) {
    SCOPED_TRACE(p.path);
    const size_t from = calls_->size();
    CefRefPtr<CefBrowser> page = OpenReady(p.path);
    ASSERT_TRUE(page);
    EXPECT_TRUE(Sent("vonmir.pzinfo.showHeader(5 arguments)", from));
    EXPECT_EQ(HostEvent(page, "show_header"), std::string(R"({"app_key":"","avatar_media_id":"","msg_key":")") + p.box +
                                                  R"(","notify_id":"","orgline":"","title":")" + p.title +
                                                  R"(","type":"web_header"})");
    page->GetHost()->CloseBrowser(true);
  }
}

// Hosted by the client's IM web view, the page's header shows in its title bar with the gear; the gear opens the
// message box's settings page in the side panel, 360 wide and without a title row.
TEST_F(MessagePanePagesTest, ThePagesHeaderShowsInTheWebViewsTitleBarAndItsGearOpensTheSettings) {
  BuildWebView();
  ASSERT_NE(nullptr, web_view_);
  TitleBarView* title_bar = TitleBar();
  ASSERT_NE(nullptr, title_bar);
  ASSERT_NE(nullptr, title_bar->ui());
  auto* panel = dynamic_cast<SidePanel*>(web_view_->getChild("SidePanel"));
  ASSERT_NE(nullptr, panel);
  // The shipped index of the client's pages, as the client loads it at start.
  ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR).Append("resources")));
  const std::string settings = biz::WebContentManager::Instance().GetHtmlPath("announcementSetting");
  for (const auto& p : kPanePages) {
    SCOPED_TRACE(p.path);
    CefRefPtr<CefBrowser> page = OpenReady(p.path);
    ASSERT_TRUE(page);
    EXPECT_TRUE(QuietUntil([&] { return title_bar->ui()->titleLabel()->text() == QString::fromUtf8(p.title); }))
        << "the title bar shows " << title_bar->ui()->titleLabel()->text().toStdString() << " in "
        << title_bar->ui()->width() << " pixels";
    EXPECT_TRUE(title_bar->ui()->isVisible());
    ASSERT_TRUE(title_bar->ui()->settingButton()->isVisible());

    jsapi_testing::LogCapture log;
    title_bar->ui()->settingButton()->click();
    QApplication::processEvents();
    ASSERT_NE(nullptr, panel->ui());
    EXPECT_TRUE(panel->ui()->isVisible());
    EXPECT_EQ(360, panel->ui()->width());
    EXPECT_FALSE(panel->ui()->titleWidget()->isVisible());
    std::vector<std::string> opened;
    for (const std::string& line : log.Take()) {
      const size_t at = line.find("SidePanel url: ");
      if (at != std::string::npos)
        opened.push_back(line.substr(at + 15));
    }
    EXPECT_EQ(std::vector<std::string>({settings + "\n"}), opened);
    panel->hide();
    page->GetHost()->CloseBrowser(true);
  }
}

}  // namespace
