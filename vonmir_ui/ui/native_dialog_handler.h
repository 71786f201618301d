// The file-chooser handler of every page: the runtime's request moves to the main thread, a posted task shows a
// Qt file dialog over the page widget (through the file dialog seam) and the chosen paths, or a cancellation,
// go back to the runtime, exactly one answer per request. Also the conversion of the page's accept filters into
// Qt name filters.
#ifndef VONMIR_UI_UI_NATIVE_DIALOG_HANDLER_H_
#define VONMIR_UI_UI_NATIVE_DIALOG_HANDLER_H_

#include <QStringList>

#include <string>
#include <vector>

#include "include/base/cef_callback.h"
#include "include/cef_dialog_handler.h"

class QWidget;

namespace client_zell {

class NativeDialogHandler : public CefDialogHandler {
 public:
  // One request, copied off the runtime's call.
  struct OnNativeFileDialogParams {
    CefRefPtr<CefBrowser> browser;
    cef_file_dialog_mode_t mode;
    CefString title;  // not shown
    CefString default_file_path;
    std::vector<CefString> accept_filters;
    int selected_accept_filter;
    CefRefPtr<CefFileDialogCallback> callback;
  };

  // Any thread. Always true: every request is answered later, from a task of its own.
  bool OnFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode, const CefString& title,
                    const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                    int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) override;

  // Any thread: on the main thread, finds the browser's page widget and runs `callback` with it from a posted
  // task; without a page widget `cancel` runs instead, at once.
  static void GetWindowAndContinue(CefRefPtr<CefBrowser> browser, cef_base::Callback<void(QWidget*)> callback,
                                   cef_base::Closure cancel);
  // Main thread: shows the dialog over `parent` and answers the runtime.
  void OnFileDialogContinue(OnNativeFileDialogParams params, QWidget* parent);

 private:
  IMPLEMENT_REFCOUNTING(NativeDialogHandler);
};

// One Qt name filter per usable accept filter, in order, then "All Files (*)" when `include_all_files` is set
// and at least one was made. A filter with no usable extension is skipped.
QStringList MakeFilters(const std::vector<CefString>& accept_filters, bool include_all_files);
// The same; `sources` gets, per name filter, the index of the accept filter it came from ("All Files (*)" the
// number of accept filters), so that indexes cross between the page and the dialog unshifted by skips.
QStringList MakeFilters(const std::vector<CefString>& accept_filters, bool include_all_files,
                        std::vector<int>* sources);
// "Image Files" and the like for "image/*" and its three fellows, exactly; empty for anything else.
std::string GetDescriptionFromMimeType(const std::string& mime_type);
void RunCallback(cef_base::Callback<void(QWidget*)> callback, QWidget* widget);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_NATIVE_DIALOG_HANDLER_H_
