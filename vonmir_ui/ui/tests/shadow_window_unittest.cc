/*
 * Checks a shadow in two forms: a separate window that tracks a bound widget, and a graphics
 * effect that paints a halo around its source. The window tests bind a ZVShadowWindow, change the
 * target and compare geometry, visibility and lifetime, waiting where a change arrives through the
 * event loop. The effect tests render a white square and sample pixels. With distance and blur
 * radius set, both forms reach out by their sum on each side.
 */
#include "vonmir_ui/ui/shadow_window.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::WaitFor;

class FixedHintWidget : public QWidget {
 public:
  QSize sizeHint() const override { return QSize(400, 300); }
};

TEST(ShadowWindowTest, FollowsTheBoundWidgetByTheShadowMargin) {
  App();
  auto* target = new FixedHintWidget;
  target->move(300, 200);
  target->resize(400, 300);
  QPointer<ZVShadowWindow> shadow = new ZVShadowWindow;
  // With nothing configured the margin is 62 a side: 300 - 62 = 238 across, and 400 + 2 * 62 = 524
  // wide.
  shadow->bindToWidget(target);
  EXPECT_EQ(shadow->pos(), QPoint(238, 138));
  EXPECT_EQ(shadow->size(), QSize(524, 424));
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

  target->show();
  EXPECT_TRUE(shadow->isVisible());
  target->move(100, 50);
  target->resize(200, 100);
  ASSERT_TRUE(WaitFor([&] { return shadow->pos() == QPoint(38, -12) && shadow->size() == QSize(324, 224); }));
  target->hide();
  EXPECT_FALSE(shadow->isVisible());
  target->show();
  EXPECT_TRUE(shadow->isVisible());

  // The window goes with the widget.
  delete target;
  ASSERT_TRUE(WaitFor([&] { return shadow.isNull(); }));
}

TEST(ShadowWindowTest, ClosingTheBoundWidgetClosesAndDeletesTheWindow) {
  App();
  FixedHintWidget target;
  target.resize(100, 80);
  QPointer<ZVShadowWindow> shadow = new ZVShadowWindow;
  shadow->setDistance(4);
  shadow->setBlurRadius(6);
  shadow->bindToWidget(&target);
  // Distance 4 plus blur 6 gives 10 a side, so 100x80 becomes 120x100; the widget's 400x300 size
  // hint plays no part.
  EXPECT_EQ(shadow->size(), QSize(120, 100));
  target.show();
  target.close();
  ASSERT_TRUE(WaitFor([&] { return shadow.isNull(); }));
}

// Paints a white square through the effect and returns what lands on a transparent canvas.
QImage PaintThrough(CustomShadowEffect* effect) {
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  host.resize(120, 120);
  auto* square = new QWidget(&host);
  square->setGeometry(40, 40, 40, 40);
  square->setAutoFillBackground(true);
  QPalette palette = square->palette();
  palette.setColor(QPalette::Window, Qt::white);
  square->setPalette(palette);
  // The widget takes ownership of the effect, which dies with host on return, so callers must not
  // touch it afterwards.
  square->setGraphicsEffect(effect);
  host.show();
  return host.grab().toImage();
}

TEST(ShadowWindowTest, EffectPaintsAColouredHaloOutsideTheSource) {
  App();
  auto* effect = new CustomShadowEffect;
  effect->setDistance(4);
  effect->setBlurRadius(6);
  effect->setColor(QColor(255, 0, 0, 200));
  EXPECT_EQ(effect->boundingRectFor(QRectF(0, 0, 10, 10)), QRectF(-10, -10, 30, 30));
  const QImage canvas = PaintThrough(effect);
  EXPECT_EQ(canvas.pixelColor(60, 60), QColor(Qt::white));
  // Just outside the square the halo is red and partly transparent; far out nothing is drawn.
  const QColor halo = canvas.pixelColor(38, 60);
  // x = 38 is two pixels left of the square, which starts at 40, and well inside the 10 pixel
  // margin.
  EXPECT_GT(halo.alpha(), 0);
  EXPECT_GT(halo.red(), 0);
  EXPECT_EQ(halo.green(), 0);
  EXPECT_EQ(canvas.pixelColor(5, 5).alpha(), 0);
}

TEST(ShadowWindowTest, EffectWithoutExtentDrawsItsSourceUnchanged) {
  App();
  auto* effect = new CustomShadowEffect;
  effect->setDistance(0);
  effect->setBlurRadius(0);
  const QImage canvas = PaintThrough(effect);
  EXPECT_EQ(canvas.pixelColor(60, 60), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(39, 60).alpha(), 0);
}

}  // namespace
}  // namespace client_zell
