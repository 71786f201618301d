/*
 * Shows a small frameless window for a video conference, whose visible controls follow a mode from
 * 1 to 6. The view, ConferencePrepareDialog, owns the widget: create builds it and binds a
 * view-model, and showDialog or doModal writes the request into the model's properties, whose
 * bound handlers update the widget. Clicks run the other way, from the widget through notify to
 * the model's actions. create has to come before the show calls, which do nothing without a
 * widget. hide keeps the widget for the next request, while dispose deletes it.
 */
#include "vonmir_ui/ui/conference_prepare_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>

#include "base/logging.h"
#include "biz/contact/contact_manager.h"
#include "vonmir_mvvm/ui_vm/conference_prepare_dialog_model.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/dialog.h"
#include "vonmir_ui/ui/icon_tool_button.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const char kViewModel[] = "ConferencePrepareDialogModel";
const char kMainView[] = "MainView";
const char kBackground[] = "://images/video_conf_prepare_dlg_bkg.png";
constexpr int kWidth = 540;
constexpr int kHeight = 340;
constexpr int kCloseSide = 24;
constexpr int kTextButtonWidth = 180;
constexpr int kTextButtonHeight = 36;
constexpr int kIconButtonWidth = 180;
constexpr int kIconButtonHeight = 70;
constexpr int kGlyphSize = 40;
constexpr int kRowSpacing = 25;
constexpr int kBottomGap = 45;

const char kCloseStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#E4E4E4;font-size:24px;}"
    "QToolButton:hover {color:#3296FA;}QToolButton:pressed {color:#BFE5FF;}";
const char kBlueButtonStyle[] =
    "QToolButton {border: 1px solid #3c86e4; background-color: #3c86e4; color: #d4d5d6; border-radius: 4px;}";
const char kCancelButtonStyle[] =
    "QToolButton {border: 1px solid #d4d5d6; background-color: #fbfbfb; color: #191f25; border-radius: 4px;}"
    "QToolButton:hover {border: 1px solid #3296fa; background-color: #fbfbfb; color: #3296fa;}"
    "QToolButton:pressed {border: 1px solid #3c86e4; background-color: #fbfbfb; color: #3c86e4;}";
const char kHostStyle[] = "QLabel {color: white; font-size: 20px;}";
const char kNameStyle[] = "QLabel {color: white; font: bold 20px;}";
const char kMessageStyle[] = "QLabel {color: #A2A7AD; font-size: 18px;}";

// Which of the eight controls each mode 1 to 6 shows, in the order inviter area, host line, cancel, join,
// invite, start, accept, reject.
constexpr bool kShown[6][8] = {
    {true, false, true, true, false, false, false, false},    // join
    {false, true, false, false, true, false, false, false},   // invite
    {false, true, false, false, false, true, false, false},   // start
    {true, false, false, false, false, false, true, true},    // notify
    {false, true, false, false, false, false, false, false},  // loading
    {false, true, false, false, false, false, false, false},  // end
};

// The button belongs to `parent`. Its click is connected in setupUi, and setShowMode decides
// whether it is seen.
QToolButton* MakeTextButton(QWidget* parent, const char* text_key, const char* style) {
  auto* button = new QToolButton(parent);
  button->setFixedSize(kTextButtonWidth, kTextButtonHeight);
  button->setCursor(Qt::PointingHandCursor);
  button->setText(Localized(text_key));
  button->setStyleSheet(style);
  return button;
}

// The caption and glyph given here are those of the unchecked state; the two toggles get their
// checked ones in setupUi.
IconToolButton* MakeIconButton(QWidget* parent, const char* glyph, const char* caption_key) {
  auto* button = new IconToolButton(parent);
  button->setIconTextColor("#FFFFFFFF", "#FF707273", "#FF707273", "#FF707273");
  button->setTextColor("#AAFFFFFF", "#AA707273", "#AA707273", "#AA707273");
  button->setFixedSize(kIconButtonWidth, kIconButtonHeight);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconTextSize(kGlyphSize);
  button->iSetIconText(IconFontText(glyph));
  button->iSetText(Localized(caption_key));
  return button;
}

