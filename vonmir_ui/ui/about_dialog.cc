/*
 * Builds the fixed-size about window in code and drives it from a view that must be created before
 * it can be shown. Showing activates the view-model, fills in the version from the arguments and
 * then places the window; closing goes through the view's notify to hide. The update check
 * bypasses the view-model: a click calls the update dialog, whose signals come back to the widget.
 * The button's text doubles as the state of that check, so code that changes the text also decides
 * whether a later answer counts.
 */
#include "vonmir_ui/ui/about_dialog.h"

#include <memory>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "vonmir_mvvm/ui_vm/about_view_model.h"
#include "vonmir_ui/ui/dialog.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/policy_links.h"
#include "vonmir_ui/ui/update_dialog.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr char kViewModelName[] = "AboutViewModel";
constexpr char kCheckVersion[] = "check_version";
constexpr char kVersion[] = "version";
constexpr char kMainViewPath[] = "MainView";

// The window is the canvas plus one pixel on each side: 480 + 2 = 482 and 380 + 2 = 382. Change
// both pairs together, or the frame becomes uneven.
constexpr int kWindowWidth = 482;
constexpr int kWindowHeight = 382;
constexpr int kCanvasWidth = 480;
constexpr int kCanvasHeight = 380;
constexpr int kHeaderWidth = 400;
constexpr int kHeaderHeight = 100;

const char kWindowStyle[] = "QWidget {border:none;background: darkgray;}";
const char kCanvasStyle[] = "QWidget {border:none;background: white;}";
const char kCloseStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#565A5F;}"
    "QToolButton:hover {background-color:#E81123;color:#FFFFFF;}";
const char kCheckStyle[] =
    "QToolButton{border:1px solid #d9d9d9;border-radius:4px;background-color:#f8f8f8;color:#191f25;"
    "font-size:14px;}"
    "QToolButton:hover{border:1px solid #3296fa;background-color:#fdfdfd;color:#3296fa;}";
const char kVersionStyle[] = "QLabel {border:none; color: #191f25; font: 12px;}";
const char kCopyrightStyle[] = "QLabel {border:none; color: #7D8790; font: 12px;}";
const char kPolicyStyle[] = "border: none; color: #7D8790;";
const char kAnchor[] = "<a href=\"%1\" style=\"color:#3F9DFB\" style=\"text-decoration:none\">%2</a>";

// A picture of the UI locale's folder under the resources' "image".
QString LocalePicture(const std::string& name) {
  const biz::AppContext& context = biz::AppContext::Instance();
  // With the locale "en" and the name "about_bg.png" the path ends in image/en/about/about_bg.png.
  // There is no fallback to another locale, so callers test that the file exists.
  const base::FilePath path =
      context.app_resources_path().Append("image").Append(context.locale()).Append("about").Append(name);
  return QDir::fromNativeSeparators(QString::fromStdString(path.AsUTF8Unsafe()));
}

// The string under "version"; empty for no map, no key, or another kind.
std::string VersionOf(const VariantPtr& value) {
  // The order matters: the map is asked for the key only when there is a map, and at() is reached
  // only with the key present.
  if (!value || !value->isMap() || !value->has(kVersion))
    return std::string();
  const Variant& version = value->at(kVersion);
  return version.isString() ? version.asConstString() : std::string();
}

}  // namespace

AboutDialogUI::AboutDialogUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {
  // Made here, not in setupUi, because the connects there need it.
  ptr_update_dialog_ = new UpdateDialog(this);
  setWindowTitle(Localized("pc_env_app_name"));
  setWindowIcon(QIcon(":/images/logo.png"));
}

AboutDialogUI::~AboutDialogUI() {
  // The destructor body runs before the members and the QWidget base are torn down, so the update
  // dialog goes while the receiver of its signals is still whole.
  delete ptr_update_dialog_;
  ptr_update_dialog_ = nullptr;
}

// Defined here because the header only declares EasyClickLabel: turning its pointer into a QLabel
// pointer needs the full class.
QLabel* AboutDialogUI::policyLabel() const {
  return label_policy_;
}

