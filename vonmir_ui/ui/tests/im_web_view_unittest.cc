// The IM web view on Xvfb with its page's browser, as the message page's child "WebView": recording search bar,
// title bar and side panel from the child view factory, a recording "IMWebViewModel", a recording message page
// and main window; the page's host events and calls, and the save dialog through its seam under a HOME of its own.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/scoped_home.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui/im_web_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace {

using client_zell::IMWebView;
using client_zell::IMWebViewUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::View;
using web_dialog_testing::Dump;
using web_dialog_testing::RecordingModel;
using web_view_testing::Pump;
using web_view_testing::Settle;

// A child of the web view: it builds a widget in the container its parent offers for its name, and keeps what
// reaches it.
class RecordingChild : public client_zell::BaseQtView {
 public:
  explicit RecordingChild(std::string name) : name_(std::move(name)) {}
  QWidget* getWidget() override { return widget_; }
  QWidget* getContainer() override { return nullptr; }
  // Keeps the arguments before it looks for a container. A child that is offered none, as the side
  // panel is here, still records what it was created with but has no widget.
  void create(VariantPtr args) override {
    created_with = args;
    client_zell::BaseQtView* parent = getParentQt();
    QWidget* container = parent ? parent->getChildContainer(name_) : nullptr;
    if (container) {
      widget_ = new QWidget(container);
      // The place is fixed by hand, as the frame's layout is not used: y 4 and height 40 put the
      // lower edge at 44, the number the side panel is later expected to receive as "top".
      widget_->setGeometry(0, 4, 100, 40);
    }
  }
  using client_zell::BaseQtView::create;
  void show() override { calls.push_back("show"); }
  void hide() override { calls.push_back("hide"); }
  // Only noted down. The widget is left to its container, which deletes it as its Qt parent.
  void dispose() override { calls.push_back("dispose"); }
  void notify(int event, VariantPtr args) override { events.emplace_back(event, args); }
  View* getChild(std::string) override { return nullptr; }

  VariantPtr created_with;
  std::vector<std::string> calls;
  std::vector<std::pair<int, VariantPtr>> events;

 private:
  std::string name_;
  QWidget* widget_ = nullptr;
};

// Filled by the factory's creators, one entry per name. The map shares ownership, so a child can
// be read after the view has dropped it. Indexing with a name that is not there would add an empty
// entry, so the size is checked before the entries are used.
std::map<std::string, std::shared_ptr<RecordingChild>>& Children() {
  static std::map<std::string, std::shared_ptr<RecordingChild>> children;
  return children;
}

// Holds the model made last; the creator overwrites it at each create and TearDown empties it.
std::shared_ptr<RecordingModel>& Model() {
  static std::shared_ptr<RecordingModel> model;
  return model;
}

// The message page: its "WebView" container with a layout, and the web view as its child.
class MessagePage : public ui_testing::TestView {
 public:
  QWidget* getChildContainer(std::string name) override { return name == "WebView" ? container : nullptr; }
  View* getChild(std::string name) override { return name == "WebView" ? web_view.get() : nullptr; }
  QWidget* container = nullptr;
  std::shared_ptr<IMWebView> web_view;
};

