/*
 * Tests a drawing toolbar by clicking its buttons and comparing the signals it sends with the
 * state it holds. Choosing a drawing tool opens a pen or text panel below the bar, and changes
 * made in a panel come back through the bar as a new pen, font or text colour. The fixture records
 * those signals in order, so a test can check both that a change was reported and that a silent
 * one was not. Colour dialogs are replaced by a callback, which keeps the tests from waiting for a
 * user. A last test renders the buttons and counts pixels to see that something is drawn.
 */
#include "vonmir_ui/ui/screenshot/edit_tool_widget.h"

#include <vector>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;

class EditToolWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar_ = std::make_unique<EditToolWidget>(nullptr);
    bar_->show();
    // Connected after construction, so the lists hold only what happens from here on.
    QObject::connect(bar_.get(), &EditToolWidget::toolActivated, [this](ToolType t) { activated_.push_back(t); });
    QObject::connect(bar_.get(), &EditToolWidget::penChanged, [this](const QPen& p) { pens_.push_back(p); });
    QObject::connect(bar_.get(), &EditToolWidget::fontChanged, [this](const QFont& f) { fonts_.push_back(f); });
    QObject::connect(bar_.get(), &EditToolWidget::textColorChanged,
                     [this](const QColor& c) { text_colors_.push_back(c); });
  }
  // The runner is static and outlives the bar. A test's callback may capture its own locals by
  // reference, so it must not remain set for the next test.
  void TearDown() override { EditToolWidget::SetColorDialogRunnerForTesting(nullptr); }

  void Click(ToolType t) { bar_->toolButton(t)->click(); }
  int CheckedTools() const {
    int n = 0;
    // Covers commands as well as drawing tools, so a command that wrongly became checked would
    // raise the count.
    for (ToolType t : {DrawRect, DrawCircle, DrawArrow, DrawFree, EmbedText, DrawMask, SaveAs, Undo, Cancel, Confirm})
      n += bar_->toolButton(t)->isChecked();
    return n;
  }
  PenSelectWidget* pen() const { return bar_->penSelectWidget(); }
  TextSelectWidget* text() const { return bar_->textSelectWidget(); }
  // Finds a swatch by the colour name stored as its property. Gives null for an unknown name, and
  // callers use the result unchecked, so the name must exist.
  QAbstractButton* Swatch(const char* name) const {
    for (QAbstractButton* b : pen()->colorButtons()->buttons())
      if (b->property("color").toString() == name)
        return b;
    return nullptr;
  }
  QAbstractButton* SizeButton(int size) const {
    // The cast is not checked at run time, so the size group must hold nothing but PenSizeButton
    // objects.
    for (QAbstractButton* b : pen()->sizeButtons()->buttons())
      if (static_cast<PenSizeButton*>(b)->pen_size_ == size)
        return b;
    return nullptr;
  }
  // Relies on the custom colour button being the last one added to the group; a button added after
  // it would be picked instead.
  QAbstractButton* CustomSwatch() const { return pen()->colorButtons()->buttons().last(); }

  QApplication* app_ = App();
  std::unique_ptr<EditToolWidget> bar_;
  std::vector<ToolType> activated_;
  std::vector<QPen> pens_;
  std::vector<QFont> fonts_;
  std::vector<QColor> text_colors_;
};

