// The image viewer's picture area: one image file in a scroll area without visible scroll bars, zoomed in fixed
// steps (1.2 or 0.8 a step, -14..14), turned in degrees (still pictures only), shrunk to fit, moved by dragging.
// A picture is decoded once, by the decoder process of the lane of what the user opened (utility/picture_decoders.h),
// fitted into the screen it is shown on, and kept: zooming, turning, dragging and painting read no file, and the
// turn is applied while painting (turning a whole photo would stall the UI thread for as long as decoding it). It
// is laid out once it has come: a fit asked for meanwhile is made then. An animation (a GIF) plays its frames,
// decoded with it within the reader's budget for an animation, else shows its first frame; its first frame shows
// as soon as it is decoded, and the animation plays once the rest have come. While a picture is decoded for longer
// than a glance, words in the middle say that it is being loaded; a picture the reader refuses, whose data does not
// decode, or whose decoder died leaves, as soon as that is known, the words that it cannot be shown. UI thread only.
#ifndef VONMIR_UI_UI_SKETCHPAD_H_
#define VONMIR_UI_UI_SKETCHPAD_H_

#include <QImage>
#include <QPoint>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

#include "vonmir_mvvm/ui_base/post_to_ui.h"

class QLabel;
class QTimer;

namespace client_zell {

class InnerImage : public QWidget {
  Q_OBJECT

 public:
  explicit InnerImage(QWidget* parent);

  void setImage(const QString& path);
  void updateImage();
  void setZoom(int zoom);
  // Ignored while a GIF plays.
  void setRotate(int rotate);
  int zoom() const { return zoom_; }
  int rotate() const { return rotate_; }
  QString image() const { return image_path_; }
  // An animation, playing its frames: known once decoded.
  bool isGif() const { return is_gif_; }
  // Playing, or its first frame shown while the rest come: not turned.
  bool isAnimation() const { return animation_; }
  // Being decoded: nothing is shown yet (an animation's first frame ends it, while the rest are decoded).
  bool decoding() const { return decoding_; }
  // The size decoded: the picture's own, or fitted into the screen; 0 x 0 until it has come.
  QSize originalSize() const { return original_size_; }
  // The picture, or a GIF's frames, decoded and kept (false while decoding).
  bool hasPicture() const { return !picture_.isNull(); }
  // More than one frame, shown in turn.
  int frameCount() const { return static_cast<int>(frames_.size()); }
  int currentFrame() const { return frame_; }
  // The reader refused the picture, or its data did not decode.
  bool refused() const { return refused_; }
  void reset();

  static QSize calculateSize(int width, int height, int zoom, int rotation);

 signals:
  void sizeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void decodeLater(const QString& path, const QSize& fit);
  void firstFrameDecoded(const QImage& frame);
  void pictureDecoded(std::vector<QImage> frames, std::vector<int> delays_ms);
  void nextFrame();
  // The screen's size in its own pixels: nothing is decoded larger than it shows.
  QSize screenFit() const;

  bool is_gif_ = false;
  bool animation_ = false;
  bool refused_ = false;
  bool decoding_ = false;
  QString image_path_;
  int zoom_ = 0;
  int rotate_ = 0;
  QSize original_size_;
  // The picture as decoded, in a format painted without conversion; unturned. For a GIF, the frame shown.
  QImage picture_;
  std::vector<QImage> frames_;
  std::vector<int> delays_ms_;
  int frame_ = 0;
  QTimer* frame_timer_ = nullptr;
  // A decode on the worker thread answers only while its picture is still the one set.
  LatestRequest decodes_;
};

class Sketchpad : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kMinZoom = -14;
  static constexpr int kMaxZoom = 14;

  explicit Sketchpad(QWidget* parent);

  // Starts at zoom 0 and rotation 0.
  void setImage(const QString& path);
  QString image() const { return inner_image_->image(); }
  bool isGif() const { return inner_image_->isGif(); }
  bool isAnimation() const { return inner_image_->isAnimation(); }
  int zoom() const { return inner_image_->zoom(); }
  // Steps outside -14..14 are ignored.
  void setZoom(int step);
  int rotate() const { return inner_image_->rotate(); }
  // Brought into 0..360 (360 stays 360).
  void setRotate(int degrees);
  // Lowers the zoom until the picture fits the canvas, down to -14; never raises it. While the picture is decoded,
  // once it has come.
  void showFit();
  void reset();
  InnerImage* innerImage() const { return inner_image_; }
  // The words shown over a picture that cannot be shown.
  QLabel* refusal() const { return refusal_; }
  // The words shown while a picture is being decoded, once that has taken longer than kBusyAfterMs.
  QLabel* busy() const { return busy_; }
  // An ordinary picture comes sooner: it shows without the words flashing before it.
  static constexpr int kBusyAfterMs = 250;

 signals:
  void mousePressed();
  void MouseMoved(int dx, int dy);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void centre();
  void placeWords();

  InnerImage* inner_image_ = nullptr;
  QLabel* refusal_ = nullptr;
  QLabel* busy_ = nullptr;
  QTimer* busy_timer_ = nullptr;
  int vertical_v_ = 0;
  int horizontal_v_ = 0;
  QPoint press_pos_;
  bool pressed_ = false;
  bool fit_on_arrival_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SKETCHPAD_H_