class IMWebViewTest : public web_view_testing::WebViewTest {
 protected:
  // The base's SetUp comes first, as the window used below is its own. After that the main window,
  // the message page and the web view are built from the outside in, each being looked up by the
  // next.
  void SetUp() override {
    WebViewTest::SetUp();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    // The factories keep their creators for the whole process, so this runs for the first test
    // only. Later tests reuse the creators, which find the current test's objects through
    // Children() and Model().
    static const bool registered = [] {
      for (const char* name : {"SearchBar", "TitleBar", "SidePanel"}) {
        const std::string child = name;
        // The return type is spelled out because the body returns a pointer to the recording
        // class, and the lambda would otherwise have that type instead of the factory's.
        client_zell::ChildViewFactory::Instance().registerObjectCreator(child, [child]() -> client_zell::ViewPtr {
          Children()[child] = std::make_shared<RecordingChild>(child);
          return Children()[child];
        });
      }
      client_zell::ViewModeFactory::Instance().registerObjectCreator("IMWebViewModel",
                                                                     []() -> client_zell::ViewModelPtr {
                                                                       Model() = std::make_shared<RecordingModel>();
                                                                       return Model();
                                                                     });
      return true;
    }();
    (void)registered;
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    // Whatever reached the main window before or during its creation is dropped, so a test can
    // count toasts from zero.
    main_->view()->events.clear();
    page_ = std::make_shared<MessagePage>();
    // Makes the page reachable as "IMView" from the main window. The fixture does not own main_,
    // so TearDown has to take the entry out again.
    main_->view()->children["IMView"] = page_;
    window_->resize(1000, 700);
    page_->container = new QWidget(window_.get());
    page_->container->setGeometry(0, 0, 1000, 700);
    new QVBoxLayout(page_->container);
    page_->container->show();
    view_ = std::make_shared<IMWebView>();
    // Set before create, so that a lookup of "WebView" through the page already finds the view
    // while it is being built.
    page_->web_view = view_;
    // Names the base's create with a parent and arguments directly, without virtual dispatch.
    view_->View::create(page_, nullptr);
    ui_ = static_cast<IMWebViewUI*>(view_->getWidget());
    ASSERT_TRUE(ui_);
    // The browser appears some time after the widget, through the message loop. The page events
    // and calls in the tests need it, so setup waits for it and stops if it does not come.
    ASSERT_TRUE(Pump([&] { return ui_->pageWidget()->GetBrowser() != nullptr; }));
    Settle();
  }

  void TearDown() override {
    // The runner set by the save dialog test refers to that test's local variables, which are gone
    // by now. It is removed first, also when the test ended early.
    client_zell::SetFileDialogRunnerForTesting(nullptr);
    main_->view()->children.erase("IMView");
    // The view goes before its page and before the window that the base's TearDown handles. In the
    // dispose test this is the second call.
    view_->dispose();
    view_.reset();
    page_.reset();
    Model().reset();
    // The map outlives the test. Left filled, it would keep old children alive and hide the lack
    // of a new one from the count of three.
    Children().clear();
    WebViewTest::TearDown();
  }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->pageWidget()); }

  void PageEvent(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->pageWidget(), name, value);
  }

  // The replies a page call got, each as its "file_path" or "<null>".
  std::vector<std::string> PageCall(const std::string& name, const Variant& value) {
    // The answers are copied out as they stand when the call helper returns. An empty list means
    // that the page got no reply.
    return *web_dialog_testing::CallPage(ui_->pageWidget(), name, value, [](CefRefPtr<CefDictionaryValue> reply) {
      return reply->GetString("file_path").ToString();
    });
  }

  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<MessagePage> page_;
  std::shared_ptr<IMWebView> view_;
  IMWebViewUI* ui_ = nullptr;
};

