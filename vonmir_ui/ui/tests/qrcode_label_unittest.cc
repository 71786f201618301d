/*
 * Paints the QR code label offscreen and checks its pixels, its hover mask and its refresh button
 * with the loading animation. Info() describes a code, setQrcodeInfo() hands it to the label,
 * CodeOnly() paints it without the child widgets, and ReadBack() gives the picture to zbarimg,
 * which must be installed. The mask is reached as the button's parent, and its state follows mouse
 * events, expiry and the arrival of a new code. Each test works on a fresh label from the fixture.
 */
#include "vonmir_ui/ui/qrcode_label.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qrcodegen.hpp>

#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::CountPixels;

// The code alone, without the mask and the button over it.
QImage CodeOnly(ZVQRCodeLabel& label) {
  QPixmap pixmap(label.size());
  // A new pixmap has undefined content; after this fill, whatever the label leaves unpainted stays
  // transparent.
  pixmap.fill(Qt::transparent);
  // Leaving out DrawChildren is what keeps the mask and the button out of the picture.
  label.render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  return pixmap.toImage();
}

// What an independent reader (zbarimg) reads from the picture; empty when it reads nothing.
std::string ReadBack(const QImage& image) {
  QTemporaryDir dir;
  const QString path = dir.filePath("code.png");
  if (!image.save(path, "PNG"))
    return "not saved";
  QProcess reader;
  reader.start("zbarimg", {"--raw", "-q", "-Sbinary", path});
  // Failures come back as text, so the comparison in the calling test fails and prints the reason.
  if (!reader.waitForStarted())
    return "zbarimg did not start: run tools/setup.sh";
  reader.waitForFinished();
  // zbarimg ends its output with a newline, which trimmed() removes; contents with spaces at
  // either end would not compare equal.
  return reader.readAllStandardOutput().trimmed().toStdString();
}

ZVQRCodeLabel::QRCODE_INFO Info(const QSize& size, const QString& content) {
  ZVQRCodeLabel::QRCODE_INFO info;
  info.drawSize = size;
  info.content = content;
  // Colours other than black and white, so the code's own background can be told from the white of
  // the mask and the disc.
  info.frontColor = QColor(0, 0, 128);
  info.backgroundColor = QColor(255, 255, 200);
  // Eight characters at most: "renewed" gives "code-renewed".
  info.code = "code-" + content.left(8);
  info.expireSeconds = 120;
  return info;
}

class QrCodeLabelTest : public ::testing::Test {
 protected:
  ZVQRCodeLabelButton* Button() { return label_.findChild<ZVQRCodeLabelButton*>(); }
  QWidget* Mask() { return Button()->parentWidget(); }
  void Send(QEvent::Type type) {
    if (type == QEvent::Enter) {
      // Qt 6 passes enter events to their handler as QEnterEvent, so a plain QEvent of that type
      // would not do.
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(&label_, &enter);
    } else {
      QEvent event(type);
      QApplication::sendEvent(&label_, &event);
    }
  }

  // Must stay above label_: members are initialised in this order, and a widget needs the
  // application to exist.
  QApplication* app_ = App();
  ZVQRCodeLabel label_{nullptr};
};

TEST_F(QrCodeLabelTest, ANewLabelShowsDefaultUnderTheMaskWithTheButtonInTheMiddle) {
  EXPECT_EQ(QSize(160, 160), label_.size());
  EXPECT_EQ(QSize(160, 160), label_.minimumSize());
  EXPECT_EQ(QSize(160, 160), label_.maximumSize());
  ASSERT_NE(nullptr, Button());
  // The label itself is not shown in these tests, so isVisible() would be false; isVisibleTo()
  // asks whether the mask would appear along with the label.
  EXPECT_TRUE(Mask()->isVisibleTo(&label_));
  EXPECT_EQ(QSize(160, 160), Mask()->size());
  // (160 - 68) / 2 = 46 on both axes.
  EXPECT_EQ(QRect(46, 46, 68, 68), Button()->geometry());
  EXPECT_EQ(Qt::PointingHandCursor, Button()->cursor().shape());
  EXPECT_EQ("", label_.getQrcode().toStdString());

  QImage code = CodeOnly(label_);
  EXPECT_EQ("default", ReadBack(code));
  EXPECT_GT(CountPixels(code, code.rect(), Qt::black), 0);
  // The mask whitens what is under it.
  QImage masked = label_.grab().toImage();
  // The band ends at row 39, above the button that starts at 46, so it shows the masked code
  // alone.
  EXPECT_EQ(0, CountPixels(masked, QRect(0, 0, 160, 40), Qt::black));
}

