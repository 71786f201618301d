/*
 * Puts three switches and a clear-cache button on a page and carries what the user does there to a
 * view-model. A toggle goes from the widget through tellView to the view's notify, which turns the
 * event into a model action and reads the property back. Values travel the other way through
 * showSwitches, which collects them in a map for resetUi, before each show and after a change that
 * did not hold. create has to run before either show call, since both do nothing without the
 * widget.
 */
#include "vonmir_ui/ui/system_config_dialog.h"

#include <memory>
#include <string>
#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/system_config_view_model.h"
#include "vonmir_ui/ui/msg_box_dialog.h"
#include "vonmir_ui/ui/slide_check_box.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr char kViewModelName[] = "SystemConfigViewModel";
// Property names in the view-model, and the keys of the map that showSwitches hands to resetUi.
constexpr char kMessageVoice[] = "message_voice";
constexpr char kMessageNotify[] = "message_notify";
constexpr char kAutoStart[] = "auto_start";
constexpr char kAutoUpdate[] = "auto_update";

constexpr int kWidth = 420;
constexpr int kHeight = 540;
constexpr int kTitleHeight = 50;
constexpr int kSwitchWidth = 44;
constexpr int kSwitchHeight = 22;
constexpr int kSectionHeight = 22;
constexpr int kLabelHeight = 20;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 35;
constexpr int kMargin = 22;

const char kTitleStyle[] = "background-color:rgb(234, 238, 242); border: none";
const char kSectionStyle[] = "border:none; font: bold 18px; ";
const char kLabelStyle[] = "border:none;font: normal 16px;";
const char kButtonStyle[] =
    "QPushButton{border: 1px solid #d9d9d9; border-radius: 2px; background-color: #f8f8f8; color: #19202f; "
    "font: normal 16px;}"
    "QPushButton:hover{border: 1px solid #3296fa; background-color: #fdfdfd; color: #19202f; font: normal 16px;}";

QLabel* MakeLabel(QWidget* parent, const std::string& key, int height, const char* style) {
  auto* label = new QLabel(Localized(key), parent);
  label->setFixedHeight(height);
  label->setStyleSheet(style);
  return label;
}

QCheckBox* MakeSwitch(QWidget* parent) {
  auto* box = new ZVSlideCheckBox(parent);
  box->setFixedSize(kSwitchWidth, kSwitchHeight);
  box->setChecked(false);
  return box;
}

// The stretch holds left at the left edge and pushes right to the other; with a null right it
// fills the rest of the row. The row has no parent until addLayout takes it over.
QHBoxLayout* Row(QWidget* left, QWidget* right) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(left);
  row->addStretch();
  if (right)
    row->addWidget(right);
  return row;
}

}  // namespace

SystemConfigDialogUI::SystemConfigDialogUI(QWidget* parent) : DialogUI(parent) {}

SystemConfigDialogUI::~SystemConfigDialogUI() = default;

void SystemConfigDialogUI::setupUi(VariantPtr args) {
  DialogUI::setupUi(args);
  setFixedSize(kWidth, kHeight);
  setObjectName("system_dialog");
  setTitleVisible(true);
  setTitleStyleNormal(kTitleStyle);
  setTitle(Localized("pc_system_config").toStdString());
  setTitleHeightNormal(kTitleHeight);
  setTitleHeight(kTitleHeight);
  setEnableGoback(false);
  setEnableResize(false);
  setEnableMaxmize(false);
  setEnableMinimize(false);
  title_line_->hide();
  setupLayout(args);
}

