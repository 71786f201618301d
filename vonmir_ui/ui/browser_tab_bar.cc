/*
 * Paints tab buttons by hand and keeps them in one row with at most one current. A click on a tab
 * or on its cross leaves the button as a signal with the tab's id; the bar updates btn_list_ or
 * current_btn_ and reports the change with tabClosed or currentChanged. The order of btn_list_ is
 * the order on screen, and updateTabLayout derives sizes and positions from it, so it has to run
 * after a change to the list or to the bar's size. A removed button is hidden at once and deleted
 * later from the event loop.
 */
#include "vonmir_ui/ui/browser_tab_bar.h"

#include <algorithm>

#include <QColor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyleOptionToolButton>
#include <QTextDocument>

#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {
namespace {

const int kCloseButtonSize = 20;
const int kCloseGlyphPixels = 16;
const char16_t kCloseGlyph = u'\ue6f2';
const char kCloseButtonStyle[] =
    "QToolButton {background: transparent; color: #3296FA; font-size: 18px; border: none;}"
    "QToolButton:pressed {background: transparent; color: #BFE5FF;}";
const char kTabColour[] = "#d3d8dd";
const char kTabActiveColour[] = "#e6ebf0";
const int kTabRadius = 12;
const int kTextMargin = 12;
const int kTextMarginBesideClose = 20;
const int kIconSize = 20;
// The icon's left margin plus its size, 12 + 20, so the text begins where the icon ends.
const int kTextMarginAfterIcon = 32;
const int kTextPixels = 16;
// Holds only until the end of addTab, where updateTabLayout sets the shared width.
const int kInitialTabWidth = 160;
const int kMaxTabWidth = 100;
const int kTabGap = 2;
const QColor kBarColour(208, 218, 228);

}  // namespace

BrowserTabButton::BrowserTabButton(QWidget* parent) : QToolButton(parent) {
  setCheckable(true);
  // Among sibling buttons of one parent, checking one unchecks the others. The bar relies on this:
  // it checks the new current tab and does not touch the old one.
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);

  close_btn_ = new QToolButton(this);
  close_btn_->setCheckable(false);
  close_btn_->setFixedSize(kCloseButtonSize, kCloseButtonSize);
  close_btn_->setCursor(Qt::PointingHandCursor);
  close_btn_->setFont(GetFontIcon(kCloseGlyphPixels));
  close_btn_->setText(QString(QChar(kCloseGlyph)));
  close_btn_->setStyleSheet(kCloseButtonStyle);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 6, 0);
  layout->setSpacing(0);
  // The stretch pushes the close button to the right end, 6 pixels from the edge.
  layout->addStretch();
  layout->addWidget(close_btn_, 0, Qt::AlignVCenter);

  // id_ is read when the click comes, not when the connection is made, so addTab can set the id
  // after construction.
  connect(this, &QToolButton::clicked, this, [this]() { emit buttonClicked(id_); });
  connect(close_btn_, &QToolButton::clicked, this, [this]() { emit closeClicked(id_); });
}

void BrowserTabButton::iSetText(const QString& text) {
  text_ = text;
  // Titles come from pages and servers: a tooltip would show markup in them as rich text.
  setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
}

void BrowserTabButton::iSetPixmap(const QString& path) {
  pixmap_ = path;
}

void BrowserTabButton::iSetCloseBtnVisible(bool visible) {
  close_btn_->setVisible(visible);
}

void BrowserTabButton::onISetText(std::string text) {
  iSetText(QString::fromStdString(text));
  update();
}

// Does not call the base class, so QToolButton's own frame, text and icon are not drawn; the tab
// shows just what is painted here. The child close button paints itself on top.
void BrowserTabButton::paintEvent(QPaintEvent*) {
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const bool active = isChecked() || isDown() || (option.state & QStyle::State_MouseOver);
  const QColor colour(active ? kTabActiveColour : kTabColour);
  const int w = width();
  const int h = height();

  QPainter painter(this);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, w, h), kTabRadius, kTabRadius, Qt::AbsoluteSize);
  painter.fillPath(rounded, colour);
  // Square bottom corners: the tab joins the page below it.
  painter.fillRect(QRect(0, h / 2, w, h - h / 2), colour);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

  // Asked of the widget itself: visibility of the tab's own close button is what `iSetCloseBtnVisible` set.
  const int right_margin = close_btn_->isVisibleTo(this) ? kTextMarginBesideClose : kTextMargin;
  int left_margin = kTextMargin;
  if (!pixmap_.isEmpty()) {
    painter.drawPixmap(QRect(kTextMargin, (h - kIconSize) / 2, kIconSize, kIconSize), QPixmap(pixmap_));
    left_margin = kTextMarginAfterIcon;
  }
  if (text_.isEmpty())
    return;
  // With icon and close button a tab 100 wide leaves 100 - 32 - 20 = 48 pixels for the text; with
  // neither it leaves 100 - 12 - 12 = 76. Longer text is cut with an ellipsis, and the tooltip
  // still has it whole.
  const QRect text_rect(left_margin, 0, w - left_margin - right_margin, h);
  const QFont font = GetFontRegular(kTextPixels);
  const QFontMetrics metrics(font);
  QString shown = text_;
  if (metrics.horizontalAdvance(text_) > text_rect.width())
    shown = metrics.elidedText(text_, Qt::ElideRight, text_rect.width());
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

