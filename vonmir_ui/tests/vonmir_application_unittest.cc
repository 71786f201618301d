// The UI application object's window calls and the view registry, over recording views in the process's view
// router and a process seam that only records.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QLocale>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/web_content_manager.h"
#include "cef_jsapi/tests/log_capture.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/im_list.h"
#include "vonmir_ui/ui/im_view.h"
#include "vonmir_ui/ui/search_popup.h"
#include "vonmir_ui/ui/side_panel.h"
#include "vonmir_ui/ui/title_bar.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/view_controller_of.h"
#include "vonmir_ui/ui/login_kickout_dialog.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/conference_view.h"
#include "vonmir_ui/ui/im_web_view.h"
#include "vonmir_ui/ui/image_perview_view.h"
#include "vonmir_ui/ui/tray_view.h"
#include "vonmir_ui/ui/video_perview_view.h"
#include "vonmir_ui/ui/workbench_browser_view.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

bool OnUiThread() {
  return QThread::currentThread() == ui_testing::App()->thread();
}

// Records show and hide, and on which thread they came.
class RecordingView : public ui_testing::TestView {
 public:
  void show() override {
    ++shows;
    shown_on_ui = OnUiThread();
  }
  void hide() override { ++hides; }
  int shows = 0;
  int hides = 0;
  bool shown_on_ui = false;
};

class RecordingController : public ViewController {
 public:
  void create(VariantPtr) override {
    if (!view_)
      view_ = make();
  }
  RecordingView* view() { return static_cast<RecordingView*>(view_.get()); }
  std::function<std::shared_ptr<RecordingView>()> make = [] { return std::make_shared<RecordingView>(); };
};

// "MainView" is a recording window with a workbench page and a navigation bar; it is registered before the
// application's registry, whose first creator of a name stays.
RecordingController* MainController() {
  ViewRouter::Instance().getObjectFactory().registerObjectCreator(
      "MainView", [] { return std::make_shared<RecordingController>(); });
  auto* main = static_cast<RecordingController*>(ViewRouter::Instance().getObject("MainView", true));
  main->make = [] {
    auto view = std::make_shared<RecordingView>();
    view->children["WorkbenchView"] = std::make_shared<RecordingView>();
    view->children["VerticalBar"] = std::make_shared<RecordingView>();
    return view;
  };
  return main;
}

RecordingView* Child(RecordingController* controller, const std::string& name) {
  return static_cast<RecordingView*>(controller->view()->getChild(name));
}

class ApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    main_ = MainController();
    main_->dispose();
    VonmirApplication::SetDeepLinkHooks({nullptr, [this](const std::string& url) {
                                           links_.push_back(url);
                                           links_on_ui_ = links_on_ui_ && OnUiThread();
                                         }});
  }
  void TearDown() override {
    VonmirApplication::SetDeepLinkHooks({});
    VonmirApplication::SetKickoutNoticeFactory(nullptr);
    main_->dispose();
  }

  RecordingController* main_ = nullptr;
  std::vector<std::string> links_;
  bool links_on_ui_ = true;
};

