/*
 * Runs the workbench window and the view that ties it to its view-model. User actions travel from
 * the window through notifyView() to WorkbenchView::notify(), which turns them into model actions;
 * changed model properties come back through the handlers bound in create(). The window moves
 * between the container remembered in widget_parent_ and a top-level window of its own, and having
 * no parent is what counts as popped out. Closing only embeds and hides it; dispose() deletes it.
 * The view also observes the scheme manager and opens the pages it asks for.
 */
#include "vonmir_ui/ui/workbench_browser_view.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <utility>

#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "utility/os_shell.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/dialog.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/icon_tool_button.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/work_bench_cef_view.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

const char kTitleKey[] = "pc_workbench_market";
const char kWorkbenchPage[] = "workbench";
const char kVerticalBarPath[] = "MainView.VerticalBar";
const char kMainViewPath[] = "MainView";
const char kMsgBoxDialog[] = "MsgBoxDialog";
const char kWorkbenchView[] = "WorkbenchView";
const char kViewModel[] = "WorkbenchViewModel";
// The navigation bar's pages.
const long kBarConversations = 0;
const long kBarWorkbench = 1;
// Button flags: full screen, minimise, maximise, close; popped out also restore.
const int kEmbeddedHidden = CefBrowserView::FullScreenVisible | CefBrowserView::MinVisible |
                            CefBrowserView::MaxVisible | CefBrowserView::CloseVisible;
// Also holds the restore button, so embedding again removes what popping out added.
const int kWindowButtons = kEmbeddedHidden | CefBrowserView::RestoreVisible;
const int kPopupButtonHeight = 26;
const int kPopupRightEmbedded = 15;
// Popped out, the window's own buttons sit at the right end.
const int kPopupRightPopped = 155;
const int kHelpGap = 16;
const int kScaleBorder = 10;
const int kPoppedMargin = 2;
const int kOptionButtonSide = 20;
const int kOptionGlyphPixels = 18;
const int kCorpListGap = 4;
// Private-use code points: they show a picture only in an icon font, such as the one
// GetFontNewIcon() gives the drop-down button.
const char16_t kGlyphIndependent = u'\ue865';
const char16_t kGlyphEmbedded = u'\ue71a';
const char16_t kGlyphHelp = u'\ue92f';
const char16_t kGlyphDropDown = u'\ue6ec';
const char kOptionButtonStyle[] =
    "QToolButton {background: transparent; color: black; font-size: 18px; border:none;}"
    "                                 QToolButton:pressed {color: #1648FF;}";
const long kAskWidth = 480;
const long kAskHeight = 260;

// Anything but an array gives an empty list, which onInitCorp() treats as having no organisation.
std::vector<OptionInfo> CorpList(const VariantPtr& value) {
  std::vector<OptionInfo> list;
  if (!value || !value->isArray())
    return list;
  for (const Variant& item : value->asConstArray()) {
    // page_args::Text() is given a shared Variant, so the item is copied into one.
    const auto entry = std::make_shared<Variant>(item);
    list.push_back({page_args::Text(entry, "id"), page_args::Text(entry, "name")});
  }
  return list;
}

void SelectBarPage(long index) {
  if (View* bar = View::getViewFromPath(kVerticalBarPath))
    bar->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(index));
}

// The bar owns the button as its parent. No position is set here: updateOptionButtonPos() places
// it.
EasyButton* TitleButton(QWidget* bar, const QString& text, char16_t glyph) {
  auto* button = new EasyButton(bar);
  button->setFixedHeight(kPopupButtonHeight);
  button->setEasyBackgroundColor(Qt::white, Qt::white, Qt::white);
  const QColor grey(113, 121, 130);
  button->setEasyColor(grey, grey, grey);
  button->setEasyText(text);
  button->setEasyIcon(QString(QChar(glyph)));
  button->setCursor(Qt::PointingHandCursor);
  button->show();
  return button;
}

}  // namespace

// The container is remembered apart from parentWidget(), which becomes null on popping out,
// because embedWindow() needs it to go back. As a QPointer it turns null when the container is
// destroyed.
WorkbenchViewUI::WorkbenchViewUI(QWidget* parent) : BaseQtUI<CefBrowserView>(parent), widget_parent_(parent) {
  view_toast = new ToastUI(this);
  view_toast->hide();
  setTitle(Localized(kTitleKey), QString());
  setWindowIcon(QIcon(":/images/logo.png"));
  setCursor(Qt::ArrowCursor);
}

// Makes the pages WorkBenchCefViews, so that their navigations are offered to the scheme manager
// before they load.
ZVCefView* WorkbenchViewUI::createCefView() {
  return new WorkBenchCefView(nullptr);
}