// Row and Column return layouts without a parent: the caller must add each to another layout or
// set it on a widget, which then owns it. The explicit margins and spacing keep the style's
// defaults out.
QHBoxLayout* Row(int spacing) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

QVBoxLayout* Column() {
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

}  // namespace

// Makes no controls: setupUi does, so the property setters may be called only after it has run.
ConferencePrepareDialogUI::ConferencePrepareDialogUI(QWidget* parent) : BaseQtUI<EasyWidget>(parent) {}

ConferencePrepareDialogUI::~ConferencePrepareDialogUI() = default;

void ConferencePrepareDialogUI::setupUi(VariantPtr /*request*/) {
  // Changing the window flags hides a widget that is already shown, so this belongs in the set-up,
  // before showProperly.
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  setScaleEnabled(false, 10);
  setMoveEnabled(true, false);

  // Serves as background and as parent of the other controls. It covers the whole window, so its
  // size is the window's size too.
  logo_label_ = new QLabel(this);
  logo_label_->setFixedSize(kWidth, kHeight);
  logo_label_->move(0, 0);
  logo_label_->setPixmap(QPixmap(kBackground).scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

  // Made as the window's child, but it ends up under logo_label_: Qt moves the widgets of a layout
  // to the widget the layout is set on, which setupLayout does last for the page.
  close_button_ = new QToolButton(this);
  close_button_->setFixedSize(kCloseSide, kCloseSide);
  // The style sheet names no family: the widget's font carries the icon font.
  close_button_->setFont(GetFontIcon(kCloseSide));
  close_button_->setText(IconFontText("&#xE6F2;"));
  close_button_->setCursor(Qt::PointingHandCursor);
  close_button_->setStyleSheet(kCloseStyle);

  start_button_ = MakeTextButton(logo_label_, "pc_video_conf_start_conf", kBlueButtonStyle);
  invite_button_ = MakeTextButton(logo_label_, "pc_video_conf_invite", kBlueButtonStyle);
  join_button_ = MakeTextButton(logo_label_, "pc_video_conf_join_conf", kBlueButtonStyle);
  cancel_button_ = MakeTextButton(logo_label_, "pc_video_conf_cancel_conf", kCancelButtonStyle);

  // For both toggles checked means off: the unchecked face carries the "on" caption, the checked
  // face the "off" one. The setters and click handlers below therefore negate the value.
  micphone_button_ = MakeIconButton(logo_label_, "&#xE6B9;", "pc_video_conf_mic_on");
  micphone_button_->iSetIconSelectedText(IconFontText("&#xE6BA;"));
  micphone_button_->setCheckable(true);
  micphone_button_->iSetCheckedText(Localized("pc_video_conf_mic_off"));
  camera_button_ = MakeIconButton(logo_label_, "&#xE6BD;", "pc_video_conf_camera_on");
  camera_button_->iSetIconSelectedText(IconFontText("&#xE6BF;"));
  camera_button_->setCheckable(true);
  camera_button_->iSetCheckedText(Localized("pc_video_conf_camera_off"));
  accept_button_ = MakeIconButton(logo_label_, "&#xE6B6;", "pc_video_conf_join_conf");
  accept_button_->setIconBgColor("#FF66FF66", "#FF44FF44", "#FF22FF22", "#FF22FF22");
  reject_button_ = MakeIconButton(logo_label_, "&#xE6A3;", "pc_video_conf_cancel_conf");
  reject_button_->setIconBgColor("#FFFF6666", "#FFFF4444", "#FFFF2222", "#FFFF2222");

  host_label_ = new QLabel(logo_label_);
  host_label_->setFixedHeight(100);
  host_label_->setStyleSheet(kHostStyle);
  host_label_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // The text contains a nick name. As plain text, a name like "<b>Al</b>" appears as it is
  // written; QLabel's automatic detection would take it for markup.
  host_label_->setTextFormat(Qt::PlainText);

  // One parent for the avatar and its texts, so that a single setVisible switches them together.
  // Each row of kShown shows either this area or the host line, and both are 100 pixels high, so
  // the toggles below keep their place when the mode changes.
  inviter_widget_ = new QWidget(logo_label_);
  inviter_widget_->setFixedHeight(100);
  avatar_ = new ZVAvatar(inviter_widget_);
  avatar_->setFixedSize(56, 56);
  name_label_ = new QLabel(inviter_widget_);
  name_label_->setFixedHeight(23);
  name_label_->setStyleSheet(kNameStyle);
  name_label_->setTextFormat(Qt::PlainText);
  msg_label_ = new QLabel(Localized("pc_video_conf_invite_join"), inviter_widget_);
  msg_label_->setFixedHeight(19);
  msg_label_->setStyleSheet(kMessageStyle);
  conf_label_ = new QLabel(Localized("pc_video_conf_id_indicator") + ":", inviter_widget_);
  conf_label_->setFixedHeight(22);
  conf_label_->setStyleSheet(kHostStyle);
  conf_id_label_ = new QLabel(inviter_widget_);
  conf_id_label_->setFixedHeight(22);
  conf_id_label_->setStyleSheet(kHostStyle);
  conf_id_label_->setTextFormat(Qt::PlainText);

  using namespace conference_prepare_dialog;
  // The inner lambda copies `event`, as it outlives this call. With `this` as context object, Qt
  // drops the connection when the dialog goes.
  auto clicks = [this](QToolButton* button, int event) {
    connect(button, &QToolButton::clicked, this, [this, event] { notifyView(event, nullptr); });
  };
  clicks(invite_button_, kViewEventInviteMemberClicked);
  clicks(join_button_, kViewEventJoinClicked);
  clicks(start_button_, kViewEventStartClicked);
  clicks(cancel_button_, kViewEventCancelClicked);
  // A base event instead of one of the dialog's own: the view answers it itself and passes nothing
  // to the view-model.
  clicks(close_button_, base_event::kViewEventCloseWindow);
  // Qt has flipped the toggle before the click arrives: unchecked is a device that is on.
  connect(micphone_button_, &QToolButton::clicked, this,
          [this] { notifyView(kViewEventMicphoneClicked, std::make_shared<Variant>(!micphone_button_->isChecked())); });
  connect(camera_button_, &QToolButton::clicked, this,
          [this] { notifyView(kViewEventCameraClicked, std::make_shared<Variant>(!camera_button_->isChecked())); });
  clicks(accept_button_, kViewEventAcceptClicked);
  clicks(reject_button_, kViewEventRejectClicked);
  // Comes last, since it places the controls made above. They all stay unhidden until the first
  // valid setShowMode.
  setupLayout();
}

void ConferencePrepareDialogUI::setupLayout() {
  QHBoxLayout* title_row = new QHBoxLayout();
  title_row->setContentsMargins(0, 16, 16, 0);
  title_row->addStretch();
  title_row->addWidget(close_button_);

  QVBoxLayout* centre = Column();
  centre->addWidget(host_label_);
  centre->addWidget(inviter_widget_);

  QHBoxLayout* toggles = Row(kRowSpacing);
  toggles->addStretch();
  toggles->addWidget(micphone_button_);
  toggles->addWidget(camera_button_);
  toggles->addStretch();

  // All six buttons share this row, because a hidden widget takes no room in a box layout; the
  // visible ones stand centred between the stretches. In join mode cancel and join need 180 + 25 +
  // 180 = 385 of the 540 pixels, which leaves 155 for the two stretches.
  QHBoxLayout* buttons = Row(kRowSpacing);
  buttons->addStretch();
  for (QWidget* button : std::initializer_list<QWidget*>{invite_button_, cancel_button_, join_button_, start_button_,
                                                         reject_button_, accept_button_})
    buttons->addWidget(button);
  buttons->addStretch();

  QVBoxLayout* page = Column();
  page->addLayout(title_row);
  page->addLayout(centre);
  page->addLayout(toggles);
  // Takes the height that is left, so the buttons stay 45 pixels above the lower edge. In join
  // mode the rest needs 40 + 100 + 70 + 36 + 45 = 291 of 340 pixels, leaving 49; in notify mode
  // the buttons are 70 high and 15 remain.
  page->addStretch();
  page->addLayout(buttons);
  page->addSpacing(kBottomGap);
  logo_label_->setLayout(page);

  QHBoxLayout* code_row = Row(0);
  code_row->addWidget(conf_label_);
  code_row->addWidget(conf_id_label_);
  code_row->addStretch();
  QVBoxLayout* text_column = Column();
  text_column->addWidget(name_label_);
  text_column->addWidget(msg_label_);
  text_column->addLayout(code_row);
  text_column->addStretch();
  QVBoxLayout* avatar_column = Column();
  avatar_column->addWidget(avatar_);
  avatar_column->addStretch();
  QHBoxLayout* inviter = Row(0);
  inviter->addSpacing(25);
  inviter->addLayout(avatar_column);
  inviter->addSpacing(16);
  inviter->addLayout(text_column);
  inviter_widget_->setLayout(inviter);
}

// Writes the same label as setShowMode does in the loading and end modes. The later call wins, so
// the order in which the two properties change decides what is read there.
void ConferencePrepareDialogUI::setHostNickName(VariantPtr, VariantPtr new_value) {
  host_label_->setText(QString::fromStdString(page_args::AsText(new_value)) +
                       Localized("pc_video_conf_start_conf_title"));
}

void ConferencePrepareDialogUI::setInviterNickName(VariantPtr, VariantPtr new_value) {
  const QString name = QString::fromStdString(page_args::AsText(new_value));
  name_label_->setText(name);
  avatar_->setImageWording(name);
}

void ConferencePrepareDialogUI::setInviterAvatar(VariantPtr, VariantPtr new_value) {
  avatar_->setImageMediaId(QString::fromStdString(page_args::AsText(new_value)));
}

void ConferencePrepareDialogUI::setInviterConfID(VariantPtr, VariantPtr new_value) {
  conf_id_label_->setText(QString::fromStdString(page_args::AsText(new_value)));
}

// Anything but a true bool, also null, counts as off and checks the button. setChecked does not
// emit clicked, so a value coming from the view-model is not sent back to it as a user's click.
void ConferencePrepareDialogUI::setMicphoneEnable(VariantPtr, VariantPtr new_value) {
  micphone_button_->setChecked(!(new_value && new_value->isBool() && new_value->asBool()));
}

// Follows the same rule as setMicphoneEnable: only a true bool unchecks the button.
void ConferencePrepareDialogUI::setCameraEnable(VariantPtr, VariantPtr new_value) {
  camera_button_->setChecked(!(new_value && new_value->isBool() && new_value->asBool()));
}

void ConferencePrepareDialogUI::setShowMode(VariantPtr, VariantPtr new_value) {
  if (!new_value || !new_value->isInt64())
    return;
  const int64_t mode = new_value->asInt64();
  // Keeps the index into kShown within its six rows. A value out of range leaves the controls as
  // they are.
  if (mode < ShowModeJoin || mode > ShowModeEnd)
    return;
  // Must keep the column order of kShown. The microphone and camera toggles are not listed, so
  // they stay visible in every mode. Mode 4, for example, reads row 3 and shows the inviter area,
  // accept and reject.
  QWidget* const controls[8] = {inviter_widget_, host_label_,   cancel_button_, join_button_,
                                invite_button_,  start_button_, accept_button_, reject_button_};
  for (int i = 0; i < 8; ++i)
    controls[i]->setVisible(kShown[mode - 1][i]);
  // Only these two modes bring their own text; the others leave the host line as setHostNickName
  // last set it.
  if (mode == ShowModeLoading)
    host_label_->setText(Localized("pc_video_conf_loading_conf_title") + "...");
  else if (mode == ShowModeEnd)
    host_label_->setText(Localized("pc_video_conf_end_conf_title"));
}

// setChecked emits no clicked signal, so the event a click would cause is sent by hand. The button
// is checked by then, so the value sent is false: camera off.
void ConferencePrepareDialogUI::setAudioConference() {
  camera_button_->setChecked(true);
  notifyView(conference_prepare_dialog::kViewEventCameraClicked,
             std::make_shared<Variant>(!camera_button_->isChecked()));
}

void ConferencePrepareDialogUI::showProperly() {
  QWidget* main = nullptr;
  if (View* view = View::getViewFromPath(kMainView))
    main = view->getWidget();
  // Moved before show(), so that the window does not appear in one place and jump to another.
  // `main` stays null when there is no main view.
  move(DialogUI::getProperPos(main, logo_label_->size()).topLeft());
  show();
}

void ConferencePrepareDialogUI::notifyView(int event, VariantPtr value) {
  // Without a view the event is dropped.
  if (View* view = getView())
    view->notify(event, std::move(value));
}

ConferencePrepareDialog::ConferencePrepareDialog() = default;

ConferencePrepareDialog::~ConferencePrepareDialog() = default;

// Null before create and after dispose.
QWidget* ConferencePrepareDialog::getWidget() {
  return dialog_;
}

// create gives the widget no parent, so this is null unless something else has given it one.
QWidget* ConferencePrepareDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

// Connects each property name with its setter. The handlers hold a bare `this`, so the bindings
// must not outlast the view.
void ConferencePrepareDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  using Setter = void (ConferencePrepareDialogUI::*)(VariantPtr, VariantPtr);
  const std::pair<const char*, Setter> handlers[] = {
      {"host_nick_name", &ConferencePrepareDialogUI::setHostNickName},
      {"inviter_nick_name", &ConferencePrepareDialogUI::setInviterNickName},
      {"meeting_code", &ConferencePrepareDialogUI::setInviterConfID},
      {"inviter_avatar", &ConferencePrepareDialogUI::setInviterAvatar},
      {"micphone_enable", &ConferencePrepareDialogUI::setMicphoneEnable},
      {"camera_enable", &ConferencePrepareDialogUI::setCameraEnable},
      {"show_mode", &ConferencePrepareDialogUI::setShowMode},
  };
  for (const auto& handler : handlers) {
    // Copied because the handler runs long after the local table is gone; capturing `handler` by
    // reference would dangle.
    const Setter setter = handler.second;
    view_model->bind(handler.first, [this, setter](VariantPtr old_value, VariantPtr new_value) {
      // Checked at each change, as dispose may have deleted the widget while the view-model still
      // lives.
      if (dialog_)
        (dialog_->*setter)(old_value, new_value);
    });
  }
}