TEST_F(IMWebViewTest, CreationBuildsTheFramesTheChildrenAndTheBlankPage) {
  EXPECT_EQ(page_->container, ui_->parentWidget());
  EXPECT_EQ(0, page_->container->layout()->indexOf(ui_));
  EXPECT_EQ(QSize(295, 52), ui_->searchFrame()->size());
  // The minimum and maximum agree, which fixes the title row at the height of the search frame
  // beside it.
  EXPECT_EQ(52, ui_->titleFrame()->minimumHeight());
  EXPECT_EQ(52, ui_->titleFrame()->maximumHeight());
  EXPECT_EQ("about:blank", PageUrl());
  EXPECT_EQ("border:none;", ui_->pageWidget()->styleSheet().toStdString());
  // The page in a row of its own below the title row, which the side panel's room narrows.
  ASSERT_EQ(2, ui_->layout()->count());
  ASSERT_NE(nullptr, ui_->layout()->itemAt(1)->layout());
  EXPECT_EQ(0, ui_->layout()->itemAt(1)->layout()->indexOf(ui_->pageWidget()));

  // Checked before the map is indexed, since a missing name would be inserted there as null and
  // the comparisons below would run on it.
  ASSERT_EQ(3u, Children().size());
  EXPECT_EQ(Children()["SearchBar"].get(), view_->getChild("SearchBar"));
  EXPECT_EQ(Children()["TitleBar"].get(), view_->getChild("TitleBar"));
  EXPECT_EQ(Children()["SidePanel"].get(), view_->getChild("SidePanel"));
  // The view does not answer to its own name, and its list of names is empty although three
  // children can be fetched by name.
  EXPECT_EQ(nullptr, view_->getChild("WebView"));
  EXPECT_TRUE(view_->getChildNames().empty());
  EXPECT_EQ(ui_->searchFrame(), view_->getChildContainer("SearchBar"));
  EXPECT_EQ(ui_->titleFrame(), view_->getChildContainer("TitleBar"));
  EXPECT_EQ(nullptr, view_->getChildContainer("SidePanel"));
  EXPECT_EQ(Children()["TitleBar"]->getWidget(), view_->getChildWidget("TitleBar"));
  EXPECT_EQ(ui_->searchFrame(), view_->getChildWidget("SearchBar")->parentWidget());
  EXPECT_EQ(nullptr, view_->getChildWidget("SidePanel"));
  // The side panel starts just below the title bar's widget (placed at y 4, 40 high).
  EXPECT_EQ("{show_title:true; top:44; }", Dump(Children()["SidePanel"]->created_with));
  ASSERT_TRUE(Model());
  EXPECT_TRUE(Model()->active());
  // The tie runs both ways: the view made and activated the model, and the model knows its view.
  EXPECT_EQ(Model()->getView(), view_.get());

  // The row above the page: the search bar's frame, then the title bar's over the rest of the width.
  window_->show();
  Settle();
  EXPECT_EQ(QRect(0, 0, 295, 52), ui_->searchFrame()->geometry());
  // QRect::right() is the last column inside, 0 + 295 - 1 = 294 here, so the neighbour starts one
  // further on, at 295.
  EXPECT_EQ(ui_->searchFrame()->geometry().right() + 1, ui_->titleFrame()->x());
  EXPECT_EQ(ui_->width(), ui_->titleFrame()->geometry().right() + 1);
  EXPECT_EQ(52, ui_->pageWidget()->y());
  // The page takes the full width and whatever height the 52 pixel row leaves, so nothing lies
  // between the two.
  EXPECT_EQ(QSize(ui_->width(), ui_->height() - 52), ui_->pageWidget()->size());
  // Pictures are taken only when the variable names a folder. The first holds what Qt paints for
  // the widget, the second the whole X display, with whatever other windows draw there.
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
    ui_->grab().save(QString(dir) + "/im_web_view.png");
    cef_testing::CommandOutput(std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                               "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir +
                               "/im_web_view_screen.png')\"");
  }
}

