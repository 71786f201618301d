// The message page offscreen: what create builds and in which order, the two modes (conversation and web page)
// through their events, the children's table, hiding and disposing, and the splitter's limits under a drag.
// The list, the chat pane, the view-models and the search popup are recording stand-ins made by name; the
// search bar is the real one.
#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/im_view.h"
#include "vonmir_ui/ui/search_bar.h"
#include "vonmir_ui/ui/search_eidt.h"

namespace {

using client_zell::IMView;
using client_zell::IMViewUI;
using client_zell::PendingPageChildView;
using client_zell::Variant;
using client_zell::VariantPtr;

// What was made, disposed or hidden, across the page's parts, in order.
std::vector<std::string>& Log() {
  // One list serves the whole process, so entries carry over from test to test. SetUp empties it
  // before the page is created, and a test empties it again before the step it checks.
  static std::vector<std::string> log;
  return log;
}

// Accepts each action and keeps it with its code, so a test can count what the page sent to its
// view-model and in which order.
class RecordingModel : public client_zell::ViewModel {
 public:
  explicit RecordingModel(std::string name) : name_(std::move(name)) {}
  // The shared pointer itself is kept, which lets a test check that the record it sent arrived as
  // the same object and not as an equal one.
  bool actionImpl(int code, VariantPtr value) override {
    actions.emplace_back(code, value);
    return true;
  }
  // activate_ belongs to the base class and nothing here sets it, so a true value means that the
  // code which bound the model also activated it.
  bool active() const { return activate_; }
  std::vector<std::pair<int, VariantPtr>> actions;

 private:
  std::string name_;
};

// The slot holds the newest page model: the creator overwrites it each time it runs. A test that
// still needs the earlier model has to take its own shared pointer first.
std::shared_ptr<RecordingModel>& LastPageModel() {
  static std::shared_ptr<RecordingModel> last;
  return last;
}

// The list or the chat pane: a widget in the container the page gives for its name.
class RecordingChild : public client_zell::BaseQtView {
 public:
  explicit RecordingChild(std::string name) : name_(std::move(name)) {}
  QWidget* getWidget() override { return widget_; }
  // Derived from the widget, so it is null before create and again after dispose.
  QWidget* getContainer() override { return widget_ ? widget_->parentWidget() : nullptr; }
  // Looks up its place the way a child of the page does: it asks the parent for the container of
  // its own name. With no parent or no container the widget stays a top-level one and no layout is
  // made. The container must come without a layout, since a widget holds just one.
  void create(VariantPtr) override {
    Log().push_back("create " + name_);
    BaseQtView* parent = getParentQt();
    QWidget* container = parent ? parent->getChildContainer(name_) : nullptr;
    widget_ = new QWidget(container);
    widget_->setObjectName(QString::fromStdString(name_));
    if (container) {
      auto* layout = new QHBoxLayout(container);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(widget_);
    }
  }
  using BaseQtView::create;
  void show() override {}
  void hide() override {}
  // Must run while the container still lives. The container is the widget's Qt parent and deletes
  // it on its own destruction, after which this pointer would be stale. Deleting the widget here
  // takes it out of the container first.
  void dispose() override {
    Log().push_back("dispose " + name_);
    delete widget_;
    widget_ = nullptr;
  }
  void notify(int event, VariantPtr value) override { events.emplace_back(event, value); }
  View* getChild(std::string) override { return nullptr; }
  std::vector<std::pair<int, VariantPtr>> events;

 private:
  std::string name_;
  QWidget* widget_ = nullptr;
};

// Only hide leaves an entry in the log, next to the one its creator writes. It has no widget, so
// code that uses it must cope with null.
class RecordingPopup : public client_zell::BaseQtPopupView {
 public:
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr) override {}
  void hide() override { Log().push_back("hide SearchPopup"); }
  void notify(int, VariantPtr) override {}
  void showPopup(VariantPtr, client_zell::AlertCallback) override {}
};

// The main window's content frame, with a layout, as the page's container.
class MainWindow : public ui_testing::TestView {
 public:
  // Answers to one name alone, so the page gets a container only if it asks under "IMView".
  QWidget* getChildContainer(std::string name) override { return name == "IMView" ? content : nullptr; }
  QWidget* content = nullptr;
};

