/*
 * Lists the members that fit an @-mention above the chat input and turns the chosen row into an
 * answer. A show request stores the anchor and asks the view-model for members; the bound
 * "members" value then reaches setMembers, which builds a new list model, sizes and places the
 * popup and shows it. Mouse clicks and the forwarded Return key both end in onMemberClicked, which
 * notifies the view, and the view answers the caller and hides the popup. Hiding empties the
 * model, so no row or current index is carried over to the next mention.
 */
#include "vonmir_ui/ui/member_at_popup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/member_at_popup_view_model.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/member_avatar_painter.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

constexpr int kWidth = 200;
constexpr int kRowHeight = 48;
// Eight rows and a bit of a ninth, which shows that the list scrolls.
constexpr int kMaxListHeight = 392;
// How far below the anchor the chat pane's point lies.
constexpr int kAnchorDrop = 40;
constexpr int kRowRole = Qt::UserRole + 1;
constexpr char kViewModelName[] = "MemberAtPopupViewModel";
// Object name under which mentionInProgress looks for the chat input in the parent window.
constexpr char kChatInputName[] = "text_edit";
// The one domain whose label is shown beside a name.
constexpr char kShownDomainTag[] = "Vonmir";

const QColor kHoverColor("#ebeced");
const QColor kSelectedColor("#e3e3e5");

// An index that carries no row gives a default-constructed MemberAtIemData, which is why
// EnabledRow and UidOf test isMap() before they read a key.
Variant RowOf(const QModelIndex& index) {
  return index.data(kRowRole).value<MemberAtIemData>().data;
}

// Only a boolean true enables a row: a missing "enable" or a value of another type leaves it grey
// and not selectable.
bool EnabledRow(const Variant& row) {
  return row.isMap() && row.has("enable") && row.at("enable").isBool() && row.at("enable").asBool();
}

// Accepts both signed and unsigned integers; a missing or non-integer uid gives 0.
int64_t UidOf(const Variant& row) {
  if (!row.isMap() || !row.has("uid"))
    return 0;
  const Variant& uid = row.at("uid");
  return uid.isInt64() ? uid.asInt64() : uid.isUint64() ? static_cast<int64_t>(uid.asUint64()) : 0;
}

}  // namespace

// ---- Row delegate ----

MemberAtIemDelegate::MemberAtIemDelegate(QListView* list) : QStyledItemDelegate(list), list_(list) {}

void MemberAtIemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid())
    return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const Variant row = RowOf(index);
  const bool enabled = EnabledRow(row);
  // One pixel less on the right and at the bottom leaves room for the outline, which is stroked
  // along the edge of the path.
  const QRect rect = option.rect.adjusted(0, 0, -1, -1);
  QPainterPath path;
  path.addRect(rect);

  QColor background;
  // Tested first, so a disabled row keeps the same grey whether or not the mouse is over it.
  if (!enabled)
    background = kSelectedColor;
  else if (option.state & QStyle::State_Selected)
    background = kSelectedColor;
  else if (option.state & QStyle::State_MouseOver)
    background = kHoverColor;
  // A default QColor is invalid: a plain enabled row gets no fill and shows the list's own
  // background.
  if (background.isValid()) {
    painter->setPen(background);
    painter->setBrush(background);
    painter->drawPath(path);
  }

  // The 32-pixel avatar in a 48-pixel row leaves 8 pixels above and below. The name starts 44
  // pixels from the row's left edge (6 + 38), 6 pixels after the avatar.
  const QRect icon_rect(rect.x() + 6, rect.y() + 8, 32, 32);
  const QRect name_rect(icon_rect.x() + 38, icon_rect.y() + 8, rect.width() - 38, 20);
  const QString name = QString::fromStdString(page_args::Text(row, "name"));
  PaintMemberAvatar(painter, icon_rect, page_args::Text(row, "avatar_media_id"), name, list_);

  const QFont font = GetFontRegular(14);
  painter->setFont(font);
  painter->setPen(enabled ? QColor(Qt::black) : QColor(Qt::gray));
  painter->drawText(name_rect, Qt::AlignLeft, name);

  if (row.has("queryed_domain_tag") && page_args::Text(row, "queryed_domain_tag") == kShownDomainTag) {
    // The label follows the name as measured in the font it was drawn with: a name 60 pixels wide
    // puts the label at 44 + 60 + 2 = 106 pixels from the row's left edge.
    const int name_width = QFontMetrics(font).horizontalAdvance(name);
    const QRect tag_rect(name_rect.x() + name_width + 2, name_rect.y(), rect.width() - 2 - name_width, 20);
    painter->setPen(QColor(Qt::blue));
    painter->drawText(tag_rect, Qt::AlignLeft, QString("@") + kShownDomainTag);
  }
  painter->restore();
}

// setMembers computes the list's height from the same kRowHeight, so both must keep using one
// constant.
QSize MemberAtIemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(option.rect.width(), kRowHeight);
}

