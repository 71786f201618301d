/*
 * Draws the screen shown while a login runs and lets the view object control its lifetime. The
 * view builds its widget once in the login window's content area, and showing or hiding does
 * nothing until that has happened. The widget stacks three labels without a layout of its own, so
 * their places are computed again at each resize.
 */
#include "vonmir_ui/ui/login_waiting_view.h"

#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QPixmap>
#include <QResizeEvent>

#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr int kLogoSide = 100;
constexpr int kAnimationSide = 110;
// Half the difference of the two sides, (110 - 100) / 2, which centres the logo under the
// animation; it has to follow when either side changes.
constexpr int kLogoOffset = 5;
constexpr int kTextBelowAnimation = 120;
constexpr int kTextSideMargin = 20;
constexpr int kTextHeight = 30;

}  // namespace

LoginWaitingViewUI::LoginWaitingViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

void LoginWaitingViewUI::setupUi(VariantPtr args) {
  login_window::EnsureResources();
  label_background_image = new QLabel(this);
  label_background_image->setPixmap(
      QPixmap(":/images/logo.png").scaled(kLogoSide, kLogoSide, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  label_background_image->resize(kLogoSide, kLogoSide);
  label_background_image->setAttribute(Qt::WA_TranslucentBackground);
  label_background_image->raise();

  // Created after the logo, so it lies above it in the stacking order and the animation plays over
  // the picture.
  label_gif = new QLabel(this);
  movie_gif = new QMovie(":/images/login_waiting.gif", QByteArray(), this);
  movie_gif->setScaledSize(QSize(kAnimationSide, kAnimationSide));
  label_gif->setMovie(movie_gif);
  label_gif->resize(kAnimationSide, kAnimationSide);
  label_gif->setAttribute(Qt::WA_TranslucentBackground);
  movie_gif->start();

  label_logging = new QLabel(this);
  label_logging->setText(Localized("pc_loginview_logging"));
  label_logging->setAlignment(Qt::AlignHCenter);
  label_logging->setStyleSheet(QString("color: black; %1").arg(getFontQss(12, false)));

  // Comes last: joining the parent's layout can resize the widget, and resizeEvent uses the three
  // labels without a null check.
  setupLayout(args);
}

void LoginWaitingViewUI::setupLayout(VariantPtr) {
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

void LoginWaitingViewUI::resizeEvent(QResizeEvent* event) {
  const int width = event->size().width();
  const int height = event->size().height();
  // With a 360 x 395 area the animation lands at (360 - 110) / 2 - 10 = 115, 395 / 5 = 79; the
  // logo follows at 120, 84 and the text at 20, 199, 320 wide.
  label_gif->move((width - label_gif->width()) / 2 - 10, height / 5);
  label_background_image->move(label_gif->pos() + QPoint(kLogoOffset, kLogoOffset));
  label_logging->move(kTextSideMargin, label_gif->y() + kTextBelowAnimation);
  label_logging->setFixedSize(width - 2 * kTextSideMargin, kTextHeight);
  QWidget::resizeEvent(event);
}

QWidget* LoginWaitingView::getWidget() {
  return ui_;
}

QWidget* LoginWaitingView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void LoginWaitingView::bind(ViewModelPtr view_model) {
  View::bind(std::move(view_model));
}

void LoginWaitingView::create(VariantPtr args) {
  if (ui_)
    return;
  ui_ = login_window::BuildInContent<LoginWaitingViewUI>(*this, args);
}

void LoginWaitingView::show() {
  if (ui_)
    ui_->show();
}

void LoginWaitingView::hide() {
  if (ui_)
    ui_->hide();
}

void LoginWaitingView::dispose() {
  DeleteScreen(ui_);
}

void LoginWaitingView::notify(int, VariantPtr) {}

View* LoginWaitingView::getChild(std::string) {
  return nullptr;
}

QWidget* LoginWaitingView::getChildContainer(std::string) {
  return nullptr;
}

}  // namespace client_zell
