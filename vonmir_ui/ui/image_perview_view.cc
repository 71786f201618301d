/*
 * Builds the viewer window, steps through a list of image items and carries requests between the
 * window and its view-model. reload() keeps the list and picks a start; selectImage() then sets
 * canvas, sender line and buttons from one item. Requests leave through tellView() to
 * ImagePreviewView::notify(), which turns them into actions, while profiles return through the
 * "profile" binding and finished downloads as an event. Paging, forwarding, saving and downloads
 * all work on data_ and current_. Until create() has run, show() and the events meant for the
 * window do nothing.
 */
#include "vonmir_ui/ui/image_perview_view.h"

#include <ctime>
#include <memory>
#include <utility>

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/sender_title_column.h"
#include "vonmir_ui/ui/sketchpad.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kTitleHeight = 50;
constexpr int kAvatarSide = 42;
constexpr int kPageButtonSide = 48;
constexpr int kToolButtonSide = 24;
constexpr int kToolSpacing = 12;
constexpr int kToolsToWindowButtons = 32;

// Transparent: Qt reads an alpha only from rgba().
const char kWindowStyle[] = "background-color: rgba(255, 255, 255, 0);";
// Opaque, since the window behind the title bar is fully transparent.
const char kTitleStyle[] = "background-color: rgb(255, 255, 255);";
// The window buttons' look, with tool tips white on black.
const char kToolTipStyle[] = "QToolTip{background-color:black;color:white;}";
// Follows the sender's nick in the title bar; the bytes are UTF-8 and need QString::fromUtf8().
const char kSharedImage[] = "分享的图片";

// A null pointer or a value that is no array counts as 0 items, so one range check against this
// size also covers a missing list.
int SizeOf(const VariantPtr& list) {
  return list && list->isArray() ? static_cast<int>(list->asConstArray().size()) : 0;
}

std::string Dump(const VariantPtr& value) {
  return value ? value->dump() : std::string("null");
}

QToolButton* MakeImageButton(QWidget* parent, const char* name, const QFont& font, const char* glyph, int side) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFixedSize(side, side);
  button->setFont(font);
  button->setText(QString(IconFontText(glyph)));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QString(kWindowButtonStyle) + kToolTipStyle);
  return button;
}

}  // namespace

// The calendar fields need shifting: tm_year counts from 1900 and tm_mon from 0, so 124, 2, 5, 9,
// 7 becomes "2024/03/05  09:07", each part padded with zeros.
QString timeToDateString(int64_t seconds) {
  if (seconds == 0)
    return QString();
  const time_t when = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&when, &local))
    return QString();
  return QString("%1/%2/%3  %4:%5")
      .arg(local.tm_year + 1900, 4, 10, QChar('0'))
      .arg(local.tm_mon + 1, 2, 10, QChar('0'))
      .arg(local.tm_mday, 2, 10, QChar('0'))
      .arg(local.tm_hour, 2, 10, QChar('0'))
      .arg(local.tm_min, 2, 10, QChar('0'));
}

ImagePreviewViewUI::ImagePreviewViewUI(QWidget* parent) : BaseQtUI<ZVWindow>(parent) {
  view_toast = new ToastUI(this);
}

ImagePreviewViewUI::~ImagePreviewViewUI() = default;