void WorkbenchViewUI::setupUi(VariantPtr) {
  QWidget* bar = titleWidget();
  popup_button_ = TitleButton(bar, Localized("pc_workbench_independent_window"), kGlyphIndependent);
  connect(popup_button_, &QPushButton::clicked, this, [this] {
    if (isPopup())
      embedWindow();
    else
      popupWindow();
    // isPopup() is asked again after the switch, so the bar follows the new state: conversations
    // once the workbench has left the main window, the workbench page once it is back.
    SelectBarPage(isPopup() ? kBarConversations : kBarWorkbench);
  });

  // Without a help address there is no help button, and help_button_ stays null; code that places
  // it has to test for that.
  const std::string help = biz::AppContext::Instance().server_information().GetHelpCenterUrl();
  if (!help.empty()) {
    help_button_ = TitleButton(bar, Localized("pc_verticalbar_menu_help"), kGlyphHelp);
    connect(help_button_, &QPushButton::clicked, this, [help] { utility::OsShell::ShellStartOpenFile(help); });
  }

  option_button_ = new QToolButton(bar);
  option_button_->setFixedSize(kOptionButtonSide, kOptionButtonSide);
  option_button_->setFont(GetFontNewIcon(kOptionGlyphPixels));
  option_button_->setText(QString(QChar(kGlyphDropDown)));
  option_button_->setCursor(Qt::PointingHandCursor);
  option_button_->setStyleSheet(kOptionButtonStyle);
  option_button_->hide();
  connect(option_button_, &QToolButton::clicked, this,
          [this] { notifyView(workbench_view::kViewEventShowCorpList, nullptr); });

  option_widget_ = new OptionListWidget(this);
  connect(option_widget_, &OptionListWidget::optionClicked, this, &WorkbenchViewUI::onOptionClicked);
  // The direct connection runs the notice inside the signal: the view has embedded and hidden the
  // window before the emitting code goes on.
  connect(
      this, &CefBrowserView::windowCloseClicked, this,
      [this] { notifyView(base_event::kViewEventCloseWindow, nullptr); }, Qt::DirectConnection);

  updateOptionButtonPos();
  layout()->setContentsMargins(0, 0, 0, 0);
  backToNormal();
  // The window starts embedded, so the window buttons, scaling and moving are set here as
  // embedWindow() sets them later.
  setButtonFlag(buttonFlag() & ~kEmbeddedHidden);
  setScaleEnabled(false, kScaleBorder);
  setMoveEnabled(false, true);
  if (widget_parent_ && widget_parent_->layout())
    widget_parent_->layout()->addWidget(this);
}

void WorkbenchViewUI::notifyView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, std::move(value));
}

void WorkbenchViewUI::addPage(const PageInfo& info) {
  // The callbacks hold the view weakly: a page does not keep it alive, and a notice that comes
  // after its end is dropped. The browser's id travels as the event's value.
  const std::weak_ptr<View> view = view_;
  auto notice = [view](int event) {
    return [view, event](long browser_id) {
      if (ViewPtr target = view.lock())
        target->notify(event, std::make_shared<Variant>(browser_id));
    };
  };
  addOnePage(info, notice(workbench_view::kViewEventPageViewCreated),
             notice(workbench_view::kViewEventPageViewClossing));
}

// The first organisation of the list becomes the current one. For ids "7" and "9", the home page
// of "7" opens with "?corpid=7" and both are offered in the switcher. An empty list closes the
// pages and puts the general title back.
void WorkbenchViewUI::onInitCorp(VariantPtr, VariantPtr new_value) {
  const std::vector<OptionInfo> list = CorpList(new_value);
  if (list.empty()) {
    onUninitCorp();
    return;
  }
  setCurrentCorp(list.front());
  option_widget_->initList(list);
  option_button_->show();
  updateOptionButtonPos();
}

// The last step of a click on the drop-down button: the click reaches the model as
// kActionUpdateCorp, and the list is shown when the new value arrives here. The current
// organisation and its pages stay.
void WorkbenchViewUI::onUpdateCorp(VariantPtr, VariantPtr new_value) {
  option_widget_->initList(CorpList(new_value));
  showCorpList();
}

void WorkbenchViewUI::onAddOnePage(VariantPtr, VariantPtr new_value) {
  qDebug() << "-------------- on add one";
  addPage(PageInfo(new_value));
}

