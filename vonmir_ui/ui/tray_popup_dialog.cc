#include "vonmir_ui/ui/tray_popup_dialog.h"

#include <utility>

#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui/tray_view.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kWidth = 200;
constexpr int kRowHeight = 30;
constexpr int kTitleHeight = 30;
// The title bar and the two 5-pixel gaps around the list.
constexpr int kFrameHeight = 40;
constexpr int kHideDelayMs = 300;
const char kGlyphConversation[] = "\xee\x9b\xa0";  // U+E6E0

struct RowData {
  QString id;
  QString name;
  int count = 0;
};

// False for a map that lacks a field or whose count is not a decimal number.
bool ReadRow(const VariantPtr& row, RowData* out) {
  std::string id;
  std::string name;
  std::string count;
  if (!page_args::ReadText(row, "conv_id", &id) || !page_args::ReadText(row, "conv_name", &name) ||
      !page_args::ReadText(row, "msg_count", &count))
    return false;
  bool ok = false;
  out->count = QString::fromStdString(count).trimmed().toInt(&ok, 10);
  out->id = QString::fromStdString(id);
  out->name = QString::fromStdString(name);
  return ok;
}

// The free area of the screen that holds `point` (the tray icon, usually in a corner): a popup at the pointer
// would hang off a bottom-right tray. Empty without a screen.
QRect ScreenAreaAt(const QPoint& point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

TrayPopupItemDelegate::TrayPopupItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QString TrayPopupItemDelegate::CountText(int count) {
  return count > 999 ? QStringLiteral("999+") : QString::number(count);
}

QSize TrayPopupItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void TrayPopupItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QRect r = option.rect;
  const int h = r.height();
  const int w = r.width();
  painter->save();
  const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
  painter->fillRect(r, QBrush(lit ? Qt::lightGray : Qt::white, Qt::SolidPattern));

  painter->setFont(GetFontIcon(16));
  painter->drawText(QRect(r.left() + 5, r.top(), h, h), Qt::AlignCenter, QString::fromUtf8(kGlyphConversation));

  QFont regular = GetFontRegular(12);
  regular.setPixelSize(12);
  painter->setFont(regular);
  const int name_width = w - h - 63;
  const QString name = painter->fontMetrics().elidedText(index.data(kNameRole).toString(), Qt::ElideRight, name_width);
  painter->drawText(QRect(r.left() + h + 10, r.top(), name_width, h), Qt::AlignLeft | Qt::AlignVCenter, name);

  painter->setPen(QColor("#191f25"));
  painter->drawText(QRect(r.right() + 1 - 58, r.top(), 50, h), Qt::AlignRight | Qt::AlignVCenter,
                    CountText(index.data(kCountRole).toInt()));
  painter->restore();
}

// ---------------------------------------------------------------------------------------------------------------

TrayPopupDialogUI::TrayPopupDialogUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  visible_timer_ = new QTimer(this);
  visible_timer_->setInterval(kHideDelayMs);
  connect(visible_timer_, &QTimer::timeout, this, &TrayPopupDialogUI::onVisibleTimeout);
}

TrayPopupDialogUI::~TrayPopupDialogUI() {
  // The rows outlive the list, which goes with the widget after this body; no detaching here, as that needs Qt's
  // own statics, which may be gone when the dialog container ends with the process.
  if (model_)
    model_->deleteLater();
}