QWidget* MemberAtIemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  return nullptr;
}

// Reports each event as unhandled, so the delegate never edits a row; clicks reach the popup
// through the view's clicked signal.
bool MemberAtIemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  return false;
}

// ---- Widget ----

MemberAtPopupUI::MemberAtPopupUI(QWidget* parent) : PopupUI(parent) {}

MemberAtPopupUI::~MemberAtPopupUI() = default;

void MemberAtPopupUI::setupUi(VariantPtr args) {
  // Comes before the list is built, because the scroll bar style below is read from these
  // resources.
  EnsureChatPopupResources();
  PopupUI::setupUi(args);
  // A child drawn inside the main window and moving with it, not a window of its own.
  setWindowFlags(Qt::FramelessWindowHint);
  setFixedWidth(kWidth);

  list_member_ = new QListView(this);
  list_member_->setObjectName("listMember");
  list_member_->setStyleSheet("border:none;");
  list_member_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_member_->setContextMenuPolicy(Qt::NoContextMenu);
  // Without tracking, the view emits entered only while a mouse button is held down.
  list_member_->setMouseTracking(true);
  list_member_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFile scroll_style(":/qss/qlistview.qss");
  if (scroll_style.open(QIODevice::ReadOnly))
    list_member_->verticalScrollBar()->setStyleSheet(QString::fromUtf8(scroll_style.readAll()));
  list_member_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view doesn't take ownership of a delegate or a model, so both get the list as parent and
  // die with it.
  list_member_->setItemDelegate(new MemberAtIemDelegate(list_member_));
  list_member_->setModel(new QStandardItemModel(list_member_));

  connect(list_member_, &QListView::clicked, this, &MemberAtPopupUI::onMemberClicked);
  connect(list_member_, &QListView::entered, this, &MemberAtPopupUI::onMemberEntered);

  setupLayout(args);
  // An explicit hide keeps this child from appearing together with its parent window; setMembers
  // shows it when there are rows.
  hide();
}

void MemberAtPopupUI::setupLayout(VariantPtr args) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  // The frame's light grey shows as a 1-pixel border around the list.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(list_member_);
}

// hide() and show() both come through here, so each way of hiding drops the rows. The null test
// covers calls made before setupUi has built the list.
void MemberAtPopupUI::setVisible(bool visible) {
  PopupUI::setVisible(visible);
  if (!visible && list_member_)
    if (auto* model = qobject_cast<QStandardItemModel*>(list_member_->model()))
      model->clear();
}

// Answers true when it can't tell, that is without a parent or without a chat input of that name,
// so the list is still shown then.
bool MemberAtPopupUI::mentionInProgress() const {
  if (!parentWidget())
    return true;
  auto* input = parentWidget()->findChild<ZVChatEdit*>(kChatInputName);
  return !input || input->currentCursorIsAt();
}

// An answer can arrive after the user has left the mention, so that is checked before the value is
// looked at. A value that isn't an array leaves the popup as it is, while an empty array hides it.
void MemberAtPopupUI::setMembers(VariantPtr old_value, VariantPtr new_value) {
  if (!mentionInProgress()) {
    hide();
    return;
  }
  if (!new_value || !new_value->isArray())
    return;
  const Variant::Array& rows = new_value->asConstArray();
  if (rows.empty()) {
    hide();
    return;
  }
  // How many, never who: what the user typed after "@" narrowed them.
  LOG(INFO) << "MemberAtPopupUI lists " << rows.size() << " rows";
  auto* model = new QStandardItemModel(list_member_);
  for (const Variant& row : rows) {
    auto* item = new QStandardItem;
    item->setData(QVariant::fromValue(MemberAtIemData{row}), kRowRole);
    // Tool tips are rich text: a name is shown as it is spelt.
    item->setData(QString::fromStdString(page_args::Text(row, "name")).toHtmlEscaped(), Qt::ToolTipRole);
    model->appendRow(item);
  }
  // setModel doesn't delete the model it replaces; left alone, one more would stay on the list
  // after each update.
  QAbstractItemModel* old_model = list_member_->model();
  list_member_->setModel(model);
  if (old_model)
    old_model->deleteLater();
  // Return chooses the first row that can be chosen until Up or Down moves on.
  for (int number = 0; number < model->rowCount(); ++number) {
    // With rows disabled, enabled, enabled, the second becomes current. When none is enabled, no
    // row is chosen here.
    if (EnabledRow(RowOf(model->index(number, 0)))) {
      list_member_->setCurrentIndex(model->index(number, 0));
      break;
    }
  }

  // Three rows give 144 pixels; nine would need 432 and are cut to 392, so the list scrolls.
  const int list_height = std::min(kRowHeight * static_cast<int>(rows.size()), kMaxListHeight);
  list_member_->setFixedHeight(list_height);
  // The 2 extra pixels are the layout's top and bottom margins.
  setFixedHeight(list_height + 2);
  list_member_->scrollToTop();
  list_member_->update();
  // In the parent's coordinates: with the anchor at y 600 and three rows, the popup's top is at
  // 456. It is recomputed for each list, so the popup grows upwards.
  move(pointOrg_.x(), pointOrg_.y() - list_height);
  show();
  raise();
}

