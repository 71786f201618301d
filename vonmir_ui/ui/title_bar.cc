/*
 * Draws the strip above a conversation and turns clicks on it into actions. TitleBarView receives
 * a record through notify(), keeps it, and has TitleBarViewUI clear itself and then apply the mode
 * of the record's type. A click travels the other way: the widget sends an event without data to
 * its view, which adds the kept record and passes it to the view-model, or to the parent view for
 * the settings of a web header. create() must run before a record can be drawn, and the texts are
 * fitted again whenever the width or the set of visible buttons changes.
 */
#include "vonmir_ui/ui/title_bar.h"

#include <algorithm>
#include <memory>
#include <string>

#include <QBoxLayout>
#include <QCursor>
#include <QLabel>
#include <QToolButton>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/chat_title_bar_view_model.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/easy_popup_window.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// The sum of the text column: margins of 6 above and below, a title of 22 and a second line of 18
// give 52. A change to one of these needs the others adjusted.
constexpr int kBarHeight = 52;
constexpr int kAvatarSide = 44;
constexpr int kTitleHeight = 22;
constexpr int kSecondLineHeight = 18;
constexpr int kTitleFontPixels = 16;
constexpr int kSecondLineFontPixels = 14;
constexpr int kButtonSide = 32;
constexpr int kButtonFontSize = 24;
constexpr int kBarMargin = 15;
constexpr int kBarSpacing = 15;
// Used both by the layout and by the width sum in fitTexts(); the two must agree or the title is
// cut at the wrong place.
constexpr int kTagGap = 2;

const char kTitleStyle[] = "color:black;";
const char kTagStyle[] = "color:#3F9DFB;";
const char kSecondLineStyle[] = "color:#A3A4A6;";
const char kGlyphAdd[] = "&#xe8d2;";
const char kGlyphHistory[] = "&#xe744;";
const char kGlyphSetting[] = "&#xe762;";

// The name under which the parent view is asked for its side panel.
const char kSidePanel[] = "SidePanel";
// The values of a record's "type", which choose the mode here and the action of a click.
const char kSingle[] = "single";
const char kGroup[] = "group";
const char kWebHeader[] = "web_header";
// The parent conversation of every external chat, whose members are outside the user's organisation.
const char kExternalParent[] = "1000000000000000";

// Titles and organisation lines come from other people: shown as they are, never as markup.
QLabel* MakeLabel(QWidget* parent, const char* style, const QFont& font, int height) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(style);
  label->setFont(font);
  label->setFixedHeight(height);
  // Hidden explicitly, so that showing the bar does not bring up an empty label; updateTitle()
  // reveals the ones a record needs.
  label->hide();
  return label;
}

// A null tooltip_key leaves the tooltip unset. The settings button is made that way because its
// tooltip depends on the mode and is set with it.
QToolButton* MakeButton(QWidget* parent, const char* name, const char* glyph, const char* tooltip_key) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setStyleSheet(g_button_style);
  button->setFixedSize(kButtonSide, kButtonSide);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(GetFontNewIcon(kButtonFontSize));
  button->setText(IconFontText(glyph));
  if (tooltip_key)
    button->setToolTip(Localized(tooltip_key));
  button->hide();
  return button;
}

}  // namespace

TitleBarViewUI::TitleBarViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

void TitleBarViewUI::setupUi(VariantPtr value) {
  setFixedHeight(kBarHeight);
  avatar_ = new ZVAvatar(this);
  avatar_->setObjectName("avatar");
  avatar_->setFixedSize(kAvatarSide, kAvatarSide);
  avatar_->setCursor(Qt::PointingHandCursor);
  avatar_->hide();

  const QFont title_font = GetFontRegular(kTitleFontPixels);
  QFont department_inf_font = GetFontRegular(kSecondLineFontPixels);
  department_inf_font.setPixelSize(kSecondLineFontPixels);
  label_title_ = MakeLabel(this, kTitleStyle, title_font, kTitleHeight);
  label_zell_ = MakeLabel(this, kTagStyle, title_font, kTitleHeight);
  label_department_info_ = MakeLabel(this, kSecondLineStyle, department_inf_font, kSecondLineHeight);

  button_add_ = MakeButton(this, "button_add_", kGlyphAdd, "pc_conv_title_button_add_tooltip");
  button_history_record_ =
      MakeButton(this, "button_history_record_", kGlyphHistory, "pc_conv_title_button_history_record_tooltip");
  button_setting_ = MakeButton(this, "button_setting_", kGlyphSetting, nullptr);

  connect(avatar_, &ZVAvatar::clicked, this, &TitleBarViewUI::avatarClicked);
  connect(button_add_, &QToolButton::clicked, this, &TitleBarViewUI::addChatMember);
  connect(button_history_record_, &QToolButton::clicked, this, &TitleBarViewUI::historyRecord);
  connect(button_setting_, &QToolButton::clicked, this, &TitleBarViewUI::conversationSetting);
  // Runs last, because the layout takes the widgets created above.
  setupLayout(value);
}

