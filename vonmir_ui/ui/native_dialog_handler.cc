/*
 * Answers the browser runtime's file-chooser requests with a Qt file dialog. OnFileDialog copies
 * the request and wraps its two outcomes, go on or cancel, as callbacks; GetWindowAndContinue
 * finds the page's widget on the main thread and posts the next step; OnFileDialogContinue shows
 * the dialog and replies. MakeFilters turns the page's accept filters into Qt name filters and
 * records where each came from, so the filter picked in the dialog can be reported by the page's
 * own numbering.
 */
#include "vonmir_ui/ui/native_dialog_handler.h"

#include <QFileDialog>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "cefclient/browser/qt/cef_widget.h"
#include "cefclient/shared/browser/main_message_loop.h"
#include "include/cef_parser.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_ui/ui/file_dialog_seam.h"

namespace client_zell {

namespace {

struct WildcardType {
  const char* type;
  const char* description;
};

const WildcardType kWildcardTypes[] = {
    {"audio", "Audio Files"},
    {"image", "Image Files"},
    {"text", "Text Files"},
    {"video", "Video Files"},
};

const char kAllFiles[] = "All Files (*)";

// The name filter of one accept filter; empty when it has no usable extension.
std::string NameFilter(const std::string& filter) {
  // Takes three forms: "Docs|.txt;.md" becomes "Docs (*.txt *.md)", ".txt" becomes "*.txt", and
  // anything else is looked up as a MIME type. The filter must not be empty, as its first
  // character is read below; MakeFilters skips empty ones.
  std::string description;
  std::vector<std::string> extensions;
  const std::string::size_type bar = filter.find('|');
  if (bar != std::string::npos) {
    description = filter.substr(0, bar);
    const std::string list = filter.substr(bar + 1);
    std::string::size_type start = 0;
    // Start may equal the size, which happens after a trailing ';' and yields one empty piece that
    // is skipped. For ".a;.b", of size 5, the pieces end at 2 and 5, and start becomes 3, then 6,
    // which ends the loop.
    while (start <= list.size()) {
      std::string::size_type end = list.find(';', start);
      if (end == std::string::npos)
        end = list.size();
      // Untrimmed: a piece that starts with a blank is no extension.
      const std::string piece = list.substr(start, end - start);
      if (!piece.empty() && piece[0] == '.')
        extensions.push_back(piece);
      start = end + 1;
    }
  } else if (filter[0] == '.') {
    extensions.push_back(filter);
  } else {
    // Only the wildcard types in the table have a description; for others the patterns stand
    // alone. CEF gives the extensions without a dot, so it is added below.
    description = GetDescriptionFromMimeType(filter);
    std::vector<CefString> known;
    CefGetExtensionsForMimeType(filter, known);
    for (const CefString& extension : known)
      extensions.push_back("." + extension.ToString());
  }
  if (extensions.empty())
    return std::string();
  std::string patterns;
  for (const std::string& extension : extensions) {
    if (!patterns.empty())
      patterns += " ";
    patterns += "*" + extension;
  }
  return description.empty() ? patterns : description + " (" + patterns + ")";
}

}  // namespace

QStringList MakeFilters(const std::vector<CefString>& accept_filters, bool include_all_files,
                        std::vector<int>* sources) {
  QStringList filters;
  // Grows in step with `filters`, so one position serves both lists. Accept filters "", ".txt" and
  // ".md" give "*.txt", "*.md" and "All Files (*)", with sources 1, 2 and 3.
  std::vector<int> made_from;
  for (size_t i = 0; i < accept_filters.size(); ++i) {
    const std::string filter = accept_filters[i].ToString();
    if (filter.empty())
      continue;
    const std::string name_filter = NameFilter(filter);
    if (name_filter.empty())
      continue;
    filters.append(QString::fromStdString(name_filter));
    made_from.push_back(static_cast<int>(i));
  }
  if (include_all_files && !filters.isEmpty()) {
    filters.append(QString::fromLatin1(kAllFiles));
    made_from.push_back(static_cast<int>(accept_filters.size()));
  }
  // Null when the caller wants only the filters, as the shorter overload does.
  if (sources)
    *sources = std::move(made_from);
  return filters;
}

QStringList MakeFilters(const std::vector<CefString>& accept_filters, bool include_all_files) {
  return MakeFilters(accept_filters, include_all_files, nullptr);
}

std::string GetDescriptionFromMimeType(const std::string& mime_type) {
  for (const WildcardType& row : kWildcardTypes) {
    if (mime_type == std::string(row.type) + "/*")
      return row.description;
  }
  return std::string();
}

void RunCallback(cef_base::Callback<void(QWidget*)> callback, QWidget* widget) {
  callback.Run(widget);
}

bool NativeDialogHandler::OnFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode, const CefString& title,
                                       const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                                       int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) {
  // Copies the arguments, because the runtime's references need not last beyond this call and the
  // dialog opens later.
  OnNativeFileDialogParams params{browser, mode, title, default_file_path, accept_filters, selected_accept_filter,
                                  callback};
  // The bindings hold this handler, so that it outlives the runtime's call.
  CefRefPtr<NativeDialogHandler> self(this);
  cef_base::Callback<void(QWidget*)> next = [self, params](QWidget* parent) {
    self->OnFileDialogContinue(params, parent);
  };
  cef_base::Closure cancel = [callback] { callback->Cancel(); };
  GetWindowAndContinue(browser, next, cancel);
  // True tells CEF that the application handles the request, so it shows no dialog of its own and
  // waits for `callback`.
  return true;
}

