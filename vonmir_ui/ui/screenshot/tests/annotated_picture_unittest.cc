// The annotated picture that Confirm copies and Save As writes, against the editor as it was when every tool
// drew into a layer of the capture's size and the history kept those whole layers: the same drawing gives the
// same pixels. And what the editor holds on a capture of two 4K screens.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QVector2D>
#include <QWidget>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/screenshot/paint_controller.h"

// Qt's own blur, exported by the widgets library but declared in no public header. It has to stay
// at global scope with these very parameters, or the link fails.
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);

namespace client_zell {
namespace {

using ui_testing::App;

// The blur texture made the first way: the capture grown by its edges at full size, blurred through Qt's
// halving blur, cut back.
QImage FullSizeBlurredTexture(const QImage& capture) {
  // Twice the radius of 50 given to the blur below, so that near an edge the blur takes in
  // repeated edge pixels and not the transparent outside.
  const int pad = 100;
  const QImage img = capture.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width();
  const int h = img.height();
  QImage padded(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32);
  {
    QPainter p(&padded);
    // `padded` starts with undefined pixels. Source replaces them, where the default blending
    // would mix them into a translucent capture.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(pad, pad, w, h), img);
    // The first column, one pixel wide, is stretched over the left border. The other edges follow
    // in the same way, and the corner pixels fill the corners.
    p.drawImage(QRect(0, pad, pad, h), img, QRect(0, 0, 1, h));
    p.drawImage(QRect(pad + w, pad, pad, h), img, QRect(w - 1, 0, 1, h));
    p.drawImage(QRect(pad, 0, w, pad), img, QRect(0, 0, w, 1));
    p.drawImage(QRect(pad, pad + h, w, pad), img, QRect(0, h - 1, w, 1));
    p.fillRect(QRect(0, 0, pad, pad), img.pixelColor(0, 0));
    p.fillRect(QRect(pad + w, 0, pad, pad), img.pixelColor(w - 1, 0));
    p.fillRect(QRect(0, pad + h, pad, pad), img.pixelColor(0, h - 1));
    p.fillRect(QRect(pad + w, pad + h, pad, pad), img.pixelColor(w - 1, h - 1));
  }
  QImage blurred(padded.size(), QImage::Format_ARGB32_Premultiplied);
  blurred.fill(Qt::transparent);
  {
    QPainter p(&blurred);
    qt_blurImage(&p, padded, 50, false, false, 0);
  }
  QImage texture = blurred.copy(pad, pad, w, h).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < texture.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(texture.scanLine(y));
    // Only the alpha changes, to full: 0x80102030 becomes 0xff102030.
    for (int x = 0; x < texture.width(); ++x)
      line[x] |= 0xff000000u;
  }
  return texture;
}

QRect Grown(const QRect& r, int by) {
  return r.adjusted(-by, -by, by, by);
}

// The editor the first way: a layer of the capture's size per tool and per annotation, the picture composed
// stroke by stroke on a copy taken at each press, and rebuilt from the whole layers on undo and redo.
class FullLayerEditor {
 public:
  // texture_ is made from background_, which works only while background_ is declared before it
  // among the members.
  explicit FullLayerEditor(const QImage& capture)
      : background_(capture.convertToFormat(QImage::Format_ARGB32)), texture_(FullSizeBlurredTexture(background_)) {
    picture_ = cache_ = background_;
    for (QImage& layer : layers_) {
      layer = QImage(background_.size(), QImage::Format_ARGB32);
      layer.fill(0);
    }
  }

  void setPen(const QPen& pen) { pen_ = pen; }
  void setToolType(ToolType tool) { tool_ = tool; }

  // cache_ takes the picture as it was before the stroke. Free-hand and blur layers are cleared
  // here at the press because they gather segments; the shape tools clear theirs at every step in
  // stroke().
  void setBeginPoint(QPoint p) {
    cache_ = picture_;
    press_ = last_ = p;
    if (tool_ == DrawFree || tool_ == DrawMask)
      layer().fill(0);
    drawLayer(stroke(p));
  }
  void appendMovePoint(QPoint p) {
    const QRect dirty = stroke(p);
    // Going back to cache_ first removes the shape of the previous move, so a rectangle dragged
    // smaller leaves no larger outline behind.
    picture_ = cache_;
    drawLayer(dirty);
  }
  void setEndPoint(QPoint p) {
    const QRect dirty = stroke(p);
    picture_ = cache_;
    drawLayer(dirty);
    add(layer().copy());
    cache_ = picture_;
  }
  void embedText(QPoint at, const QImage& text) {
    QImage layer(background_.size(), QImage::Format_ARGB32);
    layer.fill(0);
    const QRect rect(at, text.size());
    {
      QPainter painter(&layer);
      painter.drawImage(rect, text);
    }
    add(layer);
    {
      QPainter painter(&picture_);
      painter.drawImage(rect, layer, rect);
    }
    cache_ = picture_;
  }
  void undo() {
    if (!history_.empty()) {
      undone_.push_back(history_.back());
      history_.pop_back();
    }
    rebuild();
  }
  void redo() {
    if (!undone_.empty()) {
      history_.push_back(undone_.back());
      undone_.pop_back();
    }
    rebuild();
  }
  const QImage& generateImage() const { return picture_; }