void AboutDialogUI::setupUi(VariantPtr) {
  setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(kWindowWidth, kWindowHeight);
  setObjectName("about_dialog");
  // A sheet with a QWidget selector also reaches descendants, so the canvas sets its own to
  // override the grey.
  setStyleSheet(kWindowStyle);

  // The dark grey window shows only as the one-pixel frame around this canvas.
  auto* canvas = new QWidget(this);
  canvas->setFixedSize(kCanvasWidth, kCanvasHeight);
  canvas->move(1, 1);
  canvas->setStyleSheet(kCanvasStyle);

  // Fills the canvas and is the parent of the widgets that follow, so they are drawn over the
  // background picture.
  logo_label_ = new QLabel(canvas);
  logo_label_->setFixedSize(kCanvasWidth, kCanvasHeight);
  logo_label_->setStyleSheet("border:none;");
  const QString background = LocalePicture("about_bg.png");
  LOG(INFO) << "about bg file " << background.toStdString() << " " << QFile::exists(background)
            << QFileInfo(background).exists();
  if (QFile::exists(background)) {
    const QPixmap picture(background);
    LOG(INFO) << "about bg pixmap size " << picture.width() << " " << picture.height();
    // Stretched to exactly 480 by 380, so a picture of other proportions is distorted.
    logo_label_->setPixmap(
        picture.scaled(kCanvasWidth, kCanvasHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }

  logo_header_ = new QLabel(logo_label_);
  logo_header_->setFixedSize(kHeaderWidth, kHeaderHeight);
  logo_header_->setScaledContents(false);
  logo_header_->setAlignment(Qt::AlignCenter);
  logo_header_->setStyleSheet("border:none;background-color:transparent;");
  const QString header = LocalePicture("about_header.png");
  if (QFile::exists(header)) {
    // Expanding covers the whole label and may overshoot it: a 200 by 100 picture becomes 400 by
    // 200, and the centred label shows its middle 100 rows.
    logo_header_->setPixmap(
        QPixmap(header).scaled(kHeaderWidth, kHeaderHeight, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  }

  close_button_ = new QToolButton(logo_label_);
  close_button_->setFixedSize(40, 28);
  close_button_->setFont(GetFontIcon(16));
  // U+E6F2 lies in Unicode's private use area, so what it looks like depends on the font set just
  // above.
  close_button_->setText(IconFontText("&#xe6f2;"));
  close_button_->setCursor(Qt::PointingHandCursor);
  close_button_->setStyleSheet(kCloseStyle);

  check_button_ = new QToolButton(logo_label_);
  check_button_->setFixedSize(160, 30);
  check_button_->setText(Localized("pc_ui_about_check_version"));
  check_button_->setCursor(Qt::PointingHandCursor);
  check_button_->setStyleSheet(kCheckStyle);

  version_label_left_ = new QLabel(Localized("pc_ui_about_label_version"), logo_label_);
  version_label_left_->setStyleSheet(kVersionStyle);
  version_label_right_ = new QLabel(logo_label_);
  version_label_right_->setStyleSheet(kVersionStyle);

  label_copyright_ = new QLabel(Localized("pc_ui_about_copyright"), logo_label_);
  label_copyright_->setStyleSheet(kCopyrightStyle);
  label_copyright_->setAlignment(Qt::AlignCenter);

  // Must come after label_copyright_ is made, which it may hide, and before label_policy_ takes
  // the text it composes.
  composePolicy();
  label_policy_ = new EasyClickLabel(logo_label_);
  label_policy_->setText(label_policy_agree_style_default);
  label_policy_->setTextFormat(Qt::RichText);
  label_policy_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
  label_policy_->setFont(getFontInPx(12, false));
  label_policy_->setAlignment(Qt::AlignCenter);
  label_policy_->setStyleSheet(kPolicyStyle);

  connect(check_button_, &QToolButton::clicked, this, &AboutDialogUI::checkClicked);
  connect(close_button_, &QToolButton::clicked, this, &AboutDialogUI::closeClicked);
  // Direct connections run the slots inside the update dialog's emit, so the emit does not return
  // before the slot does.
  connect(ptr_update_dialog_, &UpdateDialog::checkVersionResult, this, &AboutDialogUI::checkVersionResult,
          Qt::DirectConnection);
  connect(ptr_update_dialog_, &UpdateDialog::checkVersionFinished, this, &AboutDialogUI::checkVersionFinished,
          Qt::DirectConnection);
  setupLayout();
}

void AboutDialogUI::composePolicy() {
  const QString service_link = PolicyLink("pc_loginview_policy_service_link");
  if (!service_link.contains("http", Qt::CaseSensitive)) {
    label_copyright_->hide();
    label_policy_agree_style_default.clear();
    return;
  }
  // Both values go into one arg() call, so a sequence such as "%20" in the link is not mistaken
  // for a placeholder, as it could be with chained calls.
  const QString privacy =
      QString(kAnchor).arg(PolicyLink("pc_loginview_policy_private_link"), Localized("pc_loginview_policy_private"));
  const QString service = QString(kAnchor).arg(service_link, Localized("pc_loginview_policy_service"));
  QString text = QString("%1 | %2").arg(privacy, service);
  // The title marks are dropped from the finished line: "《A》 | 《B》" becomes "A | B".
  text.remove(QString::fromUtf8("《"));
  text.remove(QString::fromUtf8("》"));
  label_policy_agree_style_default = text;
}

// Stacks the rows from the top of the canvas. The version row starts at 28 + 20 + 100 + 20 + 30 +
// 20 = 218 pixels, and the last stretch takes what the labels leave of the 380.
void AboutDialogUI::setupLayout() {
  auto* column = new QVBoxLayout(logo_label_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout();
  top->setContentsMargins(0, 0, 0, 0);
  top->addStretch();
  top->addWidget(close_button_);
  column->addLayout(top);
  column->addSpacing(20);
  column->addWidget(logo_header_, 0, Qt::AlignHCenter);
  column->addSpacing(20);

  auto* check = new QHBoxLayout();
  check->setContentsMargins(0, 0, 0, 0);
  check->addStretch();
  check->addWidget(check_button_);
  check->addStretch();
  column->addLayout(check);
  column->addSpacing(20);

  auto* version = new QHBoxLayout();
  version->setContentsMargins(0, 0, 0, 0);
  version->addStretch();
  version->addWidget(version_label_left_);
  version->addWidget(version_label_right_);
  version->addStretch();
  column->addLayout(version);
  column->addSpacing(10);
  // When composePolicy has hidden this label its row collapses, but the spacings around it stay,
  // leaving 20 pixels between the version and the links.
  column->addWidget(label_copyright_);
  column->addSpacing(10);
  column->addWidget(label_policy_);
  column->addStretch();
}

void AboutDialogUI::SetVersionText(const std::string& version) {
  version_label_right_->setText(QString::fromUtf8(version.c_str()));
}

void AboutDialogUI::SetCheckVersionResult(VariantPtr, VariantPtr vt_new) {
  if (vt_new) {
    // Replacing the "checking" text also makes checkVersionFinished ignore an answer that comes
    // later.
    check_button_->setText(QString::fromStdString(VersionOf(vt_new)));
    check_button_->setEnabled(false);
  } else {
    check_button_->setText(Localized("pc_ui_about_check_version"));
    check_button_->setEnabled(true);
  }
}

void AboutDialogUI::showProperly() {
  View* main = View::getViewFromPath(kMainViewPath);
  // Moved before it is shown, so the window does not appear elsewhere first. The size comes from
  // logo_label_, so setupUi must have run.
  move(DialogUI::getProperPos(main ? main->getWidget() : nullptr, logo_label_->size()).topLeft());
  show();
}

void AboutDialogUI::resizeEvent(QResizeEvent* event) {
  // The labels are null until setupUi makes them, and a resize may come before that.
  if (label_copyright_)
    label_copyright_->setFixedWidth(event->size().width());
  if (label_policy_)
    label_policy_->setFixedWidth(event->size().width());
  QWidget::resizeEvent(event);
}

void AboutDialogUI::checkClicked() {
  // Nothing is known until the answer: the button says the check runs, then how it ended.
  check_button_->setText(Localized("pc_upgrade_checking"));
  // Called after the text is set: an answer may arrive during this call, and checkVersionFinished
  // accepts it only while the button says "checking".
  ptr_update_dialog_->CheckNewVersion(false);
}

void AboutDialogUI::checkVersionFinished(int outcome) {
  // An answer after a close (which reset the button) or to an earlier click that was answered already is old.
  if (check_button_->text() != Localized("pc_upgrade_checking"))
    return;
  // Any other outcome leaves the text as it is.
  if (outcome == UpdateDialog::kCheckUpToDate)
    check_button_->setText(Localized("pc_upgrade_no_update"));
  else if (outcome == UpdateDialog::kCheckFailed)
    check_button_->setText(Localized("pc_upgrade_check_failed"));
}

// Asks the view to close instead of hiding the widget directly, so that the view-model is
// inactivated and the button reset as well.
void AboutDialogUI::closeClicked() {
  if (View* view = getView())
    view->notify(base_event::kViewEventCloseWindow, nullptr);
}

void AboutDialogUI::checkVersionResult(bool offered) {
  if (!offered)
    return;
  // Hides the widget alone, not by way of AboutDialog::hide, so the view-model stays active. It
  // comes first because exec() holds this call until the update dialog ends.
  QWidget::hide();
  ptr_update_dialog_->exec();
}

// Does not delete dialog_: dispose() does, so it has to be called before the view is dropped.
AboutDialog::~AboutDialog() = default;

QWidget* AboutDialog::getWidget() {
  return dialog_;
}

QWidget* AboutDialog::getContainer() {
  // create() gives the widget no parent, so this is null unless one is set later.
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

void AboutDialog::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // The view owns the view-model that owns this handler: hold the view weakly.
  std::weak_ptr<View> self = weak_from_this();
  view_model->bind(kCheckVersion, [self](VariantPtr old_value, VariantPtr new_value) {
    // A value that arrives after the view has gone or its widget was disposed is dropped; casting
    // an expired lock gives null.
    auto view = std::static_pointer_cast<AboutDialog>(self.lock());
    if (view && view->dialog_)
      view->dialog_->SetCheckVersionResult(std::move(old_value), std::move(new_value));
  });
}

void AboutDialog::create(VariantPtr args) {
  if (dialog_)
    return;
  dialog_ = new AboutDialogUI(nullptr);
  dialog_->createQt(weak_from_this(), args);
  // With no view-model from the factory the dialog can still be shown; the other methods test for
  // one.
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject(kViewModelName))
    bind(model);
}

void AboutDialog::hide() {
  if (ViewModelPtr model = viewModel())
    model->inactivate();
  if (!dialog_)
    return;
  // Two nulls restore the default button, which also makes the answer to a check still running
  // count as old.
  dialog_->SetCheckVersionResult(nullptr, nullptr);
  dialog_->hide();
}

void AboutDialog::dispose() {
  delete dialog_;
  // Cleared so that create() can build the widget again and the other methods see that there is
  // none.
  dialog_ = nullptr;
}

void AboutDialog::notify(int event, VariantPtr args) {
  if (event == base_event::kViewEventCloseWindow) {
    hide();
  } else if (event == about_view::kViewEventCheckVersion) {
    // The check button does not come this way, since checkClicked goes straight to the update
    // dialog.
    if (ViewModelPtr model = viewModel())
      model->action(about_view_mode::kActionCheckVersion, std::move(args));
  }
}

void AboutDialog::doModal(VariantPtr args, AlertCallback) {
  if (!dialog_)
    return;
  // Set before showing, since Qt applies a changed modality only when the window is next shown.
  dialog_->setWindowModality(Qt::ApplicationModal);
  privateShow(std::move(args));
}

void AboutDialog::showDialog(VariantPtr args, AlertCallback) {
  if (!dialog_)
    return;
  // Set explicitly because the same widget may last have been shown by doModal.
  dialog_->setWindowModality(Qt::NonModal);
  privateShow(std::move(args));
}

void AboutDialog::privateShow(VariantPtr args) {
  if (ViewModelPtr model = viewModel())
    model->activate();
  // The callers have checked dialog_. Arguments without a version string clear the text left by an
  // earlier showing.
  dialog_->SetVersionText(VersionOf(args));
  dialog_->showProperly();
}

}  // namespace client_zell
