// The search bar on Xvfb, where focus and the keyboard grab are real, over a view-model that records each action
// and then runs the real one, with the real popup and its page: the focus sequence, the text at the page, Tab,
// the "+" menu, the clear button, and the page taking or leaving the focus.
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_ui/ui/search_bar.h"
#include "vonmir_ui/ui/search_eidt.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/search_test_support.h"

namespace {

using client_zell::Variant;
using client_zell::VariantPtr;
using search_testing::BarModel;

// The message page around the bar: its search frame.
class MessagePage : public ui_testing::TestView {
 public:
  QWidget* getChildContainer(std::string name) override { return name == "SearchBar" ? frame : nullptr; }
  QWidget* frame = nullptr;
};

class SearchBarTest : public search_testing::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    page_ = std::make_shared<MessagePage>();
    auto* column = new QVBoxLayout(window_.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    page_->frame = new QWidget(window_.get());
    page_->frame->setFixedSize(300, 52);
    elsewhere_ = new QLineEdit(window_.get());
    column->addWidget(page_->frame);
    column->addWidget(elsewhere_);
    column->addStretch();
    view_ = std::make_shared<client_zell::SearchBarView>();
    view_->create(std::weak_ptr<client_zell::View>(page_), nullptr);
    ui_ = view_->ui();
    popup_ = ReadyPopup();
    window_->activateWindow();
    ASSERT_TRUE(web_view_testing::Pump([this] { return window_->isActiveWindow(); }));
    BarModel()->actions.clear();
    renderer_->Take();
  }
  void TearDown() override {
    if (view_) {
      view_->dispose();
      view_.reset();
    }
    SearchTest::TearDown();
  }

  client_zell::QZVSearchEidt* Edit() { return ui_->edit(); }
  void FocusEdit() {
    Edit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->hasFocus(); }));
  }
  void FocusElsewhere() {
    elsewhere_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(web_view_testing::Pump([this] { return elsewhere_->hasFocus(); }));
  }
  // The actions as "code" or "code=text" for a text value.
  std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (const auto& action : BarModel()->actions) {
      std::string line = std::to_string(action.first);
      if (action.second && action.second->isString())
        line += "=" + action.second->asConstString();
      out.push_back(line);
    }
    BarModel()->actions.clear();
    return out;
  }
  // The page events of one name that reached the popup's page, as their JSON items.
  std::vector<std::string> EventsAtThePage(const std::string& name) {
    std::vector<std::string> found;
    const std::string prefix = std::to_string(popup_->GetBrowserID()) + " [\"" + name + "\",";
    for (const std::string& line : PageEvents()) {
      if (line.compare(0, prefix.size(), prefix) == 0)
        found.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    }
    return found;
  }

  std::shared_ptr<MessagePage> page_;
  QLineEdit* elsewhere_ = nullptr;
  std::shared_ptr<client_zell::SearchBarView> view_;
  client_zell::SearchBarViewUI* ui_ = nullptr;
  client_zell::SearchPopupUI* popup_ = nullptr;
};

TEST_F(SearchBarTest, CreateBuildsTheBarInItsFrameBindsItsViewModelAndMakesThePopupHidden) {
  EXPECT_EQ(ui_->parentWidget(), page_->frame);
  EXPECT_EQ(view_->getContainer(), page_->frame);
  EXPECT_EQ(page_->frame->layout()->indexOf(ui_), 0);
  ASSERT_NE(BarModel(), nullptr);
  EXPECT_TRUE(BarModel()->active());
  EXPECT_FALSE(popup_->isVisible());
  EXPECT_EQ(view_->getChild("SearchBar"), nullptr);
  EXPECT_EQ(view_->getChildContainer("SearchBar"), nullptr);
  EXPECT_EQ(view_->getChildWidget("SearchBar"), nullptr);

  QToolButton* add = ui_->addButton();
  EXPECT_EQ(add->objectName(), "toolButton_im_more");
  EXPECT_EQ(add->size(), QSize(28, 28));
  EXPECT_EQ(add->text(), QString(QChar(0xe733)));
  EXPECT_EQ(add->toolTip(), "新建");
  EXPECT_EQ(Edit()->height(), 30);
  EXPECT_EQ(Edit()->placeholderText(), "搜索");
  EXPECT_EQ(Edit()->focusPolicy(), Qt::StrongFocus);
  EXPECT_TRUE(Edit()->styleSheet().contains("border-radius:15px"));
  // The page may ask for another placeholder.
  BarModel()->setProperty("place_holder", std::make_shared<Variant>("找人、群、消息"), true);
  EXPECT_EQ(Edit()->placeholderText(), "找人、群、消息");
}