// The order matters: the frame parts are made first, adoptFrame() hands them to ZVWindow, and
// setupLayout() comes last because it places widgets made here into the base's title layout.
void ImagePreviewViewUI::setupUi(VariantPtr args) {
  setObjectName("ImagePreviewVIew");
  resize(kWidth, kHeight);
  setAutoFillBackground(false);
  setStyleSheet(kWindowStyle);

  centralwidget = new QWidget(this);
  centralwidget->setObjectName("centralwidget");
  widget_bg = new QWidget(centralwidget);
  widget_bg->setObjectName("widget_bg");
  frame_content = new QWidget(widget_bg);
  frame_content->setObjectName("frame_content");
  frame_title = new QWidget(widget_bg);
  frame_title->setObjectName("frame_title");
  const struct {
    QToolButton** button;
    const char* name;
  } window_buttons[] = {
      {&button_minimize, "button_minimize"},
      {&button_maxmize, "button_maxmize"},
      {&button_restore, "button_restor"},
      {&button_close, "button_close"},
  };
  for (const auto& one : window_buttons) {
    *one.button = new QToolButton(frame_title);
    (*one.button)->setObjectName(one.name);
  }

  avatar_ = new ZVAvatar(frame_title);
  avatar_->setObjectName("avatar");
  avatar_->setFixedSize(kAvatarSide, kAvatarSide);
  // Stands in until setProfile() brings the sender's own picture.
  avatar_->setImageMediaId("#group_avatar");

  image_ = new Sketchpad(frame_content);
  image_->setObjectName("image");
  // Whether the picture is an animation is known once its first frame or the whole has been decoded.
  connect(image_->innerImage(), &InnerImage::sizeChanged, this, [this] {
    // The connection is made before the tool buttons exist, so the pointer can still be null when
    // the signal comes.
    if (button_rotate_)
      button_rotate_->setEnabled(!image_->isAnimation());
  });

  const QFont page_font = GetFontNewIcon(kPageButtonSide);
  // Children of the canvas, so that they lie over the picture.
  button_prev_image_ = MakeImageButton(image_, "button_prev_image", page_font, "&#xe6e4;", kPageButtonSide);
  button_next_image_ = MakeImageButton(image_, "button_next_image", page_font, "&#xe6e5;", kPageButtonSide);
  connect(button_prev_image_, &QToolButton::clicked, this, &ImagePreviewViewUI::prevImage);
  connect(button_next_image_, &QToolButton::clicked, this, &ImagePreviewViewUI::nextImage);

  const QFont tool_font = GetFontPublic(kToolButtonSide);
  // Each row ties a member to its look and its slot. The loop creates the button through the
  // member's address, so a new tool needs a row here, a place in setupLayout() and one in
  // imageButtons().
  const struct {
    QToolButton** button;
    const char* name;
    const char* glyph;
    const char* tooltip;
    void (ImagePreviewViewUI::*slot)();
  } tools[] = {
      {&button_add_zoom_, "button_add_zoom", "&#xE731;", "pc_preview_view_enlarge", &ImagePreviewViewUI::addImageZoom},
      {&button_restore_zoom_, "button_restore_zoom", "&#xE62F;", "pc_preview_view_one_to_one",
       &ImagePreviewViewUI::restoreImageZoom},
      {&button_cut_zoom_, "button_cut_zoom", "&#xE72F;", "pc_preview_view_reduce", &ImagePreviewViewUI::cutImageZoom},
      {&button_rotate_, "button_rotate", "&#xEA27;", "pc_preview_view_rotate", &ImagePreviewViewUI::rotateImage},
      {&button_forward_, "button_forward", "&#xE94E;", "pc_preview_view_forword", &ImagePreviewViewUI::forwardImage},
      {&button_save_, "button_forward", "&#xE72E;", "pc_preview_view_download", &ImagePreviewViewUI::saveImage},
  };
  // frame_content is only their first parent: putting their row into the title layout moves them
  // to the widget which that layout manages.
  for (const auto& tool : tools) {
    *tool.button = MakeImageButton(frame_content, tool.name, tool_font, tool.glyph, kToolButtonSide);
    (*tool.button)->setToolTip(Localized(tool.tooltip));
    connect(*tool.button, &QToolButton::clicked, this, tool.slot);
  }

  label_user_ = MakeSenderLine(frame_title, 14, "color: black;");
  label_time_ = MakeSenderLine(frame_title, 12, "color: #BBBBBB;");

  setCentralWidget(centralwidget);
  adoptFrame({widget_bg, frame_title, button_minimize, button_maxmize, button_restore, button_close}, kTitleHeight,
             kTitleStyle);
  ZVWindow::setupUi(args);
  setCloseOnEscape(true);
  // Set again so that the size holds whatever the base's setup did to it.
  resize(kWidth, kHeight);
  setupLayout(args);
}

