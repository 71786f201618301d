/*
 * Draws a picture scaled to cover its widget, or a short wording where there is no picture to
 * draw. The setters store state and ask for a repaint; the picture itself is fetched from
 * AvatarPictures inside paintPicture, whose result tells the caller whether anything was drawn.
 * ZVAvatar relies on that result to choose between picture and wording, so a cleared path is
 * enough to bring the wording back. Its media id decides which loader answers still count.
 */
#include "vonmir_ui/ui/avatar.h"

#include <string>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>

#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/ui/avatar_pictures.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

constexpr qreal kCornerRadius = 4.0;
const QColor kFallbackColor(50, 150, 250);
constexpr int kWordingPixelSize = 12;
constexpr char kAvatarMode[] = "thumb";

QPainterPath RoundedRect(const QWidget* widget) {
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, widget->width(), widget->height()), kCornerRadius, kCornerRadius);
  return path;
}

void SetRenderHints(QPainter* painter) {
  painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

}  // namespace

// Walks back from the end one boundary per character. For "Anna" and 2 the start goes 4, 3, 2 and
// "na" is returned; for "A" the second step finds no boundary and the whole text comes back. A
// count of 0 gives an empty text.
QString LastCharacters(const QString& text, int count) {
  // Counted as the reader sees characters: one outside the basic plane (two UTF-16 units) or one made of several
  // code points (an emoji and its modifier) is never cut in two.
  QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
  boundaries.toEnd();
  int start = text.size();
  for (int i = 0; i < count; ++i) {
    const int previous = boundaries.toPreviousBoundary();
    if (previous < 0)
      return text;
    start = previous;
  }
  return text.mid(start);
}

QString AvatarWording(const QString& text) {
  QString wording = text;
  // "Tom Lee.." becomes "Tom Lee" and then "ee". A name made of full stops alone ends up empty.
  while (wording.endsWith(QLatin1Char('.')))
    wording.chop(1);
  return LastCharacters(wording, 2);
}

ZVImage::ZVImage(QWidget* parent) : QWidget(parent) {}

void ZVImage::setImage(const QString& path) {
  image_path_ = path;
  update();
}

void ZVImage::setZoom(int zoom) {
  // The bounds keep the arithmetic in paintPicture meaningful: at 100 the source part would have
  // no width left, and below -100 the target would get a negative one.
  if (zoom < -100 || zoom > 99)
    return;
  zoom_ = zoom;
  update();
}

void ZVImage::setRotate(int degrees) {
  // Whole turns are added or taken off: -90 becomes 270 and 725 becomes 5.
  while (degrees < 0)
    degrees += 360;
  while (degrees > 360)
    degrees -= 360;
  rotate_ = degrees;
  update();
}

void ZVImage::setOffset(const QPoint& offset) {
  offset_ = offset;
  update();
}

// Compares w/iw with h/ih by cross-multiplying, which avoids rounding. The larger scale wins, so
// the other dimension overflows evenly on both sides: an 80x160 picture in a 40x40 widget gives
// (0, -20, 40, 80). An empty picture gets the whole widget, which also avoids dividing by zero.
QRect ZVImage::TargetRect(const QSize& widget, const QSize& image) {
  const int w = widget.width();
  const int h = widget.height();
  const int iw = image.width();
  const int ih = image.height();
  if (iw <= 0 || ih <= 0)
    return QRect(0, 0, w, h);
  if (w * ih > h * iw) {
    const int th = w * ih / iw;
    return QRect(0, (h - th) / 2, w, th);
  }
  if (w * ih < h * iw) {
    const int tw = h * iw / ih;
    return QRect((w - tw) / 2, 0, tw, h);
  }
  return QRect(0, 0, w, h);
}

void ZVImage::paintEvent(QPaintEvent*) {
  paintPicture();
}

