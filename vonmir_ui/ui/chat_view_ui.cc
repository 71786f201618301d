/*
 * Builds and runs a chat pane: a browser page on top, a native input frame with tool buttons, text
 * box and send row below, split by a draggable handle. The constructor only joins the process-wide
 * once-a-second check; setupUi makes the widgets, wires their signals and starts the browser,
 * whose creation callback later puts the page into its place holder. After that, page events and
 * button clicks go out through notifyView, while the setters bring values in and check their shape
 * before touching a widget. Callbacks given to the browser side hold a weak pointer to the pane,
 * and the destructor undoes the registrations in turn.
 */
#include "vonmir_ui/ui/chat_view_ui.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDebug>
#include <QBoxLayout>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "base/logging.h"
#include "biz/biz_others/web_content_manager.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/easy_float_widget.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/picture_decode_pool.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kTitleSlotHeight = 52;
constexpr int kTopBarHeight = 42;
constexpr int kSendRowHeight = 48;
// The input frame starts this tall, a box of a few lines between its two rows; the page above it takes the rest,
// also in the smallest window. The splitter's handle gives the box more.
constexpr int kInputFrameHeight = kTopBarHeight + 100 + kSendRowHeight;
constexpr int kToolButtonSide = 32;
constexpr int kToolButtonFontPixels = 22;
constexpr int kSendButtonWidth = 64;
constexpr int kSendButtonHeight = 32;
constexpr int kSendHintGap = 10;
constexpr int kCutButtonHeight = 32;
constexpr int kSystemTickMs = 1000;
// A gap longer than this between two ticks means the computer slept.
constexpr int64_t kSleepGapSeconds = 60;
// The counter climbs from 0 to 60 and the tick after that resets it, so with one tick a second the
// regular notice comes on the 61st.
constexpr int kTicksPerNotice = 60;

const char kPageName[] = "chatbox";
const char kPageQuery[] = "?isFourColumnMode=true";
const char kSetFocus[] = "set_focus";
const char kMemberAtPopup[] = "MemberAtPopup";
const char kSendButtonStyle[] = "border:1px solid #bbbbbb;border-radius:16px;color:bbbbbb;font:14px";
const char kSendLabelStyle[] = "border:none;color:#bbbbbb;font:12px";
const char kSplitterStyle[] = "QSplitter::handle{background-color: #DDDDDD}";
const char kCutMenuStyle[] = "QWidget {background-color:#FFFFFF;}";
const char kCutButtonStyle[] =
    "QPushButton {border: none; background: transparent;}QPushButton:hover {background:#cccccc}";
const char kTextEditStyle[] = "border:none;";
const char kScrollBarStyle[] = ":/qss/qlineedit.qss";

// The values go to ShowMainViewToast as plain integers, so their numbers matter and not just their
// order.
enum ToastType { kToastSuccess = 0, kToastError = 1 };

// Common base of the icon buttons. The parent owns the button; the caller picks the font, since a
// glyph only shows correctly in the icon font it belongs to.
QToolButton* MakeToolButton(QWidget* parent, const char* object_name, const QFont& font, const QString& text,
                            const char* tooltip_key) {
  auto* button = new QToolButton(parent);
  button->setObjectName(object_name);
  button->setFixedSize(kToolButtonSide, kToolButtonSide);
  button->setStyleSheet(g_button_style);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(font);
  button->setText(text);
  button->setToolTip(Localized(tooltip_key));
  return button;
}

// Takes the glyph as an HTML character reference, which IconFontText turns into the text to draw.
QToolButton* MakeNewIconButton(QWidget* parent, const char* object_name, const char* glyph, const char* tooltip_key) {
  return MakeToolButton(parent, object_name, GetFontNewIcon(kToolButtonFontPixels), QString(IconFontText(glyph)),
                        tooltip_key);
}

// Takes the glyph as one UTF-16 unit, so a character above 0xFFFF cannot be passed here.
QToolButton* MakePublicIconButton(QWidget* parent, const char* object_name, char16_t character,
                                  const char* tooltip_key) {
  return MakeToolButton(parent, object_name, GetFontPublic(kToolButtonFontPixels), QString(QChar(character)),
                        tooltip_key);
}

// Only the height is fixed; the width follows the menu's layout, so both entries end up equally
// wide.
QPushButton* MakeCutButton(QWidget* menu, const char* text_key) {
  auto* button = new QPushButton(Localized(text_key), menu);
  button->setFixedHeight(kCutButtonHeight);
  button->setStyleSheet(kCutButtonStyle);
  return button;
}

// Lets a setter tell "false" from "no usable value": null or another type leaves the widgets as
// they are.
bool IsBool(const VariantPtr& value) {
  return value && value->isBool();
}

// Process-wide state of the once-a-second check.
struct SystemCheck {
  // Made by the first pane and never deleted here, so it goes on ticking for panes built later.
  QTimer* timer = nullptr;
  // Empties itself when the pane it points to is destroyed, which lets the next pane constructed
  // take over the check.
  QPointer<ChatViewUI> detector;
  // Replaces the system clock when set; empty means real time.
  std::function<int64_t()> clock;
  // Time of the previous tick in seconds; 0 means no tick has been seen yet.
  int64_t last_sec = 0;
  int ticks = 0;
};

