/*
 * Shows who has read a message and who has not, in two columns, and lets the user pick unread
 * members and send them a zell through a chosen channel. ReadStatusPopup makes the view-model and
 * then the widget; showPopup asks for the members, and the bound properties come back to
 * ReadStatusPopupUI, where setMemberInfos sizes the card and shows it. The widget's page mode
 * decides which bar is visible and what a click on an unread row does. User choices travel as view
 * events to ReadStatusPopup::notify, which turns them into view-model actions.
 */
#include "vonmir_ui/ui/read_status_at_popup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <QCursor>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/read_statust_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/common/round_control_item.h"
#include "vonmir_ui/ui/member_avatar_painter.h"
#include "vonmir_ui/ui/read_status_list_widgets.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kWidth = 350;
constexpr int kHeight = 450;
constexpr int kRowHeight = 48;
// Title, headings and the select-all box around the rows.
constexpr int kChromeHeight = 200;
constexpr int kBarHeight = 40;
// Distance kept from the pointer and from the bottom of the screen.
constexpr int kPointerGap = 20;
constexpr int kBottomGap = 10;
constexpr int kRowRole = Qt::UserRole + 1;
constexpr char kViewModelName[] = "ReadStatusPopupViewModel";
constexpr char kNoticeGlyph[] = "&#xe80d;";
constexpr char kBarStyle[] = "background-color: #E8E8E8; border:none;";
constexpr char kZellButtonStyle[] = "QToolButton{ color:#3296fa;} QToolTip{background-color:black;color:white;}";
constexpr char kSendButtonStyle[] =
    "QToolButton{background-color: #3296FA; border-radius: 2px; color: white;}    QToolButton:hover{background-color: "
    "#64A9FD;}";
constexpr char kHeadingStyle[] = "background-color: white; color: black;";

// The member record that setReadMembers or setUnReadMembers stored in the row under kRowRole.
Variant RecordOf(const QModelIndex& index) {
  return index.data(kRowRole).value<MemberReadIemData>().data;
}

