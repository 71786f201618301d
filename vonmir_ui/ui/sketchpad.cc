#include "vonmir_ui/ui/sketchpad.h"

#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include "utility/picture_reader.h"

namespace client_zell {

namespace {

// One decode at a time: a viewer stepping through large photos keeps one of them in memory, not all.
QThreadPool* DecodePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(1);
    return made;
  }();
  return pool;
}

// Painting converts nothing when the picture is premultiplied (or opaque) 32-bit.
QImage PaintReady(QImage picture) {
  if (picture.isNull())
    return picture;
  picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return picture;
}

}  // namespace

InnerImage::InnerImage(QWidget* parent) : QWidget(parent), original_size_(-1, -1) {
  // Presses fall through to the canvas, which drags.
  setEnabled(false);
  movie_label_ = new QLabel(this);
  movie_label_->hide();
  movie_ = new QMovie(this);
  connect(movie_, &QMovie::resized, this, &InnerImage::onMovieResized);
}

QSize InnerImage::calculateSize(int width, int height, int zoom, int rotation) {
  const double factor = zoom > 0 ? std::pow(1.2, zoom) : std::pow(0.8, -zoom);
  const int scaled_width = static_cast<int>(width * factor);
  const int scaled_height = static_cast<int>(height * factor);
  if (rotation % 180 != 0)
    return QSize(scaled_height, scaled_width);
  return QSize(scaled_width, scaled_height);
}

void InnerImage::setImage(const QString& path) {
  movie_label_->setMovie(nullptr);
  movie_label_->move(0, 0);
  image_path_ = path;
  picture_ = QImage();
  decodes_.Drop();
  // By content: pictures arrive under any name. A GIF past the budget does not play: its decoder would take the
  // whole of what it claims for every frame.
  is_gif_ = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).preferredSuffix() == "gif" &&
            utility::DecodedPictureSize(path).isValid();
  if (is_gif_) {
    movie_->stop();
    movie_->setFileName(path);
    movie_->setFormat("gif");
    movie_label_->setMovie(movie_);
    movie_label_->show();
    movie_label_->setScaledContents(true);
    movie_->start();
    original_size_ = movie_->frameRect().size();
    movie_label_->setFixedSize(original_size_);
  } else {
    movie_label_->hide();
    movie_->stop();
    // The size is known from the header before the picture is.
    const QSize decoded = utility::DecodedPictureSize(path);
    original_size_ = decoded.isValid() ? decoded : QSize(0, 0);
    if (int64_t{decoded.width()} * decoded.height() > kPromptDecodePixels) {
      decodeLater(path);
    } else if (decoded.isValid()) {
      picture_ = PaintReady(utility::ReadPicture(path));
      original_size_ = picture_.size();
    }
  }
  updateImage();
  qDebug() << "set image size: " << original_size_ << " path: " << path << " zoom " << zoom_ << " wsize " << size();
}

void InnerImage::decodeLater(const QString& path) {
  LatestRequest::Ticket ticket = decodes_.Next();
  QPointer<InnerImage> self(this);
  DecodePool()->start([path, ticket, self] {
    // A picture the viewer has already left is not decoded at all.
    if (!ticket.IsLatest())
      return;
    QImage picture = PaintReady(utility::ReadPicture(path));
    PostToUi(self, ticket,
             [picture = std::move(picture)](InnerImage& image) mutable { image.pictureDecoded(std::move(picture)); });
  });
}

void InnerImage::pictureDecoded(QImage picture) {
  picture_ = std::move(picture);
  // Empty when the data did not hold what the header promised.
  original_size_ = picture_.size();
  updateImage();
}

void InnerImage::updateImage() {
  if (original_size_.isEmpty() && !is_gif_) {
    setFixedSize(0, 0);
  } else {
    setFixedSize(calculateSize(original_size_.width(), original_size_.height(), zoom_, rotate_));
    if (is_gif_) {
      movie_label_->setGeometry(0, 0, width(), height());
      movie_->start();
    }
  }
  emit sizeChanged();
  update();
}

void InnerImage::setZoom(int zoom) {
  zoom_ = zoom;
  updateImage();
}