bool ZVImage::paintPicture() {
  if (image_path_.isEmpty())
    return false;
  // Made once for the widget's size, off the UI thread, whatever the file claims.
  const AvatarPictures::Picture made =
      AvatarPictures::Instance().ForFile(image_path_, size(), devicePixelRatioF(), this);
  // Clearing the path stops later paints at the check above instead of asking for the same picture
  // again.
  if (made.state == AvatarPictures::State::kUnshown)
    setImage(QString());
  if (made.state != AvatarPictures::State::kReady)
    return false;
  const QImage& image = made.image;

  QPainter painter(this);
  SetRenderHints(&painter);
  // Despite its name, circle_ clips to a rectangle with rounded corners. The clip is set before
  // the transforms below, so it stays with the widget while the picture turns and moves.
  if (circle_)
    painter.setClipPath(RoundedRect(this));

  const int iw = image.width();
  const int ih = image.height();
  QRect target = TargetRect(size(), image.size());
  QRect source(0, 0, iw, ih);
  // A positive zoom draws a smaller centred part of the picture: 50 on a 200x200 picture takes
  // (50, 50, 100, 100), twice the size on screen. A negative zoom shrinks the target around its
  // centre instead: -50 turns a 40x40 target into 20x20 at (10, 10).
  if (zoom_ > 0) {
    source = QRect(iw * zoom_ / 200, ih * zoom_ / 200, iw - iw * zoom_ / 100, ih - ih * zoom_ / 100);
  } else if (zoom_ < 0) {
    const int n = -zoom_;
    const int tw = target.width();
    const int th = target.height();
    target = QRect(target.x() + tw * n / 200, target.y() + th * n / 200, tw - tw * n / 100, th - th * n / 100);
  }

  // Read from the last call up: the widget's centre moves to the origin, the picture turns there,
  // then it moves back with the offset added. The offset thus follows the widget's axes whatever
  // the rotation.
  painter.translate(width() / 2 + offset_.x(), height() / 2 + offset_.y());
  painter.rotate(rotate_);
  painter.translate(-(width() / 2), -(height() / 2));
  painter.drawImage(target, image, source);
  return true;
}

ZVAvatar::ZVAvatar(QWidget* parent) : ZVImage(parent) {}

void ZVAvatar::setImageWording(const QString& text) {
  wording_ = AvatarWording(text);
  update();
}

void ZVAvatar::setImageMediaId(const QString& media_id) {
  // Stored before the load starts, because both callbacks compare their own id with it.
  media_id_ = media_id;
  setImage(QString());
  if (media_id.isEmpty())
    return;

  // The path may come on a worker thread: it reaches the widget through the UI thread's queue, and a widget
  // destroyed by then gets nothing. An answer for an earlier media id (another person's face) is dropped.
  QPointer<ZVAvatar> self(this);
  ImageLoader::Instance().loadImage(
      media_id.toStdString(), kAvatarMode,
      [self, media_id](const std::string& path) {
        PostToUi(self, [media_id, file = QString::fromStdString(path)](ZVAvatar& avatar) {
          if (avatar.media_id_ == media_id)
            avatar.setImage(file);
        });
      },
      [self, media_id] {
        if (self && self->media_id_ == media_id)
          self->setImage(QString());
      });
}

void ZVAvatar::setBorder(bool border) {
  border_ = border;
  update();
}

void ZVAvatar::mousePressEvent(QMouseEvent*) {
  left_button_press_ = true;
}

void ZVAvatar::mouseReleaseEvent(QMouseEvent*) {
  if (!left_button_press_)
    return;
  // Cleared before the signal, so a slot that runs its own event loop finds the press already used
  // up.
  left_button_press_ = false;
  emit clicked();
}

void ZVAvatar::paintEvent(QPaintEvent*) {
  // When this returns false no painter has been opened on the widget, so the one below is the only
  // one active.
  if (paintPicture())
    return;
  QPainter painter(this);
  SetRenderHints(&painter);
  const QPainterPath path = RoundedRect(this);
  painter.setClipPath(path);
  painter.fillPath(path, kFallbackColor);
  painter.setPen(Qt::white);
  if (border_)
    painter.drawEllipse(rect());
  const QFont font = GetFontRegular(kWordingPixelSize);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  // Centres the wording by its measured width: 24 pixels in a 40 pixel widget start at 8.
  const int x = (width() - metrics.horizontalAdvance(wording_)) / 2;
  const int y = (height() - metrics.height()) / 2;
  painter.drawText(QRect(x, y, width() - x, height() - y), wording_);
  painter.setClipping(false);
}

}  // namespace client_zell