void ImagePreviewViewUI::setupLayout(VariantPtr args) {
  ZVWindow::setupLayout(args);

  InsertSenderColumn(title_layout_, button_goback_, avatar_, label_user_, label_time_);

  auto* tools = new QHBoxLayout();
  tools->setSpacing(kToolSpacing);
  tools->setContentsMargins(0, 0, 0, 0);
  for (QToolButton* button :
       {button_add_zoom_, button_restore_zoom_, button_cut_zoom_, button_rotate_, button_forward_, button_save_})
    tools->addWidget(button, 0, Qt::AlignVCenter);
  // Looked up after the sender column went in, as that may shift the position. With minimize at 3,
  // the tools take 3, the gap takes 4 and minimize moves to 5.
  const int minimize_at = title_layout_->indexOf(button_minimize_);
  title_layout_->insertLayout(minimize_at, tools);
  title_layout_->insertSpacing(minimize_at + 1, kToolsToWindowButtons);

  // The stretch between the two buttons pushes them to the left and right edges of the canvas.
  auto* paging = new QHBoxLayout(image_);
  paging->setSpacing(0);
  paging->setContentsMargins(0, 0, 0, 0);
  paging->addWidget(button_prev_image_, 0, Qt::AlignVCenter);
  paging->addStretch();
  paging->addWidget(button_next_image_, 0, Qt::AlignVCenter);

  auto* content = new QVBoxLayout(frame_content);
  content->setSpacing(0);
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(title_widget_);
  content->addWidget(image_);

  auto* background = new QVBoxLayout(widget_bg);
  background->setSpacing(0);
  background->setContentsMargins(0, 0, 0, 0);
  background->addWidget(frame_content, 1);
}

void ImagePreviewViewUI::closeWindow() {
  // An animation's frames and its frame timer go with the window: every opening reloads its picture.
  image_->reset();
  hide();
}

std::vector<QToolButton*> ImagePreviewViewUI::imageButtons() const {
  return {button_prev_image_, button_next_image_, button_add_zoom_, button_restore_zoom_,
          button_cut_zoom_,   button_rotate_,     button_forward_,  button_save_};
}

// The pointer leads into data_ and must not be kept across a reload. With an empty list current_
// is 0, which is not below the size 0, so the result is null.
const Variant* ImagePreviewViewUI::currentItem() const {
  if (current_ < 0 || current_ >= SizeOf(data_))
    return nullptr;
  return &data_->asConstArray()[current_];
}

// Ends in ImagePreviewView::notify(); without a view the request is dropped.
void ImagePreviewViewUI::tellView(int event, VariantPtr args) {
  if (View* view = getView())
    view->notify(event, std::move(args));
}

// The list is shared with the caller, not copied, so paths written later by onImageDownloadDone()
// appear in the caller's list too. With marks on items 2 and 3 the search stops at 2. For an empty
// list nothing is selected and currentItem() is null, so forward and save do nothing.
void ImagePreviewViewUI::reload(VariantPtr list) {
  data_ = std::move(list);
  current_ = 0;
  const int size = SizeOf(data_);
  if (size > 0) {
    int marked = 0;
    for (int i = 0; i < size; ++i) {
      if (page_args::Bool(data_->asConstArray()[i], "is_current")) {
        marked = i;
        break;
      }
    }
    selectImage(marked);
  }
  qDebug() << "reload ~~~~ " << Qt8(Dump(data_));
}

// Also called for the index already shown, to redraw it once its file has arrived. The range check
// is what stops paging at both ends: from the last of five images, next asks for 5 and nothing is
// selected, with no wrap to the first.
void ImagePreviewViewUI::selectImage(int index) {
  if (index < 0 || index >= SizeOf(data_))
    return;
  current_ = index;
  const Variant& item = data_->asConstArray()[index];
  const std::string file_path = page_args::Text(item, "file_path");

  // Forwarding needs a "cid" to send, and an item can still forbid it with "hidetrans" set to
  // "yes".
  button_forward_->setVisible(page_args::Member(item, "cid") && page_args::Text(item, "hidetrans") != "yes");

  // Emptied before the path is looked at: an item without a file yet must not leave the previous
  // picture under the new sender's name.
  image_->reset();
  // Only logged: a path that is not empty still goes to the canvas, while an empty one leaves it
  // blank until the download is reported.
  if (!QFileInfo::exists(Qt8(file_path)))
    LOG(ERROR) << "ImagePreviewViewUI failed, file not exist:" << file_path;
  if (!file_path.empty()) {
    image_->setImage(Qt8(file_path));
    showFit();
  }

  const bool has_sender = page_args::Member(item, "uid");
  avatar_->setVisible(has_sender);
  label_user_->setVisible(has_sender);
  label_time_->setVisible(has_sender);
  if (has_sender) {
    // Cleared before the request goes out, so the previous sender's name is gone while waiting and
    // an answer that comes at once is not wiped.
    label_user_->clear();
    auto request = std::make_shared<Variant>(Variant::Map());
    (*request)["uid"] = Variant(static_cast<long>(page_args::Int(item, "uid", 0, page_args::kIntegers)));
    (*request)["tenant_id"] = Variant(static_cast<long>(page_args::Int(item, "tenant_id", 0, page_args::kIntegers)));
    tellView(image_preview_view::kViewEventGetUserProfile, request);
    // "created_at" is in milliseconds: 1700000000000 becomes 1700000000 seconds. A missing value
    // counts as 0 and gives an empty label.
    label_time_->setText(timeToDateString(page_args::Int(item, "created_at", 0, page_args::kIntegers) / 1000));
  }

  // Saving is allowed by default; the button hides only when the item carries the flag and it is
  // false.
  const bool can_save = !page_args::Member(item, "save_image_enable") || page_args::Bool(item, "save_image_enable");
  button_save_->setVisible(can_save);
  // A first answer; the sizeChanged handler from setupUi() corrects it when decoding tells more.
  button_rotate_->setEnabled(!image_->isAnimation());
}

