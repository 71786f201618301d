/*
 * Shows one message box per test, works its real Qt widgets with clicks, key events and hides, and
 * compares the answers that reach the callback. SetUp creates the widget first, since the helpers
 * look up its children by object name, type or text. Answers collects what the callback receives;
 * a button's answer is compared through its dump() text, and a null entry stands for a box closed
 * without a button. The same widget serves several showings inside a test, so the tests also pin
 * down what a later showing keeps, resets or replaces.
 */
#include "vonmir_ui/ui/msg_box_dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/answers.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {
namespace {

using ui_testing::Answers;
using ui_testing::App;

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_->create(nullptr);
    widget_ = box_->getWidget();
  }

  // A null style leaves the key out of the map, which is not the same as an unknown style: the box
  // then goes on with the style of the showing before.
  VariantPtr Input(const char* style) {
    Variant::Map input = {{"window_title", Variant("title")},
                          {"content", Variant("content")},
                          {"left_btn_txt", Variant("OK")},
                          {"right_btn_txt", Variant("Cancel")}};
    if (style)
      input["style"] = Variant(style);
    return std::make_shared<Variant>(input);
  }
  QToolButton* Button(const char* name) { return widget_->findChild<QToolButton*>(name); }
  // Recognises the button by its icon glyph. The result is null when no button carries that glyph,
  // so assert on it before clicking.
  QToolButton* CloseButton() {
    for (QToolButton* button : widget_->findChildren<QToolButton*>()) {
      if (button->text() == QString(IconFontText("&#xe6f2;")))
        return button;
    }
    return nullptr;
  }
  // Searches afresh on each call, because a showing that brings other_buttons rebuilds the rows
  // and pointers from an earlier call would be stale. A scroll area without a widget gives an
  // empty vector.
  std::vector<QRadioButton*> Choices() {
    QWidget* list = widget_->findChild<QScrollArea*>()->widget();
    auto found = list ? list->findChildren<QRadioButton*>() : QList<QRadioButton*>();
    return std::vector<QRadioButton*>(found.begin(), found.end());
  }

  // Must stay ahead of box_: members are initialised in declaration order, and Qt needs its
  // QApplication before the first widget exists.
  QApplication* app_ = App();
  std::shared_ptr<MsgBoxDialog> box_ = std::make_shared<MsgBoxDialog>();
  QWidget* widget_ = nullptr;
  Answers answers_;
};

TEST_F(MsgBoxTest, PromptAnswersWithTheText) {
  box_->showDialog(Input("prompt"), answers_.Callback());
  EXPECT_TRUE(widget_->isVisible());
  // The default size, as Input() gives neither width nor height.
  EXPECT_EQ(QSize(430, 180), widget_->size());
  auto* field = widget_->findChild<QLineEdit*>();
  ASSERT_FALSE(field->isHidden());
  field->setText("abc");
  Button("button_left")->click();
  EXPECT_FALSE(widget_->isVisible());
  ASSERT_EQ(1u, answers_.values.size());
  EXPECT_EQ("{buttonIndex:0; value:abc; }", answers_.values[0]->dump());

  // No style this time, yet the answer below still has a value, so the prompt style carried over
  // while the typed text did not.
  box_->doModal(Input(nullptr), answers_.Callback());
  EXPECT_EQ("", field->text());
  EXPECT_EQ(Qt::ApplicationModal, widget_->windowModality());
  field->setText("abc");
  Button("button_right")->click();
  ASSERT_EQ(2u, answers_.values.size());
  // The right button sends the text too, so only buttonIndex tells the two buttons apart.
  EXPECT_EQ("{buttonIndex:1; value:abc; }", answers_.values[1]->dump());
}

