/*
 * Wraps a web page in a reusable popup window and passes the title bar's actions on to a
 * view-model. A reload event stores the record, points the page at the new address, empties the
 * sender lines and asks for the sender's profile; the answer returns through the "profile" binding
 * and fills them again. The stored record, data_, ties the steps together: it goes out with each
 * title bar action, gives the time line its value, and gets the proposed file name from Save.
 * create() has to run first, because show, hide, toast and reload have no effect while there is no
 * widget.
 */
#include "vonmir_ui/ui/video_perview_view.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "biz/biz_others/web_content_manager.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "utility/string_helper.h"
#include "utility/url_codec.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/video_perview_view_model.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/sender_title_column.h"
#include "vonmir_ui/ui/page_popup_support.h"
#include "vonmir_ui/ui/image_perview_view.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kTitleHeight = 50;
constexpr int kAvatarSide = 42;
constexpr int kToolButtonSide = 24;
constexpr int kToolGlyphPixels = 20;
constexpr int kToolSpacing = 12;
constexpr int kToolsToWindowButtons = 32;

const char kPageName[] = "video_viewer";
const char kRotationEvent[] = "videoViewer.clockwiseRotation";
// Stands in for the avatar while no sender is known: from setup on, and again after each reload
// until the profile arrives.
const char kNoSenderAvatar[] = "#group_avatar";
const char kVideoSuffix[] = ".mp4";
const char kWindowStyle[] = "background-color: rgb(255, 255, 255, 0);";
const char kBackgroundStyle[] = "background-color: rgb(255, 255, 255);";
const char kToolStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#565A5F;}QToolButton:hover "
    "{background-color:#E5E5E5;color:#3296FA;}QToolTip{background-color:black;color:white;}";

// Font and glyph belong together: the glyph codes lie in Unicode's private use area, so they mean
// something only in the icon font that defines them. Locate takes its glyph from GetFontIcon,
// rotate and save from GetFontNewIcon.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const QFont& font, const char* glyph,
                            const char* tooltip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFixedSize(kToolButtonSide, kToolButtonSide);
  button->setFont(font);
  button->setText(QString(IconFontText(glyph)));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(kToolStyle);
  button->setToolTip(Localized(tooltip));
  return button;
}

}  // namespace

QString timeToDateString_(int64_t seconds) {
  return timeToDateString(seconds);
}

VideoPreviewViewUI::VideoPreviewViewUI(QWidget* parent) : BaseQtUI<ZVWindow>(parent) {
  view_toast = new ToastUI(this);
}

// The rotation event is unregistered while cef_widget_ still holds the page, because the
// registration is identified by that pointer. Releasing the page comes second.
VideoPreviewViewUI::~VideoPreviewViewUI() {
  if (cef_widget_)
    CefJsEventCenter::Instance().UnregistrEvent(kRotationEvent, cef_widget_.get());
  ReleasePageWidget(cef_widget_, token());
}

// Creates the widgets first, hands the frame parts to the base, and lays everything out last:
// setupLayout() places the widgets made here around the title layout and buttons inherited from
// the base.
void VideoPreviewViewUI::setupUi(VariantPtr args) {
  setObjectName("VideoPreviewView");
  setAutoFillBackground(false);
  setStyleSheet(kWindowStyle);

  centralwidget = new QWidget(this);
  centralwidget->setObjectName("centralwidget");
  widget_bg = new QWidget(centralwidget);
  widget_bg->setObjectName("widget_bg");
  widget_bg->setStyleSheet(kBackgroundStyle);
  frame_content = new QWidget(widget_bg);
  frame_content->setObjectName("frame_content");
  frame_title = new QWidget(widget_bg);
  frame_title->setObjectName("frame_title");
  button_minimize = new QToolButton(frame_title);
  button_maxmize = new QToolButton(frame_title);
  button_restore = new QToolButton(frame_title);
  button_close = new QToolButton(frame_title);

  avatar_ = new ZVAvatar(frame_title);
  avatar_->setObjectName("avatar");
  avatar_->setFixedSize(kAvatarSide, kAvatarSide);
  avatar_->setImageMediaId(kNoSenderAvatar);

  button_rotate_ = MakeToolButton(frame_title, "button_rotate", GetFontNewIcon(kToolGlyphPixels), "&#xe705;",
                                  "pc_preview_view_rotate");
  button_locate_ =
      MakeToolButton(frame_title, "button_locate", GetFontIcon(kToolGlyphPixels), "&#xe736;", "pc_preview_view_locate");
  button_save_ = MakeToolButton(frame_title, "button_save", GetFontNewIcon(kToolGlyphPixels), "&#xe836;",
                                "pc_preview_view_download");
  connect(button_rotate_, &QToolButton::clicked, this, &VideoPreviewViewUI::rotateVideo);
  connect(button_locate_, &QToolButton::clicked, this, &VideoPreviewViewUI::locateVideo);
  connect(button_save_, &QToolButton::clicked, this, &VideoPreviewViewUI::saveVideo);

  label_user_ = MakeSenderLine(frame_title, 14, nullptr);
  label_time_ = MakeSenderLine(frame_title, 12, "color: #BBBBBB;");

  setCentralWidget(centralwidget);
  adoptFrame({widget_bg, frame_title, button_minimize, button_maxmize, button_restore, button_close}, kTitleHeight,
             kBackgroundStyle);
  ZVWindow::setupUi(args);
  setCloseOnEscape(true);
  resize(kWidth, kHeight);
  setupLayout(args);
}

