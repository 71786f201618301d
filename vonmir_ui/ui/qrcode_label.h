// The widget that shows a QR code: it encodes a text and paints the modules itself, in two colours, at a fixed
// size, with a translucent mask and a round refresh button over it. The mask shows while the mouse is over the
// code and when the owner declares the code expired; a click on the button shows a loading animation and asks
// the owner for a new code, which ends the loading. It runs no timer of its own. UI thread only.
#ifndef VONMIR_UI_UI_QRCODE_LABEL_H_
#define VONMIR_UI_UI_QRCODE_LABEL_H_

#include <atomic>
#include <cstdint>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QToolButton>

class QMovie;
class QPaintEvent;

namespace client_zell {

// A white disc with the refresh glyph, or, while loading, the animation alone.
class ZVQRCodeLabelButton : public QToolButton {
  Q_OBJECT

 public:
  explicit ZVQRCodeLabelButton(QWidget* parent);

  // On: the animation, scaled to the button, shows and runs. Off: it hides and stops.
  void setCodeLoading(bool b_loading);
  bool isLoading() const { return is_loading; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::atomic<bool> is_loading{false};
  QImage back_image;
  QImage front_image;
  QLabel* label_gif = nullptr;
  QMovie* movie_gif = nullptr;
};

class ZVQRCodeLabel : public QLabel {
  Q_OBJECT

 public:
  struct QRCODE_INFO {
    // The label's size; the code is drawn into the smaller side.
    QSize drawSize;
    // Encoded as UTF-8.
    QString content;
    QColor frontColor;
    QColor backgroundColor;
    // The owner's identifier of the code, handed back by getQrcode, never drawn.
    QString code;
    // Kept for the owner.
    int32_t expireSeconds = 0;
  };

  explicit ZVQRCodeLabel(QWidget* parent);

  // Takes the new code and size, ends the loading and hides the mask. The button stays where the constructor
  // put it.
  void setQrcodeInfo(const QRCODE_INFO& info);
  // Shows the mask over the code, which stays drawn underneath.
  void setStatuExipred();
  QString getQrcode() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // After a click on the refresh button, once it shows the loading animation.
  void refreshButtonClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRCODE_INFO qrcode_info;
  QWidget* mask_refresh_widget = nullptr;
  ZVQRCodeLabelButton* button_refresh_qrcode = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_QRCODE_LABEL_H_