TEST_F(SearchBarTest, FocusShowsThePopupAndBringsTheWordBackWhichFocusLossEmpties) {
  FocusEdit();
  // The empty edit's first focus: the popup opens 24 px right of the bar's mapped position, no text goes out.
  ASSERT_EQ(BarModel()->Codes(), std::vector<int>({1004}));
  const QPoint mapped = ui_->mapToGlobal(ui_->pos());
  VariantPtr place = BarModel()->actions[0].second;
  EXPECT_EQ(place->at("popup_px").asInt64(), mapped.x() + 24);
  EXPECT_EQ(place->at("popup_py").asInt64(), mapped.y());
  EXPECT_TRUE(popup_->isVisible());
  EXPECT_EQ(popup_->mapToGlobal(QPoint(0, 0)), QPoint(mapped.x() + 24, mapped.y() + 50));
  Actions();

  QTest::keyClicks(Edit(), "abc");
  EXPECT_EQ(Actions(), std::vector<std::string>({"1006=a", "1006=ab", "1006=abc"}));
  FocusElsewhere();
  EXPECT_EQ(Actions(), std::vector<std::string>({"1005", "1006="}));
  EXPECT_FALSE(popup_->isVisible());
  EXPECT_TRUE(Edit()->text().isEmpty());
  EXPECT_EQ(ui_->lastSearchWord(), "abc");

  FocusEdit();
  EXPECT_EQ(Actions(), std::vector<std::string>({"1004", "1006=abc"}));
  EXPECT_EQ(Edit()->text(), "abc");
  EXPECT_EQ(Edit()->selectedText(), "abc");
  EXPECT_TRUE(popup_->isVisible());
  // Blanks go out as typed.
  QTest::keyClicks(Edit(), " x ");
  EXPECT_EQ(Actions(), std::vector<std::string>({"1006= ", "1006= x", "1006= x "}));
}