void VideoPreviewViewUI::setupLayout(VariantPtr args) {
  ZVWindow::setupLayout(args);

  InsertSenderColumn(title_layout_, button_goback_, avatar_, label_user_, label_time_);

  // The tools go in front of the minimize button. Each insertion, spacings included, takes one
  // index and pushes the button along. If it sits at 5, rotate lands at 5, a gap at 6, locate at
  // 7, a gap at 8, save at 9, the wide gap at 10, and minimize ends at 11.
  const int minimize_at = title_layout_->indexOf(button_minimize_);
  title_layout_->insertWidget(minimize_at, button_rotate_, 0, Qt::AlignVCenter);
  title_layout_->insertSpacing(minimize_at + 1, kToolSpacing);
  title_layout_->insertWidget(minimize_at + 2, button_locate_, 0, Qt::AlignVCenter);
  title_layout_->insertSpacing(minimize_at + 3, kToolSpacing);
  title_layout_->insertWidget(minimize_at + 4, button_save_, 0, Qt::AlignVCenter);
  title_layout_->insertSpacing(minimize_at + 5, kToolsToWindowButtons);

  // This layout starts with the title bar alone; reload() later adds the page below it through
  // frame_content->layout(), so it has to exist before the first reload.
  auto* content = new QVBoxLayout(frame_content);
  content->setSpacing(0);
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(title_widget_);

  auto* background = new QHBoxLayout(widget_bg);
  background->setSpacing(0);
  background->setContentsMargins(0, 0, 0, 0);
  background->addWidget(frame_content, 1);

  auto* central = new QVBoxLayout(centralwidget);
  central->setSpacing(0);
  central->setContentsMargins(0, 0, 0, 0);
  central->addWidget(widget_bg);
}

void VideoPreviewViewUI::closeWindow() {
  hide();
}

void VideoPreviewViewUI::reload(VariantPtr args) {
  // The record is shared with the caller, not copied, so the "file_name" that saveVideo() writes
  // shows up in the caller's object too.
  data_ = args;
  if (!data_ || !data_->isMap())
    return;
  // The parameter text is encoded because it becomes the value of a single "params" field: a raw
  // "&" inside it would end that value early.
  const std::string url = biz::WebContentManager::Instance().GetHtmlPath(kPageName) +
                          "?params=" + utility::encodeUrl(page_args::Text(data_, "url_param"));
  // Only the first reload builds the page and connects its handlers. Later ones just navigate it,
  // which keeps the event registration and the Escape connection from being made twice.
  if (cef_widget_) {
    cef_widget_->Navigate(utility::UTF8ToWide(url));
  } else {
    cef_widget_ = MakePopupPage(frame_content, url);
    BindPageEvents(cef_widget_.get(), this, &VideoPreviewViewUI::cefHandlerEvent);
    frame_content->layout()->addWidget(cef_widget_.get());
    CefJsEventCenter::Instance().RegistrEvent(kRotationEvent, cef_widget_.get());
    // Once clicked, the page has the keys: its Esc closes the viewer as the window's own does.
    connect(cef_widget_.get(), &ZVCefView::escapePressed, this, [this] {
      if (isVisible())
        closeWindow();
    });
  }
  // The previous video's sender must not linger: Save would propose their name.
  label_user_->clear();
  label_time_->clear();
  avatar_->setImageWording(QString());
  avatar_->setImageMediaId(kNoSenderAvatar);
  Variant::Map sender;
  sender["uid"] = Variant(static_cast<long>(page_args::Int(data_, "uid")));
  sender["tenant_id"] = Variant(static_cast<long>(page_args::Int(data_, "tenant_id")));
  // Has to follow the clearing above: should the profile be delivered during this call, clearing
  // afterwards would wipe the new sender.
  tellView(video_preview_view::kViewEventGetUserProfile, std::make_shared<Variant>(sender));
}

// The name and picture come from the profile, but the time comes from the stored video record.
// "created_at" is in milliseconds and the formatter takes seconds, so 1700000000000 is passed on
// as 1700000000.
void VideoPreviewViewUI::setProfile(VariantPtr old_value, VariantPtr new_value) {
  const std::string nick = page_args::Text(new_value, "nick");
  avatar_->setImageWording(Qt8(nick));
  avatar_->setImageMediaId(Qt8(page_args::Text(new_value, "avatar_media_id")));
  label_user_->setText(Qt8(nick) + Localized("pc_video_preview_share"));
  label_time_->setText(timeToDateString_(page_args::Int(data_, "created_at") / 1000));
}