TEST_F(ApplicationTest, CommandLineFromAnotherThreadIsHandledOnTheUiThread) {
  main_->create(nullptr);
  struct Case {
    std::string line;
    std::vector<std::string> links;
    int workbench_shows;
    int main_shows;
  };
  const Case cases[] = {
      // Links go to the deep links in order, then the workbench page shows.
      {"  vonmirgov://open?a=1 word vididudiv://chat  ", {"vonmirgov://open?a=1", "vididudiv://chat"}, 1, 0},
      {"x=vonmirgov://inside", {"x=vonmirgov://inside"}, 1, 0},
      // No link: the window comes forward.
      {"", {}, 0, 1},
      {"vonmir://not-ours --flag", {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    links_.clear();
    RecordingView* main = main_->view();
    RecordingView* workbench = Child(main_, "WorkbenchView");
    const int main_before = main->shows;
    const int workbench_before = workbench->shows;
    std::thread worker([&] { VonmirApplication::Instance().HandleCommandLine(c.line); });
    worker.join();
    // Nothing ran on the caller's thread.
    EXPECT_TRUE(links_.empty());
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    EXPECT_EQ(c.links, links_);
    EXPECT_TRUE(links_on_ui_);
    EXPECT_EQ(c.workbench_shows, workbench->shows - workbench_before);
    EXPECT_EQ(c.main_shows, main->shows - main_before);
    if (c.main_shows) {
      EXPECT_TRUE(main->shown_on_ui);
    }
  }
}

TEST_F(ApplicationTest, ToastFromAnyThreadReachesTheMainWindowOnTheUiThread) {
  main_->create(nullptr);
  std::thread worker([] { VonmirApplication::Instance().ShowToast("saved", 2); });
  worker.join();
  EXPECT_TRUE(main_->view()->events.empty());
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_EQ(1u, main_->view()->events.size());
  EXPECT_EQ(base_event::kViewEventShowToast, main_->view()->events[0].first);
  Variant& toast = *main_->view()->events[0].second;
  EXPECT_EQ("saved", toast["message"].asString());
  EXPECT_EQ(2, toast["messageType"].asInt64());

  // Neither window: dropped.
  main_->dispose();
  VonmirApplication::Instance().ShowToast("lost", 1);
  EXPECT_TRUE(cef_testing::FlushThread(TID_UI));
}

// Records what would be started and that the process would end.
class RecordingSeam : public utility::ProcessSeam {
 public:
  std::string ExecutablePath() override { return path; }
  bool StartDetached(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return true;
  }
  void KillSelf() override { ++kills; }
  void Sleep(std::chrono::milliseconds) override {}

  std::string path;
  std::vector<std::vector<std::string>> started;
  int kills = 0;
};

TEST_F(ApplicationTest, SignOutStartsTheWholeExecutablePathByArgumentsHidesTheMainWindowAndEnds) {
  // Longer than 255 bytes, with blanks, quotes and a shell's metacharacters: each is only a character.
  const std::string long_dir = "/opt/" + std::string(260, 'd') + "/my client's \"dir\" $(x) & ;";
  const struct {
    std::string path;
    std::vector<std::vector<std::string>> started;
  } cases[] = {
      {long_dir + "/vonmir_launcher", {{long_dir + "/vonmir_launcher", "--type=cleaner", "--restart"}}},
      {"", {}},  // unreadable: no restart, the process still ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    main_->create(nullptr);
    RecordingSeam seam;
    seam.path = c.path;
    utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
    VonmirApplication::Instance().ShowLoginView();
    utility::SetProcessSeamForTesting(previous);
    EXPECT_EQ(c.started, seam.started);
    EXPECT_EQ(1, main_->view()->hides);
    EXPECT_EQ(1, seam.kills);
    main_->dispose();
  }
}

TEST_F(ApplicationTest, KickoutNoticeLeavesTheMainPagesAndRunsModallyWithTitleAndContent) {
  main_->create(nullptr);
  VariantPtr given;
  bool closed = false;
  VonmirApplication::SetKickoutNoticeFactory([&](VariantPtr title_content) {
    given = title_content;
    auto dialog = std::make_unique<QDialog>();
    QObject::connect(dialog.get(), &QDialog::finished, [&] { closed = true; });
    QTimer::singleShot(0, dialog.get(), &QDialog::accept);
    return dialog;
  });
  VonmirApplication::Instance().ShowMessageBox("pc_env_app_name", "signed in elsewhere");
  EXPECT_TRUE(closed);
  ASSERT_TRUE(given);
  EXPECT_EQ("pc_env_app_name", (*given)["title"].asString());
  EXPECT_EQ("signed in elsewhere", (*given)["content"].asString());
  RecordingView* bar = Child(main_, "VerticalBar");
  ASSERT_EQ(1u, bar->events.size());
  EXPECT_EQ(1017, bar->events[0].first);
  EXPECT_EQ(4, bar->events[0].second->asInt64());

  // By default the login window's own notice shows, with the content as it is.
  VonmirApplication::SetKickoutNoticeFactory(nullptr);
  LoginKickoutDialog* shown = nullptr;
  QTimer::singleShot(0, [&] {
    shown = qobject_cast<LoginKickoutDialog*>(QApplication::activeModalWidget());
    if (shown) {
      EXPECT_EQ("<b>again</b>", shown->messageLabel()->text().toStdString());
      shown->reject();  // its confirm button would restart the process
    } else if (QWidget* other = QApplication::activeModalWidget()) {
      other->close();
    }
  });
  VonmirApplication::Instance().ShowMessageBox("pc_env_app_name", "<b>again</b>");
  EXPECT_NE(nullptr, shown);
}

TEST_F(ApplicationTest, RegistryNamesEveryWindowPopupAndDialogInItsOrder) {
  const ViewRegistryNames names = GetViewRegistryNames();
  EXPECT_EQ(std::vector<std::string>({"TrayView", "LoginView", "MainView", "ImagePreview", "VideoPreview"}),
            names.controllers);
  EXPECT_EQ(std::vector<std::string>({"EmojiPopup", "MemberAtPopup", "ReadStatusPopup", "SearchPopup", "ProfilePopup"}),
            names.popups);
  EXPECT_EQ(std::vector<std::string>({"SelectContactsDialog", "HistoryMessageDialog", "AboutDialog", "WebModal",
                                      "SystemConfigDialog", "ModifyPasswordDialog", "TrayPopupDialog", "MsgBoxDialog",
                                      "ZellNotifyDialog", "FileDialog", "ConferencePrepareDialog",
                                      "ConferenceVideoView", "ScheduleNotifyDialog"}),
            names.dialogs);

  VonmirApplication::Instance().InitRouter();
  for (const std::string& name : names.controllers)
    EXPECT_NE(nullptr, ViewRouter::Instance().getObject(name, true)) << name;
  // An earlier creator of a name stays.
  EXPECT_EQ(main_, ViewRouter::Instance().getObject("MainView", true));
  for (const std::string& name : names.popups) {
    PopupView* popup = PopupViewContainer::Instance().getObject(name, true);
    ASSERT_NE(nullptr, popup) << name;
    // A popup that has not landed never shows, so the input box does not hand Enter to a missing picker.
    if (!popup->getWidget()) {
      EXPECT_FALSE(popup->info().is_visible) << name;
    }
  }
  for (const std::string& name : names.dialogs)
    EXPECT_NE(nullptr, DialogContainer::Instance().getObject(name, true)) << name;
  EXPECT_EQ(std::vector<std::string>({"ChatView", "IMView", "ListView", "WebView", "RichTextView", "WorkbenchView",
                                      "AddressBookView", "SidePanel", "ConferenceView", "ScheduleView", "SearchBar",
                                      "TitleBar"}),
            names.views);
  // The panel the chat pane, the IM web view and the schedule page make inside themselves.
  EXPECT_NE(nullptr, dynamic_cast<SidePanel*>(ChildViewFactory::Instance().createObject("SidePanel").get()));
  // A new chat pane view on every request.
  std::shared_ptr<View> chat = ChildViewFactory::Instance().createObject("ChatView");
  EXPECT_NE(nullptr, dynamic_cast<ChatView*>(chat.get()));
  EXPECT_NE(chat, ChildViewFactory::Instance().createObject("ChatView"));
  EXPECT_NE(nullptr, dynamic_cast<IMView*>(ChildViewFactory::Instance().createObject("IMView").get()));
  EXPECT_NE(nullptr, dynamic_cast<IMListView*>(ChildViewFactory::Instance().createObject("ListView").get()));
  // The search popup has landed.
  EXPECT_NE(nullptr, dynamic_cast<SearchPopup*>(PopupViewContainer::Instance().getObject("SearchPopup", false)));
  // The message page's web area.
  EXPECT_NE(nullptr, dynamic_cast<IMWebView*>(ChildViewFactory::Instance().createObject("WebView").get()));
  // The main window's workbench.
  EXPECT_NE(nullptr, dynamic_cast<WorkbenchView*>(ChildViewFactory::Instance().createObject("WorkbenchView").get()));
  // The main window's conference page.
  EXPECT_NE(nullptr, dynamic_cast<ConferenceView*>(ChildViewFactory::Instance().createObject("ConferenceView").get()));

  ViewController* preview = ViewRouter::Instance().getObject("VideoPreview", true);
  EXPECT_NE(nullptr, dynamic_cast<VideoPreviewController*>(preview));
  EXPECT_NE(nullptr, dynamic_cast<ImagePreviewController*>(ViewRouter::Instance().getObject("ImagePreview", true)));
  EXPECT_NE(nullptr, dynamic_cast<TrayViewController*>(ViewRouter::Instance().getObject("TrayView", true)));
  preview->create(nullptr);
  ASSERT_NE(nullptr, preview->getView());
  EXPECT_EQ("VideoPreviewView", preview->getView()->getWidget()->objectName().toStdString());
  preview->dispose();
  ViewController* image_preview = ViewRouter::Instance().getObject("ImagePreview", true);
  image_preview->create(nullptr);
  ASSERT_NE(nullptr, image_preview->getView());
  EXPECT_EQ("ImagePreviewVIew", image_preview->getView()->getWidget()->objectName().toStdString());
  image_preview->dispose();
  // A dialog is built before the container hands it out.
  EXPECT_NE(nullptr, DialogContainer::Instance().getObject("MsgBoxDialog", false)->getWidget());
  // The same profile card every time.
  VonmirApplication::Instance().ShowProfilePopup(10, 20, 30, 40, 50, true);
  PopupView* card = PopupViewContainer::Instance().getObject("ProfilePopup", false);
  EXPECT_EQ(card, PopupViewContainer::Instance().getObject("ProfilePopup", true));
  ASSERT_NE(nullptr, card->getWidget());
  // No directory answers here: the card's load fails and closes it, before a later test's main window could
  // take its error toast.
  EXPECT_TRUE(cef_testing::RunUIUntil([card] { return !card->getWidget()->isVisible(); }));
}

// The message page as far as the IM web view sees it: the container it places itself in.
class WebViewHost : public ui_testing::TestView {
 public:
  QWidget* getChildContainer(std::string name) override { return name == "WebView" ? widget : nullptr; }
};

// The web-content index names `pages` while it lives; an empty one afterwards, which finds no page as before.
class WebContentIndex {
 public:
  explicit WebContentIndex(const std::string& pages) { Load(pages); }
  ~WebContentIndex() { Load("{}"); }

 private:
  void Load(const std::string& pages) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::ofstream(folder.filePath("app.json").toStdString()) << pages;
    ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(folder.path().toStdString())));
  }
};

