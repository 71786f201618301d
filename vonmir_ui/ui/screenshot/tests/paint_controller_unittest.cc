/*
 * Drives the drawing side of the screenshot editor without a visible window and judges it by the
 * pixels that come out. Most tests feed a PaintController a background, a pen and a stroke of
 * press, moves and release, then read back generateImage, the layer count and the undo and redo
 * state. Two tests call a paint tool directly to see the dirty rectangles it returns; the tool
 * still takes its pen from the controller it was given. The last test paints the lock frame
 * through a static function and needs no controller. Probe points are chosen so that a wrong
 * shape, a leftover layer or a stale blur changes the colour found there.
 */
#include "vonmir_ui/ui/screenshot/paint_controller.h"

#include <cstdlib>

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::CountPixels;

// The format counts: QImage equality compares formats too, and one test compares such an image
// directly with the result of generateImage.
QImage Filled(int w, int h, const QColor& color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Black and white columns one pixel wide: any blur turns them grey.
QImage Stripes(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixelColor(x, y, x % 2 ? Qt::black : Qt::white);
  return image;
}

// Limits instead of an exact colour let slightly blended stroke pixels pass. White still fails, as
// its green and blue are 255.
bool Reddish(const QColor& c) {
  return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

bool Bluish(const QColor& c) {
  return c.blue() > 150 && c.red() < 120 && c.green() < 120;
}

class PaintControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_.setBackgroundImage(Filled(200, 120, Qt::white));
    ctl_.setPen(QPen(Qt::red, 2));
  }

  // Sends the moves a real drag would: from (20, 10) to (60, 50) the tool sees a move to (40, 30),
  // a move to (60, 50) and then the release at the same point.
  void Stroke(ToolType type, QPoint from, QPoint to) {
    ctl_.setToolType(type);
    ctl_.setBeginPoint(from);
    ctl_.appendMovePoint((from + to) / 2);
    ctl_.appendMovePoint(to);
    ctl_.setEndPoint(to);
  }
  // One annotation per index, each a dot at its own place.
  void Dots(int count) {
    ctl_.setPen(QPen(Qt::red, 3));
    for (int i = 0; i < count; ++i)
      Stroke(DrawFree, DotAt(i), DotAt(i));
  }
  // Twenty dots to a row, 8 pixels apart, so dots of a 3 pixel pen do not touch. Index 19 lies at
  // (157, 10), index 20 at (5, 50). From index 60 on, y would be 130 and outside the 120 pixel
  // high background.
  static QPoint DotAt(int i) { return QPoint(5 + 8 * (i % 20), 10 + 40 * (i / 20)); }
  // Looks at the composed picture and not at the layers, so it also finds a dot that no longer has
  // a layer of its own.
  bool HasDot(int i) { return Reddish(ctl_.generateImage().pixelColor(DotAt(i))); }

  // The order of these members matters: a QWidget needs the application to exist first, and the
  // controller takes the address of board_.
  QApplication* app_ = App();
  QWidget board_;
  PaintController ctl_{&board_};
};

TEST_F(PaintControllerTest, RectangleDraggedEitherWayDrawsTheSameOutline) {
  // All three corner pairs describe the same rectangle, x 20 to 60 and y 10 to 50. The probes
  // below hit the middle of each side, and (40, 30) shows that the inside is not filled.
  struct Case {
    QPoint from, to;
  } cases[] = {{{20, 10}, {60, 50}}, {{60, 50}, {20, 10}}, {{60, 10}, {20, 50}}};
  QImage first;
  for (const Case& c : cases) {
    ctl_.setBackgroundImage(Filled(200, 120, Qt::white));
    Stroke(DrawRect, c.from, c.to);
    const QImage image = ctl_.generateImage();
    EXPECT_TRUE(Reddish(image.pixelColor(20, 30)));
    EXPECT_TRUE(Reddish(image.pixelColor(60, 30)));
    EXPECT_TRUE(Reddish(image.pixelColor(40, 10)));
    EXPECT_TRUE(Reddish(image.pixelColor(40, 50)));
    EXPECT_EQ(QColor(Qt::white), image.pixelColor(40, 30));
    if (first.isNull())
      first = image;
    else
      EXPECT_EQ(first, image) << "from " << c.from.x() << "," << c.from.y();
  }
}