void WorkbenchViewUI::onUninitCorp() {
  closeAllPages();
  setTitle(Localized(kTitleKey), QString());
  // Placing the button reads the title label's position and size hint, so it waits for the event
  // loop, when pending layout work for the new title has had its turn.
  QTimer::singleShot(0, this, &WorkbenchViewUI::updateOptionButtonPos);
}

// Adds the organisation's home page and tells the model the new id, but closes nothing: pages of
// the previous organisation have to be closed before, as switchTo() does.
void WorkbenchViewUI::setCurrentCorp(const OptionInfo& info) {
  info_ = info;
  setTitle(QString::fromStdString(info.name), QString());
  PageInfo page;
  page.url = biz::WebContentManager::Instance().GetHtmlPath(kWorkbenchPage) + "?corpid=" + info.corpid;
  page.name = info.name;
  page.can_close = false;
  page.set_as_current = false;
  addPage(page);
  notifyView(workbench_view::kViewEventChangeCorp, std::make_shared<Variant>(info.corpid));
  QTimer::singleShot(0, this, &WorkbenchViewUI::updateOptionButtonPos);
}

void WorkbenchViewUI::switchTo(const OptionInfo& info) {
  // This has to come first: afterwards it would close the new home page as well.
  closeAllPages();
  setCurrentCorp(info);
}

void WorkbenchViewUI::onOptionClicked(OptionInfo info) {
  option_widget_->hide();
  // The home page counts as one, so a count of 1 means that no application page is open and
  // switching loses nothing. From two pages on the user is asked, since switchTo() closes them
  // all.
  if (getPageCount() <= 1) {
    switchTo(info);
    return;
  }
  DialogView* box = DialogContainer::Instance().getObject(kMsgBoxDialog, kMsgBoxDialog, true);
  if (!box)
    return;
  auto input = std::make_shared<Variant>(Variant::Map{
      {"width", Variant(kAskWidth)},
      {"height", Variant(kAskHeight)},
      {"window_title", Variant(Localized("pc_workbench_switch_organize").toStdString())},
      {"content", Variant(Localized("pc_workbench_ask_switch_organize").toStdString())},
      {"left_btn_txt", Variant(Localized("pc_workbench_switch_organize").toStdString())},
      {"right_btn_txt", Variant(Localized("pc_screenshot_cancel").toStdString())},
  });
  // The answer may come after dispose() has deleted the window; the QPointer is null then and the
  // answer is ignored.
  QPointer<WorkbenchViewUI> self(this);
  box->doModal(input, [self, info](VariantPtr result) {
    // Only button 0, the one that carries the switch text, changes the organisation. A result
    // without an index, or with another one, leaves all pages open.
    if (self && result && result->isMap() && result->has("buttonIndex") &&
        page_args::Int(result, "buttonIndex", -1) == 0)
      self->switchTo(info);
  });
}

void WorkbenchViewUI::showCorpList() {
  // The list arrives some time after the click; if the user has gone to another window meanwhile,
  // it must not pop up over that one.
  if (QApplication::activeWindow() != window() || !isVisible())
    return;
  QLabel* label = titleLabel();
  const QPoint centre = label->mapToGlobal(label->rect().center());
  // Centred under the title. A label of 100 x 20 at global (400, 10) has its centre at (449, 19),
  // so a list 200 wide goes to x = 449 - 100 = 349 and y = 19 + 10 + 4 = 33.
  option_widget_->move(centre.x() - option_widget_->width() / 2, centre.y() + label->height() / 2 + kCorpListGap);
  option_widget_->show();
}

void WorkbenchViewUI::updateOptionButtonPos() {
  // Resize and show events can arrive before setupUi() has made the buttons. The option button is
  // made after the other two, so testing it covers popup_button_ as well.
  if (!option_button_)
    return;
  QWidget* bar = titleWidget();
  QLabel* label = titleLabel();
  // The size hint follows the title's text, while the label itself may be wider; the arrow so
  // stays next to the text.
  option_button_->move(label->x() + label->sizeHint().width(), (bar->height() - option_button_->height()) / 2);
  const int right = isPopup() ? kPopupRightPopped : kPopupRightEmbedded;
  const int y = (bar->height() - popup_button_->height()) / 2;
  // Placed from the right edge. In a bar 1000 wide, a button of 120 goes to 1000 - 120 - 15 = 865
  // when embedded and to 725 when popped out; a help button of 80 then goes to 769 or 629.
  popup_button_->move(bar->width() - popup_button_->width() - right, y);
  if (help_button_)
    help_button_->move(popup_button_->x() - help_button_->width() - kHelpGap, y);
}

