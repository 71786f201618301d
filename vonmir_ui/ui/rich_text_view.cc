#include "vonmir_ui/ui/rich_text_view.h"

#include <memory>
#include <utility>

#include <QDebug>
#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "base/logging.h"
#include "utility/string_helper.h"
#include "utility/url_for_log.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/rich_text_view_model.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/easy_func.h"
#include "vonmir_ui/ui/page_popup_support.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const char kBlankPage[] = "about:blank";
const char kViewModel[] = "RichTextViewModel";
const char kTitleBarStyle[] = "background: #E6EBF0";
const char kTitleBarColor[] = "#E6EBF0";
constexpr int kTitleBarHeight = 46;

}  // namespace

RichTextViewUI::RichTextViewUI(QWidget* parent) : BaseQtUI<EasyWidget>(parent), parent_w_(parent) {}

RichTextViewUI::~RichTextViewUI() {
  ReleasePageWidget(cef_widget_, reinterpret_cast<uint64_t>(this));
}

void RichTextViewUI::setupUi(VariantPtr args) {
  if (QWidget* parent = parentWidget())
    parent->installEventFilter(this);

  ReleasePageWidget(cef_widget_, reinterpret_cast<uint64_t>(this));
  QPointer<RichTextViewUI> self(this);
  cef_widget_ = MakePopupPage(this, kBlankPage, [self] {
    if (self)
      self->onPageCreated();
  });
  setWindowTitle(Localized("pc_verticalbar_conference"));
  setWindowIcon(QIcon(":/images/logo.png"));
  setMoveEnabled(true, false);
  setScaleEnabled(false, 0);
  setGeometry(100, 100, 1180, 710);

  title_widget_ = new EasyBar(this);
  title_widget_->setCursor(Qt::ArrowCursor);
  title_widget_->setFixedHeight(kTitleBarHeight);
  title_widget_->setStyleSheet(kTitleBarStyle);
  // The bar paints itself; the style sheet alone leaves it white.
  title_widget_->setColor(QColor(kTitleBarColor));
  title_widget_->hide();
  connect(title_widget_, &EasyBar::signalMin, this, &QWidget::showMinimized);
  connect(title_widget_, &EasyBar::signalMax, this, &QWidget::showMaximized);
  connect(title_widget_, &EasyBar::signalNormal, this, &QWidget::showNormal);
  connect(title_widget_, &EasyBar::signalClose, this, [this] {
    if (View* view = getView())
      view->hide();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_widget_);
  layout->addWidget(cef_widget_.get());
  setupLayout(args);
}

void RichTextViewUI::setupLayout(VariantPtr args) {}

void RichTextViewUI::onPageCreated() {
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  if (!browser)
    return;
  if (View* view = getView())
    view->notify(base_event::kViewEventSetBrowserID,
                 std::make_shared<Variant>(static_cast<long>(browser->GetIdentifier())));
}

void RichTextViewUI::navigate(const std::string& url) {
  qDebug() << "navigate ----------- " << utility::UrlForLog(url).c_str();
  if (cef_widget_)
    cef_widget_->Navigate(utility::UTF8ToWide(url));
}

void RichTextViewUI::setUrl(VariantPtr old_value, VariantPtr new_value) {
  if (new_value && new_value->isString())
    navigate(new_value->asConstString());
}

void RichTextViewUI::setShowMode(VariantPtr old_value, VariantPtr new_value) {
  if (page_args::Bool(new_value, "popup"))
    popup();
  else
    embed();
  View* view = getView();
  if (!view)
    return;
  if (page_args::Bool(new_value, "show"))
    view->show();
  else
    view->hide();
}

void RichTextViewUI::updateSize(const QSize& size) {
  QWidget* parent = parentWidget();
  if (!parent) {
    setFixedSize(kPopupWidth, kPopupHeight);
    moveToDesktopCenter(this);
    return;
  }
  int width = size.width();
  int height = size.height();
  if (width <= 0 || height <= 0) {
    width = parent->width();
    height = parent->height();
  }
  setFixedSize(width, height - kTopOffset);
  move(0, kTopOffset);
}

void RichTextViewUI::embed() {
  // Reparenting a shown window hides it first, and the hide embeds again.
  if (parentWidget() || !parent_w_ || reparenting_)
    return;
  reparenting_ = true;
  title_widget_->hide();
  setParent(parent_w_);
  reparenting_ = false;
  parent_w_->installEventFilter(this);
  updateSize(QSize(-1, -1));
}

void RichTextViewUI::popup() {
  if (!parentWidget())
    return;
  title_widget_->show();
  setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  updateSize(QSize(-1, -1));
}

bool RichTextViewUI::eventFilter(QObject* object, QEvent* event) {
  if (object == parentWidget() && event->type() == QEvent::Resize)
    updateSize(static_cast<QResizeEvent*>(event)->size());
  return BaseQtUI<EasyWidget>::eventFilter(object, event);
}

void RichTextViewUI::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

void RichTextViewUI::hideEvent(QHideEvent* event) {
  // A hidden editor never keeps its page, and always goes back into the chat pane.
  navigate(kBlankPage);
  embed();
  BaseQtUI<EasyWidget>::hideEvent(event);
}

QWidget* RichTextView::getWidget() {
  return ui_;
}

QWidget* RichTextView::getContainer() {
  return nullptr;
}

void RichTextView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  const std::weak_ptr<View> weak = weak_from_this();
  auto ui_of = [weak]() -> RichTextViewUI* {
    std::shared_ptr<View> view = weak.lock();
    return view ? static_cast<RichTextView*>(view.get())->ui_ : nullptr;
  };
  view_model->bind(kUrl, [ui_of](VariantPtr old_value, VariantPtr new_value) {
    if (RichTextViewUI* ui = ui_of())
      ui->setUrl(old_value, new_value);
  });
  view_model->bind(kShowMode, [ui_of](VariantPtr old_value, VariantPtr new_value) {
    if (RichTextViewUI* ui = ui_of())
      ui->setShowMode(old_value, new_value);
  });
}

