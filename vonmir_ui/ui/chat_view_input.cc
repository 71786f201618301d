// Sending from the input box: the content split into one text with its mentions and one list of files, the
// send and "@" buttons, the member picker requests, screenshots, drops on the message list, and the event
// filter that tells the view-model whether the chat is visible.
#include <memory>
#include <string>

#include <QApplication>
#include <QDebug>
#include <QDropEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/chat_view_ui.h"
#include "vonmir_ui/ui/easy_float_widget.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"

namespace client_zell {

namespace {

const char kMemberAtPopup[] = "MemberAtPopup";
const char kMainView[] = "MainView";
// Time for a hidden window or menu to leave the screen before it is captured.
constexpr int kCaptureDelayMs = 300;

PopupView* MemberAtPopup() {
  return PopupViewContainer::Instance().getObject(kMemberAtPopup, kMemberAtPopup, true);
}

View* MainWindow() {
  ViewController* controller = ViewRouter::Instance().getObject(kMainView, true);
  return controller ? controller->getView() : nullptr;
}

}  // namespace

void ChatViewUI::sendEditContent(VariantPtr content) {
  std::string text;
  Variant::Map at;
  Variant::Array files;
  if (content && content->isArray()) {
    const Variant::Array& items = content->asConstArray();
    for (size_t i = 0; i < items.size(); ++i) {
      const Variant& item = items[i];
      const Variant* type = page_args::Member(item, "type");
      if (!type || !type->isInt64())
        continue;
      switch (type->asInt64()) {
        case ZVChatEdit::CONTENT_TYPE_TEXT:
          text += page_args::Text(item, "text");
          if (i + 1 != items.size())
            text += "\n";
          break;
        case ZVChatEdit::CONTENT_TYPE_AT: {
          const std::string uid = page_args::Text(item, "uid");
          // The box already wrote the marker into its text item.
          if (!item.has("no_text"))
            text += "@" + uid + " ";
          // The first nick of an open id stays.
          at.emplace(uid, Variant(page_args::Text(item, "member")));
          break;
        }
        // The box has told pictures from files: a picture it sends is bounded, and a file stays a file.
        case ZVChatEdit::CONTENT_TYPE_IMAGE:
          files.emplace_back(
              Variant::Map{{"path", Variant(page_args::Text(item, "image_path"))}, {"picture", Variant(true)}});
          break;
        case ZVChatEdit::CONTENT_TYPE_FILE:
        case ZVChatEdit::CONTENT_TYPE_DIRECTORY:
          files.emplace_back(
              Variant::Map{{"path", Variant(page_args::Text(item, "file_path"))}, {"picture", Variant(false)}});
          break;
        default:
          break;
      }
    }
  }
  if (!text.empty()) {
    Variant::Map message;
    message["text"] = Variant(text);
    message["at"] = Variant(at);
    notifyView(chat_view::kViewEventSendText, std::make_shared<Variant>(message));
  }
  if (!files.empty())
    notifyView(chat_view::kViewEventSendFiles, std::make_shared<Variant>(files));
  focusBox();
  text_edit_->activateWindow();
}

void ChatViewUI::sendText() {
  VariantPtr content = text_edit_->content();
  text_edit_->clearContent();
  sendEditContent(content);
}

void ChatViewUI::sendAt() {
  appendToBox(ZVChatEdit::buildTextContent("@"));
}

void ChatViewUI::showAtMember(bool show, QString keyword) {
  if (!show) {
    PopupView* popup = MemberAtPopup();
    if (!popup || !popup->info().is_visible)
      return;
  }
  const QPoint anchor = text_edit_top_bar_->mapToGlobal(text_edit_top_bar_->pos());
  Variant::Map request;
  request["popup_px"] = Variant(static_cast<long>(anchor.x()));
  request["popup_py"] = Variant(static_cast<long>(anchor.y()));
  request["keyword"] = Variant(keyword.toStdString());
  request["show"] = Variant(show);
  qDebug() << "show at member";
  notifyView(chat_view::kViewEventShowMemberAtPopup, std::make_shared<Variant>(request));
}

void ChatViewUI::sendCutWithHide() {
  if (!can_cut_)
    return;
  should_show_after_cut_ = true;
  cut_float_widget_->hide();
  if (View* main = MainWindow())
    main->hide();
  startScreenShotLater();
}

void ChatViewUI::sendCut() {
  if (!can_cut_)
    return;
  if (cut_float_widget_->isVisible()) {
    cut_float_widget_->hide();
    startScreenShotLater();
  } else {
    screen_ctl_->start();
  }
}

void ChatViewUI::startScreenShotLater() {
  QTimer::singleShot(kCaptureDelayMs, this, [this] { screen_ctl_->start(); });
}

void ChatViewUI::insertScreenShot(QString file_path) {
  if (!file_path.isEmpty())
    takeIntoBox({file_path}, true);
  // Also after a cancel: the window hidden for the capture comes back.
  if (should_show_after_cut_) {
    if (View* main = MainWindow())
      main->show();
    should_show_after_cut_ = false;
  }
}

void ChatViewUI::onDropEvent(QDropEvent* event) {
  text_edit_->dropEvent(event);
}

bool ChatViewUI::isAncestor(QObject* object) const {
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (ancestor == object)
      return true;
  }
  return false;
}

