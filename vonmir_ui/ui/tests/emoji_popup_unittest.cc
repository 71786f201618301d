// The emoticon picker on Xvfb with its page's browser, over a recording main window: how it is built, where it
// opens, the one answer each opening gets (a pick, a focus loss, another page taking the focus), and a picker
// whose view or widget has gone.
#include <QApplication>
#include <QLayout>
#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/emoji_popup.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::EmojiPopup;
using client_zell::EmojiPopupUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using page_popups_testing::Opener;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

class EmojiPopupTest : public page_popups_testing::PagePopupTest {
 protected:
  void SetUp() override {
    PagePopupTest::SetUp();
    popup_ = std::make_shared<EmojiPopup>();
    popup_->create(nullptr);
    ui_ = popup_->ui();
    ASSERT_TRUE(ui_);
    ASSERT_TRUE(Pump([this] { return ui_->GetBrowserID() != -1; }));
    Settle();
  }
  void TearDown() override {
    delete ui_.data();
    popup_.reset();
    WebViewTest::TearDown();
  }

  // Opens the picker. Xvfb has no window manager to grant its window's request for activation: the test
  // activates it as one would.
  void Show(long px, long py, Opener* opener) {
    popup_->showPopup(MapOf({{"popup_px", Variant(px)}, {"popup_py", Variant(py)}}), opener->Callback());
    ASSERT_TRUE(Pump([this] { return ui_->testAttribute(Qt::WA_Mapped); }));
    QApplication::setActiveWindow(ui_);
    ASSERT_TRUE(Pump([this] { return ui_->isVisible() && ui_->hasFocus(); }));
  }
  void PageEvent(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->page(), name, value);
  }

  std::shared_ptr<EmojiPopup> popup_;
  QPointer<EmojiPopupUI> ui_;
};

TEST_F(EmojiPopupTest, AFramelessWindowOverTheMainWindowHostsTheEmoticonPage) {
  EXPECT_EQ(window_.get(), ui_->parentWidget());
  EXPECT_TRUE(ui_->isWindow());
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE((ui_->windowFlags() & Qt::WindowType_Mask) == Qt::Popup);
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(QSize(512, 332), ui_->size());
  EXPECT_EQ(QSize(512, 332), ui_->minimumSize());
  EXPECT_EQ(QSize(512, 332), ui_->maximumSize());
  EXPECT_EQ("background-color: rgb(70, 141, 212);", ui_->styleSheet().toStdString());
  client_zell::ZVCefView* page = ui_->page();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(ui_.data(), page->parentWidget());
  EXPECT_EQ("border:none;", page->styleSheet().toStdString());
  EXPECT_EQ(biz::WebContentManager::Instance().GetHtmlPath("emotionbox"), web_dialog_testing::PageUrl(page));
  EXPECT_NE("emotionbox", web_dialog_testing::PageUrl(page));
  EXPECT_EQ(QMargins(1, 1, 1, 1), ui_->layout()->contentsMargins());
  EXPECT_EQ(window_.get(), popup_->getContainer());
  EXPECT_EQ(ui_.data(), popup_->getWidget());
  // Built once: a second create keeps the widget and its page.
  popup_->create(nullptr);
  EXPECT_EQ(ui_.data(), popup_->ui());
  EXPECT_EQ(page, ui_->page());
}

TEST_F(EmojiPopupTest, APickAnswersOnceAndClosesTheBottomLeftCornerAtThePoint) {
  Opener opener;
  Show(300, 500, &opener);
  EXPECT_EQ(QPoint(300, 500 - 332), ui_->pos());
  EXPECT_EQ(Qt::StrongFocus, ui_->focusPolicy());
  // Other page events change nothing.
  PageEvent("insert_emotions", Variant(Variant::Map{{"emotion", Variant("[cry]")}}));
  PageEvent("got_focus", Variant(Variant::Map{}));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(opener.results.empty());

  PageEvent("insert_emotion", Variant(Variant::Map{{"emotion", Variant("[smile]")}}));
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(std::vector<std::string>{"{emotion:[smile]; }"}, opener.results);
  // No second answer for that opening, whatever follows.
  PageEvent("insert_emotion", Variant(Variant::Map{{"emotion", Variant("[cry]")}}));
  popup_->hide();
  EXPECT_EQ(1u, opener.results.size());

  // The next opening elsewhere, the size unchanged.
  Opener next;
  Show(20, 400, &next);
  EXPECT_EQ(QRect(20, 400 - 332, 512, 332), ui_->geometry());
  PageEvent("insert_emotion", Variant(Variant::Map{{"emotion", Variant("[cry]")}}));
  EXPECT_EQ(std::vector<std::string>{"{emotion:[cry]; }"}, next.results);
}