 private:
  QImage& layer() { return layers_[tool_]; }

  void add(const QImage& layer) {
    undone_.clear();
    history_.push_back(layer);
    // The 21st layer folds the two oldest into one: the front is taken out, the next is drawn over
    // it, and the result takes the front's place, which leaves 20. The older one must be
    // underneath, and from then on the two can only be undone together.
    if (history_.size() > 20) {
      QImage merged = history_.front();
      history_.erase(history_.begin());
      {
        QPainter painter(&merged);
        painter.drawImage(0, 0, history_.front());
      }
      history_.front() = merged;
    }
  }
  // Layers go oldest first over the bare capture, so later annotations cover earlier ones.
  void rebuild() {
    picture_ = background_;
    QPainter painter(&picture_);
    for (const QImage& layer : history_)
      painter.drawImage(0, 0, layer);
    painter.end();
    cache_ = picture_;
  }
  void drawLayer(const QRect& dirty) {
    QPainter painter(&picture_);
    painter.drawImage(dirty, layer(), dirty);
  }
  // A pen 4 wide grows the shape by 4 / 2 + 2 = 4 pixels on each side. The result includes the
  // tool's previous rectangle, but only the new one is remembered.
  QRect dirtyRect(const QRect& shape, int pen_width) {
    const QRect grown = Grown(shape, pen_width / 2 + 2);
    const QRect result = grown.united(last_rect_[tool_]);
    last_rect_[tool_] = grown;
    return result;
  }
  // Draws one step into the current tool's layer and returns the rectangle to bring onto the
  // picture. Free-hand and blur add the segment from last_ to `p`; the other tools clear the layer
  // and draw the whole shape from press_ to `p`.
  QRect stroke(QPoint p) {
    if (tool_ == DrawFree || tool_ == DrawMask) {
      QPen pen = pen_;
      pen.setCapStyle(Qt::RoundCap);
      // The texture takes the place of the pen's colour. It and the layer both start at (0, 0), so
      // each painted pixel gets the blur of its own place.
      if (tool_ == DrawMask)
        pen.setBrush(QBrush(texture_));
      {
        QPainter painter(&layer());
        painter.setPen(pen);
        // A press without movement is a line of no length; with the round cap, drawPoint() leaves
        // a dot as wide as the pen.
        if (last_ == p)
          painter.drawPoint(p);
        else
          painter.drawLine(last_, p);
      }
      // This rectangle only grows, because every move starts again from cache_ and must bring back
      // all earlier segments of the stroke.
      last_rect_[tool_] |= Grown(QRect(last_, p).normalized(), pen.width() / 2 + 2);
      last_ = p;
      return last_rect_[tool_];
    }
    layer().fill(0);
    const QRect shape = QRect(press_, p).normalized();
    QPainter painter(&layer());
    if (tool_ == DrawRect) {
      painter.setPen(pen_);
      // Four separate lines, so the corners are shaped by the pen's caps and not by its join, as
      // they would be with drawRect().
      painter.drawLine(press_.x(), press_.y(), p.x(), press_.y());
      painter.drawLine(p.x(), press_.y(), p.x(), p.y());
      painter.drawLine(p.x(), p.y(), press_.x(), p.y());
      painter.drawLine(press_.x(), p.y(), press_.x(), press_.y());
      return dirtyRect(shape, pen_.width());
    }
    if (tool_ == DrawCircle) {
      painter.setPen(pen_);
      painter.drawEllipse(shape);
      return dirtyRect(shape, pen_.width());
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(pen_.color(), 2));
    const qreal h = 8;
    const QVector2D tip(p);
    // `d` points from the tip back to the press point, and `q` is at right angles to it. Pressed
    // at (100, 50) with the tip at (20, 50), `n` is (1, 0), the base is (28, 50) and the head's
    // corners are (28, 46) and (28, 54). At the press itself `d` is zero, normalized() gives a
    // null vector and the head shrinks to a point.
    const QVector2D d = QVector2D(press_) - tip;
    const QVector2D n = d.normalized();
    const QVector2D q = QVector2D(d.y(), -d.x()).normalized();
    const QVector2D base = tip + n * h;
    QPainterPath head;
    head.moveTo((base + q * (h / 2)).toPointF());
    head.lineTo((base - q * (h / 2)).toPointF());
    head.lineTo(tip.toPointF());
    head.closeSubpath();
    painter.fillPath(head, QBrush(pen_.color()));
    painter.drawLine(QPointF(press_), base.toPointF());
    // 2 + 8 makes 10, which dirtyRect() turns into a margin of 10 / 2 + 2 = 7 pixels, more than
    // the head's half width of 4.
    return dirtyRect(shape, static_cast<int>(painter.pen().widthF() + h));
  }

