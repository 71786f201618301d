// The chat page's named events and calls, and the toolbar commands that become view events of the pane.
#include <cstdint>
#include <memory>
#include <string>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

#include "base/logging.h"
#include "biz/contact/current_user.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/chat_edit.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/chat_view_ui.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const char kMenuStyle[] = ":/qss/qmenu.qss";
// The menu opens left of and above the pointer.
constexpr int kMenuOffsetX = -10;
constexpr int kMenuOffsetY = -100;

// Events whose parameter reaches the view-model unchanged.
const struct {
  const char* name;
  int event;
} kPassedOn[] = {
    {"save_image", chat_view::kViewEventSaveImage},
    {"download_file", chat_view::kViewEventDownload},
    {"open_image_viewer", chat_view::kViewEventOpenImageViewer},
    {"open_video_viewer", chat_view::kViewEventOpenVideoViewer},
    {"open_create_zell_panel", chat_view::kViewEventOpenCreateZellPanel},
};

// A whole decimal number above 0 and within 64 bits: nothing else names a user.
bool UserId(const std::string& text, int64_t* uid) {
  if (text.empty() || text.size() > 19)
    return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    const int digit = c - '0';
    if (value > (INT64_MAX - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  if (value <= 0)
    return false;
  *uid = value;
  return true;
}

VariantPtr MessageRef(const std::string& cid, const std::string& mid) {
  Variant::Map ref;
  ref["cid"] = Variant(cid);
  ref["mid"] = Variant(mid);
  return std::make_shared<Variant>(ref);
}

// The key names only: parameters carry message texts and tokens.
std::string KeyNames(const VariantPtr& param) {
  if (!param || !param->isMap())
    return "-";
  std::string names;
  for (const auto& entry : param->asConstMap())
    names += (names.empty() ? "" : ",") + entry.first;
  return "{" + names + "}";
}

}  // namespace

void ChatViewUI::cefHandlerEvent(const std::string& event_name, VariantPtr param) {
  std::string cid;
  std::string mid;
  if (event_name == "reply_msg") {
    if (!page_args::ReadText(param, "cid", &cid) || !page_args::ReadText(param, "mid", &mid))
      return;
    notifyView(chat_view::kViewEventSetReplyState, MessageRef(cid, mid));
    // The answer is typed next.
    focusBox();
  } else if (event_name == "clear_reply_msg") {
    if (!page_args::ReadText(param, "cid", &cid))
      return;
    Variant::Map clear;
    clear["cid"] = Variant(cid);
    clear["clear"] = Variant(true);
    notifyView(chat_view::kViewEventSetReplyState, std::make_shared<Variant>(clear));
  } else if (event_name == "reedit_msg") {
    std::string text;
    if (!page_args::ReadText(param, "message_content", &text))
      return;
    // The text alone: whatever else the event carries stays out of the box.
    text_edit_->clearContent();
    appendToBox(ZVChatEdit::buildTextContent(QString::fromStdString(text)));
  } else if (event_name == "forward_msg") {
    int64_t type = 0;
    if (!page_args::ReadText(param, "cid", &cid) || !page_args::ReadText(param, "mid", &mid) ||
        !page_args::ReadInt(param, "type", &type, page_args::kIntegers))
      return;
    VariantPtr forward = MessageRef(cid, mid);
    (*forward)["type"] = Variant(static_cast<long>(type));
    notifyView(chat_view::kViewEventSendForward, forward);
  } else if (event_name == "copy_msg") {
    if (page_args::ReadText(param, "cid", &cid) && page_args::ReadText(param, "mid", &mid))
      notifyView(chat_view::kViewEventCopyMessage, MessageRef(cid, mid));
  } else if (event_name == "show_profile") {
    std::string uid_text;
    int64_t uid = 0;
    if (!page_args::ReadText(param, "uid", &uid_text) || !UserId(uid_text, &uid))
      return;
    const QPoint point = QCursor::pos();
    if (auto show = GetShellViewModelHooks().show_profile_popup)
      show(point.x(), point.y(), uid, biz::CurrentUser::GetTenantId(), 0, false);
  } else if (event_name == "show_toast") {
    std::string message;
    int64_t type = 0;
    if (page_args::ReadText(param, "message", &message) &&
        page_args::ReadInt(param, "type", &type, page_args::kIntegers))
      ViewHelper::ShowMainViewToast(message, static_cast<int>(type));
  } else if (event_name == "open_read_status_viewer") {
    if (!page_args::ReadText(param, "cid", &cid) || !page_args::ReadText(param, "mid", &mid))
      return;
    // The popup opens at the pointer; the received map itself carries the place on.
    const QPoint point = QCursor::pos();
    (*param)["popup_px"] = Variant(static_cast<long>(point.x()));
    (*param)["popup_py"] = Variant(static_cast<long>(point.y()));
    notifyView(chat_view::kViewEventOpenReadStatusViewer, param);
  } else {
    // The rest go on as they came; only a map has the keys the view-model reads.
    for (const auto& passed_on : kPassedOn) {
      if (event_name == passed_on.name) {
        if (param && param->isMap())
          notifyView(passed_on.event, param);
        return;
      }
    }
  }
}

void ChatViewUI::cefHandlerCall(const std::string& event_name, VariantPtr param,
                                std::function<void(VariantPtr)> callback) {
  // No call is served: the page's promise stays pending.
  LOG(INFO) << "cefHandlerCall event_name " << event_name << ", param : " << KeyNames(param);
}

void ChatViewUI::showSendFileMenu() {
  if (!menu_) {
    menu_ = new QMenu(this);
    QAction* local_file = menu_->addAction(Localized("pc_conv_toolbar_button_local_file_tooltip"));
    menu_->addSeparator();
    QAction* cloud_file = menu_->addAction(Localized("pc_conv_toolbar_button_qb_file_tooltip"));
    QFile style(kMenuStyle);
    if (style.open(QIODevice::ReadOnly))
      menu_->setStyleSheet(QString::fromUtf8(style.readAll().constData()));
    connect(local_file, &QAction::triggered, this, &ChatViewUI::sendFile);
    connect(cloud_file, &QAction::triggered, this, &ChatViewUI::sendDocFile);
  }
  menu_->exec(QCursor::pos() + QPoint(kMenuOffsetX, kMenuOffsetY));
}

void ChatViewUI::sendFile() {
  QString folder = QDir::homePath() + "/Documents/";
  if (!QDir(folder).exists())
    folder = QDir::homePath() + QString::fromUtf8("/文档/");
  if (!QDir(folder).exists())
    folder = QDir::homePath();
  const QStringList chosen =
      RunFileDialog(nullptr, Localized("pc_conv_toolbar_dialog_send_file"), folder, EveryFileFilter("Files"),
                    [](QFileDialog& dialog) {
                      dialog.setFileMode(QFileDialog::ExistingFiles);
                      dialog.setAcceptMode(QFileDialog::AcceptOpen);
                    })
          .files;
  // Pictures wait in the box and go with its content; the rest goes as soon as the box has looked at it.
  takeIntoBox(chosen);
}

void ChatViewUI::sendDocFile() {
  notifyView(chat_view::kViewEventSendDocFiles, nullptr);
}

void ChatViewUI::showEmojiPopup() {
  const QPoint anchor = text_edit_top_bar_->mapToGlobal(text_edit_top_bar_->pos());
  Variant::Map place;
  place["popup_px"] = Variant(static_cast<long>(anchor.x()));
  place["popup_py"] = Variant(static_cast<long>(anchor.y()));
  notifyView(chat_view::kViewEventShowEmojiPopup, std::make_shared<Variant>(place));
}

void ChatViewUI::sendLikes() {
  notifyView(chat_view::kViewEventSendLikes, nullptr);
}

void ChatViewUI::sendZell() {
  notifyView(chat_view::kViewEventSendZell, nullptr);
}

void ChatViewUI::createConf() {
  notifyView(chat_view::kViewEventCreateConference, nullptr);
}

}  // namespace client_zell
