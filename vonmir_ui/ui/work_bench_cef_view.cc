#include "vonmir_ui/ui/work_bench_cef_view.h"

#include "biz/scheme/scheme_manager.h"

namespace client_zell {

namespace {

// The online document service's origins: production, pre-release and test.
const char* const kDocumentServiceOrigins[] = {
    "https://docs.vonmirgov.example",
    "https://docs-pre.vonmirgov.example",
    "https://docs-test.vonmirgov.example",
};

}  // namespace

WorkBenchCefView::WorkBenchCefView(QWidget* parent) : ZVCefView(parent) {
  setAcceptDrops(false);
  winId();
}

bool WorkBenchCefView::needHandle(const std::string& url) {
  for (const char* origin : kDocumentServiceOrigins) {
    if (url.find(origin) != std::string::npos)
      return false;
  }
  return true;
}

void WorkBenchCefView::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request, bool is_redirect, bool& cancel) {
  // Local files and scripts stay blocked whatever the exemption or the scheme manager says.
  bool filtered = false;
  ZVCefView::OnBeforeBrowse(browser, frame, request, is_redirect, filtered);
  if (filtered) {
    cancel = true;
    return;
  }
  const std::string url = request ? request->GetURL().ToString() : std::string();
  if (!needHandle(url)) {
    cancel = false;
    return;
  }
  cancel = biz::SchemeManager::Instance().matchToHandle(browser ? browser->GetIdentifier() : 0, url, "", false);
}

}  // namespace client_zell