TEST_F(PaintControllerTest, DirtyRectangleIsNormalisedGrownAndUnitedWithTheLastOne) {
  RectPaintTool tool;
  tool.SetPaintController(&ctl_);
  tool.setSize(QSize(200, 120));
  // Set after the tool was given its controller. The growth of 5 below shows that the tool uses
  // this pen; the fixture's pen of 2 would give 3.
  ctl_.setPen(QPen(Qt::red, 6));
  // Each step grows its shape by 6 / 2 + 2 = 5 and unites it with the previous step's.
  struct Step {
    int kind;  // 0 press, 1 move, 2 release
    QPoint at;
    QRect dirty;
  } steps[] = {
      {0, {60, 50}, QRect(QPoint(55, 45), QPoint(65, 55))},
      {1, {20, 10}, QRect(QPoint(15, 5), QPoint(65, 55))},
      {1, {30, 20}, QRect(QPoint(15, 5), QPoint(65, 55))},
      {2, {60, 50}, QRect(QPoint(25, 15), QPoint(65, 55))},
  };
  // The second move shrinks the shape to (30, 20)-(60, 50), yet its dirty area still starts at
  // (15, 5), so that the larger outline before it gets repainted. The release unites only with
  // that move's own grown shape, which starts at (25, 15), and not with the united area returned
  // for it; otherwise it would start at (15, 5) again.
  for (const Step& s : steps) {
    const QRect dirty = s.kind == 0   ? tool.setBeginPoint(s.at)
                        : s.kind == 1 ? tool.appendMovePoint(s.at)
                                      : tool.setEndPoint(s.at);
    EXPECT_EQ(s.dirty, dirty) << s.at.x() << "," << s.at.y();
  }
}

TEST_F(PaintControllerTest, ArrowKeepsATwoPixelShaftAndEightPixelHeadWhateverThePen) {
  ArrowPaintTool tool;
  tool.SetPaintController(&ctl_);
  tool.setSize(QSize(200, 120));
  ctl_.setPen(QPen(Qt::blue, 6));
  tool.setBeginPoint(QPoint(20, 60));
  // Grown by 7: (2 + 8) / 2 + 2, the arrow's own pen, not the chosen one.
  EXPECT_EQ(QRect(QPoint(13, 53), QPoint(107, 67)), tool.setEndPoint(QPoint(100, 60)));
  const QImage layer = tool.toPixmap();
  // Counts the pixels of one column that are more than half opaque and blue, which gives the
  // arrow's thickness at that x.
  auto blue_in_column = [&](int x) {
    int n = 0;
    for (int y = 40; y < 80; ++y)
      n += qAlpha(layer.pixel(x, y)) > 128 && Bluish(layer.pixelColor(x, y));
    return n;
  };
  // With the tip at x = 100, column 50 crosses the shaft, 93 the head, 99 the narrow end of the
  // tip, and 103 lies beyond it.
  EXPECT_EQ(2, blue_in_column(50));
  EXPECT_GE(blue_in_column(93), 4);
  EXPECT_LE(blue_in_column(93), 8);
  EXPECT_EQ(0, blue_in_column(103));
  EXPECT_LE(blue_in_column(99), 2);
}

TEST_F(PaintControllerTest, EachStrokeAddsOneLayerHoldingOnlyItsLastShape) {
  Stroke(DrawCircle, QPoint(10, 10), QPoint(90, 90));
  EXPECT_EQ(1, ctl_.layerCount());
  ctl_.setToolType(DrawRect);
  ctl_.setBeginPoint(QPoint(100, 10));
  ctl_.appendMovePoint(QPoint(190, 110));
  // This move would put the right side at x = 190 and the next one brings it back to 140. The
  // probes at (190, 80) and (140, 30) tell the two shapes apart.
  ctl_.appendMovePoint(QPoint(140, 50));
  ctl_.setEndPoint(QPoint(140, 50));
  EXPECT_EQ(2, ctl_.layerCount());
  // The larger shape of the middle move is gone.
  EXPECT_EQ(QColor(Qt::white), ctl_.generateImage().pixelColor(190, 80));
  EXPECT_TRUE(Reddish(ctl_.generateImage().pixelColor(140, 30)));
}

TEST_F(PaintControllerTest, AFreeHandClickLeavesOneRoundDot) {
  ctl_.setPen(QPen(Qt::red, 10));
  ctl_.setToolType(DrawFree);
  // Press and release without any move, so the dot must come from the end points alone. With a pen
  // of 10 the radius is 5: (53, 50) is 3 from the centre and inside, (54, 54) is about 5.7 away
  // and outside.
  ctl_.setBeginPoint(QPoint(50, 50));
  ctl_.setEndPoint(QPoint(50, 50));
  EXPECT_EQ(1, ctl_.layerCount());
  const QImage image = ctl_.generateImage();
  EXPECT_TRUE(Reddish(image.pixelColor(50, 50)));
  EXPECT_TRUE(Reddish(image.pixelColor(53, 50)));
  // A square cap would fill the corner too.
  EXPECT_EQ(QColor(Qt::white), image.pixelColor(54, 54));
}