TEST_F(EditToolWidgetTest, StartsWithNoToolRedPensAndEighteenPixelText) {
  EXPECT_EQ(QSize(458, 44), bar_->size());
  EXPECT_EQ(0, CheckedTools());
  EXPECT_TRUE(pen()->isHidden());
  EXPECT_TRUE(text()->isHidden());
  EXPECT_EQ(QColor(Qt::red), bar_->pen_.color());
  EXPECT_EQ(2, bar_->pen_.width());
  EXPECT_EQ(Qt::SquareCap, bar_->pen_.capStyle());
  EXPECT_EQ(18, bar_->font_.pixelSize());
  EXPECT_EQ(QColor(Qt::red), bar_->text_color_);
  EXPECT_TRUE(Swatch("red")->isChecked());
  EXPECT_TRUE(SizeButton(2)->isChecked());
  EXPECT_EQ("18", text()->fontSizeBox()->currentText());
  for (ToolType t : {DrawRect, DrawCircle, DrawArrow, DrawFree, EmbedText, DrawMask})
    EXPECT_TRUE(bar_->toolButton(t)->isCheckable());
  for (ToolType t : {SaveAs, Undo, Cancel, Confirm})
    EXPECT_FALSE(bar_->toolButton(t)->isCheckable());
  // Setting the defaults must not look like a user's choice, so nothing has been reported yet.
  EXPECT_TRUE(activated_.empty());
  EXPECT_TRUE(pens_.empty());
}

