#include "vonmir_ui/ui/sketchpad.h"

#include <cmath>
#include <utility>

#include <QDebug>
#include <QLabel>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// A fit when no screen is known: a common desktop's.
constexpr int kFallbackScreenWidth = 1920;
constexpr int kFallbackScreenHeight = 1080;

const char kWordsStyle[] = "color: rgb(102, 102, 102); font-size: 16px; background: transparent;";

// Words in the middle of the canvas, over the picture, passing the mouse to the canvas.
QLabel* MakeWords(QWidget* canvas) {
  auto* words = new QLabel(canvas);
  words->setAlignment(Qt::AlignCenter);
  words->setWordWrap(true);
  words->setStyleSheet(kWordsStyle);
  words->setAttribute(Qt::WA_TransparentForMouseEvents);
  words->hide();
  return words;
}

}  // namespace

InnerImage::InnerImage(QWidget* parent) : QWidget(parent), original_size_(-1, -1) {
  // Presses fall through to the canvas, which drags.
  setEnabled(false);
  frame_timer_ = new QTimer(this);
  frame_timer_->setSingleShot(true);
  connect(frame_timer_, &QTimer::timeout, this, &InnerImage::nextFrame);
}

QSize InnerImage::calculateSize(int width, int height, int zoom, int rotation) {
  const double factor = zoom > 0 ? std::pow(1.2, zoom) : std::pow(0.8, -zoom);
  const int scaled_width = static_cast<int>(width * factor);
  const int scaled_height = static_cast<int>(height * factor);
  if (rotation % 180 != 0)
    return QSize(scaled_height, scaled_width);
  return QSize(scaled_width, scaled_height);
}

QSize InnerImage::screenFit() const {
  // The screen the viewer shows on; a window not yet placed shows on the primary one.
  const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown_on)
    return QSize(kFallbackScreenWidth, kFallbackScreenHeight);
  return shown_on->geometry().size() * shown_on->devicePixelRatio();
}

void InnerImage::setImage(const QString& path) {
  reset();
  image_path_ = path;
  decoding_ = true;
  decodeLater(path, screenFit());
  updateImage();
}

void InnerImage::decodeLater(const QString& path, const QSize& fit) {
  LatestRequest::Ticket ticket = decodes_.Next();
  QPointer<InnerImage> self(this);
  // What the user opened: never behind the avatars and thumbnails being decoded. The file is opened there too: a
  // FIFO or a slow disk in its place holds no paint.
  utility::StartPictureDecode(utility::DecodeLane::kOpened, [path, fit, ticket, self] {
    // A picture the viewer has already left is not decoded at all.
    if (!ticket.IsLatest())
      return;
    // An animation's first frame shows while the rest are decoded.
    const utility::FirstFrameDecoded first = [self, ticket](const utility::DecodedPicture& lead) {
      PostToUi(self, ticket, [frame = lead.frames.front()](InnerImage& image) { image.firstFrameDecoded(frame); });
    };
    utility::DecodedPicture read =
        utility::DecodeFrames(utility::DecodeLane::kOpened, utility::PictureFile::Open(path.toStdString()), fit, first);
    PostToUi(self, ticket, [read = std::move(read)](InnerImage& image) mutable {
      image.pictureDecoded(std::move(read.frames), std::move(read.delays_ms));
    });
  });
}

void InnerImage::firstFrameDecoded(const QImage& frame) {
  // Once shown (a fresh decoder trying the picture again hands it again), it stays as it is until the rest come.
  if (!decoding_)
    return;
  decoding_ = false;
  // Only an animation has a first frame ahead: it is not turned, now or once the rest play.
  animation_ = true;
  picture_ = frame;
  original_size_ = picture_.size();
  updateImage();
}

void InnerImage::pictureDecoded(std::vector<QImage> frames, std::vector<int> delays_ms) {
  decoding_ = false;
  // None when the reader refused it, its data did not hold what its header promised, or its decoder died.
  refused_ = frames.empty();
  picture_ = refused_ ? QImage() : frames.front();
  original_size_ = picture_.size();
  is_gif_ = frames.size() > 1;
  animation_ = is_gif_;
  if (frames.size() > 1) {
    frames_ = std::move(frames);
    delays_ms_ = std::move(delays_ms);
    frame_ = 0;
    frame_timer_->start(delays_ms_.front());
  }
  updateImage();
  qDebug() << "set image size: " << original_size_ << " path: " << image_path_ << " zoom " << zoom_ << " wsize "
           << size();
}

void InnerImage::nextFrame() {
  if (frames_.empty())
    return;
  frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
  picture_ = frames_[frame_];
  frame_timer_->start(delays_ms_[frame_]);
  update();
}

void InnerImage::updateImage() {
  if (original_size_.isEmpty())
    setFixedSize(0, 0);
  else
    setFixedSize(calculateSize(original_size_.width(), original_size_.height(), zoom_, rotate_));
  emit sizeChanged();
  update();
}

void InnerImage::setZoom(int zoom) {
  zoom_ = zoom;
  updateImage();
}

void InnerImage::setRotate(int rotate) {
  if (animation_)
    return;
  rotate_ = rotate;
  updateImage();
}

void InnerImage::reset() {
  image_path_.clear();
  is_gif_ = false;
  animation_ = false;
  refused_ = false;
  decoding_ = false;
  zoom_ = 0;
  rotate_ = 0;
  original_size_ = QSize(0, 0);
  picture_ = QImage();
  frames_.clear();
  delays_ms_.clear();
  frame_ = 0;
  frame_timer_->stop();
  decodes_.Drop();
  setFixedSize(0, 0);
}

void InnerImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull())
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
  refusal_ = MakeWords(this);
  busy_ = MakeWords(this);
  busy_timer_ = new QTimer(this);
  busy_timer_->setSingleShot(true);
  busy_timer_->setInterval(kBusyAfterMs);
  connect(busy_timer_, &QTimer::timeout, this, [this] {
    busy_->setText(Localized("pc_image_loading"));
    busy_->setVisible(inner_image_->decoding());
  });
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
  fit_on_arrival_ = false;
  setRotate(0);
  setZoom(0);
  busy_->hide();
  inner_image_->setImage(path);
  if (inner_image_->decoding())
    busy_timer_->start();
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
  // Fitted once it has come.
  fit_on_arrival_ = inner_image_->decoding();
  const QSize size = inner_image_->originalSize();
  // A picture that did not decode has nothing to fit.
  if (size.isEmpty())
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
  fit_on_arrival_ = false;
  inner_image_->reset();
  refusal_->hide();
  busy_timer_->stop();
  busy_->hide();
  pressed_ = false;
  vertical_v_ = 0;
  horizontal_v_ = 0;
}

void Sketchpad::centre() {
  if (inner_image_->refused())
    refusal_->setText(Localized("pc_image_cannot_show"));
  refusal_->setVisible(inner_image_->refused());
  if (!inner_image_->decoding()) {
    busy_timer_->stop();
    busy_->hide();
  }
  if (fit_on_arrival_ && !inner_image_->decoding()) {
    showFit();
    return;
  }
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

void Sketchpad::placeWords() {
  refusal_->setGeometry(viewport()->geometry());
  busy_->setGeometry(viewport()->geometry());
}

void Sketchpad::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeWords();
  qDebug() << "####### " << size() << inner_image_->size();
}

}  // namespace client_zell