void ConferencePrepareDialog::create(VariantPtr request) {
  // A further create keeps the widget and only binds a new view-model to it.
  if (!dialog_) {
    dialog_ = new ConferencePrepareDialogUI(nullptr);
    // shared_from_this needs a shared_ptr that already owns the view, so create cannot be called
    // from the constructor or on a view on the stack.
    dialog_->createQt(shared_from_this(), request);
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    LOG(ERROR) << "ConferencePrepareDialog::create: no " << kViewModel;
    return;
  }
  bind(view_model);
}

void ConferencePrepareDialog::hide() {
  inactivate();
  if (dialog_)
    dialog_->hide();
}

// Deletes at once, not through the event loop, so it must not be called from inside one of the
// widget's own signal handlers. A second call does nothing, as the pointer is null by then.
void ConferencePrepareDialog::dispose() {
  delete dialog_;
  dialog_ = nullptr;
}

void ConferencePrepareDialog::notify(int event, VariantPtr value) {
  using namespace conference_prepare_dialog;
  // The view-model's action for each click (its numbers are a space of their own).
  static const std::pair<int, int> kActions[] = {
      {kViewEventInviteMemberClicked, conference_prepare_dialog_mode::kActionInviteMember},
      {kViewEventJoinClicked, conference_prepare_dialog_mode::kActionJoin},
      {kViewEventStartClicked, conference_prepare_dialog_mode::kActionStart},
      {kViewEventCancelClicked, conference_prepare_dialog_mode::kActionCancel},
      {kViewEventMicphoneClicked, conference_prepare_dialog_mode::kActionMicphone},
      {kViewEventCameraClicked, conference_prepare_dialog_mode::kActionCamera},
      {kViewEventAcceptClicked, conference_prepare_dialog_mode::kActionAccept},
      {kViewEventRejectClicked, conference_prepare_dialog_mode::kActionReject},
  };
  // Handled before the model is looked up, so the window can be closed even without a view-model.
  if (event == base_event::kViewEventCloseWindow) {
    hide();
    return;
  }
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  // An event that is not in the table ends here without effect. The value is passed on as it came:
  // the device's new state for the two toggles, null for the plain clicks.
  for (const auto& action : kActions) {
    if (action.first == event) {
      model->action(action.second, value);
      return;
    }
  }
}

