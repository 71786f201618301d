// Every screen of the view registry, shown with the shipped localisation table and fonts, under a Qt message
// handler: a style sheet Qt cannot read or a property it does not know is a screen drawn other than written. The
// views that host children build them from the same registry, with no stand-in left, and the main window at its
// smallest holds every control of an open chat (kept as main-window-smallest.png in $VONMIR_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QString>
#include <QWidget>

#include "biz/testing/wait.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/pvnet/http_manager.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/address_book_view.h"
#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/conference_view.h"
#include "vonmir_ui/ui/im_list.h"
#include "vonmir_ui/ui/im_view.h"
#include "vonmir_ui/ui/im_web_view.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui/rich_text_view.h"
#include "vonmir_ui/ui/schedule_view.h"
#include "vonmir_ui/ui/search_bar.h"
#include "vonmir_ui/ui/side_panel.h"
#include "vonmir_ui/ui/title_bar.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/update_dialog.h"
#include "vonmir_ui/ui/workbench_browser_view.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

// Stands in for every view-model: the screens are only looked at here, and ask for nothing.
class SilentViewModel : public ViewModel {
 public:
  bool actionImpl(int, VariantPtr) override { return true; }
};

std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

// Qt's words for a style sheet or property it could not apply.
bool IsStyleWarning(const QString& message) {
  for (const char* sign :
       {"stylesheet", "style sheet", "Unknown property", "Unknown color", "Could not parse", "No such property"})
    if (message.contains(QString::fromLatin1(sign), Qt::CaseInsensitive))
      return true;
  return false;
}

// Every type: Qt reports an unknown property as a debug message.
void Collect(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (IsStyleWarning(message))
    Warnings().push_back(message.toStdString());
}

// Shows `widget` and lets Qt polish it (style sheets are read then) and paint it.
void ShowAndPaint(QWidget* widget) {
  if (!widget)
    return;
  widget->show();
  QApplication::processEvents();
  widget->grab();
  QApplication::processEvents();
}

// The log lines of views that stand in for a child the registry could not make.
std::vector<std::string>& StandInLines() {
  static std::vector<std::string> lines;
  return lines;
}

bool CollectStandIns(int, const char*, int, size_t message_start, const std::string& str) {
  if (str.find("is not available yet", message_start) != std::string::npos)
    StandInLines().push_back(str.substr(message_start));
  return false;
}

class ScreenWarningsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui_testing::App();
    // From the first screen on, whichever test builds it.
    StandInLines().clear();
    logging::SetLogMessageHandler(&CollectStandIns);
    // Before the registry's own creators, which then stay unused: the first creator of a name stays.
    for (const std::string& name : ViewModeCreator::Names())
      ViewModeFactory::Instance().registerObjectCreator(name, [] { return std::make_shared<SilentViewModel>(); });
    const base::FilePath resources(std::string(VONMIR_SOURCE_DIR) + "/resources");
    biz::AppContext::Instance().set_app_resources_path(resources);
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(resources.Append("i18n"), "zh_CN"));
    VonmirApplication::Instance().InitFonts();
    VonmirApplication::Instance().InitRouter();
    // As the start-up sequence does, on this thread: libcurl's one-time set-up, and OpenSSL's with it, belongs
    // to the main thread, not to the first worker that sends a request (the login screen's code request).
    biz::HttpManager::Instance().Initialize();
  }

  static void TearDownTestSuite() {
    // What the screens started on the file-background thread ends before the process takes its services down.
    biz_testing::FlushFileThread();
    biz::HttpManager::Instance().Finalize();
    logging::SetLogMessageHandler(nullptr);
    ViewRouter::Instance().clear();
    DialogContainer::Instance().clear();
    PopupViewContainer::Instance().clear();
  }

  void SetUp() override {
    Warnings().clear();
    previous_ = qInstallMessageHandler(&Collect);
  }
  void TearDown() override { qInstallMessageHandler(previous_); }

  QtMessageHandler previous_ = nullptr;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines)
    joined += line + "\n";
  return joined;
}