// Created on first use, so it is ready whenever the first pane is constructed, without depending
// on the order of static initialisation.
SystemCheck& Check() {
  static SystemCheck check;
  return check;
}

// Wall-clock time, because it moves on while the computer sleeps; the gap test in onSystemDetect
// depends on that.
int64_t NowSeconds() {
  if (Check().clock)
    return Check().clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Null when there is no main context, for instance before it is set up or after it is gone;
// callers must check.
CefWidgetManager* WidgetManager() {
  MainContext* context = MainContext::Get();
  return context ? context->GetCefWidgetManager() : nullptr;
}

}  // namespace

// The one list behind both registering in setupUi and unregistering in the destructor, so a name
// added here is covered on both sides.
const std::vector<std::string>& ChatViewUI::PageEventNames() {
  static const std::vector<std::string> names = {
      "openapi.event.emit",
      "im.conversation.reInit",
      "im.conversation.activeChange",
      "im.message.receiveMsgs",
      "im.message.delete",
      "im.message.recall",
      "im.message.uploadProgress",
      "im.message.readStatusChange",
      "im.message.sendStatusChange",
      "im.message.privateTagAndExtensionChange",
      "im.message.receiverMessageStatusChange",
      "im.conversation.clearMsg",
      "im.conversation.footerBarVisibilityChange",
      "im.download.statusChange",
      "app.webApp.visibilityChange",
      "im.message.privateExtensionChange",
      "im.message.extensionChange",
      "im.message.topic.extensionChange",
      "zell.receiveZell",
      "zell.receiveSubTasks",
      "zell.receiveZellComment",
      "im.message.atMsgStatusList",
      "im.message.replyMsgChange",
      "im.message.localFilePathChange",
      "interactive.card.cardInfoChange",
  };
  return names;
}

// Makes no child widgets. setupUi has to run before the setters, which use the box and the buttons
// without a null check.
ChatViewUI::ChatViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {
  GlobalBridge::Instance();
  // Installed on the application, so events of objects outside the pane reach its filter too; the
  // destructor takes it off again.
  qApp->installEventFilter(this);
  SystemCheck& check = Check();
  if (!check.timer) {
    check.timer = new QTimer();
    check.timer->setInterval(kSystemTickMs);
    check.timer->start();
  }
  // One check for the process: the first pane runs it, and a later pane only once that one is gone.
  if (!check.detector) {
    // Set together with the connection: Qt drops the connection and the weak pointer empties when
    // this pane dies, so the two stay in step.
    check.detector = this;
    connect(check.timer, &QTimer::timeout, this, &ChatViewUI::onSystemDetect);
  }
}

ChatViewUI::~ChatViewUI() {
  // Done first, so that no focus report is delivered while the rest is being taken down.
  if (CefWidgetManager* manager = WidgetManager())
    manager->UnregisterObserver(this);
  qApp->removeEventFilter(this);
  // Taken out of the member first: closing runs the runtime's loop, where a late page-created handler must find
  // no page to adopt.
  CefRefPtr<ZVCefView> page = std::move(cef_widget_);
  if (page) {
    // The pane's address is the key under which setupUi bound the handlers, so it must be the same
    // cast here.
    page->unbindHandler(reinterpret_cast<uint64_t>(this));
    for (const std::string& name : PageEventNames())
      CefJsEventCenter::Instance().UnregistrEvent(name, page.get());
    // onPageCreated made the page widget a child of the place holder. Left there, Qt would delete
    // it along with the pane although it is reference counted.
    page->setParent(nullptr);
    // Closed, not only let go: the widget manager keeps its page widgets, so the browser would outlive the pane.
    page->Close(true);
  }
  // The menu has no parent to take it along.
  delete cut_float_widget_;
}

// Clears the earlier readings as well: a last_sec taken from another clock could look like a sleep
// gap on the next tick.
void ChatViewUI::SetSystemClockForTesting(std::function<int64_t()> now) {
  Check().clock = std::move(now);
  Check().last_sec = 0;
  Check().ticks = 0;
}

// Null until the first pane has been constructed.
QTimer* ChatViewUI::SystemTimer() {
  return Check().timer;
}

