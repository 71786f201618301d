// The family `message`: saving a message's image and opening a message's file or its folder.
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/web_constants.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/os_shell.h"
#include "vonmir_jsapi_handlers/browser/message_handler.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_mvvm/ui_base/base_variant.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using Callback = BaseHandler::Callback;

enum FileOperation { kOpenFile = 1, kOpenFolder = 2 };

std::string Text(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments->GetString(index).ToString();
}

// The file a page's image location names: a local-file address (its prefix at the very start) or a path, and
// in either form only a file the client showed to pages; "" otherwise.
std::string ShownFileOf(const std::string& location) {
  std::string path;
  if (location.compare(0, biz::URL_HTTP_LOC.size(), biz::URL_HTTP_LOC) == 0) {
    biz::LocalFileOfUrl(location, &path);
    return path;
  }
  return biz::IsShownLocalFile(location) ? location : std::string();
}

// On the UI thread: the page's host shows `text` as an error toast; nothing without a host.
void ShowErrorToastText(int browser_id, const std::string& text) {
  CefRefPtr<PageHost> host = FindPageHost(browser_id);
  if (!host)
    return;
  CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
  toast->SetString("message", text);
  toast->SetInt("type", 1);
  host->OnHandlerEvent("show_toast", toast);
}

void ShowErrorToast(int browser_id, const char* key) {
  ShowErrorToastText(browser_id, biz::I18NManager::Instance().GetLocalizedString(key));
}

// The chat's view-model records that the message's file is gone; its answer ends the query.
void AskToUpdateFilePath(int browser_id, const std::string& cid, const std::string& mid, const std::string& path,
                         CefRefPtr<Callback> callback) {
  const Variant::Map args = {{"cid", Variant(cid)}, {"mid", Variant(mid)}, {"file_path", Variant(path)}};
  vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(
      vonmir_jsapi_pivot::MessageEventUpdateMessageFilePath, std::make_shared<Variant>(args), browser_id, 0,
      [callback](VariantPtr) { callback->Failure(2, "open folder failed"); },
      [callback](int code, const std::string& text) {
        LOG(ERROR) << "web api OpenMessageFile, UpdateMessageFilePath biz fail, err: " << text;
        callback->Failure(code, text);
      });
}

}  // namespace

// static
void MessageHandler::OpenOnDesktop(int browser_id, const std::string& target, bool folder,
                                   const std::string& no_program) {
  CefPostTask(TID_FILE_BACKGROUND, [browser_id, target, folder, no_program] {
    if (folder ? utility::OsShell::ShellStartOpenFolder(target) : utility::OsShell::ShellStartOpenFile(target))
      return;
    LOG(WARNING) << "web api message family, no program opens what was asked for";
    CefPostTask(TID_UI, [browser_id, no_program] { ShowErrorToastText(browser_id, no_program); });
  });
}

bool MessageHandler::OnSaveImageFile(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!arguments->IsValid() || arguments->GetSize() != 4)
    return true;
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetString("cid", Text(arguments, 0));
  event->SetString("mid", Text(arguments, 1));
  event->SetString("file_name", Text(arguments, 2));
  event->SetString("file_real_path", ShownFileOf(Text(arguments, 3)));
  PostPageHostEvent(browser, "save_image", event);
  return true;
}

bool MessageHandler::OnOpenMessageFile(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (arguments->GetSize() != 4) {
    CallbackInvalidArguments("OpenMessageFile", callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  const std::string path = Text(arguments, 2);
  const int operation = arguments->GetInt(3);
  // Answered first: the view-model's answer to a missing file, however soon it comes, follows it.
  CallbackSucessResult(callback);
  if (operation != kOpenFile && operation != kOpenFolder)
    return true;
  if (!biz::IsShownLocalFile(path)) {
    LOG(ERROR) << "web api OpenMessageFile, a path never shown to pages is not opened";
    return true;
  }
  // The page answered success already: an opener that cannot start is said in the page's host.
  if (operation == kOpenFolder || base::PathExists(base::FilePath(path))) {
    const bool folder = operation == kOpenFolder;
    OpenOnDesktop(browser->GetIdentifier(), path, folder,
                  biz::I18NManager::Instance().GetLocalizedString(folder ? "pc_folder_open_no_program"
                                                                         : "pc_file_open_no_program"));
    return true;
  }
  AskToUpdateFilePath(browser->GetIdentifier(), cid, mid, path, callback);
  ShowErrorToast(browser->GetIdentifier(), "pc_file_open_failed");
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