// Without a current row, Down starts at the first and Up at the last. The ends don't wrap: with
// five rows, a step down from row 4 gives 5 and is clamped back to 4. Disabled rows are not
// skipped.
void MemberAtPopupUI::moveCurrent(int step) {
  QAbstractItemModel* model = list_member_->model();
  const int count = model ? model->rowCount() : 0;
  if (count == 0)
    return;
  const QModelIndex current = list_member_->currentIndex();
  int number = current.isValid() ? current.row() + step : (step > 0 ? 0 : count - 1);
  number = std::max(0, std::min(count - 1, number));
  list_member_->setCurrentIndex(model->index(number, 0));
  list_member_->scrollTo(model->index(number, 0));
}

void MemberAtPopupUI::selectPrev() {
  moveCurrent(-1);
}

void MemberAtPopupUI::selectNext() {
  moveCurrent(1);
}

void MemberAtPopupUI::selected() {
  const QModelIndex current = list_member_->currentIndex();
  if (current.isValid())
    onMemberClicked(current);
}

// Only stores the point; the popup moves at the next setMembers.
void MemberAtPopupUI::setOrgShowPos(QPoint point) {
  pointOrg_ = point;
}

// A disabled row answers nothing and leaves the popup open, for the mouse and for Return alike.
void MemberAtPopupUI::onMemberClicked(const QModelIndex& index) {
  const Variant row = RowOf(index);
  if (!EnabledRow(row))
    return;
  auto result = std::make_shared<Variant>(Variant::Map());
  (*result)["member_at"] = Variant(page_args::Text(row, "name"));
  (*result)["uid"] = Variant(std::to_string(UidOf(row)));
  if (View* view = getView())
    view->notify(base_popup::kViewEventSuccess, result);
}

void MemberAtPopupUI::onMemberEntered(const QModelIndex& index) {}

// ---- View ----

MemberAtPopup::MemberAtPopup() = default;

MemberAtPopup::~MemberAtPopup() = default;

void MemberAtPopup::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  bindToWidget(view_model, "members", &MemberAtPopupUI::setMembers);
}

void MemberAtPopup::create(VariantPtr args) {
  if (popup_)
    return;
  buildWidget(args);
  makeViewModel(kViewModelName);
}

void MemberAtPopup::notify(int event, VariantPtr value) {
  switch (event) {
    // Success and failure take the same path: the value is passed on and the popup hides.
    case base_popup::kViewEventSuccess:
    case base_popup::kViewEventFailed:
      answerAndHide(value);
      break;
    case member_at_popup::kViewEventSelectPrev:
      if (popup_)
        popup_->selectPrev();
      break;
    case member_at_popup::kViewEventSelectNext:
      if (popup_)
        popup_->selectNext();
      break;
    case member_at_popup::kViewEventSelected:
      if (popup_)
        popup_->selected();
      break;
    default:
      break;
  }
}

void MemberAtPopup::showPopup(VariantPtr args, AlertCallback callback) {
  LOG(INFO) << "MemberAtPopup " << (args ? args->dump() : std::string());
  // A malformed request returns before holdCallback, so the new callback isn't kept and the held
  // one stays.
  if (!popup_ || !args || !args->isMap() || !args->has("show") || !args->at("show").isBool()) {
    LOG(WARNING) << "MemberAtPopup showPopup: arguments need \"show\"";
    return;
  }
  if (args->at("show").asBool()) {
    if (!args->has("popup_px") || !args->has("popup_py") || !args->at("popup_px").isInt64() ||
        !args->at("popup_py").isInt64()) {
      LOG(WARNING) << "MemberAtPopup showPopup: arguments need \"popup_px\" and \"popup_py\"";
      return;
    }
    // Nothing is shown here; the popup appears once setMembers receives rows.
    if (ViewModelPtr model = viewModel())
      model->action(member_at_popup_view_mode::kActionGetMembers, args);
    const QPoint global(static_cast<int>(args->at("popup_px").asInt64()),
                        static_cast<int>(args->at("popup_py").asInt64()) + kAnchorDrop);
    QWidget* main = popup_->parentWidget();
    // A child is moved in its parent's coordinates, so the screen point is converted; without a
    // parent it is used as it is.
    popup_->setOrgShowPos(main ? main->mapFromGlobal(global) : global);
  } else {
    popup_->hide();
  }
  // Comes after the hide above, so that hide can only answer the earlier callback, not this one.
  holdCallback(std::move(callback));
}

}  // namespace client_zell
