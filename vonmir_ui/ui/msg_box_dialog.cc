/*
 * Shows one message box that its callers share, and returns each answer through a callback instead
 * of blocking. doModal and showDialog store the callback, fill the widget from a map and show it.
 * A button click packs an answer map and sends it to the view's notify, which keeps it as the
 * result and hides the box. Hiding the widget by another route also reaches MsgBoxDialog::hide,
 * where the stored result, or an empty one, goes to the callback once. create has to build the
 * widget before either show call.
 */
#include "vonmir_ui/ui/msg_box_dialog.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "vonmir_ui/ui/popup.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

// Compared exactly, case included, with the "style" text of the input map.
const char kStyleNormal[] = "normal";
const char kStylePrompt[] = "prompt";
const char kStyleActionSheet[] = "actionsheet";
const char kStyleTips[] = "tips";
// The size setContent falls back to, each side on its own: a map with only a width of 480 gives a
// box of 480 by 180.
const int kDefaultWidth = 430;
const int kDefaultHeight = 180;

const char kWhiteTitle[] = "background-color: white;";
const char kBlueButton[] =
    "QToolButton{border:none;border-radius:8px;color:white;background-color:#3296fa;}"
    "QToolButton:hover{background-color:#64a9fd;}";
const char kRedButton[] =
    "QToolButton{border:none;border-radius:8px;color:rgb(255, 255, 255);background-color:red;}"
    "QToolButton:disabled{border:none;border-radius:8px;color:rgb(255, 255, 255);background-color:red;}";
const char kRightButton[] =
    "QToolButton{border:1px solid #bbbbbb;border-radius:8px;color:black;background-color:white;}"
    "QToolButton:disabled{background-color:rgb(173,213,253);}";

void StyleButton(QToolButton* button, const char* name) {
  button->setObjectName(name);
  button->setFixedSize(96, 32);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(GetFontRegular(16));
}

}  // namespace

// Does nothing when the view can't be had, so `confirmed` is then dropped without a call.
void AskToConfirm(const std::string& title, const std::string& content, std::function<void()> confirmed) {
  DialogView* box = DialogContainer::Instance().getObject("MsgBoxDialog", true);
  if (!box)
    return;
  biz::I18NManager& texts = biz::I18NManager::Instance();
  // setContent reads the two texts and both button labels without checking for them, so the map
  // must carry all four. The style is given too, because the shared box would otherwise keep the
  // last caller's.
  auto input = std::make_shared<Variant>(Variant::Map());
  (*input)["window_title"] = Variant(title);
  (*input)["content"] = Variant(content);
  (*input)["left_btn_txt"] = Variant(texts.GetLocalizedString("pc_common_ok"));
  (*input)["right_btn_txt"] = Variant(texts.GetLocalizedString("pc_common_cancel"));
  (*input)["style"] = Variant("normal");
  (*input)["width"] = Variant(480L);
  (*input)["height"] = Variant(240L);
  box->doModal(input, [confirmed](VariantPtr answer) {
    // A box closed without a button gives a null answer, which must be ruled out before the map is
    // read.
    if (!answer || !answer->isMap() || !answer->has("buttonIndex"))
      return;
    const Variant& index = answer->at("buttonIndex");
    // The left button answers 0 in the "normal" style and the right one 1, so a cancel falls
    // through here. An empty `confirmed` is tolerated.
    if (index.isInt64() && index.asInt64() == 0 && confirmed)
      confirmed();
  });
}

MsgBoxDialogUI::MsgBoxDialogUI(QWidget* parent) : DialogUI(parent) {}

MsgBoxDialogUI::~MsgBoxDialogUI() = default;

// Creates the child widgets first and calls setupLayout last, since the layout places the pointers
// set here. The text field and the scroll area start hidden and appear only when a style asks for
// them.
void MsgBoxDialogUI::setupUi(VariantPtr args) {
  DialogUI::setupUi(args);

  label_content = new QLabel(frame_content_);
  label_content->setFixedWidth(400);
  label_content->setWordWrap(true);
  label_content->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_content->setStyleSheet("color: gray;");
  label_content->setFont(GetFontRegular(16));

  button_left = new QToolButton(frame_content_);
  StyleButton(button_left, "button_left");
  button_left->setStyleSheet(kRedButton);
  button_right = new QToolButton(frame_content_);
  StyleButton(button_right, "button_right");
  button_right->setStyleSheet(kRightButton);

  edit_prompt = new QLineEdit(frame_content_);
  edit_prompt->setFixedWidth(400);
  edit_prompt->setFont(GetFontRegular(16));
  edit_prompt->hide();

  scroll_area = new QScrollArea(frame_content_);
  scroll_area->setFixedWidth(420);
  scroll_area->setStyleSheet("border:none;");
  scroll_area->hide();
  QFile qss(":/qss/qlistview.qss");
  // If the resource can't be opened, the scroll bar simply keeps its default look.
  if (qss.open(QIODevice::ReadOnly))
    scroll_area->verticalScrollBar()->setStyleSheet(QString::fromUtf8(qss.readAll()));
  scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  connect(button_left, &QToolButton::clicked, this, &MsgBoxDialogUI::leftButtonClick);
  connect(button_right, &QToolButton::clicked, this, &MsgBoxDialogUI::rightButtonClick);

  setEnableGoback(false);
  setEnableMinimize(false);
  setEnableMaxmize(false);
  setEnableResize(false);
  setupLayout(args);
}