void InnerImage::setRotate(int rotate) {
  if (is_gif_)
    return;
  rotate_ = rotate;
  updateImage();
}

void InnerImage::reset() {
  movie_->setFileName(QString());
  image_path_.clear();
  zoom_ = 0;
  rotate_ = 0;
  original_size_ = QSize(0, 0);
  picture_ = QImage();
  decodes_.Drop();
  setFixedSize(0, 0);
}

void InnerImage::onMovieResized(const QSize&) {
  if (!movie_label_->isVisible() || movie_->state() != QMovie::Running)
    return;
  original_size_ = movie_->currentImage().size();
  updateImage();
}

void InnerImage::paintEvent(QPaintEvent*) {
  if (is_gif_ || picture_.isNull())
    return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // Turned about the middle; the widget's sides are already swapped for a quarter turn.
  const QSize shown = calculateSize(original_size_.width(), original_size_.height(), zoom_, 0);
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(rotate_);
  painter.drawImage(QRectF(-shown.width() / 2.0, -shown.height() / 2.0, shown.width(), shown.height()), picture_);
}

Sketchpad::Sketchpad(QWidget* parent) : QScrollArea(parent) {
  setAlignment(Qt::AlignCenter);
  // Dragging the picture never drags the window.
  setAttribute(Qt::WA_NoMousePropagation);
  setCursor(Qt::ArrowCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet("background-color: rgb(229, 229, 234);");
  inner_image_ = new InnerImage(this);
  inner_image_->setFixedSize(0, 0);
  setWidget(inner_image_);
  setWidgetResizable(false);
  connect(inner_image_, &InnerImage::sizeChanged, this, &Sketchpad::centre);
  connect(this, &Sketchpad::mousePressed, this, [this] {
    vertical_v_ = verticalScrollBar()->value();
    horizontal_v_ = horizontalScrollBar()->value();
  });
  connect(this, &Sketchpad::MouseMoved, this, [this](int dx, int dy) {
    verticalScrollBar()->setValue(vertical_v_ - dy);
    horizontalScrollBar()->setValue(horizontal_v_ - dx);
  });
  adjustSize();
}

void Sketchpad::setImage(const QString& path) {
  setRotate(0);
  setZoom(0);
  inner_image_->setImage(path);
}

void Sketchpad::setZoom(int step) {
  if (step < kMinZoom || step > kMaxZoom)
    return;
  inner_image_->setZoom(step);
}

void Sketchpad::setRotate(int degrees) {
  while (degrees < 0)
    degrees += 360;
  while (degrees > 360)
    degrees -= 360;
  inner_image_->setRotate(degrees);
}

void Sketchpad::showFit() {
  const QSize size = inner_image_->originalSize();
  // A still picture that did not decode has nothing to fit.
  if (!inner_image_->isGif() && size.isEmpty())
    return;
  int step = inner_image_->zoom();
  while (step > kMinZoom) {
    const QSize shown = InnerImage::calculateSize(size.width(), size.height(), step, inner_image_->rotate());
    if (shown.width() <= width() && shown.height() <= height())
      break;
    --step;
  }
  if (step != inner_image_->zoom()) {
    setZoom(step);
    update();
  }
}

void Sketchpad::reset() {
  inner_image_->reset();
  pressed_ = false;
  vertical_v_ = 0;
  horizontal_v_ = 0;
}

void Sketchpad::centre() {
  if (inner_image_->height() > height())
    verticalScrollBar()->setValue((verticalScrollBar()->minimum() + verticalScrollBar()->maximum()) / 2);
  if (inner_image_->width() > width())
    horizontalScrollBar()->setValue((horizontalScrollBar()->minimum() + horizontalScrollBar()->maximum()) / 2);
}

void Sketchpad::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  press_pos_ = event->localPos().toPoint();
  emit mousePressed();
}

void Sketchpad::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = false;
}

void Sketchpad::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_)
    return;
  const QPoint pos = event->localPos().toPoint();
  emit MouseMoved(pos.x() - press_pos_.x(), pos.y() - press_pos_.y());
}

void Sketchpad::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  qDebug() << "####### " << size() << inner_image_->size();
}

}  // namespace client_zell
