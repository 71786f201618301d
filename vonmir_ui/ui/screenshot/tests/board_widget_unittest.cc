/*
 * Drives a BoardWidget with synthetic mouse, key and focus events and checks its geometry, text
 * box and annotation layers. The fixture puts the board into a shown parent; until Edit() is
 * called, drags move or resize it, and afterwards they add layers to its paint controller. Text
 * goes through a separate edit box that a press opens, and it becomes a layer only when the box is
 * finished. The tests read results back through the layer count and the image the controller
 * generates.
 */
#include "vonmir_ui/ui/screenshot/board_widget.h"

#include <QAction>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;

QImage White(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

// A 200 x 150 board at (100, 100) in a 800 x 600 parent.
class BoardWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(800, 600);
    board_ = new BoardWidget(&parent_);
    board_->setFixedSize(200, 150);
    board_->move(100, 100);
    parent_.show();
  }

  void Mouse(QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    // Qt reports a move with no causing button but with the held ones, and a release with the
    // causing button but none held any more.
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, local, board_->mapToGlobal(local), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(board_, &event);
  }
  // Points in the board's coordinates at the press, however the board moves meanwhile.
  void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    // The origin is fixed once and each point is mapped back just before it is sent. If the board
    // has already shifted by (15, 10), the target (130, 95) is sent as (115, 85), so the pointer
    // still travels 30 by 20 on the screen.
    const QPoint origin = board_->mapToGlobal(QPoint(0, 0));
    auto local = [&](QPoint p) { return board_->mapFromGlobal(origin + p); };
    Mouse(QEvent::MouseButtonPress, local(from), button);
    Mouse(QEvent::MouseMove, local((from + to) / 2), button);
    Mouse(QEvent::MouseMove, local(to), button);
    Mouse(QEvent::MouseButtonRelease, local(to), button);
  }
  // The box takes its presses through its viewport, as from a real pointer.
  void PressInBox(QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(board_->textEdit()->viewport(), &press);
  }
  void Edit(ToolType type) {
    // The background has the board's initial size and is white, so the red of pen and text can be
    // told from it by pixel colour. The 18 pixel font also decides how many lines fit in the
    // overflow test.
    board_->startEdit(type, White(200, 150));
    board_->setPen(QPen(Qt::red, 2));
    board_->setTextColor(Qt::red);
    QFont font;
    font.setPixelSize(18);
    board_->setFont(font);
  }
  void Type(const QString& text) { QTest::keyClicks(board_->textEdit(), text); }
  int Layers() const { return board_->paintController()->layerCount(); }

  QApplication* app_ = App();
  QWidget parent_;
  BoardWidget* board_ = nullptr;
};

TEST_F(BoardWidgetTest, BeforeEditingDragsMoveAndResizeAfterwardsTheyDraw) {
  Drag(QPoint(100, 75), QPoint(130, 95));
  EXPECT_EQ(QRect(130, 120, 200, 150), board_->geometry());
  // x 195 is 5 pixels from the right edge of the 200 wide board, so this drag takes the edge and
  // widens it by 20 instead of moving it.
  Drag(QPoint(195, 75), QPoint(215, 75));
  EXPECT_EQ(QRect(130, 120, 220, 150), board_->geometry());

  Edit(DrawRect);
  Drag(QPoint(100, 75), QPoint(130, 95));
  // The same distance from the edge, now at 220, no longer resizes: both drags leave the geometry
  // alone and add one layer each.
  Drag(QPoint(215, 75), QPoint(200, 60));
  EXPECT_EQ(QRect(130, 120, 220, 150), board_->geometry());
  EXPECT_EQ(2, Layers());
}

TEST_F(BoardWidgetTest, ARightButtonDrawsLikeTheLeft) {
  Edit(DrawFree);
  Drag(QPoint(20, 20), QPoint(80, 80), Qt::RightButton);
  EXPECT_EQ(1, Layers());
  // The diagonal passes through (50, 50), which is also the midpoint that Drag sends as its first
  // move.
  EXPECT_EQ(QColor(Qt::red), board_->paintController()->generateImage().pixelColor(50, 50));
}