QListView* MakeMemberList(QWidget* parent, const char* name) {
  auto* list = new QListView(parent);
  list->setObjectName(name);
  list->setStyleSheet("border:none;");
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setContextMenuPolicy(Qt::NoContextMenu);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setMouseTracking(true);
  // A view does not own its delegate, so the parent does. Each list gets its own, which lets
  // select mode be switched on for the unread list alone.
  auto* delegate = new MemberReadItemDelegate(parent);
  delegate->setItemColor(QColor("#FFFFFF"));
  list->setItemDelegate(delegate);
  QFile scroll_style(":/qss/qlistview.qss");
  if (scroll_style.open(QIODevice::ReadOnly))
    list->verticalScrollBar()->setStyleSheet(QString::fromUtf8(scroll_style.readAll()));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

QLabel* MakeHeading(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setStyleSheet(kHeadingStyle);
  label->setFont(GetFontRegular(14));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFixedHeight(kBarHeight);
  label->setIndent(10);
  return label;
}

// Rich text: the lead and the number one size larger, the localized words after them one size
// smaller.
QString CountText(const QString& lead, int count, const char* state_key) {
  return "<font size = '+1'>" + lead + QString::number(count) + "</ font>" + "<font size = '-1'>" +
         Localized("pc_read_status_count") + Localized(state_key) + "</ font>";
}

QHBoxLayout* BarLayout(QWidget* bar) {
  auto* layout = new QHBoxLayout(bar);
  layout->setSpacing(0);
  layout->setContentsMargins(10, 1, 10, 1);
  return layout;
}

// Has no parent yet; the addLayout call in setupLayout adopts it together with its widgets.
QVBoxLayout* Column() {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

// ---- Widget ----

ReadStatusPopupUI::ReadStatusPopupUI(QWidget* parent) : PopupUI(parent) {}

ReadStatusPopupUI::~ReadStatusPopupUI() = default;

// Builds the widgets, connects them, asks for the channels and lays everything out. The order
// matters at the end: onPageModeChange uses both the unread delegate and the channel list, so it
// runs last.
void ReadStatusPopupUI::setupUi(VariantPtr args) {
  EnsureChatPopupResources();
  PopupUI::setupUi(args);
  setFixedSize(kWidth, kHeight);
  setStyleSheet("background-color: white; border:none;");
  setFocusPolicy(Qt::NoFocus);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor("#444444"));
  shadow->setBlurRadius(5);
  setGraphicsEffect(shadow);

  label_title_ = new QLabel(this);
  label_title_->setFixedHeight(kBarHeight);
  label_title_->setStyleSheet(kBarStyle);
  label_title_->setFont(GetFontRegular(14));
  label_icon_ = new ZVRoundLabel(label_title_);
  label_icon_->setFixedSize(20, 20);
  label_icon_->setFont(GetFontIcon(12));
  label_icon_->setIconColor(QColor("#3296FA"));
  label_icon_->setIconText(IconFontText(kNoticeGlyph), Qt::white);
  label_icon_->hide();
  button_zell_ = new QToolButton(label_title_);
  button_zell_->setText(Localized("pc_im_zell_once"));
  button_zell_->setStyleSheet(kZellButtonStyle);
  button_zell_->setToolTip(Localized("pc_im_zell_once_tip"));
  button_zell_->setFont(GetFontRegular(14));
  button_zell_->hide();

  label_title_send_ = new QLabel(this);
  label_title_send_->setFixedHeight(kBarHeight);
  label_title_send_->setStyleSheet(kBarStyle);
  label_title_send_->setFont(GetFontRegular(14));
  button_cancel_ = new QToolButton(label_title_send_);
  button_cancel_->setText(Localized("pc_common_cancel"));
  button_cancel_->setStyleSheet("background-color: transparent; border:none;");
  button_send_ = new QToolButton(label_title_send_);
  button_send_->setFixedHeight(30);
  button_send_->setText(Localized("pc_im_send_zell"));
  button_send_->setStyleSheet(kSendButtonStyle);

  button_check_box_ = new ZVButtonCheckBox(Localized("pc_conv_chat_edit_menu_select_all"), true, this);
  button_check_box_->setFixedHeight(30);
  button_check_box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  list_read_member_ = MakeMemberList(this, "list_read_member");
  list_unread_member_ = MakeMemberList(this, "list_unread_member");
  // The cast holds because MakeMemberList installs exactly this delegate type.
  unread_delegate_ = static_cast<MemberReadItemDelegate*>(list_unread_member_->itemDelegate());
  label_unread_ = MakeHeading(this);
  label_read_ = MakeHeading(this);

  // The mode is set first and applied with reset false; true would throw it back to PageMode_View.
  connect(button_zell_, &QToolButton::clicked, this, [this] {
    page_mode_ = PageMode_Select;
    onPageModeChange(false);
  });
  connect(button_cancel_, &QToolButton::clicked, this, [this] {
    page_mode_ = PageMode_View;
    onPageModeChange(false);
  });
  connect(button_send_, &QToolButton::clicked, this, &ReadStatusPopupUI::onSendZellClicked);
  connect(list_read_member_, &QListView::clicked, this, &ReadStatusPopupUI::onReadMemberClicked);
  connect(list_unread_member_, &QListView::clicked, this, &ReadStatusPopupUI::onUnReadMemberClicked);
  connect(button_check_box_, &ZVButtonCheckBox::buttonClicked, this, &ReadStatusPopupUI::onSelectAllClicked);

  // It must exist before the event: a loaded configuration answers before the event returns.
  type_list_widget_ = new ZellTypeListWidget(this);
  // The channel list goes into no layout: it floats over the card and is placed by
  // onSendZellClicked.
  type_list_widget_->hide();
  if (View* view = getView())
    view->notify(read_status_popup::kViewEventGetZellTypes, nullptr);
  connect(type_list_widget_, &ZellTypeListWidget::buttonClicked, this, &ReadStatusPopupUI::onSendZellMsg);

  setupLayout(args);
  onPageModeChange(false);
}

// Both bars are stacked at the top of the card. A box layout gives no room to a hidden widget, so
// the one that onPageModeChange shows takes the place of the other, and the same goes for the
// select-all box under the unread rows.
void ReadStatusPopupUI::setupLayout(VariantPtr args) {
  QHBoxLayout* title = BarLayout(label_title_);
  auto* caption = new QLabel(Localized("pc_im_messsage_receiver_list"), label_title_);
  caption->setFont(GetFontRegular(14));
  title->addWidget(caption);
  title->addStretch();
  title->addWidget(label_icon_);
  title->addWidget(button_zell_);

  QHBoxLayout* select = BarLayout(label_title_send_);
  select->addWidget(button_cancel_);
  select->addStretch();
  select->addWidget(button_send_);

  QVBoxLayout* unread = Column();
  unread->addWidget(label_unread_);
  unread->addWidget(list_unread_member_);
  unread->addWidget(button_check_box_);
  QVBoxLayout* read = Column();
  read->addWidget(label_read_);
  read->addWidget(list_read_member_);

  auto* lists = new QHBoxLayout;
  lists->setSpacing(0);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->addLayout(unread);
  auto* separator = new QLabel(this);
  separator->setFixedWidth(1);
  separator->setStyleSheet("border:none;background-color:#e4e4e4;");
  lists->addWidget(separator);
  lists->addLayout(read);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(label_title_);
  layout->addWidget(label_title_send_);
  layout->addLayout(lists);
}

// Applies page_mode_ to the widgets, after going back to PageMode_View if reset is set. Callers
// that want another mode must assign page_mode_ beforehand.
void ReadStatusPopupUI::onPageModeChange(bool reset) {
  if (reset)
    page_mode_ = PageMode_View;
  LOG(INFO) << "PageMode " << page_mode_;
  switch (page_mode_) {
    case PageMode_View:
      label_icon_->show();
      button_zell_->show();
      label_title_->show();
      label_title_send_->hide();
      button_check_box_->hide();
      unread_delegate_->setModeSelect(false);
      break;
    case PageMode_Select:
      label_icon_->hide();
      button_zell_->hide();
      label_title_->hide();
      label_title_send_->show();
      button_check_box_->show();
      unread_delegate_->setModeSelect(true);
      break;
    // Takes away the notice icon and button but leaves the bars and the select-all box as the mode
    // before set them; the reset to PageMode_View in showPopup provides the plain title bar.
    case PageMode_Zelled:
      label_icon_->hide();
      button_zell_->hide();
      unread_delegate_->setModeSelect(false);
      break;
  }
  // Switching the delegate changes nothing in the model, so the rows need an explicit repaint.
  list_unread_member_->viewport()->update();
  // An open channel list does not outlive a change of mode.
  type_list_widget_->hide();
}

// Finishes an opening that showPopup began: picks the mode from "type", fits the height to the
// member count, keeps the card above the bottom of the screen and shows it. A value that is not a
// map changes nothing, so the card is not shown by it.
void ReadStatusPopupUI::setMemberInfos(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value || !new_value->isMap())
    return;
  LOG(INFO) << "setMemberInfos " << new_value->dump();
  const Variant& infos = *new_value;
  const std::string type = infos.has("type") && infos.at("type").isString() ? infos.at("type").asConstString() : "";
  // For these two types the card is view-only, without the notice button; other types keep the
  // current mode.
  if (type == "ZELL" || type == "EXTERNAL_GROUP") {
    page_mode_ = PageMode_Zelled;
    onPageModeChange(false);
  }
  // Without a count the chrome alone remains, 200 px. Three members give 48 * 3 + 200 = 344; six
  // would give 488 and are cut to 450, after which the lists scroll. The minimum is taken in 64
  // bits, before the cast to int.
  int height = kChromeHeight;
  if (infos.has("max_members_count") && infos.at("max_members_count").isInt64())
    height = static_cast<int>(
        std::min<int64_t>(kRowHeight * infos.at("max_members_count").asInt64() + kChromeHeight, kHeight));
  setFixedHeight(height);
  int y = this->y();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // With the available area ending at 1040, a card of 344 at y 700 would need 1054 including the
    // gap, so it moves up to 1040 - 344 - 10 = 686.
    const int bottom = screen->availableGeometry().y() + screen->availableGeometry().height();
    if (y + height + kBottomGap > bottom)
      y = bottom - height - kBottomGap;
  }
  move(x(), y);
  show();
}