// The faults this test is there for, each in a widget of its own: the handler must see every one.
TEST_F(ScreenWarningsTest, TheHandlerSeesEachKindOfFault) {
  const char* const kFaults[] = {"border:0px;backgournd-color:red;", "{background:black; color:white;}",
                                 "background-color: rgb(0, 137, 255);}", "color: #gray;"};
  for (const char* fault : kFaults) {
    QPushButton probe("probe");
    probe.setStyleSheet(fault);
    ShowAndPaint(&probe);
    EXPECT_FALSE(Warnings().empty()) << fault;
    Warnings().clear();
  }
}

TEST_F(ScreenWarningsTest, EveryWindowAndDialogOfTheRegistryShowsWithoutStyleWarnings) {
  const ViewRegistryNames names = GetViewRegistryNames();
  for (const std::string& name : names.controllers) {
    ViewController* controller = ViewRouter::Instance().getObject(name, true);
    ASSERT_NE(nullptr, controller) << name;
    controller->create(nullptr);
    View* view = controller->getView();
    if (!view)
      continue;
    view->show();
    ShowAndPaint(static_cast<BaseQtView*>(view)->getWidget());
    EXPECT_EQ("", Joined(Warnings())) << name;
    Warnings().clear();
  }
  for (const std::string& name : names.dialogs) {
    DialogView* dialog = DialogContainer::Instance().getObject(name, true);
    ASSERT_NE(nullptr, dialog) << name;
    ShowAndPaint(static_cast<BaseQtDialogView*>(dialog)->getWidget());
    EXPECT_EQ("", Joined(Warnings())) << name;
    Warnings().clear();
  }
}

TEST_F(ScreenWarningsTest, EveryScreenOfTheLoginWindowShowsWithoutStyleWarnings) {
  ViewController* controller = ViewRouter::Instance().getObject("LoginView", true);
  ASSERT_NE(nullptr, controller);
  controller->create(nullptr);
  ASSERT_NE(nullptr, controller->getView());
  controller->getView()->show();
  for (int target = login_view::kViewTypeLogin; target <= login_view::kViewTypeLoginSmsVerify; ++target) {
    login_window::SwitchTo(target);
    ShowAndPaint(static_cast<BaseQtView*>(controller->getView())->getWidget());
    EXPECT_EQ("", Joined(Warnings())) << "screen " << target;
    Warnings().clear();
  }
}

TEST_F(ScreenWarningsTest, WidgetsShownOutsideTheRegistryShowWithoutStyleWarnings) {
  UpdateDialog update(nullptr);
  ShowAndPaint(&update);
  EXPECT_EQ("", Joined(Warnings())) << "update dialog";
  Warnings().clear();

  ZVButtonEdit edit(nullptr);
  edit.setEyeOpen(false);
  ShowAndPaint(&edit);
  EXPECT_EQ("", Joined(Warnings())) << "password field";
}

template <typename T>
bool Is(View* view) {
  return dynamic_cast<T*>(view) != nullptr;
}