// As a user does it, through the X server: a search typed, the box left for another field (it shows its
// placeholder), then a click into the box brings the word back, and what is typed then is searched as the box
// shows it.
TEST_F(SearchBarTest, AClickBackBringsTheWordAndTypingSearchesWhatTheBoxShows) {
  ASSERT_TRUE(web_view_testing::Pump([this] {
    const QRect server = web_view_testing::ServerGeometry(window_.get());
    return window_->windowHandle()->isExposed() && server.topLeft() == window_->geometry().topLeft();
  }));
  // Right of any text the box may hold: a click there puts the cursor after it.
  const auto click = [](QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(widget->width() - 40, widget->height() / 2));
    cef_testing::FakeClick(at.x(), at.y());
  };
  const auto type = [](const char* letters) {
    for (const char* letter = letters; *letter; ++letter) {
      cef_testing::FakeKey(static_cast<unsigned char>(*letter), true);
      cef_testing::FakeKey(static_cast<unsigned char>(*letter), false);
    }
  };
  click(Edit());
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->hasFocus(); }));
  type("hello");
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->text() == "hello"; }));
  click(elsewhere_);
  ASSERT_TRUE(web_view_testing::Pump([this] { return elsewhere_->hasFocus(); }));
  EXPECT_TRUE(Edit()->text().isEmpty());
  EXPECT_EQ(Edit()->placeholderText(), "搜索");
  Actions();
  // The page searches for nothing once the box is left.
  const std::string kNothing = R"([{"keyword":""}])";
  std::vector<std::string> at_the_page;
  const auto page_heard = [&](const std::string& keyword) {
    for (const std::string& event : EventsAtThePage("search.main.callSearch"))
      at_the_page.push_back(event);
    return std::find(at_the_page.begin(), at_the_page.end(), keyword) != at_the_page.end();
  };
  ASSERT_TRUE(web_view_testing::Pump([&] { return page_heard(kNothing); }));
  at_the_page.clear();

  click(Edit());
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->hasFocus(); }));
  EXPECT_EQ(Edit()->text(), "hello");
  ASSERT_TRUE(web_view_testing::Pump([&] { return page_heard(R"([{"keyword":"hello"}])"); }));
  type("ts");
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->text().endsWith("ts"); }));
  std::vector<std::string> searched;
  for (const std::string& action : Actions()) {
    if (action.compare(0, 5, "1006=") == 0)
      searched.push_back(action.substr(5));
  }
  ASSERT_FALSE(searched.empty());
  EXPECT_EQ(searched.back(), Edit()->text().toStdString());
  const std::string shown = R"([{"keyword":")" + Edit()->text().toStdString() + R"("}])";
  ASSERT_TRUE(web_view_testing::Pump([&] { return page_heard(shown); }));
  EXPECT_EQ(at_the_page.back(), shown);
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    QApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/search_box_typed_after_leaving.png");
}

TEST_F(SearchBarTest, TypedTextReachesTheSearchPageOnceEachTime) {
  FocusEdit();
  QTest::keyClicks(Edit(), "abc");
  EXPECT_EQ(EventsAtThePage("search.main.callSearch"),
            std::vector<std::string>({R"([{"keyword":"a"}])", R"([{"keyword":"ab"}])", R"([{"keyword":"abc"}])"}));
  // The same text again is not searched again.
  view_->notify(client_zell::search_bar::kViewEventTextChanged, std::make_shared<Variant>("abc"));
  EXPECT_TRUE(EventsAtThePage("search.main.callSearch").empty());
  QTest::keyClick(Edit(), Qt::Key_Backspace);
  EXPECT_EQ(EventsAtThePage("search.main.callSearch"), std::vector<std::string>({R"([{"keyword":"ab"}])"}));
}

TEST_F(SearchBarTest, TabGoesToThePageAndLeavesTheFocusInTheEdit) {
  FocusEdit();
  Actions();
  renderer_->Take();
  QTest::keyClick(Edit(), Qt::Key_Tab);
  EXPECT_TRUE(Edit()->hasFocus());
  EXPECT_EQ(EventsAtThePage("search.main.pressKey"), std::vector<std::string>({R"([{"keyCode":9}])"}));
  // Also as the X server delivers it to the grabbing edit.
  cef_testing::FakeKey(XK_Tab, true);
  cef_testing::FakeKey(XK_Tab, false);
  ASSERT_TRUE(web_view_testing::Pump([this] { return !EventsAtThePage("search.main.pressKey").empty(); }));
  EXPECT_TRUE(Edit()->hasFocus());
  EXPECT_TRUE(popup_->isVisible());
  EXPECT_TRUE(Actions().empty());
  // With a word typed just the same.
  QTest::keyClicks(Edit(), "a");
  Actions();
  renderer_->Take();
  QTest::keyClick(Edit(), Qt::Key_Tab);
  EXPECT_TRUE(Edit()->hasFocus());
  EXPECT_EQ(EventsAtThePage("search.main.pressKey"), std::vector<std::string>({R"([{"keyCode":9}])"}));
  EXPECT_TRUE(Actions().empty());
}