// Answers the request made in selectImage(). The new value must be a map, and the old one is not
// used.
void ImagePreviewViewUI::setProfile(VariantPtr old_value, VariantPtr new_value) {
  const Variant* item = currentItem();
  if (!isVisible() || !item || !page_args::Member(*item, "uid") || !new_value || !new_value->isMap())
    return;
  // A card that arrives after the user moved on to another sender's image changes nothing.
  if (page_args::Int(*new_value, "uid", 0, page_args::kIntegers) !=
      page_args::Int(*item, "uid", 0, page_args::kIntegers))
    return;
  const QString nick = Qt8(page_args::Text(*new_value, "nick"));
  avatar_->setImageWording(nick);
  avatar_->setImageMediaId(Qt8(page_args::Text(*new_value, "avatar_media_id")));
  label_user_->setText(nick + QString::fromUtf8(kSharedImage));
}

// At the last image selectImage() does nothing, but the fit still runs, so a zoomed picture goes
// back to its fitted size. prevImage() does the same at the first.
void ImagePreviewViewUI::nextImage() {
  selectImage(current_ + 1);
  showFit();
}

void ImagePreviewViewUI::prevImage() {
  selectImage(current_ - 1);
  showFit();
}

// Zoom is counted in steps around 0, the actual size; no limit is applied here.
void ImagePreviewViewUI::addImageZoom() {
  image_->setZoom(image_->zoom() + 1);
}

void ImagePreviewViewUI::restoreImageZoom() {
  image_->setZoom(0);
}

void ImagePreviewViewUI::cutImageZoom() {
  image_->setZoom(image_->zoom() - 1);
}

// Each click asks for 90 less than the canvas reports, so from 0 the first one asks for -90.
void ImagePreviewViewUI::rotateImage() {
  image_->setRotate(image_->rotate() - 90);
}

void ImagePreviewViewUI::forwardImage() {
  const Variant* item = currentItem();
  if (!item || !page_args::Member(*item, "cid"))
    return;
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["cid"] = Variant(page_args::Text(*item, "cid"));
  (*request)["mid"] = Variant(page_args::Text(*item, "mid"));
  tellView(image_preview_view::kViewEventForwoadImage, request);
}

// The item's "file_path" travels under the key "file_real_path".
void ImagePreviewViewUI::saveImage() {
  const Variant* item = currentItem();
  if (!item)
    return;
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["file_name"] = Variant(page_args::Text(*item, "file_name"));
  (*request)["file_real_path"] = Variant(page_args::Text(*item, "file_path"));
  tellView(image_preview_view::kViewEventSaveImage, request);
}

// A result other than "success" changes nothing and is only written to the debug output. A
// successful one is matched by "media_id", and only the first matching item is updated.
void ImagePreviewViewUI::onImageDownloadDone(VariantPtr result) {
  if (!data_)
    return;
  if (result && result->isMap() && page_args::Text(*result, "status") == "success") {
    const std::string media_id = page_args::Text(*result, "media_id");
    const std::string file_path = page_args::Text(*result, "file_path");
    // "/tmp/a/pic.png?x=1" gives "pic.png?x=1" here and "pic.png" once the query is cut. Without a
    // slash rfind() returns npos, npos + 1 wraps to 0 and the whole path is the name.
    std::string file_name = file_path.substr(file_path.rfind('/') + 1);
    const size_t query = file_name.rfind('?');
    if (query != std::string::npos)
      file_name = file_name.substr(0, query);
    qDebug() << "file name ~~~~ " << Qt8(file_name);
    const int size = SizeOf(data_);
    for (int i = 0; i < size; ++i) {
      Variant& item = data_->asArray()[i];
      if (page_args::Text(item, "media_id") != media_id)
        continue;
      item["file_path"] = Variant(file_path);
      item["file_name"] = Variant(file_name);
      // Only the image on screen is redrawn; other items use the new path when they are selected.
      if (i == current_)
        selectImage(current_);
      break;
    }
  }
  qDebug() << Qt8(Dump(result)) << "   onImageDownloadDone    " << Qt8(Dump(data_));
}

