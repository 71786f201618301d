// The main context of the browser process: the runtime's settings from the command line, its start and stop,
// and the widget manager.
#ifndef CEFCLIENT_BROWSER_MAIN_CONTEXT_IMPL_H_
#define CEFCLIENT_BROWSER_MAIN_CONTEXT_IMPL_H_

#include <memory>
#include <string>

#include "cefclient/browser/main_context.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"

namespace client_zell {

class MainContextImpl : public MainContext {
 public:
  MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed);
  ~MainContextImpl() override;

  // MainContext:
  std::string GetConsoleLogPath() override;
  std::string GetDownloadPath(const std::string& file_name) override;
  std::string GetAppWorkingDirectory() override;
  std::string GetMainURL() override;
  cef_color_t GetBackgroundColor() override;
  bool UseViews() override;
  bool UseWindowlessRendering() override;
  bool TouchEventsEnabled() override;
  void PopulateSettings(CefSettings* settings) override;
  void PopulateBrowserSettings(CefBrowserSettings* settings) override;
  void PopulateOsrSettings(client::OsrRendererSettings* settings) override;
  CefWidgetManager* GetCefWidgetManager() override;

  // Initialises the runtime; on success creates the widget manager.
  bool Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                  void* windows_sandbox_info);

  // Deletes the widget manager and stops the runtime.
  void Shutdown();

 private:
  CefRefPtr<CefCommandLine> command_line_;
  const bool terminate_when_all_windows_closed_;

  bool initialized_ = false;
  bool shutdown_ = false;

  std::string main_url_;
  cef_color_t background_color_ = 0;
  cef_color_t browser_background_color_ = 0;
  bool use_windowless_rendering_ = false;
  int windowless_frame_rate_ = 0;
  bool use_views_ = false;

  std::unique_ptr<CefWidgetManager> cef_widget_manager_;

  bool external_begin_frame_enabled_ = false;

  MainContextImpl(const MainContextImpl&) = delete;
  MainContextImpl& operator=(const MainContextImpl&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_MAIN_CONTEXT_IMPL_H_