void TrayPopupDialogUI::setupUi(VariantPtr args) {
  EnsureToolkitResources();
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_AlwaysStackOnTop);
  setFixedWidth(kWidth);
  setStyleSheet("QWidget {background-color: rgb(255, 255, 255);}");
  installEventFilter(this);

  QWidget* title_bar = new QWidget(this);
  title_bar->setFixedHeight(kTitleHeight);
  title_bar->setStyleSheet("QWidget {background-color: rgb(233, 238, 242);}");

  logo_ = new QLabel(title_bar);
  logo_->setPixmap(QPixmap(":/images/logo.png").scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  logo_->setFixedSize(20, 20);
  title_text_ = new QLabel(Localized("pc_traypopup_vonmirgov"), title_bar);
  title_text_->setStyleSheet("QLabel {color: rgb(125, 135, 144);}");
  logo_->installEventFilter(this);

  cancel_twinkle_ = new ZVInteractiveLabel(title_bar);
  cancel_twinkle_->setFocusPolicy(Qt::NoFocus);
  cancel_twinkle_->setText(Localized("pc_traypopup_cancel_twinkle"));
  cancel_twinkle_->setFixedHeight(kTitleHeight);
  cancel_twinkle_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  cancel_twinkle_->setCursor(Qt::PointingHandCursor);
  cancel_twinkle_->setStyleSheet("QLabel {color: rgb(125, 135, 144);} QLabel:hover {color: #3296fa;}");
  connect(cancel_twinkle_, &ZVInteractiveLabel::clicked, this, &TrayPopupDialogUI::clearConv);

  auto* title_layout = new QHBoxLayout(title_bar);
  title_layout->setContentsMargins(5, 0, 5, 0);
  title_layout->setSpacing(0);
  title_layout->addWidget(logo_);
  title_layout->addSpacing(5);
  title_layout->addWidget(title_text_);
  title_layout->addStretch();
  title_layout->addWidget(cancel_twinkle_);

  conv_list_view_ = new QListView(this);
  conv_list_view_->setFocusPolicy(Qt::NoFocus);
  conv_list_view_->setFixedHeight(kRowHeight);
  conv_list_view_->setStyleSheet("QListView {border:none; background-color: white;}");
  conv_list_view_->setItemDelegate(new TrayPopupItemDelegate(conv_list_view_));
  conv_list_view_->viewport()->setAttribute(Qt::WA_Hover);
  connect(conv_list_view_, &QListView::clicked, this, &TrayPopupDialogUI::onItemClicked);

  model_ = new QStandardItemModel();
  conv_list_view_->setModel(model_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_bar);
  layout->addSpacing(5);
  layout->addWidget(conv_list_view_);
  layout->addSpacing(5);

  adjustHeight();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    child->installEventFilter(this);
}

bool TrayPopupDialogUI::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      visible_timer_->stop();
      mouse_hover_ = true;
      break;
    case QEvent::Leave:
      if (!rect().contains(mapFromGlobal(QCursor::pos())) && mouse_hover_) {
        mouse_hover_ = false;
        visible_timer_->start();
      }
      break;
    case QEvent::FocusOut:
      forceHide();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TrayPopupDialogUI::onVisibleTimeout() {
  if (mouse_hover_) {
    visible_timer_->stop();
    return;
  }
  if (isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))) {
    mouse_hover_ = true;
    visible_timer_->stop();
    return;
  }
  hide();
}

void TrayPopupDialogUI::shouldShow() {
  activateWindow();
  grabKeyboard();
  releaseKeyboard();
  visible_timer_->stop();
  show();
  setFocus(Qt::OtherFocusReason);
}

void TrayPopupDialogUI::shouldHide() {
  visible_timer_->start();
}

void TrayPopupDialogUI::forceHide() {
  if (visible_timer_->isActive())
    visible_timer_->stop();
  mouse_hover_ = false;
  hide();
}

bool TrayPopupDialogUI::hasConv() const {
  return model_->rowCount() > 0;
}

void TrayPopupDialogUI::adjustHeight() {
  const int list_height = qMax(kRowHeight, kRowHeight * model_->rowCount());
  conv_list_view_->setFixedHeight(list_height);
  setFixedHeight(list_height + kFrameHeight);
}

void TrayPopupDialogUI::addConv(VariantPtr row) {
  RowData data;
  if (!ReadRow(row, &data))
    return;
  auto* item = new QStandardItem();
  item->setData(data.name, TrayPopupItemDelegate::kNameRole);
  item->setData(data.id, TrayPopupItemDelegate::kIdRole);
  item->setData(data.count, TrayPopupItemDelegate::kCountRole);
  item->setSelectable(false);
  model_->appendRow(item);
  adjustHeight();
  notifyTray();
}

void TrayPopupDialogUI::updateConv(VariantPtr row) {
  RowData data;
  if (!ReadRow(row, &data))
    return;
  const int found = findRow(data.id);
  if (found < 0) {
    addConv(row);
  } else {
    QStandardItem* item = model_->item(found);
    item->setData(data.name, TrayPopupItemDelegate::kNameRole);
    item->setData(data.count, TrayPopupItemDelegate::kCountRole);
  }
  update();
  notifyTray();
}

void TrayPopupDialogUI::removeConv(VariantPtr row) {
  std::string id;
  if (page_args::ReadText(row, "conv_id", &id))
    removeConv(QString::fromStdString(id));
}

void TrayPopupDialogUI::removeConv(const QString& id) {
  const int found = findRow(id);
  if (found < 0)
    return;
  model_->removeRow(found);
  adjustHeight();
  notifyTray();
}