void MsgBoxDialogUI::setupLayout(VariantPtr args) {
  DialogUI::setupLayout(args);
  // The cast is unchecked: the content frame's layout must already be a QVBoxLayout at this point.
  auto* column = static_cast<QVBoxLayout*>(frame_content_->layout());
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addSpacing(10);
  // The choice list and the text share this place in the column. A hidden widget takes no room in
  // a Qt layout, so the one the style shows moves up to the top.
  column->addWidget(scroll_area, 0, Qt::AlignHCenter);
  column->addWidget(label_content, 0, Qt::AlignHCenter);
  column->addSpacing(5);
  column->addWidget(edit_prompt, 0, Qt::AlignHCenter);
  // The stretch takes up the spare height and keeps the button row at the bottom, whatever size
  // the caller asks for.
  column->addStretch();
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(button_left, 0, Qt::AlignVCenter);
  buttons->addSpacing(16);
  buttons->addWidget(button_right, 0, Qt::AlignVCenter);
  buttons->addSpacing(16);
  column->addLayout(buttons);
  column->addSpacing(16);
}

// Keeps the style for the click handlers, which choose the meaning of the answer by it, and
// switches the widgets to match. For example, "tips" gives a red left button, no right button, and
// the text without a field or list.
void MsgBoxDialogUI::setStylePattern(const std::string& style) {
  pattern_ = style;
  if (style == kStyleNormal || style == kStylePrompt || style == kStyleActionSheet) {
    setTitleStyleNormal(kWhiteTitle);
    setTitleLineStyleNormal(kWhiteTitle);
    button_left->setStyleSheet(kBlueButton);
  } else {
    button_left->setStyleSheet(kRedButton);
  }
  button_right->setVisible(style != kStyleTips);
  label_content->setVisible(style != kStyleActionSheet);
  edit_prompt->setVisible(style == kStylePrompt);
  scroll_area->setVisible(style == kStyleActionSheet);
}

// Needs "other_buttons" in the map, which setContent checks before calling. The choice is reset
// first, so an index from an earlier list can't be reported for this one.
void MsgBoxDialogUI::setActionSheets(VariantPtr input) {
  radio_index = -1;
  auto* list = new QWidget();
  list->setFixedWidth(420);
  auto* rows = new QVBoxLayout(list);
  rows->setSpacing(0);
  rows->setContentsMargins(0, 0, 0, 0);
  const Variant::Array& choices = input->at("other_buttons").asConstArray();
  // Radio buttons with the same parent exclude one another, so giving them all `list` as parent is
  // what makes this a single choice.
  for (size_t i = 0; i < choices.size(); ++i) {
    auto* radio = new QRadioButton(QString::fromStdString(choices[i].asConstString()), list);
    int index = static_cast<int>(i);
    // toggled also fires for the button that loses its mark, so only the checked one may write the
    // index. Picking the third choice stores 2.
    connect(radio, &QRadioButton::toggled, this, [this, index](bool checked) {
      if (checked)
        radio_index = index;
    });
    rows->addWidget(radio);
    rows->addSpacing(10);
  }
  // The scroll area deletes the list it held.
  scroll_area->setWidget(list);
}

void MsgBoxDialogUI::setContent(VariantPtr input) {
  const Variant& map = *input;
  setPrivateWindowTitle(QString::fromStdString(map.at("window_title").asConstString()));
  label_content->setText(QString::fromStdString(map.at("content").asConstString()));
  button_left->setText(QString::fromStdString(map.at("left_btn_txt").asConstString()));
  button_right->setText(QString::fromStdString(map.at("right_btn_txt").asConstString()));
  // Applied before the choices are built; without the key, the pattern and visible widgets of the
  // previous use stay.
  if (map.has("style"))
    setStylePattern(map.at("style").asConstString());
  if (map.has("other_buttons"))
    setActionSheets(input);
  int width = map.has("width") ? static_cast<int>(map.at("width").asInt64()) : kDefaultWidth;
  int height = map.has("height") ? static_cast<int>(map.at("height").asInt64()) : kDefaultHeight;
  setFixedSize(width, height);
}