// The order matters: buttons and box exist before the signals are connected and before setupLayout
// places them, and the page view exists before its handlers are bound.
void ChatViewUI::setupUi(VariantPtr value) {
  splitter_ = new QSplitter(Qt::Vertical, this);
  title_bar_ = new QWidget(this);
  title_bar_->setFixedHeight(kTitleSlotHeight);
  // Holds the page's place in the splitter from the start, because the browser is created
  // asynchronously and joins it only in onPageCreated.
  QWidget* place_holder = new QWidget(this);
  place_holder->setObjectName("cef_widget_place_holder");
  place_holder->resize(size());

  // Starts without a parent; the place holder's layout adopts it once the browser exists.
  cef_widget_ = new ZVCefView(nullptr);
  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = biz::WebContentManager::Instance().GetHtmlPath(kPageName) + kPageQuery;
  // The callbacks below may fire after the pane is gone, so they capture weak pointers and do
  // nothing once these are empty.
  QPointer<ChatViewUI> self(this);
  QPointer<QWidget> holder(place_holder);
  config.created_callback = [self, holder] {
    if (self && holder)
      self->onPageCreated(holder);
  };
  cef_widget_->Create(cef_widget_->GetXdisplay(), cef_widget_->GetHandle(), config, CefBrowserSettings(), config.url);
  if (CefWidgetManager* manager = WidgetManager())
    manager->OnCefWidgetCreated(cef_widget_.get());
  // From here on these events are routed to this page; the destructor removes them by the same
  // names and the same page pointer.
  for (const std::string& name : PageEventNames())
    CefJsEventCenter::Instance().RegistrEvent(name, cef_widget_.get());

  text_edit_frame_ = new QWidget(splitter_);
  text_edit_frame_->setObjectName("text_edit_frame");
  text_edit_top_bar_ = new QWidget(text_edit_frame_);
  text_edit_top_bar_->setObjectName("text_edit_top_bar");
  text_edit_top_bar_->setFixedHeight(kTopBarHeight);
  text_edit_top_bar_->setStyleSheet("border:none");

  button_emoji_ =
      MakeNewIconButton(text_edit_top_bar_, "toolButton_emoji", "&#xe74c;", "pc_conv_toolbar_button_emoji_tooltip");
  button_likes_ =
      MakeNewIconButton(text_edit_top_bar_, "toolButton_likes", "&#xE7EC;", "pc_conv_toolbar_button_likes_tooltip");
  button_cut_ =
      MakeNewIconButton(text_edit_top_bar_, "toolButton_cut", "&#xe869;", "pc_conv_toolbar_button_cut_tooltip");
  button_at_ = MakeNewIconButton(text_edit_top_bar_, "toolButton_at", "&#xe75e;", "pc_conv_toolbar_button_at_tooltip");
  button_file_ =
      MakeNewIconButton(text_edit_top_bar_, "toolButton_file", "&#xe891;", "pc_conv_toolbar_button_file_tooltip");

  text_edit_ = new ZVChatEdit(text_edit_frame_);
  text_edit_->setObjectName("text_edit");
  text_edit_->setStyleSheet(kTextEditStyle);
  // Lets the pane see the box's events before the box handles them.
  text_edit_->installEventFilter(this);
  // The pane given the focus gives it to its box.
  setFocusProxy(text_edit_);
  QFile scroll_style(kScrollBarStyle);
  if (scroll_style.open(QIODevice::ReadOnly)) {
    text_edit_->verticalScrollBar()->setStyleSheet(QString::fromUtf8(scroll_style.readAll()));
    text_edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_style.close();
  }

  text_edit_bottom_bar_ = new QWidget(text_edit_frame_);
  text_edit_bottom_bar_->setFixedHeight(kSendRowHeight);
  text_edit_bottom_bar_->setStyleSheet("border:none;");
  // These three start as children of the frame, not of the top bar; button_conf_ moves into the
  // bar when setupLayout sets the bar's layout.
  button_conf_ =
      MakeNewIconButton(text_edit_frame_, "toolButton_conf", "&#xe7e5;", "pc_conv_toolbar_button_conf_tooltip");
  button_zell_ =
      MakePublicIconButton(text_edit_frame_, "toolButton_zell", 0xECD3, "pc_conv_toolbar_button_zell_tooltip");
  button_rich_text_ =
      MakePublicIconButton(text_edit_frame_, "toolButton_richText", 0xE676, "pc_conv_toolbar_button_rich_text");
  button_send_ = new QToolButton(text_edit_bottom_bar_);
  button_send_->setObjectName("toolbutton_send");
  button_send_->setFixedSize(kSendButtonWidth, kSendButtonHeight);
  button_send_->setStyleSheet(kSendButtonStyle);
  button_send_->setText(Localized("pc_conv_button_send_message"));
  button_send_->setCursor(Qt::PointingHandCursor);
  send_label_ = new QLabel(text_edit_bottom_bar_);
  send_label_->setStyleSheet(kSendLabelStyle);
  send_label_->setText(Localized("pc_conv_label_send_tips"));

  splitter_->setHandleWidth(1);
  splitter_->setStyleSheet(kSplitterStyle);
  splitter_->addWidget(place_holder);
  splitter_->addWidget(text_edit_frame_);
  // Index 0 is the page's place holder, index 1 the input frame. A taller window gives its extra
  // height to the page, while the input frame stays at 42 + 100 + 48 = 190 pixels until the handle
  // is dragged.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // With the page stretching, the frame keeps the size given here whatever the window's height.
  splitter_->setSizes({kInputFrameHeight, kInputFrameHeight});

  screen_ctl_ = ScreenShotController::Instance();

  connect(button_emoji_, &QToolButton::clicked, this, &ChatViewUI::showEmojiPopup);
  connect(button_likes_, &QToolButton::clicked, this, &ChatViewUI::sendLikes);
  connect(button_at_, &QToolButton::clicked, this, &ChatViewUI::sendAt);
  connect(button_cut_, &QToolButton::clicked, this, &ChatViewUI::sendCutWithHide);
  connect(button_file_, &QToolButton::clicked, this, &ChatViewUI::sendFile);
  connect(button_conf_, &QToolButton::clicked, this, &ChatViewUI::createConf);
  connect(button_zell_, &QToolButton::clicked, this, &ChatViewUI::sendZell);
  connect(button_rich_text_, &QToolButton::clicked, this,
          [this] { notifyView(chat_view::kViewEventShowRichTextView, nullptr); });
  connect(button_send_, &QToolButton::clicked, this, &ChatViewUI::sendText);
  connect(cef_widget_.get(), &ZVCefView::onDropEvent, this, &ChatViewUI::onDropEvent);
  connect(text_edit_, &ZVChatEdit::onSendContent, this, &ChatViewUI::sendEditContent);
  connect(text_edit_, &ZVChatEdit::onShowAtMember, this, &ChatViewUI::showAtMember);
  connect(screen_ctl_, &ScreenShotController::signalExited, this, &ChatViewUI::insertScreenShot);

  // Two ways in from the page: named events without an answer go to cefHandlerEvent, calls that
  // bring a reply callback go to cefHandlerCall. Both are keyed by the pane's address for
  // unbinding later.
  cef_widget_->bindHandler(
      reinterpret_cast<uint64_t>(this),
      [self](const std::string& name, VariantPtr param) {
        if (self)
          self->cefHandlerEvent(name, param);
      },
      [self](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
        if (self)
          self->cefHandlerCall(name, param, reply);
      });

  // Needs the widgets made above, and has to come before the pane is shown, since it also hides
  // the buttons that belong to no layout.
  setupLayout(value);

  // A top-level widget without a Qt parent, so the destructor deletes it by hand. It is bound to
  // the cut button, and setCanTalk unbinds and rebinds it.
  cut_float_widget_ = new EasyFloatWidget(nullptr);
  cut_float_widget_->setStyleSheet(kCutMenuStyle);
  cut_float_widget_->bindWidget(button_cut_);
  QPushButton* cut_with_hide = MakeCutButton(cut_float_widget_, "pc_conv_chat_cut_with_hide");
  QPushButton* cut_without_hide = MakeCutButton(cut_float_widget_, "pc_conv_chat_cut_without_hide");
  cut_with_hide->setObjectName("cut_with_hide");
  cut_without_hide->setObjectName("cut_without_hide");
  connect(cut_without_hide, &QPushButton::clicked, this, &ChatViewUI::sendCut);
  // The same slot as a click on the toolbar's cut button itself, so this entry and the plain click
  // do the same.
  connect(cut_with_hide, &QPushButton::clicked, this, &ChatViewUI::sendCutWithHide);
  auto* cut_layout = new QVBoxLayout(cut_float_widget_);
  cut_layout->setContentsMargins(6, 6, 6, 6);
  cut_layout->setSpacing(4);
  cut_layout->addWidget(cut_with_hide);
  cut_layout->addWidget(cut_without_hide);

  // Keys pressed while the picker looks focused go to the box.
  if (PopupView* popup = PopupViewContainer::Instance().getObject(kMemberAtPopup, kMemberAtPopup, true)) {
    if (QWidget* popup_widget = popup->getWidget()) {
      // The picker is a popup shared through its container; its focus proxy is the box of the pane
      // that ran setupUi last.
      popup_widget->setFocusProxy(text_edit_);
      // Direct children only: widgets nested deeper keep their own focus.
      for (QWidget* child : popup_widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setFocusProxy(text_edit_);
    }
  }
  // The callback passes on the key and ignores the browser id. The pane's address identifies the
  // observer, which the destructor unregisters.
  if (CefWidgetManager* manager = WidgetManager()) {
    manager->RegisterObserver(this, [self](std::string key, int browser_id) {
      if (self)
        self->onPageFocus(key);
    });
  }
}

// Works from the inside out: the two bars, then the input frame around the box, then the whole
// pane, and last the pane within its parent.
void ChatViewUI::setupLayout(VariantPtr value) {
  auto* top_bar_layout = new QHBoxLayout();
  top_bar_layout->setObjectName("textEditTopBarLayout");
  top_bar_layout->setSpacing(15);
  top_bar_layout->setContentsMargins(15, 0, 10, 0);
  // The order of this list is the order on the bar from left to right; hidden buttons leave no
  // gap.
  for (QToolButton* button : {button_emoji_, button_cut_, button_at_, button_file_, button_conf_})
    top_bar_layout->addWidget(button, 0, Qt::AlignVCenter);
  top_bar_layout->addStretch();
  // Setting the layout also makes the bar the parent of the widgets added to it.
  text_edit_top_bar_->setLayout(top_bar_layout);
  // Never shown: in no layout.
  for (QToolButton* button : {button_likes_, button_zell_, button_rich_text_})
    button->hide();

  auto* bottom_bar_layout = new QHBoxLayout();
  bottom_bar_layout->setObjectName("textEditBottomBarLayout");
  bottom_bar_layout->setSpacing(10);
  bottom_bar_layout->setContentsMargins(0, 0, 25, 0);
  // Pushes the hint and the send button to the right edge.
  bottom_bar_layout->addStretch();
  bottom_bar_layout->addWidget(send_label_, 0, Qt::AlignVCenter);
  // fitSendHint counts this same gap when it decides whether the hint fits, so change it through
  // the constant.
  bottom_bar_layout->addSpacing(kSendHintGap);
  bottom_bar_layout->addWidget(button_send_, 0, Qt::AlignVCenter);
  text_edit_bottom_bar_->setLayout(bottom_bar_layout);
  text_edit_bottom_bar_->installEventFilter(this);

  auto* edit_layout = new QVBoxLayout();
  edit_layout->setObjectName("textEditlayout");
  edit_layout->setSpacing(0);
  edit_layout->setContentsMargins(0, 0, 0, 0);
  edit_layout->addWidget(text_edit_top_bar_, 0);
  // The box alone has a stretch factor, so height gained by dragging the handle goes to it and the
  // two bars keep theirs.
  edit_layout->addWidget(text_edit_, 1);
  edit_layout->addWidget(text_edit_bottom_bar_, 0);
  text_edit_frame_->setLayout(edit_layout);

  auto* chat_layout = new QVBoxLayout();
  chat_layout->setObjectName("chatlayout");
  chat_layout->setSpacing(0);
  chat_layout->setContentsMargins(0, 0, 0, 0);
  chat_layout->addWidget(title_bar_);
  chat_layout->addWidget(splitter_);
  setLayout(chat_layout);

  // The pane fills the message page's chat frame.
  QWidget* parent = parentWidget();
  // A widget can have only one layout, so a parent that already has one is left alone and the pane
  // is not added here.
  if (parent && !parent->layout()) {
    auto* auto_size_layout = new QHBoxLayout(parent);
    auto_size_layout->setObjectName("autoSizeLayout");
    auto_size_layout->setSpacing(0);
    auto_size_layout->setContentsMargins(0, 0, 0, 0);
    auto_size_layout->addWidget(this);
  }
}

// Replaces the earlier list; null views and views without a widget are skipped. The margin is
// recomputed at once, so dropped views free their space without waiting for an event.
void ChatViewUI::setWidthDeltaViews(const std::vector<std::shared_ptr<BaseQtView>>& views) {
  width_delta_widgets_.clear();
  for (const auto& view : views) {
    if (QWidget* widget = view ? view->getWidget() : nullptr)
      width_delta_widgets_.emplace_back(widget);
  }
  followWidthDelta(nullptr, nullptr);
}

// Reserves room at the right of the splitter for the visible listed widgets. Without an event it
// recomputes unconditionally; with one it acts only on show, hide or resize of a listed widget.
// Returns true if the margin was recomputed.
bool ChatViewUI::followWidthDelta(QObject* object, QEvent* event) {
  if (event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Resize)
      return false;
    const auto is_object = [object](const QPointer<QWidget>& widget) { return widget.data() == object; };
    if (std::none_of(width_delta_widgets_.begin(), width_delta_widgets_.end(), is_object))
      return false;
  }
  // Example: widgets 300 and 200 wide, the second hidden, in a pane 800 wide reserve 300. In a
  // pane 250 wide the margin stops at 250, so it never exceeds the pane.
  int reserved = 0;
  for (const QPointer<QWidget>& widget : width_delta_widgets_) {
    if (widget && widget->isVisible())
      reserved += widget->width();
  }
  // The title bar keeps its width: the panel lies below it.
  if (splitter_)
    splitter_->setContentsMargins(0, 0, std::min(reserved, width()), 0);
  return true;
}