TEST_F(IMWebViewTest, ViewEventsNavigateAndReachTheViewModelAndThePanel) {
  // The addresses differ only in the part after "#", which tells one navigation from the other
  // without any network.
  view_->notify(1011, std::make_shared<Variant>(
                          Variant::Map{{"url", Variant("about:blank#notices")}, {"show_title", Variant(false)}}));
  // Navigation goes through the browser and ends later, so the address is awaited rather than read
  // at once.
  EXPECT_TRUE(Pump([&] { return PageUrl() == "about:blank#notices"; }));
  view_->notify(1011, std::make_shared<Variant>(
                          Variant::Map{{"url", Variant("about:blank#shown")}, {"show_title", Variant(true)}}));
  EXPECT_TRUE(Pump([&] { return PageUrl() == "about:blank#shown"; }));
  // One call for each navigation: "show_title" false hides the title bar and true shows it. The
  // search bar is left alone by both.
  EXPECT_EQ((std::vector<std::string>{"hide", "show"}), Children()["TitleBar"]->calls);
  EXPECT_TRUE(Children()["SearchBar"]->calls.empty());

  // One shared value serves all five events, so the comparison below also shows that it is handed
  // on and not rebuilt.
  VariantPtr request = std::make_shared<Variant>(Variant::Map{{"redirect_url", Variant("u")}});
  view_->notify(1012, request);
  view_->notify(1013, request);
  view_->notify(1014, request);
  view_->notify(1015, request);
  view_->notify(1016, request);
  // Five events went in and three came out as actions. The loop expects the codes 1004, 1005 and
  // 1006 in that order, and the side panel is hidden once over the whole run.
  ASSERT_EQ(3u, Model()->actions.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(1004 + i, Model()->actions[i].first);
    EXPECT_EQ(request, Model()->actions[i].second);
  }
  EXPECT_EQ(std::vector<std::string>{"hide"}, Children()["SidePanel"]->calls);
}

TEST_F(IMWebViewTest, HostEventsHandTheAreaBackShowTheHeaderAndReachTheViewModel) {
  // Leaves the blank page first. Otherwise the return to it at the end would be true from the
  // start and prove nothing.
  view_->notify(1011, std::make_shared<Variant>(
                          Variant::Map{{"url", Variant("about:blank#page")}, {"show_title", Variant(true)}}));
  ASSERT_TRUE(Pump([&] { return PageUrl() == "about:blank#page"; }));

  const Variant header(Variant::Map{{"type", Variant("web_header")}, {"app_key", Variant("k")}});
  PageEvent("show_header", header);
  ASSERT_EQ(1u, Children()["TitleBar"]->events.size());
  EXPECT_EQ(1011, Children()["TitleBar"]->events[0].first);
  // The keys come out in alphabetical order, whatever order the page sent them in, so the expected
  // text is stable.
  EXPECT_EQ("{app_key:k; type:web_header; }", Dump(Children()["TitleBar"]->events[0].second));
  // Showing a header also hides the side panel. This first entry is counted again at the end,
  // where going back adds the second.
  EXPECT_EQ(std::vector<std::string>{"hide"}, Children()["SidePanel"]->calls);

  PageEvent("open_side_panel", Variant(Variant::Map{{"redirect_url", Variant("about:blank#side")}}));
  // The group settings pages send only "cid".
  PageEvent("active_conv", Variant(Variant::Map{{"cid", Variant("g1")}}));
  PageEvent("no_such_event", Variant(Variant::Map{{"cid", Variant("g2")}}));
  // Two actions after three page events: the unknown name is dropped without a trace.
  ASSERT_EQ(2u, Model()->actions.size());
  EXPECT_EQ(1004, Model()->actions[0].first);
  EXPECT_EQ("{redirect_url:about:blank#side; }", Dump(Model()->actions[0].second));
  EXPECT_EQ(1006, Model()->actions[1].first);
  EXPECT_EQ("{cid:g1; }", Dump(Model()->actions[1].second));

  // Back: the page first goes blank, then the message page takes its area back, then the panel hides.
  PageEvent("back_native", Variant());
  EXPECT_TRUE(Pump([&] { return PageUrl() == "about:blank"; }));
  // The message page hears 1012 with a null value, the same event that brings its splitter back
  // after a web page.
  ASSERT_EQ(1u, page_->events.size());
  EXPECT_EQ(1012, page_->events[0].first);
  EXPECT_EQ(nullptr, page_->events[0].second);
  EXPECT_EQ((std::vector<std::string>{"hide", "hide"}), Children()["SidePanel"]->calls);
}