// Returns at once and does not wait for an answer; the modality only keeps input from the
// application's other windows. It is set before the window is shown, because Qt ignores a change
// on a visible window until it is hidden and shown again.
void ConferencePrepareDialog::doModal(VariantPtr request, AlertCallback callback) {
  if (!dialog_)
    return;
  dialog_->setWindowModality(Qt::ApplicationModal);
  privateShow(request, std::move(callback));
}

void ConferencePrepareDialog::showDialog(VariantPtr request, AlertCallback callback) {
  if (!dialog_)
    return;
  // Reset each time, as the same widget may last have been shown by doModal.
  dialog_->setWindowModality(Qt::NonModal);
  privateShow(request, std::move(callback));
}

// Both callers have checked dialog_, which is used here without a further test.
void ConferencePrepareDialog::privateShow(VariantPtr request, AlertCallback /*callback*/) {
  ViewModelPtr model = viewModel();
  // While the window is open, a second request is ignored whole and the first one stays on the
  // screen.
  if (dialog_->isVisible() || !model)
    return;
  // A request that is not a map is refused whole.
  if (!request || !request->isMap()) {
    LOG(WARNING) << "ConferencePrepareDialog: a request that is not a map";
    return;
  }
  // Comes after the checks, so that a refused request does not activate the view; hide makes the
  // matching inactivate call.
  activate();
  // The request goes into the model and not straight into the widget, so that both hold the same
  // values; the handlers from bind update the controls.
  auto write = [&model](const char* name, Variant value) {
    model->setProperty(name, std::make_shared<Variant>(std::move(value)), true);
  };
  const int64_t mode = page_args::Int(request, "show_mode");
  const std::string conversation = page_args::Text(request, "conversation_id");
  switch (mode) {
    case ConferencePrepareDialogUI::ShowModeJoin:
    case ConferencePrepareDialogUI::ShowModeNotify: {
      const int64_t inviter = page_args::Int(request, "inviterId");
      const std::string name = biz::ContactManager::Instance().GetNickByUid(inviter);
      // Only a join request stores the inviter's id, and it does so before the action below asks
      // for the inviter's information.
      if (mode == ConferencePrepareDialogUI::ShowModeJoin)
        write("inviter_id", Variant(static_cast<long>(inviter)));
      write("inviter_nick_name", Variant(name));
      write("meeting_code", Variant(page_args::Text(request, "meetingCode")));
      if (mode == ConferencePrepareDialogUI::ShowModeNotify) {
        write("show_mode", Variant(static_cast<long>(ConferencePrepareDialogUI::ShowModeNotify)));
        break;
      }
      // A join request starts in the loading mode, which shows the host line and the toggles but
      // no buttons. The mode is written before the action goes out, so that one the model sets in
      // answer, even at once, is not overwritten here.
      write("show_mode", Variant(static_cast<long>(ConferencePrepareDialogUI::ShowModeLoading)));
      model->action(conference_prepare_dialog_mode::kActionRequestInviterInfo, nullptr);
      break;
    }
    case ConferencePrepareDialogUI::ShowModeInvite:
      // Only a request that has the key and says false turns the camera off; without the key the
      // toggle stays as it was.
      if (page_args::Has(request, "is_video_conference") && !page_args::Bool(request, "is_video_conference", true))
        dialog_->setAudioConference();
      write("show_mode", Variant(static_cast<long>(mode)));
      write("conversation_id", Variant(conversation));
      break;
    case ConferencePrepareDialogUI::ShowModeStart:
      write("show_mode", Variant(static_cast<long>(mode)));
      write("conversation_id", Variant(conversation));
      break;
    // Any other mode, loading and end included, writes no property here, so the window opens with
    // the controls it already had.
    default:
      break;
  }
  // Shown last, when the properties have been written, so that the window does not open with the
  // previous request's values.
  dialog_->showProperly();
}

}  // namespace client_zell