TEST_F(MsgBoxTest, ActionSheetAnswersWithTheChosenRow) {
  auto input = Input("actionsheet");
  (*input)["other_buttons"] = Variant(Variant::Array{Variant("a"), Variant("b"), Variant("c")});
  box_->showDialog(input, answers_.Callback());
  ASSERT_EQ(3u, Choices().size());
  EXPECT_FALSE(widget_->findChild<QScrollArea*>()->isHidden());
  // In this style the index is the chosen row, not the button: the left button with no row checked
  // answers -1.
  Button("button_left")->click();
  Choices()[1]->setChecked(true);
  box_->showDialog(input, answers_.Callback());  // rebuilt: nothing chosen
  Choices()[1]->setChecked(true);
  Button("button_left")->click();
  ASSERT_EQ(2u, answers_.values.size());
  EXPECT_EQ("{buttonIndex:-1; }", answers_.values[0]->dump());
  EXPECT_EQ("{buttonIndex:1; }", answers_.values[1]->dump());

  // Neither style nor choices: the old list, its choice still made, answers in action-sheet form.
  box_->showDialog(Input(nullptr), answers_.Callback());
  ASSERT_EQ(3u, Choices().size());
  EXPECT_TRUE(Choices()[1]->isChecked());
  Button("button_left")->click();
  box_->showDialog(Input(nullptr), answers_.Callback());
  // Row 1 was checked at the showing before, but the right button answers -1 whatever the row.
  Button("button_right")->click();
  ASSERT_EQ(4u, answers_.values.size());
  EXPECT_EQ("{buttonIndex:1; }", answers_.values[2]->dump());
  EXPECT_EQ("{buttonIndex:-1; }", answers_.values[3]->dump());
}

TEST_F(MsgBoxTest, TipsShowOneButton) {
  box_->showDialog(Input("tips"), answers_.Callback());
  EXPECT_TRUE(Button("button_right")->isHidden());
  Button("button_left")->click();
  ASSERT_EQ(1u, answers_.values.size());
  EXPECT_EQ("{buttonIndex:0; }", answers_.values[0]->dump());
  // Another style: both buttons, plain answers.
  box_->showDialog(Input("other"), answers_.Callback());
  // The tips style hid this button on the same widget, so a showing in another style has to bring
  // it back.
  EXPECT_FALSE(Button("button_right")->isHidden());
  Button("button_right")->click();
  EXPECT_EQ("{buttonIndex:1; }", answers_.values[1]->dump());
}

// Enter presses the left button and Esc closes the box, wherever the keyboard is in it; a held key answers once,
// and a key with a modifier is no answer.
TEST_F(MsgBoxTest, EnterAnswersWithTheLeftButtonAndEscClosesOnce) {
  // Delivers the key straight to the target and returns once it is handled, so no keyboard focus
  // or event loop is needed. The last argument marks the event as auto-repeat, as a held key sends
  // it.
  const auto press = [](QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                        bool repeated = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeated);
    QApplication::sendEvent(target, &event);
  };
  auto* field = widget_->findChild<QLineEdit*>();
  const struct {
    const char* label;
    const char* style;
    std::function<void()> keys;
    const char* answer;  // null: closed without one
  } cases[] = {
      {"Enter", "normal", [&] { press(widget_, Qt::Key_Return); }, "{buttonIndex:0; }"},
      {"Enter on the keypad", "tips", [&] { press(widget_, Qt::Key_Enter, Qt::KeypadModifier); }, "{buttonIndex:0; }"},
      {"Esc", "normal", [&] { press(widget_, Qt::Key_Escape); }, nullptr},
      {"Enter in the prompt's field", "prompt",
       [&] {
         field->setText("abc");
         press(field, Qt::Key_Return);
       },
       "{buttonIndex:0; value:abc; }"},
      {"Esc in the prompt's field", "prompt", [&] { press(field, Qt::Key_Escape); }, nullptr},
      {"a held Enter, then Shift+Enter, then Enter", "normal",
       [&] {
         // None of these three may answer: two are auto-repeats and one has Shift. The box must
         // still be open before the plain Enter, which gives the single answer.
         press(widget_, Qt::Key_Return, Qt::NoModifier, true);
         press(widget_, Qt::Key_Escape, Qt::NoModifier, true);
         press(widget_, Qt::Key_Return, Qt::ShiftModifier);
         EXPECT_TRUE(widget_->isVisible());
         press(widget_, Qt::Key_Return);
       },
       "{buttonIndex:0; }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new collector for each case, so the count of one below belongs to this showing alone.
    Answers answers;
    box_->doModal(Input(c.style), answers.Callback());
    ASSERT_TRUE(widget_->isVisible());
    c.keys();
    EXPECT_FALSE(widget_->isVisible());
    ASSERT_EQ(1u, answers.values.size());
    // Both sides turn a null into the text "null", so dump() is not called on a null answer and a
    // mismatch prints readably.
    EXPECT_EQ(c.answer ? c.answer : "null", answers.values[0] ? answers.values[0]->dump() : "null");
  }
}