// Replaces all rows of the read column; a value that is not an array leaves the old ones.
void ReadStatusPopupUI::setReadMembers(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value || !new_value->isArray())
    return;
  LOG(INFO) << "setReadMembers " << new_value->asConstArray().size();
  auto* model = new QStandardItemModel(this);
  for (const Variant& record : new_value->asConstArray()) {
    auto* item = new QStandardItem;
    item->setData(QVariant::fromValue(MemberReadIemData{record}), kRowRole);
    model->appendRow(item);
  }
  // A view does not delete the model it is given, so the previous one is released here, after the
  // list has moved to the new one. On the first call there is none.
  QAbstractItemModel* old_model = list_read_member_->model();
  list_read_member_->setModel(model);
  if (old_model)
    old_model->deleteLater();
  list_read_member_->viewport()->update();
  label_read_->setText(CountText("", model->rowCount(), "pc_read_status_read"));
}

// Refills the unread column with every member checked, so a zell goes to all of them unless the
// user unchecks some. The check state lives twice, in the items and by row in
// map_unread_check_states_, and both must change together.
void ReadStatusPopupUI::setUnReadMembers(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value || !new_value->isArray())
    return;
  LOG(INFO) << "UnReadMembers " << new_value->asConstArray().size();
  map_unread_check_states_.clear();
  if (!list_unread_model_)
    list_unread_model_ = new QStandardItemModel(this);
  list_unread_model_->clear();
  for (const Variant& record : new_value->asConstArray()) {
    auto* item = new QStandardItem;
    item->setCheckable(true);
    item->setCheckState(Qt::Checked);
    item->setData(QVariant::fromValue(MemberReadIemData{record}), kRowRole);
    list_unread_model_->appendRow(item);
    // Only after appendRow does the item know its row; before that row() is -1.
    map_unread_check_states_[item->row()] = true;
  }
  button_check_box_->setButtonChecked(true);
  list_unread_member_->setModel(list_unread_model_);
  list_unread_member_->viewport()->update();
  label_unread_->setText(CountText("  ", list_unread_model_->rowCount(), "pc_read_status_unread"));
}