void RichTextView::create(VariantPtr args) {
  if (!ui_) {
    View* parent = getParent();
    ui_ = new RichTextViewUI(parent ? parent->getWidget() : nullptr);
    ui_->createQt(shared_from_this(), args);
    ui_->hide();
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    LOG(ERROR) << "RichTextView::create: no " << kViewModel;
    return;
  }
  bind(view_model);
  activate();
}

void RichTextView::show() {
  if (!ui_)
    return;
  ui_->updateSize(QSize(-1, -1));
  ui_->show();
}

void RichTextView::hide() {
  if (!ui_)
    return;
  ui_->hide();
  // A window popped out while hidden gets no hide event, yet goes back into the pane all the same.
  ui_->embed();
}

void RichTextView::dispose() {
  DeleteScreen(ui_);
}

void RichTextView::notify(int event, VariantPtr args) {
  switch (event) {
    case base_event::kViewEventSetBrowserID:
      if (ViewModelPtr model = viewModel())
        model->action(base_view_mode::kActionSetBrowserID, args);
      break;
    case rich_text_view::kViewEventShowInChatView:
      showFor(args, false);
      break;
    case rich_text_view::kViewEventShowPopup:
      showFor(args, true);
      break;
    case rich_text_view::kViewEventGetScreenShot:
      screenshot(args);
      break;
    default:
      break;
  }
}

void RichTextView::showFor(VariantPtr args, bool popup) {
  if (!ui_ || !args || !args->isMap())
    return;
  if (popup) {
    ui_->popup();
  } else {
    ui_->embed();
  }
  // Sized for its mode at once: a first opening would otherwise show the initial geometry.
  ui_->updateSize(QSize(-1, -1));
  ui_->raise();
  ui_->show();
  (*args)["popup"] = Variant(popup ? "1" : "0");
  if (ViewModelPtr model = viewModel())
    model->action(rich_text_view_model::kActionRequestUrl, args);
}

void RichTextView::screenshot(VariantPtr args) {
  if (!args || !args->isFunction())
    return;
  Variant::Function done = args->asFunction();
  ScreenShotController::Instance()->startWithCallback([done](const QString& path) {
    if (!done)
      return;
    // Cancelled: null, which the view-model still answers.
    done(path.isEmpty() ? VariantPtr() : std::make_shared<Variant>(path.toStdString()));
  });
}

View* RichTextView::getChild(std::string name) {
  return nullptr;
}

QWidget* RichTextView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* RichTextView::getChildWidget(std::string name) {
  return nullptr;
}

}  // namespace client_zell