  QImage background_;
  QImage texture_;
  QImage picture_;
  QImage cache_;
  // Indexed by tool_, so a stroke must not be drawn while tool_ is a command such as Undo.
  QImage layers_[MaxEditType];
  QRect last_rect_[MaxEditType];
  std::vector<QImage> history_;
  std::vector<QImage> undone_;
  ToolType tool_ = DrawRect;
  QPen pen_;
  QPoint press_;
  QPoint last_;
};

// Stripes, a gradient and blocks of colour: edges everywhere for shapes, text and the blur to meet.
QImage Busy(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      // Columns 0 to 2 have red 250, columns 3 to 5 have x * 7 (21, 28, 35), and so on by turns.
      // Values depend on position alone, so every run compares the same picture.
      const bool stripe = (x / 3) % 2 == 0;
      image.setPixel(x, y, qRgb(stripe ? 250 : (x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    }
  }
  QPainter painter(&image);
  painter.fillRect(QRect(size.width() / 3, size.height() / 4, 40, 30), QColor(20, 200, 90));
  return image;
}

QImage TextPicture() {
  QImage text(90, 30, QImage::Format_ARGB32);
  text.fill(Qt::transparent);
  QPainter painter(&text);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(QColor(200, 30, 160));
  QFont font;
  font.setPixelSize(18);
  painter.setFont(font);
  painter.drawText(text.rect(), Qt::AlignLeft | Qt::AlignTop, "Ag note");
  return text;
}

// One step of a drawing, done alike on the editor and on the first way's.
struct Action {
  const char* name;
  std::function<void(PaintController&)> now;
  std::function<void(FullLayerEditor&)> then;
};

// The step is stored once for each editor, so a generic lambda passed here may use only methods
// that both classes offer under the same name.
template <typename Step>
Action Both(const char* name, Step step) {
  return {name, step, step};
}

// The first point is the press, the last the release and those between are moves, so two points
// make a stroke without a move. `points` must not be empty. Everything is captured by value
// because the action runs after this call has returned.
Action Stroke(const char* name, ToolType tool, QPen pen, std::vector<QPoint> points) {
  return Both(name, [=](auto& editor) {
    editor.setToolType(tool);
    editor.setPen(pen);
    editor.setBeginPoint(points.front());
    for (size_t i = 1; i + 1 < points.size(); ++i)
      editor.appendMovePoint(points[i]);
    editor.setEndPoint(points.back());
  });
}

// In the whole-layer history, six strokes and two texts make 8 layers; two undos and a redo leave
// 7, and the second rectangle makes 8 again and ends the redo, so the next redo finds nothing.
// Sixteen arrows would make 24, so folding happens four times and holds it at 20. Three undos and
// the last blur end at 18.
std::vector<Action> ADrawingSession() {
  QPen square_red(Qt::red, 2, Qt::SolidLine, Qt::SquareCap);
  std::vector<Action> actions = {
      Stroke("rectangle dragged up and left", DrawRect, square_red, {{250, 150}, {120, 40}, {200, 90}, {60, 30}}),
      Stroke("ellipse across the rectangle", DrawCircle, QPen(Qt::blue, 4),
             {{40, 20}, {100, 100}, {180, 120}, {150, 110}}),
      Stroke("arrow over both", DrawArrow, QPen(QColor(0, 160, 0), 6), {{20, 150}, {150, 60}, {230, 25}}),
      Stroke("free-hand line", DrawFree, QPen(QColor(250, 200, 0), 6),
             {{10, 10}, {40, 60}, {90, 20}, {150, 140}, {280, 160}}),
      Stroke("a free-hand dot", DrawFree, QPen(Qt::black, 10), {{200, 30}, {200, 30}}),
      Stroke("blur across stripes and shapes", DrawMask, QPen(Qt::red, 20), {{0, 80}, {60, 70}, {150, 95}, {299, 85}}),
      Both("text", [](auto& editor) { editor.embedText(QPoint(180, 100), TextPicture()); }),
      Both("text reaching past the edge", [](auto& editor) { editor.embedText(QPoint(250, 150), TextPicture()); }),
      Both("undo", [](auto& editor) { editor.undo(); }),
      Both("undo", [](auto& editor) { editor.undo(); }),
      Both("redo", [](auto& editor) { editor.redo(); }),
      Stroke("a second rectangle over the edge", DrawRect, QPen(Qt::magenta, 6), {{270, 5}, {310, 190}}),
      Both("redo after a new one", [](auto& editor) { editor.redo(); }),
  };
  // Enough annotations that the oldest fold together, overlapping the earlier ones.
  for (int i = 0; i < 16; ++i) {
    // The arrows run from (15, 40) to (55, 15) up to (270, 130) to (310, 105), so the last one
    // leaves even the widest capture.
    const QPoint at(15 + 17 * i, 40 + 6 * i);
    actions.push_back(
        Stroke("one of many arrows", DrawArrow, QPen(QColor(30 * i % 256, 90, 200), 2), {at, at + QPoint(40, -25)}));
  }
  for (int i = 0; i < 3; ++i)
    actions.push_back(
        {"undo after folding", [](PaintController& ctl) { ctl.undo(); }, [](FullLayerEditor& old) { old.undo(); }});
  actions.push_back(Stroke("blur after folding", DrawMask, QPen(Qt::red, 12), {{100, 0}, {120, 169}}));
  return actions;
}

TEST(AnnotatedPicture, TheSameDrawingGivesTheSamePixelsAsWithWholeLayers) {
  App();
  // Sides that are not a multiple of the kept squares', so the last row and column are cut short.
  for (QSize size : {QSize(300, 170), QSize(64, 64), QSize(129, 65)}) {
    // 300 x 170 ends in squares 44 wide and 42 high, 64 x 64 is exactly one square, and 129 x 65
    // leaves a last column and row of a single pixel.
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    QWidget board;
    PaintController ctl(&board);
    const QImage capture = Busy(size);
    ctl.setBackgroundImage(capture);
    FullLayerEditor old(capture);
    for (const Action& action : ADrawingSession()) {
      action.now(ctl);
      action.then(old);
      // Compared after every step, so the first action that differs is named and ends the test.
      // QImage's comparison also needs equal formats, not just equal pixels.
      ASSERT_EQ(old.generateImage(), ctl.generateImage()) << action.name;
    }
  }
}

TEST(AnnotatedPicture, AStrokeUnderWayShowsAsItDidWithWholeLayers) {
  App();
  QWidget board;
  PaintController ctl(&board);
  const QImage capture = Busy(QSize(200, 120));
  ctl.setBackgroundImage(capture);
  FullLayerEditor old(capture);
  const Action press = Both("press", [](auto& editor) {
    editor.setToolType(DrawRect);
    editor.setPen(QPen(Qt::red, 4));
    editor.setBeginPoint(QPoint(20, 20));
  });
  press.now(ctl);
  press.then(old);
  // There is no release, so the picture must include the unfinished stroke. The second point
  // shrinks the rectangle, which would show any remains of the first.
  for (QPoint p : {QPoint(150, 100), QPoint(60, 40), QPoint(90, 110)}) {
    ctl.appendMovePoint(p);
    old.appendMovePoint(p);
    EXPECT_EQ(old.generateImage(), ctl.generateImage()) << p.x() << "," << p.y();
  }
  // What the board paints over its own picture is the same as what it is given.
  QImage painted(capture.size(), QImage::Format_ARGB32);
  painted.fill(Qt::black);
  {
    QPainter painter(&painted);
    // The last rectangle runs from (20, 20) to (90, 110), so this area holds parts of its top and
    // right edges but not the left and bottom ones.
    ctl.paintContent(&painter, painted.rect(), QRect(30, 10, 120, 90));
  }
  EXPECT_EQ(old.generateImage().copy(30, 10, 120, 90), painted.copy(30, 10, 120, 90));
}

TEST(AnnotatedPicture, TheBlurTextureIsTheSameAsGrownAndBlurredAtFullSize) {
  App();
  QImage translucent = Busy(QSize(90, 60));
  for (int y = 10; y < 40; ++y) {
    for (int x = 20; x < 70; ++x)
      translucent.setPixel(x, y, qRgba(200, 40 + x, 10 + y, 60 + x));
  }
  // The last made in bands of rows, each blurred with rows of its neighbours.
  const QImage captures[] = {Busy(QSize(300, 170)), Busy(QSize(1, 1)), Busy(QSize(3, 2)),
                             Busy(QSize(257, 101)), translucent,       Busy(QSize(120, 1300))};
  for (const QImage& capture : captures) {
    SCOPED_TRACE(std::to_string(capture.width()) + "x" + std::to_string(capture.height()));
    QWidget board;
    PaintController ctl(&board);
    ctl.setBackgroundImage(capture);
    ctl.setToolType(DrawMask);
    // Without an area, getMaskBrush() waits for the whole texture, so no half-made one is
    // compared.
    EXPECT_EQ(FullSizeBlurredTexture(capture), ctl.getMaskBrush().textureImage());
  }
}

TEST(AnnotatedPicture, ABlurStrokeBegunAtOnceDrawsTheBlurOfTheWholePictureWhereItPaints) {
  App();
  const QImage capture = Busy(QSize(160, 1300));
  const QImage texture = FullSizeBlurredTexture(capture);
  QWidget board;
  PaintController ctl(&board);
  ctl.setBackgroundImage(capture);
  ctl.setPen(QPen(Qt::red, 20));
  // Near the bottom, in the last band of rows, as soon as the tool is chosen.
  ctl.setToolType(DrawMask);
  ctl.setBeginPoint(QPoint(10, 1250));
  ctl.appendMovePoint(QPoint(150, 1260));
  ctl.setEndPoint(QPoint(150, 1260));
  const QImage picture = ctl.generateImage();
  // Two points are the stroke's ends, (80, 1255) is its middle, and (80, 1248) is 7 pixels above
  // that, within the pen's half width of 10. Row 1200 is out of the pen's reach and must keep the
  // capture's pixel.
  for (const QPoint at : {QPoint(10, 1250), QPoint(80, 1255), QPoint(150, 1260), QPoint(80, 1248)})
    EXPECT_EQ(texture.pixel(at), picture.pixel(at)) << at.x() << "," << at.y();
  EXPECT_EQ(capture.pixel(80, 1200), picture.pixel(80, 1200));
}

// Resident memory of this process, in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The figure after the six characters of "VmRSS:" is in kB. stod() skips the blanks and stops
    // at the unit, so 65536 kB gives 64.
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// One screen's picture at two 4K screens is 63 MiB; the editor held one per tool and one per annotation.
class TwoScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = QImage(7680, 2160, QImage::Format_ARGB32);
    // Filling writes to all of the picture's memory, so it is already resident before a test takes
    // its first reading.
    capture_.fill(QColor(40, 90, 160));
  }