// Catches hides that didn't start in the view. When the view itself hides the widget, this calls
// it a second time; that call finds the callback already taken and the widget already hidden, so
// the loop ends there.
void MsgBoxDialogUI::hideEvent(QHideEvent* event) {
  DialogUI::hideEvent(event);
  if (View* view = getView())
    view->hide();
}

QList<QAbstractButton*> MsgBoxDialogUI::defaultButtons() const {
  return {button_left};
}

void MsgBoxDialogUI::clearPrompt() {
  edit_prompt->clear();
}

// In an action sheet the left button confirms the marked choice, so the answer is its index, or -1
// if none is marked. In the other styles it is 0.
void MsgBoxDialogUI::leftButtonClick() {
  answer(pattern_ == kStyleActionSheet ? radio_index : 0);
}

// An action sheet can't answer 1 here, as that would read as its second choice; -1 stands for no
// choice.
void MsgBoxDialogUI::rightButtonClick() {
  answer(pattern_ == kStyleActionSheet ? -1 : 1);
}

void MsgBoxDialogUI::answer(int64_t button_index) {
  View* view = getView();
  if (!view)
    return;
  Variant::Map answer;
  answer["buttonIndex"] = Variant(static_cast<long>(button_index));
  // The text must be copied before notify, because the hide that follows clears the field.
  if (pattern_ == kStylePrompt)
    answer["value"] = Variant(edit_prompt->text().toStdString());
  view->notify(msg_box_dialog::kViewEventSetResult, std::make_shared<Variant>(answer));
}

MsgBoxDialog::MsgBoxDialog() = default;

MsgBoxDialog::~MsgBoxDialog() = default;

QWidget* MsgBoxDialog::getWidget() {
  return dialog_;
}

QWidget* MsgBoxDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void MsgBoxDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
}

void MsgBoxDialog::create(VariantPtr args) {
  // A second widget would leave the first one without an owner here, so repeated calls stop at
  // this check.
  if (dialog_)
    return;
  QWidget* parent = nullptr;
  if (View* main = View::getViewFromPath("MainView"))
    parent = main->getWidget();
  dialog_ = new MsgBoxDialogUI(parent);
  // shared_from_this requires that a shared pointer already owns this view.
  dialog_->createQt(shared_from_this(), args);
}

void MsgBoxDialog::hide() {
  if (!dialog_)
    return;
  // The answer is taken out before the widget hides: hiding comes back here through its hide event, and a
  // callback that shows the box again must keep the callback it gives.
  AlertCallback callback = std::move(callback_);
  callback_ = nullptr;
  VariantPtr answer = std::move(result_);
  result_ = nullptr;
  dialog_->hide();
  // Empties the field so that the next prompt doesn't open with this one's text.
  dialog_->clearPrompt();
  // Runs last: if the callback shows the box again, no step of this call is left to hide it.
  if (callback)
    callback(answer);
}

void MsgBoxDialog::notify(int event, VariantPtr args) {
  if (event == base_event::kViewEventCloseWindow) {
    hide();
  } else if (event == msg_box_dialog::kViewEventSetResult) {
    // Stored before hide, which takes the result out and delivers it. The close event above skips
    // this step and so gives an empty answer.
    result_ = args;
    hide();
  }
}

void MsgBoxDialog::doModal(VariantPtr input, AlertCallback callback) {
  showBox(input, std::move(callback), true);
}

void MsgBoxDialog::showDialog(VariantPtr input, AlertCallback callback) {
  showBox(input, std::move(callback), false);
}

void MsgBoxDialog::showBox(VariantPtr input, AlertCallback callback, bool modal) {
  callback_ = std::move(callback);
  LOG(INFO) << (modal ? "MsgBoxDialog::doModal " : "MsgBoxDialog::showDialog ") << input->dump();
  // Qt applies a changed modality only when the window is next shown, so it is set before
  // showNormal.
  dialog_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  // Fixes the size, which the centring below depends on, so it has to come before the move.
  dialog_->setContent(input);
  if (modal) {
    QWidget* main = nullptr;
    if (View* view = View::getViewFromPath("MainView"))
      main = view->getWidget();
    dialog_->move(DialogUI::getProperPos(main, dialog_).topLeft());
  } else {
    dialog_->move(DesktopCentre(dialog_->size()));
  }
  dialog_->showNormal();
  // Shown again, the box's window keeps its old place in the stack: without a window manager to raise it, a window
  // mapped since (a meeting's, a page's) would cover it and take its clicks.
  dialog_->raise();
}

}  // namespace client_zell