void ChatViewUI::followClick(QObject* object, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !text_edit_)
    return;
  if (object == text_edit_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress)
      focusBox();
    return;
  }
  // The page's windows are the engine's own, or the page widget's when the page has no window to Qt.
  if (event->type() == QEvent::MouseButtonDblClick || !object->isWindowType() || !cef_widget_ ||
      !cef_widget_->ContainsNativeWindow(static_cast<QWindow*>(object)->winId()))
    return;
  if (event->type() == QEvent::MouseButtonPress) {
    page_press_ = event->globalPos();
    return;
  }
  // A drag selects text, which the keys may copy.
  if ((event->globalPos() - page_press_).manhattanLength() >= QApplication::startDragDistance())
    return;
  // After the page had the release; a box that takes no keys leaves them where they are.
  QTimer::singleShot(0, this, [this] {
    if (text_edit_->isEnabled() && text_edit_->isVisible())
      focusBox();
  });
}

bool ChatViewUI::eventFilter(QObject* object, QEvent* event) {
  if (followWidthDelta(object, event))
    return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      followClick(object, static_cast<QMouseEvent*>(event));
      break;
    case QEvent::WindowActivate:
      if (object == window() && isVisible()) {
        LOG(INFO) << "ChatViewUI::eventFilter QEvent::WindowActivate";
        notifyView(chat_view::kViewEventSetVisible, std::make_shared<Variant>(true));
      }
      break;
    case QEvent::Show:
    case QEvent::Hide:
      if (isAncestor(object)) {
        const bool is_hide =
            event->type() == QEvent::Hide || (!isVisible() && !GlobalBridge::Instance()->getAppActived());
        LOG(INFO) << "ChatViewUI::eventFilter QEvent::Show or QEvent::Hide is_hide:" << (is_hide ? 1 : 0);
        notifyView(chat_view::kViewEventSetVisible, std::make_shared<Variant>(!is_hide));
      }
      break;
    case QEvent::WindowStateChange:
      if (object == window() && window()->windowState() == Qt::WindowMinimized) {
        LOG(INFO) << "ChatViewUI::eventFilter QEvent::WindowStateChange";
        notifyView(chat_view::kViewEventSetVisible, std::make_shared<Variant>(false));
      }
      break;
    case QEvent::ApplicationStateChange: {
      const bool active =
          static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive;
      if (!active) {
        LOG(INFO) << "ChatViewUI::eventFilter QEvent::ApplicationStateChange";
        notifyView(chat_view::kViewEventSetVisible, std::make_shared<Variant>(false));
      }
      GlobalBridge::Instance()->setAppActived(active);
      break;
    }
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      // Also once the bar's row is laid out again: a resize that came before the row settled measured it early.
      if (object == text_edit_bottom_bar_)
        fitSendHint();
      break;
    case QEvent::FocusIn:
      // Before the box grabs the keyboard.
      if (object == text_edit_)
        takeKeyboardFromPage();
      break;
    case QEvent::FocusOut:
      if (object == text_edit_) {
        if (PopupView* popup = MemberAtPopup())
          popup->hide();
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
      qDebug() << "drag +++++++++++ " << object << event;
      break;
    default:
      break;
  }
  return false;
}

}  // namespace client_zell