TEST_F(SearchBarTest, TheAddMenuKeepsThePopupAndItsFirstEntryAsksForOneConversation) {
  FocusEdit();
  Actions();
  bool popup_open_under_menu = false;
  std::vector<int> codes_under_menu;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    popup_open_under_menu = popup_->isVisible();
    codes_under_menu = BarModel()->Codes();
    ASSERT_EQ(menu->actions().size(), 2);
    // White to its edges: the menu draws no border.
    const QImage picture = menu->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(0, picture.height() / 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, 0)), QColor(Qt::white));
    EXPECT_EQ(menu->actions()[0]->text(), "发起聊天");
    EXPECT_EQ(menu->actions()[1]->text(), "发起会议");
    menu->actions()[0]->trigger();
    menu->close();
  });
  ui_->addButton()->click();
  // The menu took the focus as a Qt popup: the edit kept its state and the popup stayed.
  EXPECT_TRUE(popup_open_under_menu);
  EXPECT_TRUE(codes_under_menu.empty());
  const std::vector<int> codes = BarModel()->Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1007), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1008), 0);
  // The main window was asked to start a conversation.
  ASSERT_FALSE(ui_testing::Controller("MainView")->view()->events.empty());
  EXPECT_EQ(ui_testing::Controller("MainView")->view()->events.back().first, 1013);
  // Xvfb has no window manager: the window's activation comes back on its own after the menu.
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->hasFocus(); }));
  EXPECT_TRUE(popup_->isVisible());
}

TEST_F(SearchBarTest, TheClearButtonShowsWithTextAndEmptiesTheEdit) {
  FocusEdit();
  QToolButton* clear = Edit()->clearButton();
  const int w = Edit()->width();
  const int h = Edit()->height();
  EXPECT_EQ(clear->geometry(), QRect(w - 27, (h - 24) / 2, 24, 24));
  EXPECT_EQ(Edit()->searchIcon()->geometry(), QRect(4, (h - 16) / 2, 17, 17));
  EXPECT_TRUE(clear->isHidden());
  QTest::keyClick(Edit(), Qt::Key_A);
  EXPECT_FALSE(clear->isHidden());
  QTest::keyClick(Edit(), Qt::Key_Backspace);
  EXPECT_TRUE(clear->isHidden());
  QTest::keyClicks(Edit(), "xy");
  Actions();
  clear->click();
  EXPECT_EQ(Actions(), std::vector<std::string>({"1006="}));
  EXPECT_TRUE(Edit()->text().isEmpty());
  EXPECT_TRUE(clear->isHidden());
  // A resized edit keeps both at their places.
  Edit()->setFixedWidth(200);
  QApplication::processEvents();
  EXPECT_EQ(clear->geometry(), QRect(200 - 27, (h - 24) / 2, 24, 24));
}

TEST_F(SearchBarTest, ThePageTakesOrLeavesTheFocusAndOtherPagesTakeIt) {
  struct Case {
    const char* what;
    bool other_page;  // else the popup's own page asks
    bool keeps;
  };
  CefRefPtr<client_zell::ZVCefView> other = CreatePage(window_.get());
  ASSERT_TRUE(web_view_testing::Pump([&] { return other->GetBrowser() != nullptr; }));
  const Case kCases[] = {
      {"the result page asks", false, true},
      {"another page asks", true, false},
  };
  for (const Case& c : kCases) {
    FocusEdit();
    Actions();
    manager_->NotifySetFocus(c.other_page ? other->GetBrowser()->GetIdentifier() : popup_->GetBrowserID());
    web_view_testing::Settle();
    EXPECT_EQ(Edit()->hasFocus(), c.keeps) << c.what;
    EXPECT_EQ(popup_->isVisible(), c.keeps) << c.what;
  }
  // The page's "set_focus" false takes the focus from the edit, which hides the popup; true gives it back.
  FocusEdit();
  Actions();
  HostEvent("set_focus", Variant(Variant::Map{{"focus", Variant(false)}}));
  EXPECT_FALSE(Edit()->hasFocus());
  EXPECT_FALSE(popup_->isVisible());
  EXPECT_EQ(Actions(), std::vector<std::string>({"1005"}));
  HostEvent("set_focus", Variant(Variant::Map{{"focus", Variant(true)}}));
  EXPECT_TRUE(Edit()->hasFocus());
  EXPECT_TRUE(popup_->isVisible());
  ClosePage(other);
}