TEST_F(ApplicationTest, TheWebViewsPageHeaderLeadsToTheAnnouncementSettings) {
  const WebContentIndex index(R"({"announcementSetting": {"path": "notice/setting.html"}})");
  VonmirApplication::Instance().InitRouter();
  QWidget window;
  window.resize(1000, 700);
  auto host = std::make_shared<WebViewHost>();
  host->widget = new QWidget(&window);
  host->widget->setGeometry(0, 0, 1000, 700);
  new QVBoxLayout(host->widget);
  std::shared_ptr<View> web_view = ChildViewFactory::Instance().createObject("WebView");
  ASSERT_NE(nullptr, web_view);
  web_view->create(std::weak_ptr<View>(host), nullptr);
  window.show();
  auto* title_bar = dynamic_cast<TitleBarView*>(web_view->getChild("TitleBar"));
  auto* panel = dynamic_cast<SidePanel*>(web_view->getChild("SidePanel"));
  ASSERT_NE(nullptr, title_bar);
  ASSERT_NE(nullptr, panel);

  // The page's "show_header", as the web view hands it to its title bar.
  auto header = std::make_shared<Variant>(Variant::Map{{"type", Variant(std::string("web_header"))},
                                                       {"title", Variant(std::string("公告"))},
                                                       {"app_key", Variant(std::string("app-7"))},
                                                       {"msg_key", Variant(std::string("msg-9"))}});
  title_bar->notify(title_bar_view::kViewEventUpdateInfo, header);
  EXPECT_EQ("公告", title_bar->ui()->titleLabel()->text().toStdString());
  ASSERT_TRUE(title_bar->ui()->settingButton()->isVisible());

  jsapi_testing::LogCapture log;
  title_bar->ui()->settingButton()->click();
  QApplication::processEvents();
  std::vector<std::string> opened;
  const std::vector<std::string> lines = log.Take();
  for (const std::string& line : lines) {
    const size_t at = line.find("SidePanel url: ");
    if (at != std::string::npos)
      opened.push_back(line.substr(at + 15));
    // The page's query (the app's and the message's keys) stays out of the log; the view-model's test checks it.
    EXPECT_EQ(std::string::npos, line.find("appKey")) << line;
  }
  const std::string page = biz::WebContentManager::Instance().GetHtmlPath("announcementSetting");
  ASSERT_NE(std::string::npos, page.find("://"));
  EXPECT_EQ(std::vector<std::string>({page + "\n"}), opened);
  ASSERT_NE(nullptr, panel->ui());
  EXPECT_TRUE(panel->ui()->isVisible());
  EXPECT_EQ(360, panel->ui()->width());
  EXPECT_FALSE(panel->ui()->titleWidget()->isVisible());
  web_view->dispose();
  panel->dispose();
}