TEST_F(EmojiPopupTest, LosingTheFocusOrAnotherPageTakingItAnswersNullOnceButItsOwnPageDoesNot) {
  // Another page of the client, in the main window.
  CefRefPtr<client_zell::ZVCefView> other = CreatePage(window_.get());
  ASSERT_TRUE(Pump([&] { return other->GetBrowser() != nullptr; }));
  auto* edit = new QLineEdit(window_.get());
  edit->show();
  struct Case {
    const char* label;
    std::function<void()> act;
    bool closes;
  };
  const Case kCases[] = {
      {"its own page takes the focus",
       [&] { cef_testing::FireSetFocus(ui_->page()->GetBrowser(), FOCUS_SOURCE_SYSTEM); }, false},
      {"a focus notice other than got_focus", [&] { manager_->NotifySetFocus(other->GetBrowser()->GetIdentifier()); },
       false},
      {"another page takes the focus", [&] { cef_testing::FireSetFocus(other->GetBrowser(), FOCUS_SOURCE_SYSTEM); },
       true},
      {"the focus goes to the main window",
       [&] {
         QApplication::setActiveWindow(window_.get());
         edit->setFocus();
       },
       true},
  };
  for (const Case& c : kCases) {
    Opener opener;
    Show(100, 600, &opener);
    c.act();
    Settle();
    if (c.closes) {
      ASSERT_TRUE(Pump([&] { return !ui_->isVisible(); })) << c.label;
    }
    EXPECT_EQ(!c.closes, ui_->isVisible()) << c.label;
    EXPECT_EQ(c.closes ? std::vector<std::string>{"<none>"} : std::vector<std::string>{}, opener.results) << c.label;
    popup_->hide();
    EXPECT_EQ(1u, opener.results.size()) << c.label;
  }
  // Hidden, it ignores other pages' focus.
  Opener late;
  popup_->showPopup(MapOf({{"popup_px", Variant(1L)}, {"popup_py", Variant(400L)}}), late.Callback());
  popup_->hide();
  cef_testing::FireSetFocus(other->GetBrowser(), FOCUS_SOURCE_SYSTEM);
  Settle();
  EXPECT_EQ(std::vector<std::string>{"<none>"}, late.results);
  ClosePage(other);
}

TEST_F(EmojiPopupTest, ASecondOpeningDropsTheFirstCallbackUncalled) {
  Opener first;
  Opener second;
  Show(100, 600, &first);
  Show(150, 650, &second);
  EXPECT_EQ(QPoint(150, 650 - 332), ui_->pos());
  PageEvent("insert_emotion", Variant(Variant::Map{{"emotion", Variant("[ok]")}}));
  EXPECT_TRUE(first.results.empty());
  EXPECT_EQ(std::vector<std::string>{"{emotion:[ok]; }"}, second.results);
}

TEST_F(EmojiPopupTest, APickAfterTheViewHasGoneReachesNothingAndTheWidgetLeavesThePageAndObservers) {
  Opener opener;
  Show(100, 600, &opener);
  CefRefPtr<client_zell::ZVCefView> page = ui_->page();
  // The view goes while its widget stays with the main window.
  popup_.reset();
  PageEvent("insert_emotion", Variant(Variant::Map{{"emotion", Variant("[smile]")}}));
  EXPECT_TRUE(opener.results.empty());
  EXPECT_TRUE(ui_->isVisible());

  // The widget goes: its page is let go and no focus notice reaches it.
  delete ui_.data();
  ASSERT_TRUE(Pump([&] { return page->HasOneRef(); }));
  EXPECT_EQ(nullptr, page->parentWidget());
  manager_->NotifyGotFocus(12345);
  page->OnHandlerEvent("insert_emotion", client_zell::VariantToLDict(Variant(Variant::Map{})));
  Settle();
  EXPECT_TRUE(opener.results.empty());
}

TEST_F(EmojiPopupTest, TheBlueBackgroundFramesThePageByOnePixel) {
  Opener opener;
  Show(200, 600, &opener);
  ASSERT_TRUE(Pump([this] { return ui_->page()->geometry() == QRect(1, 1, 510, 330); }));
  Settle();
  const QImage picture = Picture(ui_, "emoji_popup");
  ASSERT_EQ(QSize(512, 332), picture.size());
  const QColor blue(70, 141, 212);
  for (const QPoint& corner : {QPoint(0, 0), QPoint(511, 0), QPoint(0, 331), QPoint(511, 331), QPoint(256, 0)})
    EXPECT_EQ(blue, QColor(picture.pixel(corner))) << corner.x() << "," << corner.y();
}

}  // namespace
