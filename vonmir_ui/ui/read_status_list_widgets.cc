#include "vonmir_ui/ui/read_status_list_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/member_avatar_painter.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kRowHeight = 48;
constexpr int kRowRole = Qt::UserRole + 1;
const QColor kBlue(50, 150, 250);
const QColor kHoverColor("#ebeced");
const QColor kSelectedColor("#e3e3e5");
constexpr char kCheckGlyph[] = "&#xe719;";
constexpr char kNoticeGlyph[] = "&#xe80d;";

constexpr int kChannelWidth = 120;
constexpr int kChannelHeight = 30;
struct Channel {
  const char* name;
  const char* text_key;
};
const Channel kChannels[] = {{"vms", "pc_im_zelltype_vms"},
                             {"shan_sms", "pc_im_zelltype_shan_sms"},
                             {"sms", "pc_im_zelltype_sms"},
                             {"app", "pc_im_zelltype_app"}};
constexpr char kChannelStyle[] =
    "QToolButton{background-color: #fdfdfd;}                      QToolButton:hover{background-color: #f5f6f7;}";

// The round tick of select mode and of the select-all box: filled and ticked, or only its outline.
void PaintCheckCircle(QPainter* painter, const QRect& square, bool checked) {
  painter->save();
  if (checked) {
    painter->setPen(kBlue);
    painter->setBrush(kBlue);
    painter->drawEllipse(square);
    painter->setPen(Qt::white);
    painter->setFont(GetFontIcon(18));
    painter->drawText(square, Qt::AlignCenter, IconFontText(kCheckGlyph));
  } else {
    painter->setPen(kBlue);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(square);
  }
  painter->restore();
}

}  // namespace

// ---- Row delegate ----

MemberReadItemDelegate::MemberReadItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void MemberReadItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  if (!index.isValid())
    return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect& rect = option.rect;
  painter->fillRect(rect, Qt::white);
  const Variant record = index.data(kRowRole).value<MemberReadIemData>().data;
  const auto* model = qobject_cast<const QStandardItemModel*>(index.model());
  const QStandardItem* item = model ? model->itemFromIndex(index) : nullptr;

  QColor background = itemColor;
  if (option.state & QStyle::State_MouseOver)
    background = kHoverColor;
  else if (option.state & QStyle::State_Selected)
    background = kSelectedColor;
  painter->setPen(background);
  painter->setBrush(background);
  painter->drawRect(QRect(rect.topLeft(), rect.bottomRight()));

  int left = rect.left() + 6;
  if (b_mode_select_ && item && item->isCheckable()) {
    PaintCheckCircle(painter, QRect(left, rect.top() + 8, 20, 20), item->checkState() == Qt::Checked);
    left += 22;
  }

  const QRect avatar(left, rect.top() + 4, 32, 32);
  const QRect badge(left + 22, rect.top() + 26, 12, 12);
  const QRect name_rect(left + 38, rect.top() + 8, rect.right() - rect.left() - 38, 20);
  const QString name = QString::fromStdString(page_args::Text(record, "name"));
  PaintMemberAvatar(painter, avatar, page_args::Text(record, "avatar_media_id"), name,
                    const_cast<QWidget*>(option.widget));

  if (record.isMap() && record.has("zell") && record.at("zell").isBool() && record.at("zell").asBool()) {
    painter->setPen(Qt::white);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(badge);
    painter->setPen(kBlue);
    painter->setBrush(kBlue);
    painter->drawEllipse(badge.adjusted(1, 1, -1, -1));
    painter->setPen(Qt::white);
    painter->setFont(GetFontIcon(10));
    painter->drawText(badge, Qt::AlignCenter, IconFontText(kNoticeGlyph));
  }

  painter->setPen(Qt::black);
  painter->setFont(GetFontRegular(14));
  painter->drawText(name_rect, name);
  painter->restore();
}

QSize MemberReadItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(option.rect.width(), kRowHeight);
}

QWidget* MemberReadItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
  return nullptr;
}

bool MemberReadItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
  return false;
}

void MemberReadItemDelegate::setModeSelect(bool select) {
  b_mode_select_ = select;
}

void MemberReadItemDelegate::setItemColor(const QColor& color) {
  itemColor = color;
}

// ---- Select-all box ----

ZVButtonCheckBox::ZVButtonCheckBox(const QString& text, bool checked, QWidget* parent)
    : QToolButton(parent), b_check_(checked), text_(text) {}

void ZVButtonCheckBox::setButtonChecked(bool checked) {
  b_check_ = checked;
  update();
}

void ZVButtonCheckBox::mouseReleaseEvent(QMouseEvent* event) {
  // Instead of the button's own click: only buttonClicked reports it.
  b_check_ = !b_check_;
  update();
  emit buttonClicked(b_check_);
}

void ZVButtonCheckBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor("#e4e4e4"));
  painter.drawLine(10, 0, width() - 21, 0);
  PaintCheckCircle(&painter, QRect(6, 8, 20, 20), b_check_);
  painter.setPen(Qt::black);
  painter.setFont(getFontInPx(14, false));
  painter.drawText(QRect(32, 4, width() - 26, 20), text_);
}

// ---- Channel list ----

ZellTypeListWidget::ZellTypeListWidget(QWidget* parent) : QFrame(parent) {
  setupUi();
}

void ZellTypeListWidget::setupUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 5, 10, 5);
  layout->setSpacing(5);
  QToolButton** members[] = {&ptr_button_zell_vms_, &ptr_button_zell_shan_sms_, &ptr_button_zell_sms_,
                             &ptr_button_zell_app_};
  for (size_t i = 0; i < sizeof(kChannels) / sizeof(kChannels[0]); ++i) {
    const std::string name = kChannels[i].name;
    auto* button = new QToolButton(this);
    *members[i] = button;
    map_buttons_.insert(name, button);
    const QString channel = QString::fromStdString(name);
    connect(button, &QToolButton::clicked, this, [this, channel] { emit buttonClicked(channel); });
    button->setText(Localized(kChannels[i].text_key));
    button->setObjectName(channel);
    button->setStyleSheet(kChannelStyle);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(button);
  }
  // All four until a configuration says otherwise.
  setFixedSize(kChannelWidth, kChannelHeight * static_cast<int>(map_buttons_.size()));
}

void ZellTypeListWidget::setButtonList(const QStringList& names) {
  int height = 0;
  for (auto it = map_buttons_.begin(); it != map_buttons_.end(); ++it) {
    if (!names.contains(QString::fromStdString(it.key())))
      it.value()->hide();
    else if (!it.value()->isHidden())
      height += kChannelHeight;
  }
  setFixedSize(kChannelWidth, height);
}

}  // namespace client_zell