TEST_F(EditToolWidgetTest, EachDrawingToolOpensItsPanelAndASecondClickClosesIt) {
  struct Case {
    // The arrow has no size choice and the mask no colour choice. The separator divides the two
    // groups, so it shows only when both are there.
    ToolType tool;
    bool sizes, colors;
  } cases[] = {{DrawRect, true, true},
               {DrawCircle, true, true},
               {DrawArrow, false, true},
               {DrawFree, true, true},
               {DrawMask, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    activated_.clear();
    Click(c.tool);
    EXPECT_TRUE(bar_->toolButton(c.tool)->isChecked());
    EXPECT_EQ(1, CheckedTools());
    EXPECT_FALSE(pen()->isHidden());
    // An open panel doubles the bar from 44 to 88 pixels.
    EXPECT_EQ(88, bar_->height());
    EXPECT_EQ(c.sizes, !SizeButton(4)->isHidden());
    EXPECT_EQ(c.colors, !Swatch("blue")->isHidden());
    EXPECT_EQ(c.colors, !pen()->checkMark()->isHidden());
    EXPECT_EQ(c.sizes && c.colors, !pen()->separator()->isHidden());
    EXPECT_EQ(std::vector<ToolType>{c.tool}, activated_);
    Click(c.tool);
    EXPECT_EQ(0, CheckedTools());
    EXPECT_TRUE(pen()->isHidden());
    EXPECT_EQ(44, bar_->height());
    // Closing is silent: the count is still 1 from the first click, so a listener does not hear
    // that the tool was dropped.
    EXPECT_EQ(1u, activated_.size());
  }
}

TEST_F(EditToolWidgetTest, SwitchingToolsKeepsOneCheckedAndThePanelOpen) {
  Click(DrawRect);
  Click(DrawCircle);
  EXPECT_EQ(1, CheckedTools());
  EXPECT_TRUE(bar_->toolButton(DrawCircle)->isChecked());
  EXPECT_FALSE(pen()->isHidden());
  // Moving straight to another tool reports only the new one, with no entry for the tool left
  // behind.
  EXPECT_EQ((std::vector<ToolType>{DrawRect, DrawCircle}), activated_);
  Click(EmbedText);
  EXPECT_TRUE(pen()->isHidden());
  EXPECT_FALSE(text()->isHidden());
  EXPECT_EQ(88, bar_->height());
}

TEST_F(EditToolWidgetTest, DeselectingTheTextToolKeepsTheTallBar) {
  Click(EmbedText);
  Click(EmbedText);
  EXPECT_EQ(0, CheckedTools());
  EXPECT_TRUE(text()->isHidden());
  // Unlike the pen tools, switching the text tool off hides its panel but leaves the height at 88;
  // only reset() brings it back to 44.
  EXPECT_EQ(88, bar_->height());
  bar_->reset();
  EXPECT_EQ(44, bar_->height());
}

TEST_F(EditToolWidgetTest, CommandsEmitTheirValueAndChangeNothing) {
  Click(DrawArrow);
  // Drops the entry made by choosing the arrow, so the list holds the commands alone.
  activated_.clear();
  for (ToolType t : {SaveAs, Undo, Cancel, Confirm})
    Click(t);
  EXPECT_EQ((std::vector<ToolType>{SaveAs, Undo, Cancel, Confirm}), activated_);
  // Pins the numbers behind the names: SaveAs is 7 and Confirm 10, so adding or reordering values
  // ahead of them fails here.
  EXPECT_EQ(7u, static_cast<unsigned>(activated_[0]));
  EXPECT_EQ(10u, static_cast<unsigned>(activated_[3]));
  EXPECT_EQ(1, CheckedTools());
  EXPECT_TRUE(bar_->toolButton(DrawArrow)->isChecked());
  EXPECT_EQ(88, bar_->height());
}

TEST_F(EditToolWidgetTest, ASwatchSetsThePenColourAndCarriesTheMark) {
  Click(DrawRect);
  // Set directly on the bar's pen to show that a colour click changes the colour and keeps the
  // width.
  bar_->pen_.setWidth(4);
  Swatch("blue")->click();
  // A named swatch reports on every click, even when its colour is already in use.
  Swatch("blue")->click();
  ASSERT_EQ(2u, pens_.size());
  EXPECT_EQ(QColor(Qt::blue), pens_[0].color());
  EXPECT_EQ(4, pens_[0].width());
  const QRect swatch = Swatch("blue")->geometry();
  const QRect mark = pen()->checkMark()->geometry();
  // The mark starts 10 pixels left of and above the swatch's last pixel, so it covers the bottom
  // right corner. The mark and the swatch are compared in parent coordinates.
  EXPECT_EQ(swatch.right() - 10, mark.left());
  EXPECT_EQ(swatch.bottom() - 10, mark.top());
  Swatch("gray")->click();
  // The name gives the SVG grey of 128; the constant Qt::gray is a different colour, (160, 160,
  // 164).
  EXPECT_EQ(QColor(128, 128, 128), pens_.back().color());
}

TEST_F(EditToolWidgetTest, TheWidestPenShowsATwelvePixelBlueDot) {
  Click(DrawFree);
  SizeButton(6)->click();
  ASSERT_EQ(1u, pens_.size());
  EXPECT_EQ(6, pens_[0].width());
  const QImage dot = SizeButton(6)->grab().toImage();
  const QImage other = SizeButton(2)->grab().toImage();
  // Counts clearly blue pixels along a single row through the dot. Blended edge pixels can miss
  // the thresholds, so 10 to 12 is accepted for a 12 pixel dot.
  int blue_row = 0;
  for (int x = 0; x < dot.width(); ++x)
    blue_row += dot.pixelColor(x, 14).blue() > 200 && dot.pixelColor(x, 14).red() < 60;
  EXPECT_GE(blue_row, 10);
  EXPECT_LE(blue_row, 12);
  EXPECT_EQ(0, ui_testing::CountPixels(other, other.rect(), QColor(Qt::blue)));
}

TEST_F(EditToolWidgetTest, FontSizeAndStylesReportTheFont) {
  Click(EmbedText);
  text()->fontSizeBox()->setCurrentText("24");
  ASSERT_EQ(1u, fonts_.size());
  EXPECT_EQ(24, fonts_[0].pixelSize());
  text()->boldButton()->click();
  text()->boldButton()->click();
  text()->italicButton()->click();
  text()->underlineButton()->click();
  // One report for the size and four for the style clicks. Bold was clicked twice, so entry 1 is
  // bold and entry 2 normal again, and the size of 24 lasts through all of them.
  ASSERT_EQ(5u, fonts_.size());
  EXPECT_EQ(QFont::Bold, fonts_[1].weight());
  EXPECT_EQ(QFont::Normal, fonts_[2].weight());
  EXPECT_EQ(QFont::StyleItalic, fonts_[3].style());
  EXPECT_TRUE(fonts_[4].underline());
  EXPECT_EQ(24, bar_->font_.pixelSize());
}

TEST_F(EditToolWidgetTest, SetCurrentFontChecksBoldOnlyAboveMedium) {
  struct Case {
    int weight;
    // The limit lies between Medium and DemiBold. Bold and non-bold weights alternate, so each
    // pass has to change the button and cannot succeed on the state left by the one before.
    bool bold;
  } cases[] = {{QFont::DemiBold, true}, {QFont::Medium, false}, {QFont::Bold, true}, {QFont::Normal, false}};
  for (const Case& c : cases) {
    QFont font;
    font.setPixelSize(36);
    font.setWeight(c.weight);
    text()->setCurrentFont(font);
    EXPECT_EQ(c.bold, text()->boldButton()->isChecked()) << c.weight;
    EXPECT_EQ("36", text()->fontSizeBox()->currentText());
  }
}

TEST_F(EditToolWidgetTest, SetCurrentColorChecksTheSwatchSilently) {
  pen()->setCurrentColor(QColor("green"));
  EXPECT_TRUE(Swatch("green")->isChecked());
  EXPECT_FALSE(Swatch("red")->isChecked());
  pen()->setCurrentSize(6);
  EXPECT_TRUE(SizeButton(6)->isChecked());
  // Setting the panel from code only updates the buttons; reporting it as well would echo the
  // caller's own change.
  EXPECT_TRUE(pens_.empty());
}

TEST_F(EditToolWidgetTest, ACancelledColourDialogChangesNothing) {
  QColor answer;
  QColor offered;
  // Both variables are captured by reference, so changing the answer later changes what the next
  // dialog returns.
  EditToolWidget::SetColorDialogRunnerForTesting([&](const QColor& current) {
    offered = current;
    return answer;
  });
  Click(DrawRect);
  // An invalid colour is how a cancelled dialog is told apart from a choice.
  answer = QColor();
  CustomSwatch()->click();
  EXPECT_TRUE(pens_.empty());
  EXPECT_EQ(QColor(Qt::red), offered);
  Click(EmbedText);
  text()->colorButton()->click();
  EXPECT_TRUE(text_colors_.empty());

  answer = QColor(10, 20, 30);
  text()->colorButton()->click();
  ASSERT_EQ(1u, text_colors_.size());
  EXPECT_EQ(answer, bar_->text_color_);
  Click(DrawRect);
  CustomSwatch()->click();
  ASSERT_EQ(1u, pens_.size());
  EXPECT_EQ(answer, pens_[0].color());
  // Here a repeated colour is dropped, whereas a named swatch reports each click.
  CustomSwatch()->click();
  EXPECT_EQ(1u, pens_.size()) << "the same colour again is no change";
}

// Pixels of a grabbed button that stand out from the bar's dark colour: the glyph, white or blue.
int InkOf(QWidget* button) {
  const QImage image = button->grab().toImage();
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Adds up the distance from the background (33, 44, 51) over the three channels. White gives
      // 222 + 211 + 204 = 637 and pure blue 33 + 44 + 204 = 281, both above 200, while faint edge
      // pixels fall short.
      ink += std::abs(c.red() - 33) + std::abs(c.green() - 44) + std::abs(c.blue() - 51) > 200;
    }
  return ink;
}

TEST(EditToolGlyphs, EveryButtonOfTheBarAndTheTextPanelShowsItsGlyph) {
  ui_testing::LoadFonts();
  EditToolWidget bar(nullptr);
  bar.show();
  // Opens the text panel so that its style buttons are shown when they are grabbed below.
  bar.toolButton(EmbedText)->click();
  for (ToolType t : {DrawRect, DrawCircle, DrawArrow, DrawFree, EmbedText, DrawMask, SaveAs, Undo, Cancel, Confirm})
    EXPECT_GT(InkOf(bar.toolButton(t)), 12) << t;
  TextSelectWidget* text = bar.textSelectWidget();
  // Bold is measured in its unchecked look, whatever the starting font set. The low limits only
  // prove that a glyph is there, not its shape.
  text->boldButton()->setChecked(false);
  for (QWidget* button : {text->boldButton(), text->italicButton(), text->underlineButton()})
    EXPECT_GT(InkOf(button), 8);
}

}  // namespace
}  // namespace client_zell
