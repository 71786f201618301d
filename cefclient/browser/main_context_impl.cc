/*
 * Reads the command line once, in the constructor, and settles conflicts between switches there.
 * The getters and the Populate methods then hand the results out, though a few switches are still
 * looked up when asked for. Initialize starts the runtime with settings the caller has prepared,
 * and Shutdown ends it; the widget manager exists only between the two. A background colour of 0
 * means "not set" throughout.
 */
#include "cefclient/browser/main_context_impl.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/logging.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "cefclient/shared/common/client_switches.h"
#include "include/cef_web_plugin.h"

namespace client_zell {

namespace {

// The page a new page host shows when nothing else is asked for.
const char kDefaultUrl[] = "about:blank";
// The frameless-window test page for the views framework.
const char kDraggableRegionsUrl[] = "http://tests/draggable";

const char kConsoleLogFile[] = "VonmirGovQT/log/console.log";

// Knows five names, in upper or lower case. Black has full alpha, so it differs from the 0
// returned for an unknown name.
cef_color_t ParseColor(const std::string& color) {
  std::string colorToLower;
  colorToLower.resize(color.size());
  std::transform(color.begin(), color.end(), colorToLower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  if (colorToLower == "black")
    return CefColorSetARGB(255, 0, 0, 0);
  if (colorToLower == "blue")
    return CefColorSetARGB(255, 0, 0, 255);
  if (colorToLower == "green")
    return CefColorSetARGB(255, 0, 255, 0);
  if (colorToLower == "red")
    return CefColorSetARGB(255, 255, 0, 0);
  if (colorToLower == "white")
    return CefColorSetARGB(255, 255, 255, 255);
  return 0;  // no colour
}

// HOME wins whenever it is set, even to an empty value; the password database is asked only when
// it is missing.
std::string HomeDirectory() {
  const char* home = getenv("HOME");
  if (home)
    return home;
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_dir)
    return pw->pw_dir;
  return std::string();
}

}  // namespace

MainContextImpl::MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed)
    : command_line_(command_line), terminate_when_all_windows_closed_(terminate_when_all_windows_closed) {
  // A missing switch and one without a value both give an empty string here, and so the default
  // page.
  main_url_ = command_line_->GetSwitchValue(client::switches::kUrl);
  if (main_url_.empty())
    main_url_ = kDefaultUrl;

  use_windowless_rendering_ = command_line_->HasSwitch(client::switches::kOffScreenRenderingEnabled);

  if (use_windowless_rendering_ && command_line_->HasSwitch(client::switches::kOffScreenFrameRate)) {
    const std::string rate = command_line_->GetSwitchValue(client::switches::kOffScreenFrameRate);
    // Text that is not a number gives 0, which is replaced by the default further down.
    windowless_frame_rate_ = static_cast<int>(std::strtol(rate.c_str(), nullptr, 10));
  }

  const bool transparent_painting =
      use_windowless_rendering_ && command_line_->HasSwitch(client::switches::kTransparentPaintingEnabled);

  external_begin_frame_enabled_ =
      use_windowless_rendering_ && command_line_->HasSwitch(client::switches::kExternalBeginFrameEnabled);

  // Catches a missing switch as well as a zero, negative or unreadable rate: "60" stays 60, "abc"
  // and "-5" become 30.
  if (windowless_frame_rate_ <= 0)
    windowless_frame_rate_ = 30;

  use_views_ = command_line_->HasSwitch(client::switches::kUseViews);
  // Windowless rendering wins when both are asked for. This has to be settled before use_views_
  // decides the start page and the background below.
  if (use_windowless_rendering_ && use_views_) {
    LOG(ERROR) << "Windowless rendering is not supported by the Views framework.";
    use_views_ = false;
  }
  // Tests for the switch itself rather than for its value, so a URL switch with an empty value
  // keeps the default page.
  if (use_views_ && command_line_->HasSwitch(client::switches::kHideFrame) &&
      !command_line_->HasSwitch(client::switches::kUrl)) {
    main_url_ = kDraggableRegionsUrl;
  }

  // An unknown colour name leaves 0 here, just as if the switch were missing, and the next step
  // may turn that into white.
  if (command_line_->HasSwitch(client::switches::kBackgroundColor))
    background_color_ = ParseColor(command_line_->GetSwitchValue(client::switches::kBackgroundColor));

  // Windows without the views framework need an opaque background.
  if (background_color_ == 0 && !use_views_)
    background_color_ = CefColorSetARGB(255, 255, 255, 255);

  // Transparent painting leaves the browsers without a background.
  if (!transparent_painting)
    browser_background_color_ = background_color_;

  // Being in the constructor, the registration comes before this object's Initialize can start the
  // runtime.
  const std::string cdm_path = command_line_->GetSwitchValue(client::switches::kWidevineCdmPath);
  if (!cdm_path.empty())
    CefRegisterWidevineCdm(cdm_path, nullptr);
}