// Replaces the view-models, the popup and the two panes in the factories by name. The static's
// initializer makes this happen once per process, however many tests call it. The creators run
// much later, at each create, so they keep nothing of a single test and reach the current one
// through Log() and LastPageModel().
void RegisterStandIns() {
  static const bool done = [] {
    auto& models = client_zell::ViewModeFactory::Instance();
    models.registerObjectCreator("IMViewModel", [] {
      Log().push_back("IMViewModel");
      LastPageModel() = std::make_shared<RecordingModel>("IMViewModel");
      // The slot and the page share ownership of one model, so a test can still read the model
      // after the page has let go of it.
      return std::static_pointer_cast<client_zell::ViewModel>(LastPageModel());
    });
    models.registerObjectCreator("SearchBarViewModel", [] {
      Log().push_back("SearchBarViewModel");
      return std::static_pointer_cast<client_zell::ViewModel>(std::make_shared<RecordingModel>("SearchBarViewModel"));
    });
    client_zell::PopupViewContainer::Instance().getObjectFactory().registerObjectCreator("SearchPopup", [] {
      Log().push_back("make SearchPopup");
      return std::static_pointer_cast<client_zell::PopupView>(std::make_shared<RecordingPopup>());
    });
    for (const char* name : {"ListView", "ChatView"}) {
      // The creator outlives this loop, so it captures its own copy of the name.
      const std::string child = name;
      client_zell::ChildViewFactory::Instance().registerObjectCreator(child, [child] {
        return std::static_pointer_cast<client_zell::View>(std::make_shared<RecordingChild>(child));
      });
    }
    return true;
  }();
  (void)done;
}

class IMViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    RegisterStandIns();
    client_zell::PopupViewContainer::Instance().clear();
    // Cleared after the registration and just before the page is made, so that the log then holds
    // what create did and nothing else.
    Log().clear();
    window_.reset(new QWidget());
    window_->resize(1200, 700);
    main_ = std::make_shared<MainWindow>();
    // Owned by window_ as its Qt child; main_ only points to it.
    main_->content = new QWidget(window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(main_->content);
    // The layout has to exist before the page is created, as the page is expected to be found in
    // it at index 0.
    new QHBoxLayout(main_->content);
    main_->content->layout()->setContentsMargins(0, 0, 0, 0);
    view_ = std::make_shared<IMView>();
    // The parent goes in as a weak pointer, so main_ must stay alive for the page to reach its
    // container.
    view_->create(std::weak_ptr<client_zell::View>(main_), std::make_shared<Variant>(Variant::Map()));
    ui_ = view_->ui();
    // Showing the window and running the events gives the widgets their real geometry. Without it
    // isVisible would be false throughout, as it also needs each ancestor shown.
    window_->show();
    QApplication::processEvents();
  }
  // The page goes first, while the window that holds its widgets still exists, and the window goes
  // last. A test may have disposed the page already, so dispose must also stand a second call.
  void TearDown() override {
    view_->dispose();
    view_.reset();
    // The slot lives as long as the process and would otherwise keep the model beyond its page.
    LastPageModel().reset();
    client_zell::PopupViewContainer::Instance().clear();
    window_.reset();
  }

  // The cast is unchecked and holds only for "ListView" and "ChatView", which the factory makes as
  // this type. The search bar is the real class and must not be fetched this way.
  RecordingChild* Child(const char* name) { return static_cast<RecordingChild*>(view_->getChild(name)); }
  PendingPageChildView* WebView() { return static_cast<PendingPageChildView*>(view_->getChild("WebView")); }
  // Each call makes a new value, so two records with the same cid still differ as pointers. Tests
  // that compare identity keep the pointer they sent.
  static VariantPtr Record(const char* cid) {
    return std::make_shared<Variant>(Variant::Map{{"cid", Variant(cid)}, {"scroll", Variant(true)}});
  }

  std::unique_ptr<QWidget> window_;
  std::shared_ptr<MainWindow> main_;
  std::shared_ptr<IMView> view_;
  // Taken once after create and not owned. After dispose it must not be followed; tests then ask
  // view_ instead.
  IMViewUI* ui_ = nullptr;
};

