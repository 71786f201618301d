/*
 * Keeps a list of notices and shows the front one in a small fixed-size dialog. ZellNotifyDialog
 * is the way in: create must have built the window before showNotice can add a notice or withdraw
 * one. A button click takes the front notice off the list and sends the answer through the view's
 * notify, which runs the held callback and hides the window once the list is empty. The list in
 * ZellNotifyDialogUI is the state that the badge, the texts and the hiding all follow.
 */
#include "vonmir_ui/ui/zell_notify_dialog.h"

#include <memory>
#include <utility>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

// Besides sizing the window, these stand in for the screen area when there is no primary screen.
constexpr int kWidth = 480;
constexpr int kHeight = 240;

constexpr char kLeftButton[] =
    "QToolButton{border:1px solid #bbbbbb;border-radius:8px;color:black;"
    "background-color:white;}";
constexpr char kRightButton[] =
    "QToolButton{border:none;border-radius:8px;color:white;background-color:#3296fa;}"
    "QToolButton:hover{background-color:#64a9fd;}";

// The parent owns the button. The style arrives as a complete sheet, so each button's hover look
// is decided by the caller.
QToolButton* MakeButton(QWidget* parent, const char* name, const char* style) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFixedSize(96, 32);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(getFontInPx(16, false));
  button->setStyleSheet(style);
  return button;
}

// Notices are written by other people: their markup is shown, not obeyed.
QLabel* MakeText(QWidget* parent, int width, int height, const char* colour) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFixedSize(width, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Long text wraps inside the fixed size; the label does not grow, so what does not fit is not
  // seen.
  label->setWordWrap(true);
  label->setFont(getFontInPx(16, false));
  label->setStyleSheet(QString("color: %1;").arg(colour));
  return label;
}

}  // namespace

ZellNotifyCountLabel::ZellNotifyCountLabel(QWidget* parent) : QLabel(parent) {
  setStyleSheet("border:none; background-color: rgba(0, 0, 0, 0);");
}

// Only schedules a repaint. At 0 or 1 the label paints nothing but stays in the layout, so the
// title does not shift.
void ZellNotifyCountLabel::setCount(int count) {
  LOG(INFO) << "setCount " << count;
  count_ = count;
  update();
}

// QLabel's own painting is not called: the count is the only text here.
void ZellNotifyCountLabel::paintEvent(QPaintEvent*) {
  if (count_ <= 1)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::red);
  painter.setBrush(Qt::red);
  // Two pixels short of the label, which makes 18 by 18 in a label of 20, so that the smoothed
  // outline is not cut off at the right and bottom.
  painter.drawEllipse(QRect(0, 0, width() - 2, height() - 2));
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, QString("%1").arg(count_));
}

ZellNotifyDialogUI::ZellNotifyDialogUI(QWidget* parent) : DialogUI(parent) {}

ZellNotifyDialogUI::~ZellNotifyDialogUI() = default;

// The base's setup runs first, and setupLayout last, because it places the labels and buttons made
// here.
void ZellNotifyDialogUI::setupUi(VariantPtr args) {
  DialogUI::setupUi(args);
  setFixedSize(kWidth, kHeight);
  setTitleVisible(false);
  setEnableGoback(false);
  setEnableResize(false);
  setEnableMinimize(false);
  setEnableMaxmize(false);

  label_title = MakeText(frame_content_, 400, 20, "rgb(57,147,255)");
  label_count = new ZellNotifyCountLabel(frame_content_);
  label_count->setFixedSize(20, 20);
  label_content = MakeText(frame_content_, 420, 96, "black");
  // Replaces the vertical centring from MakeText, so a short notice starts at the top.
  label_content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  button_left = MakeButton(frame_content_, "button_left", kLeftButton);
  button_right = MakeButton(frame_content_, "button_right", kRightButton);
  connect(button_left, &QToolButton::clicked, this, &ZellNotifyDialogUI::leftClick);
  connect(button_right, &QToolButton::clicked, this, &ZellNotifyDialogUI::rightClick);
  setupLayout(args);
}