void SystemConfigDialogUI::setupLayout(VariantPtr args) {
  DialogUI::setupLayout(args);
  notify_label_ = MakeLabel(frame_content_, "pc_system_notify", kSectionHeight, kSectionStyle);
  msg_voice_label_ = MakeLabel(frame_content_, "pc_system_message_voice", kLabelHeight, kLabelStyle);
  msg_voice_box_ = MakeSwitch(frame_content_);
  msg_notify_label_ = MakeLabel(frame_content_, "pc_system_desktop_notify", kLabelHeight, kLabelStyle);
  msg_notify_box_ = MakeSwitch(frame_content_);
  common_label_ = MakeLabel(frame_content_, "pc_system_common", kSectionHeight, kSectionStyle);
  auto_start_label_ = MakeLabel(frame_content_, "pc_system_auto_start", kLabelHeight, kLabelStyle);
  auto_start_box_ = MakeSwitch(frame_content_);
  clear_cache_button_ = new QPushButton(Localized("pc_system_clear_cache"), frame_content_);
  clear_cache_button_->setFixedSize(kButtonWidth, kButtonHeight);
  clear_cache_button_->setFlat(true);
  clear_cache_button_->setCursor(Qt::PointingHandCursor);
  clear_cache_button_->setStyleSheet(kButtonStyle);

  auto* rows = new QVBoxLayout();
  rows->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  rows->setSpacing(0);
  rows->addLayout(Row(notify_label_, nullptr));
  rows->addSpacing(15);
  rows->addLayout(Row(msg_voice_label_, msg_voice_box_));
  rows->addSpacing(13);
  rows->addLayout(Row(msg_notify_label_, msg_notify_box_));
  rows->addSpacing(15);
  rows->addLayout(Row(common_label_, nullptr));
  rows->addSpacing(15);
  rows->addLayout(Row(auto_start_label_, auto_start_box_));
  rows->addSpacing(15);
  rows->addLayout(Row(clear_cache_button_, nullptr));
  // Takes the spare height, so the rows stay at the top with the gaps set above.
  rows->addStretch();
  // The cast is unchecked: frame_content_ must have a layout by now, and it must be a QVBoxLayout.
  static_cast<QVBoxLayout*>(frame_content_->layout())->addLayout(rows);
}

// Disconnects first, since setChecked emits toggled on a change and the loaded value would go back
// to the model as if the user had chosen it. The reconnect at the end is also what first wires the
// controls: setupLayout leaves them unconnected.
void SystemConfigDialogUI::resetUi(VariantPtr values) {
  connectSlots(false);
  msg_voice_box_->setChecked(page_args::Bool(values, kMessageVoice));
  msg_notify_box_->setChecked(page_args::Bool(values, kMessageNotify));
  auto_start_box_->setChecked(page_args::Bool(values, kAutoStart));
  connectSlots(true);
  update();
}

void SystemConfigDialogUI::showNotStored() {
  if (!toast_)
    toast_ = new ToastUI(this);
  toast_->showErrorToast(Localized("pc_setting_not_stored"), ToastUI::kDefaultHideDelayMs);
}

// Connecting twice without a disconnect between would report each toggle twice, so resetUi calls
// this in pairs.
void SystemConfigDialogUI::connectSlots(bool enable) {
  if (!enable) {
    // The lambdas connected below cannot be named again, so everything from the signal to this
    // dialog is dropped. The knob's own slot has the box as its receiver and stays, so the knob
    // still slides.
    for (QCheckBox* box : {msg_voice_box_, msg_notify_box_, auto_start_box_})
      disconnect(box, &QCheckBox::toggled, this, nullptr);
    disconnect(clear_cache_button_, &QPushButton::clicked, this, nullptr);
    return;
  }
  const std::pair<QCheckBox*, int> switches[] = {
      {msg_voice_box_, system_config_view::kViewEventMsgVoice},
      {msg_notify_box_, system_config_view::kViewEventMsgNotify},
      {auto_start_box_, system_config_view::kViewEventAutoStart},
  };
  for (const auto& one : switches) {
    // Copied so that the lambda holds the number itself: the array is gone once this returns.
    const int event = one.second;
    connect(one.first, &QCheckBox::toggled, this,
            [this, event](bool checked) { tellView(event, std::make_shared<Variant>(checked)); });
  }
  connect(clear_cache_button_, &QPushButton::clicked, this, &SystemConfigDialogUI::clearCacheClicked);
}

void SystemConfigDialogUI::tellView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, std::move(value));
}

// Takes the weak view rather than this into the callback, so an answer that comes after dispose
// has deleted the widget does not touch it.
void SystemConfigDialogUI::clearCacheClicked() {
  // The box outlives nothing of ours: the view may be gone by the time it answers.
  std::weak_ptr<View> view = view_;
  AskToConfirm(Localized("pc_env_app_name").toStdString(), Localized("pc_setting_clear_cache_tip").toStdString(),
               [view] {
                 if (std::shared_ptr<View> owner = view.lock())
                   owner->notify(system_config_view::kViewEventClearCache, nullptr);
               });
}