TEST_F(MsgBoxTest, CloseOrHideAnswersEmpty) {
  box_->showDialog(Input("normal"), answers_.Callback());
  ASSERT_NE(nullptr, CloseButton());
  CloseButton()->click();
  EXPECT_FALSE(widget_->isVisible());
  box_->showDialog(Input("normal"), answers_.Callback());
  box_->hide();
  // Hidden from outside the view, as a window manager closes it.
  box_->showDialog(Input("normal"), answers_.Callback());
  widget_->hide();
  ASSERT_EQ(3u, answers_.values.size());
  EXPECT_EQ(nullptr, answers_.values[0]);
  EXPECT_EQ(nullptr, answers_.values[1]);
  EXPECT_EQ(nullptr, answers_.values[2]);
}

TEST_F(MsgBoxTest, ANewShowingDropsTheOldCallback) {
  Answers first;
  box_->showDialog(Input("normal"), first.Callback());
  auto sized = Input("normal");
  (*sized)["width"] = Variant(500L);
  (*sized)["height"] = Variant(220L);
  // The first showing is still open here. Its callback is replaced without being called, not even
  // with a null answer.
  box_->showDialog(sized, answers_.Callback());
  EXPECT_EQ(QSize(500, 220), widget_->size());
  Button("button_left")->click();
  EXPECT_TRUE(first.values.empty());
  ASSERT_EQ(1u, answers_.values.size());
  EXPECT_EQ("{buttonIndex:0; }", answers_.values[0]->dump());
}

TEST_F(MsgBoxTest, AnAnswerThatShowsTheBoxAgainKeepsTheNewCallback) {
  Answers second;
  std::vector<VariantPtr> first;
  // The callback shows the box again while the click that led to it is still being handled. Were
  // the box to hide itself or drop its callback after calling out, the new showing would vanish or
  // lose its answer; the checks after the click guard against both.
  box_->showDialog(Input("normal"), [&](VariantPtr answer) {
    first.push_back(answer);
    box_->showDialog(Input("normal"), second.Callback());
  });
  Button("button_left")->click();
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ("{buttonIndex:0; }", first[0]->dump());
  EXPECT_TRUE(widget_->isVisible());
  EXPECT_TRUE(second.values.empty());

  Button("button_right")->click();
  ASSERT_EQ(1u, second.values.size());
  ASSERT_NE(nullptr, second.values[0]);
  EXPECT_EQ("{buttonIndex:1; }", second.values[0]->dump());
  EXPECT_EQ(1u, first.size());
}

TEST_F(MsgBoxTest, NeitherMaximisedNorResizedByTheUser) {
  box_->showDialog(Input("normal"), answers_.Callback());
  QPoint inside(200, 20);
  QMouseEvent double_click(QEvent::MouseButtonDblClick, inside, inside, widget_->mapToGlobal(inside), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget_, &double_click);
  EXPECT_FALSE(widget_->isMaximized());
  // The cross cursor is a marker. Code that offers resizing would swap it for a resize cursor when
  // the mouse moves two pixels from the left edge, so finding it unchanged shows that no such
  // border is active.
  widget_->setCursor(Qt::CrossCursor);
  QPoint border(2, 100);
  QMouseEvent move(QEvent::MouseMove, border, border, widget_->mapToGlobal(border), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(widget_, &move);
  EXPECT_EQ(Qt::CrossCursor, widget_->cursor().shape());
}

}  // namespace
}  // namespace client_zell