void ZellNotifyDialogUI::setupLayout(VariantPtr args) {
  DialogUI::setupLayout(args);
  // The cast is unchecked: the frame's layout has to be a QVBoxLayout by this point.
  auto* column = static_cast<QVBoxLayout*>(frame_content_->layout());
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addSpacing(20);
  auto* title_row = new QHBoxLayout();
  title_row->addWidget(label_title);
  title_row->addWidget(label_count);
  column->addLayout(title_row);
  column->addSpacing(5);
  column->addWidget(label_content, 0, Qt::AlignTop | Qt::AlignHCenter);
  // The fixed parts take 20 + 20 + 5 + 96 + 32 + 16 = 189 pixels of height. The stretch takes what
  // remains and so keeps the buttons at the bottom.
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

// Updates the badge but not the texts; addNotifyMsg follows it with showFront. Duplicates are not
// looked for: the same notice pushed twice counts twice.
void ZellNotifyDialogUI::pushLastNotifyMsg(const NotifyDialogMsg& msg) {
  stack_notify_msgs_.push_front(msg);
  label_count->setCount(unreadCount());
}

// Compares cid and mid alone and erases the first match, which is the newest. An unknown notice
// leaves the list as it was. The texts on screen are the caller's to refresh.
void ZellNotifyDialogUI::removeNotifyMsg(const NotifyDialogMsg& msg) {
  for (auto it = stack_notify_msgs_.begin(); it != stack_notify_msgs_.end(); ++it) {
    if (it->cid == msg.cid && it->mid == msg.mid) {
      stack_notify_msgs_.erase(it);
      break;
    }
  }
  label_count->setCount(unreadCount());
}

// Returns a copy, since the list's own entry is destroyed, or a blank notice when the list is
// empty. With three notices the badge goes to 2 and the next newest is shown. After the last one
// the texts stay as they are, and the window is left for the view to hide.
NotifyDialogMsg ZellNotifyDialogUI::popNotifyMsg() {
  if (stack_notify_msgs_.empty())
    return NotifyDialogMsg();
  NotifyDialogMsg front = stack_notify_msgs_.front();
  stack_notify_msgs_.pop_front();
  if (!stack_notify_msgs_.empty()) {
    label_count->setCount(unreadCount());
    showFront();
  }
  return front;
}

void ZellNotifyDialogUI::addNotifyMsg(const NotifyDialogMsg& msg) {
  pushLastNotifyMsg(msg);
  showFront();
}

// Only the two fields that removeNotifyMsg compares are filled in. When nothing is left, the view
// gets the same answer as from the left button, which also makes it hide the window.
void ZellNotifyDialogUI::delNotifyMsg(const std::string& cid, const std::string& mid) {
  NotifyDialogMsg msg;
  msg.cid = cid;
  msg.mid = mid;
  removeNotifyMsg(msg);
  if (stack_notify_msgs_.empty())
    tellView(std::make_shared<Variant>(Variant::Map{{"result", Variant(int64_t{0})}}));
  else
    showFront();
}

// The list must not be empty, as front() has no answer then. The callers have either just added a
// notice or checked.
void ZellNotifyDialogUI::showFront() {
  const NotifyDialogMsg& msg = stack_notify_msgs_.front();
  label_title->setText(Qt8(msg.title));
  label_content->setText(Qt8(msg.content));
  button_left->setText(Qt8(msg.left_button_text));
  button_right->setText(Qt8(msg.right_button_text));
}

// The notice goes before the view is told: the view hides the window when the count is 0, and
// would keep it open if the last notice were still listed.
void ZellNotifyDialogUI::leftClick() {
  popNotifyMsg();
  tellView(std::make_shared<Variant>(Variant::Map{{"result", Variant(int64_t{0})}}));
}

void ZellNotifyDialogUI::rightClick() {
  // Kept as a copy because the answer names the notice that was on screen, while the pop has
  // already put the next one there.
  const NotifyDialogMsg msg = popNotifyMsg();
  tellView(std::make_shared<Variant>(Variant::Map{{"result", Variant(int64_t{1})},
                                                  {"cid", Variant(msg.cid)},
                                                  {"mid", Variant(msg.mid)},
                                                  {"created_at", Variant(msg.created_at)}}));
}

void ZellNotifyDialogUI::tellView(VariantPtr result) {
  if (View* view = getView())
    view->notify(zell_notify_dialog::kViewEventSetResult, result);
}

ZellNotifyDialog::ZellNotifyDialog() = default;

ZellNotifyDialog::~ZellNotifyDialog() = default;

QWidget* ZellNotifyDialog::getWidget() {
  return dialog_;
}

QWidget* ZellNotifyDialog::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void ZellNotifyDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
}