TEST_F(SearchBarTest, FocusTakenByTheResultPageLeavesTheKeyboardInTheEditUntilItGoesElsewhere) {
  // A page backend whose pages are Qt widgets: the popup's page takes the Qt focus when it is given the native one.
  auto* page_widget = new QLineEdit(popup_);
  FocusEdit();
  page_widget->show();
  Actions();
  page_widget->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(web_view_testing::Pump([page_widget] { return page_widget->hasFocus(); }));
  EXPECT_TRUE(Actions().empty());
  EXPECT_TRUE(popup_->isVisible());
  EXPECT_TRUE(Edit()->holdsKeyboard());
  // Typing still reaches the edit, as the X server delivers it to the grabbing edit.
  cef_testing::FakeKey(XK_k, true);
  cef_testing::FakeKey(XK_k, false);
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->text() == "k"; }));
  EXPECT_EQ(Actions(), std::vector<std::string>({"1006=k"}));
  // The result page asking for focus changes nothing, nor does the focus coming back from it (which once showed
  // the popup again, focused the page again, and so on); focus going anywhere else is a focus loss.
  manager_->NotifySetFocus(popup_->GetBrowserID());
  web_view_testing::Settle();
  Edit()->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(web_view_testing::Pump([this] { return Edit()->hasFocus(); }));
  EXPECT_TRUE(Actions().empty());
  page_widget->setFocus(Qt::ActiveWindowFocusReason);
  ASSERT_TRUE(web_view_testing::Pump([page_widget] { return page_widget->hasFocus(); }));
  EXPECT_TRUE(Actions().empty());
  FocusElsewhere();
  EXPECT_EQ(Actions(), std::vector<std::string>({"1005", "1006="}));
  EXPECT_FALSE(popup_->isVisible());
  EXPECT_FALSE(Edit()->holdsKeyboard());
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(SearchBarTest, AClickIntoTheEditBringsBackAPopupThatHidItself) {
  FocusEdit();
  popup_->hide();
  Actions();
  QTest::mouseClick(Edit(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
  EXPECT_EQ(BarModel()->Codes().back(), 1009);
  EXPECT_TRUE(popup_->isVisible());

  // What a user sees: the bar with the word, and the popup open under it.
  QTest::keyClicks(Edit(), "abc");
  web_view_testing::Settle();
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    QApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/search_popup_open.png");
}

// A view-model may outlive its view (a task that holds it is running): what it sets then reaches nothing
// through the view that has gone.
TEST_F(SearchBarTest, AGoneBarsViewModelReachesNoWidget) {
  Edit()->setPlaceholderText("before");
  std::shared_ptr<search_testing::RecordingBarModel> model = BarModel();
  // The widget stays with its window.
  view_.reset();
  model->setProperty("place_holder", std::make_shared<Variant>("after"), true);
  EXPECT_EQ("before", Edit()->placeholderText().toStdString());
}

TEST_F(SearchBarTest, AGoneBarSendsNothingAndLeavesNoObserver) {
  FocusEdit();
  Actions();
  view_->dispose();
  view_.reset();
  web_view_testing::Settle();
  manager_->NotifySetFocus(popup_->GetBrowserID());
  web_view_testing::Settle();
  EXPECT_TRUE(BarModel()->actions.empty());
}

}  // namespace