// The counts show that at most 20 layers are kept. After 23 dots and one undo there are 19 layers,
// yet dots 0 to 21 must all show, so the three oldest live on in the picture without a layer of
// their own.
TEST_F(PaintControllerTest, UndoRemovesExactlyOneAnnotationAtTwentyAndPastIt) {
  struct Case {
    int annotations;
    int layers_after_one_undo;
  } cases[] = {{20, 19}, {21, 19}, {23, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annotations);
    ctl_.setBackgroundImage(Filled(200, 120, Qt::white));
    ctl_.reset();
    // reset() drops the picture as well, so the background has to be given again before drawing.
    ctl_.setBackgroundImage(Filled(200, 120, Qt::white));
    Dots(c.annotations);
    ctl_.undo();
    EXPECT_EQ(c.layers_after_one_undo, ctl_.layerCount());
    EXPECT_FALSE(HasDot(c.annotations - 1));
    for (int i = 0; i < c.annotations - 1; ++i)
      EXPECT_TRUE(HasDot(i)) << i;
    // A second undo must again take exactly one dot, the one before, and leave its neighbour.
    ctl_.undo();
    EXPECT_FALSE(HasDot(c.annotations - 2));
    EXPECT_TRUE(HasDot(c.annotations - 3));
  }
}

TEST_F(PaintControllerTest, ANewAnnotationEndsRedo) {
  Dots(3);
  ctl_.undo();
  EXPECT_TRUE(ctl_.canRedo());
  ctl_.redo();
  EXPECT_TRUE(HasDot(2));
  EXPECT_FALSE(ctl_.canRedo());
  ctl_.undo();
  // The rectangle stays clear of dot 2 at (21, 10), so the last check sees only whether redo
  // brought the dot back.
  Stroke(DrawRect, QPoint(100, 60), QPoint(150, 100));
  EXPECT_FALSE(ctl_.canRedo());
  ctl_.redo();
  EXPECT_FALSE(HasDot(2));
}

TEST_F(PaintControllerTest, UndoWithNothingLeftOnlyRebuildsFromTheCapture) {
  ctl_.undo();
  EXPECT_EQ(Filled(200, 120, Qt::white), ctl_.generateImage());
  EXPECT_FALSE(ctl_.canUndo());
}

TEST_F(PaintControllerTest, TextIsEmbeddedAtItsPointAsOneLayer) {
  ctl_.embedText(QPoint(30, 20), Filled(10, 5, Qt::red));
  EXPECT_EQ(1, ctl_.layerCount());
  const QImage image = ctl_.generateImage();
  // 10 x 5 pixels of pure red: the text image is neither scaled nor blended. It covers x 30 to 39
  // and y 20 to 24, which the single probes confirm at its corners.
  EXPECT_EQ(50, CountPixels(image, image.rect(), Qt::red));
  EXPECT_EQ(QColor(Qt::red), image.pixelColor(30, 20));
  EXPECT_EQ(QColor(Qt::red), image.pixelColor(39, 24));
  EXPECT_EQ(QColor(Qt::white), image.pixelColor(29, 20));
}

// The largest step in grey between neighbours in a strip of a row: 255 over sharp stripes.
int LargestStep(const QImage& image, int y, int x0, int x1) {
  int step = 0;
  // x1 is included, as each step reads the pixel to the right: 0 to 19 compares 19 pairs, and 180
  // to 199 ends at the last column of the picture.
  for (int x = x0; x < x1; ++x)
    step = std::max(step, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))));
  return step;
}