// Takes the answer to kViewEventGetZellTypes: an array of channel names. Entries that are not
// strings are skipped.
void ReadStatusPopupUI::initZellTypeList(VariantPtr old_value, VariantPtr new_value) {
  LOG(INFO) << "initZellTypeList " << (new_value ? new_value->dump() : std::string());
  if (!type_list_widget_ || !new_value || !new_value->isArray())
    return;
  QStringList names;
  const Variant::Array& channels = new_value->asConstArray();
  // Filled from the back: channels a, b, c become buttons c, b, a.
  for (auto it = channels.rbegin(); it != channels.rend(); ++it)
    if (it->isString())
      names.append(QString::fromStdString(it->asConstString()));
  type_list_widget_->setButtonList(names);
}

// Opens the member's profile at the pointer, in screen coordinates, through the shell's hook;
// without a hook the click does nothing.
void ReadStatusPopupUI::showProfile(const QModelIndex& index) {
  const Variant record = RecordOf(index);
  const ShellViewModelHooks hooks = GetShellViewModelHooks();
  if (!hooks.show_profile_popup)
    return;
  const QPoint pointer = QCursor::pos();
  hooks.show_profile_popup(pointer.x(), pointer.y(), page_args::Int(record, "uid", 0, page_args::kIntegers),
                           page_args::Int(record, "tenant_id", 0, page_args::kIntegers), 0, false);
}