  // Declared before board_ because a QWidget can only be made once the application exists.
  QApplication* app_ = App();
  QWidget board_;
  QImage capture_;
};

TEST_F(TwoScreensTest, StartingAnEditTakesNoScreenSizedCopies) {
  const double before = ResidentMiB();
  PaintController ctl(&board_);
  ctl.setBackgroundImage(capture_);
  ctl.setToolType(DrawRect);
  // The limit is under half of one capture's 63 MiB, so even a single written copy would go past
  // it.
  EXPECT_LT(ResidentMiB() - before, 30);
}

TEST_F(TwoScreensTest, SmallRectanglesKeepOnlyWhatTheyCover) {
  PaintController ctl(&board_);
  ctl.setBackgroundImage(capture_);
  ctl.setToolType(DrawRect);
  ctl.setPen(QPen(Qt::red, 2));
  const double before = ResidentMiB();
  for (int i = 0; i < 21; ++i) {
    // The first twenty start at y = 200, from x = 100 to 6750, and the last at (100, 1000), so
    // none overlap.
    const QPoint from(100 + 350 * (i % 20), 200 + 800 * (i / 20));
    ctl.setBeginPoint(from);
    for (int m = 1; m <= 5; ++m)
      ctl.appendMovePoint(from + QPoint(20 * m, 16 * m));
    ctl.setEndPoint(from + QPoint(100, 80));
  }
  // Measured before generateImage(), which makes a picture of the capture's full size.
  EXPECT_LT(ResidentMiB() - before, 30);
  EXPECT_EQ(20, ctl.layerCount());
  ctl.undo();
  const QImage picture = ctl.generateImage();
  // Undo takes away the 21st rectangle only. (6750, 240) is on the left edge of the 20th and stays
  // red, while (100, 1040), on the left edge of the 21st, shows the capture again.
  EXPECT_EQ(QColor(Qt::red), picture.pixelColor(100 + 350 * 19, 240));
  EXPECT_EQ(QColor(40, 90, 160), picture.pixelColor(100, 1040));
}

}  // namespace
}  // namespace client_zell