void WorkbenchViewUI::popupWindow() {
  // No parent means already popped out, so a second call changes nothing.
  if (!parentWidget())
    return;
  popup_button_->setEasyIcon(QString(QChar(kGlyphEmbedded)));
  popup_button_->setEasyText(Localized("pc_workbench_embeded_window"));
  // Read while there still is a parent: the position below is derived from this window after
  // setParent() has cut the tie.
  QWidget* top = parentWidget()->window();
  if (QLayout* container = parentWidget()->layout())
    container->removeWidget(this);
  layout()->setContentsMargins(kPoppedMargin, kPoppedMargin, kPoppedMargin, kPoppedMargin);
  setButtonFlag(buttonFlag() | kWindowButtons);
  // A new parent resets the window flags: keep the frameless top-level window.
  setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  setScaleEnabled(true, kScaleBorder);
  setMoveEnabled(true, true);
  // Placed in relation to the window it came from, then resized and moved by FitOnMainScreen() so
  // that it does not outgrow the screen. Both need the top-level state set above.
  move(DialogUI::getProperPos(top, this).topLeft());
  FitOnMainScreen(this);
  // setParent() hides a widget, so it has to be shown again.
  show();
  raise();
}

// Undoes popupWindow() and puts the window back into its container's layout. It does nothing while
// the window has a parent.
void WorkbenchViewUI::embedWindow() {
  if (parentWidget())
    return;
  popup_button_->setEasyText(Localized("pc_workbench_independent_window"));
  popup_button_->setEasyIcon(QString(QChar(kGlyphIndependent)));
  layout()->setContentsMargins(0, 0, 0, 0);
  backToNormal();
  setButtonFlag(buttonFlag() & ~kWindowButtons);
  setScaleEnabled(false, kScaleBorder);
  setMoveEnabled(false, true);
  setParent(widget_parent_, Qt::Widget | Qt::FramelessWindowHint);
  if (widget_parent_ && widget_parent_->layout())
    widget_parent_->layout()->addWidget(this);
  // The window stays hidden until something shows it, such as WorkbenchView::show().
  hide();
}

void WorkbenchViewUI::showToast(VariantPtr value) {
  view_toast->showToast(std::move(value));
}

void WorkbenchViewUI::hideToast() {
  view_toast->hide();
}

void WorkbenchViewUI::resizeEvent(QResizeEvent* event) {
  CefBrowserView::resizeEvent(event);
  // The title-bar buttons are placed by hand and measured from the right edge, so a new width
  // moves them.
  updateOptionButtonPos();
}

void WorkbenchViewUI::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateOptionButtonPos();
}

bool WorkbenchViewUI::event(QEvent* event) {
  // Qt passes WindowActivate on to visible child widgets, so an embedded workbench emits the
  // signal too when the main window becomes active.
  if (event->type() == QEvent::WindowActivate)
    emit GlobalBridge::Instance()->signalTopWindowActived(this);
  return CefBrowserView::event(event);
}

WorkbenchView::~WorkbenchView() {
  if (observing_)
    biz::SchemeManager::Instance().unregisterObserver(this);
}

QWidget* WorkbenchView::getWidget() {
  return dialog_;
}

QWidget* WorkbenchView::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

// Window, model and registration are each made only when absent, so a repeated call doubles none
// of them.
void WorkbenchView::create(VariantPtr args) {
  if (!dialog_) {
    BaseQtView* parent = getParentQt();
    dialog_ = new WorkbenchViewUI(parent ? parent->getChildContainer(kWorkbenchView) : nullptr);
    // shared_from_this() needs the view to be held by a shared_ptr already, so create() cannot be
    // called on a view made on the stack.
    dialog_->createQt(shared_from_this(), args);
  }
  if (!view_model_) {
    if (ViewModelPtr model = ViewModeFactory::Instance().createObject(kViewModel)) {
      bind(model);
      // The model can outlive the window, which dispose() deletes; the handlers then find a null
      // pointer and do nothing.
      QPointer<WorkbenchViewUI> ui(dialog_);
      auto handler = [ui](void (WorkbenchViewUI::*member)(VariantPtr, VariantPtr)) {
        return [ui, member](VariantPtr old_value, VariantPtr new_value) {
          if (ui)
            (ui.data()->*member)(old_value, new_value);
        };
      };
      model->bind("addOnePage", handler(&WorkbenchViewUI::onAddOnePage));
      model->bind("initCorp", handler(&WorkbenchViewUI::onInitCorp));
      model->bind("updateCorp", handler(&WorkbenchViewUI::onUpdateCorp));
    }
  }
  if (!observing_) {
    biz::SchemeManager::Instance().registerObserver(this);
    observing_ = true;
  }
}