void ReadStatusPopupUI::onReadMemberClicked(const QModelIndex& index) {
  showProfile(index);
}

// In select mode a click toggles the row, in the other modes it opens the profile.
void ReadStatusPopupUI::onUnReadMemberClicked(const QModelIndex& index) {
  if (page_mode_ != PageMode_Select) {
    showProfile(index);
    return;
  }
  QStandardItem* item = list_unread_model_ ? list_unread_model_->itemFromIndex(index) : nullptr;
  LOG(INFO) << "UnReadMember " << item;
  if (!item)
    return;
  // Item and map get the same new state, then the select-all box follows. With three rows checked,
  // a click on the second makes the map true, false, true and clears the box; a second click sets
  // it again.
  const bool checked = item->checkState() != Qt::Checked;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  map_unread_check_states_[index.row()] = checked;
  button_check_box_->setButtonChecked(isAllItemSelected());
}

// Reads the map, not the items. An empty list counts as fully selected, in line with the checked
// box that setUnReadMembers leaves.
bool ReadStatusPopupUI::isAllItemSelected() {
  for (bool checked : map_unread_check_states_)
    if (!checked)
      return false;
  return true;
}

// Writes items and map alike, so that a later single click computes the box from current values.
void ReadStatusPopupUI::selectAllItem(bool checked) {
  if (!list_unread_model_)
    return;
  for (int row = 0; row < list_unread_model_->rowCount(); ++row) {
    list_unread_model_->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    map_unread_check_states_[row] = checked;
  }
}

void ReadStatusPopupUI::onSelectAllClicked(bool b_checked) {
  LOG(INFO) << "clicked b_checked " << (b_checked ? 1 : 0);
  selectAllItem(b_checked);
  list_unread_member_->viewport()->update();
}

// The uids of the checked rows, in row order, read from the items' own check states.
std::vector<int64_t> ReadStatusPopupUI::getAllSelectedItem() {
  std::vector<int64_t> uids;
  if (!list_unread_model_)
    return uids;
  for (int row = 0; row < list_unread_model_->rowCount(); ++row) {
    QStandardItem* item = list_unread_model_->item(row);
    if (item && item->checkState() == Qt::Checked)
      uids.push_back(
          page_args::Int(item->data(kRowRole).value<MemberReadIemData>().data, "uid", 0, page_args::kIntegers));
  }
  return uids;
}

// Only opens the list of channels; the sending happens in onSendZellMsg once a channel is clicked.
void ReadStatusPopupUI::onSendZellClicked() {
  LOG(INFO) << "ZellClicked";
  if (!type_list_widget_)
    return;
  // Hangs under the place of the notice button, which the select bar covers.
  const QRect anchor = button_zell_->geometry();
  // The button is hidden in select mode but keeps the geometry of its last layout. Right edges
  // line up: with the anchor's right at 330 and a list 100 wide, the list starts at x 230.
  type_list_widget_->move(anchor.right() - type_list_widget_->width(), anchor.bottom() + 2);
  type_list_widget_->show();
  type_list_widget_->raise();
}

