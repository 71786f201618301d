// The page widget of the workbench's pages: before its browser navigates it offers the URL to the in-app URL
// scheme manager and drops a navigation the manager handled, so that a workbench application triggers client
// actions by navigating to an in-app URL. Pages of the online document service always load. UI thread.
#ifndef VONMIR_UI_UI_WORK_BENCH_CEF_VIEW_H_
#define VONMIR_UI_UI_WORK_BENCH_CEF_VIEW_H_

#include <string>

#include "vonmir_ui/ui/cef_view.h"

namespace client_zell {

class WorkBenchCefView : public ZVCefView {
  Q_OBJECT

 public:
  explicit WorkBenchCefView(QWidget* parent);

  // False when the URL holds a document-service origin anywhere (case-sensitive); true otherwise.
  bool needHandle(const std::string& url);

  // The widget manager's filter first; then the scheme manager, for main frames and sub-frames, first loads
  // and redirects alike.
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect, bool& cancel) override;

 protected:
  ~WorkBenchCefView() override = default;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WORK_BENCH_CEF_VIEW_H_