// static
void NativeDialogHandler::GetWindowAndContinue(CefRefPtr<CefBrowser> browser,
                                               cef_base::Callback<void(QWidget*)> callback, cef_base::Closure cancel) {
  client::MainMessageLoop* loop = client::MainMessageLoop::Get();
  // Off the main thread the function posts itself and returns. The second run passes this test, so
  // the widget lookup happens only on the main thread.
  if (!loop->RunsTasksOnCurrentThread()) {
    loop->PostClosure([browser, callback, cancel] { GetWindowAndContinue(browser, callback, cancel); });
    return;
  }
  CefRefPtr<CefWidget> widget = CefWidget::GetForBrowser(browser->GetIdentifier());
  // A null widget casts to null as well, so a browser with no page widget and one whose widget is
  // no QWidget both end in the cancel below.
  QWidget* parent = dynamic_cast<QWidget*>(widget.get());
  if (!parent) {
    // The runtime waits for an answer that would otherwise never come.
    LOG(WARNING) << "file dialog without a page widget, cancelled";
    cancel.Run();
    return;
  }
  // The page widget's reference keeps the parent alive until the task has run.
  CefPostTask(TID_UI, cef_base::Closure([widget, callback, parent] { RunCallback(callback, parent); }));
}

void NativeDialogHandler::OnFileDialogContinue(OnNativeFileDialogParams params, QWidget* parent) {
  CEF_REQUIRE_UI_THREAD();
  // The mode holds the dialog type together with flags. The mask leaves the type for the
  // comparison, while the save case reads the overwrite flag from the full mode.
  const int type = params.mode & FILE_DIALOG_TYPE_MASK;
  if (type != FILE_DIALOG_OPEN && type != FILE_DIALOG_OPEN_MULTIPLE && type != FILE_DIALOG_OPEN_FOLDER &&
      type != FILE_DIALOG_SAVE) {
    LOG(ERROR) << "NOTREACHED() hit: file dialog type " << type;
    params.callback->Cancel();
    return;
  }
  QStringList filters;
  std::vector<int> sources;
  if (!params.accept_filters.empty())
    filters = MakeFilters(params.accept_filters, true, &sources);
  // The setup function borrows local variables by reference, so it may run only during this call
  // and must not be kept.
  const FileDialogAnswer answer =
      RunFileDialog(parent, QString(), QString(), QString(), [&params, &filters, &sources, type](QFileDialog& dialog) {
        switch (type) {
          case FILE_DIALOG_OPEN:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
          case FILE_DIALOG_OPEN_MULTIPLE:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
          case FILE_DIALOG_OPEN_FOLDER:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOptions(QFileDialog::ShowDirsOnly);
            break;
          // Only a save request gets here, since other unknown types were cancelled above. It is
          // also the one case that uses the default path.
          default: {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            if (!(params.mode & FILE_DIALOG_OVERWRITEPROMPT_FLAG))
              dialog.setOptions(QFileDialog::DontConfirmOverwrite);
            const std::string path = params.default_file_path.ToString();
            if (!path.empty())
              dialog.selectFile(QString::fromStdString(path));
            break;
          }
        }
        if (params.accept_filters.empty())
          return;
        // The list has to be in place before a filter can be selected from it.
        dialog.setNameFilters(filters);
        // The page counts its own filters: find the name filter made from the one it chose, if any was.
        auto chosen = std::find(sources.begin(), sources.end(), params.selected_accept_filter);
        // The bound matters because "All Files (*)" has the number of accept filters as its
        // source: with two filters, a requested index of 2 would otherwise match it.
        if (params.selected_accept_filter < static_cast<int>(params.accept_filters.size()) && chosen != sources.end())
          dialog.selectNameFilter(filters[static_cast<int>(chosen - sources.begin())]);
      });
  // Each path replies once: Cancel and return here, or Continue at the end.
  if (!answer.accepted) {
    params.callback->Cancel();
    return;
  }
  std::vector<CefString> paths;
  for (const QString& path : answer.files)
    paths.push_back(CefString(path.toStdString()));
  // The page's own choice stands unless the dialog reports a known filter. With accept filters ""
  // and ".txt", sources are 1 and 2: "*.txt" at position 0 gives index 1, and "All Files (*)"
  // gives 2. If two accept filters made the same text, the first one's index is reported.
  int index = params.selected_accept_filter;
  const int position = answer.name_filter.isEmpty() ? -1 : filters.indexOf(answer.name_filter);
  if (position >= 0 && position < static_cast<int>(sources.size()))
    index = sources[position];
  params.callback->Continue(index, paths);
}

}  // namespace client_zell