void TitleBarViewUI::setupLayout(VariantPtr value) {
  auto* title_row = new QHBoxLayout();
  title_row->setSpacing(0);
  title_row->setContentsMargins(0, 0, 0, 0);
  title_row->addWidget(label_title_, 0, Qt::AlignVCenter);
  title_row->addSpacing(kTagGap);
  title_row->addWidget(label_zell_, 0, Qt::AlignVCenter);

  auto* text_column = new QVBoxLayout();
  text_column->setSpacing(0);
  // A hidden second line takes no room in the column, so a title on its own moves to the middle of
  // the bar.
  text_column->setContentsMargins(0, 6, 0, 6);
  text_column->addLayout(title_row);
  text_column->addWidget(label_department_info_, 0, Qt::AlignVCenter);

  auto* bar = new QHBoxLayout(this);
  bar->setSpacing(kBarSpacing);
  bar->setContentsMargins(kBarMargin, 0, kBarMargin, 0);
  bar->addWidget(avatar_, 0, Qt::AlignVCenter);
  bar->addLayout(text_column);
  // The stretch takes the spare width, which keeps the texts at the left and the buttons at the
  // right edge.
  bar->addStretch();
  for (QToolButton* button : {button_add_, button_history_record_, button_setting_})
    bar->addWidget(button, 0, Qt::AlignVCenter);

  // The bar fills the container it is given.
  if (QWidget* parent = parentWidget()) {
    // A container that already has a layout is left as it is, and placing the bar is then up to
    // that layout.
    if (!parent->layout()) {
      auto* outer = new QHBoxLayout(parent);
      outer->setSpacing(0);
      outer->setContentsMargins(0, 0, 0, 0);
      outer->addWidget(this);
    }
  }
}

void TitleBarViewUI::showTitleBar() {
  clearTitle();
  show();
}

void TitleBarViewUI::hideTitleBar() {
  clearTitle();
  hide();
}

// A new width changes the room for the texts, so they are cut afresh.
void TitleBarViewUI::resizeEvent(QResizeEvent* event) {
  BaseQtUI<QWidget>::resizeEvent(event);
  fitTexts();
}

// While the bar was hidden fitTexts() left the texts whole; this is the first point at which they
// can be cut to the real width.
void TitleBarViewUI::showEvent(QShowEvent* event) {
  BaseQtUI<QWidget>::showEvent(event);
  fitTexts();
}

// Works from title_ and second_line_, not from what the labels show, so a bar that grows wider
// gets its full text back. For a width of 600 with the avatar and three buttons: 600 - 30 - 15 =
// 555, less 59 for the avatar is 496, less 3 times 47 for the buttons leaves 355.
void TitleBarViewUI::fitTexts() {
  // Laid out only once shown: until then the texts stand whole.
  if (!isVisible()) {
    label_title_->setText(title_);
    label_department_info_->setText(second_line_);
    return;
  }
  int left = width() - 2 * kBarMargin - kBarSpacing;
  // isVisibleTo() asks whether the child would show within the bar, so the answer does not depend
  // on the windows above it.
  if (avatar_->isVisibleTo(this))
    left -= avatar_->width() + kBarSpacing;
  for (QToolButton* button : {button_add_, button_history_record_, button_setting_}) {
    if (button->isVisibleTo(this))
      left -= button->width() + kBarSpacing;
  }
  // The tag shares the row with the title alone, so it narrows the title and not the second line.
  // With 355 pixels left, a tag of 40 leaves the title 313.
  const int title_room = left - (label_zell_->isVisibleTo(this) ? label_zell_->sizeHint().width() + kTagGap : 0);
  // In a very narrow bar the sum turns negative, and the lower bound of 0 keeps the elision width
  // valid.
  label_title_->setText(label_title_->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(0, title_room)));
  label_department_info_->setText(
      label_department_info_->fontMetrics().elidedText(second_line_, Qt::ElideRight, std::max(0, left)));
}