TEST_F(QrCodeLabelTest, ModulesSpanTheSizeInFractionalSquaresWithAOneModuleQuietZone) {
  const QString content = "https://login.example.invalid/q?c=0123456789";
  // A reference symbol from the same text and error correction level, to be compared with the
  // painted one module by module.
  const qrcodegen::QrCode qr =
      qrcodegen::QrCode::encodeText(content.toUtf8().toStdString().c_str(), qrcodegen::QrCode::Ecc::LOW);
  ASSERT_EQ(29, qr.getSize());
  ZVQRCodeLabel::QRCODE_INFO info = Info(QSize(160, 160), content);
  label_.setQrcodeInfo(info);
  QImage code = CodeOnly(label_);
  ASSERT_EQ(QSize(160, 160), code.size());
  // 29 modules plus one free module on each side make 31, about 5.16 pixels each.
  const double side = 160.0 / 31;
  int wrong = 0;
  for (int y = 0; y < 29; ++y) {
    for (int x = 0; x < 29; ++x) {
      // 1.5 skips the free module and half of the current one, so the middle is sampled, away from
      // the edges: x = 0 reads column 7, x = 28 column 152.
      QColor at = code.pixelColor(static_cast<int>((x + 1.5) * side), static_cast<int>((y + 1.5) * side));
      wrong += at != (qr.getModule(x, y) ? info.frontColor : info.backgroundColor);
    }
  }
  EXPECT_EQ(0, wrong);
  // One module free on every side: 0..5 and 155..159.
  for (const QRect& band : {QRect(0, 0, 160, 5), QRect(0, 0, 5, 160), QRect(155, 0, 5, 160), QRect(0, 155, 160, 5)})
    EXPECT_EQ(band.width() * band.height(), CountPixels(code, band, info.backgroundColor));
  EXPECT_EQ(content.toStdString(), ReadBack(code));
}

