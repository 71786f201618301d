// Saving a message's media where the user chooses: a download the page follows through
// "im.download.statusChange", and an image saved with log lines only.
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/im/im_message.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

// All three kinds of report go out under this one event name, and the page tells them apart by
// "status": 0 carries byte counts, 1 the path of the finished file, 2 an error code and text.
constexpr char kStatusEvent[] = "im.download.statusChange";
constexpr int kProgress = 0;
constexpr int kDone = 1;
constexpr int kFailed = 2;

// Builds the part the three reports share; the caller adds its own fields and then hands the
// payload to FireStatus. Without a conversation id there is no "option", and only "taskId" says
// which download is meant.
CefRefPtr<CefDictionaryValue> Status(const std::string& cid, const std::string& mid, long task_id, int status) {
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  if (!cid.empty()) {
    CefRefPtr<CefDictionaryValue> option = CefDictionaryValue::Create();
    option->SetString("conversationId", cid);
    option->SetString("messageId", mid);
    // Attached last: SetDictionary takes over a dictionary nobody owns yet and invalidates the old
    // reference, so a field set on `option` after this would be lost.
    payload->SetDictionary("option", option);
  }
  // As text, because a CEF integer has 32 bits and a long may not fit.
  payload->SetString("taskId", std::to_string(task_id));
  payload->SetInt("status", status);
  return payload;
}

// The payload must be complete before it comes here, since the argument list takes it over.
// Listeners find it as the first and only argument.
void FireStatus(CefRefPtr<CefDictionaryValue> payload) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, payload);
  CefJsEventCenter::Instance().FireEvent(kStatusEvent, arguments);
}

// Shows the save dialog for `request`; `chosen` gets the request and the chosen path. A cancel ends it.
bool AskWhere(const VariantPtr& request,
              std::function<void(const VariantPtr& request, const base::FilePath& chosen)> chosen) {
  CEF_REQUIRE_UI_THREAD();
  if (!request || !request->isMap())
    return false;
  DialogView* dialog = DialogContainer::Instance().getObject("FileDialog", "FileDialog", true);
  if (!dialog)
    return false;
  // Returns before the user has chosen, so a true from AskWhere means only that the dialog was
  // asked for. The lambda keeps copies of both arguments because it runs after this call has
  // ended.
  dialog->doModal(request, [request, chosen](VariantPtr result) {
    // A null result also means that the request's own "callback" is not called: the page hears
    // nothing of a cancel.
    if (result)
      chosen(request, base::FilePath(chat_vm::TextAt(result, "save_path")));
  });
  return true;
}

}  // namespace

bool ChatViewModel::download(VariantPtr args) {
  // Needed for the failure toast alone. The status events go through the event center and are
  // fired even when this view model is gone.
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  return AskWhere(args, [weak](const VariantPtr& request, const base::FilePath& chosen) {
    if (chat_vm::BoolAt(request, "is_folder")) {
      LOG(ERROR) << "UnImplemented function. download folder";
      return;
    }
    const std::string cid = chat_vm::TextAt(request, "cid");
    const std::string mid = chat_vm::TextAt(request, "mid");
    const AlertCallback callback = chat_vm::CallbackAt(request, "callback");
    const std::string target = chosen.value();
    // The chosen path is handed over in two parts: "/tmp/a/report.pdf" goes as the name
    // "report.pdf" and the folder "/tmp/a".
    biz::IMMessage::Instance().DownloadFileMessage(
        cid, mid, chosen.BaseName().value(), chosen.DirName().value(),
        [callback](long task_id) {
          if (!callback)
            return;
          auto reply = std::make_shared<Variant>(Variant::Map());
          (*reply)["success"] = Variant(task_id != 0);
          // Task id 0 means that no task was made. Id 42 gives {"success": true, "task_id": "42"};
          // id 0 gives success false with an "error" map and no "task_id".
          if (task_id != 0) {
            (*reply)["task_id"] = Variant(std::to_string(task_id));
          } else {
            Variant error = Variant(Variant::Map());
            error["code"] = Variant(0L);
            error["message"] = Variant("create task error");
            (*reply)["error"] = error;
          }
          callback(reply);
        },
        [cid, mid](long task_id, long received, long total, int speed) {
          CefRefPtr<CefDictionaryValue> payload = Status(cid, mid, task_id, kProgress);
          // Sizes go as text for the same reason as the task id: 3221225472 bytes, 3 GB, is
          // already above the 2147483647 a CEF integer holds.
          payload->SetString("downloadSize", std::to_string(received));
          payload->SetString("totalSize", std::to_string(total));
          payload->SetBool("isFTF", false);
          payload->SetDictionary("ext", CefDictionaryValue::Create());
          payload->SetInt("speed", speed);
          FireStatus(payload);
        },
        [cid, mid, target](long task_id) {
          // The page is told where the file landed, and may have it opened from there.
          biz::ShowLocalFile(target);
          CefRefPtr<CefDictionaryValue> payload = Status(cid, mid, task_id, kDone);
          // This is the path picked in the dialog, not one reported with the finished task.
          // ShowLocalFile has been called with it before the event goes out, so a page that reacts
          // at once comes after that call.
          payload->SetString("targetPath", target);
          FireStatus(payload);
        },
        [cid, mid, weak](long task_id, const biz::ErrorResult& error) {
          LOG(ERROR) << "DownloadFileMessage Failed. task_id=" << task_id << ",error=" << error.debugString();
          CefRefPtr<CefDictionaryValue> payload = Status(cid, mid, task_id, kFailed);
          payload->SetInt("errorCode", error.code());
          payload->SetString("errorMsg", error.reasonA());
          FireStatus(payload);
          // The toast is a property of the view model, so it is set in a step posted to the UI
          // thread, while the event above is fired straight from the callback.
          PostToUi(weak, [](ChatViewModel& chat) {
            auto toast = std::make_shared<Variant>(Variant::Map());
            (*toast)["messageType"] = Variant(1L);
            (*toast)["message"] =
                Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_download_file_failed"));
            chat.setProperty("show_inner_toast", toast, true);
          });
        });
  });
}

bool ChatViewModel::saveImage(VariantPtr args) {
  return AskWhere(args, [](const VariantPtr& request, const base::FilePath& chosen) {
    // The two null arguments stand where download passes its new-task reply and its progress
    // report. The remaining callbacks capture nothing, so this needs no weak pointer and goes on
    // whatever becomes of the view model.
    biz::IMMessage::Instance().DownloadFileMessage(
        chat_vm::TextAt(request, "cid"), chat_vm::TextAt(request, "mid"), chosen.BaseName().value(),
        chosen.DirName().value(), nullptr, nullptr,
        [](long task_id) { LOG(INFO) << "DownloadFileMessage Success. task_id=" << task_id; },
        [](long task_id, const biz::ErrorResult& error) {
          LOG(ERROR) << "DownloadFileMessage failed. task_id=" << task_id << ", error=" << error.debugString();
        });
  });
}

}  // namespace client_zell
