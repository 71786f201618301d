// The emoticon picker over the engine: a click in its page takes the X keyboard to the engine's own window, which
// Qt sees as the picker's window losing activation; the picker stays open for the pick that click carries.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/emoji_popup.h"
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"

namespace {

using client_zell::Variant;
using client_zell::VariantPtr;

class EmojiPopupFocusTest : public webengine_testing::WebEngineTest {
 protected:
  void SetUp() override {
    WebEngineTest::SetUp();
    popup_ = std::make_shared<client_zell::EmojiPopup>();
    popup_->create(nullptr);
    ui_ = popup_->ui();
    ASSERT_TRUE(ui_);
    ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->GetBrowserID() != -1; }));
  }
  void TearDown() override {
    delete ui_.data();
    popup_.reset();
    WebEngineTest::TearDown();
  }

  // Opens the picker with the keyboard. Xvfb has no window manager to grant its request for activation: the test
  // activates it as one would.
  void Show() {
    results_.clear();
    popup_->showPopup(std::make_shared<Variant>(Variant::Map{{"popup_px", Variant(100L)}, {"popup_py", Variant(500L)}}),
                      [this](VariantPtr result) { results_.push_back(result ? result->dump() : "<none>"); });
    ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->testAttribute(Qt::WA_Mapped); }));
    QApplication::setActiveWindow(ui_);
    ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->isVisible() && ui_->hasFocus(); }));
  }

  // A real click in the page: the engine's window takes the X keyboard, and the picker's window loses Qt's
  // activation.
  void ClickInThePage() {
    const WId handle = static_cast<WId>(ui_->page()->GetBrowser()->GetHost()->GetWindowHandle());
    QWindow* engine = nullptr;
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->winId() == handle)
        engine = window;
    ASSERT_TRUE(engine);
    QTest::mouseClick(engine, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_TRUE(web_view_testing::Pump([this] { return !ui_->isActiveWindow(); }));
    web_view_testing::Settle();
  }

  std::shared_ptr<client_zell::EmojiPopup> popup_;
  QPointer<client_zell::EmojiPopupUI> ui_;
  std::vector<std::string> results_;
};

TEST_F(EmojiPopupFocusTest, AClickInItsPageKeepsThePickerOpenForThePick) {
  Show();
  ClickInThePage();
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(results_.empty());
  web_dialog_testing::SendPageEvent(ui_->page(), "insert_emotion",
                                    Variant(Variant::Map{{"emotion", Variant("[smile]")}}));
  EXPECT_EQ(std::vector<std::string>{"{emotion:[smile]; }"}, results_);
  EXPECT_FALSE(ui_->isVisible());
}

TEST_F(EmojiPopupFocusTest, AfterAClickInItsPageAnotherWidgetTakingTheFocusClosesItWithoutAChoice) {
  auto* edit = new QLineEdit(window_.get());
  edit->show();
  Show();
  ClickInThePage();
  QApplication::setActiveWindow(window_.get());
  edit->setFocus();
  ASSERT_TRUE(web_view_testing::Pump([this] { return !ui_->isVisible(); }));
  EXPECT_EQ(std::vector<std::string>{"<none>"}, results_);
}

}  // namespace
