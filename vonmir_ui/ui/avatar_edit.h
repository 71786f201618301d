// A small modal window in which the user picks a picture, marks a square part of it and confirms: the part is
// saved as a PNG file in the user's own temporary folder and its path goes to the accept callback. The picked file
// may be any picture, a peer's too: it is decoded by the decoder of the lane of what the user opened
// (utility/picture_decoders.h), fitted into kEditedPictureSide, never on the UI thread; the window shows once it has
// come. UI thread only.
#ifndef VONMIR_UI_UI_AVATAR_EDIT_H_
#define VONMIR_UI_UI_AVATAR_EDIT_H_

#include <functional>

#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"

class QLabel;
class QPushButton;

namespace client_zell {

// The largest side of the picture edited: an avatar is shown far smaller.
constexpr int kEditedPictureSide = 1024;

// The translucent square selection, moved by dragging and resized only by its corners.
class EasySelectWidget : public EasyWidget {
  Q_OBJECT

 public:
  explicit EasySelectWidget(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The picture scaled into the board with its aspect ratio, the selection over it.
class AvatarEditBoard : public QWidget {
  Q_OBJECT

 public:
  explicit AvatarEditBoard(QWidget* parent = nullptr);

  void setAvatar(const QImage& picture);
  void onSelectWidgetChanged();

  QLabel* pixmapLabel() const { return pixmap_label_; }
  EasySelectWidget* selectWidget() const { return rect_widget_; }

 signals:
  // The selection's geometry in the label, then the label's own rectangle.
  void rectSelected(const QRectF& selection, const QRectF& whole);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateSize();

  EasySelectWidget* rect_widget_ = nullptr;
  QLabel* pixmap_label_ = nullptr;
  bool has_picture_ = false;
};

class AvatarEdit : public EasyWidget {
  Q_OBJECT

 public:
  explicit AvatarEdit(QWidget* parent = nullptr);

  void setCallback(std::function<void(const QString&)> accept, std::function<void()> reject);
  // Asks for the picture, then shows the window once it has been decoded; no picture, or one that does not
  // decode, rejects (the latter saying so).
  void showUp();
  void accept();
  void reject();
  // The picture of `file_path` in place of the one shown, once it has been decoded; one that does not decode
  // leaves the one shown, saying so.
  void setOriginalAvatar(const QString& file_path);
  bool saveEditAvatar();
  // A picture is being decoded.
  bool decoding() const { return decoding_; }

  QRectF selectRect() const { return select_rect_; }
  QString outPath() const { return out_path_; }
  AvatarEditBoard* board() const { return edit_board_; }

  // The selection in the label mapped to the picture's own pixels.
  static QRectF MapSelection(const QRectF& selection, const QRectF& whole, const QSize& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString ChooseFile();
  void ShowInvalidImage(const QString& path);
  // `opening`: the window is not shown yet and shows with the picture.
  void decodeLater(const QString& path, bool opening);
  void pictureDecoded(const QString& path, const QImage& picture, bool opening);

  AvatarEditBoard* edit_board_ = nullptr;
  QLabel* out_label_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QPushButton* upload_button_ = nullptr;
  QString in_path_;
  QString out_path_;
  QRectF select_rect_;
  QPixmap in_pixmap_;
  std::function<void(const QString&)> accept_callback_;
  std::function<void()> reject_callback_;
  // Only the latest picture asked for is taken.
  LatestRequest decodes_;
  bool decoding_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_AVATAR_EDIT_H_