void VideoPreviewViewUI::showToast(VariantPtr value) {
  view_toast->showToast(std::move(value));
}

void VideoPreviewViewUI::hideToast() {
  view_toast->hide();
}

void VideoPreviewViewUI::rotateVideo() {
  tellView(video_preview_view::kViewEventRotateVideo, data_);
}

void VideoPreviewViewUI::locateVideo() {
  tellView(video_preview_view::kViewEventLocateVideo, data_);
}

// Proposes the sender line as displayed for the file name, adding ".mp4" when the text does not
// contain it yet. The name is written into the stored record, so saving again replaces the same
// key instead of adding another.
void VideoPreviewViewUI::saveVideo() {
  if (!data_ || !data_->isMap())
    return;
  QString name = label_user_->text();
  if (!name.contains(kVideoSuffix))
    name += kVideoSuffix;
  (*data_)["file_name"] = Variant(name.toStdString());
  tellView(video_preview_view::kViewEventSaveVideo, data_);
}

void VideoPreviewViewUI::cefHandlerEvent(const std::string& name, VariantPtr value) {}

// Without an attached view the event is dropped.
void VideoPreviewViewUI::tellView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, std::move(value));
}

QWidget* VideoPreviewView::getWidget() {
  return ui_;
}

// The window is created without a parent, so there is no container to report.
QWidget* VideoPreviewView::getContainer() {
  return nullptr;
}

QWidget* VideoPreviewView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* VideoPreviewView::getChildWidget(std::string name) {
  return nullptr;
}

void VideoPreviewView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // The view-model keeps this callback, and a strong pointer in it would keep the view alive as
  // well. With the weak one, a profile that arrives after the view has gone finds nothing to lock
  // and is ignored. The view must be owned by a shared_ptr for this to work.
  const std::weak_ptr<View> weak = weak_from_this();
  view_model->bind("profile", [weak](VariantPtr old_value, VariantPtr new_value) {
    std::shared_ptr<View> view = weak.lock();
    auto* self = static_cast<VideoPreviewView*>(view.get());
    if (self && self->ui_)
      self->ui_->setProfile(old_value, new_value);
  });
}

void VideoPreviewView::create(VariantPtr args) {
  if (ui_)
    return;
  // The widget is made before the view-model is bound, so a profile delivered during binding
  // already finds ui_ set. If the factory returns no model, the window still exists and notify()
  // drops the title bar's actions.
  ui_ = new VideoPreviewViewUI(nullptr);
  ui_->createQt(shared_from_this(), args);
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("VideoPreviewViewModel")) {
    bind(model);
    activate();
  }
}

void VideoPreviewView::notify(int event, VariantPtr args) {
  if (event == video_preview_view::kViewEventReload) {
    if (ui_)
      ui_->reload(args);
    return;
  }
  // Lets through only the contiguous range that the arithmetic below can map; a number outside it
  // would turn into an unrelated action.
  if (event < video_preview_view::kViewEventGetUserProfile || event > video_preview_view::kViewEventSaveVideo)
    return;
  // 1015 to 1018 are the actions 1004 to 1007, in order.
  if (ViewModelPtr model = viewModel()) {
    // Relies on events and actions being numbered in the same order. For Save: 1004 + 1018 - 1015
    // = 1007. A new entry in one list needs its counterpart at the same place in the other.
    model->action(
        video_preview_view_model::kActionGetUserProfile + event - video_preview_view::kViewEventGetUserProfile, args);
  }
}

void VideoPreviewView::show() {
  if (!ui_)
    return;
  // The size is reset before the position is worked out, because the centring below reads it. On a
  // 1920 x 1080 desktop the window goes to ((1920 - 800) / 2, (1080 - 600) / 2) = (560, 240).
  ui_->resize(VideoPreviewViewUI::kWidth, VideoPreviewViewUI::kHeight);
  QWidget* desktop = QApplication::desktop();
  ui_->move((desktop->width() - ui_->width()) / 2, (desktop->height() - ui_->height()) / 2);
  ui_->activateWindow();
  // Also brings the window back from a minimized or maximized state, which show() alone would
  // keep.
  ui_->showNormal();
  ui_->raise();
}

void VideoPreviewView::hide() {
  if (ui_)
    ui_->hide();
}

void VideoPreviewView::dispose() {
  DeleteScreen(ui_);
}

// Values that are null or not a map are dropped here, before they reach the toast widget.
void VideoPreviewView::toast(VariantPtr value) {
  if (ui_ && value && value->isMap())
    ui_->showToast(value);
}

View* VideoPreviewView::getChild(std::string name) {
  return nullptr;
}

std::vector<std::string> VideoPreviewView::getChildNames() {
  return {};
}

}  // namespace client_zell