SystemConfigDialog::~SystemConfigDialog() = default;

QWidget* SystemConfigDialog::getWidget() {
  return dialog_;
}

QWidget* SystemConfigDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void SystemConfigDialog::bind(ViewModelPtr view_model) {
  View::bind(std::move(view_model));
}

// The widget is made once, but each call asks the factory for a model and binds it; without one
// the earlier binding is left alone. A shared_ptr must already own this view, or weak_from_this
// gives the widget an empty pointer.
void SystemConfigDialog::create(VariantPtr args) {
  if (!dialog_) {
    dialog_ = new SystemConfigDialogUI(nullptr);
    dialog_->createQt(weak_from_this(), args);
  }
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject(kViewModelName))
    bind(model);
}

// Keeps the widget and its model, so a later show call needs no new create.
void SystemConfigDialog::hide() {
  if (ViewModelPtr model = viewModel())
    model->inactivate();
  if (dialog_)
    dialog_->hide();
}

// The null pointer makes later show calls return early and lets create build a fresh widget.
void SystemConfigDialog::dispose() {
  delete dialog_;
  dialog_ = nullptr;
}

void SystemConfigDialog::notify(int event, VariantPtr args) {
  if (event == base_event::kViewEventCloseWindow) {
    hide();
    return;
  }
  if (event < system_config_view::kViewEventMsgVoice || event > system_config_view::kViewEventClearCache)
    return;
  ViewModelPtr model = viewModel();
  if (!model)
    return;
  // The view events, the model's actions and kKeys must keep one order, because this offset picks
  // both the action and the key: offset 1 reads back kMessageNotify.
  const int offset = event - system_config_view::kViewEventMsgVoice;
  model->action(system_config_view_mode::kActionMsgVoice + offset, args);
  // A switch the store did not take has gone back in the view-model: shown so, and said why.
  static const char* const kKeys[] = {kMessageVoice, kMessageNotify, kAutoStart, kAutoUpdate};
  // Has to come before the lookup: kKeys has entries for switches alone, and clearing the cache
  // leaves no value to compare.
  if (event == system_config_view::kViewEventClearCache || !dialog_ || !args || !args->isBool())
    return;
  const VariantPtr now = model->getProperty(kKeys[offset]);
  // A property that is missing or not a bool counts as not stored. If the user switches on and the
  // model still holds false, true and false differ, so the box goes back to off and the toast
  // appears.
  if (now && now->isBool() && now->asBool() == args->asBool())
    return;
  showSwitches();
  dialog_->showNotStored();
}

void SystemConfigDialog::doModal(VariantPtr, AlertCallback) {
  if (!dialog_)
    return;
  // Set before the show, as Qt does not apply a new modality to a window that is already visible.
  dialog_->setWindowModality(Qt::ApplicationModal);
  privateShow();
}

void SystemConfigDialog::showDialog(VariantPtr, AlertCallback) {
  if (!dialog_)
    return;
  dialog_->setWindowModality(Qt::NonModal);
  privateShow();
}

// Without a model, or where a property is missing, the switch shows off. Callers check dialog_
// first, as it is used here unchecked.
void SystemConfigDialog::showSwitches() {
  ViewModelPtr model = viewModel();
  auto values = std::make_shared<Variant>(Variant::Map());
  for (const char* key : {kMessageVoice, kMessageNotify, kAutoStart, kAutoUpdate}) {
    VariantPtr property = model ? model->getProperty(key) : nullptr;
    (*values)[key] = Variant(property && property->asBool());
  }
  dialog_->resetUi(values);
}

// The switches are loaded before the window appears, so it does not open on the values of an
// earlier show. The activate here is matched by the inactivate in hide.
void SystemConfigDialog::privateShow() {
  showSwitches();
  dialog_->showProperly(nullptr);
  if (ViewModelPtr model = viewModel())
    model->activate();
}

}  // namespace client_zell
