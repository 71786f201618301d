#include "vonmir_ui/ui/profile_popup.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <utility>

#include "vonmir_ui/ui/easy_func.h"

namespace client_zell {

namespace {

const char kFill[] = "#F7F9FA";
// The card is opened to the left of the point when there is room for its width.
constexpr int kLeftShift = 400;
constexpr int kBelowPoint = 5;
// The tallest card, and the part of it that must stay above the area's bottom.
constexpr int kTallestCard = 564;
constexpr int kLowestTop = 559;

QRect ScreenArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

profile_popup::AvailableAreaSeam& AreaSeam() {
  static profile_popup::AvailableAreaSeam seam = &ScreenArea;
  return seam;
}

}  // namespace

WatermarkFrame::WatermarkFrame(QWidget* parent) : QFrame(parent) {}

void WatermarkFrame::resetWatermark() {
  request_done_ = false;
  update();
}

void WatermarkFrame::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), QColor(kFill));
  if (!request_done_) {
    request_done_ = true;
    watermark_pixmap_ = generateProfileWatermarkPixmap(width(), height() - profile_popup::kHeaderBand);
  }
  if (!watermark_pixmap_.isNull())
    painter.drawPixmap(QRect(0, profile_popup::kHeaderBand, width(), height() - profile_popup::kHeaderBand),
                       watermark_pixmap_);
}

namespace profile_popup {

void SetAvailableAreaSeamForTesting(AvailableAreaSeam seam) {
  AreaSeam() = seam ? std::move(seam) : AvailableAreaSeam(&ScreenArea);
}

QRect AvailableArea() {
  return AreaSeam()();
}

QPoint CardPosition(int64_t px, int64_t py, const QRect& available) {
  int x = std::abs(static_cast<int>(px));
  if (x > kLeftShift)
    x -= kLeftShift;
  // QRect's bottom is top + height - 1, so this is the height less one.
  const int h = available.bottom() - available.top();
  const int point_y = static_cast<int>(py);
  const int y = point_y + kTallestCard > h ? h - kLowestTop : point_y + kBelowPoint;
  return QPoint(x, y);
}

}  // namespace profile_popup

}  // namespace client_zell