// Sends one array, the channel name first and then the uids of the checked members, for example
// ["name", 11, 12]. The receiver must tell them apart by position.
void ReadStatusPopupUI::onSendZellMsg(QString type_name) {
  LOG(INFO) << "onSendZellMsg " << type_name.toStdString();
  const std::vector<int64_t> uids = getAllSelectedItem();
  auto message = std::make_shared<Variant>(Variant::Array());
  message->asArray().push_back(Variant(type_name.toStdString()));
  for (int64_t uid : uids)
    message->asArray().push_back(Variant(static_cast<long>(uid)));
  LOG(INFO) << "notify kViewEventSendZellMsg " << message->dump();
  if (View* view = getView())
    view->notify(read_status_popup::kViewEventSendZellMsg, message);
  // Closes at once, without waiting for the result; the caller's callback is answered later, from
  // notify.
  hide();
}

// Deliberately empty: the event stays accepted, so the release does not travel on to the parent
// widget.
void ReadStatusPopupUI::mouseReleaseEvent(QMouseEvent* event) {}

// ---- View ----

ReadStatusPopup::ReadStatusPopup() = default;

ReadStatusPopup::~ReadStatusPopup() = default;

// Ties each view-model property to the widget method that takes its old and new value; the names
// must match the view-model's.
void ReadStatusPopup::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  bindToWidget(view_model, "read_members", &ReadStatusPopupUI::setReadMembers);
  bindToWidget(view_model, "unread_members", &ReadStatusPopupUI::setUnReadMembers);
  bindToWidget(view_model, "zell_type_list", &ReadStatusPopupUI::initZellTypeList);
  bindToWidget(view_model, "set_member_infos", &ReadStatusPopupUI::setMemberInfos);
}

// Works once; later calls keep the existing widget, which is reused for every showing.
void ReadStatusPopup::create(VariantPtr args) {
  if (popup_)
    return;
  // Made first: building the widget asks it for the channels.
  makeViewModel(kViewModelName);
  buildWidget(args);
}

// The first two events come from the widget and go on as actions with their value unchanged.
// Success and failure end the showing: both hand their value to answerAndHide. Other events are
// ignored.
void ReadStatusPopup::notify(int event, VariantPtr value) {
  switch (event) {
    case read_status_popup::kViewEventGetZellTypes:
      if (ViewModelPtr model = viewModel())
        model->action(read_status_popup_view_mode::kActionGetZellTypes, value);
      break;
    case read_status_popup::kViewEventSendZellMsg:
      if (ViewModelPtr model = viewModel())
        model->action(read_status_popup_view_mode::kActionSendZellMsg, value);
      break;
    case base_popup::kViewEventSuccess:
    case base_popup::kViewEventFailed:
      answerAndHide(value);
      break;
    default:
      break;
  }
}

// Starts a showing: requests the members, resets the mode and places the card, while
// setMemberInfos makes it visible. Arguments without integer "popup_px" and "popup_py" are
// refused, and the callback is then neither kept nor called.
void ReadStatusPopup::showPopup(VariantPtr args, AlertCallback callback) {
  if (!popup_ || !args || !args->isMap() || !args->has("popup_px") || !args->has("popup_py") ||
      !args->at("popup_px").isInt64() || !args->at("popup_py").isInt64()) {
    LOG(WARNING) << "ReadStatusPopup showPopup: arguments need \"popup_px\" and \"popup_py\"";
    return;
  }
  if (ViewModelPtr model = viewModel())
    model->action(read_status_popup_view_mode::kActionGetMembers, args);
  // The widget is reused, so a select or zelled mode from the last showing must be cleared.
  popup_->onPageModeChange(true);
  const int px = static_cast<int>(args->at("popup_px").asInt64());
  const int py = static_cast<int>(args->at("popup_py").asInt64());
  // Left of the pointer and centred on its height: at (900, 500) a card of 350 by 450 goes to x
  // 900 - 350 - 20 = 530, y 500 - 225 = 275. The height is still that of the previous showing, or
  // 450 at first; setMemberInfos corrects it and may move the card up.
  popup_->move(px - popup_->width() - kPointerGap, py - popup_->height() / 2);
  holdCallback(std::move(callback));
}

}  // namespace client_zell
