/*
 * Paints a QR code from text and lays a refresh mask over it. ZVQRCodeLabel keeps one QRCODE_INFO,
 * encodes its content afresh on each paint, and shows or hides the mask on mouse enter and leave.
 * A click on the button inside the mask starts the loading animation and emits
 * refreshButtonClicked; the owner answers with setQrcodeInfo, which swaps the code, stops the
 * animation and hides the mask.
 */
#include "vonmir_ui/ui/qrcode_label.h"

#include <algorithm>
#include <exception>
#include <string>

#include <QByteArray>
#include <QEvent>
#include <QMovie>
#include <QPainter>
#include <QRectF>

#include <qrcodegen.hpp>

#include "base/logging.h"
#include "vonmir_ui/ui/toolkit_resources.h"

namespace client_zell {

namespace {

const int kButtonSide = 68;
const int kDefaultSide = 160;
const int kGlyphLift = 2;
const char kMaskStyle[] = "background-color:rgba(255,255,255,0.8);";

}  // namespace

ZVQRCodeLabelButton::ZVQRCodeLabelButton(QWidget* parent) : QToolButton(parent) {
  EnsureToolkitResources();
  back_image = QImage(":/images/qr_refresh_label.png");
  front_image = QImage(":/images/qr_refresh_btn.png");
  movie_gif = new QMovie(":/images/qr_loading.gif", QByteArray(), this);
  label_gif = new QLabel(this);
  label_gif->setFixedSize(kButtonSide, kButtonSide);
  movie_gif->setScaledSize(QSize(kButtonSide, kButtonSide));
  label_gif->setMovie(movie_gif);
  // Not the mask's translucent white, which it would inherit and lay a second time over the code.
  label_gif->setStyleSheet("background:transparent;");
  // Hidden until loading, as it covers the glyph.
  label_gif->hide();
}

void ZVQRCodeLabelButton::setCodeLoading(bool b_loading) {
  is_loading = b_loading;
  if (b_loading) {
    // Fitted again to the present size, since the constructor could only assume 68 px.
    movie_gif->setScaledSize(size());
    label_gif->setFixedSize(size());
    label_gif->setMovie(movie_gif);
    label_gif->show();
    movie_gif->start();
  } else {
    label_gif->hide();
    movie_gif->stop();
  }
  update();
}

// While loading nothing is painted here, so the transparent label with the animation is all that
// shows.
void ZVQRCodeLabelButton::paintEvent(QPaintEvent*) {
  if (is_loading)
    return;
  // A copy, so that the glyph is never painted into back_image itself.
  QImage face = back_image;
  {
    QPainter glyph(&face);
    glyph.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    glyph.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Centred across, but kGlyphLift (2 px) above the middle.
    glyph.drawImage((face.width() - front_image.width()) / 2, (face.height() - front_image.height()) / 2 - kGlyphLift,
                    front_image);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, face);
}

ZVQRCodeLabel::ZVQRCodeLabel(QWidget* parent) : QLabel(parent) {
  qrcode_info.drawSize = QSize(kDefaultSide, kDefaultSide);
  qrcode_info.content = "default";
  qrcode_info.frontColor = QColor("black");
  qrcode_info.backgroundColor = QColor("white");

  mask_refresh_widget = new QWidget(this);
  mask_refresh_widget->setStyleSheet(kMaskStyle);
  // Neither flag carries a window type, so the mask stays a child and moves with the label.
  mask_refresh_widget->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  button_refresh_qrcode = new ZVQRCodeLabelButton(mask_refresh_widget);
  button_refresh_qrcode->setFixedSize(kButtonSide, kButtonSide);
  button_refresh_qrcode->setWindowFlags(Qt::FramelessWindowHint);
  button_refresh_qrcode->setCursor(Qt::PointingHandCursor);

  setFixedSize(qrcode_info.drawSize);
  mask_refresh_widget->resize(qrcode_info.drawSize);
  mask_refresh_widget->show();
  // With the default sizes (160 - 68) / 2 = 46 px on both axes.
  button_refresh_qrcode->move((qrcode_info.drawSize.width() - button_refresh_qrcode->width()) / 2,
                              (qrcode_info.drawSize.height() - button_refresh_qrcode->height()) / 2);
  connect(button_refresh_qrcode, &QToolButton::clicked, this, [this] {
    // Loading goes on before the signal: an owner that calls setQrcodeInfo straight from its slot
    // can then end it.
    button_refresh_qrcode->setCodeLoading(true);
    emit refreshButtonClicked();
  });
  // The label filters its own events, which is how eventFilter sees Enter and Leave.
  installEventFilter(this);
}

void ZVQRCodeLabel::setQrcodeInfo(const QRCODE_INFO& info) {
  qrcode_info = info;
  setFixedSize(qrcode_info.drawSize);
  mask_refresh_widget->resize(qrcode_info.drawSize);
  button_refresh_qrcode->setCodeLoading(false);
  mask_refresh_widget->hide();
  update();
}

void ZVQRCodeLabel::setStatuExipred() {
  if (mask_refresh_widget)
    mask_refresh_widget->show();
}

QString ZVQRCodeLabel::getQrcode() const {
  return qrcode_info.code;
}

// Enter and Leave are consumed by returning true; other events take the normal way through QLabel.
bool ZVQRCodeLabel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::Enter) {
    mask_refresh_widget->raise();
    mask_refresh_widget->show();
    return true;
  }
  if (watched == this && event->type() == QEvent::Leave) {
    mask_refresh_widget->hide();
    return true;
  }
  return QLabel::eventFilter(watched, event);
}

void ZVQRCodeLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(QRect(0, 0, width(), height()), qrcode_info.backgroundColor);
  const std::string text = qrcode_info.content.toUtf8().toStdString();
  try {
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::LOW);
    const int n = std::max(qr.getSize(), 1);
    const QSize& draw = qrcode_info.drawSize;
    const double side = std::min(draw.width(), draw.height());
    // Two extra modules leave a margin of one on each side. "default" gives 21 modules, so at 160
    // px a module is 160 / 23, about 6.96 px, and the code ends one module short of the edge.
    const double module = side / (n + 2);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (qr.getModule(x, y))
          painter.fillRect(QRectF((x + 1) * module, (y + 1) * module, module, module), qrcode_info.frontColor);
      }
    }
  } catch (const std::exception& error) {
    // Too long for any code: the background alone, and painting goes on.
    LOG(WARNING) << "QR code not drawn: " << error.what();
  }
}

}  // namespace client_zell