TEST_F(BoardWidgetTest, TypedTextIsEmbeddedOnEachWayOfFinishing) {
  struct Case {
    const char* name;
    std::function<void()> finish;
    int layers;  // a new stroke or a new box may follow the embedded text
    bool box_visible;
  } cases[] = {
      {"press outside with the text tool", [this] { Mouse(QEvent::MouseButtonPress, QPoint(150, 120)); }, 1, true},
      {"press outside with a drawing tool",
       [this] {
         // The change to DrawRect is what embeds the text here. The text tool is back by the time
         // of the press, so that press opens a fresh box.
         board_->onEditTypeChanged(DrawRect);
         board_->onEditTypeChanged(EmbedText);
         Mouse(QEvent::MouseButtonPress, QPoint(150, 120));
       },
       1, true},
      {"tool change", [this] { board_->onEditTypeChanged(DrawArrow); }, 1, false},
      {"focus loss",
       [this] {
         // The event is sent straight to the box, so the case does not depend on the window system
         // giving or taking real focus.
         QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
         QCoreApplication::sendEvent(board_->textEdit(), &out);
       },
       1, false},
      {"press in the box beside the text",
       [this] { PressInBox(QPoint(board_->textEdit()->virtualRect().width() + 20, 5)); }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the layers and box of the previous case; otherwise the expected count of 1 would grow
    // from case to case.
    board_->reset();
    Edit(EmbedText);
    Mouse(QEvent::MouseButtonPress, QPoint(10, 10));
    Mouse(QEvent::MouseButtonRelease, QPoint(10, 10));
    ASSERT_TRUE(board_->isTextEditVisible());
    EXPECT_EQ(QPoint(10, 10), board_->textEdit()->pos());
    // The box reaches from the press to the board's bottom-right corner: 200 - 10 by 150 - 10.
    EXPECT_EQ(QSize(190, 140), board_->textEdit()->size());
    Type("Hi");
    c.finish();
    EXPECT_EQ(c.layers, Layers());
    EXPECT_EQ(c.box_visible, board_->isTextEditVisible());
    if (c.box_visible) {
      // The box still visible must be a new one, not the old one with its text kept as well as
      // embedded.
      EXPECT_TRUE(board_->textEdit()->toPlainText().isEmpty());
    }
  }
}

TEST_F(BoardWidgetTest, APressOnTheTextItselfKeepsTyping) {
  Edit(EmbedText);
  Mouse(QEvent::MouseButtonPress, QPoint(10, 10));
  Type("Hello");
  // (3, 5) falls on the typed letters, unlike the press 20 pixels past the text width that
  // finishes the box.
  PressInBox(QPoint(3, 5));
  EXPECT_TRUE(board_->isTextEditVisible());
  EXPECT_EQ(0, Layers());
}

TEST_F(BoardWidgetTest, AnEmptyBoxEmbedsNothing) {
  Edit(EmbedText);
  Mouse(QEvent::MouseButtonPress, QPoint(10, 10));
  // A tool change embeds typed text, but a box without text must close without adding an empty
  // layer that undo would then have to step over.
  board_->onEditTypeChanged(DrawRect);
  EXPECT_EQ(0, Layers());
  EXPECT_FALSE(board_->isTextEditVisible());
}

TEST_F(BoardWidgetTest, UndoWhileTypingDropsTheTextThenUndoesTheLastAnnotation) {
  Edit(DrawRect);
  Drag(QPoint(20, 20), QPoint(60, 60));
  board_->onEditTypeChanged(EmbedText);
  Mouse(QEvent::MouseButtonPress, QPoint(100, 100));
  Type("typed");
  // The open box counts as the latest step: the first undo discards it and leaves the rectangle,
  // the second removes the rectangle.
  board_->undo();
  EXPECT_FALSE(board_->isTextEditVisible());
  EXPECT_EQ(1, Layers());
  board_->undo();
  EXPECT_EQ(0, Layers());
}

TEST_F(BoardWidgetTest, TextThatWouldOverflowTheBoxIsTakenBack) {
  Edit(EmbedText);
  // 70 pixels high: two lines of 18 pixels fit, three do not.
  Mouse(QEvent::MouseButtonPress, QPoint(10, 80));
  Type("one");
  board_->textEdit()->insertPlainText("\n");
  Type("two");
  // When a line break is refused the cursor stays on the second line, where the following word may
  // still fit. The checks therefore look at the beginning of the text and the number of breaks,
  // not at the whole string.
  for (int i = 0; i < 4; ++i) {
    board_->textEdit()->insertPlainText("\n");
    Type("more");
  }
  const QString kept = board_->textEdit()->toPlainText();
  EXPECT_TRUE(kept.startsWith("one\ntwo")) << kept.toStdString();
  EXPECT_EQ(1, kept.count('\n'));
  EXPECT_TRUE(board_->textEdit()->adjustTextRect());
  // Taking text back must leave the cursor at the end, or the next key would be inserted in the
  // middle.
  EXPECT_TRUE(board_->textEdit()->textCursor().atEnd());
}

TEST_F(BoardWidgetTest, EmbeddedTextLiesWhereTheBoxWasInItsColour) {
  Edit(EmbedText);
  Mouse(QEvent::MouseButtonPress, QPoint(40, 50));
  Type("WWW");
  board_->onEditTypeChanged(DrawRect);
  const QImage image = board_->paintController()->generateImage();
  int red = 0, red_above = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const QColor c = image.pixelColor(x, y);
      // A range and not an exact colour, because smoothed glyph edges blend red with white.
      if (c.red() > 200 && c.green() < 100) {
        ++red;
        // The box began at (40, 50), so red left of or above that point would mean the text was
        // painted at the wrong offset.
        red_above += y < 50 || x < 40;
      }
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(0, red_above);
}

TEST_F(BoardWidgetTest, HidingTheBoxGivesTheKeyboardBack) {
  Edit(EmbedText);
  Mouse(QEvent::MouseButtonPress, QPoint(10, 10));
  // A widget that grabs the keyboard receives the application's key input, so both ways of hiding
  // the box, a tool change and reset(), have to release it.
  EXPECT_TRUE(board_->textEdit()->keysGrabbed());
  board_->onEditTypeChanged(DrawRect);
  EXPECT_FALSE(board_->textEdit()->keysGrabbed());
  board_->onEditTypeChanged(EmbedText);
  Mouse(QEvent::MouseButtonPress, QPoint(10, 10));
  board_->reset();
  EXPECT_FALSE(board_->textEdit()->keysGrabbed());
}

TEST_F(BoardWidgetTest, TheContextMenuOffersTheFourCommandsInEveryState) {
  int copies = 0, completes = 0, saves = 0, quits = 0;
  QObject::connect(board_, &BoardWidget::actionCopy, [&] { ++copies; });
  QObject::connect(board_, &BoardWidget::actionComplete, [&] { ++completes; });
  QObject::connect(board_, &BoardWidget::actionSaveAs, [&] { ++saves; });
  QObject::connect(board_, &BoardWidget::actionQuit, [&] { ++quits; });
  for (bool editing : {false, true}) {
    if (editing)
      Edit(DrawRect);
    // The test owns the returned menu and deletes it at the end of each round.
    std::unique_ptr<QMenu> menu(board_->createContextMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(6, actions.size());
    const char* texts[] = {"copy", "", "complete", "save as", "", "quit"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(QString(texts[i]), actions[i]->text());
      // Separators carry no text, so an empty entry in the table also marks where one is expected,
      // here at 1 and 4.
      EXPECT_EQ(texts[i][0] == 0, actions[i]->isSeparator());
    }
    for (int i : {0, 2, 3, 5})
      actions[i]->trigger();
  }
  // One trigger before editing and one while editing make two of each.
  EXPECT_EQ(2, copies);
  EXPECT_EQ(2, completes);
  EXPECT_EQ(2, saves);
  EXPECT_EQ(2, quits);
}

}  // namespace
}  // namespace client_zell
