/*
 * Opens the host view's file chooser for a page and passes on what the user picked. The host's
 * answer goes through ChosenFilesReply, which hands each chosen path to the registered sink and
 * shapes the reply. The sink is shared state behind a mutex, since answers may arrive on any
 * thread.
 */
#include "vonmir_jsapi_handlers/browser/fs_handler.h"

#include <mutex>
#include <utility>

#include "base/logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

const int kAllFiles = 1;

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read or replace this only while holding SinkMutex().
FSHandler::ChosenFileSink& Sink() {
  static FSHandler::ChosenFileSink sink;
  return sink;
}

// The sink is copied under the lock and called after it is released, so a sink that calls
// SetChosenFileSink does not deadlock. A sink that has just been replaced may therefore still
// receive a path.
void KeepChosen(const std::string& path) {
  FSHandler::ChosenFileSink sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = Sink();
  }
  if (sink && !path.empty())
    sink(path);
}

// The chooser's answer as the page gets it; the paths in it become files the page may upload. Any thread.
CefRefPtr<CefListValue> ChosenFilesReply(CefRefPtr<CefDictionaryValue> answer) {
  if (!answer) {
    // A view whose chooser was left empty answers nothing: the page hears what the schedule page says then.
    answer = CefDictionaryValue::Create();
    // This dictionary has neither "result" nor "files", so it falls through to the end and the
    // page gets it as the only item.
    answer->SetInt("code", 1);
    answer->SetString("message", "GetOpenFileName canceled");
  }
  CefRefPtr<CefListValue> rets = CefListValue::Create();
  // With a "result" the reply is [null, [paths]]; if that value is not a list, just [null].
  if (answer->HasKey("result")) {
    rets->SetNull(0);
    if (answer->GetType("result") == VTYPE_LIST) {
      CefRefPtr<CefListValue> paths = answer->GetList("result");
      for (size_t i = 0; i < paths->GetSize(); ++i)
        KeepChosen(paths->GetString(i).ToString());
      rets->SetList(1, paths);
    }
    return rets;
  }
  // In this form the whole answer is returned as item 0, with no leading null. Entries that are
  // not dictionaries are skipped for the sink but stay in the reply.
  if (answer->GetType("files") == VTYPE_LIST) {
    CefRefPtr<CefListValue> files = answer->GetList("files");
    for (size_t i = 0; i < files->GetSize(); ++i) {
      if (files->GetType(i) == VTYPE_DICTIONARY)
        KeepChosen(files->GetDictionary(i)->GetString("path").ToString());
    }
  }
  rets->SetDictionary(0, answer);
  return rets;
}

}  // namespace

const std::string FSHandler::cef_declare_sdk_name_ = "fs";
bool FSHandler::registed_jsapi_sdk_item_description = false;

const FSHandler::Table& FSHandler::Apis() {
  typedef FSHandler F;
  static const Table apis = {
      {"openFileDialog", Described::kAsync, "value", &F::onOpenFileDialog},
      {"openFilesDialog", Described::kAsync, "value", &F::onOpenFilesDialog},
  };
  return apis;
}

void FSHandler::SetChosenFileSink(ChosenFileSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

VONMIR_JSAPI_REFUSED(FSHandler, onOpenFileDialog)

bool FSHandler::onOpenFilesDialog(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                  CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  CefPostTask(TID_UI, [browser, callback] {
    // Looked up when the task runs and not before, because the view may have gone since the page
    // called.
    CefRefPtr<PageHost> host = FindPageHost(browser->GetIdentifier());
    if (!host)
      return;
    CefRefPtr<CefDictionaryValue> request = CefDictionaryValue::Create();
    request->SetBool("multiSelection", true);
    request->SetInt("openType", kAllFiles);
    host->OnCall("show_choose_file_dialog", request, [callback](CefRefPtr<CefDictionaryValue> answer) {
      // Built before Success is called, so the sink already has the paths when the page hears of
      // them and starts an upload.
      CefRefPtr<CefListValue> rets = ChosenFilesReply(answer);
      LOG(INFO) << "show_choose_file_dialog Callback Success";
      callback->Success(rets);
    });
  });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