void WorkbenchView::show() {
  // The model is activated first, and even when there is no window.
  if (ViewModelPtr model = viewModel())
    model->activate();
  if (!dialog_)
    return;
  // A popped-out window that is already visible may lie behind others, where show() alone would
  // not bring it to the front.
  if (dialog_->isPopup() && dialog_->isVisible())
    dialog_->activateWindow();
  dialog_->show();
}

void WorkbenchView::hide() {
  if (dialog_ && !dialog_->isPopup())
    dialog_->hide();
}

void WorkbenchView::dispose() {
  // Deleting the window also takes it out of its container and clears the QPointers held by the
  // model handlers and by an open question box.
  delete dialog_;
  dialog_ = nullptr;
  if (observing_) {
    biz::SchemeManager::Instance().unregisterObserver(this);
    observing_ = false;
  }
}

void WorkbenchView::notify(int event, VariantPtr args) {
  ViewModelPtr model = viewModel();
  switch (event) {
    // The model is told before the window changes. Nothing is destroyed, so the workbench can be
    // shown again later.
    case base_event::kViewEventCloseWindow:
      if (model)
        model->action(workbench_view_model::kActionUninitCorp, args);
      if (dialog_) {
        dialog_->embedWindow();
        // embedWindow() returns at once for a window that is already embedded, so this call is
        // what hides it in that case.
        dialog_->hide();
      }
      break;
    case base_event::kViewEventShowToast:
      if (dialog_)
        dialog_->showToast(args);
      break;
    case workbench_view::kViewEventOpenApp:
      openApp(args);
      break;
    case workbench_view::kViewEventClosePage:
      closePage(args);
      break;
    case workbench_view::kViewEventChangeCorp:
      if (model)
        model->action(workbench_view_model::kActionChangeCorp, args);
      break;
    case workbench_view::kViewEventShowCorpList:
      if (model)
        model->action(workbench_view_model::kActionUpdateCorp, args);
      break;
    default:
      break;
  }
}

View* WorkbenchView::getChild(std::string) {
  return nullptr;
}

QWidget* WorkbenchView::getChildContainer(std::string) {
  return nullptr;
}

QWidget* WorkbenchView::getChildWidget(std::string) {
  return nullptr;
}

// A popped-out window is activated by itself, and the main window and its navigation bar are left
// alone. An embedded one is seen only through the main window, so that is activated and its bar
// switched to the workbench.
void WorkbenchView::bringForward() {
  show();
  if (!dialog_)
    return;
  if (dialog_->isPopup()) {
    dialog_->activateWindow();
    return;
  }
  if (BaseQtView* main = BaseQtView::getQtView(View::getViewFromPath(kMainViewPath))) {
    if (QWidget* window = main->getWidget())
      window->activateWindow();
  }
  SelectBarPage(kBarWorkbench);
}

// The page gets no custom_id, unlike one opened by schemeAction(), and the workbench comes forward
// before the page is added.
void WorkbenchView::openApp(VariantPtr value) {
  bringForward();
  if (!dialog_)
    return;
  CefBrowserView::PageInfo page;
  page.url = page_args::Text(value, "redirectUrl");
  page.name = page_args::Text(value, "title");
  dialog_->addPage(page);
}

void WorkbenchView::closePage(VariantPtr value) {
  bringForward();
  // Without "cef_widget_id" in the value the id is -1.
  if (dialog_)
    dialog_->closePageByID(static_cast<int>(page_args::Int(value, "cef_widget_id", -1)));
}

void WorkbenchView::schemeAction(int action, CefRefPtr<CefDictionaryValue> params, biz::SchemeCallBack,
                                 biz::SchemeErrorCallBack) {
  // Null parameters, a missing key and a value of another type all give an empty string.
  auto text = [&params](const char* key) {
    return params && params->GetType(key) == VTYPE_STRING ? params->GetString(key).ToString() : std::string();
  };
  if (action == biz::kSchemeActionOpenApp) {
    if (!dialog_)
      return;
    CefBrowserView::PageInfo page;
    page.custom_id = text("appId");
    page.url = text("redirectUrl");
    page.name = text("title");
    // Only a real boolean true asks for a refresh; the text "true" does not.
    page.refresh = params && params->GetType("forceRefresh") == VTYPE_BOOL && params->GetBool("forceRefresh");
    dialog_->addPage(page);
  } else if (action == biz::kSchemeActionOpenBrowser) {
    utility::OsShell::ShellStartOpenFile(text("redirectUrl"));
  }
}

}  // namespace client_zell