void ImagePreviewViewUI::showToast(VariantPtr value) {
  view_toast->showToast(std::move(value));
}

void ImagePreviewViewUI::showFit() {
  // A hidden window is laid out only when shown: fitted now, the picture would shrink to the smallest step for
  // good, since a fit never enlarges. Showing fits it.
  if (isVisible())
    image_->showFit();
}

// Called by show() before it resizes, so that the fixed size applies to a normal window and not to
// a maximized one.
void ImagePreviewViewUI::ensureNormal() {
  restoreWindow();
}

ImagePreviewView::ImagePreviewView() = default;

// The window goes with dispose(): a view that outlives the application object must not touch its widgets.
ImagePreviewView::~ImagePreviewView() = default;

QWidget* ImagePreviewView::getWidget() {
  return ui_;
}

QWidget* ImagePreviewView::getContainer() {
  return nullptr;
}

QWidget* ImagePreviewView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* ImagePreviewView::getChildWidget(std::string name) {
  return nullptr;
}

// The window has no parent widget, so it lives until dispose(). It is built before the model is
// bound, so a profile finds labels to fill. If the factory returns no model, the window still
// shows images.
void ImagePreviewView::create(VariantPtr args) {
  if (ui_)
    return;
  ui_ = new ImagePreviewViewUI(nullptr);
  ui_->createQt(shared_from_this(), args);
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("ImagePreviewViewModel")) {
    bind(model);
    activate();
  }
}

void ImagePreviewView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // Weak, so that the binding held by the view-model does not keep the view alive. ui_ is tested
  // as well because the binding outlasts dispose().
  const std::weak_ptr<View> weak = weak_from_this();
  view_model->bind("profile", [weak](VariantPtr old_value, VariantPtr new_value) {
    std::shared_ptr<View> view = weak.lock();
    auto* self = static_cast<ImagePreviewView*>(view.get());
    if (self && self->ui_)
      self->ui_->setProfile(old_value, new_value);
  });
}

// Two directions meet here: reload and finished downloads go down to the window, while profile,
// forward and save requests come up from it and become view-model actions.
void ImagePreviewView::notify(int event, VariantPtr args) {
  switch (event) {
    case image_preview_view::kViewEventReload:
      if (ui_)
        ui_->reload(args);
      break;
    case image_preview_view::kViewEventDownloadImageDone:
      if (ui_)
        ui_->onImageDownloadDone(args);
      break;
    case image_preview_view::kViewEventGetUserProfile:
      if (ViewModelPtr model = viewModel())
        model->action(image_preview_view_model::kActionGetUserProfile, args);
      break;
    case image_preview_view::kViewEventForwoadImage:
      if (ViewModelPtr model = viewModel())
        model->action(image_preview_view_model::kActionForwardImage, args);
      break;
    case image_preview_view::kViewEventSaveImage:
      if (ViewModelPtr model = viewModel())
        model->action(image_preview_view_model::kActionSaveImage, args);
      break;
    default:
      break;
  }
}

void ImagePreviewView::show() {
  if (!ui_)
    return;
  ui_->ensureNormal();
  ui_->resize(ImagePreviewViewUI::kWidth, ImagePreviewViewUI::kHeight);
  CentreOnDesktop(ui_);
  ui_->show();
  // Has to follow show(), as the window's showFit() does nothing while hidden.
  ui_->showFit();
  ui_->activateWindow();
}

void ImagePreviewView::hide() {
  // Through closeWindow(), so that the canvas is emptied as well.
  if (ui_)
    ui_->closeWindow();
}

void ImagePreviewView::dispose() {
  DeleteScreen(ui_);
}

void ImagePreviewView::toast(VariantPtr value) {
  if (ui_ && value && value->isMap())
    ui_->showToast(value);
}

View* ImagePreviewView::getChild(std::string name) {
  return nullptr;
}

std::vector<std::string> ImagePreviewView::getChildNames() {
  return {};
}

}  // namespace client_zell