TEST_F(PaintControllerTest, BlurHidesWhatIsUnderTheStrokeUpToTheBorder) {
  ctl_.setBackgroundImage(Stripes(200, 120));
  ctl_.setPen(QPen(Qt::red, 20));
  Stroke(DrawMask, QPoint(0, 60), QPoint(199, 60));
  const QImage image = ctl_.generateImage();
  // The 20 pixel pen covers about y 50 to 70, so these rows lie near both edges and in the middle
  // of the stroke. The first and last strips reach the left and right borders. Rows 20 and 80,
  // checked afterwards, must stay sharp.
  for (int y : {52, 60, 68}) {
    for (int x0 : {0, 90, 180})
      EXPECT_LT(LargestStep(image, y, x0, x0 + 19), 12) << "at " << x0 << "," << y;
  }
  EXPECT_EQ(255, LargestStep(image, 20, 0, 19));
  EXPECT_EQ(255, LargestStep(image, 80, 180, 199));
  // The blurred texture must be opaque right up to the borders: with any transparency there, the
  // sharp stripes below would show through the stroke.
  const QImage texture = ctl_.getMaskBrush().textureImage();
  ASSERT_EQ(QSize(200, 120), texture.size());
  for (QPoint edge : {QPoint(0, 0), QPoint(199, 60), QPoint(100, 119), QPoint(0, 119)})
    EXPECT_EQ(255, qAlpha(texture.pixel(edge)));
}

TEST_F(PaintControllerTest, ResetLeavesNoPicture) {
  Dots(2);
  ctl_.setToolType(DrawMask);
  ctl_.reset();
  EXPECT_TRUE(ctl_.generateImage().isNull());
  EXPECT_FALSE(ctl_.canUndo());
  EXPECT_EQ(DrawRect, ctl_.toolType());
}

// The next capture of the same overlay: its blur is made anew, of the new picture.
TEST_F(PaintControllerTest, AfterAResetTheNextCaptureBlursItsOwnPicture) {
  // Choosing the tool here happens over the fixture's white picture. A texture that outlived
  // reset() would be white, or of the wrong content, and fail the Bluish check.
  ctl_.setToolType(DrawMask);
  ctl_.reset();
  ctl_.setBackgroundImage(Filled(200, 120, Qt::blue));
  ctl_.setToolType(DrawMask);
  const QImage texture = ctl_.getMaskBrush().textureImage();
  ASSERT_EQ(QSize(200, 120), texture.size());
  EXPECT_TRUE(Bluish(texture.pixelColor(100, 60)));
}

TEST_F(PaintControllerTest, CommandsNeverBecomeTheTool) {
  // DrawArrow differs from DrawRect, the tool reset() returns to, so a command that fell back to
  // the default would be noticed too.
  ctl_.setToolType(DrawArrow);
  for (ToolType t : {MaxEditType, SaveAs, Undo, Cancel, Confirm})
    ctl_.setToolType(t);
  EXPECT_EQ(DrawArrow, ctl_.toolType());
}

TEST(FramePainters, LockRectShadesTheSurroundAndFramesTheRegionWithHandles) {
  App();
  QImage image = Filled(100, 80, Qt::white);
  {
    // The block ends the painter before the image is read.
    QPainter painter(&image);
    PaintController::DrawLockRect(&painter, QRect(QPoint(20, 20), QPoint(59, 49)), image.rect());
  }
  const QColor shade(165, 165, 165);
  const QColor blue(51, 153, 255);
  for (QPoint p : {QPoint(5, 5), QPoint(10, 30), QPoint(70, 30), QPoint(50, 70), QPoint(99, 79)})
    EXPECT_EQ(shade, image.pixelColor(p)) << p.x() << "," << p.y();
  EXPECT_EQ(QColor(Qt::white), image.pixelColor(40, 35));
  // The inner frame runs at 21..58 x 21..48; handles 3 x 3.
  EXPECT_EQ(blue, image.pixelColor(21, 30));
  EXPECT_EQ(blue, image.pixelColor(58, 30));
  EXPECT_EQ(blue, image.pixelColor(30, 48));
  // Each handle is counted in full, 9 pixels. The first is centred on the frame's corner (21, 21);
  // the last covers 58 to 60 by 48 to 50 and so is centred on the region's own corner (59, 49).
  EXPECT_EQ(9, CountPixels(image, QRect(20, 20, 3, 3), blue));
  EXPECT_EQ(9, CountPixels(image, QRect(58, 48, 3, 3), blue));
  // 21 + 38 / 2 = 40, so the handle in the middle of the top side covers x 39 to 41.
  const int cx = 21 + (58 - 21 + 1) / 2;
  EXPECT_EQ(9, CountPixels(image, QRect(cx - 1, 20, 3, 3), blue));

  QImage none = Filled(10, 10, Qt::white);
  {
    QPainter painter(&none);
    // These corners give a QRect of width and height 0, which means no region: all 100 pixels are
    // shaded, with neither frame nor handles.
    PaintController::DrawLockRect(&painter, QRect(QPoint(0, 0), QPoint(-1, -1)), none.rect());
  }
  EXPECT_EQ(100, CountPixels(none, none.rect(), shade));
}

}  // namespace
}  // namespace client_zell
