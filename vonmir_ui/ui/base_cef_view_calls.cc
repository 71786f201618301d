// The named calls JSAPI handlers send to a base page view's host: closing and opening pages through the
// workbench, the desktop opener, file dialogs, toasts, the modal web dialog and the message boxes.
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <string>

#include "biz/biz_others/i18n_manager.h"
#include "utility/os_shell.h"
#include "utility/url_for_log.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/base_cef_view.h"
#include "vonmir_ui/ui/file_dialog.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {
namespace {

const char kWorkbenchViewPath[] = "MainView.WorkbenchView";
const char kMsgBoxDialog[] = "MsgBoxDialog";
const char kWebModal[] = "WebModal";

using page_args::Has;
using page_args::Text;

// An empty std::function throws when invoked, so a caller that passed no callback is simply left
// without an answer. The map is moved into a shared Variant, the form the callbacks take.
void Reply(const std::function<void(VariantPtr)>& callback, Variant::Map reply) {
  if (callback)
    callback(std::make_shared<Variant>(std::move(reply)));
}

// Answers with a map of one key, {"result": true} unless the caller says otherwise. Most branches
// of cefHandlerCall use it to say that the request was handed on, not that its effect is finished.
void Acknowledge(const std::function<void(VariantPtr)>& callback, bool result = true) {
  Reply(callback, {{"result", Variant(result)}});
}

// Calls back with a null pointer instead of an empty map, so the receiver can tell a dialog left
// without a choice from a real reply.
void NoAnswer(const std::function<void(VariantPtr)>& callback) {
  if (callback)
    callback(VariantPtr());
}

// The toast reads whole seconds; a page gives milliseconds, rounded up so a short toast still shows.
int64_t WholeSeconds(int64_t ms) {
  // 1 to 1000 ms give 1, and 1001 gives (1001 + 999) / 1000 = 2. Zero and negative values give 0
  // and skip the division.
  return ms <= 0 ? 0 : (ms + 999) / 1000;
}

// Looks the workbench up by path on each notice and keeps no pointer to it. Without a workbench
// the event is dropped, and the caller carries on as usual.
void NotifyWorkbench(int event, VariantPtr param) {
  if (View* workbench = View::getViewFromPath(kWorkbenchViewPath))
    workbench->notify(event, std::move(param));
}

// A result that is null, is not a map or lacks the key becomes -1, so the message box reply
// carries a buttonIndex whatever the dialog hands back.
int64_t ButtonIndex(const VariantPtr& result) {
  if (!result || !result->isMap() || !result->has("buttonIndex"))
    return -1;
  return page_args::Int(result, "buttonIndex");
}

}  // namespace

// Compares the name with each known call in turn. The short calls answer before this returns;
// those that open a dialog pass the callback on to their own method, which answers with the
// outcome. There is no change of thread in here although the branches use widgets, so it has to be
// entered on the UI thread.
void BaseCefView::cefHandlerCall(const std::string& event_name, VariantPtr event_param,
                                 std::function<void(VariantPtr)> callback) {
  // The title is not used here; the call is only acknowledged.
  if (event_name == "set_title") {
    Acknowledge(callback);
  } else if (event_name == "close_page") {
    NotifyWorkbench(workbench_view::kViewEventClosePage, event_param);
    Acknowledge(callback);
  } else if (event_name == "open_link") {
    const bool in_tab = page_args::Bool(event_param, "xvtab");
    const std::string url = Text(event_param, "url");
    qDebug() << "xvtab " << (in_tab ? "true" : "false") << " url " << utility::UrlForLog(url).c_str();
    if (in_tab) {
      // The workbench opens the page as an app with an empty title. Without the flag the address
      // goes to the desktop's own opener instead.
      NotifyWorkbench(workbench_view::kViewEventOpenApp,
                      std::make_shared<Variant>(Variant::Map{{"title", Variant("")}, {"redirectUrl", Variant(url)}}));
    } else {
      utility::OsShell::ShellStartOpenFile(url);
    }
    Acknowledge(callback);
  } else if (event_name == "open_local_file") {
    // The desktop opener cannot tell a missing file; the page learns it here.
    const std::string path = Text(event_param, "local_file");
    // isFile() is false for a folder as well as for a missing path. The && on the next line then
    // keeps the opener from running at all, and the page receives result false.
    const bool exists = !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
    Acknowledge(callback, exists && utility::OsShell::ShellStartOpenFile(path));
  } else if (event_name == "open_slider_panel") {
    openSliderPanel(event_param, callback);
  } else if (event_name == "show_save_file_dialog") {
    showSaveFileDialog(event_param, callback);
  } else if (event_name == "show_choose_file_dialog") {
    showChooseFileDialog(event_param, callback);
  } else if (event_name == "show_toast") {
    // Both times go through WholeSeconds, so a page's duration of 1500 reaches the toast as 2.
    ViewHelper::ShowWorkViewToast(Text(event_param, "message"), static_cast<int>(page_args::Int(event_param, "type")),
                                  WholeSeconds(page_args::Int(event_param, "duration")),
                                  WholeSeconds(page_args::Int(event_param, "delay")));
    Acknowledge(callback);
  } else if (event_name == "show_modal") {
    showModal(event_param, callback);
  } else if (event_name == "show_confirm" || event_name == "show_prompt" || event_name == "show_action_sheet") {
    // Three calls share one dialog; the name goes along because it decides the dialog's form and
    // the shape of the reply.
    showMessageBox(event_name, event_param, callback);
  }
}