void ZellNotifyDialog::create(VariantPtr args) {
  if (dialog_)
    return;
  dialog_ = new ZellNotifyDialogUI(nullptr);
  // shared_from_this needs this view to be held by a shared_ptr already.
  dialog_->createQt(shared_from_this(), args);
}

void ZellNotifyDialog::hide() {
  if (dialog_)
    dialog_->hide();
  // Emptied before the call, so that a callback that shows another notice keeps the new callback
  // it sets, and one that hides again is not called twice.
  AlertCallback callback = std::move(callback_);
  callback_ = nullptr;
  if (callback)
    callback(nullptr);
}

void ZellNotifyDialog::notify(int event, VariantPtr value) {
  if (event == base_event::kViewEventCloseWindow) {
    hide();
  } else if (event == zell_notify_dialog::kViewEventSetResult) {
    // The callback stays held, so it also answers for the notices still waiting. For the last
    // notice it is called twice: with the button's result here, then with null from hide.
    if (callback_)
      callback_(value);
    if (dialog_ && dialog_->unreadCount() == 0)
      hide();
  }
}

void ZellNotifyDialog::doModal(VariantPtr args, AlertCallback callback) {
  showNotice(args, std::move(callback), true);
}

void ZellNotifyDialog::showDialog(VariantPtr args, AlertCallback callback) {
  showNotice(args, std::move(callback), false);
}

void ZellNotifyDialog::showNotice(VariantPtr args, AlertCallback callback, bool modal) {
  // Replaced before anything is checked, and the former callback is dropped without an answer. A
  // withdrawal below that empties the list therefore answers the new one.
  callback_ = std::move(callback);
  if (!dialog_ || !args || !args->isMap())
    return;
  dialog_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  const Variant& map = *args;
  const std::string cid = map.at("cid").asConstString();
  const std::string mid = map.at("mid").asConstString();
  // Withdraws a notice; the window is neither shown nor moved for it.
  if (!map.at("show").asBool()) {
    dialog_->delNotifyMsg(cid, mid);
    return;
  }
  NotifyDialogMsg msg{cid,
                      mid,
                      map.at("created_at").asConstString(),
                      map.at("window_title").asConstString(),
                      map.at("content").asConstString(),
                      map.at("left_btn_txt").asConstString(),
                      map.at("right_btn_txt").asConstString()};
  dialog_->addNotifyMsg(msg);
  dialog_->showNormal();
  dialog_->raise();
  // The primary screen's available area: the virtual desktop's corner lies on no screen when screens differ.
  QRect area(0, 0, kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // With an available area of 1920 by 1040 at the origin, the window goes to x = 1920 - 1 - 480 =
  // 1439 and y = 1040 - 1 - 240 = 799.
  dialog_->move(area.x() + area.width() - 1 - dialog_->width(), area.y() + area.height() - 1 - dialog_->height());
}

}  // namespace client_zell
