// A picture file painted to fill its widget (what overflows is cut off), with zoom, rotation, offset and
// rounded corners, once AvatarPictures has made it for the widget's size; and the avatar built on it, which
// takes its picture by media id and, while it has none ready, shows up to two characters of a name on a blue
// rounded square. UI thread only.
#ifndef VONMIR_UI_UI_AVATAR_H_
#define VONMIR_UI_UI_AVATAR_H_

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace client_zell {

// The last `count` whole characters of `text` (graphemes: what the reader takes for one character), or all of a
// shorter text.
QString LastCharacters(const QString& text, int count);
// A name shortened for a picture's place: trailing full stops dropped, then the last two characters kept.
QString AvatarWording(const QString& text);

class ZVImage : public QWidget {
  Q_OBJECT

 public:
  explicit ZVImage(QWidget* parent = nullptr);

  void setImage(const QString& path);
  QString image() const { return image_path_; }
  // Ignored outside -100..99.
  void setZoom(int zoom);
  int zoom() const { return zoom_; }
  // Brought into 0..360; 360 stays 360.
  void setRotate(int degrees);
  int rotate() const { return rotate_; }
  void setOffset(const QPoint& offset);
  QPoint offset() const { return offset_; }
  void setCircle(bool circle) { circle_ = circle; }

  // Where a picture of `image` size lands in a widget of `widget` size before zoom: filling it, centred.
  static QRect TargetRect(const QSize& widget, const QSize& image);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the picture once it is made; false while it is made, and when it cannot be shown (the path is then
  // cleared).
  bool paintPicture();

 private:
  QString image_path_;
  QPoint offset_;
  int zoom_ = 0;
  int rotate_ = 0;
  bool circle_ = true;
};

class ZVAvatar : public ZVImage {
  Q_OBJECT

 public:
  explicit ZVAvatar(QWidget* parent = nullptr);

  // Keeps at most the last two characters, without trailing full stops.
  void setImageWording(const QString& text);
  QString imageWording() const { return wording_; }
  // Shows the fallback at once, then the picture once the loader has it.
  void setImageMediaId(const QString& media_id);
  void setBorder(bool border);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString media_id_;
  QString wording_;
  bool left_button_press_ = false;
  bool border_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_AVATAR_H_