// Lets the user pick a target and returns only its path as file_path. Nothing is written here;
// that is left to the page.
void BaseCefView::showSaveFileDialog(VariantPtr event_param, std::function<void(VariantPtr)> callback) {
  std::string name;
  if (Has(event_param, "file_name"))
    name = Text(event_param, "file_name");
  // Read second, so "name" wins when a page sends both keys. With neither, the proposed name stays
  // empty.
  if (Has(event_param, "name"))
    name = Text(event_param, "name");
  const QString file_name = QString::fromStdString(name);
  const FileDialogAnswer answer = RunFileDialog(this, QString(), file_dialog::ProposedSavePath(file_name),
                                                file_dialog::ExtensionFilter(file_name), [](QFileDialog& dialog) {
                                                  // AcceptSave together with AnyFile lets the user
                                                  // enter a name that does not exist yet.
                                                  dialog.setAcceptMode(QFileDialog::AcceptSave);
                                                  dialog.setFileMode(QFileDialog::AnyFile);
                                                });
  // An empty list and an empty first path both count as no choice, and the test also keeps first()
  // off an empty list.
  if (answer.files.isEmpty() || answer.files.first().isEmpty()) {
    NoAnswer(callback);
    return;
  }
  Reply(callback, {{"file_path", Variant(answer.files.first().toStdString())}});
}

// The open type steers both ends: which files the dialog offers and under which key the records go
// back. An empty choice is answered with null, not with an empty list.
void BaseCefView::showChooseFileDialog(VariantPtr event_param, std::function<void(VariantPtr)> callback) {
  const int64_t open_type = page_args::Int(event_param, "openType");
  const QStringList chosen = ChoosePageFiles(this, page_args::Bool(event_param, "multiSelection"), open_type);
  if (chosen.isEmpty()) {
    NoAnswer(callback);
    return;
  }
  // Type 1 answers {"files": [...]} and type 2 {"images": [...]}, so a page has to read the key
  // that belongs to the type it asked for.
  const std::string list_key = open_type == 1 ? "files" : open_type == 2 ? "images" : "";
  Variant::Array records;
  for (const QString& path : chosen) {
    const QFileInfo info(path);
    // The size travels as decimal text, "1536" for 1536 bytes, and not as a number. The path is
    // made absolute, so it does not depend on the working directory.
    Variant::Map record{{"lastModified", Variant(info.lastModified().toString(Qt::TextDate).toStdString())},
                        {"size", Variant(std::to_string(info.size()))},
                        {"path", Variant(info.absoluteFilePath().toStdString())}};
    // Only image records carry a type. The L suffix gives Variant a long, as the casts do for the
    // other numbers in these replies.
    if (open_type == 2)
      record["type"] = Variant(0L);
    records.push_back(Variant(record));
  }
  Reply(callback, {{list_key, Variant(records)}});
}

void BaseCefView::showModal(VariantPtr event_param, std::function<void(VariantPtr)> callback) {
  DialogView* modal = DialogContainer::Instance().getObject(kWebModal, kWebModal, true);
  if (!modal)
    return;
  // The dialog takes its title, size and address from this map through the reload event, which is
  // why notify comes before doModal and doModal itself gets a null parameter.
  auto input = std::make_shared<Variant>(Variant::Map{
      {"window_title", Variant(Text(event_param, "title"))},
      {"show_title", Variant(true)},
      {"width", Variant(static_cast<long>(page_args::Int(event_param, "width")))},
      {"height", Variant(static_cast<long>(page_args::Int(event_param, "height")))},
      {"url", Variant(Text(event_param, "url"))},
  });
  modal->notify(base_event::kViewEventReloadWindow, input);
  // The callback is captured by value and `this` is not, so the lambda stays valid after this
  // method returns. The dialog's result is passed on unchanged, null included.
  modal->doModal(VariantPtr(), [callback](VariantPtr result) {
    if (callback)
      callback(result);
  });
}

// Fills one input map for three kinds of box and tells the dialog by "style" which one to show.
// The page's keys differ between a sheet and the other two, so each branch reads its own.
void BaseCefView::showMessageBox(const std::string& event_name, VariantPtr event_param,
                                 std::function<void(VariantPtr)> callback) {
  DialogView* box = DialogContainer::Instance().getObject(kMsgBoxDialog, kMsgBoxDialog, true);
  if (!box)
    return;
  const bool sheet = event_name == "show_action_sheet";
  const bool prompt = event_name == "show_prompt";
  Variant::Map input{{"window_title", Variant(Text(event_param, "title"))}};
  if (sheet) {
    input["content"] = Variant("");
    input["left_btn_txt"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_ok"));
    input["right_btn_txt"] = Variant(Text(event_param, "cancelButton"));
    // Has comes first because at() is only meant for a key that is there. A missing list, or a
    // value of another kind, is replaced by an empty array, so the dialog finds an array in either
    // case.
    const bool has_buttons = Has(event_param, "other_buttons") && event_param->at("other_buttons").isArray();
    input["other_buttons"] = has_buttons ? event_param->at("other_buttons") : Variant(Variant::Array());
    input["style"] = Variant("actionsheet");
  } else {
    input["content"] = Variant(Text(event_param, "message"));
    input["left_btn_txt"] = Variant(Text(event_param, "button_lable_0"));
    input["right_btn_txt"] = Variant(Text(event_param, "button_lable_1"));
    input["style"] = Variant(prompt ? "prompt" : "normal");
  }
  box->doModal(std::make_shared<Variant>(input), [callback, prompt](VariantPtr result) {
    // Only a prompt's reply has a value. A prompt that ends with a null result gives
    // {"buttonIndex": -1, "value": ""}, while a confirm gives the index alone.
    Variant::Map reply{{"buttonIndex", Variant(static_cast<long>(ButtonIndex(result)))}};
    if (prompt)
      reply["value"] = Variant(result ? Text(result, "value") : std::string());
    Reply(callback, std::move(reply));
  });
}

}  // namespace client_zell