// title_ is emptied along with the label, because the next show or resize runs fitTexts(), which
// would otherwise write the old title back.
void TitleBarViewUI::clearTitle() {
  title_.clear();
  for (QLabel* label : {label_title_, label_zell_}) {
    label->clear();
    label->hide();
  }
  avatar_->setImageMediaId(QString());
  avatar_->setImageWording(QString());
  avatar_->hide();
}

// Reveals the external tag but does not hide it again, so clearTitle() has to run between two
// records; showRecord() sees to that through showTitleBar().
void TitleBarViewUI::updateTitle(VariantPtr value) {
  LOG(INFO) << "updateTitle " << ConversationLogText(value);
  const QString title = QString::fromStdString(page_args::Text(value, "title"));
  QString second_line = QString::fromStdString(page_args::Text(value, "orgline"));
  title_ = title;
  label_title_->show();
  // An external group has its organisation line replaced by a fixed notice. An external single
  // chat keeps its line and gets the tag beside the title instead.
  if (page_args::Text(value, "parent_cid") == kExternalParent) {
    const std::string type = page_args::Text(value, "type");
    if (type == kGroup) {
      second_line = Localized("pc_conv_external_chat_group_tip_zellzell");
    } else if (type == kSingle) {
      label_zell_->setText(Localized("pc_conv_external_chat_single_tip_zellzell"));
      label_zell_->show();
    }
  }
  second_line_ = second_line;
  label_department_info_->setVisible(!second_line.isEmpty());
  avatar_->setImageMediaId(QString::fromStdString(page_args::Text(value, "avatar_media_id")));
  // The avatar is given the full title, not the elided one on the label.
  avatar_->setImageWording(title);
  avatar_->show();
  fitTexts();
}

void TitleBarViewUI::setSingleConversation(VariantPtr value) {
  // A non-empty parent conversation of whatever kind removes the add button, not just the external
  // one that updateTitle() looks for.
  const bool external_or_sub = !page_args::Text(value, "parent_cid").empty();
  updateTitle(value);
  button_add_->setVisible(!external_or_sub);
  button_history_record_->show();
  button_setting_->show();
  button_setting_->setToolTip(Localized("pc_conv_title_button_single_setting_tooltip"));
  // updateTitle() fitted the texts to the buttons of the previous mode. Hiding one button frees 47
  // pixels, its 32 and a gap of 15, so the fit is repeated once the new buttons are set.
  fitTexts();
}

// Members are not added from the bar of a group, so the add button is hidden whatever the parent
// conversation.
void TitleBarViewUI::setGroupConversation(VariantPtr value) {
  updateTitle(value);
  button_add_->hide();
  button_history_record_->show();
  button_setting_->show();
  button_setting_->setToolTip(Localized("pc_conv_title_button_group_setting_tooltip"));
  fitTexts();
}

// Settings is the one button left here, which gives the texts 94 pixels more than a bar with three
// buttons.
void TitleBarViewUI::setWebHeader(VariantPtr value) {
  updateTitle(value);
  button_add_->hide();
  button_history_record_->hide();
  button_setting_->show();
  button_setting_->setToolTip(Localized("pc_conv_title_button_setting_tooltip"));
  fitTexts();
}

void TitleBarViewUI::avatarClicked() {
  notifyView(title_bar_view::kViewEventAvatarClicked);
}

void TitleBarViewUI::addChatMember() {
  notifyView(title_bar_view::kViewEventAddChatMember);
}

void TitleBarViewUI::historyRecord() {
  notifyView(title_bar_view::kViewEventOpenHistoryRecord);
}

void TitleBarViewUI::conversationSetting() {
  notifyView(title_bar_view::kViewEventOpenSetting);
}