TEST_F(IMViewTest, CreateBuildsBarWebViewListAndChatInOrderThenBindsANewViewModel) {
  // The whole log is compared, so one more model or popup made on the way would fail as well. The
  // web view's placeholder writes no entry, so its turn does not show here.
  EXPECT_EQ(Log(), std::vector<std::string>({"SearchBarViewModel", "make SearchPopup", "hide SearchPopup",
                                             "create ListView", "create ChatView", "IMViewModel"}));
  ASSERT_NE(LastPageModel(), nullptr);
  EXPECT_TRUE(LastPageModel()->active());

  // The IM web view has no screen yet: a placeholder under its name, hidden at once.
  ASSERT_NE(WebView(), nullptr);
  EXPECT_EQ(WebView()->name(), "WebView");
  EXPECT_EQ(WebView()->hides(), 1);
  EXPECT_EQ(WebView()->getParent(), view_.get());

  ASSERT_NE(ui_, nullptr);
  EXPECT_EQ(view_->getWidget(), ui_);
  EXPECT_EQ(view_->getContainer(), main_->content);
  // An index of 0 shows that the page joined the frame's layout; with the frame as its parent
  // alone it would get -1 and would not follow the window's size.
  EXPECT_EQ(main_->content->layout()->indexOf(ui_), 0);
  EXPECT_EQ(view_->getChildContainer("SearchBar"), ui_->frameSearch());
  EXPECT_EQ(view_->getChildContainer("ListView"), ui_->frameList());
  EXPECT_EQ(view_->getChildContainer("ChatView"), ui_->frameChat());
  // The web view's container is the page itself and not one of the panes, because it shows while
  // the splitter with both panes is hidden.
  EXPECT_EQ(view_->getChildContainer("WebView"), ui_);
  EXPECT_EQ(view_->getChildContainer("TitleBar"), nullptr);
  // The names and the lookups differ on purpose of the check: "TitleBar" is listed but gives no
  // child, container or widget here, while "WebView" is not listed and still gives a child.
  EXPECT_EQ(view_->getChildNames(), std::vector<std::string>({"SearchBar", "TitleBar", "ListView", "ChatView"}));
  // The title bar is reached through the chat pane.
  EXPECT_EQ(view_->getChild("TitleBar"), nullptr);
  EXPECT_EQ(view_->getChild("Other"), nullptr);
  auto* bar = dynamic_cast<client_zell::SearchBarView*>(view_->getChild("SearchBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getWidget()->parentWidget(), ui_->frameSearch());
  EXPECT_EQ(view_->getChildWidget("SearchBar"), bar->getWidget());
  EXPECT_EQ(view_->getChildWidget("ListView")->parentWidget(), ui_->frameList());
  EXPECT_EQ(view_->getChildWidget("ChatView")->parentWidget(), ui_->frameChat());
  EXPECT_EQ(view_->getChildWidget("WebView"), nullptr);
  EXPECT_EQ(view_->getChildWidget("TitleBar"), nullptr);
}

TEST_F(IMViewTest, TheWidgetTreeHasItsFramesSizesAndStyles) {
  QSplitter* splitter = ui_->splitter();
  EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
  // By default a splitter lets the user drag a pane down to nothing, whatever its minimum width.
  // Turning that off is what makes the minimum widths hold under a drag.
  EXPECT_FALSE(splitter->childrenCollapsible());
  EXPECT_EQ(splitter->handleWidth(), 1);
  EXPECT_EQ(splitter->styleSheet(), "QSplitter::handle{background-color: #DDDDDD}");
  ASSERT_EQ(splitter->count(), 2);
  EXPECT_EQ(splitter->widget(0), ui_->frameMid());
  EXPECT_EQ(splitter->widget(1), ui_->frameRight());
  EXPECT_EQ(ui_->frameMid()->objectName(), "frame_mid");
  // With the right pane's minimum and the handle, the page needs 250 + 1 + 460 = 711 pixels. The
  // narrowest page in the drag test, 716, leaves 5 to spare.
  EXPECT_EQ(ui_->frameMid()->minimumWidth(), 250);
  EXPECT_EQ(ui_->frameMid()->maximumWidth(), 340);
  EXPECT_EQ(ui_->frameRight()->objectName(), "frame_right");
  EXPECT_EQ(ui_->frameRight()->minimumWidth(), 460);
  EXPECT_EQ(ui_->frameSearch()->objectName(), "frame_search");
  EXPECT_EQ(ui_->frameSearch()->height(), 52);
  // Equal minimum and maximum fix the height, so the layout cannot stretch the search bar's frame.
  EXPECT_EQ(ui_->frameSearch()->minimumHeight(), 52);
  EXPECT_EQ(ui_->frameSearch()->maximumHeight(), 52);
  EXPECT_EQ(ui_->frameList()->objectName(), "frame_list");
  EXPECT_EQ(ui_->frameChat()->objectName(), "frame_chat");
  EXPECT_EQ(ui_->frameChat()->baseSize(), QSize(911, 651));
  // The right pane shows either the chat frame or the welcome panel; a new page starts with the
  // panel.
  EXPECT_TRUE(ui_->frameChat()->isHidden());
  EXPECT_TRUE(ui_->welcome()->isVisible());
  EXPECT_TRUE(splitter->isVisible());
  // Until a conversation opens, the pane says how to open one, in the middle of the panel, in the user's language.
  ASSERT_NE(nullptr, ui_->welcomeHint());
  EXPECT_TRUE(ui_->welcomeHint()->isVisible());
  EXPECT_EQ(QString::fromUtf8("选择左侧的会话开始聊天"), ui_->welcomeHint()->text());
  // The label's centre is brought into the panel's coordinates before the comparison. Two pixels
  // of slack absorb the halves lost in integer division.
  const QPoint hint_centre = ui_->welcomeHint()->mapTo(ui_->welcome(), ui_->welcomeHint()->rect().center());
  EXPECT_LE(std::abs(hint_centre.x() - ui_->welcome()->width() / 2), 2);
  EXPECT_GT(hint_centre.y(), 52);

  // The welcome panel's grey line continues the search bar's bottom edge; its handle is the splitter's line.
  const QImage shot = ui_->grab().toImage();
  // A picture is written only when the variable names a folder; an ordinary run leaves no file.
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    shot.save(QString(folder) + "/message_page.png");
  const QPoint right = ui_->frameRight()->mapTo(ui_, QPoint(0, 0));
  // The search bar's frame covers rows 0 to 51, so row 52 is the first one below it. More than
  // half of the row in the line's colour is enough, so the check does not depend on each pixel.
  EXPECT_GT(ui_testing::CountPixels(shot, QRect(right.x(), 52, ui_->frameRight()->width(), 1), QColor("#DDDDDD")),
            ui_->frameRight()->width() / 2);
  // The handle is one pixel wide, so it fills the single column just left of the right pane.
  EXPECT_GT(ui_testing::CountPixels(shot, QRect(right.x() - 1, 0, 1, shot.height()), QColor("#DDDDDD")),
            shot.height() / 2);
}

// The steps run on one page in a row, and the numbers are running totals. Each line therefore
// expects the state left by all the lines before it, and moving one changes the rest. The count of
// hides starts at 1, from the hide during creation.
TEST_F(IMViewTest, ConversationsAndWebPagesSwitchTheModes) {
  struct Step {
    const char* what;
    int event;
    VariantPtr value;
    bool splitter;      // shown after the step
    bool chat;          // chat frame shown (inside the splitter) after the step
    int page_switches;  // actions 1004 so far
    int navigations;    // web view's 1011 so far
    int web_shows;
    int web_hides;
  };
  VariantPtr first = Record("10001:10002");
  VariantPtr page =
      std::make_shared<Variant>(Variant::Map{{"url", Variant("app://x/zell")}, {"show_title", Variant(true)}});
  VariantPtr second_page = std::make_shared<Variant>(Variant::Map{{"url", Variant("app://x/other")}});
  VariantPtr second = Record("g1");
  // While a web page shows, a conversation still reaches the view-model (2 to 3 actions) but the
  // splitter stays hidden until 1012 comes with null. That step hides the web view (1 to 2) and
  // uncovers the chat. 1013 hides the chat frame and brings the welcome panel back.
  const Step kSteps[] = {
      {"base event", 1007, nullptr, true, false, 0, 0, 0, 1},
      {"open a conversation", 1011, first, true, true, 1, 0, 0, 1},
      {"the same again", 1011, first, true, true, 2, 0, 0, 1},
      {"show a web page", 1012, page, false, true, 2, 1, 1, 1},
      {"another page while one shows", 1012, second_page, false, true, 2, 2, 2, 1},
      {"a conversation behind the page", 1011, second, false, true, 3, 2, 2, 1},
      {"back", 1012, nullptr, true, true, 3, 2, 2, 2},
      {"the conversation left the list", 1013, nullptr, true, false, 3, 2, 2, 2},
      {"another opened", 1011, first, true, true, 4, 2, 2, 2},
  };
  for (const Step& step : kSteps) {
    view_->notify(step.event, step.value);
    // isHidden tells a widget's own state, whereas isVisible would also be false under a hidden
    // parent. That is how the chat frame counts as shown while the splitter around it is hidden.
    EXPECT_EQ(!ui_->splitter()->isHidden(), step.splitter) << step.what;
    EXPECT_EQ(!ui_->frameChat()->isHidden(), step.chat) << step.what;
    // Once a conversation has opened, the welcome panel stays hidden.
    EXPECT_EQ(ui_->welcome()->isHidden(), step.chat) << step.what;
    EXPECT_EQ(static_cast<int>(LastPageModel()->actions.size()), step.page_switches) << step.what;
    EXPECT_EQ(static_cast<int>(WebView()->events().size()), step.navigations) << step.what;
    EXPECT_EQ(WebView()->shows(), step.web_shows) << step.what;
    EXPECT_EQ(WebView()->hides(), step.web_hides) << step.what;
  }
  // The records go on unchanged, as the same shared values.
  const auto& actions = LastPageModel()->actions;
  // An incoming 1011 leaves as action 1004. The third action is the conversation opened behind the
  // web page, hence index 2 for the second record.
  EXPECT_EQ(actions[0].first, 1004);
  EXPECT_EQ(actions[0].second, first);
  EXPECT_EQ(actions[2].second, second);
  // An incoming 1012 with a value becomes 1011 for the web view. The 1012 with null, which leads
  // back, adds no event there.
  EXPECT_EQ(WebView()->events()[0], std::make_pair(1011, page));
  EXPECT_EQ(WebView()->events()[1], std::make_pair(1011, second_page));
  // The conversation list is not told directly: the view-model takes it from here. The chat pane hears once that
  // the conversation which left the list takes its side panel (1039) with it.
  EXPECT_TRUE(Child("ListView")->events.empty());
  ASSERT_EQ(Child("ChatView")->events.size(), 1u);
  EXPECT_EQ(Child("ChatView")->events[0], std::make_pair(1039, VariantPtr()));
}

// A chat opened takes the keyboard, as the real pane passes it on to its box, whichever way it was opened: a
// result of the search (whose results then close), a row of the list, a card's 发消息 with nothing focused.
TEST_F(IMViewTest, AChatOpenedTakesTheKeyboardWhereverItWas) {
  QWidget* chat = view_->getChildWidget("ChatView");
  auto* box = new QLineEdit(chat);
  // With the box as proxy, focus given to the pane lands in the box. Finding it there shows that
  // the page focused the pane's widget.
  chat->setFocusProxy(box);
  QWidget* list = view_->getChildWidget("ListView");
  list->setFocusPolicy(Qt::StrongFocus);
  // A widget gets the keyboard focus only in the active window, and activation may arrive later
  // through the event loop, so the test waits for it.
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(ui_testing::WaitFor([this] { return QApplication::activeWindow() == window_.get(); }));
  QWidget* search = static_cast<client_zell::SearchBarView*>(view_->getChild("SearchBar"))->ui()->edit();
  const struct {
    const char* label;
    QWidget* focused;
  } cases[] = {{"from the search", search}, {"from the list", list}, {"with nothing focused", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The case before left the focus in the box. Unless it is cleared, the last case would pass
    // without the page doing anything.
    if (QWidget* focused = QApplication::focusWidget())
      focused->clearFocus();
    if (c.focused) {
      c.focused->setFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(ui_testing::WaitFor([&c] { return QApplication::focusWidget() == c.focused; }));
    }
    view_->notify(1011, Record("10001:10002"));
    QApplication::processEvents();
    EXPECT_EQ(box, QApplication::focusWidget());
  }
}

TEST_F(IMViewTest, ASecondCreateKeepsTheWidgetAndChildrenAndBindsOnlyANewViewModel) {
  // Held here because the second create overwrites the slot, and the old model is read again
  // below.
  std::shared_ptr<RecordingModel> first = LastPageModel();
  client_zell::View* bar = view_->getChild("SearchBar");
  client_zell::View* list = view_->getChild("ListView");
  client_zell::View* chat = view_->getChild("ChatView");
  client_zell::View* web = view_->getChild("WebView");
  // From here the log covers the second create alone, so a child, popup or bar model made again
  // would show up in it.
  Log().clear();
  view_->create(nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>({"IMViewModel"}));
  EXPECT_EQ(view_->ui(), ui_);
  EXPECT_EQ(view_->getChild("SearchBar"), bar);
  EXPECT_EQ(view_->getChild("ListView"), list);
  EXPECT_EQ(view_->getChild("ChatView"), chat);
  EXPECT_EQ(view_->getChild("WebView"), web);
  // Stops the test if no new model was made, since the two checks on the actions below mean
  // something only for two separate models.
  ASSERT_NE(LastPageModel(), first);
  view_->notify(1011, Record("c"));
  EXPECT_TRUE(first->actions.empty());
  EXPECT_EQ(LastPageModel()->actions.size(), 1u);
}

TEST_F(IMViewTest, HideAlsoHidesTheSearchPopupAndDisposeGoesListWebChatBar) {
  Log().clear();
  // The popup was never shown; it is hidden all the same.
  view_->hide();
  EXPECT_TRUE(ui_->isHidden());
  EXPECT_EQ(Log(), std::vector<std::string>({"hide SearchPopup"}));
  view_->show();
  EXPECT_FALSE(ui_->isHidden());

  Log().clear();
  PendingPageChildView* web = WebView();
  // Keeps the placeholder alive past dispose, when the page lets go of it, so that its count can
  // still be read.
  std::shared_ptr<client_zell::View> keep_web = web->shared_from_this();
  QWidget* bar_widget = view_->getChildWidget("SearchBar");
  // A QPointer turns null when its widget is deleted. Read right after dispose with no event loop
  // between, it shows that the bar's widget is already gone and not just queued for deletion.
  QPointer<QWidget> bar_alive(bar_widget);
  view_->dispose();
  // Only the two recording panes write here; the web view is checked by its own count and the
  // search bar by its widget.
  EXPECT_EQ(Log(), std::vector<std::string>({"dispose ListView", "dispose ChatView"}));
  EXPECT_EQ(web->disposes(), 1);
  EXPECT_TRUE(bar_alive.isNull());
  EXPECT_EQ(view_->getWidget(), nullptr);
  EXPECT_EQ(view_->getContainer(), nullptr);
  for (const char* name : {"SearchBar", "WebView", "ListView", "ChatView"}) {
    EXPECT_EQ(view_->getChild(name), nullptr) << name;
    EXPECT_EQ(view_->getChildWidget(name), nullptr) << name;
    EXPECT_EQ(view_->getChildContainer(name), nullptr) << name;
  }
  // Without a widget, hide and the events do nothing.
  Log().clear();
  view_->hide();
  view_->notify(1012, nullptr);
  EXPECT_TRUE(Log().empty());
}

TEST_F(IMViewTest, DraggingTheSplitterKeepsBothPanesWithinTheirLimits) {
  struct Case {
    int page_width;
    int drag_to;  // the handle's new x in the page
    int left;     // the left pane's width after the drag
  };
  // The left width is the drag target held between 250 and 340, and also at most the page width
  // less 461 (the handle's 1 and the right pane's 460). For 800 that cap is 339, so 340 and 600
  // both end there; for 716 it is 255.
  const Case kCases[] = {
      {1200, 100, 250},
      {1200, 300, 300},
      {1200, 900, 340},
      {1200, 0, 250},
      {800, 340, 339},
      {800, 600, 339},
      // The page the main window leaves at its smallest.
      {716, 340, 255},
      {716, 0, 250},
  };
  // The splitter is not reset between cases, so each drag starts where the last one ended. The
  // result must depend on the target alone.
  for (const Case& c : kCases) {
    window_->resize(c.page_width, 700);
    QApplication::processEvents();
    // The widths in the table hold only for this page width, so a window that did not take the
    // size ends the test here.
    ASSERT_EQ(ui_->width(), c.page_width);
    // Handle 0 lies before the first pane and is always hidden; handle 1 is the one between the
    // panes.
    QSplitterHandle* handle = ui_->splitter()->handle(1);
    // Gripping the handle at x 0 puts its left edge on the target, which makes drag_to equal to
    // the left pane's width when no limit applies.
    const QPoint grab(0, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grab);
    const QPoint target = handle->mapFrom(ui_, QPoint(c.drag_to, grab.y()));
    // Built by hand so that it reports the left button as held, without which the handle ignores
    // the move. The button that caused the event is none, as for each mouse move.
    QMouseEvent move(QEvent::MouseMove, target, handle->mapToGlobal(target), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // The target is mapped again because the handle may have moved under the pointer, and its own
    // coordinates with it.
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFrom(ui_, QPoint(c.drag_to, grab.y())));
    QApplication::processEvents();
    EXPECT_EQ(ui_->frameMid()->width(), c.left) << c.page_width << " " << c.drag_to;
    EXPECT_GE(ui_->frameRight()->width(), 460) << c.page_width << " " << c.drag_to;
    // The two panes and the one-pixel handle must fill the page exactly, with no gap or overlap.
    EXPECT_EQ(ui_->frameMid()->width() + 1 + ui_->frameRight()->width(), c.page_width);
  }
}

}  // namespace
