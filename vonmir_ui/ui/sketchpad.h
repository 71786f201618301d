// The image viewer's picture area: one image file in a scroll area without visible scroll bars, zoomed in fixed
// steps (1.2 or 0.8 a step, -14..14), turned in degrees (still pictures only), shrunk to fit, moved by dragging.
// A GIF, told by its content, plays as a movie. A still picture is decoded once, within the pixel budget of
// utility/picture_reader.h, and kept: zooming, turning, dragging and painting read no file, and the turn is
// applied while painting (turning a whole photo would stall the UI thread for as long as decoding it). Its size
// comes from its header, so a large picture decodes on a worker thread and shows when it is ready. UI thread only.
#ifndef VONMIR_UI_UI_SKETCHPAD_H_
#define VONMIR_UI_UI_SKETCHPAD_H_

#include <QImage>
#include <QPoint>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "vonmir_mvvm/ui_base/post_to_ui.h"

class QLabel;
class QMovie;

namespace client_zell {

class InnerImage : public QWidget {
  Q_OBJECT

 public:
  // A still picture of at most this many pixels decodes at once, a larger one on a worker thread.
  static constexpr int64_t kPromptDecodePixels = 2 * 1000 * 1000;

  explicit InnerImage(QWidget* parent);

  void setImage(const QString& path);
  void updateImage();
  void setZoom(int zoom);
  // Ignored while a GIF plays.
  void setRotate(int rotate);
  int zoom() const { return zoom_; }
  int rotate() const { return rotate_; }
  QString image() const { return image_path_; }
  bool isGif() const { return is_gif_; }
  QSize originalSize() const { return original_size_; }
  // A still picture is decoded and kept (false while a large one is still decoding, and for a GIF).
  bool hasPicture() const { return !picture_.isNull(); }
  void reset();

  static QSize calculateSize(int width, int height, int zoom, int rotation);

 signals:
  void sizeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onMovieResized(const QSize& size);
  void decodeLater(const QString& path);
  void pictureDecoded(QImage picture);

  bool is_gif_ = false;
  QLabel* movie_label_ = nullptr;
  QMovie* movie_ = nullptr;
  QString image_path_;
  int zoom_ = 0;
  int rotate_ = 0;
  QSize original_size_;
  // The still picture as decoded, in a format painted without conversion; unturned.
  QImage picture_;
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
  int zoom() const { return inner_image_->zoom(); }
  // Steps outside -14..14 are ignored.
  void setZoom(int step);
  int rotate() const { return inner_image_->rotate(); }
  // Brought into 0..360 (360 stays 360).
  void setRotate(int degrees);
  // Lowers the zoom until the picture fits the canvas, down to -14; never raises it.
  void showFit();
  void reset();
  InnerImage* innerImage() const { return inner_image_; }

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

  InnerImage* inner_image_ = nullptr;
  int vertical_v_ = 0;
  int horizontal_v_ = 0;
  QPoint press_pos_;
  bool pressed_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SKETCHPAD_H_