// The event carries no value: the view acts on the record it kept, so the widget needs no copy of
// it.
void TitleBarViewUI::notifyView(int event) {
  if (View* view = getView())
    view->notify(event, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------

TitleBarView::TitleBarView() = default;

TitleBarView::~TitleBarView() = default;

QWidget* TitleBarView::getWidget() {
  return ui_;
}

QWidget* TitleBarView::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void TitleBarView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
}

void TitleBarView::create(VariantPtr value) {
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    // Without a parent view the widget is created without a container, and setupLayout() then
    // skips the outer layout.
    ui_ = new TitleBarViewUI(parent ? parent->getChildContainer("TitleBar") : nullptr);
    // shared_from_this() requires the view to be owned by a shared_ptr already, so create() cannot
    // be called from a constructor or on a view on the stack.
    ui_->createQt(shared_from_this(), value);
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject("ChatTitleBarViewModel");
  // Without a view-model the widget stays, and neither bind() nor activate() is reached.
  if (!view_model)
    return;
  bind(view_model);
  activate();
}

void TitleBarView::show() {
  if (ui_)
    ui_->showTitleBar();
}

void TitleBarView::hide() {
  if (ui_)
    ui_->hideTitleBar();
}

void TitleBarView::dispose() {
  DeleteScreen(ui_);
}

// Serves both directions: the update comes with a record as its value, while the four click events
// come from the widget with null and use data_. Other events are ignored.
void TitleBarView::notify(int event, VariantPtr value) {
  switch (event) {
    case title_bar_view::kViewEventUpdateInfo:
      showRecord(value);
      return;
    case title_bar_view::kViewEventAvatarClicked:
      avatarClicked();
      return;
    case title_bar_view::kViewEventAddChatMember:
      sendAction(chat_title_bar_view_mode::kActionAddChatMember);
      return;
    case title_bar_view::kViewEventOpenHistoryRecord:
      sendAction(chat_title_bar_view_mode::kActionOpenHistoryRecord);
      return;
    case title_bar_view::kViewEventOpenSetting:
      openSetting();
      return;
    default:
      return;
  }
}

View* TitleBarView::getChild(std::string name) {
  return nullptr;
}

QWidget* TitleBarView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* TitleBarView::getChildWidget(std::string name) {
  return nullptr;
}

// The record is stored before the widget is checked, so data_ follows the latest update. A null
// record hides the bar and also disarms the clicks, since the handlers below return when data_ is
// null.
void TitleBarView::showRecord(VariantPtr value) {
  data_ = value;
  if (!ui_)
    return;
  if (!value) {
    ui_->hideTitleBar();
    return;
  }
  // Clears the previous title, tag and avatar before the new mode is applied. A type that matches
  // none of the three leaves the bar showing without a title.
  ui_->showTitleBar();
  const std::string type = page_args::Text(value, "type");
  if (type == kSingle)
    ui_->setSingleConversation(value);
  else if (type == kGroup)
    ui_->setGroupConversation(value);
  else if (type == kWebHeader)
    ui_->setWebHeader(value);
}

// Needs a map, because the click position is written into the record by key. The position travels
// to the view-model inside that record.
void TitleBarView::avatarClicked() {
  if (!data_ || !data_->isMap())
    return;
  // The profile card opens where the user clicked.
  const QPoint point = QCursor::pos();
  (*data_)["px"] = Variant(static_cast<long>(point.x()));
  (*data_)["py"] = Variant(static_cast<long>(point.y()));
  // The avatar of a group leads to the settings, that of a single chat to the profile; on a web
  // header the click has no action.
  const std::string type = page_args::Text(data_, "type");
  if (type == kSingle)
    sendAction(chat_title_bar_view_mode::kActionShowProfile);
  else if (type == kGroup)
    sendAction(chat_title_bar_view_mode::kActionOpenSetting);
}

// Closing is tried first, so a click while the panel is open ends there and the button works as a
// toggle. Single and group chats go through the view-model, a web header through the parent view.
void TitleBarView::openSetting() {
  if (!data_ || closeOpenSidePanel())
    return;
  const std::string type = page_args::Text(data_, "type");
  if (type == kSingle || type == kGroup) {
    sendAction(chat_title_bar_view_mode::kActionOpenSetting);
  } else if (type == kWebHeader) {
    if (View* parent = getParent())
      parent->notify(im_web_view::kViewEventOpenSettingSidePanel, data_);
  }
}

bool TitleBarView::closeOpenSidePanel() {
  View* parent = getParent();
  // A missing parent, a missing child and a child of another class all end as a null panel, which
  // counts as not open.
  auto* panel = dynamic_cast<BaseQtView*>(parent ? parent->getChild(kSidePanel) : nullptr);
  QWidget* widget = panel ? panel->getWidget() : nullptr;
  if (widget && widget->isVisible()) {
    panel->hide();
    return true;
  }
  // Reached only with the panel closed or absent. The popup learns its opener before the caller
  // goes on to open it.
  if (auto* popup = qobject_cast<EasyPopupWindow*>(widget); popup && ui_)
    popup->setOpener(ui_->settingButton());
  return false;
}

// Hands over the kept record itself, so a px and py written by an earlier avatar click are still
// in it.
void TitleBarView::sendAction(int action) {
  if (!data_)
    return;
  if (ViewModelPtr model = viewModel())
    model->action(action, data_);
}

}  // namespace client_zell
