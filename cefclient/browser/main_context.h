// The browser process's single web runtime context, reached with MainContext::Get().
#ifndef CEFCLIENT_BROWSER_MAIN_CONTEXT_H_
#define CEFCLIENT_BROWSER_MAIN_CONTEXT_H_

#include <string>

#include "cefclient/browser/osr_renderer_settings.h"
#include "include/cef_base.h"

namespace client_zell {

class CefWidgetManager;

class MainContext {
 public:
  // The context of this process; null in sub-processes and outside its lifetime.
  static MainContext* Get();

  virtual std::string GetConsoleLogPath() = 0;
  virtual std::string GetDownloadPath(const std::string& file_name) = 0;
  virtual std::string GetAppWorkingDirectory() = 0;
  virtual std::string GetMainURL() = 0;
  virtual cef_color_t GetBackgroundColor() = 0;
  virtual bool UseViews() = 0;
  virtual bool UseWindowlessRendering() = 0;
  virtual bool TouchEventsEnabled() = 0;
  virtual void PopulateSettings(CefSettings* settings) = 0;
  virtual void PopulateBrowserSettings(CefBrowserSettings* settings) = 0;
  virtual void PopulateOsrSettings(client::OsrRendererSettings* settings) = 0;
  virtual CefWidgetManager* GetCefWidgetManager() = 0;

 protected:
  MainContext();
  virtual ~MainContext();

 private:
  MainContext(const MainContext&) = delete;
  MainContext& operator=(const MainContext&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_MAIN_CONTEXT_H_