BrowserTabBar::BrowserTabBar(QWidget* parent) : QWidget(parent) {}

BrowserTabButton* BrowserTabBar::addTab(const QString& id, const QString& icon, const QString& text, bool can_close) {
  auto* tab = new BrowserTabButton(this);
  tab->setFixedWidth(kInitialTabWidth);
  tab->iSetText(text);
  tab->iSetPixmap(icon);
  tab->iSetCloseBtnVisible(can_close);
  tab->setID(id);
  tab->show();
  // Prepending means that of two tabs that cannot be closed, the one added later stands first:
  // adding A and then B shows B, A.
  if (can_close)
    btn_list_.append(tab);
  else
    btn_list_.prepend(tab);

  // Both actions of the user are reported, hence the true. The button belongs to the bar, so the
  // returned pointer is good only until the tab is removed.
  connect(tab, &BrowserTabButton::closeClicked, this, [this](const QString& tab_id) { removeTab(tab_id, true); });
  connect(tab, &BrowserTabButton::buttonClicked, this, [this](const QString& tab_id) { setCurrentTab(tab_id, true); });

  if (btn_list_.size() == 1) {
    current_btn_ = tab;
    tab->setChecked(true);
  }
  updateTabLayout();
  return tab;
}

void BrowserTabBar::removeTab(const QString& id, bool emit_signal) {
  removeTab(getTabButton(id), emit_signal);
}

// The tab leaves the list before tabClosed is emitted, so a listener that looks its id up no
// longer finds it, but current_btn_ moves on only afterwards. With A, B, C and A current, closing
// A emits tabClosed(A) and then currentChanged("", C); the old id is empty because that page is
// already gone.
void BrowserTabBar::removeTab(BrowserTabButton* tab, bool emit_signal) {
  if (!tab)
    return;
  btn_list_.removeOne(tab);
  if (emit_signal)
    emit tabClosed(tab->getID());
  if (tab == current_btn_) {
    if (btn_list_.isEmpty()) {
      current_btn_ = nullptr;
      if (emit_signal)
        emit currentChanged(QString(), QString());
    } else {
      // The rightmost tab, not a neighbour of the closed one.
      current_btn_ = btn_list_.last();
      current_btn_->setChecked(true);
      if (emit_signal)
        emit currentChanged(QString(), current_btn_->getID());
    }
  }
  // The removal may have begun with a click on this button's own cross, so its signal can still be
  // on the stack. An immediate delete would destroy the sender under it.
  tab->hide();
  tab->deleteLater();
  updateTabLayout();
}

// The current tab is cleared first, so listeners see no current id while the tabs go. They must
// not add or remove tabs meanwhile, since the list is being walked and is cleared only after the
// loop.
void BrowserTabBar::removeAllTabs(bool emit_signal) {
  current_btn_ = nullptr;
  for (BrowserTabButton* tab : btn_list_) {
    if (emit_signal)
      emit tabClosed(tab->getID());
    tab->hide();
    tab->deleteLater();
  }
  btn_list_.clear();
  updateTabLayout();
}

void BrowserTabBar::setCurrentTab(const QString& id, bool emit_signal) {
  // Choosing the current tab again is silent, also when a signal was asked for. A caller that
  // needs the switch to happen regardless has to do it itself.
  if (current_btn_ && current_btn_->getID() == id)
    return;
  // Taken before current_btn_ is replaced, as the signal reports both ids.
  const QString old = current_btn_ ? current_btn_->getID() : QString();
  current_btn_ = getTabButton(id);
  if (current_btn_)
    current_btn_->setChecked(true);
  if (emit_signal)
    emit currentChanged(old, id);
}

QString BrowserTabBar::currentTabID() const {
  return current_btn_ ? current_btn_->getID() : QString();
}

bool BrowserTabBar::ExistID(const QString& id) const {
  return getTabButton(id) != nullptr;
}

BrowserTabButton* BrowserTabBar::getTabButton(const QString& id) const {
  // An empty id is what currentTabID returns for no tab, so it must not match a button whose id
  // was not set.
  if (id.isEmpty())
    return nullptr;
  for (BrowserTabButton* tab : btn_list_) {
    if (tab->getID() == id)
      return tab;
  }
  return nullptr;
}

// Shares the width equally, up to the maximum. A bar 1176 wide with 3 tabs gives (1176 - 6) / 3 =
// 390, capped to 100, at x = 2, 104 and 206; with 20 tabs it gives (1176 - 40) / 20 = 56.
void BrowserTabBar::updateTabLayout() {
  const int n = btn_list_.size();
  // Also guards the division by n below.
  if (n == 0)
    return;
  const int w = std::min((width() - kTabGap * n) / n, kMaxTabWidth);
  int x = kTabGap;
  for (BrowserTabButton* tab : btn_list_) {
    // Moved down by the gap and shortened by the same amount, the tab ends exactly at the bar's
    // lower edge, where the page begins.
    tab->setFixedSize(w, height() - kTabGap);
    tab->move(x, kTabGap);
    x += w + kTabGap;
  }
}

void BrowserTabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBarColour);
}

// The buttons are placed by hand and not by a Qt layout, so nothing else would adapt them to a new
// width.
void BrowserTabBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTabLayout();
}

}  // namespace client_zell
