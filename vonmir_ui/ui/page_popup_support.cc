/*
 * Puts an embedded browser page on a parent widget: the configuration is filled first, the browser
 * is then created from it, and the finished host goes to the widget manager before it is returned.
 */
#include "vonmir_ui/ui/page_popup_support.h"

#include <utility>

#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"

namespace client_zell {

CefRefPtr<ZVCefView> MakePopupPage(QWidget* parent, const std::string& url, std::function<void()> created) {
  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = url;
  config.created_callback = std::move(created);
  CefRefPtr<ZVCefView> page = new ZVCefView(parent);
  page->Create(page->GetXdisplay(), page->GetHandle(), config, CefBrowserSettings(), url);
  // Without a main context or manager the page is still returned, only unregistered.
  if (MainContext* context = MainContext::Get()) {
    if (CefWidgetManager* manager = context->GetCefWidgetManager())
      manager->OnCefWidgetCreated(page.get());
  }
  page->setStyleSheet("border:none;");
  return page;
}

}  // namespace client_zell