void TrayPopupDialogUI::clearConv() {
  hideByView();
  model_->removeRows(0, model_->rowCount());
  adjustHeight();
  notifyTray();
}

void TrayPopupDialogUI::notifyTray() {
  const bool rows = hasConv();
  if (!rows) {
    mouse_hover_ = false;
    hideByView();
  }
  notifyOwnView(tray_popup_dialog::kViewEventModifyTwinkle, std::make_shared<Variant>(rows));
}

void TrayPopupDialogUI::onItemClicked(const QModelIndex& index) {
  const QString id = index.data(TrayPopupItemDelegate::kIdRole).toString();
  removeConv(id);
  hideByView();
  notifyOwnView(tray_popup_dialog::kViewEventConvClicked, std::make_shared<Variant>(id.toStdString()));
}

int TrayPopupDialogUI::findRow(const QString& id) const {
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (model_->item(row)->data(TrayPopupItemDelegate::kIdRole).toString() == id)
      return row;
  }
  return -1;
}

void TrayPopupDialogUI::notifyOwnView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

void TrayPopupDialogUI::hideByView() {
  if (View* view = getView())
    view->hide();
  else
    forceHide();
}

// ---------------------------------------------------------------------------------------------------------------

TrayPopupDialog::TrayPopupDialog() = default;

// The widget goes with dispose() only: the registry that holds this view ends with the process, when the
// windowing system may be gone already.
TrayPopupDialog::~TrayPopupDialog() = default;

QWidget* TrayPopupDialog::getWidget() {
  return dialog_;
}

QWidget* TrayPopupDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void TrayPopupDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
}

void TrayPopupDialog::create(VariantPtr args) {
  if (!dialog_) {
    dialog_ = new TrayPopupDialogUI(nullptr);
    dialog_->createQt(shared_from_this(), args);
  }
  ViewModelPtr model = ViewModeFactory::Instance().createObject("TrayPopupDialogModel");
  if (!model)
    return;
  bind(model);
  model->action(tray_popup_dialog_mode::kActionFetchConversation, nullptr);
}

void TrayPopupDialog::hide() {
  if (dialog_)
    dialog_->forceHide();
}

void TrayPopupDialog::dispose() {
  delete dialog_;
  dialog_ = nullptr;
}

void TrayPopupDialog::notify(int event, VariantPtr args) {
  switch (event) {
    case tray_popup_dialog::kViewEventModifyTwinkle:
      if (ViewController* tray = ViewRouter::Instance().getObject("TrayView", true))
        tray->notify(tray_view::kViewActionTwinkle, args);
      return;
    case tray_popup_dialog::kViewEventConvClicked:
      if (ViewModelPtr model = viewModel())
        model->action(tray_popup_dialog_mode::kActionConvItemActive, args);
      return;
    default:
      break;
  }
  if (!dialog_)
    return;
  switch (event) {
    case tray_popup_dialog::kViewActionShouldHide:
      dialog_->shouldHide();
      return;
    case tray_popup_dialog::kViewActionAddConv:
      dialog_->addConv(args);
      return;
    case tray_popup_dialog::kViewActionRemoveConv:
      dialog_->removeConv(args);
      return;
    case tray_popup_dialog::kViewActionUpdateConv:
      dialog_->updateConv(args);
      return;
    case tray_popup_dialog::kViewActionClearConv:
      dialog_->clearConv();
      return;
    default:
      return;
  }
}

void TrayPopupDialog::doModal(VariantPtr pos, AlertCallback done) {
  if (!dialog_)
    return;
  dialog_->setWindowModality(Qt::ApplicationModal);
  privateShow(pos);
}

void TrayPopupDialog::showDialog(VariantPtr pos, AlertCallback done) {
  if (!dialog_)
    return;
  dialog_->setWindowModality(Qt::NonModal);
  privateShow(pos);
}

void TrayPopupDialog::privateShow(VariantPtr pos) {
  if (!dialog_->hasConv())
    return;
  activate();
  int64_t x = 0;
  int64_t y = 0;
  if (pos && pos->isMap()) {
    if (pos->has("x") && pos->at("x").isInt64())
      x = pos->at("x").asInt64();
    if (pos->has("y") && pos->at("y").isInt64())
      y = pos->at("y").asInt64();
  }
  const QPoint pointer(static_cast<int>(x), static_cast<int>(y));
  dialog_->move(
      KeptInside(QRect(QPoint(pointer.x(), pointer.y() - dialog_->height()), dialog_->size()), ScreenAreaAt(pointer))
          .topLeft());
  dialog_->shouldShow();
}

}  // namespace client_zell