TEST_F(ScreenWarningsTest, EveryViewThatHostsChildrenBuildsThemFromTheRegistry) {
  ViewController* main = ViewRouter::Instance().getObject("MainView", true);
  ASSERT_NE(nullptr, main);
  // Built here unless an earlier test did.
  main->create(nullptr);
  EXPECT_EQ("", Joined(StandInLines()));

  struct Case {
    const char* host;
    const char* child;
    bool (*is)(View*);
  };
  const Case cases[] = {
      {"MainView", "IMView", &Is<IMView>},
      {"MainView", "ScheduleView", &Is<ScheduleView>},
      {"MainView", "AddressBookView", &Is<AddressBookView>},
      {"MainView", "ConferenceView", &Is<ConferenceView>},
      {"MainView", "WorkbenchView", &Is<WorkbenchView>},
      {"MainView.IMView", "SearchBar", &Is<SearchBarView>},
      {"MainView.IMView", "ListView", &Is<IMListView>},
      {"MainView.IMView", "ChatView", &Is<ChatView>},
      {"MainView.IMView", "WebView", &Is<IMWebView>},
      {"MainView.IMView.ChatView", "TitleBar", &Is<TitleBarView>},
      {"MainView.IMView.ChatView", "SidePanel", &Is<SidePanel>},
      {"MainView.IMView.ChatView", "RichTextView", &Is<RichTextView>},
      {"MainView.IMView.WebView", "SearchBar", &Is<SearchBarView>},
      {"MainView.IMView.WebView", "TitleBar", &Is<TitleBarView>},
      {"MainView.IMView.WebView", "SidePanel", &Is<SidePanel>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.child);
    View* host = View::getViewFromPath(c.host);
    ASSERT_NE(nullptr, host);
    EXPECT_TRUE(c.is(host->getChild(c.child)));
  }

  // The web view's row: the search bar and the title bar each fill the frame the view keeps for them.
  auto* web_view = static_cast<IMWebView*>(View::getViewFromPath("MainView.IMView.WebView"));
  for (const char* bar : {"SearchBar", "TitleBar"}) {
    SCOPED_TRACE(bar);
    QWidget* widget = web_view->getChildWidget(bar);
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(web_view->getChildContainer(bar), widget->parentWidget());
  }
}

}  // namespace
}  // namespace client_zell

namespace client_zell {
namespace {

// What a user reaches in a window: its buttons, its fields and the chat's page.
bool IsControl(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || widget->objectName() == "cef_widget_place_holder";
}

TEST_F(ScreenWarningsTest, TheMainWindowAtItsSmallestHoldsEveryControlOfAnOpenChat) {
  ViewController* main = ViewRouter::Instance().getObject("MainView", true);
  ASSERT_NE(nullptr, main);
  main->create(nullptr);
  QWidget* window = static_cast<BaseQtView*>(main->getView())->getWidget();
  window->show();
  window->resize(window->minimumSize());
  ASSERT_EQ(window->size(), QSize(800, 600));
  // A one-to-one chat open, as the conversation list opens one, under a name longer than the bar.
  auto* page = static_cast<IMViewUI*>(static_cast<BaseQtView*>(View::getViewFromPath("MainView.IMView"))->getWidget());
  page->showChat();
  auto* bar = static_cast<TitleBarViewUI*>(
      static_cast<BaseQtView*>(View::getViewFromPath("MainView.IMView.ChatView.TitleBar"))->getWidget());
  bar->setSingleConversation(std::make_shared<Variant>(
      Variant::Map{{"title", Variant(std::string("市政务服务中心综合办公室值班负责人（节假日及夜间应急联络）"))},
                   {"orgline", Variant(std::string("市政务服务中心 / 综合办公室 / 应急值守组 / 夜间联络席位"))},
                   {"type", Variant(std::string("single"))}}));
  ShowAndPaint(window);

  const QRect inside = window->rect();
  std::vector<std::string> controls;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // Dialogs the window owns are windows of their own.
    if (!IsControl(widget) || widget->window() != window || !widget->isVisibleTo(window))
      continue;
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const std::string name = widget->objectName().toStdString();
    controls.push_back(name);
    EXPECT_TRUE(inside.contains(place)) << name << " lies at " << place.x() << "," << place.y() << " " << place.width()
                                        << "x" << place.height();
  }
  // Among them what the chat offers: its title bar's buttons, the box with its tools and 发送.
  for (const char* expected :
       {"button_add_", "button_history_record_", "button_setting_", "toolButton_emoji", "toolButton_cut",
        "toolButton_file", "toolButton_conf", "text_edit", "toolbutton_send", "cef_widget_place_holder"}) {
    EXPECT_NE(std::find(controls.begin(), controls.end(), expected), controls.end()) << expected;
  }
  // The long name gives way to the buttons, ending in an ellipsis.
  EXPECT_TRUE(bar->titleLabel()->text().endsWith(QChar(0x2026))) << bar->titleLabel()->text().toStdString();
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    window->grab().save(QString::fromUtf8(dir) + "/main-window-smallest.png");
  window->hide();
}

}  // namespace
}  // namespace client_zell