// While the side panel over the view's right part shows, the page lies beside it, not under it; the title row
// keeps its width.
TEST_F(IMWebViewTest, ThePageLiesBesideTheSidePanelWhileItShows) {
  QWidget* page = ui_->pageWidget();
  // One turn of the loop can leave the layout it asked for to the next: it runs now.
  const auto laid_out = [] { QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
  // Both widths are taken before the panel is known to the view, as the measure for all the steps
  // below.
  const int full = page->width();
  const int title = ui_->titleFrame()->width();
  // Leaves clear room beside the widest panel used here, 350, so the page's width is not held up
  // by a minimum.
  ASSERT_GT(full, 600);
  // A local child of the view's widget. It is destroyed at the end of this test, before its
  // parent, so the parent does not delete it a second time.
  QWidget panel(ui_);
  panel.resize(350, 400);
  panel.hide();
  // Registered while hidden: a panel that does not show takes no room, so the width stays full
  // until show.
  ui_->keepBeside(&panel);
  laid_out();
  EXPECT_EQ(full, page->width());
  panel.show();
  laid_out();
  EXPECT_EQ(full - 350, page->width());
  EXPECT_EQ(title, ui_->titleFrame()->width());
  // The room follows the panel's size while it shows, not only the moments of show and hide.
  panel.resize(300, 400);
  laid_out();
  EXPECT_EQ(full - 300, page->width());
  panel.hide();
  laid_out();
  EXPECT_EQ(full, page->width());
  // Ends the tie before the local panel is destroyed, so the view does not keep a pointer to a
  // dead widget.
  ui_->keepBeside(nullptr);
}

TEST_F(IMWebViewTest, ToastsShowTheTextOrTheLocalisedKey) {
  const std::string key = "pc_common_ok";
  const std::string text = biz::I18NManager::Instance().GetLocalizedString(key);
  // The checks tell the key from its text only if the two differ; an unloaded text would come back
  // as something that proves nothing.
  ASSERT_NE(key, text);
  // The event with type 1 is expected to pass the message on as sent, here the bare key, while the
  // call with type 2 gives the localised text. The call also gets no reply.
  PageEvent("show_toast", Variant(Variant::Map{{"type", Variant(1L)}, {"message", Variant(key)}}));
  EXPECT_TRUE(PageCall("show_toast", Variant(Variant::Map{{"type", Variant(2L)}, {"message", Variant(key)}})).empty());
  // What a page sent of another kind reads as empty.
  PageEvent("show_toast", Variant(Variant::Map{{"type", Variant("1")}}));
  const auto& toasts = main_->view()->events;
  ASSERT_EQ(3u, toasts.size());
  EXPECT_EQ(1007, toasts[0].first);
  EXPECT_EQ("{message:" + key + "; messageType:1; }", Dump(toasts[0].second));
  EXPECT_EQ("{message:" + text + "; messageType:2; }", Dump(toasts[1].second));
  // The type came as a string and reads as 0, and the absent message reads as empty. The toast is
  // still sent on.
  EXPECT_EQ("{message:; messageType:0; }", Dump(toasts[2].second));
}

TEST_F(IMWebViewTest, TheSaveDialogProposesDownloadsOrHomeAndAnswersOnlyAChoice) {
  // Gives the test a home folder of its own, so that whether Downloads exists is decided by the
  // cases and not by the machine.
  ui_testing::ScopedHome scoped_home;
  ASSERT_TRUE(scoped_home.isValid());
  const std::string home = scoped_home.str();

  // Copies of what the dialog was set up with, since the dialog itself is not available once the
  // call is over.
  struct Seen {
    QString title;
    QStringList filters;
    QStringList proposed;
    QFileDialog::AcceptMode mode;
    QWidget* parent;
  };
  std::vector<Seen> seen;
  QString choice;
  // Takes the place of running the dialog. An empty choice acts as a user who cancels; any other
  // is selected in the dialog and accepted, so the view reads it back from there. It refers to
  // seen and choice, which each case resets before its call.
  client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
    seen.push_back({dialog.windowTitle(), dialog.nameFilters(), dialog.selectedFiles(), dialog.acceptMode(),
                    dialog.parentWidget()});
    if (choice.isEmpty())
      return int(QDialog::Rejected);
    dialog.selectFile(choice);
    return int(QDialog::Accepted);
  });
  const std::string downloads = home + "/Downloads";

  // The order of the cases counts: a Downloads folder once made stays, so the case without one
  // must come first. The filter takes what follows the last dot, so "a.tar.gz" gives "gz (*.gz)",
  // and a name without a dot gets the filter for all files.
  struct Case {
    const char* label;
    bool with_downloads;
    const char* file_name;
    std::string proposed;
    const char* filter;
    QString choice;
    std::vector<std::string> replies;
  } cases[] = {
      {"no Downloads folder", false, "report.pdf", home + "/report.pdf", "pdf (*.pdf)", "", {}},
      {"Downloads",
       true,
       "report.pdf",
       downloads + "/report.pdf",
       "pdf (*.pdf)",
       QString::fromStdString(downloads + "/mine.pdf"),
       {downloads + "/mine.pdf"}},
      {"no extension", true, "notes", downloads + "/notes", "All (*.* *)", "", {}},
      {"last dot", true, "a.tar.gz", downloads + "/a.tar.gz", "gz (*.gz)", "", {}},
  };
  for (const Case& c : cases) {
    if (c.with_downloads)
      std::filesystem::create_directories(downloads);
    seen.clear();
    choice = c.choice;
    const std::vector<std::string> replies =
        PageCall("show_save_file_dialog", Variant(Variant::Map{{"file_name", Variant(c.file_name)}}));
    // Exactly one dialog per call; the entry is read right after, so the test stops if there is
    // none.
    ASSERT_EQ(1u, seen.size()) << c.label;
    EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString("pc_common_save_file"), seen[0].title.toStdString())
        << c.label;
    EXPECT_EQ(QStringList{c.filter}, seen[0].filters) << c.label;
    ASSERT_EQ(1, seen[0].proposed.size()) << c.label;
    EXPECT_EQ(c.proposed, seen[0].proposed[0].toStdString()) << c.label;
    EXPECT_EQ(QFileDialog::AcceptSave, seen[0].mode) << c.label;
    EXPECT_EQ(ui_, seen[0].parent) << c.label;
    // A cancelled dialog expects an empty list, meaning no reply at all rather than a reply with
    // an empty path.
    EXPECT_EQ(c.replies, replies) << c.label;
  }
  // Other calls are never answered.
  EXPECT_TRUE(PageCall("show_open_file_dialog", Variant(Variant::Map{{"file_name", Variant("x")}})).empty());
}

TEST_F(IMWebViewTest, DisposeEndsTheBarsAndTheWidgetAndKeepsThePanel) {
  // Plain pointers are enough, because the map goes on owning the children after the view has
  // dropped the two bars.
  RecordingChild* search = Children()["SearchBar"].get();
  RecordingChild* title = Children()["TitleBar"].get();
  RecordingChild* panel = Children()["SidePanel"].get();
  view_->dispose();
  EXPECT_EQ(nullptr, view_->getWidget());
  EXPECT_EQ(nullptr, view_->getChild("SearchBar"));
  EXPECT_EQ(nullptr, view_->getChild("TitleBar"));
  // The panel can still be fetched after dispose, and its empty list of calls below shows it was
  // neither hidden nor disposed.
  EXPECT_EQ(panel, view_->getChild("SidePanel"));
  EXPECT_EQ(std::vector<std::string>{"dispose"}, search->calls);
  EXPECT_EQ(std::vector<std::string>{"dispose"}, title->calls);
  EXPECT_TRUE(panel->calls.empty());
  // The old pointer serves only as an address to look for and is not followed. An index of -1
  // shows that the page's layout has let go of the widget.
  EXPECT_EQ(-1, page_->container->layout()->indexOf(ui_));
}

}  // namespace