TEST_F(QrCodeLabelTest, ReadsBackAtEverySizeAndAWideLabelDrawsInItsLeftSquare) {
  struct Case {
    QSize size;
    QString content;
  };
  const std::vector<Case> cases = {
      {QSize(160, 160), "https://login.example.invalid/scan?code=a1b2c3"},
      {QSize(200, 160), "wide label"},
      {QSize(240, 240), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD, scan me")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    label_.setQrcodeInfo(Info(c.size, c.content));
    EXPECT_EQ(c.size, label_.size());
    EXPECT_EQ(c.size, Mask()->size());
    QImage code = CodeOnly(label_);
    ASSERT_EQ(c.size, code.size());
    EXPECT_EQ(c.content.toStdString(), ReadBack(code));
    const int square = std::min(c.size.width(), c.size.height());
    // For 200 x 160 this is the strip 40 wide at the right, 6400 pixels; for square sizes it is
    // empty and both sides are 0.
    QRect beside(square, 0, c.size.width() - square, c.size.height());
    EXPECT_EQ(beside.width() * beside.height(), CountPixels(code, beside, QColor(255, 255, 200)));
    // The button stays where the label first put it.
    EXPECT_EQ(QPoint(46, 46), Button()->pos());
  }
}

TEST_F(QrCodeLabelTest, TheMaskFollowsTheMouseAndTheExpiry) {
  // Setting a code uncovers it, although a new label starts with the mask on.
  label_.setQrcodeInfo(Info(QSize(160, 160), "hover"));
  EXPECT_FALSE(Mask()->isVisibleTo(&label_));
  Send(QEvent::Enter);
  EXPECT_TRUE(Mask()->isVisibleTo(&label_));
  Send(QEvent::Leave);
  EXPECT_FALSE(Mask()->isVisibleTo(&label_));
  label_.setStatuExipred();
  EXPECT_TRUE(Mask()->isVisibleTo(&label_));
  // Leaving uncovers the expired code.
  Send(QEvent::Leave);
  EXPECT_FALSE(Mask()->isVisibleTo(&label_));
  // grab() includes the children, so this reads back only if the mask is really gone.
  EXPECT_EQ("hover", ReadBack(label_.grab().toImage()));
}

TEST_F(QrCodeLabelTest, ARefreshClickShowsTheAnimationAskesOnceAndTheNextCodeEndsIt) {
  int asked = 0;
  QObject::connect(&label_, &ZVQRCodeLabel::refreshButtonClicked, [&] {
    // The button must be loading before the signal goes out, so a receiver that sets a new code at
    // once can end it.
    EXPECT_TRUE(Button()->isLoading());
    ++asked;
  });
  auto* animation = Button()->findChild<QLabel*>();
  auto* movie = Button()->findChild<QMovie*>();
  ASSERT_NE(nullptr, animation);
  ASSERT_NE(nullptr, movie);
  EXPECT_TRUE(movie->isValid());
  EXPECT_EQ(QMovie::NotRunning, movie->state());
  EXPECT_FALSE(animation->isVisibleTo(Button()));

  // The glyph on the white disc, 2 pixels above the centre.
  QImage face = Button()->grab().toImage();
  QImage glyph(":/images/qr_refresh_btn.png");
  // The size fixes the offsets used below: (68 - 28) / 2 = 20 across, and (68 - 32) / 2 - 2 = 16
  // down.
  ASSERT_EQ(QSize(28, 32), glyph.size());
  int glyph_ink = 0;
  for (int y = 0; y < glyph.height(); ++y) {
    for (int x = 0; x < glyph.width(); ++x) {
      // Partly transparent pixels are blended with the disc and would not match exactly, so just
      // the opaque ones are compared.
      if (glyph.pixelColor(x, y).alpha() == 255) {
        ++glyph_ink;
        EXPECT_EQ(glyph.pixelColor(x, y), face.pixelColor(20 + x, 16 + y)) << x << "," << y;
      }
    }
  }
  EXPECT_GT(glyph_ink, 50);
  // Near the top of the disc, above the glyph that starts at row 16.
  EXPECT_EQ(QColor(Qt::white), face.pixelColor(34, 4));

  Button()->click();
  EXPECT_EQ(1, asked);
  EXPECT_TRUE(Button()->isLoading());
  EXPECT_TRUE(animation->isVisibleTo(Button()));
  EXPECT_EQ(QSize(68, 68), animation->size());
  EXPECT_EQ(QMovie::Running, movie->state());

  // Leaving hides the mask but the button keeps loading.
  Send(QEvent::Leave);
  EXPECT_TRUE(Button()->isLoading());

  // The new code ends the loading state and hides the mask; the count at the end shows that it
  // does not ask again.
  label_.setQrcodeInfo(Info(QSize(160, 160), "renewed"));
  EXPECT_FALSE(Button()->isLoading());
  EXPECT_FALSE(animation->isVisibleTo(Button()));
  EXPECT_EQ(QMovie::NotRunning, movie->state());
  EXPECT_FALSE(Mask()->isVisibleTo(&label_));
  EXPECT_EQ("code-renewed", label_.getQrcode().toStdString());
  EXPECT_EQ(1, asked);
}

TEST_F(QrCodeLabelTest, AContentTooLongForAnyCodePaintsTheBackgroundOnly) {
  // The largest QR code holds 2953 bytes, so 4000 cannot be encoded; the label must then still
  // paint all its 25600 pixels in the background colour.
  label_.setQrcodeInfo(Info(QSize(160, 160), QString(4000, 'x')));
  QImage code = CodeOnly(label_);
  EXPECT_EQ(160 * 160, CountPixels(code, code.rect(), QColor(255, 255, 200)));
}

}  // namespace
}  // namespace client_zell
