#include "cefclient/browser/qt/cef_window_manager.h"

#include "cefclient/shared/common/client_switches.h"
#include "include/cef_command_line.h"

namespace client_zell {

CefWidgetManager::CefWidgetManager(bool terminate_when_all_windows_closed)
    : terminate_when_all_windows_closed_(terminate_when_all_windows_closed) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  request_context_per_browser_ = command_line->HasSwitch(client::switches::kRequestContextPerBrowser);
  request_context_shared_cache_ = command_line->HasSwitch(client::switches::kRequestContextSharedCache);
}

CefWidgetManager::~CefWidgetManager() = default;

// Focus observers come with the page-host registry.
void CefWidgetManager::NotifySetFocus(int /*browser_id*/) {}

void CefWidgetManager::NotifyGotFocus(int /*browser_id*/) {}

}  // namespace client_zell