// Runs from the browser's creation callback. The page may have been released meanwhile, in which
// case there is no browser and nothing is adopted.
void ChatViewUI::onPageCreated(QWidget* place_holder) {
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  if (!browser)
    return;
  // Sent before the page is laid out, so the view learns the browser's id first.
  notifyView(base_event::kViewEventSetBrowserID,
             std::make_shared<Variant>(static_cast<long>(browser->GetIdentifier())));
  auto* layout = new QHBoxLayout(place_holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Adding it to the layout makes the page a child of the place holder; the destructor detaches it
  // again.
  layout->addWidget(cef_widget_.get());
  cef_widget_->setStyleSheet("border:none;");
}

// When a page reports taking the focus, an open member picker is closed. Other keys are ignored.
void ChatViewUI::onPageFocus(const std::string& key) {
  if (key != kSetFocus)
    return;
  PopupView* popup = PopupViewContainer::Instance().getObject(kMemberAtPopup, kMemberAtPopup, true);
  if (popup && popup->info().is_visible) {
    // The box gives up its focus before the picker is hidden, so Qt's focus does not stay in the
    // box while the page is in use.
    text_edit_->clearFocus();
    popup->hide();
  }
}

// Returns -1 as long as no browser exists, before creation has finished as well as after release.
int64_t ChatViewUI::GetBrowserId() {
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  return browser ? browser->GetIdentifier() : -1;
}

// Single way out to the view; without an attached view the event is dropped.
void ChatViewUI::notifyView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

// For inserts the user asked for: the focus follows, so typing can go on. setDraft calls
// appendContent directly instead and leaves the focus where it is.
void ChatViewUI::appendToBox(VariantPtr item) {
  text_edit_->appendContent(item);
  focusBox();
}

// The box gets the focus even if the list is empty.
void ChatViewUI::takeIntoBox(const QStringList& paths, bool pictures) {
  if (pictures)
    text_edit_->takePictures(paths);
  else
    text_edit_->takeFiles(paths);
  focusBox();
}

void ChatViewUI::fitSendHint() {
  // Measured in its own style even while hidden: a hint hidden before its first show is never polished.
  send_label_->ensurePolished();
  // Right margin, the hint, the space before the button, the button; the stretch takes no spacing.
  const QMargins margins = text_edit_bottom_bar_->layout()->contentsMargins();
  // With the margins from setupLayout this is 0 + hint + 10 + 64 + 25, so a hint 120 pixels wide
  // needs a bar of at least 219. In a narrower bar the hint goes and the button keeps its place.
  const int needed =
      margins.left() + send_label_->sizeHint().width() + kSendHintGap + button_send_->width() + margins.right();
  send_label_->setVisible(text_edit_bottom_bar_->width() >= needed);
}

void ChatViewUI::focusBox() {
  text_edit_->setFocus(Qt::OtherFocusReason);
  // In a window that is not active the box gets no focus event to take the keyboard on.
  takeKeyboardFromPage();
}

// Hands over the id of the top-level window, not of the box: Qt passes keys on to its focus widget
// from there.
void ChatViewUI::takeKeyboardFromPage() {
  if (cef_widget_)
    cef_widget_->ReturnNativeFocus(window()->winId());
}

// Runs once per tick in the pane that holds the check. A long gap and the regular count lead to
// the same event, and both can fire in one tick because the gap does not reset the counter.
void ChatViewUI::onSystemDetect() {
  SystemCheck& check = Check();
  const int64_t now = NowSeconds();
  // The first tick only sets the baseline; otherwise the whole time since the epoch would count as
  // a gap.
  if (check.last_sec == 0)
    check.last_sec = now;
  // Strictly more than 60 seconds: with a last tick at 1000, a tick at 1060 stays quiet and one at
  // 1061 notifies. A clock set back gives no notice.
  if (check.last_sec + kSleepGapSeconds < now)
    notifyView(chat_view::kViewNotifySystemState, nullptr);
  if (check.ticks + 1 > kTicksPerNotice) {
    check.ticks = 0;
    notifyView(chat_view::kViewNotifySystemState, nullptr);
  } else {
    ++check.ticks;
  }
  // Moved on at each tick, so one long gap is reported once.
  check.last_sec = now;
}

// Joins the text entries of the box in order and passes over other types. Pictures therefore leave
// no trace here; draftPictures records their places.
std::string ChatViewUI::draft() {
  std::string text;
  VariantPtr items = text_edit_->content();
  if (!items || !items->isArray())
    return text;
  for (const Variant& item : items->asConstArray()) {
    // Each entry is checked in full before it is read, so a malformed one is skipped instead of
    // ending the loop.
    if (!item.isMap() || !item.has("type") || !item.at("type").isInt64() ||
        item.at("type").asInt64() != ZVChatEdit::CONTENT_TYPE_TEXT || !item.has("text") || !item.at("text").isString())
      continue;
    text += item.at("text").asConstString();
  }
  return text;
}

// Gives each picture's path and its place as a byte offset into the text that draft() returns. For
// "ab", a picture, "é" and another picture the offsets are 2 and 4, since "é" takes two bytes in
// UTF-8.
Variant ChatViewUI::draftPictures() {
  Variant pictures{Variant::Array()};
  VariantPtr items = text_edit_->content();
  if (!items || !items->isArray())
    return pictures;
  size_t at = 0;
  for (const Variant& item : items->asConstArray()) {
    if (!item.isMap() || !item.has("type") || !item.at("type").isInt64())
      continue;
    const int64_t type = item.at("type").asInt64();
    // Must count the same entries that draft() joins, or the offsets no longer fit its text.
    if (type == ZVChatEdit::CONTENT_TYPE_TEXT && item.has("text") && item.at("text").isString())
      at += item.at("text").asConstString().size();
    else if (type == ZVChatEdit::CONTENT_TYPE_IMAGE && item.has("image_path") && item.at("image_path").isString())
      pictures.asArray().push_back(
          Variant(Variant::Map{{"path", item.at("image_path")}, {"at", Variant(static_cast<long>(at))}}));
  }
  return pictures;
}

// ---------------------------------------------------------------------------------------------------------------
// Setters.

void ChatViewUI::setEmoji(VariantPtr, VariantPtr value) {
  // Like the setters below, this one ignores its first argument and takes its value from the
  // second.
  std::string emotion;
  if (page_args::ReadText(value, "emotion", &emotion))
    appendToBox(ZVChatEdit::buildTextContent(QString::fromStdString(emotion)));
}

// A mention needs both the name to show and the id behind it; if either is missing, nothing is
// inserted.
void ChatViewUI::setMemberAt(VariantPtr, VariantPtr value) {
  std::string name;
  std::string open_id;
  if (!page_args::ReadText(value, "member_at", &name) || !page_args::ReadText(value, "uid", &open_id))
    return;
  appendToBox(ZVChatEdit::buildAtContent(QString::fromStdString(name), QString::fromStdString(open_id)));
}

void ChatViewUI::SetDeleteBeforeAtText(VariantPtr, VariantPtr) {
  text_edit_->DeleteBeforeAtText();
}

void ChatViewUI::setClipboard(VariantPtr, VariantPtr value) {
  std::string type;
  std::string content;
  if (!page_args::ReadText(value, "type", &type) || !page_args::ReadText(value, "content", &content))
    return;
  if (type == "text") {
    // Dropped before the text is set, so that a picture still being decoded from an earlier copy
    // does not replace it afterwards.
    copies_.Drop();
    QApplication::clipboard()->setText(QString::fromStdString(content));
  } else if (type == "image") {
    // A received picture: decoding it may take a while and what it claims is bounded first.
    CopyPictureLater(QString::fromStdString(content), this, copies_.Next());
  }
}

// Replaces the box's content; an empty string simply empties it. It has to come before
// setDraftPictures, which compares the box with the text remembered here.
void ChatViewUI::setDraft(VariantPtr, VariantPtr value) {
  if (!value || !value->isString())
    return;
  // The length only: a draft is the user's text.
  qDebug().nospace() << "setdraft " << value->asConstString().size() << " bytes";
  text_edit_->clearContent();
  text_edit_->appendContent(ZVChatEdit::buildTextContent(QString::fromStdString(value->asConstString())));
  draft_given_ = value->asConstString();
}

// Puts the pictures back into a restored draft. An entry is either a bare path, which has no
// place, or a map with a path and the byte offset that draftPictures wrote.
void ChatViewUI::setDraftPictures(VariantPtr, VariantPtr value) {
  if (!value || !value->isArray())
    return;
  std::vector<std::pair<size_t, QString>> pictures;
  for (const Variant& item : value->asConstArray()) {
    std::string path;
    int64_t at = -1;
    if (item.isString())
      path = item.asConstString();
    else if (item.isMap() && page_args::ReadText(item, "path", &path))
      at = page_args::Int(item, "at", -1);
    // A missing or negative offset becomes the largest size_t, so such pictures sort last and end
    // up after the whole text.
    if (!path.empty())
      pictures.emplace_back(at < 0 ? std::string::npos : static_cast<size_t>(at), QString::fromStdString(path));
  }
  if (pictures.empty())
    return;
  // Stable, because neighbouring pictures share an offset and must keep the order they came in.
  std::stable_sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QTextCursor cursor = text_edit_->textCursor();
  // The offsets hold only for the text setDraft was given; once the box's text differs, they could
  // split what the user has typed.
  if (draft() != draft_given_) {
    // The user has written meanwhile: the pictures go after it.
    cursor.movePosition(QTextCursor::End);
    text_edit_->setTextCursor(cursor);
    for (const auto& picture : pictures)
      text_edit_->awaitPicture(picture.second);
    return;
  }
  // The draft's text again, each picture where it stood in it.
  const std::string text = draft_given_;
  // Text and pictures are written in turn from an empty box, so each picture lands between the
  // right pieces.
  text_edit_->clearContent();
  size_t done = 0;
  // Writes the text from done up to the given offset and moves done there. In "aéb", four bytes
  // long, an offset of 2 falls inside "é" and moves to 3: "aé" is written before the picture and
  // "b" after it.
  auto write_up_to = [&](size_t end) {
    end = std::min(end, text.size());
    // Never inside a character.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      ++end;
    // Skips empty pieces, as between two pictures with the same offset or before one at 0.
    if (end > done)
      text_edit_->appendContent(ZVChatEdit::buildTextContent(QString::fromStdString(text.substr(done, end - done))));
    done = std::max(done, end);
  };
  for (const auto& picture : pictures) {
    write_up_to(picture.first);
    text_edit_->awaitPicture(picture.second);
  }
  // The text after the last picture; nothing is left if that one stood at the end.
  write_up_to(text.size());
}

// "group" shows the at button and any other string hides it; a value that is no string changes
// nothing.
void ChatViewUI::setType(VariantPtr, VariantPtr value) {
  if (value && value->isString())
    button_at_->setVisible(value->asConstString() == "group");
}

void ChatViewUI::setImage(VariantPtr, VariantPtr value) {
  std::string path;
  if (page_args::ReadText(value, "image", &path))
    takeIntoBox({QString::fromStdString(path)}, true);
}

// True hides the conference and file buttons. setCanSendFile sets the file button's visibility
// too, so the later of the two calls decides.
void ChatViewUI::setMulti(VariantPtr, VariantPtr value) {
  if (!IsBool(value))
    return;
  button_conf_->setVisible(!value->asBool());
  button_file_->setVisible(!value->asBool());
}

void ChatViewUI::setCanAtAll(VariantPtr, VariantPtr) {}

// Turns input on or off without hiding anything. Visibility is left to the other setters, so a
// button they hid stays hidden when talking is allowed again.
void ChatViewUI::setCanTalk(VariantPtr, VariantPtr value) {
  if (!IsBool(value))
    return;
  const bool can_talk = value->asBool();
  for (QWidget* widget : std::initializer_list<QWidget*>{text_edit_, button_emoji_, button_cut_, button_at_,
                                                         button_file_, button_conf_, button_zell_, button_send_})
    widget->setEnabled(can_talk);
  if (can_talk) {
    text_edit_->setPlaceholderText(QString());
    // Binding again after an unbind makes the cut menu answer to its button once more.
    cut_float_widget_->bindWidget(button_cut_);
  } else {
    // The box keeps the user's text: a switch away stores it as the draft.
    text_edit_->setPlaceholderText(Localized("pc_im_cant_talk"));
    cut_float_widget_->bindWidget(nullptr);
  }
}

// Hides the whole lower part of the splitter, bars included, which leaves its height to the page.
void ChatViewUI::setChatEditVisible(VariantPtr, VariantPtr value) {
  if (IsBool(value))
    text_edit_frame_->setVisible(value->asBool());
}

void ChatViewUI::showInnerToast(VariantPtr, VariantPtr value) {
  LOG(INFO) << "showInnerToast " << (value ? value->dump() : std::string());
  if (!value)
    return;
  std::string message;
  // The type must be present as an integer: a message without one shows no toast.
  const Variant* type = page_args::Member(value, "messageType");
  if (page_args::ReadText(value, "message", &message) && type && type->isInt64())
    ViewHelper::ShowMainViewToast(message, static_cast<int>(type->asInt64()));
}

// Loads a stored text and then turns the ids of mentions in it into names, following the map from
// open id to name. Bad input returns before the signal is disconnected, so change handling is
// never left off.
void ChatViewUI::setContentAndReplaceAtOpenId(VariantPtr, VariantPtr value) {
  std::string content;
  const Variant* open_ids = page_args::Member(value, "open_id_map");
  if (!page_args::ReadText(value, "content", &content) || !open_ids || !open_ids->isMap())
    return;
  // Loading is not the user's typing: no change handling, and nothing to undo.
  disconnect(text_edit_, &QTextEdit::textChanged, text_edit_, &ZVChatEdit::onTextChanged);
  text_edit_->clearContent();
  // Has to precede the replacing below, which works on the text already in the box.
  text_edit_->setPlainText(QString::fromStdString(content));
  focusBox();
  for (const auto& entry : open_ids->asConstMap()) {
    if (entry.second.isString())
      text_edit_->replaceAtOpenIdWithNick(entry.first, entry.second.asConstString());
  }
  // After the replacing, so an undo cannot bring back the raw ids or the former content.
  text_edit_->document()->clearUndoRedoStacks();
  // Counterpart of the disconnect above; a return added between the two would leave the box
  // without its change handling.
  connect(text_edit_, &QTextEdit::textChanged, text_edit_, &ZVChatEdit::onTextChanged);
  text_edit_->moveCursor(QTextCursor::End);
}

void ChatViewUI::setCanPaste(VariantPtr, VariantPtr value) {
  if (IsBool(value))
    text_edit_->SetCanPaste(value->asBool());
}

void ChatViewUI::setCanSendFile(VariantPtr, VariantPtr value) {
  if (IsBool(value))
    button_file_->setVisible(value->asBool());
}

void ChatViewUI::setCanScreenShot(VariantPtr, VariantPtr value) {
  if (!IsBool(value))
    return;
  button_cut_->setVisible(value->asBool());
  // The permission has its own flag: the button's isVisible() is false also while the pane itself
  // is hidden.
  can_cut_ = value->asBool();
}

void ChatViewUI::setCanSendCode(VariantPtr, VariantPtr) {}

// Reports both outcomes: the result picks the kind of toast and the reason is its text, so a
// success needs a reason as well.
void ChatViewUI::setError(VariantPtr, VariantPtr value) {
  const Variant* result = page_args::Member(value, "result");
  std::string reason;
  if (!result || !result->isBool() || !page_args::ReadText(value, "reason", &reason))
    return;
  ViewHelper::ShowMainViewToast(reason, result->asBool() ? kToastSuccess : kToastError);
}

}  // namespace client_zell