MainContextImpl::~MainContextImpl() = default;

std::string MainContextImpl::GetConsoleLogPath() {
  return HomeDirectory() + "/" + kConsoleLogFile;
}

std::string MainContextImpl::GetDownloadPath(const std::string& file_name) {
  return std::string();
}

std::string MainContextImpl::GetAppWorkingDirectory() {
  // A path of 255 characters or more does not fit and gives nothing.
  char szWorkingDir[256];
  if (getcwd(szWorkingDir, sizeof(szWorkingDir) - 1) == nullptr)
    return std::string();
  // The slash at the end lets a caller append a file name directly.
  return std::string(szWorkingDir) + "/";
}

std::string MainContextImpl::GetMainURL() {
  return main_url_;
}

cef_color_t MainContextImpl::GetBackgroundColor() {
  return background_color_;
}

bool MainContextImpl::UseViews() {
  return use_views_;
}

bool MainContextImpl::UseWindowlessRendering() {
  return use_windowless_rendering_;
}

bool MainContextImpl::TouchEventsEnabled() {
  // Only the exact value "enabled" counts; the switch without a value gives false.
  return command_line_->GetSwitchValue("touch-events") == "enabled";
}

void MainContextImpl::PopulateSettings(CefSettings* settings) {
  settings->multi_threaded_message_loop = command_line_->HasSwitch(client::switches::kMultiThreadedMessageLoop);
  // The external message pump is considered only without the runtime's own message loop thread;
  // with both switches given, the multi-threaded loop wins.
  if (!settings->multi_threaded_message_loop)
    settings->external_message_pump = command_line_->HasSwitch(client::switches::kExternalMessagePump);

  settings->cache_path = command_line_->GetSwitchValue(client::switches::kCachePath);

  if (use_windowless_rendering_)
    settings->windowless_rendering_enabled = true;

  // With transparent painting the field is still 0, so the colour already in the settings is left
  // alone. GetBackgroundColor reports background_color_, which may be white even then.
  if (browser_background_color_ != 0)
    settings->background_color = browser_background_color_;
}

void MainContextImpl::PopulateBrowserSettings(CefBrowserSettings* settings) {
  // Set without windowless rendering too; the rate is then 30, because its switch is read only in
  // windowless mode.
  settings->windowless_frame_rate = windowless_frame_rate_;
  if (browser_background_color_ != 0)
    settings->background_color = browser_background_color_;
}

void MainContextImpl::PopulateOsrSettings(client::OsrRendererSettings* settings) {
  settings->show_update_rect = command_line_->HasSwitch(client::switches::kShowUpdateRect);
  settings->external_begin_frame_enabled = external_begin_frame_enabled_;
  settings->begin_frame_rate = windowless_frame_rate_;
  if (browser_background_color_ != 0)
    settings->background_color = browser_background_color_;
}

// Null before a successful Initialize and again after Shutdown; the context keeps ownership.
CefWidgetManager* MainContextImpl::GetCefWidgetManager() {
  return cef_widget_manager_.get();
}

bool MainContextImpl::Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info) {
  // On failure nothing has been created and initialized_ stays false.
  if (!CefInitialize(args, settings, application, windows_sandbox_info))
    return false;

  // Made only once the runtime is up, so the manager can rely on it from its constructor on.
  cef_widget_manager_.reset(new CefWidgetManager(terminate_when_all_windows_closed_));
  initialized_ = true;
  return true;
}

void MainContextImpl::Shutdown() {
  // The manager goes first: CEF objects have to be released before CefShutdown, and the manager
  // may hold some.
  cef_widget_manager_.reset();
  CefShutdown();
  shutdown_ = true;
}

}  // namespace client_zell
