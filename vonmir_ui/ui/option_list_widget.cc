/*
 * Draws a pop-up bubble holding a scrollable list of names with an icon, and signals which row was
 * clicked. initList builds the view, its delegate and the model on first use, then refills the
 * model and fits the widget's size to the rows. Each row carries its id and name as item data, so
 * a click is answered from the model alone. paintEvent draws the bubble in the margins the layout
 * leaves around the list.
 */
#include "vonmir_ui/ui/option_list_widget.h"

#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"

namespace client_zell {
namespace {

const int kRowHeight = 40;
const int kMargin = 8;
const int kFontSize = 20;
// The bubble's height counts this much a row, less than a row's own height: from two rows on, the list scrolls.
const int kItemHeight = 34;
const int kMinWidth = 200;
// Reached at eight rows: seven need 7 * 34 + 30 = 268, eight would need 302 and are cut to 300.
const int kMaxHeight = 300;
// The icon and the row's padding beside the name.
const int kTextExtra = 42;
// Room above the list: the arrow's 12 px and a gap.
const int kTopMargin = 20;
// Added once to the height: 28 of it are the layout's top and bottom margins, 20 and 8.
const int kListExtraHeight = 30;
const int kArrowHeight = 12;
const int kArrowHalfWidth = 8;

// The %1 is filled with kFontSize when the sheet is applied.
const char kListStyle[] =
    "QListView {background: transparent; border:none;}QListView::item {background:#ffffff; color:#000000;"
    "font-size: %1px;}QListView::item:hover {background:#dddddd;}";
const char kHorizontalBarStyle[] =
    "QScrollBar:horizontal {border: none;background: #ffffff;width: 8px;margin: 0px 0 0px 0;}"
    "QScrollBar::handle:line:horizontal {background: Gainsboro;min-width: 20px;border-radius: 4px;border: none;}"
    "QScrollBar::add-line:line:horizontal {border: 0px solid grey;background: #32CC99;width: 0px;"
    "subcontrol-position: bottom;subcontrol-origin: margin;}"
    "QScrollBar::sub-line:line:horizontal {border: 0px solid grey;background: #32CC99;width: 0px;"
    "subcontrol-position: top;subcontrol-origin: margin;}"
    "QScrollBar::add-page:line:horizontal, QScrollBar::sub-page:line:horizontal {background: none;width: 0px;"
    "height: 0px;}";
const char kVerticalBarStyle[] =
    "QScrollBar:vertical {border: none;background: #ffffff;width: 8px;margin: 0px 0 0px 0;}"
    "QScrollBar::handle:vertical {background: Gainsboro;min-height: 20px;border-radius: 4px;border: none;}"
    "QScrollBar::add-line:vertical {border: 0px solid grey;background: #32CC99;height: 0px;"
    "subcontrol-position: bottom;subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical {border: 0px solid grey;background: #32CC99;height: 0px;"
    "subcontrol-position: top;subcontrol-origin: margin;}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none;width: 0px;height: 0px;}";

// The image is chosen by the current locale. It is read again at each initList, so a changed
// locale shows at the next refill. Qt expects forward slashes, hence the conversion.
QString RowIcon() {
  const biz::AppContext& context = biz::AppContext::Instance();
  const base::FilePath path =
      context.app_resources_path().Append("image").Append(context.locale()).Append("workbench").Append("arch.png");
  return QDir::fromNativeSeparators(QString::fromStdString(path.AsUTF8Unsafe()));
}

}  // namespace

void OptionListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
}

// Keeps the style's width and replaces only the height.
QSize OptionListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

OptionListWidget::OptionListWidget(QWidget* parent) : QWidget(parent) {
  // So that the signal's argument can be queued and recorded.
  static const int registered = qRegisterMetaType<OptionInfo>("OptionInfo");
  (void)registered;
  // Qt::Popup makes this a window of its own even with a parent, and Qt closes it on a click
  // outside.
  setWindowFlags(Qt::Popup);
  // Without this the strips beside the arrow, which paintEvent leaves unpainted, would show as a
  // filled rectangle.
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
}

void OptionListWidget::initList(const std::vector<OptionInfo>& infos) {
  if (!list_view_) {
    list_view_ = new QListView(this);
    list_view_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    // A view doesn't own its delegate, so the delegate is made a child of the view to be deleted
    // with it.
    list_view_->setItemDelegate(new OptionListItemDelegate(list_view_));
    list_view_->setStyleSheet(QString(kListStyle).arg(kFontSize));
    list_view_->horizontalScrollBar()->setStyleSheet(kHorizontalBarStyle);
    list_view_->verticalScrollBar()->setStyleSheet(kVerticalBarStyle);
    // Connected inside the first-use block; connecting at every refill would emit the signal
    // several times for one click.
    connect(list_view_, &QListView::clicked, this, [this](const QModelIndex& index) {
      OptionInfo info;
      info.corpid = index.data(OptionDataCorpID).toString().toStdString();
      info.name = index.data(OptionDataName).toString().toStdString();
      emit optionClicked(info);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kTopMargin, kMargin, kMargin);
    layout->addWidget(list_view_);
    setLayout(layout);
  }
  if (!model_) {
    model_ = new QStandardItemModel(this);
    list_view_->setModel(model_);
  }
  // Deletes the old items, so calling again replaces the rows instead of adding to them. An empty
  // `infos` leaves an empty list 200 px wide.
  model_->clear();

  const QIcon icon(RowIcon());
  const QFontMetrics metrics(list_view_->font());
  int width = kMinWidth;
  for (const OptionInfo& info : infos) {
    const QString name = QString::fromStdString(info.name);
    auto* item = new QStandardItem(icon, name);
    // Items are editable by default, and a double click would open a text editor in the row.
    item->setEditable(false);
    item->setData(name, OptionDataName);
    item->setData(QString::fromStdString(info.corpid), OptionDataCorpID);
    model_->appendRow(item);
    // The widest name decides, but never below the minimum: a name of 250 px gives 292, one of 100
    // px stays at 200.
    width = std::max(width, metrics.horizontalAdvance(name) + kTextExtra);
  }
  list_view_->setFixedWidth(width);
  const int rows = static_cast<int>(infos.size());
  // For three rows and a list 200 px wide this gives 216 by 132: 200 + 2 * 8, and 3 * 34 + 30.
  setFixedSize(width + 2 * kMargin, std::min(rows * kItemHeight + kListExtraHeight, kMaxHeight));
}

// Traces the outline clockwise from the top left corner below the arrow. At a width of 216 the
// arrow leaves the top edge at x = 100, peaks at 108 and returns at 116.
void OptionListWidget::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainterPath bubble;
  bubble.moveTo(0, kArrowHeight);
  bubble.lineTo(w / 2 - kArrowHalfWidth, kArrowHeight);
  bubble.lineTo(w / 2, 0);
  bubble.lineTo(w / 2 + kArrowHalfWidth, kArrowHeight);
  // One pixel short of the width, and below of the height, because the outline would otherwise
  // fall outside the widget and be clipped.
  bubble.lineTo(w - 1, kArrowHeight);
  bubble.lineTo(w - 1, h - 1);
  bubble.lineTo(0, h - 1);
  bubble.lineTo(0, kArrowHeight);
  QPainter painter(this);
  painter.setPen(QColor(222, 222, 222, 255));
  painter.setBrush(Qt::white);
  painter.drawPath(bubble);
}

}  // namespace client_zell