// Qt's file dialogs and standard buttons speak the client's language.
TEST(ApplicationTextsTest, QtsOwnTextsAreInTheUiLanguage) {
  ui_testing::App();
  biz::AppContext::Instance().set_locale("zh_CN");
  ASSERT_TRUE(VonmirApplication::Instance().InitTranslations());
  struct Case {
    const char* context;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"QFileDialog", "Look in:", "查找范围："},
      {"QPlatformTheme", "Save", "保存"},
      {"QPlatformTheme", "Cancel", "取消"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, QCoreApplication::translate(c.context, c.text).toStdString()) << c.text;
  // Sizes and dates as Qt's widgets write them, whatever the system's locale.
  EXPECT_EQ("zh_CN", QLocale().name().toStdString());
  EXPECT_EQ("64 字节", QLocale().formattedDataSize(64).toStdString());
  EXPECT_EQ("2026/12/16", QLocale().toString(QDate(2026, 12, 16), QLocale::ShortFormat).toStdString());
  QLocale::setDefault(QLocale::c());
}

// Qt's messages in the log at their levels; the sound server's repeated failure reaches the terminal at most once.
TEST(ApplicationTextsTest, QtMessagesReachTheLogAtTheirLevels) {
  ui_testing::App();
  jsapi_testing::LogCapture log;
  VonmirApplication::RouteQtMessages();
  qDebug() << "debug print";
  qInfo() << "info print";
  qWarning() << "a warning";
  qCritical() << "a critical one";
  for (int i = 0; i < 3; ++i)
    qWarning("PulseAudioService: pa_context_connect() failed");
  qInstallMessageHandler(nullptr);
  std::vector<std::string> lines = log.Take();
  ASSERT_EQ(7u, lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i] = lines[i].substr(0, lines[i].find('\n'));
  EXPECT_EQ("0 debug print", lines[0]);
  EXPECT_EQ("0 info print", lines[1]);
  EXPECT_EQ("1 a warning", lines[2]);
  EXPECT_EQ("2 a critical one", lines[3]);
  // Said once in the process: at WARNING the first time, unless an earlier case of this program said it.
  EXPECT_THAT(lines[4], ::testing::AnyOf("1 PulseAudioService: pa_context_connect() failed",
                                         "0 PulseAudioService: pa_context_connect() failed"));
  EXPECT_EQ("0 PulseAudioService: pa_context_connect() failed", lines[5]);
  EXPECT_EQ("0 PulseAudioService: pa_context_connect() failed", lines[6]);
}

// A view that counts how often it was made and built.
struct CountingView : RecordingView {
  CountingView() { ++made; }
  void create(VariantPtr args) override { built_with.push_back(args); }
  static int made;
  std::vector<VariantPtr> built_with;
};
int CountingView::made = 0;

TEST(ViewControllerOfTest, MakesItsViewOnceUntilDisposed) {
  ui_testing::App();
  ViewControllerOf<CountingView> controller;
  CountingView::made = 0;
  VariantPtr first = std::make_shared<Variant>(std::string("first"));
  controller.create(first);
  controller.create(std::make_shared<Variant>(std::string("second")));
  ASSERT_EQ(1, CountingView::made);
  auto* view = static_cast<CountingView*>(controller.getView());
  EXPECT_EQ(std::vector<VariantPtr>({first}), view->built_with);

  controller.dispose();
  EXPECT_EQ(nullptr, controller.getView());
  controller.show();  // nothing to show
  controller.create(nullptr);
  EXPECT_EQ(2, CountingView::made);
}

}  // namespace
}  // namespace client_zell
