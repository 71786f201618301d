#include "vonmir_ui/ui/sketchpad.h"

#include <cmath>

#include <QDebug>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScrollBar>
#include <QTransform>

namespace client_zell {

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
  // By content: pictures arrive under any name.
  is_gif_ = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).preferredSuffix() == "gif";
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
    QPixmap pixmap(path);
    original_size_ = pixmap.isNull() ? QSize(0, 0) : pixmap.size();
  }
  updateImage();
  qDebug() << "set image size: " << original_size_ << " path: " << path << " zoom " << zoom_ << " wsize " << size();
}

void InnerImage::updateImage() {
  QPixmap pixmap(image_path_);
  if (pixmap.isNull() && !is_gif_) {
    setFixedSize(0, 0);
  } else {
    setFixedSize(calculateSize(original_size_.width(), original_size_.height(), zoom_, rotate_));
    if (is_gif_) {
      movie_label_->setGeometry(0, 0, width(), height());
      movie_->start();
    } else {
      pixmap_rotate_ = pixmap.transformed(QTransform().rotate(rotate_), Qt::FastTransformation);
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
  pixmap_rotate_ = QPixmap();
  setFixedSize(0, 0);
}

void InnerImage::onMovieResized(const QSize&) {
  if (!movie_label_->isVisible() || movie_->state() != QMovie::Running)
    return;
  original_size_ = movie_->currentImage().size();
  updateImage();
}

void InnerImage::paintEvent(QPaintEvent*) {
  if (is_gif_ || QPixmap(image_path_).isNull())
    return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect(), pixmap_rotate_);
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
  QSize size = inner_image_->originalSize();
  if (!inner_image_->isGif()) {
    QPixmap pixmap(inner_image_->image());
    if (pixmap.isNull())
      return;
    size = pixmap.size();
  }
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
