/*
 * Shows a fixed-size notice with its own painted border and, once confirmed, restarts the client.
 * The constructor builds the whole dialog with default texts, and setTitleContent may replace them
 * before it is shown. The confirm button leads to quit(), which launches the restart and then ends
 * the process.
 */
#include "vonmir_ui/ui/login_kickout_dialog.h"

#include <string>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/login_window_common.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

constexpr char kMainViewName[] = "MainView";
constexpr char kConfirmStyle[] =
    "QToolButton{border:none;color:rgb(255, 255, 255);border-radius:5px;background-color: rgb(70, 141, 212);}"
    "                                      "
    "QToolButton:disabled{background-color:rgb(173,213,253)}";

}  // namespace

LoginKickoutDialog::LoginKickoutDialog(QWidget* parent) : QDialog(parent) {
  // A virtual call made from a constructor stays in this class, so an override of setupUi or
  // setupLayout in a subclass is not reached from here.
  setupUi(nullptr);
}

// The widgets are children of the dialog, so Qt deletes them with it.
LoginKickoutDialog::~LoginKickoutDialog() = default;

void LoginKickoutDialog::setupUi(VariantPtr value) {
  login_window::EnsureResources();
  setFixedSize(fix_width, fix_height);

  quit_button = new QToolButton(this);
  quit_button->setFont(GetFontIcon(16));
  quit_button->setText(QString(IconFontText("&#xe6f2;")));
  quit_button->setStyleSheet("border:none;");

  confirm_button = new QToolButton(this);
  confirm_button->setText(Localized("pc_common_ok"));
  confirm_button->setFixedSize(60, 35);
  confirm_button->setStyleSheet(kConfirmStyle);

  label_app_name = new QLabel(Localized("pc_env_app_name"), this);
  label_app_name->setTextFormat(Qt::PlainText);
  label_app_name->setFont(getFontInPx(18, false));
  label_app_name->setStyleSheet("QLabel {color: black}");
  label_app_name->setIndent(20);

  label_kickout_tip = new QLabel(Localized("pc_loginview_account_kickout"), this);
  // The message is the server's: markup in it is shown, not obeyed.
  label_kickout_tip->setTextFormat(Qt::PlainText);
  label_kickout_tip->setFont(getFontInPx(16, false));
  label_kickout_tip->setFixedWidth(fix_width);
  // The server's message can be longer than one line, and without wrapping it would be cut off at
  // the fixed width.
  label_kickout_tip->setWordWrap(true);
  label_kickout_tip->setIndent(20);
  label_kickout_tip->setStyleSheet("QLabel {color: gray}");

  setupLayout(value);
  setWindowFlags(Qt::FramelessWindowHint);

  connect(quit_button, &QToolButton::clicked, this, &QDialog::hide);
  connect(confirm_button, &QToolButton::clicked, this, &LoginKickoutDialog::quit);
  quit_button->setVisible(false);
}

void LoginKickoutDialog::setupLayout(VariantPtr) {
  auto* title_row = new QHBoxLayout();
  title_row->addStretch();
  title_row->addWidget(quit_button, 0, Qt::AlignBottom);

  auto* button_row = new QHBoxLayout();
  button_row->addStretch();
  button_row->addWidget(confirm_button, 0, Qt::AlignHCenter);
  button_row->addSpacing(10);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 24, 10, 10);
  layout->addLayout(title_row);
  layout->addWidget(label_app_name, 0, Qt::AlignLeft);
  layout->addSpacing(8);
  layout->addWidget(label_kickout_tip, 0, Qt::AlignLeft);
  // The stretch takes up the spare height, which keeps the button at the bottom whether the
  // message is short or long.
  layout->addStretch();
  layout->addLayout(button_row);
}

void LoginKickoutDialog::setTitleContent(VariantPtr value) {
  // Anything but a map leaves both lines with the texts they already show.
  if (!value || !value->isMap())
    return;
  if (value->has("title") && value->at("title").isString())
    label_app_name->setText(Localized(value->at("title").asConstString()));
  // Up to the first NUL, as the text reached the client.
  if (value->has("content") && value->at("content").isString())
    label_kickout_tip->setText(QString::fromUtf8(value->at("content").asConstString().c_str()));
}

void LoginKickoutDialog::quit() {
  hide();
  // The restart has to be launched before EndProcess, as this process can start nothing after
  // that.
  login_window::StartRestart();
  // The main window may not exist yet, in which case there is nothing to hide.
  if (ViewController* main = ViewRouter::Instance().getObject(kMainViewName, true))
    main->hide();
  login_window::EndProcess();
}

// Paints the background and the one-pixel outline that stands in for the missing window frame.
void LoginKickoutDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QPen(Qt::lightGray, 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size. At 380
  // by 180 the rectangle is therefore 379 by 179, which keeps all four edges inside the dialog.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace client_zell
