// The profile card's frame and placement: the content frame paints the organisation's watermark below the
// header band, and the card opens beside the point it was asked for, kept above the bottom of the available
// screen area. UI thread only.
#ifndef VONMIR_UI_UI_PROFILE_POPUP_H_
#define VONMIR_UI_UI_PROFILE_POPUP_H_

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>

namespace client_zell {

// The card's content frame: "#F7F9FA" everywhere, the watermark drawn from y 120 down so that the header band
// stays clear. The picture is made once per resetWatermark, at the frame's size then.
class WatermarkFrame : public QFrame {
  Q_OBJECT

 public:
  explicit WatermarkFrame(QWidget* parent);

  // A new card: the next paint makes the picture afresh.
  void resetWatermark();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap watermark_pixmap_;
  bool request_done_ = false;
};

namespace profile_popup {

constexpr int kHeaderBand = 120;

// The available area of the primary screen (without panels). Tests install their own; an empty one restores
// the screen's.
using AvailableAreaSeam = std::function<QRect()>;
void SetAvailableAreaSeamForTesting(AvailableAreaSeam seam);
QRect AvailableArea();

// Where the card opens for the point (px, py): left of it by 400 px except near the left edge, 5 px below it,
// or as low as fits a 559 px card above the available area's bottom.
QPoint CardPosition(int64_t px, int64_t py, const QRect& available);

}  // namespace profile_popup

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PROFILE_POPUP_H_
